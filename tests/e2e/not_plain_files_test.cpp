// Files that are no plain files where the player reads one (a FIFO, a
// device), and a project kept under a folder whose name holds a backslash,
// on the real clock in an X server. A FIFO has no writer here: the player must
// not wait for one, and the fixture ends a player that outlives its deadline.
#include <sys/stat.h>

#include <string>

#include "PlayerRun.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class NotPlainFileRun : public LiveXRun {
 protected:
  void MakeFifo(const std::string& name) { ASSERT_EQ(mkfifo((project / name).c_str(), 0600), 0) << name; }
  bool ErrorBoxShown() {
    return WaitUntil([this] { return Read("trace.txt").find("Dialog shown: エラー") != std::string::npos; });
  }
  // The report's line about a file, whichever form of its path the reader had.
  bool Told(const std::string& name) {
    return Read("Report_Game.txt").find(name + ": is not a regular file") != std::string::npos;
  }
};

// Named on the command line, a FIFO or a device is refused unread: the load's
// box, one line saying why, and the start ends with 1, as for a damaged stage.
TEST_F(NotPlainFileRun, AStageThatIsNoPlainFileEndsTheStartAtOnce) {
  MakeFifo("data/stg4/fifo.stg4_696");
  fs::create_symlink("/dev/zero", project / "data/stg4/zero.stg4_696");
  for (const char* stage : {"data/stg4/fifo.stg4_696", "data/stg4/zero.stg4_696"}) {
    fs::remove(project / "Report_Game.txt");
    Start(stage);
    ASSERT_TRUE(ErrorBoxShown()) << stage << "\n" << Read("Report_Game.txt");
    Tap(XK_Return);
    EXPECT_EQ(WaitExit(), 1) << stage;
    const std::string report = Read("Report_Game.txt");
    EXPECT_EQ(Count(report, ": is not a regular file"), 1) << report;
    EXPECT_TRUE(Told(fs::path(stage).filename().string())) << report;
    EXPECT_EQ(report.find("file larger than"), std::string::npos) << "read before it was refused\n" << report;
  }
}

// Chosen in FREE PLAY's dialog, a FIFO is told and refused, and the title
// stays: the game goes on.
TEST_F(NotPlainFileRun, AFifoChosenInTheStageDialogLeavesTheTitle) {
  MakeFifo("data/stg4/fifo.stg4_696");
  Start();
  ASSERT_TRUE(MoveToTitleItem(3)) << Read("stderr.txt");
  ASSERT_TRUE(TapUntilDialogShown(XK_z)) << Read("stderr.txt");
  TypeAndEnter("fifo.stg4_696");
  ASSERT_TRUE(DismissErrorBox("fifo_stage_box.png")) << Read("Report_Game.txt");
  EXPECT_TRUE(Running());
  EXPECT_EQ(Scene(), "title");
  EXPECT_TRUE(Told("fifo.stg4_696")) << Read("Report_Game.txt");
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// An options file that is a link to a FIFO is told as an unreadable one, and
// the game starts with the options it had.
TEST_F(NotPlainFileRun, OptionsLinkedToAFifoAreToldAndTheGameStarts) {
  fs::create_directories(project / "user_data");
  MakeFifo("options.fifo");
  fs::create_symlink(project / "options.fifo", project / "user_data/Option.dat");
  Start();
  ASSERT_TRUE(FramesGoOn()) << Read("Report_Game.txt");
  EXPECT_EQ(Scene(), "title");
  EXPECT_TRUE(Told("Option.dat")) << Read("Report_Game.txt");
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// The project's folder lies under one whose name holds a backslash: the
// working folder is the host's and stands as it is, so the player starts,
// writes its report there and plays.
TEST_F(NotPlainFileRun, AProjectUnderAFolderNamedWithABackslashPlays) {
  const fs::path folder = project / "back\\slash" / "proj";
  fs::create_directories(folder);
  fs::copy(SAMPLE_PROJECT_DIR, folder, fs::copy_options::recursive);
  child = testsupport::StartProgram(program, "data/stg4/Default.stg4_696", folder, env, project / "stderr.txt");
  ASSERT_TRUE(WaitUntil([this] { return Read("trace.txt").find("Out SetStage") != std::string::npos; }))
      << Read("stderr.txt");
  ASSERT_TRUE(FramesGoOn()) << Read("stderr.txt");
  EXPECT_EQ(Scene(), "stage");
  EXPECT_TRUE(fs::is_regular_file(folder / "Report_Game.txt"));
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
