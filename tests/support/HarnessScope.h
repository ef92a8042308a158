#pragma once
// The harness settings of a run with none of its variables set, before the
// test and again after it however the test ends, so no test depends on the
// settings an earlier one left; Use() sets others for the rest of the test.
#include "platform/Harness.h"

namespace testsupport {

class HarnessScope {
 public:
  HarnessScope() { platform::SetHarnessForTesting({}); }
  explicit HarnessScope(const platform::HarnessSettings& settings) { Use(settings); }
  ~HarnessScope() { platform::SetHarnessForTesting({}); }
  HarnessScope(const HarnessScope&) = delete;
  HarnessScope& operator=(const HarnessScope&) = delete;

  void Use(const platform::HarnessSettings& settings) { platform::SetHarnessForTesting(settings); }
};

}  // namespace testsupport
