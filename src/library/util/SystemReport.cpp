/*
 * Gathers host facts through the platform probes and formats them as report lines for the log.
 * Each Report function probes, builds a vector of lines and hands it to WriteLines, which logs the
 * lines one by one. The Get functions fill Windows-shaped records (MEMORYSTATUS, CpuRecord, DWORD
 * megabytes) from the probes, and GetOsName reports one fixed version number instead of a probed
 * one. The display reports choose their lines by back end: DirectDraw gets memory and refresh
 * rate, and Direct3D gets a block per adapter.
 */
#include "library/util/SystemReport.h"

#include "library/util/Convert.h"
#include "library/util/Log.h"
#include "library/util/Text.h"
#include "platform/HostPath.h"
#include "platform/SystemProbe.h"

namespace {

// The version GetOsName hands back and IsWinVerOrLater compares against; nothing probed changes
// it.
constexpr int kWindowsMajor = 6;
constexpr int kWindowsMinor = 1;
constexpr int kPlatformNt = 2;

// Binary megabytes. For example, 3221225472 bytes gives 3072.0.
double Megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

std::string Line(const char* format, ...) ZANDREL_PRINTF(1, 2);
// printf-style formatting into a new string; ZANDREL_PRINTF lets the compiler check the arguments
// against the format.
std::string Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StrFormatV(format, args);
  va_end(args);
  return text;
}

// Only a failure to log the first line gives 0. Later failures are ignored and still give 1, and
// an empty list gives 1.
int WriteLines(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!ReportLogText(lines[i]) && i == 0) return 0;
  }
  return 1;
}

// Adds nothing when the probe gave no answer for this acceleration.
void AddAccelerationLine(std::vector<std::string>& lines, const char* label, std::optional<bool> value) {
  static const std::string yes = Sjis("○"), no = Sjis("×");
  if (value) lines.push_back(std::string(label) + " : " + (*value ? yes : no));
}

void AddAdapterLines(std::vector<std::string>& lines, const platform::DisplayAdapter& adapter, int index, bool detail) {
  // Devices are numbered from 0, the adapter's place in DisplayInfo::adapters.
  static const std::string device = Sjis("---デバイス%d");
  lines.push_back(Line(device.c_str(), index));
  if (!adapter.chipType.empty()) lines.push_back("Destination : " + adapter.chipType);
  if (!adapter.displayMemory.empty()) lines.push_back("VRAM : " + adapter.displayMemory);
  const auto& version = adapter.driverVersion;
  lines.push_back(Line("Driver : %s %1d.%02d.%04d.%04d", adapter.driverName.c_str(), version[0], version[1], version[2],
                       version[3]));
  lines.push_back("DDI : " + adapter.ddiVersion);
  lines.push_back(Line("TextureMaxSize : (%d,%d)", adapter.maxTextureWidth, adapter.maxTextureHeight));
  lines.push_back(Line("TextureMaxBlend : (%d,%d)", adapter.maxTextureBlendStages, adapter.maxSimultaneousTextures));
  // The tab-indented capability dump and the format table appear only in the detailed report; the
  // plain capability lines always appear.
  if (detail) {
    for (const std::string& field : adapter.capabilityDump) lines.push_back("\t" + field);
  }
  lines.insert(lines.end(), adapter.capabilities.begin(), adapter.capabilities.end());
  if (detail) lines.insert(lines.end(), adapter.formatTable.begin(), adapter.formatTable.end());
  AddAccelerationLine(lines, "DirectDraw", adapter.directDrawAcceleration);
  AddAccelerationLine(lines, "Direct3D", adapter.direct3DAcceleration);
  AddAccelerationLine(lines, "AGP", adapter.agp);
}

std::vector<std::string> DxDiagLines(const platform::DisplayInfo& display, bool detail) {
  std::vector<std::string> lines;
  if (!display.directXVersion.empty()) lines.push_back(display.directXVersion);
  // Shifts by 20 for whole megabytes, dropping the rest. For example, 268435456 bytes gives 256MB.
  lines.push_back(Line("TextureMem : %dMB", static_cast<int>(display.textureMemory >> 20)));
  for (size_t i = 0; i < display.adapters.size(); ++i) {
    AddAdapterLines(lines, display.adapters[i], static_cast<int>(i), detail);
  }
  return lines;
}

}  // namespace

std::vector<std::string> SystemReportLines(const SystemFacts& facts) {
  const MEMORYSTATUS& memory = facts.memory;
  // The clock is divided down to MHz before it is turned into an int. For example, 3.2e9 Hz prints
  // as 3200.
  return {
      "OS : " + facts.os,
      Line("CPU : %s %s %d", facts.cpu.vendor.c_str(), facts.cpu.brand.c_str(), DoubleToInt(facts.cpu.clock / 1000000)),
      Line("Mem Total : %.3fMB", Megabytes(memory.dwTotalPhys)),
      Line("Mem Free : %3.fMB", Megabytes(memory.dwAvailPhys)),
      Line("Vir Total : %.3fMB", Megabytes(memory.dwTotalVirtual)),
      Line("Vir Free : %3.fMB", Megabytes(memory.dwAvailVirtual)),
      Line("HD Free : %3.fMB", Megabytes(facts.diskFree)),
  };
}

