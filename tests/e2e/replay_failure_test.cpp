// A replay that cannot be written or read is told in a box that names the
// file and the reason; the attempt plays on after a failed save, and the title
// stays after a failed load, both as after a cancel.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "PlayerRun.h"
#include "library/util/Text.h"
#include "support/PseudoTerminal.h"
#include "support/Sanitizers.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

constexpr const char* kToFreePlay = "40\n1 DOWN\n2\n1 DOWN\n2\n1 DOWN\n2\n1 Z\n";
constexpr const char* kToReplays = "40\n1 DOWN\n2\n1 DOWN\n2\n1 DOWN\n2\n1 DOWN\n2\n1 Z\n";
constexpr int kFrames = 600;

class ReplayFailureRun : public PlayerRun {
 protected:
  void SetUp() override {
    PlayerRun::SetUp();
    UseSampleProject();
    fs::create_directories(project / "user_data/rpl4");
    env["ZANDREL_FRAMES"] = std::to_string(kFrames);
  }

  void Answer(const std::string& lines) {
    std::ofstream(project / "answers.txt") << lines;
    env["ZANDREL_ANSWERS"] = (project / "answers.txt").string();
  }

  // The frame log's last line: "<frame> <scene> <crc>".
  std::string LastFrame() {
    const std::string log = Read("frames.log");
    const size_t end = log.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    return log.substr(log.rfind('\n', end) + 1, end - log.rfind('\n', end));
  }

  // The error box the run answered, from its text's first line on (a chosen
  // file is named by its full path, as the file dialog gives it).
  std::string Box(const std::string& firstLine) {
    const std::string report = Read("Report_Game.txt");
    const size_t at = report.find("MesBox : " + Sjis("エラー") + " : " + firstLine);
    return at == std::string::npos ? "" : report.substr(at, report.find(" -> ", at) - at);
  }

  // The run ran its frames to the end, the last in `scene`: nothing closed it early.
  void ExpectRanOnIn(const std::string& scene) {
    const std::string last = LastFrame();
    EXPECT_EQ(last.substr(0, last.find(' ', last.find(' ') + 1)), std::to_string(kFrames) + " " + scene)
        << Read("Report_Game.txt");
  }
};

