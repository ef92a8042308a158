// The player's own files as users keep them: linked elsewhere, left half
// written by a save cut short, or impossible to write.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "FrontEndScript.h"
#include "PlayerRun.h"
#include "library/util/Text.h"

namespace e2e {
namespace {

// Version 696, four ints (variant 0, music, volume 5, mode 1), the name "ZAN".
std::string OptionBytes(bool musicOn) {
  return std::string("\xB8\x02\0\0\x04\0\0\0\0\0\0\0", 12) + (musicOn ? '\x01' : '\0') +
         std::string("\0\0\0\x05\0\0\0\x01\0\0\0\x01\0\0\0\x04\0\0\0ZAN\0", 23);
}

// From the title to the options screen, the music switched off, and back.
std::string MusicOffInTheOptions() {
  return ChooseTitleRow(kRowOptions) + Wait(30) + Presses("DOWN", 1) + Presses("Z", 1) + Presses("UP", 1) +
         Presses("Z", 1) + Wait(10) + Presses("X", 1) + Wait(40);
}

// Option.dat kept elsewhere through a link: the options are saved into the
// file the link leads to, and the link stays.
TEST_F(FrontEndRun, OptionsSavedThroughALinkReachItsTarget) {
  fs::create_directories(project / "shared");
  std::ofstream(project / "shared/options.dat", std::ios::binary) << OptionBytes(true);
  fs::create_symlink("../shared/options.dat", project / "user_data/Option.dat");
  const std::string script = MusicOffInTheOptions();
  UseInput(script);
  env["ZANDREL_FRAMES"] = std::to_string(ScriptFrames(script));
  ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
  EXPECT_TRUE(fs::is_symlink(project / "user_data/Option.dat"));
  EXPECT_EQ(fs::read_symlink(project / "user_data/Option.dat"), "../shared/options.dat");
  EXPECT_EQ(Read("shared/options.dat"), OptionBytes(false));
}

class FifoRun : public FrontEndRun {
 protected:
  // Runs the player as Run does while standing ready to write to a FIFO, so
  // that a read of it (the options are read at start) finds it empty instead
  // of waiting for a writer.
  int RunBesideFifo(const fs::path& fifo) {
    const pid_t player = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = -1;
    while ((status = testsupport::WaitProgramWithin(player, std::chrono::milliseconds(10))) == -1 &&
           std::chrono::steady_clock::now() < deadline) {
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) close(writer);
    }
    if (status == -1) {
      kill(player, SIGKILL);
      testsupport::WaitProgram(player);
    }
    return status;
  }
};

// Option.dat as a FIFO, or linked to one, where a plain write would wait for
// a reader: saving the options is refused at once, in the log and a box that
// say what is there, and the FIFO stays one.
TEST_F(FifoRun, OptionsAreNotSavedOntoAFifo) {
  fs::create_directories(project / "shared");
  for (const char* fifo : {"user_data/Option.dat", "shared/pipe"}) {
    SCOPED_TRACE(fifo);
    fs::remove(project / "user_data/Option.dat");
    fs::remove(project / "Report_Game.txt");
    ASSERT_EQ(mkfifo((project / fifo).c_str(), 0600), 0) << std::strerror(errno);
    if (!fs::exists(project / "user_data/Option.dat"))
      fs::create_symlink("../shared/pipe", project / "user_data/Option.dat");
    const std::string script = MusicOffInTheOptions();
    UseInput(script);
    env["ZANDREL_FRAMES"] = std::to_string(ScriptFrames(script));
    ASSERT_EQ(RunBesideFifo(project / fifo), 0) << Read("Report_Game.txt");
    const std::string report = Read("Report_Game.txt");
    EXPECT_NE(report.find("user_data\\Option.dat: cannot be written: Is a named pipe (FIFO)"), std::string::npos)
        << report;
    EXPECT_NE(report.find(Sjis("保存先が名前付きパイプ（FIFO）です")), std::string::npos) << report;  // the box
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(project / fifo)));
    fs::remove(project / fifo);
  }
}

