// Whole-program runs on the real clock in Xvfb of the ways a person ends the
// player or leaves it standing: Escape in the loops that hold stage play and
// just after F3 on the clear screen, a close at the ranking-name box, a
// minimised window with that box open, a closed terminal, a second start
// answered Yes, a close at a box of the start, and a window without the
// focus, whose window thread must then wait instead of spinning.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "GuardProbe.h"
#include "LiveWindowRun.h"
#include "SecondCopy.h"
#include "app/ShellRecords.h"
#include "gamedata/OptionData.h"
#include "gamedata/Ranking.h"
#include "records/FlowEnums.h"
#include "records/StageData.h"
#include "records/StandaloneContext.h"

namespace {

using namespace e2e;

constexpr const char* kStage = "data/stg4/Default.stg4_696";
constexpr const char* kStageRecord = "data\\stg4\\Default.stg4_696";
// Where the tests move the window; the centred first place is elsewhere.
constexpr int kMovedX = 123, kMovedY = 87;

// A message in a window at the screen's top left, holding the game until button 1.
cFlowCommand MessageWaitingForAButton() {
  cFlowCommand message;
  message.m_bItemCommand = 1;
  message.m_nType = ITEMCMD_MESSAGE;
  message.m_vParams.assign(static_cast<size_t>(ItemCommandParamCounts[ITEMCMD_MESSAGE]), 0);
  message.m_vParams[0] = 7;   // placed by screen cell
  message.m_vParams[1] = 1;   // cell x
  message.m_vParams[2] = 1;   // cell y
  message.m_vParams[6] = 0;   // shown until button 1
  message.m_vParams[8] = 1;   // the game stops meanwhile
  message.m_vParams[14] = 1;  // in a window
  message.m_strText = "Escape";
  return message;
}

class OrderlyEndRun : public LiveWindowRun {
 protected:
  // Runs `action` with the project folder as the working folder, as records load and save there.
  template <typename Action>
  bool InProject(Action action) {
    const fs::path previous = fs::current_path();
    fs::current_path(project.Path());
    cStandaloneContext context;
    const bool done = action(context);
    fs::current_path(previous);
    return done;
  }

  // Puts the stage's goal where the hero stands, so that the first play
  // frame touches it, and keeps its clear screen (some stages go on by
  // themselves); a message command in place of its clear, if asked.
  bool GoalUnderTheHero(bool messageInstead, const char* stageRecord = kStageRecord) {
    return InProject([&](const cStandaloneContext& context) {
      cStageData stage;
      if (!stage.LoadFromFile(stageRecord, context.Get())) return false;
      stage.m_bQuickClear = 0;
      for (cItemDef& item : stage.m_PlacedItems) {
        if (item.m_vCommands.empty() || item.m_vCommands.front().m_nType != ITEMCMD_STAGE_CLEAR) continue;
        item.m_nMapX = stage.m_PlacedCharas[0].m_nMapX;
        item.m_nMapY = stage.m_PlacedCharas[0].m_nMapY;
        if (messageInstead) item.m_vCommands = {MessageWaitingForAButton()};
      }
      return stage.SaveToFile(stageRecord, context.Get()) == 1;
    });
  }

  // The window's place as "user_data\Window.dat" keeps it for the next start.
  std::optional<std::pair<int, int>> StoredPlace() {
    cWindowPlacement placement;
    if (!InProject([&](const cStandaloneContext& context) {
          return placement.LoadFromFile("user_data\\Window.dat", context.Get()) == 1;
        }))
      return std::nullopt;
    return std::pair{placement.m_nX, placement.m_nY};
  }

  long TraceCount(const std::string& line) { return Count(Read("trace.txt"), line + "\n"); }

  // Moves the game window as a window manager or the person would; true
  // once the X server has it at its new place.
  bool MoveWindowAway() {
    const Window window = GameWindow();
    if (!window) return false;
    XMoveWindow(x, window, kMovedX, kMovedY);
    XSync(x, False);
    return WaitUntil([&] {
      int atX = 0, atY = 0;
      Window below = 0;
      return XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &atX, &atY, &below) && atX == kMovedX &&
             atY == kMovedY;
    });
  }

  // Moves the game window; true once the player has gone on for half a
  // second of frames after it.
  bool MoveWindow() {
    const long movedAt = Frames();
    return MoveWindowAway() && WaitUntil([&] { return Frames() >= movedAt + 30; });
  }

