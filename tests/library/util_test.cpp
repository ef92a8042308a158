/*
 * Tests the report log and the second log, the checked containers, StrFormat, and CP932 byte
 * rules. A checked container logs a bad index and asks the main window to close each time one is
 * used. LogTest opens Report_Game.txt in a temporary working folder before each test. It switches
 * the second log off afterwards so that no later test writes EC_Game.txt.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "library/util/CheckedVector.h"
#include "library/util/Log.h"
#include "library/util/MainWindow.h"
#include "library/util/Sjis.h"
#include "library/util/Text.h"
#include "support/MainWindowProbe.h"
#include "support/TempDir.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir{true};
  void SetUp() override { ASSERT_EQ(ReportInit("Report_Game.txt"), 1); }
  void TearDown() override { EcLogInit(0, "EC_Game.txt"); }
};

TEST_F(LogTest, ReportLinesAreCp932WithCrLf) {
  ReportLog("App : ver %s", "696");
  ReportLog("%s", "");
  // ReportLogText writes its text as is, so the '%' is not read as a format. Sjis gives the text
  // in CP932 bytes.
  ReportLogText(Sjis("100% エラー"));
  ReportLog("%s", "two\nlines");  // text mode stores every line feed as CR LF
  EXPECT_EQ(dir.Read("Report_Game.txt"), "App : ver 696\r\n\r\n100% \x83\x47\x83\x89\x81\x5B\r\ntwo\r\nlines\r\n");
}

TEST_F(LogTest, ReportIsNotRecreatedAfterDeletion) {
  std::filesystem::remove(dir / "Report_Game.txt");
  // Once the file is deleted, a write fails with 0 instead of creating the file again.
  EXPECT_EQ(ReportLog("lost"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "Report_Game.txt"));
}

TEST_F(LogTest, SecondLogOffWritesNothingButFatalStillCloses) {
  MainWindowProbe probe;
  EcLogInit(0, "EC_Game.txt");
  EXPECT_EQ(EcLog("x"), 0);
  EcLogf("%d", 1);
  // With the second log off, EcLog and EcLogf leave no file, yet EcLogFatal still sends exactly
  // one close request to hMainWnd.
  EcLogFatal(hMainWnd, "%s", "fatal");
  EXPECT_FALSE(std::filesystem::exists(dir / "EC_Game.txt"));
  EXPECT_EQ(probe.CloseRequests(), 1);
}

// Writes to the second log switched on and exits 0 when both logs hold what
// the writes should have left.
[[noreturn]] void WriteSecondLogAndCheck(const testsupport::TempDir& dir) {
  // Old content is put there first, so the exact expected text proves the file was cut at the
  // first write.
  dir.Write("EC_Game.txt", "old run\r\n");
  EcLogInit(1, "EC_Game.txt");
  EcLog("a");
  EcLogf("b%d", 2);
  // ReportLogEc writes one line to both logs. The '%' arrives through %s, so it is printed
  // literally.
  ReportLogEc("c %s", "50%");
  const std::string ec = dir.Read("EC_Game.txt");
  const std::string report = dir.Read("Report_Game.txt");
  std::fprintf(stderr, "EC [%s] report [%s]\n", ec.c_str(), report.c_str());
  std::exit(ec == "a\r\nb2\r\nc 50%\r\n" && report == "c 50%\r\n" ? 0 : 1);
}

// The second log truncates only on the first write of a process, so the
// check runs in a child that re-runs this test from its start.
TEST_F(LogTest, SecondLogOnTruncatesOnFirstWriteThenAppends) {
  // The "threadsafe" style runs the child as a fresh process from the start of this test. The
  // child's write is therefore the first of its process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WriteSecondLogAndCheck(dir), ::testing::ExitedWithCode(0), "");
}

TEST_F(LogTest, CheckedVectorReportsBadIndexAndReturnsFirst) {
  MainWindowProbe probe;
  cCheckedVector<int> v{10, 20, 30};
  EXPECT_EQ(v.VecAt(2), 30);
  // Index -1 and index 3 are both outside a size of 3. Each returns the first element, logs one
  // line and sends one close request.
  EXPECT_EQ(v.VecAt(-1), 10);
  EXPECT_EQ(v.VecAt(3), 10);
  EXPECT_EQ(dir.Read("Report_Game.txt"), "err V[-1] ( 3 , 4 )\r\nerr V[3] ( 3 , 4 )\r\n");
  EXPECT_EQ(probe.CloseRequests(), 2);
}

TEST_F(LogTest, CheckedVectorEmptyAccessTouchesNothing) {
  MainWindowProbe probe;
  cCheckedVector<int> v;
  // On an empty vector, VecAt hands back a reference to a default value. Writing to it adds
  // nothing, and it reads 0 again on the next bad access. There are four bad accesses, so four
  // close requests.
  v.VecAt(0) = 5;
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.VecAt(0), 0);
  int& earlier = v.VecAt(1);
  int& later = v.VecAt(2);
  earlier = 9;  // an earlier stand-in stays valid (the same place, made afresh)
  EXPECT_EQ(&earlier, &later);
  EXPECT_EQ(probe.CloseRequests(), 4);
}

TEST_F(LogTest, CheckedListKeepsOneDefaultElement) {
  MainWindowProbe probe;
  cCheckedList<int> list{1, 2};
  EXPECT_EQ(list.ListAt(1), 2);
  // The list keeps a single default element for every bad index. A value written through one bad
  // access is seen at the next, as 7 here.
  int& stand_in = list.ListAt(2);
  EXPECT_EQ(stand_in, 0);
  stand_in = 7;
  int& again = list.ListAt(-5);
  EXPECT_EQ(&again, &stand_in);
  EXPECT_EQ(again, 7);
  EXPECT_EQ(dir.Read("Report_Game.txt"), "err L[2] ( 2 , 4 )\r\nerr L[-5] ( 2 , 4 )\r\n");
  EXPECT_EQ(probe.CloseRequests(), 2);
}

TEST(StrFormatTest, KeepsResultsPastTheBuffer) {
  std::string out = "old";
  StrFormat(out, "%s", "");
  EXPECT_EQ(out, "");
  // The lengths fall on both sides of 5120 and well beyond it, and the whole text must come back
  // each time. An empty result clears the old content.
  for (size_t length : {5119u, 5120u, 20000u}) {
    std::string text(length, 'x');
    StrFormat(out, "%s", text.c_str());
    EXPECT_EQ(out, text);
  }
  // The assignment resets out to "a" before the call, and StrAppendFormat then appends to it.
  StrAppendFormat(out = "a", "%d-%s", 5, "b");
  EXPECT_EQ(out, "a5-b");
}

TEST(SjisTest, ClassifiesLeadAndTrailBytes) {
  for (int b = 0; b < 256; ++b) {
    // CP932 lead bytes are 0x81–0x9F and 0xE0–0xFC. Trail bytes are 0x40–0x7E and 0x80–0xFC, so
    // 0x7F is excluded.
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    bool trail = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    EXPECT_EQ(IsSjisLeadByte(static_cast<BYTE>(b)), lead) << b;
    EXPECT_EQ(IsSjisTrailByte(static_cast<BYTE>(b)), trail) << b;
  }
}

TEST(SjisTest, CountsCharacters) {
  struct Case {
    std::string text;
    int count;
  } cases[] = {
      {Sjis("ABあ\nい"), 4}, {"A\x82", 2},  // a lead byte before the NUL counts one
      {"A\r\nB", 3},                        // CR counts, LF does not
      {"\x83\x5C", 1},       {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CountSjisChars(c.text.c_str()), c.count) << c.text;
}

}  // namespace
