/*
 * Maps SDL scancodes, key labels, mouse buttons and names to Windows virtual key codes. A table
 * built once on first use gives each scancode its key as read with Num Lock on; with Num Lock off,
 * the keypad list is searched first. A reverse index, also built once, lists for each virtual key
 * every scancode that may give it under either Num Lock state. Names are parsed case-insensitively
 * as hex codes, single letters or digits, F and NUMPAD numbers, or an entry of a fixed list.
 */
#include "platform/input/VirtualKeys.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

namespace platform {
namespace {

struct ScancodeKey {
  SDL_Scancode scancode;
  int vk;
};

// The keys that are not in one of the contiguous runs handled below.
constexpr ScancodeKey kSingleKeys[] = {
    {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL},
    {SDL_SCANCODE_LALT, VK_LMENU},
    {SDL_SCANCODE_RALT, VK_RMENU},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
};

// The keypad as it reads with Num Lock off. KP_0 and KP_PERIOD also sit in kSingleKeys, which
// gives their Num Lock on keys.
constexpr ScancodeKey kKeypadWithoutNumLock[] = {
    {SDL_SCANCODE_KP_0, VK_INSERT}, {SDL_SCANCODE_KP_1, VK_END},         {SDL_SCANCODE_KP_2, VK_DOWN},
    {SDL_SCANCODE_KP_3, VK_NEXT},   {SDL_SCANCODE_KP_4, VK_LEFT},        {SDL_SCANCODE_KP_5, VK_CLEAR},
    {SDL_SCANCODE_KP_6, VK_RIGHT},  {SDL_SCANCODE_KP_7, VK_HOME},        {SDL_SCANCODE_KP_8, VK_UP},
    {SDL_SCANCODE_KP_9, VK_PRIOR},  {SDL_SCANCODE_KP_PERIOD, VK_DELETE},
};

// A run of scancodes that maps onto a run of virtual keys.
struct ScancodeRun {
  // The range runs from first to last inclusive and gives firstVk, firstVk + 1, and so on. Both
  // runs must be in the same order.
  SDL_Scancode first;
  SDL_Scancode last;
  int firstVk;
};

// Keypad 0 is not in the KP_1 run, because SDL puts it after 9; kSingleKeys gives it VK_NUMPAD0.
constexpr ScancodeRun kRuns[] = {
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, 'A'},
    {SDL_SCANCODE_1, SDL_SCANCODE_9, '1'},  // SDL puts 0 after 9, Windows before 1
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, VK_F1},
    {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, VK_NUMPAD0 + 1},
};

// Runs are written first and single keys after, so a single key would win over a run entry for the
// same scancode. Scancodes in neither stay 0, which means no key.
std::array<BYTE, SDL_NUM_SCANCODES> BuildScancodeTable() {
  std::array<BYTE, SDL_NUM_SCANCODES> table{};
  for (const auto& run : kRuns)
    for (int sc = run.first; sc <= run.last; ++sc) table[sc] = static_cast<BYTE>(run.firstVk + (sc - run.first));
  for (const auto& key : kSingleKeys) table[key.scancode] = static_cast<BYTE>(key.vk);
  return table;
}

// Every scancode by the virtual keys it may give, Num Lock on or off: the
// scancodes of a key run from starts[vk] to starts[vk + 1].
struct ScancodesByVirtualKey {
  // starts has one entry more than there are keys, so starts[vk + 1] exists for the last key.
  // starts[0] stays 0, and key 0 gets an empty slice.
  std::array<int, kVirtualKeyCount + 1> starts{};
  std::vector<int> scancodes;
};

ScancodesByVirtualKey BuildScancodesByVirtualKey() {
  ScancodesByVirtualKey byKey;
  // Keys are visited in ascending order, so each key's scancodes lie together and starts never
  // decreases. The loop costs kVirtualKeyCount × SDL_NUM_SCANCODES lookups, paid once.
  for (int vk = 1; vk < kVirtualKeyCount; ++vk) {
    byKey.starts[vk] = static_cast<int>(byKey.scancodes.size());
    // A scancode that gives different keys with Num Lock on and off is listed under both, as
    // keypad 8 is under VK_NUMPAD8 and VK_UP. A scancode that gives the same key either way is
    // listed once.
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
      if (VirtualKeyFromScancode(sc, true) == vk || VirtualKeyFromScancode(sc, false) == vk)
        byKey.scancodes.push_back(sc);
  }
  // Closes the last key's slice.
  byKey.starts[kVirtualKeyCount] = static_cast<int>(byKey.scancodes.size());
  return byKey;
}

struct NamedKey {
  std::string_view name;
  int vk;
};

