#include <gtest/gtest.h>

#include "FrontEndScript.h"

namespace e2e {
namespace {

// The sample's world-map tune cut short or with damaged bytes: the story goes
// on from the title through the map into the first stage, and the report
// tells once which file is wrong and how.
TEST_F(FrontEndRun, ADamagedTuneIsToldOnceAndTheGameGoesOn) {
  const std::string tune = Read("bgm/Sample.ogg");
  std::string damaged = tune;
  for (std::size_t i = 0; i < 40; ++i) damaged[tune.size() / 2 + i] ^= 0x5A;
  struct Case {
    std::string contents, problem;
  } cases[] = {{tune.substr(0, tune.size() * 3 / 4), "Ogg bgm\\Sample.ogg: cut short after byte "},
               {damaged, "Ogg bgm\\Sample.ogg: damaged at byte "}};
  const std::string script = ChooseTitleRow(0) + Wait(200);
  UseInput(script);
  env["ZANDREL_FRAMES"] = std::to_string(ScriptFrames(script));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    std::ofstream(project / "bgm/Sample.ogg", std::ios::binary) << c.contents;
    fs::remove(project / "trace.txt");
    ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
    const std::string report = Read("Report_Game.txt");
    const std::size_t line = report.find(c.problem);
    EXPECT_NE(line, std::string::npos) << report;
    EXPECT_EQ(report.find("Ogg bgm\\Sample.ogg", line + 1), std::string::npos) << "once";
    const std::string trace = Read("trace.txt");
    EXPECT_NE(trace.find("music play 1 loop 1 ogg bgm\\Sample.ogg\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("scene 1 4\n"), std::string::npos) << "on into the stage";
  }
}

}  // namespace
}  // namespace e2e