std::vector<std::string> DisplayReportLines(const platform::DisplayInfo& display, bool detail) {
  std::vector<std::string> lines{display.windowed ? "Mode : Window" : "Mode : Fullscreen",
                                 Line("Bpp : %d", display.bpp)};
  // A back end other than DirectDraw or Direct3D leaves only the mode and Bpp lines.
  if (display.backEnd == platform::DisplayBackEnd::DirectDraw) {
    lines.push_back(Line("VRAM Total : %.3fMB", Megabytes(display.videoMemoryTotal)));
    lines.push_back(Line("VRAM Free : %.3fMB", Megabytes(display.videoMemoryFree)));
    lines.push_back(Line("RR : %u", display.refreshRate));
  } else if (display.backEnd == platform::DisplayBackEnd::Direct3D) {
    std::vector<std::string> block = DxDiagLines(display, detail);
    lines.insert(lines.end(), block.begin(), block.end());
  }
  return lines;
}

int ReportSystemInfo() {
  SystemFacts facts;
  GetOsName(&facts.os, nullptr, nullptr);
  GetMemoryStatus(facts.memory);
  facts.diskFree = GetDiskFree(nullptr);
  GetCpuName(facts.cpu);
  return WriteLines(SystemReportLines(facts));
}

// Any non-zero detail asks for the detailed adapter lines.
int ReportDisplayInfo(int detail) { return WriteLines(DisplayReportLines(platform::ProbeDisplay(), detail != 0)); }

int ReportDxDiag(int detail) {
  platform::DisplayInfo display = platform::ProbeDisplay();
  // Without a Direct3D back end there is no adapter block to write, so it returns 0 and logs
  // nothing.
  if (display.backEnd != platform::DisplayBackEnd::Direct3D) return 0;
  return WriteLines(DxDiagLines(display, detail != 0));
}

void GetOsName(std::string* text, int* major, int* minor) {
  // Major and minor are always the fixed constants; only the text comes from the OS probe.
  if (major) *major = kWindowsMajor;
  if (minor) *minor = kWindowsMinor;
  if (!text) return;
  platform::OsProbe os = platform::ProbeOs();
  StrFormat(*text, "%s %s PID %d Build %d", os.name.c_str(), os.release.c_str(), kPlatformNt, os.build);
}

// Compares against the fixed 6.1 from GetOsName. For example, (5,1) and (6,1) give true, and (6,2)
// gives false.
bool IsWinVerOrLater(int major, int minor) {
  int systemMajor = 0, systemMinor = 0;
  GetOsName(nullptr, &systemMajor, &systemMinor);
  return systemMajor > major || (systemMajor == major && systemMinor >= minor);
}

void GetMemoryStatus(MEMORYSTATUS& status) {
  platform::MemoryProbe probe = platform::ProbeMemory();
  // Zeroed first so fields without a probe value, such as the load when the total is 0, read as 0.
  status = MEMORYSTATUS{};
  status.dwLength = sizeof(MEMORYSTATUS);
  status.dwTotalPhys = probe.totalPhysical;
  status.dwAvailPhys = probe.availablePhysical;
  if (probe.totalPhysical > 0) {
    // Percentage of physical memory in use. For example, 2048 available of 8192 total gives 100 -
    // 25 = 75.
    status.dwMemoryLoad = static_cast<DWORD>(100 - probe.availablePhysical * 100 / probe.totalPhysical);
  }
  status.dwTotalPageFile = probe.commitLimit;
  status.dwAvailPageFile = probe.commitAvailable;
  status.dwTotalVirtual = probe.totalVirtual;
  status.dwAvailVirtual = probe.availableVirtual;
}

void GetCpuName(CpuRecord& record) {
  platform::CpuProbe cpu = platform::ProbeCpu();
  // The clock comes from a second probe through GetCpuClock.
  record = CpuRecord{cpu.brand, cpu.vendor, cpu.mmx, cpu.sse, cpu.sse2, cpu.amd3dnow, cpu.amd3dnowExt, GetCpuClock()};
}

double GetCpuClock() { return platform::ProbeCpu().clockHz; }

std::uint64_t GetDiskFree(const char* folder) {
  std::filesystem::path host = folder ? platform::ToHostPath(folder) : std::filesystem::path();
  // No folder, or one that maps to an empty host path, measures the working folder.
  std::uint64_t bytes = platform::ProbeDiskFree(host.empty() ? "." : host);
  // Capped at 2147483647 bytes. For example, 5 GiB free reports 2147483647.
  return bytes < 2147483647u ? bytes : 2147483647u;
}

void GetVramMB(DWORD* total, DWORD* free) {
  platform::DisplayInfo display = platform::ProbeDisplay();
  // Without any display back end both sizes are 0; otherwise they are whole megabytes of the
  // probed totals.
  bool present = display.backEnd != platform::DisplayBackEnd::None;
  if (total) *total = present ? static_cast<DWORD>(display.videoMemoryTotal >> 20) : 0;
  if (free) *free = present ? static_cast<DWORD>(display.videoMemoryFree >> 20) : 0;
}

int GetDdiVersion() {
  platform::DisplayInfo display = platform::ProbeDisplay();
  // 99999 stands for "unknown" both here and when no digits were read.
  if (display.adapters.empty()) return 99999;
  int version = 0;
  for (char digit : display.adapters.front().ddiVersion) {
    // Reads the leading digits of the first adapter's DDI text and stops at the first non-digit or
    // once five significant digits are in. For example, "9.0" gives 9 and "123456" gives 12345.
    if (digit < '0' || digit > '9' || version > 9999) break;
    version = version * 10 + (digit - '0');
  }
  // A text that starts with a non-digit, or is all zeros, also reports 99999.
  return version == 0 ? 99999 : version;
}
