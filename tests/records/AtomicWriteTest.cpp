// The one writer of record files: saves through symbolic links, failures in
// the log, and the temporary files of saves cut short.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordTestSupport.h"
#include "records/RecordIo.h"
#include "support/ChildProcess.h"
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
// the reason in errno and in one log line naming the file, and nothing changes.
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
    errno = 0;
    EXPECT_FALSE(WriteFileAtomically(c.path, kNew)) << c.path;
    EXPECT_EQ(errno, c.reason) << c.path;
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
  }
  EXPECT_EQ(fs::read_symlink(dir / "a.dat"), "b.dat");
  EXPECT_EQ(fs::read_symlink(dir / "b.dat"), "a.dat");
  EXPECT_EQ(Names(""), (std::vector<std::string>{"a.dat", "b.dat", "taken.dat"}));
}

std::string TempName(pid_t writer, const char* salt) {
  return ".zandrel-tmp-" + std::to_string(writer) + "-" + salt + ".tmp";
}

// Temporary files of a writer that has ended go, in the folder and the
// folders in it; those of a running writer, and names only alike, stay.
TEST_F(AtomicWrite, TemporaryFilesOfEndedWritersAreRemoved) {
  const pid_t ended = testsupport::EndedProcessId();
  const std::string left = TempName(ended, "0badf00d"), leftDeeper = "story/" + TempName(ended, "00c0ffee");
  const std::vector<std::string> kept{TempName(getpid(), "12345678"), TempName(ended, "xyz"),
                                      TempName(ended, "0badf00d") + ".bak", "Option.dat"};
  for (const std::string& name : kept) dir.Write("user_data/" + name, "kept");
  dir.Write("user_data/" + left, "half a save");
  dir.Write("user_data/" + leftDeeper, "half a save");
  RemoveAbandonedTempFiles("user_data");
  EXPECT_FALSE(fs::exists(dir / "user_data" / left));
  EXPECT_FALSE(fs::exists(dir / "user_data" / leftDeeper));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / "user_data" / name)) << name;
  EXPECT_EQ(log.Lines().size(), 2u);
}

}  // namespace
