// The player closed while its game thread is held where it cannot end: a
// bitmap of the stage that does not arrive, as on a network share that hangs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "LiveWindowRun.h"

namespace e2e {
namespace {

// The close gives the game thread its time and then leaves it running. The
// player then ends as it stands, with the close's status: the thread may
// still use all that an orderly end would release, and here it does, as the
// bitmap it waited for arrives while the player ends.
TEST_F(LiveWindowRun, AGameThreadThatCannotEndIsLeftWithAllItUses) {
  const fs::path spark = project / "bmp/effect/Spark.bmp";
  const std::string sparkBytes = Read("bmp/effect/Spark.bmp");
  ASSERT_FALSE(sparkBytes.empty());
  fs::remove(spark);
  ASSERT_EQ(mkfifo(spark.c_str(), 0600), 0);
  // Its open waits as on a share that does not answer (elsewhere the player
  // refuses a FIFO at once).
  env["ZANDREL_FAIL"] = "hang:bmp\\effect\\Spark.bmp";

  // The stage named on the command line: its first frame loads its bitmaps.
  Start("data\\stg4\\s01-1.stg4");
  ASSERT_TRUE(WaitUntil([&] { return AThreadBlocksIn("wait_for_partner"); }, Millis(30000))) << Read("Report_Game.txt");
  EXPECT_EQ(Frames(), 0);

  kill(child, SIGTERM);
  // The player may end as soon as it has said so.
  const auto leftRunning = [&] {
    return Read("Report_Game.txt").find("did not end and is left running") != std::string::npos;
  };
  WaitUntil(leftRunning, Millis(30000));
  ASSERT_TRUE(leftRunning()) << Read("Report_Game.txt");
  // The bitmap arrives: the writer finds the player's reader while it still runs.
  std::signal(SIGPIPE, SIG_IGN);  // the player may end between the open and the write
  if (const int writer = open(spark.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0) {
    [[maybe_unused]] const ssize_t written = write(writer, sparkBytes.data(), sparkBytes.size());
    close(writer);
  }

  EXPECT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_EQ(Read("stderr.txt").find("Sanitizer"), std::string::npos) << Read("stderr.txt");
  const std::string report = Read("Report_Game.txt");
  EXPECT_NE(report.find("a thread is left running: the player ends without releasing what it may still use"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace e2e
