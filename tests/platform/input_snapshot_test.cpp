#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "platform/input/Input.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include <SDL_syswm.h>

namespace {

// The main thread feeds SDL events through the dummy drivers; the reads run
// on another thread, as the game thread reads the snapshot.
class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    events.emplace();
    numbering = platform::RegisterSdlEventHandler([](const SDL_Event& event) {
      if (const platform::PressNumber press = platform::NumberOfPress(event)) lastPress = press;
    });
    platform::SetInputScriptForTesting(std::nullopt);
    LetGoOfEveryKey();
  }
  void TearDown() override {
    LetGoOfEveryKey();
    numbering = {};
    events.reset();
    SDL_Quit();
    platform::SetInputScriptForTesting(platform::InputScript{});
  }

  // The main thread's turn hands every pending SDL event to the snapshot.
  static void Pump() { platform::ServiceTurn(); }
  // The window loses the focus, or gets it back (with no display to ask,
  // every key held then counts as let go while away).
  static void Focus(Uint8 change) {
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = change;
    SDL_PushEvent(&focus);
    Pump();
  }
  // The snapshot outlives a test: keys one test leaves held are let go, as
  // when the window loses the focus and gets it back, so that no test reads them.
  static void LetGoOfEveryKey() {
    Focus(SDL_WINDOWEVENT_FOCUS_LOST);
    Focus(SDL_WINDOWEVENT_FOCUS_GAINED);
  }
  // The number the snapshot gave the press, as a later handler of the event reads it.
  static platform::PressNumber Key(SDL_Scancode scancode, bool down, bool repeat = false, Uint16 mod = KMOD_NUM) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    lastPress = 0;
    SDL_PushEvent(&event);
    Pump();
    return lastPress;
  }
  // A key's X event, as SDL hands it out before its own key event; with no
  // display, the keyboard cannot be asked and reads as having every key up.
  static void XKey(int type, unsigned keyCode) {
    SDL_SysWMmsg message{};
    message.subsystem = SDL_SYSWM_X11;
    message.msg.x11.event.xkey.type = type;
    message.msg.x11.event.xkey.keycode = keyCode;
    SDL_Event event{};
    event.type = SDL_SYSWMEVENT;
    event.syswm.msg = &message;
    SDL_PushEvent(&event);
    Pump();
  }
  // A key pressed on an X keyboard, its key code `keyCode`.
  static void XKeyDown(SDL_Scancode scancode, unsigned keyCode) {
    XKey(KeyPress, keyCode);
    Key(scancode, true);
  }
  std::optional<platform::InputEvents> events;
  platform::TurnRegistration numbering;
  static inline platform::PressNumber lastPress = 0;

  template <typename Read>
  static auto OnOtherThread(Read read) {
    decltype(read()) result{};
    std::thread reader([&] { result = read(); });
    reader.join();
    return result;
  }
  static bool Down(int vk) {
    return OnOtherThread([vk] { return (GetAsyncKeyState(vk) & 0x8000) != 0; });
  }
  static SHORT State(int vk) {
    return OnOtherThread([vk] { return GetAsyncKeyState(vk); });
  }
  static platform::PressNumber Read(int vk) {
    return OnOtherThread([vk] { return platform::PressRead(vk); });
  }
  static platform::PressNumber Oldest() {
    return OnOtherThread([] { return platform::OldestPressNotHandedOn(); });
  }
  static void Step() {
    OnOtherThread([] {
      platform::AdvanceInputStep();
      return 0;
    });
  }
};

TEST_F(SnapshotTest, KeyEventsReadAsVirtualKeysOnAnotherThread) {
  Key(SDL_SCANCODE_LEFT, true);
  Key(SDL_SCANCODE_Z, true);
  EXPECT_TRUE(Down(VK_LEFT));
  EXPECT_TRUE(Down('Z'));
  EXPECT_FALSE(Down(VK_RIGHT));
  Key(SDL_SCANCODE_LEFT, false);
  EXPECT_FALSE(Down(VK_LEFT));
  EXPECT_TRUE(Down('Z'));
  // A repeat of a released key does not press it.
  Key(SDL_SCANCODE_Z, false);
  Key(SDL_SCANCODE_Z, true, true);
  EXPECT_FALSE(Down('Z'));
  EXPECT_FALSE(Down(0));
  EXPECT_FALSE(Down(-1));
  EXPECT_FALSE(Down(0x1FF));
}