  // What a run that ended in order leaves: status 0, every thread ended
  // before the release, and the window's place for the next start.
  void ExpectEndedInOrder(int status, std::pair<int, int> place) {
    const std::string report = Read("Report_Game.txt");
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("a thread is left running"), std::string::npos) << report;
    EXPECT_EQ(StoredPlace(), place);
  }

  // Escape, once the loop on the screen has drawn half a second of frames.
  void EscapeWhileTheLoopDraws() {
    const long shown = Frames();
    ASSERT_TRUE(WaitUntil([&] { return Frames() > shown + 30; }));
    Tap(XK_Escape, Millis(300));
    ExpectEndedInOrder(WaitExit(Millis(15000)), {(kScreenWidth - 640) / 2, (kScreenHeight - 480) / 2});
  }

  struct SecondCopy {
    int status;
    std::string report;
    long frames;
  };
  // A second copy of the sample, headless, answering Yes to the question
  // whether to end this one, then playing three frames; `whileItRuns` is
  // done once it has started, given the second copy's folder.
  SecondCopy RunASecondCopyAnsweringYes(const std::function<void(const TempDir&)>& whileItRuns = {}) {
    TempDir second;
    const pid_t started = StartSecondCopyAnsweringYes(second.Path(), env);
    if (whileItRuns) whileItRuns(second);
    const int status = testsupport::WaitProgram(started);
    return {status, second.Read("Report_Game.txt"), Count(second.Read("frames.log"), "\n")};
  }
  // The running copy closed when asked, and the second played on.
  static void ExpectTheSecondClosedTheFirst(const SecondCopy& second) {
    EXPECT_NE(second.report.find("the running copy was asked to close and has closed"), std::string::npos)
        << second.report;
    EXPECT_EQ(second.frames, 3);
  }

  // Starts the player with `file` a FIFO that no one writes, as a file of a
  // share that does not answer, and waits until a thread is held in its open.
  void StartHeldInTheOpenOf(const std::string& file) {
    const fs::path fifo = project / file;
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    env["ZANDREL_FAIL"] = "hang:" + file;
    Start();
    ASSERT_TRUE(WaitUntil([&] { return AThreadBlocksIn("wait_for_partner"); })) << Read("Report_Game.txt");
  }

  // The context switches of the window thread (the process's first) so far.
  long WindowThreadSwitches() {
    const std::string task = "/proc/" + std::to_string(child) + "/task/" + std::to_string(child) + "/status";
    std::ifstream in(task);
    long total = 0;
    for (std::string line; std::getline(in, line);)
      if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
    return total;
  }
};

// Escape ends the player from the ranking table shown after a registration
// (F3 on the clear screen) and from a message that waits for a button, the
// two loops that run while the game thread waits for them.
TEST_F(OrderlyEndRun, EscapeEndsTheRankingTable) {
  std::ofstream(project / "answers.txt") << "button OK\n";  // the ranking name as proposed
  env["ZANDREL_ANSWERS"] = (project / "answers.txt").string();
  ASSERT_TRUE(GoalUnderTheHero(false));
  Start(kStage);
  ASSERT_TRUE(WaitUntil([&] { return TraceCount("sound 14") > 0; })) << Read("Report_Game.txt");
  ASSERT_TRUE(TapUntil(XK_F3, [&] { return TraceCount("sound 16") > 0; })) << Read("trace.txt");
  EscapeWhileTheLoopDraws();
}

// F3 on the clear screen, then Escape 1 to 5 ms later, both timed by the X
// server. An Escape that comes before the name box is asked for wins: the box
// is refused, nothing is ranked under a name the player did not give, and
// every thread ends in order. One that comes after the box has opened cancels it.
TEST_F(OrderlyEndRun, EscapeJustAfterF3RanksNothingAndEndsInOrder) {
  ASSERT_TRUE(GoalUnderTheHero(false));
  const std::string ranking = "user_data/free/Default.rkg";
  int ended = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const Millis gap(1 + attempt % 5);
    SCOPED_TRACE("try " + std::to_string(attempt + 1) + ", Escape " + std::to_string(gap.count()) + " ms after F3");
    const std::string rankedBefore = Read(ranking);
    Start(kStage);
    ASSERT_TRUE(WaitUntil([&] { return TraceCount("sound 14") > 0; }) && FramesGoOn(10)) << Read("Report_Game.txt");
    const long cancelledBefore = Count(Read("Report_Game.txt"), "-> 0 (user)");
    KeyDown(XK_F3, true);
    KeyAfter(XK_Escape, true, gap);
    KeyAfter(XK_F3, false, Millis(30) - gap);
    KeyAfter(XK_Escape, false, gap);
    XSync(x, False);
    const bool cancelled = WaitUntil([&] { return Count(Read("Report_Game.txt"), "-> 0 (user)") > cancelledBefore; });
    if (cancelled) {
      ASSERT_TRUE(RequestClose());
      ASSERT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
      continue;
    }
    ++ended;
    ExpectEndedInOrder(WaitForEnd(), {(kScreenWidth - 640) / 2, (kScreenHeight - 480) / 2});
    EXPECT_EQ(Read(ranking), rankedBefore) << "ranked under a name the player did not give";
    EXPECT_EQ(Read("Report_Game.txt").find("left running"), std::string::npos) << Read("Report_Game.txt");
  }
  EXPECT_GT(ended, 0) << "the Escape never came before the name box";
}

