#pragma once
// The program's one mixer with nothing left to play, before the test and
// again after it: what the sounds of an earlier test left fading out is
// mixed away unheard, so that no test hears another's sounds in its renders.
// A fixture declares it before the sounds it makes, which go first.
#include <cstdint>
#include <vector>

#include "platform/audio/Mixer.h"

namespace testsupport {

class SilentMixer {
 public:
  SilentMixer() { PlayOut(); }
  ~SilentMixer() { PlayOut(); }
  SilentMixer(const SilentMixer&) = delete;
  SilentMixer& operator=(const SilentMixer&) = delete;

 private:
  static void PlayOut() {
    std::vector<std::int16_t> frames(512 * platform::audio::kMixChannels);
    while (platform::audio::TheMixer().PlayingOut()) platform::audio::TheMixer().Render(frames);
  }
};

}  // namespace testsupport
