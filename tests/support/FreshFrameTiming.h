#pragma once
// The program's frame timing as it is before the first frame, before the test
// and again after it: frames paced on an injected clock leave no window start
// in that clock's time for the next test, whose real-clock frames would wait
// for it.
#include "library/util/FrameTiming.h"

namespace testsupport {

class FreshFrameTiming {
 public:
  FreshFrameTiming() { GameTiming() = FrameTiming{}; }
  ~FreshFrameTiming() { GameTiming() = FrameTiming{}; }
  FreshFrameTiming(const FreshFrameTiming&) = delete;
  FreshFrameTiming& operator=(const FreshFrameTiming&) = delete;
};

}  // namespace testsupport