// The first challenge stage cleared at its first play frame, with the
// options' ranking registration automatic with the name box: leaving the
// clear screen asks the name (answered by the script) and shows the ranking.
class ChallengeRankingRun : public OrderlyEndRun {
 protected:
  void SetUp() override {
    OrderlyEndRun::SetUp();
    ASSERT_TRUE(GoalUnderTheHero(false, "data\\stg4\\c01-1.stg4_696"));
    ASSERT_TRUE(InProject([](const cStandaloneContext& context) {
      cOptionData options;
      options.m_nRankingMode = 2;
      options.m_RankingName = "ZAN";
      return options.SaveToFile("user_data\\Option.dat", context.Get()) == 1;
    }));
    std::ofstream(project / "answers.txt") << "button OK\n";
    env["ZANDREL_ANSWERS"] = (project / "answers.txt").string();
  }

  // From a fresh start to the ranking shown after the clear. No tap is made
  // while the stage starts: one left unread there would end the ranking.
  bool ShowTheRanking() {
    Start();
    return MoveToTitleItem(2) && TapUntil(XK_z, [&] { return Scene() == "challenge"; }) &&
           TapUntil(XK_z, [&] { return Scene() == "stage"; }) &&
           WaitUntil([&] { return TraceCount("sound 14") > 0; }) && FramesGoOn(10) &&
           TapUntil(XK_z, [&] { return TraceCount("sound 16") > 0; });
  }
  // The ranking has not been ended by a key (button 1 sounds 1 as it ends it).
  bool RankingShows() {
    const std::string trace = Read("trace.txt");
    return trace.find("sound 1\n", trace.find("sound 16\n")) == std::string::npos;
  }
};

// The window's close or SIGTERM 0.3 to 1 s into the ranking shown after a
// challenge clear ends the player in order at once, its window's place
// stored, rather than going on to the challenge list as after the ranking.
TEST_F(ChallengeRankingRun, ACloseAtTheRankingEndsThePlayerInOrder) {
  struct Close {
    int signal;  // 0: the window's close box
    Millis into;
    Millis bound;
  };
  const Close closes[] = {{0, Millis(300), Millis(2000)},
                          {0, Millis(600), Millis(2000)},
                          {0, Millis(1000), Millis(2000)},
                          {SIGTERM, Millis(300), Millis(1000)},
                          {SIGTERM, Millis(1000), Millis(1000)}};
  for (const Close& close : closes) {
    SCOPED_TRACE(std::string(close.signal ? "SIGTERM " : "the close box ") + std::to_string(close.into.count()) +
                 " ms into the ranking");
    fs::remove(project / "user_data/Window.dat");
    fs::remove(project / "Report_Game.txt");
    ASSERT_TRUE(ShowTheRanking()) << Read("Report_Game.txt");
    std::this_thread::sleep_for(close.into);
    ASSERT_TRUE(RankingShows()) << Read("trace.txt");
    if (close.signal)
      kill(child, close.signal);
    else
      ASSERT_TRUE(RequestClose());
    ExpectEndedInOrder(WaitExit(close.bound), {(kScreenWidth - 640) / 2, (kScreenHeight - 480) / 2});
    EXPECT_EQ(Read("trace.txt").find("scene 4 3\n"), std::string::npos) << "went on to the challenge list";
    EXPECT_EQ(Read("Report_Game.txt").find("did not end the player in order"), std::string::npos);
    ASSERT_FALSE(Running()) << "the close was lost";
  }
}

// The first challenge stage cleared at its first play frame, its name box
// left to the person: F3 on the clear screen asks for it with the default
// options, and leaving the clear screen with the options' automatic mode.
class NameBoxRun : public OrderlyEndRun {
 protected:
  static constexpr const char* kRanking = "user_data/challenge/c01.rkg";
  static constexpr const char* kChallengeSave = "user_data/challenge/Challenge.dat";

  void SetUp() override {
    OrderlyEndRun::SetUp();
    ASSERT_TRUE(GoalUnderTheHero(false, "data\\stg4\\c01-1.stg4_696"));
  }

  bool AskOnLeavingTheClearScreen() {
    return InProject([](const cStandaloneContext& context) {
      cOptionData options;
      options.m_nRankingMode = 2;
      return options.SaveToFile("user_data\\Option.dat", context.Get()) == 1;
    });
  }
  // From a fresh start to the clear screen of the first challenge stage.
  bool ClearTheFirstChallenge() {
    Start();
    return MoveToTitleItem(2) && TapUntil(XK_z, [&] { return Scene() == "challenge"; }) &&
           TapUntil(XK_z, [&] { return Scene() == "stage"; }) &&
           WaitUntil([&] { return TraceCount("sound 14") > 0; }) && FramesGoOn(10);
  }
  // The name ranked first in the stage's first table, once the ranking is saved.
  std::string FirstRankedName() {
    cRanking ranking;
    const bool loaded = InProject([&](const cStandaloneContext& context) {
      return ranking.LoadFromFile("user_data\\challenge\\c01.rkg", context.Get()) == 1;
    });
    return loaded && !ranking.Tables.empty() ? ranking.Tables[0].Entries[0].EntryName : std::string();
  }
  bool Ranked() { return TraceCount("sound 16") > 0 && !FirstRankedName().empty(); }

