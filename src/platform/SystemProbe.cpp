/*
 * Reads the running Linux system for the report: each Probe function gathers raw text from /proc
 * or sysfs, or calls uname, getrlimit or statvfs, and the parsers walk that text as "key : value"
 * lines through ForEachField. ProbeCpu takes the first processor's fields, then lets RatedClockHz
 * replace the clock with the frequency driver's rating. ProbeMemory sizes the address space first,
 * and ParseMemory subtracts use from each limit, clamping at zero. No state is kept between calls.
 */
#include "platform/SystemProbe.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// A file that cannot be opened gives an empty string, which the parsers read as having no fields,
// leaving every probe value at its default.
std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A trailing carriage return is stripped too, so "model name\t: X\r" gives the key "model name"
// and the value "X".
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Calls visit(key, value) for each "key : value" line, until it returns false.
template <typename Visit>
void ForEachField(std::string_view text, Visit visit) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line needs no newline: npos empties the text, and the loop ends after visiting it.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t colon = line.find(':');
    // A blank line trims to an empty key with an empty value, which ParseCpuInfo takes as the end
    // of the first processor.
    if (colon == std::string_view::npos) {
      if (!visit(Trimmed(line), std::string_view())) return;
      continue;
    }
    if (!visit(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)))) return;
  }
}

// Whole words only, so "sse" is not found inside "sse2", nor "3dnow" inside "3dnowext".
bool HasWord(std::string_view words, std::string_view word) {
  std::istringstream in{std::string(words)};
  for (std::string each; in >> each;) {
    if (each == word) return true;
  }
  return false;
}

// A "kB" field of /proc/meminfo or /proc/self/status, in bytes.
std::uint64_t Kilobytes(std::string_view value) {
  // strtoull stops at the space before "kB": "2048 kB" gives 2048 × 1024 = 2097152 bytes; text
  // with no leading number gives 0.
  return std::strtoull(std::string(value).c_str(), nullptr, 10) * 1024;
}

}  // namespace

OsProbe ProbeOs() {
  OsProbe os;
  utsname names{};
  if (uname(&names) != 0) return os;
  os.name = names.sysname;
  os.release = names.release;
  // A version of "#1 SMP ..." gives build 1, since atoi stops at the first non-digit.
  if (names.version[0] == '#') os.build = std::atoi(names.version + 1);
  return os;
}

CpuProbe ParseCpuInfo(std::string_view cpuinfo) {
  CpuProbe cpu;
  ForEachField(cpuinfo, [&](std::string_view key, std::string_view value) {
    if (key.empty()) return false;  // the blank line after the first processor
    if (key == "vendor_id") cpu.vendor = value;
    if (key == "model name") cpu.brand = value;
    // "2400.000" gives 2.4e9 Hz; a negative reading is clamped to 0.
    if (key == "cpu MHz") cpu.clockHz = std::max(0.0, std::strtod(std::string(value).c_str(), nullptr) * 1e6);
    if (key == "flags") {
      cpu.mmx = HasWord(value, "mmx");
      cpu.sse = HasWord(value, "sse");
      cpu.sse2 = HasWord(value, "sse2");
      cpu.amd3dnowExt = HasWord(value, "3dnowext");
      cpu.amd3dnow = HasWord(value, "3dnow");
    }
    return true;
  });
  return cpu;
}

// The kernel knows the clock: reading it costs nothing, where measuring it
// would hold start-up.
CpuProbe ProbeCpu() {
  CpuProbe cpu = ParseCpuInfo(ReadFile("/proc/cpuinfo"));
  cpu.clockHz = RatedClockHz(ReadFile("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency"),
                             ReadFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"), cpu.clockHz);
  return cpu;
}

double RatedClockHz(std::string_view baseKhz, std::string_view maxKhz, double cpuinfoHz) {
  for (std::string_view khz : {baseKhz, maxKhz}) {
    // "3600000\n" gives 3600000 kHz, that is 3.6e9 Hz; an empty or zero file falls through to the
    // next source.
    const double value = std::strtod(std::string(khz).c_str(), nullptr);
    if (value > 0) return value * 1000;
  }
  return cpuinfoHz;
}

MemoryProbe ParseMemory(std::string_view meminfo, std::string_view selfStatus, std::uint64_t addressSpace) {
  MemoryProbe memory;
  std::uint64_t memFree = 0, committed = 0;
  bool available = false;
  ForEachField(meminfo, [&](std::string_view key, std::string_view value) {
    if (key == "MemTotal") memory.totalPhysical = Kilobytes(value);
    if (key == "MemFree") memFree = Kilobytes(value);
    if (key == "MemAvailable") {
      memory.availablePhysical = Kilobytes(value);
      available = true;
    }
    if (key == "CommitLimit") memory.commitLimit = Kilobytes(value);
    if (key == "Committed_AS") committed = Kilobytes(value);
    return true;
  });
  // Without a MemAvailable line, MemFree stands in.
  if (!available) memory.availablePhysical = memFree;
  // Committed_AS can exceed CommitLimit under overcommit; clamping keeps the unsigned subtraction
  // from wrapping.
  memory.commitAvailable = memory.commitLimit > committed ? memory.commitLimit - committed : 0;
  memory.totalVirtual = addressSpace;
  ForEachField(selfStatus, [&](std::string_view key, std::string_view value) {
    if (key != "VmSize") return true;
    std::uint64_t used = Kilobytes(value);
    memory.availableVirtual = addressSpace > used ? addressSpace - used : 0;
    // The scan stops at VmSize; without that line availableVirtual stays 0.
    return false;
  });
  return memory;
}

MemoryProbe ProbeMemory() {
  // The user half of a 48-bit address space, unless a limit is set.
  std::uint64_t addressSpace = sizeof(void*) == 8 ? (std::uint64_t{1} << 47) : (std::uint64_t{1} << 31);
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < addressSpace) {
    addressSpace = limit.rlim_cur;
  }
  return ParseMemory(ReadFile("/proc/meminfo"), ReadFile("/proc/self/status"), addressSpace);
}

std::uint64_t ProbeDiskFree(const std::filesystem::path& folder) {
  struct statvfs stats {};
  if (statvfs(folder.c_str(), &stats) != 0) return 0;
  // f_bavail counts the blocks left to unprivileged users, in units of f_frsize.
  return static_cast<std::uint64_t>(stats.f_bavail) * stats.f_frsize;
}

}  // namespace platform
