// A replay that cannot be written or read is told in a box that names the
// file and the reason; the attempt plays on after a failed save, and the title
// stays after a failed load, both as after a cancel.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "PlayerRun.h"
#include "library/util/Text.h"
#include "support/PseudoTerminal.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

constexpr const char* kToFreePlay = "40\n1 DOWN\n2\n1 DOWN\n2\n1 DOWN\n2\n1 Z\n";
constexpr const char* kToReplays = "40\n1 DOWN\n2\n1 DOWN\n2\n1 DOWN\n2\n1 DOWN\n2\n1 Z\n";
constexpr int kFrames = 600;

// The player as a user runs it, bound by the files' permissions: under root,
// through a script that drops root's licence to write and read anywhere.
std::string ProgramBoundByPermissions(const fs::path& folder) {
  if (geteuid() != 0) return ZANDREL_PROGRAM;
  const fs::path wrapper = folder / "as-user.sh";
  std::ofstream(wrapper) << "#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search '" << ZANDREL_PROGRAM
                         << "' \"$@\"\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  return wrapper.string();
}

class ReplayFailureRun : public PlayerRun {
 protected:
  void SetUp() override {
    PlayerRun::SetUp();
    UseSampleProject();
    fs::create_directories(project / "user_data/rpl4");
    env["ZANDREL_FRAMES"] = std::to_string(kFrames);
  }

  void Answer(const std::string& lines) {
    std::ofstream(project / "answers.txt") << lines;
    env["ZANDREL_ANSWERS"] = (project / "answers.txt").string();
  }

  // The frame log's last line: "<frame> <scene> <crc>".
  std::string LastFrame() {
    const std::string log = Read("frames.log");
    const size_t end = log.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    return log.substr(log.rfind('\n', end) + 1, end - log.rfind('\n', end));
  }

  // The error box the run answered, from its text's first line on (a chosen
  // file is named by its full path, as the file dialog gives it).
  std::string Box(const std::string& firstLine) {
    const std::string report = Read("Report_Game.txt");
    const size_t at = report.find("MesBox : " + Sjis("エラー") + " : " + firstLine);
    return at == std::string::npos ? "" : report.substr(at, report.find(" -> ", at) - at);
  }

  // The run ran its frames to the end, the last in `scene`: nothing closed it early.
  void ExpectRanOnIn(const std::string& scene) {
    const std::string last = LastFrame();
    EXPECT_EQ(last.substr(0, last.find(' ', last.find(' ') + 1)), std::to_string(kFrames) + " " + scene)
        << Read("Report_Game.txt");
  }
};

// Where the run cannot write: a folder it may not write to, and a read-only
// file (the player runs without root's licence to write anywhere, as a user).
TEST_F(ReplayFailureRun, AReplayThatCannotBeWrittenIsToldAndPlayGoesOn) {
  const fs::path folder = project / "user_data/rpl4/locked";
  fs::create_directories(folder);
  const fs::path readOnly = project / "user_data/rpl4/kept.rpl4_696";
  std::ofstream(readOnly) << "old";
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string program = ProgramBoundByPermissions(project.Path());
  struct Case {
    const char* answers;
    const char* shown;
  } cases[] = {
      {"file user_data/rpl4/locked/new.rpl4_696\n", "user_data/rpl4/locked/new.rpl4_696"},
      {"file user_data/rpl4/kept.rpl4_696\nbutton YES\n", "user_data/rpl4/kept.rpl4_696"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    fs::remove(project / "Report_Game.txt");
    UseInput(std::string(kToFreePlay) + "220\n30 RIGHT\n1 F1\n");
    Answer("file data/stg4/Default.stg4_696\n" + std::string(c.answers));
    ASSERT_EQ(RunProgram(program, "", project.Path(), env), 0) << Read("Report_Game.txt");
    const std::string box = Box(Sjis("リプレイファイル ") + (project / c.shown).string() + Sjis(" に書き込めません！"));
    EXPECT_NE(box.find(Sjis("書き込みが許可されていません")), std::string::npos) << Read("Report_Game.txt");
    EXPECT_NE(Read("Report_Game.txt").find("cannot be written"), std::string::npos);
    ExpectRanOnIn("stage");
  }
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(Read("user_data/rpl4/kept.rpl4_696"), "old");
  fs::permissions(folder, fs::perms::owner_all);
}

// A replay (some 20 KB, more than a terminal holds at once) saved through a
// link to a terminal: one whose other end reads slowly takes it whole, the
// save waiting for it; one never read takes part of it, and the box and the
// log say the save was only partly written. Play goes on either way.
TEST_F(ReplayFailureRun, AReplayIntoATerminalWaitsForItsReaderAndTellsAPartialSave) {
  for (const bool reads : {true, false}) {
    SCOPED_TRACE(reads ? "read slowly" : "never read");
    testsupport::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Opened());
    fs::remove(project / "user_data/rpl4/tty.rpl4_696");
    fs::create_symlink(terminal.Path(), project / "user_data/rpl4/tty.rpl4_696");
    fs::remove(project / "Report_Game.txt");
    UseInput(std::string(kToFreePlay) + "220\n30 RIGHT\n1 F1\n");
    Answer("file data/stg4/Default.stg4_696\nfile user_data/rpl4/tty.rpl4_696\nbutton YES\n");
    const pid_t player = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env);
    std::string received;
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
    while ((status = testsupport::WaitProgramWithin(player, std::chrono::milliseconds(5))) == -1 &&
           std::chrono::steady_clock::now() < deadline) {
      if (reads) received += terminal.ReceivedNow(256);
    }
    if (status == -1) {
      kill(player, SIGKILL);
      testsupport::WaitProgram(player);
    }
    ASSERT_EQ(status, 0) << Read("Report_Game.txt");
    const std::string report = Read("Report_Game.txt");
    if (reads) {
      EXPECT_EQ(report.find("cannot be written"), std::string::npos) << report;
      EXPECT_GT(received.size(), 16u * 1024) << "the whole replay";
      EXPECT_EQ(received.substr(0, 4), std::string("\xB8\x02\0\0", 4)) << "from its version word on";
    } else {
      EXPECT_NE(report.find("tty.rpl4_696: cannot be written: " + std::string(std::strerror(EAGAIN)) +
                            " (partly written: "),
                std::string::npos)
          << report;
      const std::string box = Box(Sjis("リプレイファイル "));
      EXPECT_NE(box.find(Sjis("バイトだけが書き込まれました")), std::string::npos) << report;
    }
    ExpectRanOnIn("stage");
  }
}

