// A random mash of keys and clicks over the title, the three file dialogs
// (FREE PLAY's stage, the replay to load, the replay to save), the ranking-name
// dialog and a stage, on the real clock in a real X server. Every run of the
// player must end normally: by a close it was asked for (Escape, the title's
// exit) or by the close request that ends each episode, in time.
// No crash, no sanitizer report, no hang.
//
// The actions are fixed by the seed. The suite runs a few seconds of a few
// seeds; by hand, ZANDREL_MASH_SEED and ZANDREL_MASH_SECONDS run one seed for
// as long as wanted:
//   ZANDREL_MASH_SEED=7 ZANDREL_MASH_SECONDS=60 test_e2e --gtest_filter='DialogMash.BySeedFromTheEnvironment'
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "PlayerRun.h"
#include "library/util/Text.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

enum class Target { kTitle, kFreePlayDialog, kReplayDialog, kNameDialog, kStage, kSaveDialog };
constexpr Target kTargets[] = {Target::kTitle,      Target::kFreePlayDialog, Target::kReplayDialog,
                               Target::kNameDialog, Target::kStage,          Target::kSaveDialog};
constexpr const char* kTargetNames[] = {"title", "free-play dialog", "replay dialog", "name dialog",
                                        "stage", "save dialog"};

// The keys the game and the dialogs use.
constexpr KeySym kKeys[] = {XK_Up,    XK_Down, XK_Left, XK_Right, XK_z,    XK_x,  XK_Return, XK_Tab,   XK_BackSpace,
                            XK_space, XK_Home, XK_End,  XK_Prior, XK_Next, XK_F1, XK_F2,     XK_Delete};

class DialogMash : public LiveXRun {
 protected:
  bool verbose = false;  // every action to the standard output

  // Runs episodes for `seconds`: each starts the player, steers it to a target,
  // mashes for a few seconds and asks the window to close.
  void Mash(unsigned seed, double seconds) {
    random.seed(seed);
    Note("seed " + std::to_string(seed));
    const auto end = std::chrono::steady_clock::now() + Millis(static_cast<long>(seconds * 1000));
    for (int episode = 1; std::chrono::steady_clock::now() < end; ++episode) {
      const Target target = kTargets[Pick(std::size(kTargets))];
      Note("episode " + std::to_string(episode) + ": " + kTargetNames[static_cast<int>(target)]);
      Start();
      if (!Steer(target)) {
        // Steering is not what is tested: a key the player missed on its way
        // leaves it elsewhere. It must still end normally.
        Note("not steered");
        CloseAndExpectNormalEnd();
        if (HasFatalFailure()) return;
        continue;
      }
      const auto episodeEnd = std::min(end, std::chrono::steady_clock::now() + Millis(3000 + Pick(7000)));
      while (std::chrono::steady_clock::now() < episodeEnd) {
        Act();
        if (!Running()) {
          ASSERT_TRUE(EndedNormally()) << Failure("the player ended by itself");
          Note("the player closed; started again");
          Start();
          ASSERT_TRUE(WaitUntil([this] { return Frames() > 0; })) << Failure("did not start again");
        }
      }
      CloseAndExpectNormalEnd();
      if (HasFatalFailure()) return;
    }
  }

  // Asks the window to close and expects a normal end in time. A
  // player already ending by itself (Escape on the title a moment ago) may
  // have no window left to ask; it must end normally all the same.
  void CloseAndExpectNormalEnd() {
    Note("close request");
    if (Running() && !RequestClose()) Note("no window left: the player is ending by itself");
    ASSERT_EQ(WaitExit(), 0) << Failure("the player did not end normally after the close request");
    ASSERT_TRUE(EndedNormally()) << Failure("the player ended badly");
  }

 private:
  std::mt19937 random;
  std::deque<std::string> recent;

  unsigned Pick(std::size_t n) { return static_cast<unsigned>(random() % n); }
  void Note(const std::string& action) {
    if (verbose) std::printf("%s\n", action.c_str());
    recent.push_back(action);
    if (recent.size() > 60) recent.pop_front();
  }
  std::string Failure(const std::string& what) {
    std::string text = what + " (status " + std::to_string(status) + ")\nlast actions:\n";
    for (const std::string& action : recent) text += "  " + action + "\n";
    return text + "stderr:\n" + Read("stderr.txt");
  }
  // A normal end: exit status 0 and nothing a sanitizer or an assertion wrote.
  bool EndedNormally() {
    const std::string errors = Read("stderr.txt");
    return status == 0 && errors.find("Sanitizer") == std::string::npos &&
           errors.find("runtime error") == std::string::npos && errors.find("Assertion") == std::string::npos;
  }