// Where the run cannot write: a folder it may not write to, and a read-only
// file (the player runs without root's licence to write anywhere, as a user).
TEST_F(ReplayFailureRun, AReplayThatCannotBeWrittenIsToldAndPlayGoesOn) {
  const fs::path folder = project / "user_data/rpl4/locked";
  fs::create_directories(folder);
  const fs::path readOnly = project / "user_data/rpl4/kept.rpl4_696";
  std::ofstream(readOnly) << "old";
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string program = ProgramBoundByPermissions(project.Path());
  struct Case {
    const char* answers;
    const char* shown;
  } cases[] = {
      {"file user_data/rpl4/locked/new.rpl4_696\n", "user_data/rpl4/locked/new.rpl4_696"},
      {"file user_data/rpl4/kept.rpl4_696\nbutton YES\n", "user_data/rpl4/kept.rpl4_696"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    fs::remove(project / "Report_Game.txt");
    UseInput(std::string(kToFreePlay) + "220\n30 RIGHT\n1 F1\n");
    Answer("file data/stg4/Default.stg4_696\n" + std::string(c.answers));
    ASSERT_EQ(RunProgram(program, "", project.Path(), env), 0) << Read("Report_Game.txt");
    const std::string box = Box(Sjis("リプレイファイル ") + (project / c.shown).string() + Sjis(" に書き込めません！"));
    EXPECT_NE(box.find(Sjis("書き込みが許可されていません")), std::string::npos) << Read("Report_Game.txt");
    EXPECT_NE(Read("Report_Game.txt").find("cannot be written"), std::string::npos);
    ExpectRanOnIn("stage");
  }
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(Read("user_data/rpl4/kept.rpl4_696"), "old");
  fs::permissions(folder, fs::perms::owner_all);
}

// A replay (some 20 KB, more than a terminal holds at once) saved through a
// link to a terminal: one whose other end reads slowly takes it whole, the
// save waiting for it; one never read takes part of it, and the box and the
// log say the save was only partly written. Play goes on either way.
TEST_F(ReplayFailureRun, AReplayIntoATerminalWaitsForItsReaderAndTellsAPartialSave) {
  for (const bool reads : {true, false}) {
    SCOPED_TRACE(reads ? "read slowly" : "never read");
    testsupport::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Opened());
    fs::remove(project / "user_data/rpl4/tty.rpl4_696");
    fs::create_symlink(terminal.Path(), project / "user_data/rpl4/tty.rpl4_696");
    fs::remove(project / "Report_Game.txt");
    UseInput(std::string(kToFreePlay) + "220\n30 RIGHT\n1 F1\n");
    Answer("file data/stg4/Default.stg4_696\nfile user_data/rpl4/tty.rpl4_696\nbutton YES\n");
    const pid_t player = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env);
    std::string received;
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
    while ((status = testsupport::WaitProgramWithin(player, std::chrono::milliseconds(5))) == -1 &&
           std::chrono::steady_clock::now() < deadline) {
      if (reads) received += terminal.ReceivedNow(256);
    }
    if (status == -1) {
      kill(player, SIGKILL);
      testsupport::WaitProgram(player);
    }
    ASSERT_EQ(status, 0) << Read("Report_Game.txt");
    const std::string report = Read("Report_Game.txt");
    if (reads) {
      EXPECT_EQ(report.find("cannot be written"), std::string::npos) << report;
      EXPECT_GT(received.size(), 16u * 1024) << "the whole replay";
      EXPECT_EQ(received.substr(0, 4), std::string("\xB8\x02\0\0", 4)) << "from its version word on";
    } else {
      EXPECT_NE(
          report.find("tty.rpl4_696: cannot be written: " + std::string(std::strerror(EAGAIN)) + " (partly written: "),
          std::string::npos)
          << report;
      const std::string box = Box(Sjis("リプレイファイル "));
      EXPECT_NE(box.find(Sjis("バイトだけが書き込まれました")), std::string::npos) << report;
    }
    ExpectRanOnIn("stage");
  }
}

// Reads a terminal at a steady pace from its first byte on, as a line of so
// many bytes a second would: what the pace allows by now, at each call.
class PacedReader {
 public:
  PacedReader(const testsupport::PseudoTerminal& terminal, int bytesPerSecond)
      : m_terminal(terminal), m_rate(bytesPerSecond) {}

  void ReadDue() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = m_firstByte ? std::chrono::duration<double>(now - *m_firstByte).count() : 0;
    const auto due = static_cast<std::size_t>(1 + seconds * m_rate);
    if (due > m_received.size()) m_received += m_terminal.ReceivedNow(due - m_received.size());
    if (!m_firstByte && !m_received.empty()) m_firstByte = now;
  }
  const std::string& Received() const { return m_received; }
  // Since the first byte came: how long the save has been going on.
  std::chrono::milliseconds SinceFirstByte() const {
    if (!m_firstByte) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *m_firstByte);
  }

 private:
  const testsupport::PseudoTerminal& m_terminal;
  int m_rate;
  std::string m_received;
  std::optional<std::chrono::steady_clock::time_point> m_firstByte;
};

class TerminalSaveRun : public ReplayFailureRun {
 protected:
  testsupport::PseudoTerminal terminal;

  // Starts a run that saves a replay of some 24 KB (more than a terminal holds
  // at once) through a link to the terminal: the attempt turns left and right
  // for long, a run of input for each turn.
  pid_t StartSavingIntoTerminal() {
    fs::create_symlink(terminal.Path(), project / "user_data/rpl4/tty.rpl4_696");
    std::string input = std::string(kToFreePlay) + "220\n";
    for (int turn = 0; turn < 150; ++turn) input += "2 RIGHT\n2 LEFT\n";
    UseInput(input + "1 F1\n");
    env["ZANDREL_FRAMES"] = "2000";
    Answer("file data/stg4/Default.stg4_696\nfile user_data/rpl4/tty.rpl4_696\nbutton YES\n");
    return testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env);
  }
};

