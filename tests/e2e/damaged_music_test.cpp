#include <gtest/gtest.h>

#include "FrontEndScript.h"

namespace e2e {
namespace {

// The sample's world-map tune cut short or with damaged bytes: a saved story
// is continued onto the map, left for the title and continued again, so that
// the tune is asked for twice; the game goes on, and the report tells once
// which file is wrong and how.
TEST_F(FrontEndRun, ADamagedTuneIsToldOnceAndTheGameGoesOn) {
  cSaveData story = SampleStory(2, 9, 7);
  SaveProjectRecord(project.Path(), "user_data\\story\\Story03.dat", story);
  const std::string tune = Read("bgm/Sample.ogg");
  std::string damaged = tune;
  for (std::size_t i = 0; i < 40; ++i) damaged[tune.size() / 2 + i] ^= 0x5A;
  struct Case {
    std::string contents, problem;
  } cases[] = {{tune.substr(0, tune.size() * 3 / 4), "Ogg bgm\\Sample.ogg: cut short after byte "},
               {damaged, "Ogg bgm\\Sample.ogg: damaged at byte "}};
  const std::string toTheMap = Wait(5) + Presses("DOWN", 2) + Presses("Z", 1) + Wait(40);
  const std::string intoTheSlotList = Presses("X", 1) + Wait(30) + Presses("Z", 1);
  const std::string script =
      ChooseTitleRow(kRowContinue) + toTheMap + intoTheSlotList + ToTitleAndContinue(0, 2) + Wait(60);
  UseInput(script);
  env["ZANDREL_FRAMES"] = std::to_string(ScriptFrames(script));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    std::ofstream(project / "bgm/Sample.ogg", std::ios::binary) << c.contents;
    fs::remove(project / "trace.txt");
    ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
    const std::string trace = Read("trace.txt");
    const std::string mapTune = "music play 1 loop 1 ogg bgm\\Sample.ogg\n";
    const size_t first = trace.find(mapTune);
    ASSERT_NE(first, std::string::npos) << trace;
    const size_t again = trace.find("scene 0 1\n", first);
    ASSERT_NE(again, std::string::npos) << "the map came back\n" << trace;
    EXPECT_NE(trace.find(mapTune, again), std::string::npos) << "the tune was asked for again\n" << trace;
    const std::string report = Read("Report_Game.txt");
    const std::size_t line = report.find(c.problem);
    EXPECT_NE(line, std::string::npos) << report;
    EXPECT_EQ(report.find("Ogg bgm\\Sample.ogg", line + 1), std::string::npos) << "once";
  }
}

}  // namespace
}  // namespace e2e