// A file chosen as a replay that is none: empty, cut short, random bytes, a
// stage file, a FIFO (refused unread, with no writer to wait for). The title
// stays.
TEST_F(ReplayFailureRun, AReplayThatCannotBeLoadedIsToldAndTheTitleStays) {
  const fs::path golden = fs::path(E2E_GOLDEN_DIR) / "replay/Default.rpl4_696";
  std::ifstream in(golden, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 1000u);
  std::string noise(4096, '\0');
  std::mt19937 random(33);
  for (char& c : noise) c = static_cast<char>(random());
  std::ofstream(project / "user_data/rpl4/empty.rpl4_696");
  std::ofstream(project / "user_data/rpl4/cut.rpl4_696", std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::ofstream(project / "user_data/rpl4/noise.rpl4_696", std::ios::binary) << noise;
  fs::copy_file(project / "data/stg4/Default.stg4_696", project / "user_data/rpl4/stage.rpl4_696");
  ASSERT_EQ(mkfifo((project / "user_data/rpl4/fifo.rpl4_696").c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"empty", "ファイルが空です"},
      {"cut", "ファイルが壊れているか、途中で切れています"},
      {"noise", "ファイルが壊れているか、途中で切れています"},
      {"stage", "ステージだけでリプレイのデータがありません"},
      {"fifo", "通常のファイルではありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(project / "Report_Game.txt");
    UseInput(kToReplays);
    Answer("file user_data/rpl4/" + std::string(c.name) + ".rpl4_696\n");
    ASSERT_EQ(RunWithin(kPlayerDeadline), 0) << Read("Report_Game.txt");
    const std::string file = (project / "user_data/rpl4" / c.name).string() + ".rpl4_696";
    const std::string box = Box(Sjis("リプレイファイル ") + file + Sjis(" が読み込めません！"));
    EXPECT_NE(box.find(Sjis(c.reason)), std::string::npos) << Read("Report_Game.txt");
    ExpectRanOnIn("title");
  }
}

// A person picks a damaged replay in the real dialog by typing its name: the
// box tells them, Enter dismisses it, the title plays on, and the window's
// close box still ends the program in order.
class ReplayFailureLive : public LiveXRun {};

TEST_F(ReplayFailureLive, ADamagedReplayPickedInTheDialogShowsABoxAndTheTitleStays) {
  fs::create_directories(project / "user_data/rpl4");
  std::ofstream(project / "user_data/rpl4/broken.rpl4_696", std::ios::binary) << std::string(64, '\x5a');
  Start();
  ASSERT_TRUE(MoveToTitleItem(4) && TapUntilDialogShown(XK_z)) << Read("trace.txt");
  TypeAndEnter("broken.rpl4_696");
  ASSERT_TRUE(DismissErrorBox("xvfb-replay-load-failure.bmp")) << Read("trace.txt") << Read("Report_Game.txt");
  EXPECT_EQ(Scene(), "title");
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
}

// A person presses F1 in a stage and Enter on the proposed name, in a replay
// folder they may not write to: the box tells them, Enter dismisses it, and
// the attempt plays on.
TEST_F(ReplayFailureLive, AReplaySavedWhereItCannotBeWrittenShowsABoxAndPlayGoesOn) {
  const fs::path folder = project / "user_data/rpl4";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  program = ProgramBoundByPermissions(project.Path());
  Start();
  ASSERT_TRUE(PlayFreeStage()) << Read("Report_Game.txt");
  ASSERT_TRUE(TapUntilDialogShown(XK_F1)) << Read("trace.txt");
  Tap(XK_Return);
  ASSERT_TRUE(DismissErrorBox("xvfb-replay-save-failure.bmp")) << Read("trace.txt") << Read("Report_Game.txt");
  EXPECT_EQ(Scene(), "stage");
  EXPECT_TRUE(fs::is_empty(folder));
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
  fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
}  // namespace e2e