// A terminal read at 960 bytes a second (a 9600-baud line) takes room in
// bursts seconds apart, long after it has room again: the save goes on while
// it takes bytes, and writes the replay whole.
TEST_F(TerminalSaveRun, ATerminalReadAt9600BaudTakesTheWholeReplay) {
  ASSERT_TRUE(terminal.Opened());
  const pid_t player = StartSavingIntoTerminal();
  PacedReader reader(terminal, 960);
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline + std::chrono::seconds(30);
  while ((status = testsupport::WaitProgramWithin(player, std::chrono::milliseconds(10))) == -1 &&
         std::chrono::steady_clock::now() < deadline)
    reader.ReadDue();
  if (status == -1) {
    kill(player, SIGKILL);
    testsupport::WaitProgram(player);
  }
  ASSERT_EQ(status, 0) << Read("Report_Game.txt");
  const std::string report = Read("Report_Game.txt");
  EXPECT_EQ(report.find("cannot be written"), std::string::npos) << report;
  // What the terminal still holds once the player has ended is read at once.
  const std::string received = reader.Received() + terminal.Remaining();
  EXPECT_GT(received.size(), 24u * 1024) << "the whole replay";
  EXPECT_EQ(received.substr(0, 4), std::string("\xB8\x02\0\0", 4)) << "from its version word on";
}

// SIGTERM a second into a save to a terminal read at 200 bytes a second: the
// save stops at once, the log saying how much went out, and the player closes
// as after any close, with no box. What is timed is the save's stop: the end
// of the process follows the orderly close, which a loaded machine stretches
// (seconds under a sanitizer beside other tests).
TEST_F(TerminalSaveRun, ACloseDuringASaveIntoASlowTerminalStopsItAtOnce) {
  ASSERT_TRUE(terminal.Opened());
  const pid_t player = StartSavingIntoTerminal();
  PacedReader reader(terminal, 200);
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
  while ((status = testsupport::WaitProgramWithin(player, std::chrono::milliseconds(10))) == -1 &&
         reader.SinceFirstByte() < std::chrono::seconds(1) && std::chrono::steady_clock::now() < deadline)
    reader.ReadDue();
  ASSERT_EQ(status, -1) << "the player ended before the save: " << Read("Report_Game.txt");
  ASSERT_GE(reader.SinceFirstByte(), std::chrono::seconds(1)) << "no save began";
  kill(player, SIGTERM);
  const auto asked = std::chrono::steady_clock::now();
  const std::string stopped = "tty.rpl4_696: cannot be written: stopped as the player closes (partly written: ";
  std::optional<std::chrono::milliseconds> stoppedAfter;
  while ((status = testsupport::WaitProgramWithin(player, std::chrono::milliseconds(10))) == -1 &&
         std::chrono::steady_clock::now() < asked + kPlayerDeadline) {
    reader.ReadDue();
    if (!stoppedAfter && Read("Report_Game.txt").find(stopped) != std::string::npos)
      stoppedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  }
  if (status == -1) {
    kill(player, SIGKILL);
    testsupport::WaitProgram(player);
  }
  EXPECT_EQ(status, 0) << Read("Report_Game.txt");
  const std::string report = Read("Report_Game.txt");
  EXPECT_NE(report.find(stopped), std::string::npos) << report;
  // Unseen while the player ran, the line came at its very end.
  const auto ended = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  EXPECT_LT(stoppedAfter.value_or(ended), std::chrono::seconds(1) * testsupport::kSanitizerSlowdown)
      << "from SIGTERM to the save's stop";
  EXPECT_EQ(Box(Sjis("リプレイファイル ")), "") << report;
}

