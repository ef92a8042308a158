#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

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

// A FIFO named as the SoundFont, which nothing writes to: the title's MIDI
// tune plays silently, and the player starts and ends as it always does.
TEST_F(XPlayerRun, AFifoAsTheSoundFontHoldsNothing) {
  ASSERT_EQ(mkfifo((project / "font.sf2").c_str(), 0600), 0);
  env["ZANDREL_SOUNDFONT"] = (project / "font.sf2").string();
  env["ZANDREL_FRAMES"] = "30";
  EXPECT_EQ(RunWithin(std::chrono::minutes(2)), 0) << Read("Report_Game.txt");
  EXPECT_NE(Read("trace.txt").find("mid bgm\\Sample.mid"), std::string::npos) << "the tune was asked for";
  EXPECT_NE(Read("Report_Game.txt").find("FluidSynth cannot load the SoundFont " + (project / "font.sf2").string()),
            std::string::npos)
      << Read("Report_Game.txt");
}

}  // namespace
}  // namespace e2e
