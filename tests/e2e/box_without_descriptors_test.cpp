// A box the start must show when the player has no descriptor left (its
// limit lowered to what it has open, as `prlimit --nofile` does): whether the
// box's font or the box itself cannot be had, its words reach the terminal
// and the player ends with its own status, never by an abort.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "StartedAs.h"
#include "support/ChildProcess.h"
#include "support/DescriptorLimit.h"
#include "support/Sanitizers.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

// The stage named on the command line is a FIFO that holds the player in its
// read (opened as a share that does not answer is) while its limit is
// lowered; then it reads damaged bytes, and the stage's error box must show.
TEST_F(LiveXRun, AnErrorBoxWithNoDescriptorForItsFontReachesTheTerminal) {
  // UndefinedBehaviorSanitizer reads an object's type through a pipe of its
  // own: with no descriptor free every such check fails, on sound objects too.
  if (testsupport::kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizers' checks need descriptors of their own";
  fs::create_directories(project / "data/stg4");
  const fs::path stage = project / "data/stg4/held.stg4_696";
  ASSERT_EQ(mkfifo(stage.c_str(), 0600), 0) << std::strerror(errno);
  env["ZANDREL_FAIL"] = "hang:data\\stg4\\held.stg4_696";
  Start("data\\stg4\\held.stg4_696");
  // A writer's open succeeds once the player waits in its open, and lets it
  // on to its read, which waits for the bytes.
  int writer = -1;
  ASSERT_TRUE(WaitUntil([&] { return (writer = open(stage.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }))
      << Read("Report_Game.txt");
  const fs::path held = fs::canonical(stage);
  ASSERT_TRUE(WaitUntil([&] { return testsupport::HoldsFile(child, held); })) << Read("Report_Game.txt");
  // None comes free either as the player closes the stage.
  ASSERT_TRUE(testsupport::LeaveNoDescriptorFree(child, held)) << std::strerror(errno);
  const std::string damaged = "not a stage";
  ASSERT_EQ(write(writer, damaged.data(), damaged.size()), static_cast<ssize_t>(damaged.size()));
  close(writer);

  // The box's caption, then its words, which name the stage, as it opens;
  // then Enter dismisses it as a person would, once it takes keys.
  ASSERT_TRUE(WaitUntil([&] { return Read("stderr.txt").find("エラー: ") != std::string::npos; }))
      << Read("Report_Game.txt") << Read("stderr.txt");
  const std::string terminal = Read("stderr.txt");
  EXPECT_NE(terminal.find("held.stg4_696", terminal.find("エラー: ")), std::string::npos) << terminal;
  for (int tap = 0; tap < 20 && Running(); ++tap) {
    Tap(XK_Return);
    WaitUntil([] { return false; }, Millis(500));
  }
  EXPECT_EQ(WaitExit(), 1) << Read("Report_Game.txt") << Read("stderr.txt");
}

// A folder that is not a project, started in under a limit of 17
// descriptors: the start fails at its first step, whose box it cannot show
// (the report that it writes first cannot be opened), or where the shortage
// falls a descriptor earlier, at the window's making, which no box can be
// shown without; the box's words and why reach the terminal all the same.
TEST_F(LiveXRun, ABoxAStartCannotShowForWantOfDescriptorsIsToldOnTheTerminal) {
  if (testsupport::kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizers' checks need descriptors of their own";
  StartAsAPersonDoes(env);
  const fs::path folder = project / "not-a-project";
  fs::create_directories(folder);
  program = ProgramStartedAs(folder, "prlimit --nofile=17", "");
  child = testsupport::StartProgram(program, "", folder, env, folder / "stderr.txt");
  EXPECT_EQ(WaitExit(), 1);
  std::ifstream in(folder / "stderr.txt", std::ios::binary);
  const std::string terminal{std::istreambuf_iterator<char>(in), {}};
  const bool told = terminal.find("「data」フォルダの作成に失敗…") != std::string::npos ||
                    terminal.find("ウインドウが生成出来ません！") != std::string::npos;
  EXPECT_TRUE(told) << terminal;
  EXPECT_NE(terminal.find("out of descriptors"), std::string::npos) << terminal;
}

}  // namespace
}  // namespace e2e
