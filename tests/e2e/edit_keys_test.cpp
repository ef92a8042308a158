// Editing keys tapped faster than the dialog's frames in FREE PLAY's name
// box: the player in a real X server (Xvfb, SDL's X11 driver), the keys made
// on the server's keyboard (XTest) at a quick typist's spacing, the real
// clock. Each tap must act once, and a key pressed with Ctrl acts as Ctrl+key
// even when Ctrl is let go first.
#include <chrono>
#include <functional>
#include <string>

#include "library/util/Text.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The title waits for its fade-in, moves down to FREE PLAY and takes it.
const char* const kToFreePlay = "40\n1 DOWN\n2\n1 DOWN\n2\n1 DOWN\n2\n1 Z\n";
const std::string kDialogEnded = "Dialog : " + Sjis("ステージファイルの読み込み") + " -> ";

class EditKeys : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    env.erase("ZANDREL_FRAMES");
  }

  // Taps `key` `taps` times, one press every `period`, each let go just
  // before the next press, so that the release and the press come in one
  // frame (a gap under 2 ms would read as the key's own autorepeat).
  void Taps(KeySym key, int taps, Millis period) {
    constexpr Millis kLetGoBefore{5};
    for (int tap = 0; tap < taps; ++tap) {
      KeyAfter(key, true, tap == 0 ? Millis(0) : kLetGoBefore);
      KeyAfter(key, false, period - kLetGoBefore);
    }
    XSync(x, False);  // the server has made every event
  }
  // How FREE PLAY's dialog ended: "1 (user)" when it opened the file named,
  // "box" when a box came over it (the name named no file), "" on neither.
  std::string Outcome() {
    std::string outcome;
    WaitUntil(
        [&] {
          const std::string report = Read("Report_Game.txt");
          const size_t ended = report.find(kDialogEnded);
          if (ended != std::string::npos)
            outcome = report.substr(ended + kDialogEnded.size(), 8);
          else if (DialogsShown() > 1)
            outcome = "box";
          return !outcome.empty();
        },
        kPlayerDeadline);
    return outcome;
  }
};

TEST_F(EditKeys, QuickTapsInTheNameBoxEachAct) {
  const struct {
    const char* name;
    std::function<void()> type;
  } cases[] = {
      {"BackSpace five times 30 ms apart",
       [this] {
         Type("s01-1.stg4_696abcde");
         Taps(XK_BackSpace, 5, 30ms);
       }},
      {"Left three times 10 ms apart",
       [this] {
         Type("s01-1.stg4696");
         Taps(XK_Left, 3, 10ms);
         Type("_");
       }},
      {"Ctrl+A with Ctrl let go as A goes down, 7 ms before A",
       [this] {
         Type("junk");
         KeyAfter(XK_Control_L, true, 0ms);
         KeyAfter(XK_a, true, 30ms);
         KeyAfter(XK_Control_L, false, 0ms);
         KeyAfter(XK_a, false, 7ms);
         XSync(x, False);
         Type("s01-1.stg4_696");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseSampleProject();
    UseInput(kToFreePlay);
    Start();
    ASSERT_TRUE(WaitUntil([this] { return DialogsShown() == 1; }, kPlayerDeadline)) << Read("Report_Game.txt");
    c.type();
    Tap(XK_Return);
    EXPECT_EQ(Outcome(), "1 (user)") << Read("Report_Game.txt");
    ASSERT_TRUE(RequestClose());
    EXPECT_EQ(WaitExit(kPlayerDeadline), 0);
  }
}

}  // namespace
}  // namespace e2e