TEST_F(SnapshotTest, KeysSharingAVirtualKeyAndSidesOfModifiers) {
  Key(SDL_SCANCODE_RETURN, true);
  Key(SDL_SCANCODE_KP_ENTER, true);
  Key(SDL_SCANCODE_RETURN, false);
  EXPECT_TRUE(Down(VK_RETURN)) << "the keypad Enter is still held";
  Key(SDL_SCANCODE_KP_ENTER, false);
  EXPECT_FALSE(Down(VK_RETURN));

  Key(SDL_SCANCODE_RSHIFT, true);
  EXPECT_TRUE(Down(VK_SHIFT));
  EXPECT_TRUE(Down(VK_RSHIFT));
  EXPECT_FALSE(Down(VK_LSHIFT));
  Key(SDL_SCANCODE_LCTRL, true);
  EXPECT_TRUE(Down(VK_CONTROL));
}

// With Num Lock off the keypad's digits are arrows and page keys, as
// Windows reads them, so the keypad moves the hero; a key held while Num
// Lock changes lets go of what it pressed.
TEST_F(SnapshotTest, KeypadFollowsNumLock) {
  const struct {
    SDL_Scancode key;
    int withNumLock, withoutNumLock;
  } cases[] = {{SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, VK_UP},     {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, VK_DOWN},
               {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, VK_LEFT},   {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, VK_RIGHT},
               {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, VK_HOME},   {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, VK_PRIOR},
               {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, VK_END},    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, VK_NEXT},
               {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT},     {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, VK_CLEAR},
               {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE}};
  for (const auto& c : cases) {
    Key(c.key, true, false, KMOD_NONE);
    EXPECT_TRUE(Down(c.withoutNumLock)) << c.key;
    EXPECT_FALSE(Down(c.withNumLock)) << c.key;
    Key(c.key, false, false, KMOD_NONE);
    Key(c.key, true, false, KMOD_NUM);
    EXPECT_TRUE(Down(c.withNumLock)) << c.key;
    EXPECT_FALSE(Down(c.withoutNumLock)) << c.key;
    Key(c.key, false, false, KMOD_NUM);
    EXPECT_FALSE(Down(c.withNumLock)) << c.key;
  }
  // Keys away from the keypad are the same either way.
  Key(SDL_SCANCODE_Z, true, false, KMOD_NONE);
  EXPECT_TRUE(Down('Z'));
  Key(SDL_SCANCODE_Z, false, false, KMOD_NONE);

  Key(SDL_SCANCODE_KP_6, true, false, KMOD_NONE);
  Key(SDL_SCANCODE_KP_6, false, false, KMOD_NUM);  // Num Lock switched on while held
  EXPECT_FALSE(Down(VK_RIGHT)) << "left held down";
  EXPECT_FALSE(Down(VK_NUMPAD0 + 6));
}

// A press whose key-up comes in the same batch of events (a quick tap, or a
// main thread held up) still reads as down for one input step, not more.
TEST_F(SnapshotTest, KeyTappedBetweenTwoStepsReadsAsDownForOneStep) {
  auto step = [] {
    OnOtherThread([] {
      platform::AdvanceInputStep();
      return 0;
    });
  };
  step();
  step();  // nothing left from earlier presses
  Key(SDL_SCANCODE_ESCAPE, true);
  Key(SDL_SCANCODE_ESCAPE, false);
  EXPECT_FALSE(Down(VK_ESCAPE)) << "up again before the step that reads it";
  step();
  EXPECT_TRUE(Down(VK_ESCAPE));
  EXPECT_TRUE(Down(VK_ESCAPE)) << "every read of the step sees it";
  EXPECT_FALSE(Down(VK_RETURN));
  step();
  EXPECT_FALSE(Down(VK_ESCAPE));

  // A key held across steps reads as held, and up at the step after its release.
  Key(SDL_SCANCODE_Z, true);
  step();
  step();
  EXPECT_TRUE(Down('Z'));
  Key(SDL_SCANCODE_Z, false);
  step();
  EXPECT_FALSE(Down('Z'));

  // Focus loss forgets a tap not yet read.
  Key(SDL_SCANCODE_X, true);
  Key(SDL_SCANCODE_X, false);
  LetGoOfEveryKey();
  step();
  EXPECT_FALSE(Down('X'));
}

