// A box the start shows before the game window plays (the double-start
// question of a second copy, System.ini's failure box) while the window
// manager holds its map, as one starting or busy does: the box comes up once
// the window manager goes on, the window manager and the X server answer
// every client afterwards, and a close ends the start at once. The
// player runs on the renderer the desktop gives it (OpenGL where there is
// one), which may make a window anew as it opens.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/Sanitizers.h"
#include "support/TempDir.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

enum class Box { DoubleStartQuestion, SystemIniFailure };

struct HeldBox {
  const char* name;
  const char* windowManager;
  Box box;
};

void PrintTo(const HeldBox& held, std::ostream* out) { *out << held.name; }

const HeldBox kHeldBoxes[] = {
    {"QuestionUnderOpenbox", "openbox", Box::DoubleStartQuestion},
    {"QuestionUnderTwm", "twm", Box::DoubleStartQuestion},
    {"SystemIniFailureUnderOpenbox", "openbox", Box::SystemIniFailure},
    {"SystemIniFailureUnderTwm", "twm", Box::SystemIniFailure},
};

class EarlyBoxHeld : public LiveXRun, public ::testing::WithParamInterface<HeldBox> {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    UseTheDesktopsRenderer();
    RunUnscripted();
    ASSERT_TRUE(server.StartWindowManager(GetParam().windowManager)) << GetParam().windowManager << " does not start";
  }
  void TearDown() override {
    server.GoOnWindowManager();
    if (m_second > 0) {
      kill(m_second, SIGKILL);
      waitpid(m_second, nullptr, 0);
    }
    LiveXRun::TearDown();
  }

  // Holds the window manager, then starts the copy that shows the box: a
  // second copy beside a running first, or a copy without System.ini. True
  // once the box is drawn: by then its map has been held past the player's
  // bound on the wait for it.
  bool ShowTheBoxWhileTheWindowManagerHolds() {
    if (GetParam().box == Box::DoubleStartQuestion) {
      Start();
      if (!WaitUntil([&] { return Frames() > 0; }) || !HoldWindowManagerOutsideAGrab()) return false;
      m_second = testsupport::StartProgram(program, "", m_secondFolder.Path(), SecondEnv());
      m_boxCopy = m_second;
      m_boxFolder = m_secondFolder.Path();
    } else {
      fs::remove(project / "System.ini");
      if (!HoldWindowManagerOutsideAGrab()) return false;
      Start();
      m_boxCopy = child;
      m_boxFolder = project.Path();
    }
    const std::string shown =
        "Dialog shown: " + std::string(GetParam().box == Box::DoubleStartQuestion ? "二重起動" : "エラー");
    return WaitUntil([&] { return BoxCopyRead("trace.txt").find(shown) != std::string::npos; });
  }

  std::map<std::string, std::string> SecondEnv() const {
    auto second = env;
    second["ZANDREL_TRACE"] = (m_secondFolder.Path() / "trace.txt").string();
    second.erase("ZANDREL_FRAME_LOG");
    return second;
  }
  std::string BoxCopyRead(const std::string& name) const {
    std::ifstream in(m_boxFolder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  bool BoxViewable() {
    XWindowAttributes attributes{};
    const Window box = FindWindowOfProcess(x, m_boxCopy);
    return box && XGetWindowAttributes(x, box, &attributes) && attributes.map_state == IsViewable;
  }

  // SIGTERM ends the box's copy with 0, in order: not by the bound on a close
  // that does not end it, however long a busy machine takes.
  void ExpectTheBoxCopyClosesInOrder() {
    kill(m_boxCopy, SIGTERM);
    EXPECT_EQ(BoxCopyExit(kPlayerDeadline), 0) << BoxCopyRead("Report_Game.txt");
    EXPECT_EQ(BoxCopyRead("Report_Game.txt").find("did not end the player in order"), std::string::npos)
        << BoxCopyRead("Report_Game.txt");
  }

  // The exit status of the box's copy once it has ended within `limit`, else -1.
  int BoxCopyExit(Millis limit) {
    if (m_boxCopy == child) return WaitExit(limit);
    int raw = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(Millis(20)))
      if (waitpid(m_second, &raw, WNOHANG) == m_second) {
        m_second = 0;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      }
    return -1;
  }

  // Whether a client that connects now has a window of its own framed and
  // shown within `bound`: the window manager has gone through what it held
  // and the server answers.
  bool ServerAndWindowManagerAnswer(Millis bound) { return AClientDoes(&ShowAProbeWindow, bound); }

  // Holds the window manager where it holds nothing of the server: twm
  // stopped inside a grab of the server would stop every client, the player too.
  bool HoldWindowManagerOutsideAGrab() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      server.HoldWindowManager();
      if (AClientDoes([](Display* client) { return XSync(client, False) != 0; }, Millis(500))) return true;
      server.GoOnWindowManager();
      std::this_thread::sleep_for(Millis(50));
    }
    return false;
  }

  // Whether `does` holds, on a connection of its own, within `bound`. A
  // client of its own process: one the server never answers waits for ever,
  // and this test's connection must stay usable.
  bool AClientDoes(bool (*does)(Display*), Millis bound) {
    const std::string display = server.Name();
    const pid_t client = fork();
    if (client == 0) {
      Display* connection = XOpenDisplay(display.c_str());
      _exit(connection && does(connection) ? 0 : 1);
    }
    int raw = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + bound * testsupport::kSanitizerSlowdown;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(Millis(10)))
      if (waitpid(client, &raw, WNOHANG) == client) return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    return false;
  }
  // Its map asked for again at each look, as a window manager may put one
  // aside. It names its own place: twm has a window that does not placed by
  // hand, the whole server held meanwhile.
  static bool ShowAProbeWindow(Display* client) {
    const Window window = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 16, 16, 0, 0, 0);
    XSizeHints place{};
    place.flags = USPosition | USSize;
    XSetWMNormalHints(client, window, &place);
    for (;; std::this_thread::sleep_for(Millis(20))) {
      XMapWindow(client, window);
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(client, window, &attributes) && attributes.map_state == IsViewable) return true;
    }
  }

  static constexpr Millis kAnswerBound{5000};
  static constexpr Millis kHold{2000};  // past the box's drawing, itself past the bound on the map

  testsupport::TempDir m_secondFolder;
  pid_t m_second = 0;
  pid_t m_boxCopy = 0;
  fs::path m_boxFolder;
};

