// Reads of whole files and of a file's first bytes: the cap held at the open
// and while the file grows, the reader's own reasons for a failure, and reads
// that go on through a signal but not through the player's close.
#include "platform/FileRead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Harness.h"
#include "platform/process/CloseSignals.h"
#include "support/BytesRead.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::OpenRefusal;
using platform::ReadFailure;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class FileReadTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir{true};
  void TearDown() override { platform::SetHarnessForTesting({}); }

  // A FIFO that the reads below open as any file is opened, as on a network
  // share that answers slowly: what is written into it is the file.
  void ShareThroughFifo(const std::string& name) {
    ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0) << std::strerror(errno);
    platform::HarnessSettings held;
    held.failStep = "hang:" + name;
    platform::SetHarnessForTesting(held);
  }
};

// Writes into the FIFO from a thread of its own once a reader opens it.
class FifoWriter {
 public:
  template <typename Write>
  FifoWriter(const fs::path& fifo, Write write)
      : m_thread([fifo, write] {
          const int descriptor = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
          if (descriptor < 0) return;
          write(descriptor);
          close(descriptor);
        }) {}
  ~FifoWriter() { m_thread.join(); }

 private:
  std::thread m_thread;
};

void WriteAll(int descriptor, std::size_t count, char fill) {
  const std::string bytes(count, fill);
  for (std::size_t done = 0; done < count;) {
    const ssize_t wrote = write(descriptor, bytes.data() + done, count - done);
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

// Each file is read whole within its cap, or refused with the reason its
// reader names, in the words the log gives it; the 50 GB sparse one unread.
TEST_F(FileReadTest, AFileIsReadWholeWithinItsCapOrRefusedWithItsReason) {
  dir.Write("sixteen.dat", "0123456789abcdef");
  dir.Write("empty.dat", "");
  dir.Write("huge.dat", "");
  ASSERT_EQ(truncate((dir / "huge.dat").c_str(), 50LL << 30), 0) << std::strerror(errno);
  fs::create_directory(dir / "folder.dat");
  ASSERT_EQ(mkfifo((dir / "fifo.dat").c_str(), 0600), 0);
  const struct {
    const char* stored;
    std::uint64_t cap;
    ReadFailure failure;
    std::string text;  // the log's words for the failure
  } cases[] = {
      {"sixteen.dat", 16, {}, ""},
      {"SIXTEEN.DAT", platform::kAnySize, {}, ""},
      {"empty.dat", 16, {}, ""},
      {"sixteen.dat", 15, {.refusal = OpenRefusal::kTooLarge, .maxBytes = 15}, "file larger than 15 bytes"},
      {"huge.dat", 1 << 20, {.refusal = OpenRefusal::kTooLarge, .maxBytes = 1 << 20}, "file larger than 1048576 bytes"},
      {"absent.dat", 16, {.error = ENOENT}, "cannot be read: No such file or directory"},
      {"folder.dat", 16, {.error = EISDIR}, "is a folder"},
      {"fifo.dat", 16, {.refusal = OpenRefusal::kNotRegularFile}, "is not a regular file"},
  };
  const long long before = testsupport::BytesRead();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " within " + std::to_string(c.cap));
    ReadFailure failure;
    const auto bytes = platform::ReadWholeFile(c.stored, c.cap, failure);
    EXPECT_EQ(bytes.has_value(), c.text.empty());
    if (bytes) {
      EXPECT_EQ(*bytes, Bytes(std::string(c.stored) == "empty.dat" ? "" : "0123456789abcdef"));
    } else {
      EXPECT_TRUE(failure == c.failure) << failure.error << " " << static_cast<int>(failure.refusal);
      EXPECT_EQ(platform::ReadFailureText(failure), c.text);
    }
  }
  EXPECT_LT(testsupport::BytesRead() - before, 64 * 1024) << "bytes read";
}

