/*
 * Tests scripted input and the virtual-key tables in platform/input/Input.h. A script is made of
 * lines, each a step count followed by key names, hex codes or joyN=X,Y,BUTTONS entries, and it is
 * installed with SetInputScriptForTesting. Each AdvanceInputStep moves the script on, and
 * GetAsyncKeyState and joyGetPosEx then report the current step's keys and joysticks. Parse errors
 * name their line, and Load puts the file's path in front of them. The VirtualKeyTest cases check
 * how SDL scancodes, mouse buttons and names map to Windows virtual-key codes.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/Input.h"
#include "support/TempDir.h"

namespace {

// Reports a failed parse and returns an empty script, so the test can go on and show its other
// failures.
platform::InputScript Parse(std::string_view text) {
  std::string error;
  auto script = platform::InputScript::Parse(text, error);
  EXPECT_TRUE(script) << error;
  return script.value_or(platform::InputScript{});
}

// Expects the parse to fail and returns the error text so its wording can be compared.
std::string ParseError(std::string_view text) {
  std::string error;
  EXPECT_FALSE(platform::InputScript::Parse(text, error)) << text;
  return error;
}

// Bit 0x8000 of the GetAsyncKeyState result is the held bit; the other bits are ignored here.
bool Down(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

class ScriptTest : public ::testing::Test {
 protected:
  // Installs an empty script after each test, so one test's steps never drive the next test's
  // reads.
  void TearDown() override { platform::SetInputScriptForTesting(platform::InputScript{}); }
};

TEST_F(ScriptTest, EachStepHoldsUntilTheNextInputRead) {
  // The "# menu" line and the blank line hold no step. "2 LEFT z" holds Left and Z (the lower-case
  // name is accepted) for two steps, and "1 f1 0x20" holds F1 and code 0x20 (Space) for one. The
  // fourth and fifth advances run past the end, so nothing is held.
  platform::SetInputScriptForTesting(Parse("# menu\n2 LEFT z  # two steps\n\n1 f1 0x20\n"));
  EXPECT_FALSE(Down(VK_LEFT)) << "nothing before the first step";
  // Each array is indexed by the advance count minus one.
  const bool left[] = {true, true, false, false, false};
  const bool f1[] = {false, false, true, false, false};
  for (int step = 0; step < 5; ++step) {
    platform::AdvanceInputStep();
    for (int read = 0; read < 3; ++read) {  // every read between two steps sees the same step
      EXPECT_EQ(Down(VK_LEFT), left[step]) << step;
      EXPECT_EQ(Down('Z'), left[step]) << step;
      EXPECT_EQ(Down(VK_F1), f1[step]) << step;
      EXPECT_EQ(Down(VK_SPACE), f1[step]) << step;
    }
  }
}

TEST_F(ScriptTest, JoysticksArePluggedOnlyOnTheLinesThatNameThem) {
  // joy0 is set to X 0, Y 65535 and buttons 0x81; joy1 is never named and stays unplugged. The
  // second line names only joy3, so joy0 is unplugged again at that step.
  platform::SetInputScriptForTesting(Parse("1 joy0=0,65535,0x81 joy3=1,2,3\n1 joy3=5,5,0\n"));
  JOYINFOEX info;
  platform::AdvanceInputStep();
  ASSERT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 0u);
  EXPECT_EQ(info.dwYpos, 65535u);
  EXPECT_EQ(info.dwButtons, 0x81u);
  // 0x81 has two bits set, so two buttons count as pressed.
  EXPECT_EQ(info.dwButtonNumber, 2u);
  EXPECT_EQ(joyGetPosEx(1, &info), JOYERR_UNPLUGGED);
  platform::AdvanceInputStep();
  EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_UNPLUGGED);
  ASSERT_EQ(joyGetPosEx(3, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 5u);
}

TEST_F(ScriptTest, GenericModifiersReadEitherSide) {
  // A sided key such as LSHIFT also reads through its generic code but not through the other side;
  // the generic CONTROL sets VK_CONTROL alone.
  platform::SetInputScriptForTesting(Parse("1 LSHIFT RMENU\n1 CONTROL\n"));
  platform::AdvanceInputStep();
  EXPECT_TRUE(Down(VK_SHIFT));
  EXPECT_TRUE(Down(VK_MENU));
  EXPECT_FALSE(Down(VK_RSHIFT));
  platform::AdvanceInputStep();
  EXPECT_TRUE(Down(VK_CONTROL));
  EXPECT_FALSE(Down(VK_LCONTROL)) << "a generic key holds no side";
}

TEST_F(ScriptTest, BadScriptsNameTheirLine) {
  // The step count must lie from 1 to 2147483647: zero, a key name in its place, and a count one
  // past the top are all refused.
  EXPECT_EQ(ParseError("1 LEFT\n0 RIGHT\n"), "line 2: step count \"0\" is not a number from 1 to 2147483647");
  EXPECT_EQ(ParseError("LEFT\n"), "line 1: step count \"LEFT\" is not a number from 1 to 2147483647");
  EXPECT_EQ(ParseError("2147483648\n"), "line 1: step count \"2147483648\" is not a number from 1 to 2147483647");
  EXPECT_EQ(ParseError("\n\n3 KEY_THAT_IS_NOT\n"),
            "line 3: \"KEY_THAT_IS_NOT\" is neither a key name nor joyN=X,Y,BUTTONS");
  // These are refused: index 16, an axis over 65535, two or four fields, no index, and a non-digit
  // field.
  for (const char* joystick : {"joy16=0,0,0", "joy0=65536,0,0", "joy0=0,0", "joy0=0,0,0,0", "joy=1,1,1", "joy0=a,0,0"})
    EXPECT_NE(ParseError(std::string("1 ") + joystick).find("neither a key name"), std::string::npos) << joystick;
  // The text is one byte over kMaxBytes and holds only newlines, so its size alone is at fault.
  EXPECT_NE(ParseError(std::string(platform::InputScript::kMaxBytes + 1, '\n')).find("longer than"), std::string::npos);
  std::string many;
  for (size_t i = 0; i <= platform::InputScript::kMaxLines; ++i) many += "1\n";
  EXPECT_EQ(ParseError(many), "line 65537: more than 65536 steps lines");
}

TEST_F(ScriptTest, ScriptFileIsReadAndItsErrorsNameIt) {
  testsupport::TempDir dir;
  // CRLF line endings are accepted.
  dir.Write("input.txt", "1 UP\r\n2 DOWN\r\n");
  std::string error;
  auto script = platform::InputScript::Load((dir / "input.txt").string(), error);
  ASSERT_TRUE(script) << error;
  // Before the first Advance no step is current, as the first test shows, so Current is read only
  // after it.
  script->Advance();
  EXPECT_TRUE(script->Current().keys.test(VK_UP));
  dir.Write("bad.txt", "1 UP\nx\n");
  EXPECT_FALSE(platform::InputScript::Load((dir / "bad.txt").string(), error));
  EXPECT_EQ(error, (dir / "bad.txt").string() + ": line 2: step count \"x\" is not a number from 1 to 2147483647");
  EXPECT_FALSE(platform::InputScript::Load("/nonexistent/zandrel-input.txt", error));
  EXPECT_EQ(error, "/nonexistent/zandrel-input.txt: cannot be opened");
}

struct KeyCase {
  SDL_Scancode scancode;
  int vk;
};

TEST(VirtualKeyTest, ScancodeTableCoversEveryKeyThePlayerReads) {
  const KeyCase cases[] = {
      {SDL_SCANCODE_A, 'A'},
      {SDL_SCANCODE_Z, 'Z'},
      {SDL_SCANCODE_1, '1'},
      {SDL_SCANCODE_9, '9'},
      {SDL_SCANCODE_0, '0'},
      {SDL_SCANCODE_LEFT, VK_LEFT},
      {SDL_SCANCODE_UP, VK_UP},
      {SDL_SCANCODE_RIGHT, VK_RIGHT},
      {SDL_SCANCODE_DOWN, VK_DOWN},
      {SDL_SCANCODE_F1, VK_F1},
      {SDL_SCANCODE_F12, VK_F12},
      {SDL_SCANCODE_SPACE, VK_SPACE},
      {SDL_SCANCODE_RETURN, VK_RETURN},
      {SDL_SCANCODE_KP_ENTER, VK_RETURN},
      {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
      {SDL_SCANCODE_BACKSPACE, VK_BACK},
      {SDL_SCANCODE_TAB, VK_TAB},
      {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
      {SDL_SCANCODE_RCTRL, VK_RCONTROL},
      {SDL_SCANCODE_KP_0, VK_NUMPAD0},
      {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9},
      {SDL_SCANCODE_KP_PLUS, VK_ADD},
      {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
      {SDL_SCANCODE_DELETE, VK_DELETE},
      {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
      {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
      {SDL_SCANCODE_CAPSLOCK, 0},
      {SDL_SCANCODE_UNKNOWN, 0},
  };
  // Keys the player does not read, such as Caps Lock, and SDL_SCANCODE_UNKNOWN give 0, as does
  // keypad Enter sharing VK_RETURN's place with Return in reverse.
  for (const auto& c : cases) EXPECT_EQ(platform::VirtualKeyFromScancode(c.scancode), c.vk) << c.scancode;
  // Scancodes outside the table on either side give 0.
  EXPECT_EQ(platform::VirtualKeyFromScancode(-1), 0);
  EXPECT_EQ(platform::VirtualKeyFromScancode(SDL_NUM_SCANCODES), 0);
  EXPECT_EQ(platform::VirtualKeyFromMouseButton(SDL_BUTTON_LEFT), VK_LBUTTON);
  EXPECT_EQ(platform::VirtualKeyFromMouseButton(SDL_BUTTON_MIDDLE), VK_MBUTTON);
  // A mouse button with no virtual key gives 0.
  EXPECT_EQ(platform::VirtualKeyFromMouseButton(9), 0);
}

// The places a key's read asks: every scancode that gives the virtual key,
// Num Lock on or off, and no other.
TEST(VirtualKeyTest, ThePlacesThatMayPressAKey) {
  using Places = std::vector<int>;
  // VK_LEFT also answers to keypad 4, which reads as Left with Num Lock off, while VK_NUMPAD0 + 4
  // answers only to keypad 4. kVirtualKeyCount is past the last code, so it has no places.
  const std::pair<int, Places> keys[] = {
      {VK_LEFT, {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4}},
      {VK_RETURN, {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}},
      {VK_DELETE, {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD}},
      {VK_NUMPAD0 + 4, {SDL_SCANCODE_KP_4}},
      {'Z', {SDL_SCANCODE_Z}},
      {'0', {SDL_SCANCODE_0}},
      {VK_SHIFT, {}},  // either side's key, never a place of its own
      {0, {}},
      {kVirtualKeyCount, {}},
  };
  for (const auto& [vk, places] : keys) {
    const auto found = platform::ScancodesOfVirtualKey(vk);
    EXPECT_EQ(Places(found.begin(), found.end()), places) << vk;
  }
}

TEST(VirtualKeyTest, NamesAndCodes) {
  const std::pair<const char*, int> names[] = {
      {"left", VK_LEFT},    {"Z", 'Z'},         {"7", '7'},    {"F10", VK_F10},         {"numpad3", VK_NUMPAD0 + 3},
      {"ENTER", VK_RETURN}, {"esc", VK_ESCAPE}, {"0x5a", 'Z'}, {"LBUTTON", VK_LBUTTON}, {"oem_minus", VK_OEM_MINUS},
  };
  // Names match in any letter case, ENTER and esc are aliases, and a 0x-prefixed hex code gives
  // that key.
  for (auto [name, vk] : names) EXPECT_EQ(platform::VirtualKeyFromName(name), vk) << name;
  // These are refused: F keys outside F1 to F12, NUMPAD10, codes 0 and above 0xFF, a bare "0x",
  // and names such as LEFTY that only begin with a known name.
  for (const char* bad : {"", "F0", "F13", "NUMPAD10", "0x100", "0x0", "0x", "LEFTY", "!"})
    EXPECT_FALSE(platform::VirtualKeyFromName(bad)) << bad;
}

}  // namespace
