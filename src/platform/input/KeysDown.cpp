/*
 * Reports three things about the X keyboard: which keys it holds right now, which virtual keys the
 * game reads, and which X key codes sit at the places of those keys. The held keys come from the
 * server's key map, unpacked bit by bit into KeyCodes. The game's keys are the configured set,
 * behind a mutex so any thread may replace it, joined with the scenes' own keys and with Escape
 * taken out. Places come from the keyboard extension's key names, turned into SDL scancodes by
 * position rather than by the printed symbol. KeyCodesOf then joins such a place table with a
 * virtual key set.
 */
#include "platform/input/KeysDown.h"

#include <SDL_scancode.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

// Last: Xlib defines macros that other headers must not see.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace platform {
namespace {

// The keyboard extension names the places of the main block's rows AE
// (digits), AD, AC and AB from the left, 01 first.
constexpr SDL_Scancode kRowE[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3,     SDL_SCANCODE_4,
                                  SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7,     SDL_SCANCODE_8,
                                  SDL_SCANCODE_9, SDL_SCANCODE_0, SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS};
constexpr SDL_Scancode kRowD[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E,           SDL_SCANCODE_R,
                                  SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U,           SDL_SCANCODE_I,
                                  SDL_SCANCODE_O, SDL_SCANCODE_P, SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET};
constexpr SDL_Scancode kRowC[] = {SDL_SCANCODE_A, SDL_SCANCODE_S,         SDL_SCANCODE_D,         SDL_SCANCODE_F,
                                  SDL_SCANCODE_G, SDL_SCANCODE_H,         SDL_SCANCODE_J,         SDL_SCANCODE_K,
                                  SDL_SCANCODE_L, SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_APOSTROPHE};
constexpr SDL_Scancode kRowB[] = {SDL_SCANCODE_Z,      SDL_SCANCODE_X,    SDL_SCANCODE_C, SDL_SCANCODE_V,
                                  SDL_SCANCODE_B,      SDL_SCANCODE_N,    SDL_SCANCODE_M, SDL_SCANCODE_COMMA,
                                  SDL_SCANCODE_PERIOD, SDL_SCANCODE_SLASH};

// A row's prefix and a two-digit position from 01 pick places[position - 1]. AC has 11 places and
// AB has 10, so "AC12" and "AB11" find nothing.
struct Row {
  std::string_view prefix;
  std::span<const SDL_Scancode> places;
};
constexpr Row kRows[] = {{"AE", kRowE}, {"AD", kRowD}, {"AC", kRowC}, {"AB", kRowB}};

struct NamedPlace {
  std::string_view name;
  SDL_Scancode scancode;
};

// The other places that give a virtual key (VirtualKeys.h).
constexpr NamedPlace kNamedPlaces[] = {
    {"TLDE", SDL_SCANCODE_GRAVE},       {"BKSL", SDL_SCANCODE_BACKSLASH}, {"SPCE", SDL_SCANCODE_SPACE},
    {"RTRN", SDL_SCANCODE_RETURN},      {"ESC", SDL_SCANCODE_ESCAPE},     {"BKSP", SDL_SCANCODE_BACKSPACE},
    {"TAB", SDL_SCANCODE_TAB},          {"PAUS", SDL_SCANCODE_PAUSE},     {"INS", SDL_SCANCODE_INSERT},
    {"DELE", SDL_SCANCODE_DELETE},      {"HOME", SDL_SCANCODE_HOME},      {"END", SDL_SCANCODE_END},
    {"PGUP", SDL_SCANCODE_PAGEUP},      {"PGDN", SDL_SCANCODE_PAGEDOWN},  {"LEFT", SDL_SCANCODE_LEFT},
    {"RGHT", SDL_SCANCODE_RIGHT},       {"UP", SDL_SCANCODE_UP},          {"DOWN", SDL_SCANCODE_DOWN},
    {"LFSH", SDL_SCANCODE_LSHIFT},      {"RTSH", SDL_SCANCODE_RSHIFT},    {"LCTL", SDL_SCANCODE_LCTRL},
    {"RCTL", SDL_SCANCODE_RCTRL},       {"LALT", SDL_SCANCODE_LALT},      {"RALT", SDL_SCANCODE_RALT},
    {"KPMU", SDL_SCANCODE_KP_MULTIPLY}, {"KPAD", SDL_SCANCODE_KP_PLUS},   {"KPSU", SDL_SCANCODE_KP_MINUS},
    {"KPDL", SDL_SCANCODE_KP_PERIOD},   {"KPDV", SDL_SCANCODE_KP_DIVIDE}, {"KPEN", SDL_SCANCODE_KP_ENTER},
    {"KP0", SDL_SCANCODE_KP_0},
};

// "AB01", "FK12", "KP7": the number after `prefix`, from 1 to `count`.
std::optional<size_t> Numbered(std::string_view name, std::string_view prefix, size_t digits, size_t count) {
  // The name must be exactly the prefix plus `digits` characters, each a decimal digit. So for two
  // digits "FK1" and "FK123" both fail, while "FK01" passes.
  if (name.size() != prefix.size() + digits || !name.starts_with(prefix)) return std::nullopt;
  size_t number = 0;
  for (char digit : name.substr(prefix.size())) {
    if (digit < '0' || digit > '9') return std::nullopt;
    number = number * 10 + static_cast<size_t>(digit - '0');
  }
  // Zero and numbers past `count` are refused, as with "AE00" and "AE13". This keeps the callers'
  // number - 1 inside their ranges.
  if (number < 1 || number > count) return std::nullopt;
  return number;
}

// SDL_SCANCODE_UNKNOWN is 0, so a miss tests false in the condition of ScancodeOfPlace and the
// next row is tried.
SDL_Scancode InRow(const Row& row, std::string_view name) {
  const auto number = Numbered(name, row.prefix, 2, row.places.size());
  return number ? row.places[*number - 1] : SDL_SCANCODE_UNKNOWN;
}

SDL_Scancode ScancodeOfPlace(std::string_view name) {
  for (const Row& row : kRows)
    if (const SDL_Scancode key = InRow(row, name)) return key;
  // F1 to F12 are contiguous scancodes: "FK05" gives SDL_SCANCODE_F1 + 4, which is F5.
  if (const auto f = Numbered(name, "FK", 2, 12)) return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + *f - 1);
  // Keypad digits take one digit from 1 to 9: "KP7" gives SDL_SCANCODE_KP_1 + 6. "KP0" is refused
  // here and found by name in kNamedPlaces below.
  if (const auto pad = Numbered(name, "KP", 1, 9)) return static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + *pad - 1);
  for (const NamedPlace& place : kNamedPlaces)
    if (place.name == name) return place.scancode;
  return SDL_SCANCODE_UNKNOWN;
}

