// Whose the window's place is, judged from the events of the window as each
// window manager sends them: a move with no state, a maximise or full screen
// told before or after it sizes the window, a state told late, a restore, a
// close. The window stands at 200,150 at its own 640 x 480 as each starts.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "platform/window/PlaceJudge.h"

namespace platform::window {
namespace {

using Then = PlaceJudge::Then;
using std::chrono::milliseconds;

constexpr ScreenPoint kStart{200, 150};
constexpr ClientSize kOwn{640, 480};

// A window of fixed size (the fixed one) and one the user may size (sizeable).
WindowSizing Fixed(ClientSize size = kOwn) { return {size, false, false, kOwn}; }
WindowSizing Sizeable(ClientSize size = kOwn) { return {size, false, false, std::nullopt}; }
WindowSizing Maximised(WindowSizing sizing, ClientSize size = {1280, 1000}) {
  sizing.size = size;
  sizing.maximised = true;
  return sizing;
}
WindowSizing FullScreen(WindowSizing sizing) {
  sizing.size = {1280, 1024};
  sizing.fullScreen = true;
  return sizing;
}

// One thing the window's events or the player's reads tell, `at` milliseconds in.
struct Step {
  // A turn: nothing told since the last look. Stood: a move of the player's ended there.
  enum Kind { Look, StateTold, Read, Turn, Stood } kind;
  int at = 0;
  std::optional<ScreenPoint> corner;  // a look's, in the frame the window stood in
  WindowSizing sizing;
  unsigned long serial = 0;  // the look's read, or the state's event
  std::optional<Then> then;  // what the look must lead to, where it matters
};
Step Look(int at, ScreenPoint corner, WindowSizing sizing, std::optional<Then> then = {}, unsigned long read = 0) {
  return {Step::Look, at, corner, sizing, read, then};
}
// A look finding the window in a frame other than the one it stood in.
Step LookElsewhere(int at, WindowSizing sizing, std::optional<Then> then = {}) {
  return {Step::Look, at, std::nullopt, sizing, 0, then};
}
Step Told(unsigned long serial) { return {Step::StateTold, 0, {}, {}, serial, {}}; }
Step ReadAt(WindowSizing sizing) { return {Step::Read, 0, {}, sizing, 0, {}}; }
Step TurnAt(int at) { return {Step::Turn, at, {}, {}, 0, {}}; }
Step StoodAt(ScreenPoint corner, WindowSizing sizing) { return {Step::Stood, 0, corner, sizing, 0, {}}; }

struct Sequence {
  const char* name;
  std::vector<Step> steps;
  ScreenPoint usersPlace;
  ClientSize ownSize = kOwn;
};
void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

const ScreenPoint kMoved{300, 200};
// Where fluxbox moves a window of fixed size it maximises, before it sizes it.
const ScreenPoint kFluxboxTop{200, 20};

const Sequence kSequences[] = {
    // openbox, metacity, xfwm4, icewm: a move tells no state.
    {"MoveWithNoState", {Look(0, kMoved, Fixed()), TurnAt(60)}, kMoved},
    {"MoveThenAnotherAtOnce", {Look(0, kMoved, Fixed()), Look(10, {320, 210}, Fixed()), TurnAt(70)}, {320, 210}},
    // openbox and xfwm4 tell the maximised state before they size the window.
    {"MoveThenMaximiseStateFirst",
     {Look(0, kMoved, Sizeable(), {}, 10), TurnAt(100), Told(40), Look(110, kMoved, Maximised(Sizeable(), kOwn)),
      Look(112, {0, 20}, Maximised(Sizeable()), Then::AskForOwnSize), Look(900, {0, 20}, Sizeable(), Then::GoBack)},
     kMoved},
    // A window manager's steps, each seen by a look: what stands still between is the user's.
    {"MoveThenMaximiseSeenAsItStands",
     {Look(0, kMoved, Sizeable()), Look(30, kMoved, Sizeable()), Look(60, kMoved, Sizeable()),
      Look(100, {0, 20}, Maximised(Sizeable())), Look(900, {0, 20}, Sizeable(), Then::GoBack)},
     kMoved},
    // A place seen just before a sizing, with no look or turn between that
    // found the window still (a busy player), is taken for its first step.
    {"MoveThenMaximiseWithNothingSeenBetween",
     {Look(0, kMoved, Sizeable()), Look(100, {0, 20}, Maximised(Sizeable())),
      Look(900, {0, 20}, Sizeable(), Then::GoBack)},
     kStart},
    // icewm and fluxbox size the window first, and tell the state after.
    {"MoveThenMaximiseSizedFirst",
     {Look(0, kMoved, Sizeable()), TurnAt(100), Look(300, {0, 20}, Sizeable({1280, 1000})),
      Look(301, {0, 20}, Maximised(Sizeable()), Then::AskForOwnSize), Look(900, kMoved, Sizeable(), Then::GoBack)},
     kMoved},
    // openbox restores in steps: the state first, then the frame, then the
    // size; put back only once the restore is done (it ends 1 dot off).
    {"MoveThenMaximiseRestoredInSteps",
     {Look(0, kMoved, Sizeable()), TurnAt(100), Look(200, {0, 19}, Maximised(Sizeable(), {1280, 941})),
      Look(1000, {0, 19}, Sizeable({1280, 941}), Then::Stay), LookElsewhere(1010, Sizeable({1280, 941}), Then::Stay),
      Look(1020, {351, 251}, Sizeable(), Then::GoBack), Look(1200, {350, 250}, Sizeable(), Then::Stay)},
     kMoved},
    // One restored at another size than its own: put back once the restore has ended.
    {"MoveThenMaximiseRestoredAtAnotherSize",
     {Look(0, kMoved, Sizeable()), TurnAt(100), Look(200, {0, 19}, Maximised(Sizeable(), {1280, 941})),
      Look(1000, {0, 19}, Sizeable({1000, 700}), Then::Stay), Look(1600, {0, 19}, Sizeable({1000, 700}), Then::GoBack)},
     kMoved},
    {"MoveThenFullScreenFixed",
     {Look(0, kMoved, Fixed()), TurnAt(100), Look(500, {0, 0}, FullScreen(Fixed()), Then::AskForOwnSize),
      Look(520, {0, 0}, Fixed(), Then::GoBack)},
     kMoved},
    // fluxbox moves a window of fixed size it maximises or makes full
    // screen, sizes it at once, and tells the state only later (busy).
    {"FluxboxMaximisesTellingItLate",
     {Look(0, kFluxboxTop, Fixed()), Look(1, kFluxboxTop, Fixed({640, 983}), Then::AskForOwnSize),
      Look(1000, kFluxboxTop, Maximised(Fixed(), {640, 983}), Then::AskForOwnSize),
      Look(1100, kFluxboxTop, Fixed(), Then::GoBack), TurnAt(2000)},
     kStart},
    {"FluxboxFullScreenTellingItLate",
     {Look(0, {0, 19}, Fixed()), Look(2, {0, 0}, Fixed({1280, 1024}), Then::AskForOwnSize),
      Look(1000, {0, 0}, FullScreen(Fixed()), Then::AskForOwnSize), Look(1100, {0, 19}, Fixed(), Then::GoBack)},
     kStart},
    // The same after a move of the user's: the move stays the user's.
    {"MoveThenFluxboxMaximisesTellingItLate",
     {Look(0, kMoved, Fixed()), TurnAt(400), Look(500, {300, 20}, Fixed()),
      Look(501, {300, 20}, Fixed({640, 983}), Then::AskForOwnSize),
      Look(1500, {300, 20}, Maximised(Fixed(), {640, 983})), Look(1600, {300, 20}, Fixed(), Then::GoBack)},
     kMoved},
    // A window manager that tells a state for a move makes it the user's at once.
    {"StateToldForTheMove",
     {Look(0, kMoved, Fixed(), {}, 10), Told(12), Look(5, kMoved, Fixed()),
      Look(10, {0, 0}, FullScreen(Fixed()), Then::AskForOwnSize)},
     kMoved},
    // A state told before the move was read says nothing of it.
    {"StateToldBeforeTheMove",
     {Look(0, kFluxboxTop, Fixed(), {}, 10), Told(9), Look(1, kFluxboxTop, Fixed()),
      Look(2, kFluxboxTop, Fixed({640, 983}), Then::AskForOwnSize)},
     kStart},
    // Closed: the state is read then.
    {"ClosedRightAfterAMove", {Look(0, kMoved, Fixed()), ReadAt(Fixed())}, kMoved},
    {"ClosedWhileMaximisedAfterAMove",
     {Look(0, kMoved, Sizeable()), TurnAt(70), Look(400, {0, 20}, Maximised(Sizeable())),
      ReadAt(Maximised(Sizeable()))},
     kMoved},
    // Closed late, as fluxbox moves the window to maximise it: the move was not seen to stand.
    {"ClosedAsFluxboxMovesItToMaximise", {Look(0, kFluxboxTop, Fixed()), ReadAt(Maximised(Fixed()))}, kStart},
    // A drag: each step judged in its turn; the window ends where it was let go.
    {"Drag",
     {Look(0, {210, 155}, Fixed()), Look(15, {220, 160}, Fixed()), Look(30, {230, 165}, Fixed()),
      Look(45, {240, 170}, Fixed()), TurnAt(100)},
     {240, 170}},
    // The user sizes the sizeable window by its frame: its own size.
    {"SizedByTheUser", {Look(0, kStart, Sizeable({800, 600})), TurnAt(60)}, kStart, {800, 600}},
    // metacity maximises the window the player is moving to its place as it
    // maps it: the move ends where the maximise put it. Restored where it was
    // framed first, the window goes back to its place; a move after that is the user's.
    {"MaximisedAsTheMoveEndsThenRestored",
     {StoodAt({0, 37}, Maximised(Sizeable(), {1280, 923})), Look(10, {200, 187}, Sizeable(), Then::GoBack),
      StoodAt(kStart, Sizeable()), Look(30, kMoved, Sizeable(), Then::Stay), TurnAt(90)},
     kMoved},
    // A new frame (a window manager restarted): the window goes back to the user's place.
    {"NewFrameAfterAMove", {Look(0, kMoved, Fixed()), TurnAt(60), LookElsewhere(100, Fixed())}, kMoved},
};

class PlaceJudgement : public ::testing::TestWithParam<Sequence> {};

TEST_P(PlaceJudgement, FindsTheUsersPlace) {
  PlaceJudge judge;
  judge.Put(kStart);
  judge.SizeTo(kOwn);
  const auto start = PlaceJudge::Clock::now();
  const auto at = [&](int ms) { return start + milliseconds(ms); };
  judge.Stood(kStart, Fixed());
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Step::Look: {
        const Then then = judge.Seen(step.corner, step.sizing, step.serial, at(step.at));
        if (step.then) {
          EXPECT_EQ(then, *step.then) << "at " << step.at << " ms";
        }
        break;
      }
      case Step::StateTold:
        judge.StateTold(step.serial);
        break;
      case Step::Read:
        judge.Read(step.sizing);
        break;
      case Step::Turn:
        judge.Wait(at(step.at));
        break;
      case Step::Stood:
        judge.Stood(*step.corner, step.sizing);
        break;
    }
  }
  ASSERT_TRUE(judge.Place());
  EXPECT_EQ(judge.Place()->x, GetParam().usersPlace.x);
  EXPECT_EQ(judge.Place()->y, GetParam().usersPlace.y);
  EXPECT_EQ(judge.OwnSize(), GetParam().ownSize);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PlaceJudgement, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// While a place is judged, the window is known to stand there; a window
// maximised as it first shows stands where the window manager put it, and
// goes back to the stored place once restored.
TEST(PlaceJudgeTest, AJudgedPlaceIsWhereTheWindowStands) {
  PlaceJudge judge;
  judge.Put(kStart);
  judge.SizeTo(kOwn);
  const auto now = PlaceJudge::Clock::now();
  judge.Seen(kMoved, Fixed(), 0, now);
  EXPECT_EQ(judge.LatestPlace(), std::optional(kMoved));
  EXPECT_EQ(judge.Place(), std::optional(kStart));
}

TEST(PlaceJudgeTest, AWindowMaximisedAsItShowsGoesBackToItsPlace) {
  PlaceJudge judge;
  judge.Put(kStart);
  judge.SizeTo(kOwn);
  judge.ShownSized(Maximised(Fixed()));
  const auto now = PlaceJudge::Clock::now();
  EXPECT_EQ(judge.Seen(ScreenPoint{0, 20}, Fixed(), 0, now), Then::GoBack);
  EXPECT_EQ(judge.Place(), std::optional(kStart));
  EXPECT_EQ(judge.Seen(kMoved, Fixed(), 0, now), Then::Stay);
}

// A window of fixed size asks for its own size back as the window manager
// goes on sizing it otherwise, once for each sizing and three times at most,
// and anew once it has had its own size again.
TEST(PlaceJudgeTest, AsksForItsOwnSizeBackNotForEver) {
  PlaceJudge judge;
  judge.Put(kStart);
  judge.SizeTo(kOwn);
  const auto now = PlaceJudge::Clock::now();
  const auto look = [&](ClientSize size) { return judge.Seen(kStart, Fixed(size), 0, now); };
  EXPECT_EQ(look({700, 500}), Then::AskForOwnSize);
  EXPECT_EQ(look({700, 500}), Then::Stay);
  EXPECT_EQ(look({800, 500}), Then::AskForOwnSize);
  EXPECT_EQ(look({900, 500}), Then::AskForOwnSize);
  EXPECT_EQ(look({1000, 500}), Then::Stay);
  EXPECT_EQ(look(kOwn), Then::Stay);
  EXPECT_EQ(look({700, 500}), Then::AskForOwnSize);
}

}  // namespace
}  // namespace platform::window