// Each press is read down exactly once or while held, whatever the timing of
// its release against the steps: "v" press, "^" release, "|" input step, "1"
// and "0" a read that must find the key down or up.
TEST_F(SnapshotTest, ShortPressReadsOnceWhateverItsTiming) {
  const struct {
    const char* events;
    const char* what;
  } cases[] = {
      {"| v 1 ^ | 0 | 0", "pressed just before a step's read and let go before the next"},
      {"| v ^ 0 | 1 1 | 0", "pressed and let go between two steps"},
      {"v | ^ 1 | 0", "let go after its step but before the step's read"},
      {"v | 1 ^ | 0", "held into a step, read, let go"},
      {"| v 1 ^ v ^ | 1 | 0", "read, then pressed a second time between the steps"},
      {"v | 1 | 1 | 1 ^ | 0", "held across steps"},
      {"v 1 ^ | 0", "read down between steps, let go before the next step"},
  };
  for (const auto& c : cases) {
    OnOtherThread([] {
      platform::ForgetTaps({});
      return 0;
    });
    int read = 0;
    for (const char* p = c.events; *p; ++p) {
      switch (*p) {
        case 'v':
        case '^':
          Key(SDL_SCANCODE_Z, *p == 'v');
          break;
        case '|':
          OnOtherThread([] {
            platform::AdvanceInputStep();
            return 0;
          });
          break;
        case '0':
        case '1':
          EXPECT_EQ(Down('Z'), *p == '1') << c.what << ": read " << read;
          ++read;
          break;
        default:
          break;
      }
    }
  }
}

// The low bit of a read tells the first read of a press, so that a key let go
// and pressed again between two reads counts as pressed again.
TEST_F(SnapshotTest, OnlyTheFirstReadOfAPressSeesItAnew) {
  Key(SDL_SCANCODE_F1, true);
  Step();
  EXPECT_EQ(State(VK_F1), static_cast<SHORT>(0x8001));
  EXPECT_EQ(State(VK_F1), static_cast<SHORT>(0x8000)) << "read again in its step";
  Step();
  EXPECT_EQ(State(VK_F1), static_cast<SHORT>(0x8000)) << "held into the next step";
  Key(SDL_SCANCODE_F1, false);
  Key(SDL_SCANCODE_F1, true);
  EXPECT_EQ(State(VK_F1), static_cast<SHORT>(0x8001)) << "let go and pressed again between two reads";
  Key(SDL_SCANCODE_F1, false);
  Key(SDL_SCANCODE_F2, true);
  Key(SDL_SCANCODE_F2, false);
  Step();
  EXPECT_EQ(State(VK_F2), static_cast<SHORT>(0x8001)) << "tapped between two steps";
  EXPECT_EQ(State(VK_F1), 0);
}

// A box's end forgets the presses it took; those still queued after the key
// that ended it are the game's, each read once, and a key held through the
// box reads down but not anew.
TEST_F(SnapshotTest, TheEndOfABoxKeepsOnlyThePressesStillQueued) {
  Key(SDL_SCANCODE_X, true);
  Key(SDL_SCANCODE_F1, true);
  Key(SDL_SCANCODE_F1, false);
  Key(SDL_SCANCODE_RETURN, true);
  Key(SDL_SCANCODE_RETURN, false);
  const platform::QueuedPress stillQueued[] = {{VK_F1, Key(SDL_SCANCODE_F1, true)}};
  Key(SDL_SCANCODE_F1, false);
  Step();  // the box's own polls roll its taps on
  Step();
  OnOtherThread([&] {
    platform::ForgetTaps(stillQueued);
    return 0;
  });
  Step();
  EXPECT_EQ(State(VK_RETURN), 0) << "the box's Enter";
  EXPECT_EQ(State(VK_F1), static_cast<SHORT>(0x8001)) << "the F1 after it";
  EXPECT_EQ(Read(VK_F1), stillQueued[0].number);
  EXPECT_EQ(State('X'), static_cast<SHORT>(0x8000)) << "held through the box";
  Step();
  EXPECT_EQ(State(VK_F1), 0) << "read once";
}

