#include "platform/HostPath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/Harness.h"
#include "support/FifoOpen.h"
#include "support/SocketFile.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// "ソ表" in CP932: both characters have 0x5C ('\') as their second byte.
const std::string kSoHyo = "\x83\x5C\x95\x5C";
const std::string kSoHyoUtf8 = "\xE3\x82\xBD\xE8\xA1\xA8";

class HostPathTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir{true};
  std::vector<std::string> logged;
  void SetUp() override {
    platform::SetDiagnosticSink([this](std::string_view line) { logged.emplace_back(line); });
  }
  void TearDown() override { platform::SetDiagnosticSink(nullptr); }
};

TEST_F(HostPathTest, StoredPathsResolve) {
  dir.Write("Data/Stg4/" + kSoHyoUtf8 + "/Stage.STG4_696", "x");
  struct Case {
    std::string stored;
    std::string host;
  } cases[] = {
      {"data\\stg4\\" + kSoHyo + "\\stage.stg4_696", "Data/Stg4/" + kSoHyoUtf8 + "/Stage.STG4_696"},
      {".\\DATA\\STG4\\" + kSoHyo + "\\STAGE.stg4_696", "Data/Stg4/" + kSoHyoUtf8 + "/Stage.STG4_696"},
      {"data/stg4//missing\\new.dat", "Data/Stg4/missing/new.dat"},  // a missing component stays as written
      {"data\\stg4\\..\\STG4", "Data/Stg4/../Stg4"},
      {".", "."},  // the current folder, as a folder of a versioned-name search
      {".\\", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ToHostPath(c.stored), fs::path(c.host)) << c.host;
  EXPECT_EQ(platform::ToHostPath((dir.Path() / "data").string()), dir.Path() / "Data") << "host absolute path";
}

TEST_F(HostPathTest, CachedNamesAreCheckedAgain) {
  dir.Write("Bmp/Chara.bmp", "x");
  EXPECT_EQ(platform::ToHostPath("bmp\\chara.bmp"), fs::path("Bmp/Chara.bmp"));
  fs::rename(dir / "Bmp/Chara.bmp", dir / "Bmp/CHARA.bmp");
  EXPECT_EQ(platform::ToHostPath("bmp\\chara.bmp"), fs::path("Bmp/CHARA.bmp"));
}

TEST_F(HostPathTest, OpenFileReadsAndWritesThroughTheBridge) {
  dir.Write("User_Data/Option.dat", "old");
  std::FILE* file = platform::OpenFile("user_data\\option.dat", "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("new", file);
  std::fclose(file);
  EXPECT_EQ(dir.Read("User_Data/Option.dat"), "new");
  EXPECT_FALSE(fs::exists(dir / "user_data"));
}

// A folder is no file to read, as on the system the data comes from: each
// loader then takes its missing-file road instead of reading nothing.
TEST_F(HostPathTest, AFolderDoesNotOpenAsAFile) {
  fs::create_directories(dir / "User_Data/Option.dat");
  for (const char* mode : {"rb", "r+b", "wb"}) {
    errno = 0;
    std::FILE* file = platform::OpenFile("user_data\\option.dat", mode);
    EXPECT_EQ(file, nullptr) << mode;
    EXPECT_EQ(errno, EISDIR) << mode;
    if (file) std::fclose(file);
  }
}

// Whether the thread comes to wait in an open (its system call, as the kernel
// shows it) within ten seconds.
bool WaitsInOpen(const std::atomic<pid_t>& thread) {
  for (int tries = 0; tries < 10000; ++tries) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    if (in >> number && number == SYS_openat) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

struct Opened {
  std::FILE* file;
  platform::ReadFailure failure;
};

Opened OpenWithin(const std::string& stored, const char* mode, const fs::path& fifo) {
  const auto opened = testsupport::OpenBesideFifo(fifo, [&] {
    platform::ReadFailure failure;
    std::FILE* file = platform::OpenFile(stored, mode, platform::kAnySize, &failure);
    return Opened{file, failure};
  });
  if (!opened.answered) ADD_FAILURE() << stored << " (" << mode << ") waits in its open";
  return opened.result;
}

// Only plain files open: a FIFO must not wait for a writer (nor a reader), a
// device must not be read, and each refusal of a read is logged once.
TEST_F(HostPathTest, OnlyPlainFilesOpenAndNothingWaits) {
  dir.Write("plain.dat", "x");
  fs::create_directory(dir / "folder.dat");
  ASSERT_EQ(mkfifo((dir / "fifo.dat").c_str(), 0600), 0);
  testsupport::BindSocket(dir / "socket.dat");
  fs::create_symlink("/dev/zero", dir / "zero.dat");
  for (const char* target : {"plain.dat", "folder.dat", "fifo.dat", "socket.dat"})
    fs::create_symlink(target, dir / (std::string("link-") + target));
  const platform::ReadFailure opens, folder{.error = EISDIR},
      noPlainFile{.refusal = platform::OpenRefusal::kNotRegularFile};
  const struct {
    const char* stored;
    platform::ReadFailure failure;
    bool device;  // a character device: refused to a read, written in place
  } cases[] = {
      {"plain.dat", opens, false},           {"folder.dat", folder, false},
      {"fifo.dat", noPlainFile, false},      {"socket.dat", noPlainFile, false},
      {"/dev/zero", noPlainFile, true},      {"zero.dat", noPlainFile, true},
      {"link-plain.dat", opens, false},      {"link-folder.dat", folder, false},
      {"link-fifo.dat", noPlainFile, false}, {"link-socket.dat", noPlainFile, false},
  };
  std::vector<std::string> told;
  for (const std::string mode : {"rb", "r+b", "wb"}) {
    for (const auto& c : cases) {
      const bool reads = mode == "rb";
      const platform::ReadFailure failure = c.device && !reads ? opens : c.failure;
      const Opened opened = OpenWithin(c.stored, mode.c_str(), dir / "fifo.dat");
      EXPECT_EQ(opened.file != nullptr, failure == opens) << c.stored << " " << mode;
      if (opened.file) {
        // A device is never waited on; a plain file reads as it always did.
        EXPECT_EQ((fcntl(fileno(opened.file), F_GETFL) & O_NONBLOCK) != 0, c.device) << c.stored << " " << mode;
        std::fclose(opened.file);
      } else {
        EXPECT_TRUE(opened.failure == failure) << c.stored << " " << mode;
      }
      if (failure == noPlainFile && reads) told.push_back(std::string(c.stored) + ": is not a regular file");
    }
  }
  EXPECT_EQ(logged, told);
  EXPECT_TRUE(platform::IsRegularFile("LINK-PLAIN.dat"));
  EXPECT_FALSE(platform::IsRegularFile("fifo.dat"));
  EXPECT_FALSE(platform::IsRegularFile("folder.dat"));
}

// A plain file larger than its reader takes is refused at the open from its
// size alone, unread (so a sparse 50 GB file costs nothing); one of exactly
// that size opens.
TEST_F(HostPathTest, AFileOverItsReadersSizeIsRefusedAtTheOpen) {
  dir.Write("sixteen.dat", std::string(16, 'x'));
  dir.Write("huge.dat", "");
  ASSERT_EQ(truncate((dir / "huge.dat").c_str(), 50LL << 30), 0) << std::strerror(errno);
  const platform::ReadFailure opens;
  const struct {
    const char* stored;
    std::uint64_t most;
    platform::ReadFailure failure;
  } cases[] = {
      {"sixteen.dat", 16, opens},
      {"sixteen.dat", 15, {.refusal = platform::OpenRefusal::kTooLarge, .maxBytes = 15}},
      {"huge.dat", 1 << 20, {.refusal = platform::OpenRefusal::kTooLarge, .maxBytes = 1 << 20}},
  };
  for (const auto& c : cases) {
    platform::ReadFailure failure;
    std::FILE* file = platform::OpenFile(c.stored, "rb", c.most, &failure);
    EXPECT_EQ(file != nullptr, c.failure == opens) << c.stored << " " << c.most;
    if (file)
      std::fclose(file);
    else
      EXPECT_TRUE(failure == c.failure) << c.stored << " " << c.most;
  }
  EXPECT_TRUE(logged.empty());
}

// A project kept under a folder whose name holds a '\': the working folder is
// the host's and stands as it is, while the stored part after it still takes
// '\' for a separator. A name holding a '\' cannot be named by a stored path
// and is not listed.
TEST_F(HostPathTest, TheWorkingFolderStandsAsTheHostNamesIt) {
  const fs::path project = dir / "back\\slash" / "proj";
  dir.Write("back\\slash/proj/Data/a.dat", "a");
  dir.Write("back\\slash/proj/list/a\\b.stg4_696", "");
  dir.Write("back\\slash/proj/list/plain.stg4_696", "");
  fs::current_path(project);
  const std::string working = platform::FromHostPath(fs::current_path()).value();
  EXPECT_EQ(platform::ToHostPath(working), project);
  EXPECT_EQ(platform::ToHostPath(working + "/data\\A.dat"), project / "Data/a.dat");
  EXPECT_EQ(platform::ToHostPath(working + "\\data/new.dat"), project / "Data/new.dat");
  std::FILE* file = platform::OpenFile(working + "/data/a.dat", "rb");
  EXPECT_NE(file, nullptr);
  if (file) std::fclose(file);
  EXPECT_EQ(platform::ListDirectory("list"), std::vector<std::string>{"plain.stg4_696"});
  EXPECT_EQ(logged, std::vector<std::string>{"path skipped: a stored path cannot name a\\b.stg4_696"});
}

TEST_F(HostPathTest, InjectedFailureRefusesOneFile) {
  dir.Write("bmp/a.bmp", "x");
  dir.Write("bmp/b.bmp", "x");
  platform::HarnessSettings saved = platform::Harness();
  platform::HarnessSettings failing;
  failing.failStep = "file:BMP/A.bmp";
  platform::SetHarnessForTesting(failing);
  std::FILE* refused = platform::OpenFile(".\\bmp\\a.bmp", "rb");
  std::FILE* opened = platform::OpenFile("bmp\\b.bmp", "rb");
  platform::SetHarnessForTesting(saved);
  EXPECT_EQ(refused, nullptr);
  ASSERT_NE(opened, nullptr);
  std::fclose(opened);
  EXPECT_EQ(logged, std::vector<std::string>{"ZANDREL_FAIL: the open of .\\bmp\\a.bmp fails"});
}

TEST_F(HostPathTest, HostNamesCp932CannotHoldAreSkippedWithALogLine) {
  dir.Write("names/" + kSoHyoUtf8 + ".txt", "");
  dir.Write("names/plain.txt", "");
  dir.Write("names/caf\xC3\xA9\xF0\x9F\x98\x80.txt", "");  // "café😀.txt"
  EXPECT_EQ(platform::ListDirectory("NAMES"), (std::vector<std::string>{"plain.txt", kSoHyo + ".txt"}));
  EXPECT_EQ(logged, std::vector<std::string>{"path skipped: CP932 cannot hold the name caf??.txt"});
  EXPECT_EQ(platform::FromHostPath(dir.Path() / (kSoHyoUtf8 + ".txt")),
            platform::FromHostPath(dir.Path()).value() + "/" + kSoHyo + ".txt");
}

// A project unpacked from a Windows archive without conversion has its names
// in CP932 bytes: they answer to the stored names in any letter case, are
// listed and held as they are, and a name in neither encoding is skipped.
TEST_F(HostPathTest, NamesInCp932BytesAnswerToTheirStoredNames) {
  const std::string folder = kSoHyo + "Stg";  // a raw CP932 folder name
  dir.Write(folder + "/Stage.dat", "stage");
  dir.Write(kSoHyoUtf8 + "/" + kSoHyo + "A.txt", "");  // a UTF-8 folder holding a CP932 file
  dir.Write("\x83\x20.txt", "");                       // a lead byte without its trail byte
  EXPECT_EQ(platform::ToHostPath(kSoHyo + "STG\\stage.DAT"), fs::path(folder + "/Stage.dat"));
  EXPECT_EQ(platform::ToHostPath("stage.dat", dir.Path() / folder), dir.Path() / folder / "Stage.dat");
  std::FILE* file = platform::OpenFile(kSoHyo + "stg\\STAGE.dat", "rb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(platform::ListDirectory("."), (std::vector<std::string>{kSoHyo, kSoHyo + "Stg"}));
  EXPECT_EQ(platform::ListDirectory(kSoHyo), std::vector<std::string>{kSoHyo + "A.txt"});
  EXPECT_EQ(platform::FromHostPath(dir.Path() / kSoHyoUtf8 / (kSoHyo + "A.txt")),
            platform::FromHostPath(dir.Path()).value() + "/" + kSoHyo + "/" + kSoHyo + "A.txt");
  EXPECT_EQ(logged, std::vector<std::string>{"path skipped: CP932 cannot hold the name ? .txt"});
}

// A signal whose handler does not restart calls (as the player's hang-up)
// interrupts an open that waits, here for a FIFO's writer: alone the open fails
// with EINTR, made again it goes on waiting and opens once the writer comes.
TEST(RetryInterrupted, AnOpenASignalInterruptsIsMadeAgain) {
  testsupport::TempDir dir;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  static std::atomic<int> interruptions;
  struct sigaction interrupt {
  }, previous{};
  interrupt.sa_handler = [](int) { ++interruptions; };
  sigemptyset(&interrupt.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &interrupt, &previous), 0);
  for (const bool retried : {false, true}) {
    SCOPED_TRACE(retried ? "made again" : "alone");
    std::atomic<pid_t> opener{0};
    auto opening = std::async(std::launch::async, [&] {
      opener = gettid();
      auto openFifo = [&] { return open(fifo.c_str(), O_RDONLY | O_CLOEXEC); };
      const int fd = retried ? platform::RetryInterrupted(openFifo) : openFifo();
      const int error = errno;
      if (fd >= 0) close(fd);
      return std::make_pair(fd >= 0, error);
    });
    // A writer's end lets a waiting open go whatever befalls the test.
    const std::shared_ptr<void> letGo(nullptr, [&](void*) {
      if (opening.valid()) close(open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    });
    // Once the open waits in the kernel, a signal interrupts it.
    ASSERT_TRUE(WaitsInOpen(opener));
    const int before = interruptions;
    tgkill(getpid(), opener, SIGUSR1);
    while (interruptions == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (retried) {
      ASSERT_TRUE(WaitsInOpen(opener)) << "gave up after the signal";
      const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      EXPECT_TRUE(opening.get().first) << "opened once the writer came";
      close(writer);
    } else {
      ASSERT_EQ(opening.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      EXPECT_EQ(opening.get(), std::make_pair(false, EINTR));
    }
  }
  sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
