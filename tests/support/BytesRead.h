#pragma once
// How many bytes a process has read through read(2) and its kin so far (rchar
// of /proc/PID/io): what a test counts to tell that a file was refused unread.
#include <sys/types.h>

#include <fstream>
#include <string>

namespace testsupport {

// Of the process `pid` (this one when 0); -1 when the count cannot be had.
inline long long BytesRead(pid_t pid = 0) {
  std::ifstream io(pid ? "/proc/" + std::to_string(pid) + "/io" : std::string("/proc/self/io"));
  for (std::string key; io >> key;) {
    long long count = -1;
    if (key == "rchar:" && io >> count) return count;
  }
  return -1;
}

}  // namespace testsupport