  // Minimised as by the desktop's button; true once its frame is gone.
  bool Minimise() {
    const Window frame = TopLevelOf(x, GameWindow());
    XIconifyWindow(x, GameWindow(), DefaultScreen(x));
    XFlush(x);
    return WaitUntil([&] { return MapState(frame) == IsUnmapped; });
  }
  // Brought back from the taskbar; true once it shows again.
  bool BringBack() {
    ActivateWindow(x, GameWindow());
    return WaitUntil([&] { return MapState(GameWindow()) == IsViewable; });
  }
  int MapState(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x, window, &attributes) ? attributes.map_state : -1;
  }
  // The window thread's least CPU time in three seconds minimised, of spans
  // measured until one costs at most `enough` (the program may take a while
  // to hear of its loss of the focus on a busy machine), five at most; -1
  // when the window could not be minimised and brought back.
  long TicksMinimised(long enough) {
    if (!Minimise()) return -1;
    long least = std::numeric_limits<long>::max();
    for (int span = 0; span < 5 && least > enough; ++span) {
      const long before = WindowThreadTicks();
      std::this_thread::sleep_for(std::chrono::seconds(3));
      least = std::min(least, WindowThreadTicks() - before);
    }
    return BringBack() ? least : -1;
  }
  // The window thread's CPU time so far, in clock ticks.
  long WindowThreadTicks() {
    std::ifstream in("/proc/" + std::to_string(child) + "/task/" + std::to_string(child) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // From the state, the 3rd field, on: user time is the 14th, system time the 15th.
    for (int number = 3; number <= 15 && fields >> field; ++number)
      if (number >= 14) ticks += std::stol(field);
    return ticks;
  }
  // The window's picture; none while a window manager's animation shows it
  // in part only, which the X server refuses to read (BadMatch).
  std::vector<std::uint32_t> Picture() {
    XSync(x, False);
    const XErrorHandler previous = XSetErrorHandler([](Display* display, XErrorEvent* error) {
      return error->error_code == BadMatch ? 0 : ToleratingGoneWindows(display, error);
    });
    std::vector<std::uint32_t> pixels = WindowPixels();
    XSync(x, False);
    XSetErrorHandler(previous);
    return pixels;
  }
  // The window's picture once it stands still: two looks a fifth of a second
  // apart that differ at most in the edit box's caret.
  std::vector<std::uint32_t> SettledPicture() {
    std::vector<std::uint32_t> last = Picture();
    WaitUntil([&] {
      std::this_thread::sleep_for(Millis(200));
      const std::vector<std::uint32_t> now = Picture();
      const bool settled = Differing(now, last) < kCaretPixels;
      last = now;
      return settled;
    });
    return last;
  }
  // How many pixels two pictures differ in; all of them when either is missing.
  static size_t Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.empty() || a.size() != b.size()) return std::numeric_limits<size_t>::max();
    size_t count = 0;
    for (size_t at = 0; at < a.size(); ++at) count += a[at] != b[at] ? 1 : 0;
    return count;
  }
  static constexpr size_t kCaretPixels = 100;
};

struct NameBoxClose {
  const char* name;
  bool askOnLeaving;  // else F3 asks
  int signal;         // 0: the window's close box
};

class NameBoxClosed : public NameBoxRun, public testing::WithParamInterface<const char*> {};

