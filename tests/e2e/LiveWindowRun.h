#pragma once
// The player in a real X server on the real clock, for tests that act on its
// window from outside while it plays, until they end it.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "LiveXRun.h"

namespace e2e {

class LiveWindowRun : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    env["ZANDREL_FRAMES"] = "100000";  // it ends from outside, long before
  }

  // Starts the player; true once it has handed `frames` frames over (the
  // window is shown by then), within the player's deadline.
  bool StartAndPlay(long frames) {
    Start();
    return WaitUntil([&] { return Frames() >= frames; });
  }

  // The player's exit status once it has ended, 128 + the signal that ended
  // it, or -1 when it has not ended within the player's deadline.
  int WaitForEnd() { return WaitExit(); }

  // A close from the desktop (SIGTERM, which SDL turns into a quit request).
  int Close() {
    kill(child, SIGTERM);
    return WaitForEnd();
  }

  // True when a thread of the player is blocked in the kernel in a function
  // whose name holds `where` ("wait_for_partner": the open of a named pipe,
  // "pipe_read": a read of an empty pipe).
  bool AThreadBlocksIn(const std::string& where) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(child) + "/task", ec)) {
      std::ifstream wchan(task.path() / "wchan");
      std::string function;
      if (std::getline(wchan, function) && function.find(where) != std::string::npos) return true;
    }
    return false;
  }

  // The last line of a text, without its line end.
  static std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.substr(text.find_last_of('\n') + 1);
  }
};

}  // namespace e2e