// The start of a file of any size is read, as much of it as is asked for.
TEST_F(FileReadTest, TheStartOfAFileIsReadAsFarAsItGoes) {
  dir.Write("short.dat", "abc");
  dir.Write("long.dat", std::string(1000, 'x'));
  std::array<std::uint8_t, 8> into{};
  EXPECT_EQ(platform::ReadFileStart("short.dat", into), 3u);
  EXPECT_EQ(std::string(into.begin(), into.begin() + 3), "abc");
  EXPECT_EQ(platform::ReadFileStart("long.dat", into), 8u);
  EXPECT_EQ(std::string(into.begin(), into.end()), "xxxxxxxx");
  EXPECT_EQ(platform::ReadFileStart("absent.dat", into), std::nullopt);
}

// A file that grows while it is read is still held to its cap: exactly the
// cap is taken, one byte more refused.
TEST_F(FileReadTest, AFileThatGrowsPastItsCapWhileReadIsRefused) {
  ShareThroughFifo("share.dat");
  constexpr std::size_t kCap = 100000;
  for (const std::size_t written : {kCap, kCap + 1}) {
    SCOPED_TRACE(written);
    FifoWriter writer(dir / "share.dat", [written](int descriptor) { WriteAll(descriptor, written, 'g'); });
    ReadFailure failure;
    const auto bytes = platform::ReadWholeFile("share.dat", kCap, failure);
    if (written == kCap) {
      ASSERT_TRUE(bytes.has_value()) << platform::ReadFailureText(failure);
      EXPECT_EQ(*bytes, Bytes(std::string(kCap, 'g')));
    } else {
      EXPECT_FALSE(bytes.has_value());
      EXPECT_TRUE(failure == (ReadFailure{.refusal = OpenRefusal::kTooLarge, .maxBytes = kCap}));
    }
  }
}

void Ignore(int) {}

// In a process of its own, as the close signals once owned cannot be given
// back: the read is made on the thread that owns them, the window thread.
constexpr int kReadWhole = 3;
constexpr int kStoppedByTheClose = 4;

// A signal that does not ask for the close (here SIGUSR1, handled without
// restarting calls, as the close signals are) does not cut a read short.
TEST_F(FileReadTest, AReadGoesOnThroughASignal) {
  ShareThroughFifo("share.dat");
  GTEST_FLAG_SET(death_test_style, "fast");
  auto readThroughSignals = [this] {
    alarm(10);
    struct sigaction interrupting {};
    interrupting.sa_handler = &Ignore;
    sigaction(SIGUSR1, &interrupting, nullptr);
    const pthread_t reader = pthread_self();
    std::optional<std::vector<std::uint8_t>> bytes;
    {
      FifoWriter writer(dir / "share.dat", [reader](int descriptor) {
        WriteAll(descriptor, 1000, 'a');
        for (int i = 0; i < 3; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          pthread_kill(reader, SIGUSR1);
        }
        WriteAll(descriptor, 1000, 'b');
      });
      ReadFailure failure;
      bytes = platform::ReadWholeFile("share.dat", platform::kAnySize, failure);
    }
    std::_Exit(bytes == Bytes(std::string(1000, 'a') + std::string(1000, 'b')) ? kReadWhole : 1);
  };
  EXPECT_EXIT(readThroughSignals(), ::testing::ExitedWithCode(kReadWhole), "");
}

// A close signal stops a read that waits on a file that does not answer,
// which would otherwise hold the close up for as long as the file is silent.
TEST_F(FileReadTest, ACloseSignalStopsAReadThatWaits) {
  ShareThroughFifo("share.dat");
  GTEST_FLAG_SET(death_test_style, "fast");
  auto readUntilTheClose = [this] {
    alarm(10);
    platform::OwnCloseSignals();
    platform::WatchCloseSignals();
    const fs::path fifo = dir / "share.dat";
    // The writer never ends the file: it holds its end open until the process
    // ends. The signal comes as from outside, to the process.
    std::thread([fifo] {
      const int descriptor = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      WriteAll(descriptor, 1000, 'a');
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(getpid(), SIGTERM);
      pause();
    }).detach();
    ReadFailure failure;
    const auto bytes = platform::ReadWholeFile("share.dat", platform::kAnySize, failure);
    std::_Exit(!bytes && failure == ReadFailure{.error = EINTR} ? kStoppedByTheClose : 1);
  };
  EXPECT_EXIT(readUntilTheClose(), ::testing::ExitedWithCode(kStoppedByTheClose), "");
}

}  // namespace