TEST_P(EarlyBoxHeld, TheBoxComesUpOnceTheWindowManagerGoesOn) {
  ASSERT_TRUE(ShowTheBoxWhileTheWindowManagerHolds()) << BoxCopyRead("Report_Game.txt");
  std::this_thread::sleep_for(kHold);
  server.GoOnWindowManager();
  ASSERT_TRUE(ServerAndWindowManagerAnswer(kAnswerBound));
  EXPECT_TRUE(WaitUntil([&] { return BoxViewable(); })) << BoxCopyRead("Report_Game.txt");
  EXPECT_NE(BoxCopyRead("Report_Game.txt").find("the window manager holds the map of window"), std::string::npos)
      << BoxCopyRead("Report_Game.txt");
  ExpectTheBoxCopyClosesInOrder();
}

// twm is not among these: a window that has gone before twm takes its map
// has twm place it by hand, the whole server held, whatever its client did
// before it went (a plain Xlib client that withdraws it first does the same).
class EarlyBoxClosedWhileHeld : public EarlyBoxHeld {};

const HeldBox kClosedBoxes[] = {
    {"QuestionUnderOpenbox", "openbox", Box::DoubleStartQuestion},
    {"SystemIniFailureUnderOpenbox", "openbox", Box::SystemIniFailure},
};

TEST_P(EarlyBoxClosedWhileHeld, EndsTheStartAndLeavesTheServerAnswering) {
  ASSERT_TRUE(ShowTheBoxWhileTheWindowManagerHolds()) << BoxCopyRead("Report_Game.txt");
  ExpectTheBoxCopyClosesInOrder();
  server.GoOnWindowManager();
  EXPECT_TRUE(ServerAndWindowManagerAnswer(kAnswerBound));
  if (GetParam().box == Box::DoubleStartQuestion) {
    EXPECT_TRUE(FramesGoOn()) << "the first copy plays on";
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, EarlyBoxHeld, ::testing::ValuesIn(kHeldBoxes),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Boxes, EarlyBoxClosedWhileHeld, ::testing::ValuesIn(kClosedBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