// A close at the name box, however it comes, ends the game thread where it
// waits for the name: nothing is ranked or saved under the proposed name
// nobody confirmed, no registration sound plays, the log tells the box was
// closed by the close, and the player ends in order with its place stored.
TEST_P(NameBoxClosed, RanksNothingAndEndsInOrder) {
  ASSERT_TRUE(server.StartWindowManager(GetParam())) << GetParam() << " does not start";
  const NameBoxClose closes[] = {{"the close box at F3's box", false, 0},
                                 {"SIGTERM at F3's box", false, SIGTERM},
                                 {"the close box at the box asked on leaving", true, 0},
                                 {"SIGHUP at the box asked on leaving", true, SIGHUP}};
  for (const NameBoxClose& close : closes) {
    SCOPED_TRACE(close.name);
    fs::remove(project / "Report_Game.txt");
    if (close.askOnLeaving) {
      ASSERT_TRUE(AskOnLeavingTheClearScreen());
    }
    const std::string rankedBefore = Read(kRanking), savedBefore = Read(kChallengeSave);
    ASSERT_TRUE(ClearTheFirstChallenge()) << Read("Report_Game.txt");
    ASSERT_TRUE(TapUntilDialogShown(close.askOnLeaving ? XK_z : XK_F3)) << Read("trace.txt");
    const ScreenPlace place = ClientPlace();
    if (close.signal)
      kill(child, close.signal);
    else
      ASSERT_TRUE(RequestClose());
    ExpectEndedInOrder(WaitForEnd(), {place.x, place.y});
    const std::string report = Read("Report_Game.txt");
    EXPECT_NE(report.find("Dialog :  -> 0 (closed: the close was asked for)"), std::string::npos) << report;
    EXPECT_EQ(report.find("(user)"), std::string::npos) << report;
    EXPECT_EQ(TraceCount("sound 16"), 0) << Read("trace.txt");
    EXPECT_EQ(Read(kRanking), rankedBefore) << "ranked under a name nobody gave";
    EXPECT_EQ(Read(kChallengeSave), savedBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, NameBoxClosed, testing::Values("openbox", "twm"));

// The name typed and confirmed with Enter is the one ranked.
TEST_F(NameBoxRun, ANameConfirmedIsRanked) {
  ASSERT_TRUE(ClearTheFirstChallenge()) << Read("Report_Game.txt");
  ASSERT_TRUE(TapUntilDialogShown(XK_F3)) << Read("trace.txt");
  TypeAndEnter("ABC");
  ASSERT_TRUE(WaitUntil([&] { return Ranked(); })) << Read("Report_Game.txt");
  EXPECT_EQ(FirstRankedName(), "ABC");
  EXPECT_EQ(Close(), 0);
}

// The boxes a person answers while the game waits: the ranking name on the
// clear screen, FREE PLAY's stage on the title, the replay's name in a stage.
enum class Box { kRankingName, kFreePlay, kReplaySave };

class BoxMinimised : public NameBoxRun, public testing::WithParamInterface<Box> {
 protected:
  // From a fresh start to the scene the box opens over.
  bool ReachTheSceneUnder() {
    switch (GetParam()) {
      case Box::kRankingName:
        return ClearTheFirstChallenge();
      case Box::kFreePlay:
        Start();
        return MoveToTitleItem(3);
      case Box::kReplaySave:
        return StartRecordingStage();
    }
    return false;
  }
  KeySym Opens() { return GetParam() == Box::kRankingName ? XK_F3 : GetParam() == Box::kFreePlay ? XK_z : XK_F1; }
  const char* Answer() {
    return GetParam() == Box::kRankingName ? "MIN" : GetParam() == Box::kFreePlay ? "Default.stg4_696" : "min";
  }
  // True once the answer typed took effect.
  bool Answered() {
    switch (GetParam()) {
      case Box::kRankingName:
        return WaitUntil([&] { return Ranked(); }) && FirstRankedName() == "MIN";
      case Box::kFreePlay:
        return WaitUntil([&] { return Scene() == "stage"; });
      case Box::kReplaySave:
        return WaitUntil([&] { return fs::exists(project / "user_data/rpl4/min.rpl4_696"); });
    }
    return false;
  }
};

// Minimised under openbox, the window draws nothing with a box open, as
// without it: its window thread spends no more time minimised than with the
// scene under the box. Brought back, the box is whole again and takes the
// answer typed.
TEST_P(BoxMinimised, DrawsNothingAndAnswersOnceBack) {
  ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
  ASSERT_TRUE(ReachTheSceneUnder()) << Read("Report_Game.txt");
  // A box drawn 60 times a second under Xvfb costs the window thread about
  // 6 ticks a second, 18 in three; a thread that waits for events, next to none.
  constexpr long kMoreThanIdle = 8;
  const long withoutBox = TicksMinimised(kMoreThanIdle);
  ASSERT_GE(withoutBox, 0) << "not minimised and brought back";
  ASSERT_TRUE(FramesGoOn(30)) << "the game did not go on once back";
  ASSERT_TRUE(TapUntilDialogShown(Opens())) << Read("trace.txt");
  const std::vector<std::uint32_t> box = SettledPicture();
  const long withBox = TicksMinimised(withoutBox + kMoreThanIdle);
  ASSERT_GE(withBox, 0) << "not minimised and brought back";
  EXPECT_LE(withBox, withoutBox + kMoreThanIdle) << "ticks minimised without the box: " << withoutBox;
  EXPECT_TRUE(WaitUntil([&] { return Differing(Picture(), box) < kCaretPixels; }))
      << Differing(Picture(), box) << " pixels differ from the box before";
  TypeAndEnter(Answer());
  EXPECT_TRUE(Answered()) << Read("Report_Game.txt");
  EXPECT_EQ(Close(), 0);
}

std::string BoxName(const testing::TestParamInfo<Box>& info) {
  switch (info.param) {
    case Box::kRankingName:
      return "RankingName";
    case Box::kFreePlay:
      return "FreePlay";
    case Box::kReplaySave:
      return "ReplaySave";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxMinimised, testing::Values(Box::kRankingName, Box::kFreePlay, Box::kReplaySave),
                         BoxName);

// The options' ranking name typed into its box but never confirmed: a close
// there keeps no name, and the log tells the close.
TEST_F(OrderlyEndRun, ACloseAtTheOptionsNameBoxStoresNoName) {
  const std::string storedBefore = Read("user_data/Option.dat");
  Start();
  ASSERT_TRUE(MoveToTitleItem(5) && TapUntil(XK_z, [this] { return Scene() == "option"; }) && MoveDown(4))
      << Read("trace.txt");
  ASSERT_TRUE(TapUntilDialogShown(XK_z)) << Read("trace.txt");
  Type("xyz");
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(Read("user_data/Option.dat"), storedBefore);
  const std::string report = Read("Report_Game.txt");
  EXPECT_NE(report.find("Dialog :  -> 0 (closed: the close was asked for)"), std::string::npos) << report;
}

TEST_F(OrderlyEndRun, EscapeEndsAMessageWaitingForAButton) {
  ASSERT_TRUE(GoalUnderTheHero(true));
  Start(kStage);
  ASSERT_TRUE(WaitUntil([&] { return TraceCount("sound 11") > 0; })) << Read("Report_Game.txt");
  EscapeWhileTheLoopDraws();
}

// The terminal the player was started from is closed (SIGHUP): the player
// closes in order, as from its window's close, keeping where it was moved.
TEST_F(OrderlyEndRun, HangUpClosesInOrder) {
  ASSERT_TRUE(StartAndPlay(60));
  ASSERT_TRUE(MoveWindow());
  kill(child, SIGHUP);
  ExpectEndedInOrder(WaitForEnd(), {kMovedX, kMovedY});
}

// The same while the window thread waits in the open of the title's tune, a
// FIFO that no one writes, as a file of a share that does not answer.
TEST_F(OrderlyEndRun, HangUpEndsAPlayerWhoseWindowThreadWaitsInAnOpen) {
  ASSERT_NO_FATAL_FAILURE(StartHeldInTheOpenOf("bgm/Sample.mid"));
  kill(child, SIGHUP);
  EXPECT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
}

// A second start answered Yes asks the running copy to close: it ends in
// order, its moved window's place saved, and the second goes on to play.
TEST_F(OrderlyEndRun, SecondStartAnsweredYesClosesTheRunningCopyInOrder) {
  ASSERT_TRUE(StartAndPlay(60));
  ASSERT_TRUE(MoveWindow());
  const SecondCopy second = RunASecondCopyAnsweringYes();
  EXPECT_EQ(second.status, 0);
  ExpectEndedInOrder(WaitForEnd(), {kMovedX, kMovedY});
  ExpectTheSecondClosedTheFirst(second);
}

// The same when the running copy cannot close in order, its X server
// stopped: its own bound ends it, with status 0 and its line in the log,
// before the second copy would end it outright. The second copy's own start
// waits for the server as well, which goes on once the first has ended.
TEST_F(OrderlyEndRun, SecondStartAnsweredYesLetsACopyThatCannotCloseEndItself) {
  ASSERT_TRUE(StartAndPlay(60));
  std::optional<HeldXServer> held(std::in_place, server);
  int firstStatus = -1;
  const SecondCopy second = RunASecondCopyAnsweringYes([&](const TempDir&) {
    firstStatus = WaitForEnd();
    held.reset();
  });
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(firstStatus, 0);
  EXPECT_NE(Read("Report_Game.txt").find("did not end the player in order within 5 s: the player ends now"),
            std::string::npos)
      << Read("Report_Game.txt");
  ExpectTheSecondClosedTheFirst(second);
}

// A second start answered Yes plays only once the running copy, the one
// that answers on the guard, has closed: never a frame beside it.
TEST_F(OrderlyEndRun, SecondStartAnsweredYesPlaysOnlyOnceTheRunningCopyHasClosed) {
  ASSERT_TRUE(StartAndPlay(60));
  ASSERT_EQ(GuardHolder(env["ZANDREL_RUNTIME_DIR"]), child);
  const SecondCopy second = RunASecondCopyAnsweringYes([&](const TempDir& folder) {
    // A frame of the second copy while this one still hands frames over: both
    // play. A copy that has closed and let go of its guard may still be ending
    // (slowly under ThreadSanitizer), but it plays no more.
    const bool bothPlay = WaitUntil([&] {
      if (Count(folder.Read("frames.log"), "\n") == 0) return false;
      const long before = Frames();
      std::this_thread::sleep_for(Millis(500) * testsupport::kSanitizerSlowdown);
      return Frames() > before;
    });
    EXPECT_FALSE(bothPlay) << "the second copy played beside the running one";
    if (!bothPlay) {
      EXPECT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
    }
  });
  EXPECT_EQ(second.status, 0) << second.report;
  ExpectTheSecondClosedTheFirst(second);
}

// Without the focus the game stands still, and so does its window thread:
// it waits for the next message instead of waking a thousand times a second
// (a spinning pump switches out at every 1 ms sleep). A close from the desktop
// still ends it in order.
TEST_F(OrderlyEndRun, WindowThreadWaitsWhileTheWindowHasNoFocus) {
  ASSERT_TRUE(StartAndPlay(60));
  const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 100, 0, 0, 0);
  XMapWindow(x, other);
  XSync(x, False);
  ASSERT_TRUE(WaitUntil([&] {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x, other, &attributes) && attributes.map_state == IsViewable;
  }));
  XSetInputFocus(x, other, RevertToParent, CurrentTime);
  XSync(x, False);
  ASSERT_TRUE(FramesStandStill()) << "frames ran without the focus";
  const long before = WindowThreadSwitches();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long switches = WindowThreadSwitches() - before;
  EXPECT_LT(switches, 200) << "the window thread woke " << switches << " times in 2 s without the focus";
  ExpectEndedInOrder(Close(), {(kScreenWidth - 640) / 2, (kScreenHeight - 480) / 2});
}

// A project the start shows a box for: without System.ini (the start goes on
// with defaults after it), with a database damaged or missing, or without its
// data folder (the question whether to make it from default\). A close asked
// for while the box shows ends the start there, with status 0: no box or
// dialog after it, and the log names the close and the step it ended instead
// of the failure that would have followed.
struct StartBox {
  const char* name;
  void (*damage)(const fs::path& project);
  const char* caption;  // of the box the close comes at (UTF-8)
  const char* step;     // as the log names it
  const char* notTold;  // the failure the box would have led to (UTF-8), if any
};

const StartBox kStartBoxes[] = {
    {"System.ini missing", [](const fs::path& p) { fs::remove(p / "System.ini"); }, "エラー", "System.ini", nullptr},
    {"Picture.dat damaged",
     [](const fs::path& p) { std::ofstream(p / "data/database/Picture.dat", std::ios::binary) << "garbage"; }, "エラー",
     "the databases", "データベースの読み込みに失敗"},
    {"Anime.dat missing", [](const fs::path& p) { fs::remove(p / "data/database/Anime.dat"); }, "エラー",
     "the databases", "データベースの読み込みに失敗"},
    {"no data folder", [](const fs::path& p) { fs::remove_all(p / "data"); }, "デフォルトデータ作成の確認",
     "the default data", "「data」フォルダの作成に失敗"},
};

class StartBoxRun : public OrderlyEndRun {
 protected:
  void StartAtTheBox(const StartBox& box) {
    fs::remove(project / "Report_Game.txt");
    box.damage(project.Path());
    Start();
    ASSERT_TRUE(WaitUntil([&] { return DialogsShown() > 0; })) << Read("Report_Game.txt");
    ASSERT_NE(Read("trace.txt").find("Dialog shown: " + std::string(box.caption)), std::string::npos)
        << Read("trace.txt");
  }

  // Status 0, no box or dialog shown after the first, and the close named.
  void ExpectTheStartEndedAtTheBox(const StartBox& box) {
    EXPECT_FALSE(WaitUntil([&] { return DialogsShown() > 1; })) << "shown after the close:\n" << Read("trace.txt");
    if (Running()) RequestClose();
    EXPECT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
    ExpectTheCloseNamed(box.step, box.notTold);
  }

  void ExpectTheCloseNamed(const std::string& step, const char* notTold) {
    const std::string report = Read("Report_Game.txt");
    EXPECT_NE(report.find("a close ended the start at " + step), std::string::npos) << report;
    if (notTold) {
      EXPECT_EQ(report.find(Sjis(notTold)), std::string::npos) << report;
    }
  }

  // Starts anew in a fresh copy of the sample.
  void FreshProject() {
    fs::remove_all(project.Path());
    fs::copy(SAMPLE_PROJECT_DIR, project.Path(), fs::copy_options::recursive);
  }
};

TEST_F(StartBoxRun, SigtermAHangUpOrTheDesktopsCloseAtTheBoxEndsTheStart) {
  struct Close {
    const char* name;
    int signal;  // 0: the window's close box
  };
  for (const StartBox& box : kStartBoxes) {
    for (const Close close : {Close{"SIGTERM", SIGTERM}, Close{"SIGHUP", SIGHUP}, Close{"the desktop's close", 0}}) {
      SCOPED_TRACE(std::string(close.name) + " at the box of " + box.name);
      FreshProject();
      ASSERT_NO_FATAL_FAILURE(StartAtTheBox(box));
      if (close.signal)
        kill(child, close.signal);
      else
        ASSERT_TRUE(RequestClose());
      ExpectTheStartEndedAtTheBox(box);
    }
  }
}

TEST_F(StartBoxRun, ASecondCopysYesAtTheBoxEndsTheStart) {
  for (const StartBox& box : {kStartBoxes[0], kStartBoxes[1]}) {
    SCOPED_TRACE(box.name);
    FreshProject();
    ASSERT_NO_FATAL_FAILURE(StartAtTheBox(box));
    const SecondCopy second = RunASecondCopyAnsweringYes();
    ExpectTheStartEndedAtTheBox(box);
    ExpectTheSecondClosedTheFirst(second);
  }
}

// The box acknowledged: the start goes on to tell the failure the box led
// to, on the renderer the desktop gives the player (OpenGL through Mesa here),
// whose making makes the window anew. The old window's end is no close.
TEST_F(StartBoxRun, AnAcknowledgedBoxLetsTheStartGoOnOnTheDesktopsRenderer) {
  UseTheDesktopsRenderer();
  ASSERT_NO_FATAL_FAILURE(StartAtTheBox(kStartBoxes[1]));
  Tap(XK_Return);
  EXPECT_TRUE(WaitUntil([&] { return DialogsShown() > 1; })) << Read("Report_Game.txt");
  EXPECT_EQ(Read("Report_Game.txt").find("a close ended the start"), std::string::npos) << Read("Report_Game.txt");
  if (Running()) RequestClose();
  EXPECT_EQ(WaitForEnd(), 0);
}

// A hang-up while the start waits in the open of a database file (a FIFO no
// one writes, as a file of a share that does not answer) ends the start
// there: no box, and the log names the close, not a failed load.
TEST_F(StartBoxRun, AHangUpInTheOpenOfADatabaseEndsTheStart) {
  ASSERT_NO_FATAL_FAILURE(StartHeldInTheOpenOf("data/database/Picture.dat"));
  kill(child, SIGHUP);
  EXPECT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(DialogsShown(), 0) << Read("trace.txt");
  ExpectTheCloseNamed("the databases", "のロードに失敗");
}

// A stage load that never ends: its thread is blocked as in a read of a
// network file whose server has gone, where no request to quit reaches it.
// A close still ends the player in order.
class StuckLoadRun : public OrderlyEndRun {
 protected:
  void SetUp() override {
    OrderlyEndRun::SetUp();
    env["ZANDREL_LOAD_BLOCK"] = "1";
  }

  // Once the load has blocked, the person moves the window away.
  void MoveAwayOnceTheLoadBlocks() {
    ASSERT_TRUE(WaitUntil([&] { return AThreadBlocksIn("pipe_read"); })) << Read("Report_Game.txt");
    ASSERT_TRUE(MoveWindowAway());
  }

  // Status 0, the moved place kept, the load's thread named as left running
  // and the single-instance guard let go.
  void ExpectEndedLeavingTheLoadRunning(int status) {
    const std::string report = Read("Report_Game.txt");
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("did not end and is left running"), std::string::npos) << report;
    EXPECT_EQ(StoredPlace(), (std::pair{kMovedX, kMovedY}));
    EXPECT_EQ(GuardHolder(runtime.Path()), 0) << "the single-instance guard is still held";
  }
};