// Option.dat linked to a character device made here with the null device's
// number, as a user throws a save away: the options are written into the
// device without a failure, and the node stays that device.
TEST_F(FrontEndRun, OptionsSavedThroughALinkToACharacterDeviceAreWrittenIntoIt) {
  const fs::path device = project / "shared/null";
  fs::create_directories(device.parent_path());
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "device nodes cannot be made here: " << std::strerror(errno);
  fs::create_symlink("../shared/null", project / "user_data/Option.dat");
  const std::string script = MusicOffInTheOptions();
  UseInput(script);
  env["ZANDREL_FRAMES"] = std::to_string(ScriptFrames(script));
  ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
  struct stat node {};
  ASSERT_EQ(lstat(device.c_str(), &node), 0);
  EXPECT_TRUE(S_ISCHR(node.st_mode));
  EXPECT_EQ(node.st_rdev, makedev(1, 3));
  EXPECT_TRUE(fs::is_symlink(project / "user_data/Option.dat"));
  const std::string report = Read("Report_Game.txt");
  EXPECT_EQ(report.find("cannot be written"), std::string::npos) << report;
  EXPECT_EQ(report.find(Sjis("に書き込めません！")), std::string::npos) << report;
}

// A story save, the options and the challenge save that cannot be written
// (a folder stands in the file's place) each leave a line in the report
// naming the file and the reason, beside the box that tells the user.
TEST_F(FrontEndRun, EveryFailedSaveIsLoggedWithTheFileAndTheReason) {
  cStageData first;
  LoadProjectRecord(project.Path(), "data\\stg4\\c01-1.stg4_696", first);
  first.m_bQuickClear = 0;
  SaveProjectRecord(project.Path(), "data\\stg4\\c01-1.stg4_696", first);
  cSaveData story = SampleStory(2, 9, 7);
  SaveProjectRecord(project.Path(), "user_data\\story\\Story03.dat", story);
  const struct {
    const char* file;
    std::string script;
  } cases[] = {
      {"user_data\\story\\Story06.dat", ChooseTitleRow(kRowContinue) + Wait(5) + Presses("DOWN", 2) + Presses("Z", 1) +
                                            Wait(40) + SaveFromTheMap(3) + Wait(20)},
      {"user_data\\Option.dat", MusicOffInTheOptions()},
      {"user_data\\challenge\\Challenge.dat", ChooseTitleRow(kRowChallenge) + Wait(30) + Presses("Z", 1) + Wait(400) +
                                                  Hold("RIGHT", 900) + Wait(60) + Presses("Z", 1) + Wait(60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path blocked = project / platform::ToHostPath(c.file);
    fs::create_directories(blocked);
    fs::remove(project / "Report_Game.txt");
    UseInput(c.script);
    env["ZANDREL_FRAMES"] = std::to_string(ScriptFrames(c.script));
    ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
    const std::string report = Read("Report_Game.txt");
    EXPECT_NE(report.find(std::string(c.file) + ": cannot be written: Is a directory"), std::string::npos) << report;
    EXPECT_NE(report.find(Sjis("に書き込めません！")), std::string::npos) << report;  // the box
    fs::remove(blocked);
  }
}

// Temporary files of saves whose player was killed are removed at start, in
// user_data and its folders; one of a player still running is kept.
TEST_F(PlayerRun, TemporaryFilesOfAnInterruptedSaveAreRemovedAtStart) {
  const std::string ended = std::to_string(testsupport::EndedProcessId()), running = std::to_string(getpid());
  const fs::path left = project / ("user_data/.zandrel-tmp-" + ended + "-1a2b3c4d.tmp");
  const fs::path leftDeeper = project / ("user_data/story/.zandrel-tmp-" + ended + "-5e6f7a8b.tmp");
  const fs::path kept = project / ("user_data/rpl4/.zandrel-tmp-" + running + "-9c0d1e2f.tmp");
  for (const fs::path& file : {left, leftDeeper, kept}) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "half a save";
  }
  env["ZANDREL_FRAMES"] = "3";
  ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(leftDeeper));
  EXPECT_TRUE(fs::exists(kept));
  const std::string report = Read("Report_Game.txt");
  EXPECT_NE(report.find(".zandrel-tmp-" + ended + "-1a2b3c4d.tmp: removed"), std::string::npos) << report;
}

