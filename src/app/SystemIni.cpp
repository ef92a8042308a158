/*
 * Reads the player's settings text into INISETTINGS. Each line is key=value: blanks, tabs and
 * carriage returns are dropped from keys, and a value runs to the first blank, tab, '/', newline
 * or NUL. A key is matched by its position in a names list that IniKeyNames builds from the same
 * key table ApplyIniDefaults reads. Defaults therefore have to be applied before a read for the
 * read values to stand.
 */
#include "app/SystemIni.h"

#include <cstdlib>

#include "gamedata/SystemData.h"
#include "library/util/Log.h"
#include "platform/FileRead.h"

namespace {

// Keys and values longer than this keep only their first 2047 bytes.
constexpr size_t kMaxToken = 2047;  // longer keys and values are cut here
// After this many lines, parsing stops and reports success.
constexpr int kMaxLines = 10000;
constexpr size_t kMaxFreeStage = 260;
// Past any sensible size: the line limit has long ended the settings there.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

void Collect(std::string& token, char c) {
  if (token.size() < kMaxToken) token += c;
}

void ApplySetting(const std::string& key, const std::string& value, INISETTINGS& s,
                  std::span<const std::string> names) {
  int* intFields[kIniKeyCount] = {&s.Direct3D,     &s.WindowMode,      &s.Bpp,     &s.VSync, &s.D3D_FontCache,
                                  &s.DD_FontCache, &s.DD_VideoStretch, &s.ShowFps, nullptr,  &s.English};
  // The first name equal to the key wins, and a later line with the same key overwrites an earlier
  // one. FreeStage takes its text only when it is 2 to 259 bytes long. Every other value goes
  // through atoi, so a value without leading digits stores 0.
  for (size_t i = 0; i < names.size() && i < kIniKeyCount; ++i) {
    if (names[i] != key) continue;
    if (static_cast<IniKey>(i) == IniKey::FreeStage) {
      if (value.size() >= 2 && value.size() < kMaxFreeStage) s.FreeStage = value;
    } else {
      *intFields[i] = std::atoi(value.c_str());
    }
    return;
  }
}

bool EndsValue(char c) { return c == ' ' || c == '\t' || c == '/' || c == '\n' || c == '\0'; }

}  // namespace

int ParseSystemIni(std::string_view text, INISETTINGS& settings, std::span<const std::string> keyNames) {
  size_t pos = 0;
  for (int line = 0; line < kMaxLines; ++line) {
    std::string key;
    for (;;) {
      // Text that ends with no NUL and no Exit line returns 0, yet the settings already applied
      // stay applied.
      if (pos >= text.size()) return 0;
      char c = text[pos++];
      if (c == '\0') return 1;
      if (c == '\n') {
        // A line whose key reads Exit once blanks are dropped ends the settings: " Exit \r\n"
        // counts.
        if (key == "Exit") return 1;
        break;
      }
      if (c == '=') {
        std::string value;
        while (pos < text.size() && !EndsValue(text[pos])) Collect(value, text[pos++]);
        if (pos >= text.size()) return 0;
        char terminator = text[pos++];
        ApplySetting(key, value, settings, keyNames);
        if (terminator == '\0') return 1;
        // Reading resumes just past the value's terminator, so after a blank the rest of that line
        // is read as a further key.
        break;
      }
      if (c != ' ' && c != '\t' && c != '\r') Collect(key, c);
    }
  }
  return 1;
}

int ReadSystemIni(std::string_view path, INISETTINGS& settings, std::span<const std::string> keyNames) {
  platform::ReadFailure failure;
  const auto bytes = platform::ReadWholeFile(path, kMaxFileBytes, failure);
  if (!bytes) {
    // Only a file over 16 MiB is logged; every other read failure returns 0 without a message.
    if (failure.refusal == platform::OpenRefusal::kTooLarge)
      ReportLog("%.*s: %s", static_cast<int>(path.size()), path.data(), platform::ReadFailureText(failure).c_str());
    return 0;
  }
  return ParseSystemIni(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), settings,
                        keyNames);
}

void ApplyIniDefaults(INISETTINGS& s, std::span<const cIniKeyData> keys) {
  const auto value = [&](IniKey key) {
    const auto i = static_cast<size_t>(key);
    // Keys past the table's end get 0, and FreeStage gets empty text; English never takes a
    // default from the table.
    return i < keys.size() ? keys[i].m_nValue : 0;
  };
  s.Direct3D = value(IniKey::Direct3D);
  s.WindowMode = value(IniKey::WindowMode);
  s.Bpp = value(IniKey::Bpp);
  s.VSync = value(IniKey::VSync);
  s.D3D_FontCache = value(IniKey::D3D_FontCache);
  s.DD_FontCache = value(IniKey::DD_FontCache);
  s.DD_VideoStretch = value(IniKey::DD_VideoStretch);
  s.ShowFps = value(IniKey::ShowFps);
  const auto freeStage = static_cast<size_t>(IniKey::FreeStage);
  s.FreeStage = freeStage < keys.size() ? keys[freeStage].m_Text : "";
  s.English = 0;
}

std::vector<std::string> IniKeyNames(std::span<const cIniKeyData> keys) {
  std::vector<std::string> names;
  // Order is kept, so position i matches IniKey value i, as ApplySetting expects.
  for (const cIniKeyData& key : keys) names.push_back(key.m_Key);
  return names;
}
