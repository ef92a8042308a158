// The one writer of record files: saves through symbolic links, failures in
// the log, and the temporary files of saves cut short.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "RecordTestSupport.h"
#include "library/util/FileFailure.h"
#include "platform/MainThread.h"
#include "records/RecordIo.h"
#include "support/ChildProcess.h"
#include "support/PseudoTerminal.h"
#include "support/SocketFile.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> kNew{'n', 'e', 'w'};

class AtomicWrite : public ::testing::Test {
 protected:
  testsupport::TempDir dir{true};
  recordtest::LogCapture log;

  // The names of the files in a folder of the test's own.
  std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The link stays a link; the file it ends at, through any number of links,
// holds the new bytes, and no temporary file is left beside it.
TEST_F(AtomicWrite, ALinkedFileIsReplacedWhereTheLinkLeads) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it names
    const char* target;                                      // where the bytes land
    bool targetThere;
  } cases[] = {
      {"one link to another folder", {{"save/Option.dat", "../kept/real.dat"}}, "kept/real.dat", true},
      {"a chain of links",
       {{"save/Option.dat", "chain.dat"}, {"save/chain.dat", "../kept/real.dat"}},
       "kept/real.dat",
       true},
      {"an absolute link", {{"save/Option.dat", (dir / "kept/real.dat").string()}}, "kept/real.dat", true},
      {"a link to a file not there yet", {{"save/Option.dat", "../kept/new.dat"}}, "kept/new.dat", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "save");
    fs::remove_all(dir / "kept");
    fs::create_directories(dir / "save");
    if (c.targetThere) dir.Write(c.target, "old");
    fs::create_directories(dir / "kept");
    for (const auto& [link, names] : c.links) fs::create_symlink(names, dir / link);
    ASSERT_TRUE(WriteFileAtomically("save\\Option.dat", kNew));
    EXPECT_TRUE(fs::is_symlink(dir / "save/Option.dat"));
    EXPECT_EQ(fs::read_symlink(dir / "save/Option.dat"), c.links.front().second);
    EXPECT_FALSE(fs::is_symlink(dir / c.target));
    EXPECT_EQ(dir.Read(c.target), "new");
    EXPECT_EQ(Names("kept"), std::vector<std::string>{fs::path(c.target).filename().string()});
  }
  EXPECT_TRUE(log.Lines().empty());
}

// Links that go round, and a folder in the file's place: the write fails with
// the system's reason, told in one log line naming the file, and nothing changes.
TEST_F(AtomicWrite, AFailedWriteIsLoggedWithTheFileAndTheReason) {
  fs::create_symlink("b.dat", dir / "a.dat");
  fs::create_symlink("a.dat", dir / "b.dat");
  fs::create_directories(dir / "taken.dat");
  const struct {
    const char* path;
    int reason;
    const char* line;
  } cases[] = {{"a.dat", ELOOP, "a.dat: cannot be written: Too many levels of symbolic links"},
               {"taken.dat", EISDIR, "taken.dat: cannot be written: Is a directory"}};
  for (const auto& c : cases) {
    log.Clear();
    EXPECT_FALSE(WriteFileAtomically(c.path, kNew)) << c.path;
    EXPECT_EQ(LastWriteFailure().error, c.reason) << c.path;
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
  }
  EXPECT_EQ(fs::read_symlink(dir / "a.dat"), "b.dat");
  EXPECT_EQ(fs::read_symlink(dir / "b.dat"), "a.dat");
  EXPECT_EQ(Names(""), (std::vector<std::string>{"a.dat", "b.dat", "taken.dat"}));
}

// What stands at a path, told by its type, and the device it is if it is one.
struct Node {
  fs::file_type type;
  dev_t device;
  bool operator==(const Node&) const = default;
};
void PrintTo(const Node& node, std::ostream* out) {
  *out << "type " << static_cast<int>(node.type) << ", device " << node.device;
}
Node NodeAt(const fs::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return {fs::file_type::not_found, 0};
  return {fs::symlink_status(path).type(), S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? info.st_rdev : 0};
}

