#pragma once
// What the system report tells about this machine, read from Linux: uname,
// /proc/cpuinfo, cpufreq, /proc/meminfo, /proc/self/status and statvfs. The
// parsers take the files' text so that they can be tried on any machine's.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

struct OsProbe {
  std::string name;     // "Linux"
  std::string release;  // the kernel release, "6.1.0-18-amd64"
  int build = 0;        // the kernel's build number, the "#1" of its version
};
OsProbe ProbeOs();

struct CpuProbe {
  std::string vendor;  // "GenuineIntel", "AuthenticAMD"
  std::string brand;   // the model name; empty when the processor gives none
  bool mmx = false, sse = false, sse2 = false, amd3dnowExt = false, amd3dnow = false;
  double clockHz = 0;  // the rated clock; 0 when the kernel does not tell it
};
// The first processor of a /proc/cpuinfo text.
CpuProbe ParseCpuInfo(std::string_view cpuinfo);
// The first processor, its clock from the frequency driver when there is one.
CpuProbe ProbeCpu();
// The rated clock in Hz: the frequency driver's base frequency, else its
// highest one (both in kHz, empty when the driver has none), else the "cpu MHz"
// of /proc/cpuinfo, which without a frequency driver is the rate the kernel
// measured at boot.
double RatedClockHz(std::string_view baseKhz, std::string_view maxKhz, double cpuinfoHz);

struct MemoryProbe {
  std::uint64_t totalPhysical = 0, availablePhysical = 0;
  std::uint64_t commitLimit = 0, commitAvailable = 0;
  std::uint64_t totalVirtual = 0, availableVirtual = 0;  // this process's address space
};
MemoryProbe ParseMemory(std::string_view meminfo, std::string_view selfStatus, std::uint64_t addressSpace);
MemoryProbe ProbeMemory();

// Bytes the user may still write in the folder; 0 when it cannot be told.
std::uint64_t ProbeDiskFree(const std::filesystem::path& folder);

}  // namespace platform