// Each press has its number; the read of a key names the press it took,
// whatever else the step read: Left pressed again just before F1 and read
// with it in one step does not pass for F1's press.
TEST_F(SnapshotTest, TheReadOfAKeyNamesThePressItTook) {
  const platform::PressNumber firstLeft = Key(SDL_SCANCODE_LEFT, true);
  ASSERT_GT(firstLeft, 0u);
  EXPECT_EQ(Key(SDL_SCANCODE_LEFT, true, true), 0u) << "a repeat is no press";
  EXPECT_EQ(Key(SDL_SCANCODE_LEFT, false), 0u) << "nor a release";
  Step();
  const platform::PressNumber left = Key(SDL_SCANCODE_LEFT, true);
  const platform::PressNumber f1 = Key(SDL_SCANCODE_F1, true);
  EXPECT_EQ(left, firstLeft + 1);
  EXPECT_EQ(f1, left + 1);
  Step();
  State(VK_LEFT);
  State(VK_F1);
  EXPECT_EQ(Read(VK_F1), f1);
  EXPECT_EQ(Read(VK_LEFT), left) << "the first Left went unread and is gone";
}

// A key pressed again before its press was read: each press is read anew,
// one a step, so that a key that asks for a dialog typed twice asks twice.
TEST_F(SnapshotTest, TwoPressesOfAKeyInOneStepAreReadInTwo) {
  const platform::PressNumber first = Key(SDL_SCANCODE_F1, true);
  Key(SDL_SCANCODE_F1, false);
  const platform::PressNumber second = Key(SDL_SCANCODE_F1, true);
  Key(SDL_SCANCODE_F1, false);
  Step();
  EXPECT_EQ(State(VK_F1), static_cast<SHORT>(0x8001));
  EXPECT_EQ(Read(VK_F1), first);
  EXPECT_EQ(State(VK_F1), static_cast<SHORT>(0x8000)) << "one press a step";
  Step();
  EXPECT_EQ(State(VK_F1), static_cast<SHORT>(0x8001));
  EXPECT_EQ(Read(VK_F1), second);
  Step();
  EXPECT_EQ(State(VK_F1), 0);
}

// A press may still ask for a dialog until the game has passed it by: a tap
// until the end of the step after the one it came in, a hold while it lasts
// unread, a press read until the end of the step that read it.
TEST_F(SnapshotTest, ThePressesNotYetHandedOn) {
  const platform::PressNumber tap = Key(SDL_SCANCODE_A, true);
  Key(SDL_SCANCODE_A, false);
  const platform::PressNumber hold = Key(SDL_SCANCODE_B, true);
  EXPECT_EQ(Oldest(), tap);
  Step();
  EXPECT_EQ(Oldest(), tap) << "a tap is read until the step after it";
  Step();
  EXPECT_EQ(Oldest(), hold) << "the tap went unread; the hold may yet be read";
  Step();
  State('B');
  EXPECT_EQ(Oldest(), hold) << "read in the running step";
  Step();
  EXPECT_EQ(Oldest(), hold + 1) << "every press handed on";
  EXPECT_EQ(Key(SDL_SCANCODE_C, true), hold + 1);
  EXPECT_EQ(Oldest(), hold + 1);
}

TEST_F(SnapshotTest, MouseButtonsAndFocusLoss) {
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&click);
  Key(SDL_SCANCODE_SPACE, true);
  EXPECT_TRUE(Down(VK_RBUTTON));
  EXPECT_TRUE(Down(VK_SPACE));
  Focus(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_FALSE(Down(VK_RBUTTON));
  EXPECT_FALSE(Down(VK_SPACE));
}