// A node no save may replace or write into (a FIFO would wait for a reader,
// a socket takes no file), itself or at the end of a link, a link the system
// resolves through /proc as it does /dev/stdout included: the write is refused
// at once with its kind as the reason, and the node stays what it was.
TEST_F(AtomicWrite, ANodeThatIsNeitherAFileNorACharacterDeviceIsRefusedAndKept) {
  fs::create_directories(dir / "nodes");
  ASSERT_EQ(mkfifo((dir / "nodes/pipe").c_str(), 0600), 0);
  testsupport::BindSocket(dir / "nodes/socket");
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const std::string pipeEnd = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
  fs::create_symlink("nodes/pipe", dir / "ToPipe.dat");
  fs::create_symlink("nodes/socket", dir / "ToSocket.dat");
  fs::create_symlink(pipeEnd, dir / "ToStdout.dat");
  const struct {
    const char* path;
    fs::path node;
    NodeRefusal reason;
    const char* line;
  } cases[] = {
      {"nodes\\pipe", dir / "nodes/pipe", NodeRefusal::kFifo, "nodes\\pipe: cannot be written: Is a named pipe (FIFO)"},
      {"ToPipe.dat", dir / "nodes/pipe", NodeRefusal::kFifo, "ToPipe.dat: cannot be written: Is a named pipe (FIFO)"},
      {"ToStdout.dat", pipeEnd, NodeRefusal::kFifo, "ToStdout.dat: cannot be written: Is a named pipe (FIFO)"},
      {"nodes\\socket", dir / "nodes/socket", NodeRefusal::kSocket, "nodes\\socket: cannot be written: Is a socket"},
      {"ToSocket.dat", dir / "nodes/socket", NodeRefusal::kSocket, "ToSocket.dat: cannot be written: Is a socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Node before = NodeAt(c.node);
    log.Clear();
    EXPECT_FALSE(WriteFileAtomically(c.path, kNew));
    EXPECT_EQ(LastWriteFailure().node, c.reason);
    EXPECT_EQ(LastWriteFailure().error, 0);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(NodeAt(c.node), before);
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_EQ(Names("nodes"), (std::vector<std::string>{"pipe", "socket"}));
}

// A character device, itself or at the end of a link, takes the bytes in
// place, as a plain write would, and stays the device it was.
TEST_F(AtomicWrite, ACharacterDeviceTakesTheBytesInPlace) {
  testsupport::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened()) << std::strerror(errno);
  const std::string device = terminal.Path();
  fs::create_symlink(device, dir / "ToTty.dat");
  const Node before = NodeAt(device);
  for (const std::string& path : {device, std::string("ToTty.dat")}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(WriteFileAtomically(path, kNew)) << WriteFailureText(LastWriteFailure());
    EXPECT_EQ(terminal.Received(kNew.size()), "new");
    EXPECT_EQ(NodeAt(device), before);
  }
  EXPECT_TRUE(log.Lines().empty());
}

// A save far larger than a terminal holds at once. Its bytes are the
// numbers 0 to 250 over and over, so that a piece lost or sent twice shows.
std::vector<std::uint8_t> LargeSave() {
  std::vector<std::uint8_t> bytes(64 * 1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

// A terminal whose other end reads slowly, a little at a time, fills up again
// and again: the save waits for it each time and is written whole.
TEST_F(AtomicWrite, ACharacterDeviceThatReadsSlowlyTakesTheWholeSave) {
  testsupport::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened()) << std::strerror(errno);
  const std::vector<std::uint8_t> save = LargeSave();
  auto writing = std::async(std::launch::async, [&] { return WriteFileAtomically(terminal.Path(), save); });
  std::string received;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (received.size() < save.size() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string got = terminal.ReceivedNow(512);
    // A save that has given up sends nothing more.
    if (got.empty() && writing.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
    received += got;
  }
  EXPECT_TRUE(writing.get()) << WriteFailureText(LastWriteFailure());
  EXPECT_EQ(received, std::string(save.begin(), save.end()));
  EXPECT_TRUE(log.Lines().empty());
}

// A terminal whose other end never reads: the save gives up within a few
// seconds, and says that part of it went out.
TEST_F(AtomicWrite, ACharacterDeviceThatNeverReadsIsToldAsPartlyWritten) {
  testsupport::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened()) << std::strerror(errno);
  const std::vector<std::uint8_t> save = LargeSave();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WriteFileAtomically(terminal.Path(), save));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  const WriteFailure failure = LastWriteFailure();
  EXPECT_EQ(failure.error, EAGAIN);
  EXPECT_GT(failure.written, 0u);
  EXPECT_LT(failure.written, save.size());
  EXPECT_EQ(failure.total, save.size());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], terminal.Path() + ": cannot be written: " + std::strerror(EAGAIN) +
                                " (partly written: " + std::to_string(failure.written) + " of 65536 bytes)");
  EXPECT_EQ(terminal.Received(failure.written, 5).size(), failure.written);
}