// A file chosen as a replay that is none: empty, cut short, random bytes, a
// stage file, a FIFO (refused unread, with no writer to wait for). The title
// stays.
TEST_F(ReplayFailureRun, AReplayThatCannotBeLoadedIsToldAndTheTitleStays) {
  const fs::path golden = fs::path(E2E_GOLDEN_DIR) / "replay/Default.rpl4_696";
  std::ifstream in(golden, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 1000u);
  std::string noise(4096, '\0');
  std::mt19937 random(33);
  for (char& c : noise) c = static_cast<char>(random());
  std::ofstream(project / "user_data/rpl4/empty.rpl4_696");
  std::ofstream(project / "user_data/rpl4/cut.rpl4_696", std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::ofstream(project / "user_data/rpl4/noise.rpl4_696", std::ios::binary) << noise;
  fs::copy_file(project / "data/stg4/Default.stg4_696", project / "user_data/rpl4/stage.rpl4_696");
  ASSERT_EQ(mkfifo((project / "user_data/rpl4/fifo.rpl4_696").c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"empty", "ファイルが空です"},
      {"cut", "ファイルが壊れているか、途中で切れています"},
      {"noise", "ファイルが壊れているか、途中で切れています"},
      {"stage", "ステージだけでリプレイのデータがありません"},
      {"fifo", "通常のファイルではありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(project / "Report_Game.txt");
    UseInput(kToReplays);
    Answer("file user_data/rpl4/" + std::string(c.name) + ".rpl4_696\n");
    ASSERT_EQ(RunWithin(kPlayerDeadline), 0) << Read("Report_Game.txt");
    const std::string file = (project / "user_data/rpl4" / c.name).string() + ".rpl4_696";
    const std::string box = Box(Sjis("リプレイファイル ") + file + Sjis(" が読み込めません！"));
    EXPECT_NE(box.find(Sjis(c.reason)), std::string::npos) << Read("Report_Game.txt");
    ExpectRanOnIn("title");
  }
}

// A person picks a damaged replay in the real dialog by typing its name: the
// box tells them, Enter dismisses it, the title plays on, and the window's
// close box still ends the program in order.
class ReplayFailureLive : public LiveXRun {};

TEST_F(ReplayFailureLive, ADamagedReplayPickedInTheDialogShowsABoxAndTheTitleStays) {
  fs::create_directories(project / "user_data/rpl4");
  std::ofstream(project / "user_data/rpl4/broken.rpl4_696", std::ios::binary) << std::string(64, '\x5a');
  Start();
  ASSERT_TRUE(MoveToTitleItem(4) && TapUntilDialogShown(XK_z)) << Read("trace.txt");
  TypeAndEnter("broken.rpl4_696");
  ASSERT_TRUE(DismissErrorBox("xvfb-replay-load-failure.bmp")) << Read("trace.txt") << Read("Report_Game.txt");
  EXPECT_EQ(Scene(), "title");
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
}

// A person presses F1 in a stage and Enter on the proposed name, in a replay
// folder they may not write to: the box tells them, Enter dismisses it, and
// the attempt plays on.
TEST_F(ReplayFailureLive, AReplaySavedWhereItCannotBeWrittenShowsABoxAndPlayGoesOn) {
  const fs::path folder = project / "user_data/rpl4";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  program = ProgramBoundByPermissions(project.Path());
  Start();
  ASSERT_TRUE(PlayFreeStage()) << Read("Report_Game.txt");
  ASSERT_TRUE(TapUntilDialogShown(XK_F1)) << Read("trace.txt");
  Tap(XK_Return);
  ASSERT_TRUE(DismissErrorBox("xvfb-replay-save-failure.bmp")) << Read("trace.txt") << Read("Report_Game.txt");
  EXPECT_EQ(Scene(), "stage");
  EXPECT_TRUE(fs::is_empty(folder));
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
  fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
}  // namespace e2e
