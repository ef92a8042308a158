// Files far over the size their reader takes (50 GB, sparse) are refused from
// their size, unread: a start with one costs no more memory than one without.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "PlayerRun.h"
#include "library/util/Text.h"
#include "support/BytesRead.h"

namespace e2e {
namespace {

class OversizedFileRun : public PlayerRun {
 protected:
  struct Ending {
    int status = -1;  // as RunProgram gives it; -1 when it had to be ended
    long peakKb = 0;  // the player's peak resident memory
  };

  // Runs the player as Run does, for two minutes at most, and takes its peak
  // memory from the system's account of the ended child.
  Ending RunMeasured(const std::string& argument = "") {
    const pid_t pid = testsupport::StartProgram(ZANDREL_PROGRAM, argument, project.Path(), env);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    while (pid > 0 && (ended = wait4(pid, &status, WNOHANG, &usage)) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended != pid) return {};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
  }

  // The bytes the player has read (rchar of /proc/PID/io) once it shows its
  // first frame; it is then closed as the desktop closes it. -1 when no frame came.
  long long BytesReadAtFirstFrame() {
    const pid_t pid = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (Read("frames.log").empty() && std::chrono::steady_clock::now() < deadline &&
           testsupport::WaitProgramWithin(pid, std::chrono::milliseconds(20)) == -1) {
    }
    const long long read = Read("frames.log").empty() ? -1 : testsupport::BytesRead(pid);
    kill(pid, SIGTERM);
    EXPECT_EQ(testsupport::WaitProgramWithin(pid, std::chrono::minutes(1)), 0) << Read("Report_Game.txt");
    return read;
  }

  void MakeSparse(const std::string& name) {
    fs::create_directories((project / name).parent_path());
    std::ofstream(project / name, std::ios::binary).close();
    fs::resize_file(project / name, std::uintmax_t{50} << 30);
  }
};

// Well under what reading up to the 256 MB cap would cost.
constexpr long kMoreAtMostKb = 64 * 1024;

TEST_F(OversizedFileRun, AHugeOptionsFileOrStageIsRefusedUnread) {
  env["ZANDREL_FRAMES"] = "3";
  const Ending plain = RunMeasured();
  ASSERT_EQ(plain.status, 0) << Read("Report_Game.txt");

  MakeSparse("user_data/Option.dat");
  const Ending options = RunMeasured();
  EXPECT_EQ(options.status, 0) << Read("Report_Game.txt");
  EXPECT_LT(options.peakKb - plain.peakKb, kMoreAtMostKb) << "KB more at the peak than without the file";
  EXPECT_NE(Read("Report_Game.txt").find("user_data\\Option.dat: file larger than 268435456 bytes"), std::string::npos)
      << Read("Report_Game.txt");
  fs::remove(project / "user_data/Option.dat");

  // Named on the command line, a stage that does not load ends the start with 1.
  MakeSparse("data/stg4/huge.stg4_696");
  const Ending stage = RunMeasured("data/stg4/huge.stg4_696");
  EXPECT_EQ(stage.status, 1) << Read("Report_Game.txt");
  EXPECT_LT(stage.peakKb - plain.peakKb, kMoreAtMostKb) << "KB more at the peak than without the file";
  EXPECT_NE(Read("Report_Game.txt").find("huge.stg4_696: file larger than 268435456 bytes"), std::string::npos)
      << Read("Report_Game.txt");
}

// A System.ini far over what it may hold is refused from its size, told in the
// log and in the start's box, and the start goes on with the system data's
// settings: the run reads no more than one without it.
TEST_F(OversizedFileRun, AHugeSystemIniIsRefusedUnread) {
  const long long plain = BytesReadAtFirstFrame();
  ASSERT_GT(plain, 0) << Read("Report_Game.txt");
  MakeSparse("System.ini");
  fs::remove(project / "frames.log");
  fs::remove(project / "Report_Game.txt");
  const long long huge = BytesReadAtFirstFrame();
  ASSERT_GT(huge, 0) << Read("Report_Game.txt");
  EXPECT_LT(huge - plain, 1 << 20) << "bytes more read than without the file";
  const std::string report = Read("Report_Game.txt");
  EXPECT_NE(report.find("System.ini: file larger than 16777216 bytes"), std::string::npos) << report;
  EXPECT_NE(report.find(Sjis("System.ini の読み込みに失敗しました！")), std::string::npos) << report;
}

}  // namespace
}  // namespace e2e