// A save into a device that takes nothing stops once the player is asked to
// close. One on another thread stops at once (a signal counts from its
// coming), not only once its thread is told to end: run on to the device's
// bound meanwhile, it would be told as the device's failure, not the close's.
TEST_F(AtomicWrite, ASaveOnAnotherThreadIntoAStalledDeviceIsStoppedByACloseAsked) {
  testsupport::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened()) << std::strerror(errno);
  SetSaveCloseCheck([] { return true; });
  const auto start = std::chrono::steady_clock::now();
  const WriteFailure failure = std::async(std::launch::async, [&] {
                                 EXPECT_FALSE(WriteFileAtomically(terminal.Path(), LargeSave()));
                                 return LastWriteFailure();
                               }).get();
  SetSaveCloseCheck(nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(failure.stoppedByClose);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], terminal.Path() + ": cannot be written: stopped as the player closes (partly written: " +
                                std::to_string(failure.written) + " of 65536 bytes)");
}

// On the window thread a save only looks whether a close was asked or the
// desktop's close waits: it serves no turn, which could end the window in the
// middle of a save made at its close, and leaves the desktop's close queued
// for the window's own turn.
TEST_F(AtomicWrite, ASaveOnTheWindowThreadLooksForACloseWithoutServingIt) {
  testsupport::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened()) << std::strerror(errno);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  int turns = 0;
  const platform::TurnRegistration turn = platform::RegisterTurnTask([&turns] { ++turns; });
  bool closeAsked = true;
  SetSaveCloseCheck([&closeAsked] { return closeAsked; });
  EXPECT_FALSE(WriteFileAtomically(terminal.Path(), LargeSave()));
  const bool stoppedByTheCloseAsked = LastWriteFailure().stoppedByClose;
  closeAsked = false;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(WriteFileAtomically(terminal.Path(), LargeSave()));
  const bool stoppedByTheDesktopsClose = LastWriteFailure().stoppedByClose;
  const bool quitStillQueued = SDL_HasEvent(SDL_QUIT);
  SetSaveCloseCheck(nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  EXPECT_TRUE(stoppedByTheCloseAsked);
  EXPECT_TRUE(stoppedByTheDesktopsClose);
  EXPECT_TRUE(quitStillQueued);
  EXPECT_EQ(turns, 0);
}

// Device nodes made here with mknod (a right the test may not have), as a
// user makes one to throw saves away: the null device's number is written to
// and stays a device, a block device is refused and kept.
TEST_F(AtomicWrite, DeviceNodesMadeHereAreWrittenToOrRefused) {
  fs::create_directories(dir / "nodes");
  if (mknod((dir / "nodes/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "device nodes cannot be made here: " << std::strerror(errno);
  ASSERT_EQ(mknod((dir / "nodes/disk").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0) << std::strerror(errno);
  fs::create_symlink("nodes/null", dir / "ToNull.dat");
  fs::create_symlink("nodes/disk", dir / "ToDisk.dat");
  const Node null = NodeAt(dir / "nodes/null"), disk = NodeAt(dir / "nodes/disk");
  for (const char* path : {"nodes\\null", "ToNull.dat"}) EXPECT_TRUE(WriteFileAtomically(path, kNew)) << path;
  for (const char* path : {"nodes\\disk", "ToDisk.dat"}) {
    EXPECT_FALSE(WriteFileAtomically(path, kNew)) << path;
    EXPECT_EQ(LastWriteFailure().node, NodeRefusal::kBlockDevice) << path;
  }
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"nodes\\disk: cannot be written: Is a block device",
                                                   "ToDisk.dat: cannot be written: Is a block device"}));
  EXPECT_EQ(NodeAt(dir / "nodes/null"), null);
  EXPECT_EQ(NodeAt(dir / "nodes/disk"), disk);
  EXPECT_EQ(Names("nodes"), (std::vector<std::string>{"disk", "null"}));
}

std::string TempName(pid_t writer, const char* salt) {
  return ".zandrel-tmp-" + std::to_string(writer) + "-" + salt + ".tmp";
}

// Temporary files of a writer that has ended go, in the folder and the
// folders in it; those of a running writer, and names only alike, stay.
TEST_F(AtomicWrite, TemporaryFilesOfEndedWritersAreRemoved) {
  const pid_t ended = testsupport::EndedProcessId();
  const std::string left = TempName(ended, "0badf00d"), leftDeeper = "story/" + TempName(ended, "00c0ffee");
  // Process ids beyond any int, as a hostile name may hold, name no writer.
  const std::vector<std::string> kept{TempName(getpid(), "12345678"),
                                      TempName(ended, "xyz"),
                                      TempName(ended, "0badf00d") + ".bak",
                                      "Option.dat",
                                      ".zandrel-tmp-99999999999999999999999-0badf00d.tmp",
                                      ".zandrel-tmp-4294967297-0badf00d.tmp"};
  for (const std::string& name : kept) dir.Write("user_data/" + name, "kept");
  dir.Write("user_data/" + left, "half a save");
  dir.Write("user_data/" + leftDeeper, "half a save");
  RemoveAbandonedTempFiles("user_data");
  EXPECT_FALSE(fs::exists(dir / "user_data" / left));
  EXPECT_FALSE(fs::exists(dir / "user_data" / leftDeeper));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / "user_data" / name)) << name;
  EXPECT_EQ(log.Lines().size(), 2u);
}