// A save through a link cut short leaves its temporary file beside the file
// the link leads to: the next start removes it there too, and keeps one of a
// player still running and a name only alike.
TEST_F(PlayerRun, TemporaryFilesBesideWhereALinkLeadsAreRemovedAtStart) {
  const std::string ended = std::to_string(testsupport::EndedProcessId()), running = std::to_string(getpid());
  for (const char* folder : {"shared", "user_data"}) fs::create_directories(project / folder);
  std::ofstream(project / "shared/options.dat", std::ios::binary) << OptionBytes(true);
  fs::create_symlink("../shared/options.dat", project / "user_data/Option.dat");
  const fs::path left = project / ("shared/.zandrel-tmp-" + ended + "-1a2b3c4d.tmp");
  const fs::path keptRunning = project / ("shared/.zandrel-tmp-" + running + "-9c0d1e2f.tmp");
  const fs::path keptAlike = project / ("shared/.zandrel-tmp-" + ended + "-1a2b3c4d.tmp.bak");
  for (const fs::path& file : {left, keptRunning, keptAlike}) std::ofstream(file, std::ios::binary) << "half a save";
  env["ZANDREL_FRAMES"] = "3";
  ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(keptRunning));
  EXPECT_TRUE(fs::exists(keptAlike));
  EXPECT_EQ(Read("shared/options.dat"), OptionBytes(true));
  const std::string report = Read("Report_Game.txt");
  EXPECT_NE(report.find(".zandrel-tmp-" + ended + "-1a2b3c4d.tmp: removed"), std::string::npos) << report;
}

// user_data a relative link to a folder whose Option.dat is a link up and over
// to a shared folder: a save cut short there leaves its temporary where the
// system resolves that link, and the next start removes it; a link bearing a
// temporary's name is no temporary and stays.
TEST_F(PlayerRun, TemporaryFilesBehindALinkedUserDataAreRemovedAtStart) {
  const std::string ended = std::to_string(testsupport::EndedProcessId());
  for (const char* folder : {"real/shared", "real/ud"}) fs::create_directories(project / folder);
  std::ofstream(project / "real/shared/Option.dat", std::ios::binary) << OptionBytes(true);
  std::ofstream(project / "real/kept.dat", std::ios::binary) << "kept";
  fs::remove_all(project / "user_data");
  fs::create_symlink("real/ud", project / "user_data");
  fs::create_symlink("../shared/Option.dat", project / "real/ud/Option.dat");
  const fs::path left = project / ("real/shared/.zandrel-tmp-" + ended + "-1a2b3c4d.tmp");
  const fs::path namedLikeOne = project / ("real/ud/.zandrel-tmp-" + ended + "-5e6f7a8b.tmp");
  std::ofstream(left, std::ios::binary) << "half a save";
  fs::create_symlink("../kept.dat", namedLikeOne);
  env["ZANDREL_FRAMES"] = "3";
  ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::is_symlink(namedLikeOne));
  EXPECT_EQ(Read("real/kept.dat"), "kept");
  EXPECT_EQ(Read("real/shared/Option.dat"), OptionBytes(true));
  const std::string report = Read("Report_Game.txt");
  EXPECT_NE(report.find(".zandrel-tmp-" + ended + "-1a2b3c4d.tmp: removed"), std::string::npos) << report;
}

// Links inside a linked folder are followed as a save follows them:
// user_data/rpl4 leads to X/rpl4, which holds a folder and a replay linked on
// to Y. The temporaries that saves cut short left in X/rpl4/sub and beside
// Y/a.rpl are removed at start; one in a folder the player may not write to
// stays, and the log says so.
TEST_F(PlayerRun, TemporaryFilesBelowALinkedFolderAreRemovedAtStart) {
  const std::string ended = std::to_string(testsupport::EndedProcessId());
  for (const char* folder : {"X/rpl4/sub", "Y", "user_data/locked"}) fs::create_directories(project / folder);
  std::ofstream(project / "Y/a.rpl", std::ios::binary) << "replay";
  fs::create_symlink("../X/rpl4", project / "user_data/rpl4");
  fs::create_symlink("../../Y/a.rpl", project / "X/rpl4/a.rpl4_696");
  const std::string temp = ".zandrel-tmp-" + ended + "-1a2b3c4d.tmp";
  const fs::path left[] = {project / "X/rpl4/sub" / temp, project / "Y" / temp};
  const fs::path locked = project / "user_data/locked" / temp;
  for (const fs::path& file : {left[0], left[1], locked}) std::ofstream(file, std::ios::binary) << "half a save";
  fs::permissions(project / "user_data/locked", fs::perms::owner_read | fs::perms::owner_exec);
  env["ZANDREL_FRAMES"] = "3";
  const int status = RunProgram(ProgramBoundByPermissions(project.Path()), "", project.Path(), env);
  fs::permissions(project / "user_data/locked", fs::perms::owner_all);
  ASSERT_EQ(status, 0) << Read("Report_Game.txt");
  for (const fs::path& file : left) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_EQ(Read("Y/a.rpl"), "replay");
  const std::string report = Read("Report_Game.txt");
  EXPECT_NE(report.find("locked/" + temp + ": left by a save that was cut short, cannot be removed: "),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace e2e