// Names of the keys that are not a letter, a digit, F1..F12 or NUMPAD0..9.
constexpr NamedKey kNamedKeys[] = {
    {"LBUTTON", VK_LBUTTON},
    {"RBUTTON", VK_RBUTTON},
    {"MBUTTON", VK_MBUTTON},
    {"XBUTTON1", VK_XBUTTON1},
    {"XBUTTON2", VK_XBUTTON2},
    {"BACK", VK_BACK},
    {"BACKSPACE", VK_BACK},
    {"TAB", VK_TAB},
    {"RETURN", VK_RETURN},
    {"ENTER", VK_RETURN},
    {"SHIFT", VK_SHIFT},
    {"CONTROL", VK_CONTROL},
    {"CTRL", VK_CONTROL},
    {"MENU", VK_MENU},
    {"ALT", VK_MENU},
    {"PAUSE", VK_PAUSE},
    {"ESCAPE", VK_ESCAPE},
    {"ESC", VK_ESCAPE},
    {"SPACE", VK_SPACE},
    {"PRIOR", VK_PRIOR},
    {"NEXT", VK_NEXT},
    {"END", VK_END},
    {"HOME", VK_HOME},
    {"LEFT", VK_LEFT},
    {"UP", VK_UP},
    {"RIGHT", VK_RIGHT},
    {"DOWN", VK_DOWN},
    {"INSERT", VK_INSERT},
    {"DELETE", VK_DELETE},
    {"MULTIPLY", VK_MULTIPLY},
    {"ADD", VK_ADD},
    {"SUBTRACT", VK_SUBTRACT},
    {"DECIMAL", VK_DECIMAL},
    {"DIVIDE", VK_DIVIDE},
    {"LSHIFT", VK_LSHIFT},
    {"RSHIFT", VK_RSHIFT},
    {"LCONTROL", VK_LCONTROL},
    {"RCONTROL", VK_RCONTROL},
    {"LMENU", VK_LMENU},
    {"RMENU", VK_RMENU},
    {"OEM_1", VK_OEM_1},
    {"OEM_PLUS", VK_OEM_PLUS},
    {"OEM_COMMA", VK_OEM_COMMA},
    {"OEM_MINUS", VK_OEM_MINUS},
    {"OEM_PERIOD", VK_OEM_PERIOD},
    {"OEM_2", VK_OEM_2},
    {"OEM_3", VK_OEM_3},
    {"OEM_4", VK_OEM_4},
    {"OEM_5", VK_OEM_5},
    {"OEM_6", VK_OEM_6},
    {"OEM_7", VK_OEM_7},
};

// The digit count is free and the range runs from first to first + count - 1. With prefix "F",
// first 1 and count 12, "F12" and "F01" pass, while "F13", "F0" and "F-1" fail.
std::optional<int> NumberedKey(std::string_view name, std::string_view prefix, int first, int count) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  int number = 0;
  auto digits = name.substr(prefix.size());
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The end check rejects trailing characters, such as "F1X".
  if (error != std::errc{} || end != digits.data() + digits.size() || number < first || number >= first + count)
    return std::nullopt;
  return number;
}

}  // namespace

int VirtualKeyFromScancode(int sdlScancode) {
  static const auto table = BuildScancodeTable();
  // Out-of-range scancodes give 0, the same as scancodes in no run and no single key.
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
  return table[sdlScancode];
}

int VirtualKeyFromScancode(int sdlScancode, bool numLock) {
  // Only the keypad keys listed for Num Lock off change. Every other scancode, and all scancodes
  // when numLock is true, go through the table.
  if (!numLock)
    for (const auto& key : kKeypadWithoutNumLock)
      if (key.scancode == sdlScancode) return key.vk;
  return VirtualKeyFromScancode(sdlScancode);
}

std::span<const int> ScancodesOfVirtualKey(int vk) {
  static const ScancodesByVirtualKey byKey = BuildScancodesByVirtualKey();
  // Gives an empty span for 0 and for out-of-range keys. For example, VK_UP's span holds
  // SDL_SCANCODE_UP and SDL_SCANCODE_KP_8.
  if (vk <= 0 || vk >= kVirtualKeyCount) return {};
  return std::span(byKey.scancodes).subspan(byKey.starts[vk], byKey.starts[vk + 1] - byKey.starts[vk]);
}

int VirtualKeyOfLabel(int sdlScancode, int sdlKeycode) {
  // Letters follow the SDL keycode, which carries the layout's label, rather than the place. Every
  // other key goes by scancode.
  if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return 'A' + (sdlKeycode - SDLK_a);
  return VirtualKeyFromScancode(sdlScancode);
}

int VirtualKeyFromMouseButton(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return VK_LBUTTON;
    case SDL_BUTTON_RIGHT:
      return VK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
      return VK_MBUTTON;
    case SDL_BUTTON_X1:
      return VK_XBUTTON1;
    case SDL_BUTTON_X2:
      return VK_XBUTTON2;
    default:
      // Gives 0 for any other button.
      return 0;
  }
}

std::optional<int> VirtualKeyFromName(std::string_view name) {
  std::string upper(name);
  // Upper-cased first, so "esc", "Esc" and "ESC" match alike, and "0x" becomes "0X".
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // Hex form: "0x41" gives 0x41. A value of 0, one at or past kVirtualKeyCount, or trailing
  // characters give nullopt.
  if (upper.size() > 2 && upper.starts_with("0X")) {
    int code = 0;
    auto [end, error] = std::from_chars(upper.data() + 2, upper.data() + upper.size(), code, 16);
    if (error != std::errc{} || end != upper.data() + upper.size() || code <= 0 || code >= kVirtualKeyCount)
      return std::nullopt;
    return code;
  }
  // A single letter or digit is its own code after upper-casing: "a" gives 'A'.
  if (upper.size() == 1 && std::isalnum(static_cast<unsigned char>(upper[0]))) return upper[0];
  if (auto f = NumberedKey(upper, "F", 1, 12)) return VK_F1 + *f - 1;
  // "NUMPAD0" to "NUMPAD9" give VK_NUMPAD0 plus the number.
  if (auto pad = NumberedKey(upper, "NUMPAD", 0, 10)) return VK_NUMPAD0 + *pad;
  for (const auto& key : kNamedKeys)
    if (key.name == upper) return key.vk;
  return std::nullopt;
}

}  // namespace platform