  // From a fresh start: the title, then the target through the title's items
  // (free play 3 down, replays 4, options 5).
  bool Steer(Target target) {
    switch (target) {
      case Target::kTitle:
        return MoveToTitleItem(0);
      case Target::kFreePlayDialog:
        return MoveToTitleItem(3) && TapUntilDialogShown(XK_z);
      case Target::kReplayDialog:
        return MoveToTitleItem(4) && TapUntilDialogShown(XK_z);
      case Target::kNameDialog: {
        if (!MoveToTitleItem(5) || !TapUntil(XK_z, [this] { return Scene() == "option"; })) return false;
        const long shown = Frames();  // the options take keys after their fade-in
        return WaitUntil([&] { return Frames() > shown + 30; }) && MoveDown(4) && TapUntilDialogShown(XK_z);
      }
      case Target::kStage:
        return PlayFreeStage();
      case Target::kSaveDialog:
        return PlayFreeStage() && TapUntilDialogShown(XK_F1);
    }
    return false;
  }

  // A click lands anywhere, where the dialogs stand in the window's middle, or
  // on the band of the file dialogs' buttons, one time in three each.
  std::pair<int, int> RandomPoint() {
    const int x = static_cast<int>(Pick(640)), y = static_cast<int>(Pick(480));
    switch (Pick(3)) {
      case 0:
        return {x, y};
      case 1:
        return {100 + x * 440 / 640, 80 + y * 320 / 480};
      default:
        return {300 + x * 240 / 640, 360 + y * 36 / 480};
    }
  }

  void Act() {
    const unsigned kind = Pick(100);
    if (kind < 30) {
      const KeySym key = kKeys[Pick(std::size(kKeys))];
      Note(std::string("tap ") + XKeysymToString(key));
      Tap(key, Millis(20 + Pick(120)));
    } else if (kind < 42) {
      const char c = Pick(3) ? static_cast<char>('a' + Pick(26)) : static_cast<char>('0' + Pick(10));
      Note(std::string("type ") + c);
      Type(std::string(1, c), Millis(Pick(60)));
    } else if (kind < 50) {
      const KeySym key = kKeys[Pick(6)];
      const unsigned hold = 200 + Pick(900);
      Note(std::string("hold ") + XKeysymToString(key) + " " + std::to_string(hold) + " ms");
      Tap(key, Millis(hold));
    } else if (kind < 53) {
      Note("tap Escape");
      Tap(XK_Escape, Millis(40));
    } else if (kind < 85) {
      const int clicks = kind < 75 ? 1 : 2;
      const auto [px, py] = RandomPoint();
      Note((clicks == 1 ? "click " : "double-click ") + std::to_string(px) + "," + std::to_string(py));
      Click(px, py, clicks);
    } else {
      const unsigned pause = 50 + Pick(450);
      Note("pause " + std::to_string(pause) + " ms");
      std::this_thread::sleep_for(Millis(pause));
    }
  }
};

class ShortMash : public DialogMash, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ShortMash, EndsNormally) { Mash(GetParam(), 5.0); }

INSTANTIATE_TEST_SUITE_P(Seeds, ShortMash, ::testing::Values(1u, 2u, 3u));

// The long form, by hand: skipped unless ZANDREL_MASH_SEED is set.
TEST_F(DialogMash, BySeedFromTheEnvironment) {
  const char* seed = std::getenv("ZANDREL_MASH_SEED");
  if (!seed) GTEST_SKIP() << "ZANDREL_MASH_SEED is not set";
  const char* seconds = std::getenv("ZANDREL_MASH_SECONDS");
  verbose = true;  // the actions of a long run are kept with its output
  Mash(static_cast<unsigned>(std::strtoul(seed, nullptr, 10)), seconds ? std::atof(seconds) : 60.0);
}

}  // namespace
}  // namespace e2e