// The keys the game reads until SetConfiguredKeys first runs.
constexpr int kFixedMappingKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 'Z', 'X', 'C', 'V', 'A', 'S', 'D', 'F'};
constexpr int kScenesOwnKeys[] = {VK_SPACE, VK_F1, VK_F2, VK_F3};

VirtualKeySet SetOf(std::span<const int> keys) {
  VirtualKeySet set;
  for (int key : keys) set.set(key);
  return set;
}

// Any thread may set the keys, so every read and write of `keys` holds `mutex`.
struct ConfiguredKeys {
  std::mutex mutex;
  VirtualKeySet keys = SetOf(kFixedMappingKeys);
};

// A function-local static, built on first use, so its initialisation happens once even when
// threads race to it.
ConfiguredKeys& Configured() {
  static ConfiguredKeys configured;
  return configured;
}

}  // namespace

KeyCodes KeysDownOnDisplay(Display* display) {
  KeyCodes down;
  // With no display every key reads as up.
  if (!display) return down;
  char keymap[32];
  XQueryKeymap(display, keymap);
  // The key map has 32 bytes with one bit per key code: code n is bit n % 8 of byte n / 8. Code
  // 38, for example, is bit 6 of byte 4.
  for (size_t code = 0; code < down.size(); ++code) down.set(code, (keymap[code / 8] & (1 << (code % 8))) != 0);
  return down;
}

void SetConfiguredKeys(const VirtualKeySet& keys) {
  std::lock_guard lock(Configured().mutex);
  Configured().keys = keys;
}

VirtualKeySet KeysTheGameReads() {
  std::lock_guard lock(Configured().mutex);
  // Escape is reset after the union, so it stays out even when the configuration assigns it.
  return (Configured().keys | SetOf(kScenesOwnKeys)).reset(VK_ESCAPE);
}

PlacesOfKeyCodes PlacesOnDisplay(Display* display) {
  PlacesOfKeyCodes places{};
  // The map is fetched without components; only the key names are asked for next. Without them
  // every entry stays 0.
  XkbDescPtr keyboard = display ? XkbGetMap(display, 0, XkbUseCoreKbd) : nullptr;
  if (!keyboard) return places;
  if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names && keyboard->names->keys) {
    // Bounded both by the keyboard's own code range and by the table's 256 entries.
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && code < static_cast<int>(places.size());
         ++code) {
      // A key name fills XkbKeyNameLength characters with no terminating zero when full, so
      // strnlen bounds the view.
      const char* name = keyboard->names->keys[code].name;
      places[code] =
          static_cast<std::uint16_t>(ScancodeOfPlace(std::string_view(name, strnlen(name, XkbKeyNameLength))));
    }
  }
  // Frees the names along with the map.
  XkbFreeKeyboard(keyboard, 0, True);
  return places;
}

KeyCodes KeyCodesOf(const VirtualKeySet& keys, const PlacesOfKeyCodes& places) {
  KeyCodes codes;
  for (size_t code = 0; code < places.size(); ++code) {
    const int place = places[code];
    // Each place is tried with Num Lock on and off, so the keypad 8 place counts for VK_UP as well
    // as for VK_NUMPAD8. Codes with no known place are never set.
    codes.set(code, place != SDL_SCANCODE_UNKNOWN && (keys.test(VirtualKeyFromScancode(place, true)) ||
                                                      keys.test(VirtualKeyFromScancode(place, false))));
  }
  return codes;
}

}  // namespace platform
