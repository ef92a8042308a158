/*
 * Reads the test harness's settings from the environment on the first call to Harness() and keeps
 * them for the rest of the process, guarded by one mutex. SetHarnessForTesting can replace them at
 * any time after that. ParseHarnessSettings takes the variable lookup as an argument so that tests
 * can parse values without touching the environment. FailureInjected and BlockIfLoadBlocked read
 * the held settings.
 */
#include "platform/Harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

// Only an all-digit decimal text counts. Empty text gives none, and so does "12x", because strtol
// stops at the 'x'.
std::optional<long> ParseLong(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return value;
}

HarnessSettings FromEnvironment() {
  return ParseHarnessSettings([](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  });
}

std::mutex settingsMutex;
std::optional<HarnessSettings> settings;

}  // namespace

HarnessSettings ParseHarnessSettings(const std::function<std::string(const char* name)>& lookup) {
  HarnessSettings s;
  s.headless = lookup("ZANDREL_HEADLESS") == "1";
  s.frameLimit = ParseLong(lookup("ZANDREL_FRAMES"));
  s.fastClock = lookup("ZANDREL_FAST") == "1";
  s.inputScript = lookup("ZANDREL_INPUT");
  s.answerScript = lookup("ZANDREL_ANSWERS");
  // "40:shot.png" gives frame 40 and file "shot.png". A value without a colon leaves both unset. A
  // bad frame part leaves the frame unset but still sets the file.
  auto frameAndFile = [&](const char* name, std::optional<long>& frame, std::string& file) {
    std::string value = lookup(name);
    if (auto colon = value.find(':'); colon != std::string::npos) {
      frame = ParseLong(value.substr(0, colon));
      file = value.substr(colon + 1);
    }
  };
  frameAndFile("ZANDREL_SHOT", s.shotFrame, s.shotFile);
  frameAndFile("ZANDREL_WINDOW_SHOT", s.windowShotFrame, s.windowShotFile);
  s.frameLog = lookup("ZANDREL_FRAME_LOG");
  s.trace = lookup("ZANDREL_TRACE");
  s.failStep = lookup("ZANDREL_FAIL");
  // A missing, unparsable or negative delay becomes 0.
  s.dialogDelayMs = std::max(0L, ParseLong(lookup("ZANDREL_DIALOG_DELAY")).value_or(0));
  s.pictureDelayMs = std::max(0L, ParseLong(lookup("ZANDREL_PICTURE_DELAY")).value_or(0));
  s.loadBlock = ParseLong(lookup("ZANDREL_LOAD_BLOCK"));
  // guardApart keeps only ZANDREL_RUNTIME_DIR, while runtimeDir falls back to XDG_RUNTIME_DIR.
  s.runtimeDir = s.guardApart = lookup("ZANDREL_RUNTIME_DIR");
  if (s.runtimeDir.empty()) s.runtimeDir = lookup("XDG_RUNTIME_DIR");
  if (auto show = ParseLong(lookup("ZANDREL_SHOW"))) s.showCommand = static_cast<int>(*show);
  s.soundFont = lookup("ZANDREL_SOUNDFONT");
  return s;
}

const HarnessSettings& Harness() {
  std::lock_guard lock(settingsMutex);
  if (!settings) settings = FromEnvironment();
  return *settings;
}

void SetHarnessForTesting(const HarnessSettings& replacement) {
  std::lock_guard lock(settingsMutex);
  settings = replacement;
}

// An empty step never counts as injected.
bool FailureInjected(std::string_view step) { return !step.empty() && Harness().failStep == step; }

void BlockIfLoadBlocked(long load) {
  if (Harness().loadBlock != load) return;
  // The pipe's writer stays open and silent: the read never returns.
  int ends[2];
  // Without a pipe, the thread waits in pause for ever instead.
  if (pipe(ends) != 0) {
    for (;;) pause();
  }
  char byte = 0;
  while (read(ends[0], &byte, 1) != 0) {
  }
}

}  // namespace platform