// A save through a link writes its temporary file where the link leads: the
// sweep looks beside the file a link leads to, and inside a folder a link
// leads to, with the same care for running writers and names only alike.
TEST_F(AtomicWrite, TemporaryFilesWhereLinksLeadAreRemoved) {
  const pid_t ended = testsupport::EndedProcessId();
  dir.Write("shared/options.dat", "options");
  fs::create_directories(dir / "replays");
  fs::create_directories(dir / "user_data");
  fs::create_symlink("../shared/options.dat", dir / "user_data/Option.dat");
  fs::create_symlink(dir / "replays", dir / "user_data/rpl4");
  const std::vector<std::string> left{"shared/" + TempName(ended, "0badf00d"),
                                      "replays/" + TempName(ended, "00c0ffee")};
  const std::vector<std::string> kept{"shared/" + TempName(getpid(), "12345678"),
                                      "shared/" + TempName(ended, "0badf00d") + ".bak", "shared/options.dat"};
  for (const std::string& name : left) dir.Write(name, "half a save");
  for (const std::string& name : kept) dir.Write(name, "kept");
  RemoveAbandonedTempFiles("user_data");
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_EQ(log.Lines().size(), 2u);
}

// A linked user_data (a relative link), whose options are a link up and over
// to a shared folder: the save puts its temporary where the system resolves
// that, and the sweep finds one left there. A link bearing a temporary's name
// is no temporary of a save: it stays, as does what it leads to.
TEST_F(AtomicWrite, TemporaryFilesBehindALinkedFolderAreRemoved) {
  const pid_t ended = testsupport::EndedProcessId();
  dir.Write("real/shared/Option.dat", "options");
  dir.Write("real/kept.dat", "kept");
  fs::create_directories(dir / "real/ud");
  fs::create_symlink("real/ud", dir / "user_data");
  fs::create_symlink("../shared/Option.dat", dir / "real/ud/Option.dat");
  ASSERT_TRUE(WriteFileAtomically("user_data\\Option.dat", kNew));
  EXPECT_EQ(dir.Read("real/shared/Option.dat"), "new");
  const std::string left = "real/shared/" + TempName(ended, "0badf00d");
  const std::string namedLikeOne = "real/ud/" + TempName(ended, "00c0ffee");
  dir.Write(left, "half a save");
  fs::create_symlink("../kept.dat", dir / namedLikeOne);
  RemoveAbandonedTempFiles("user_data");
  EXPECT_FALSE(fs::exists(dir / left));
  EXPECT_TRUE(fs::is_symlink(dir / namedLikeOne));
  EXPECT_EQ(dir.Read("real/kept.dat"), "kept");
  EXPECT_EQ(log.Lines().size(), 1u);
}

// Links inside a linked folder are followed as a save follows them, each real
// folder once: user_data/rpl4 leads to X/rpl4, which holds a folder, a replay
// linked on to Y and a link back up to X. The temporaries that saves cut short
// left in X/rpl4/sub and beside Y/a.rpl are removed.
TEST_F(AtomicWrite, TemporaryFilesBelowLinkedFoldersAreRemoved) {
  const pid_t ended = testsupport::EndedProcessId();
  fs::create_directories(dir / "X/rpl4/sub");
  fs::create_directories(dir / "user_data");
  dir.Write("Y/a.rpl", "replay");
  fs::create_symlink("../X/rpl4", dir / "user_data/rpl4");
  fs::create_symlink("../../Y/a.rpl", dir / "X/rpl4/a.rpl4_696");
  fs::create_symlink("..", dir / "X/rpl4/up");
  const std::vector<std::string> left{"X/rpl4/sub/" + TempName(ended, "0badf00d"), "Y/" + TempName(ended, "00c0ffee")};
  for (const std::string& name : left) dir.Write(name, "half a save");
  RemoveAbandonedTempFiles("user_data");
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(dir / name)) << name;
  EXPECT_EQ(dir.Read("Y/a.rpl"), "replay");
  EXPECT_EQ(log.Lines().size(), 2u);
}

}  // namespace
