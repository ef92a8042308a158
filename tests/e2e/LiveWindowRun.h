#pragma once
// The player in a real X server on the real clock, for tests that act on its
// window from outside while it plays.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "support/ChildProcess.h"

// Last: they bring Xlib, whose macros other headers must not see.
#include "XPlayerRun.h"
#include "XWindowFind.h"

namespace e2e {

class LiveWindowRun : public XPlayerRun {
 protected:
  pid_t m_child = 0;

  void SetUp() override {
    XPlayerRun::SetUp();
    env.erase("ZANDREL_FAST");
    env["ZANDREL_FRAMES"] = "100000";  // it ends from outside, long before
  }
  void TearDown() override {
    if (m_child <= 0) return;
    kill(m_child, SIGKILL);
    waitpid(m_child, nullptr, 0);
  }

  // Starts the player; true once it has handed `frames` frames over (the
  // window is shown by then), within a minute.
  bool StartAndPlay(long frames) {
    fs::remove(project / "frames.log");
    m_child = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (m_child > 0 && std::chrono::steady_clock::now() < deadline) {
      if (FramesHandedOver() >= frames) return true;
      if (waitpid(m_child, nullptr, WNOHANG) == m_child) m_child = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // True once no frame has been handed over for half a second, within ten seconds.
  bool FramesStandStill() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto lastChange = std::chrono::steady_clock::now();
    for (long last = FramesHandedOver(); std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (const long now = FramesHandedOver(); now != last) {
        last = now;
        lastChange = std::chrono::steady_clock::now();
      }
      if (std::chrono::steady_clock::now() - lastChange >= std::chrono::milliseconds(500)) return true;
    }
    return false;
  }

  long FramesHandedOver() { return static_cast<long>(FrameCrcs(Read("frames.log")).size()); }

  // The player's exit status once it has ended, 128 + the signal that ended
  // it, or -1 when it has not ended within 30 seconds.
  int WaitForEnd() {
    const int status = testsupport::WaitProgramWithin(m_child, std::chrono::seconds(30));
    if (status != -1) m_child = 0;
    return status;
  }

  // A close from the desktop (SIGTERM, which SDL turns into a quit request).
  int Close() {
    kill(m_child, SIGTERM);
    return WaitForEnd();
  }

  // The last line of a text, without its line end.
  static std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.substr(text.find_last_of('\n') + 1);
  }
};

}  // namespace e2e