// SDL lets go of the keys held when the focus leaves, right before it tells
// of the loss, and reports one still held as pressed anew when it repeats
// once the focus is back: it stays held throughout, with no new press, and
// counts as let go when the focus is back without it down.
TEST_F(SnapshotTest, AKeyHeldThroughAFocusLossIsNoNewPress) {
  XKeyDown(SDL_SCANCODE_X, 53);
  XKeyDown(SDL_SCANCODE_Z, 52);
  EXPECT_EQ(State('X'), SHORT(0x8001));
  Step();
  Key(SDL_SCANCODE_Z, false);
  Key(SDL_SCANCODE_X, false);
  Focus(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_TRUE(Down('X'));
  EXPECT_TRUE(Down('Z'));
  XKeyDown(SDL_SCANCODE_X, 53);
  EXPECT_EQ(State('X'), SHORT(0x8000)) << "held, not pressed again";
  Key(SDL_SCANCODE_X, false);
  EXPECT_FALSE(Down('X'));
  Focus(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_FALSE(Down('Z')) << "not down when the focus came back";

  // A release the focus loss does not follow right after is the key's own.
  Key(SDL_SCANCODE_C, true);
  Key(SDL_SCANCODE_C, false);
  Key(SDL_SCANCODE_LEFT, true);
  Focus(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_FALSE(Down('C'));
}

// SDL drops the release of a key it let go of at a focus loss: the key's X
// release lets it go, the keyboard asked whether it is up (with no display,
// it is), also after a second loss. A key whose X key code is not known (an
// input method took its X event) cannot be asked about: it is let go at the loss.
TEST_F(SnapshotTest, AKeyHeldOverAFocusLossIsLetGoAtItsXRelease) {
  XKeyDown(SDL_SCANCODE_RIGHT, 114);
  Key(SDL_SCANCODE_C, true);
  Key(SDL_SCANCODE_RIGHT, false);
  Key(SDL_SCANCODE_C, false);
  Focus(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_TRUE(Down(VK_RIGHT));
  EXPECT_FALSE(Down('C'));
  Focus(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_TRUE(Down(VK_RIGHT)) << "held over a second loss";
  XKey(KeyRelease, 113);
  EXPECT_TRUE(Down(VK_RIGHT)) << "let go at another key's release";
  XKey(KeyRelease, 114);
  EXPECT_FALSE(Down(VK_RIGHT));
  XKeyDown(SDL_SCANCODE_RIGHT, 114);
  EXPECT_EQ(State(VK_RIGHT), SHORT(0x8001)) << "pressed again";
}

// The X key codes held, which the keyboard is asked about at the end of
// another client's grab: of every key held, over a focus loss too, while it
// is; none for a key whose X event was not seen.
TEST_F(SnapshotTest, TheKeyCodesHeldAreThoseOfTheKeysHeld) {
  const auto held = [] {
    std::vector<unsigned> codes;
    const platform::KeyCodes down = platform::KeyCodesHeld();
    for (unsigned code = 0; code < down.size(); ++code)
      if (down.test(code)) codes.push_back(code);
    return codes;
  };
  XKeyDown(SDL_SCANCODE_RETURN, 36);
  XKeyDown(SDL_SCANCODE_KP_ENTER, 104);
  Key(SDL_SCANCODE_Z, true);
  EXPECT_EQ(held(), (std::vector<unsigned>{36, 104}));
  Key(SDL_SCANCODE_RETURN, false);
  Key(SDL_SCANCODE_KP_ENTER, false);
  Key(SDL_SCANCODE_Z, false);
  Focus(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(held(), (std::vector<unsigned>{36, 104})) << "held over the focus loss";
  XKey(KeyRelease, 104);
  EXPECT_EQ(held(), (std::vector<unsigned>{36}));
  EXPECT_TRUE(Down(VK_RETURN)) << "the other Enter is held yet";
}

TEST_F(SnapshotTest, JoystickPositionsAndButtonsFromSdlJoystickEvents) {
  JOYINFOEX info;
  EXPECT_EQ(OnOtherThread([&] { return joyGetPosEx(0, &info); }), JOYERR_UNPLUGGED);
  int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  Pump();
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
  ASSERT_NE(joystick, nullptr) << "the snapshot opens a joystick when it is added";
  SDL_JoystickSetVirtualAxis(joystick, 0, -32768);
  SDL_JoystickSetVirtualAxis(joystick, 1, 32767);
  SDL_JoystickSetVirtualButton(joystick, 2, 1);
  Pump();
  ASSERT_EQ(OnOtherThread([&] { return joyGetPosEx(0, &info); }), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 0u);
  EXPECT_EQ(info.dwYpos, 65535u);
  EXPECT_EQ(info.dwButtons, 4u);
  EXPECT_EQ(info.dwButtonNumber, 1u);
  EXPECT_EQ(joyGetPosEx(1, &info), JOYERR_UNPLUGGED);
  EXPECT_EQ(joyGetPosEx(16, &info), JOYERR_PARMS);
  EXPECT_EQ(joyGetPosEx(0, nullptr), JOYERR_PARMS);

  SDL_JoystickSetVirtualButton(joystick, 2, 0);
  SDL_JoystickSetVirtualAxis(joystick, 0, 0);
  Pump();
  ASSERT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 32768u);
  EXPECT_EQ(info.dwButtons, 0u);

  SDL_JoystickDetachVirtual(device);
  Pump();
  EXPECT_EQ(OnOtherThread([&] { return joyGetPosEx(0, &info); }), JOYERR_UNPLUGGED);
}

}  // namespace