// The stage named on the command line holds the start.
TEST_F(StuckLoadRun, TheWindowsCloseEndsAStartHeldByAStageLoad) {
  Start(kStage);
  ASSERT_NO_FATAL_FAILURE(MoveAwayOnceTheLoadBlocks());
  ASSERT_TRUE(RequestClose());
  ExpectEndedLeavingTheLoadRunning(WaitForEnd());
}

TEST_F(StuckLoadRun, SigtermEndsAStartHeldByAStageLoad) {
  Start(kStage);
  ASSERT_NO_FATAL_FAILURE(MoveAwayOnceTheLoadBlocks());
  ExpectEndedLeavingTheLoadRunning(Close());
}

// The stage chosen in FREE PLAY's dialog loads while the game thread waits
// for the dialog's answer.
TEST_F(StuckLoadRun, SigtermEndsAGameHeldByTheLoadOfAChosenStage) {
  Start();
  ASSERT_TRUE(MoveToTitleItem(3) && TapUntilDialogShown(XK_z)) << Read("Report_Game.txt");
  TypeAndEnter("Default.stg4_696");
  ASSERT_NO_FATAL_FAILURE(MoveAwayOnceTheLoadBlocks());
  ExpectEndedLeavingTheLoadRunning(Close());
}

// A challenge stage loads on the game thread's own turn; the load given up
// on the close is no failure to tell in a box that would hold the close.
TEST_F(StuckLoadRun, SigtermEndsAGameHeldByTheLoadOfAChallengeStage) {
  Start();
  ASSERT_TRUE(MoveToTitleItem(2) && TapUntil(XK_z, [this] { return Scene() == "challenge"; }))
      << Read("Report_Game.txt");
  ASSERT_TRUE(TapUntil(XK_z, [this] { return AThreadBlocksIn("pipe_read"); })) << Read("Report_Game.txt");
  ASSERT_TRUE(MoveWindowAway());
  const long boxesBefore = DialogsShown();
  ExpectEndedLeavingTheLoadRunning(Close());
  EXPECT_EQ(DialogsShown(), boxesBefore) << Read("trace.txt");
}

}  // namespace
