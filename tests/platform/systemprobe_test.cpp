/*
 * Tests that cpuinfo and meminfo text, passed in as strings, is parsed into processor, clock and
 * memory values, then runs the probes against the live machine. The parsers take text rather than
 * paths, so each case fixes exactly what the kernel reports.
 */
#include "platform/SystemProbe.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemProbeTest, ReadsTheFirstProcessor) {
  // The second processor block's vendor "Other" must not replace the first's.
  const char* cpuinfo =
      "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i5 CPU\n"
      "flags\t\t: fpu mmx sse sse2 3dnowprefetch\n\nprocessor\t: 1\nvendor_id\t: Other\n";
  auto cpu = platform::ParseCpuInfo(cpuinfo);
  EXPECT_EQ(cpu.vendor, "GenuineIntel");
  EXPECT_EQ(cpu.brand, "Intel(R) Core(TM) i5 CPU");
  EXPECT_TRUE(cpu.mmx && cpu.sse && cpu.sse2);
  // Flags match whole words only, so "3dnowprefetch" sets neither 3DNow! field.
  EXPECT_FALSE(cpu.amd3dnow || cpu.amd3dnowExt) << "3dnowprefetch is not 3DNow!";
  // Single spaces around the colon parse like tabs, and a missing model name leaves the brand
  // empty.
  auto bare = platform::ParseCpuInfo("processor : 0\nvendor_id : AuthenticAMD\nflags : 3dnow 3dnowext\n");
  EXPECT_EQ(bare.brand, "");
  EXPECT_TRUE(bare.amd3dnow && bare.amd3dnowExt);
}

// The clock as the kernel gives it, in Hz: the frequency driver's base
// frequency first, then its highest, then the "cpu MHz" of /proc/cpuinfo.
TEST(SystemProbeTest, TakesTheRatedClockFromTheKernel) {
  const auto cpu =
      platform::ParseCpuInfo("processor\t: 0\ncpu MHz\t\t: 2593.906\n\nprocessor\t: 1\ncpu MHz : 800.000\n");
  EXPECT_DOUBLE_EQ(cpu.clockHz, 2593.906e6);
  // The driver's files give kHz: the base of 2100000 kHz becomes 2.1e9 Hz, chosen over the
  // highest.
  EXPECT_DOUBLE_EQ(platform::RatedClockHz("2100000\n", "4700000\n", cpu.clockHz), 2100000e3);
  EXPECT_DOUBLE_EQ(platform::RatedClockHz("", "3600000\n", cpu.clockHz), 3600000e3);
  EXPECT_DOUBLE_EQ(platform::RatedClockHz("", "", cpu.clockHz), 2593.906e6);
  EXPECT_EQ(platform::ParseCpuInfo("processor : 0\nvendor_id : ARM\n").clockHz, 0.0) << "no clock given";
}

TEST(SystemProbeTest, ReadsMemoryAndTheAddressSpace) {
  auto memory = platform::ParseMemory(
      "MemTotal:       8000 kB\nMemFree:   1000 kB\nMemAvailable:   3000 kB\nCommitLimit: 5000 kB\n"
      "Committed_AS: 1500 kB\n",
      "Name:\ttest\nVmSize:\t    2048 kB\n", 1u << 30);
  EXPECT_EQ(memory.totalPhysical, 8000u * 1024);
  EXPECT_EQ(memory.availablePhysical, 3000u * 1024);
  EXPECT_EQ(memory.commitLimit, 5000u * 1024);
  // Commit still available is CommitLimit minus Committed_AS: 5000 − 1500 = 3500 kB.
  EXPECT_EQ(memory.commitAvailable, 3500u * 1024);
  EXPECT_EQ(memory.totalVirtual, 1u << 30);
  // The free address space is the given 1 GiB minus the process's VmSize of 2048 kB.
  EXPECT_EQ(memory.availableVirtual, (1u << 30) - 2048u * 1024);
  EXPECT_EQ(platform::ParseMemory("MemTotal: 10 kB\nMemFree: 4 kB\n", "", 0).availablePhysical, 4096u)
      << "older kernels have no MemAvailable";
}

TEST(SystemProbeTest, ProbesThisMachine) {
  EXPECT_EQ(platform::ProbeOs().name, "Linux");
  EXPECT_GT(platform::ProbeMemory().totalPhysical, 0u);
  EXPECT_GT(platform::ProbeDiskFree("."), 0u);
  // A path that does not exist reports 0 bytes free.
  EXPECT_EQ(platform::ProbeDiskFree("/no/such/folder"), 0u);
}

}  // namespace
