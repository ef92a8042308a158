#include <gtest/gtest.h>

#include "XPlayerRun.h"

namespace e2e {
namespace {

// With SDL's own choice of audio driver on a machine without a sound card
// (as test machines are), the run keeps the terminal quiet: the report's one
// line says that sound plays silently.
TEST_F(XPlayerRun, NoSoundCardLeavesStderrEmpty) {
  env.erase("SDL_AUDIODRIVER");
  env["ZANDREL_FRAMES"] = "30";
  std::ofstream(project / "answers.txt", std::ios::binary) << "button OK\n";
  env["ZANDREL_ANSWERS"] = (project / "answers.txt").string();
  EXPECT_EQ(RunProgram(ZANDREL_PROGRAM, "", project.Path(), env, project / "stderr.txt"), 0);
  const std::string report = Read("Report_Game.txt");
  const std::size_t line = report.find("No audio device (");
  if (line == std::string::npos) GTEST_SKIP() << "this machine has a sound device";
  EXPECT_EQ(report.find("No audio device (", line + 1), std::string::npos) << "one line";
  EXPECT_EQ(Read("stderr.txt"), "");
}

}  // namespace
}  // namespace e2e
