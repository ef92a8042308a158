#include "platform/audio/MidiSynth.h"

#include <fcntl.h>
#include <fluidsynth.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "platform/Diagnostics.h"
#include "platform/FileRead.h"
#include "platform/Harness.h"
#include "platform/Thread.h"
#include "platform/audio/Mixer.h"

namespace platform::audio {
namespace {

constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::vector<std::uint8_t> ShortBytes(DWORD message) {
  const std::uint8_t status = message & 0xFF;
  const int size = status >= 0xF0 ? 3 : ((status & 0xE0) == 0xC0 ? 2 : 3);
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(message >> (8 * i)));
  return bytes;
}

// What every synth of one SoundFont is made from. Shared with the thread
// that loads a spare, which may outlive the synth it loads for.
class SynthRecipe {
 public:
  explicit SynthRecipe(std::string soundFont) : m_settings(new_fluid_settings()), m_soundFont(std::move(soundFont)) {
    fluid_settings_setnum(m_settings, "synth.sample-rate", kMixRate);
    fluid_settings_setnum(m_settings, "synth.gain", 0.5);
  }
  ~SynthRecipe() { delete_fluid_settings(m_settings); }
  SynthRecipe(const SynthRecipe&) = delete;
  SynthRecipe& operator=(const SynthRecipe&) = delete;

  // FluidSynth opens the file it is named as any file is opened, so that a
  // FIFO there would hold it for ever: it is named the plain file the
  // player's own open took instead.
  // Why it is not loaded, when it is not, in the words of the log.
  fluid_synth_t* MakeLoaded(std::string* why = nullptr) const {
    ReadFailure failure;
    const int file = OpenPlainDescriptor(m_soundFont, O_RDONLY, {}, &failure);
    if (file < 0) {
      if (why) *why = ReadFailureText(failure);
      return nullptr;
    }
    const std::string opened = "/proc/self/fd/" + std::to_string(file);
    fluid_synth_t* synth = new_fluid_synth(m_settings);
    if (synth && fluid_synth_sfload(synth, opened.c_str(), 1) == FLUID_FAILED) {
      delete_fluid_synth(synth);
      synth = nullptr;
      if (why) *why = "is no SoundFont FluidSynth can read";
    }
    close(file);
    return synth;
  }

 private:
  fluid_settings_t* m_settings;
  std::string m_soundFont;
};

class FluidSynth final : public MidiSynth {
 public:
  // How long the end waits for a spare still loading: a SoundFont on a file
  // system that has stopped answering must not hold the player's end.
  static constexpr std::chrono::seconds kSpareEndLimit{2};

  // A loader still loading after the wait is left running, and counted so:
  // the process then ends without the destructors it could still be inside of.
  ~FluidSynth() override {
    if (m_spare.valid() && m_spare.wait_for(kSpareEndLimit) == std::future_status::ready) {
      Delete(m_spare.get());
    } else if (m_spare.valid()) {
      Diagnostic("the spare synthesizer's loader did not end and is left running");
      CountThreadLeftRunning();
    }
    Delete(m_synth);
  }

  bool Load(const std::string& soundFont, std::string& why) {
    m_recipe = std::make_shared<const SynthRecipe>(soundFont);
    m_synth = m_recipe->MakeLoaded(&why);
    if (m_synth) PrepareSpare();
    return m_synth != nullptr;
  }

  void ShortMessage(DWORD message) override {
    m_used = true;
    const int channel = message & 0x0F, data1 = message >> 8 & 0x7F, data2 = message >> 16 & 0x7F;
    switch (message & 0xF0) {
      case 0x80:
        fluid_synth_noteoff(m_synth, channel, data1);
        break;
      case 0x90:
        fluid_synth_noteon(m_synth, channel, data1, data2);
        break;
      case 0xA0:
        fluid_synth_key_pressure(m_synth, channel, data1, data2);
        break;
      case 0xB0:
        fluid_synth_cc(m_synth, channel, data1, data2);
        break;
      case 0xC0:
        fluid_synth_program_change(m_synth, channel, data1);
        break;
      case 0xD0:
        fluid_synth_channel_pressure(m_synth, channel, data1);
        break;
      case 0xE0:
        fluid_synth_pitch_bend(m_synth, channel, data1 | data2 << 7);
        break;
      default:
        break;
    }
  }
  void LongMessage(std::span<const std::uint8_t> message) override {
    if (message.size() < 2 || message[0] != 0xF0) return;
    m_used = true;
    auto body = message.subspan(1);
    if (body.back() == 0xF7) body = body.first(body.size() - 1);
    fluid_synth_sysex(m_synth, reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()), nullptr,
                      nullptr, nullptr, 0);
  }
  void AllNotesOff() override { fluid_synth_all_notes_off(m_synth, -1); }
  // FluidSynth's own reset leaves its reverb and chorus ringing, and its
  // blocks where they were: a used synth is swapped for a new one, loaded
  // beforehand on a thread of its own so that a tune starts without delay.
  void Reset() override {
    if (!m_used) return;
    fluid_synth_t* fresh = m_spare.valid() ? m_spare.get() : m_recipe->MakeLoaded();
    if (!fresh) return;
    Delete(std::exchange(m_synth, fresh));
    m_used = false;
    PrepareSpare();
  }
  void Render(float* out, int frames) override {
    m_used = true;
    m_scratch.assign(static_cast<size_t>(frames) * 2, 0.0f);
    fluid_synth_write_float(m_synth, frames, m_scratch.data(), 0, 2, m_scratch.data(), 1, 2);
    for (size_t i = 0; i < m_scratch.size(); ++i) out[i] += m_scratch[i];
  }

 private:
  // The spare comes through a future from a detached loader, so that a
  // process ending at once (a lost display, a thread left stuck) leaves no
  // ended thread unjoined behind it.
  void PrepareSpare() {
    auto loaded = std::make_shared<std::promise<fluid_synth_t*>>();
    m_spare = loaded->get_future();
    std::thread([recipe = m_recipe, loaded] { loaded->set_value(recipe->MakeLoaded()); }).detach();
  }
  static void Delete(fluid_synth_t* synth) {
    if (synth) delete_fluid_synth(synth);
  }

  std::shared_ptr<const SynthRecipe> m_recipe;
  fluid_synth_t* m_synth = nullptr;
  std::future<fluid_synth_t*> m_spare;
  bool m_used = false;  // something was played or rendered since it was made
  std::vector<float> m_scratch;
};

struct SynthChoice {
  std::mutex mutex;
  std::shared_ptr<MidiSynth> forTesting;
  std::shared_ptr<MidiSynth> fluid;  // started once, kept for every later tune
  bool fluidTried = false;
  std::string problem;
} choice;

}  // namespace

void RecordingSynth::ShortMessage(DWORD message) {
  std::lock_guard lock(m_mutex);
  m_events.push_back({m_frame, ShortBytes(message)});
}

void RecordingSynth::LongMessage(std::span<const std::uint8_t> message) {
  std::lock_guard lock(m_mutex);
  m_events.push_back({m_frame, {message.begin(), message.end()}});
}

void RecordingSynth::AllNotesOff() {
  std::lock_guard lock(m_mutex);
  m_events.push_back({m_frame, {}});
}

void RecordingSynth::Render(float*, int frames) {
  std::lock_guard lock(m_mutex);
  m_frame += frames;
}

std::vector<RecordingSynth::Event> RecordingSynth::Events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

std::int64_t RecordingSynth::Frame() const {
  std::lock_guard lock(m_mutex);
  return m_frame;
}

std::shared_ptr<MidiSynth> MakeFluidSynth(const std::string& soundFont, std::string& problem) {
  // FluidSynth's own messages would go to the terminal; our log says what matters.
  for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
  auto synth = std::make_shared<FluidSynth>();
  std::string why;
  if (!synth->Load(soundFont, why)) {
    problem = "FluidSynth cannot load the SoundFont " + soundFont + ": " + why;
    return nullptr;
  }
  return synth;
}

std::shared_ptr<MidiSynth> StreamSynth() {
  std::lock_guard lock(choice.mutex);
  if (choice.forTesting) return choice.forTesting;
  if (Harness().headless) return std::make_shared<SilentSynth>();
  if (!choice.fluidTried) {
    choice.fluidTried = true;
    const std::string& soundFont = Harness().soundFont.empty() ? kDefaultSoundFont : Harness().soundFont;
    choice.fluid = MakeFluidSynth(soundFont, choice.problem);
  }
  if (choice.fluid) return choice.fluid;
  return std::make_shared<SilentSynth>();
}

void EndStreamSynth() {
  std::shared_ptr<MidiSynth> kept;
  {
    std::lock_guard lock(choice.mutex);
    kept = std::exchange(choice.fluid, nullptr);
    choice.fluidTried = false;
  }
  // Let go outside the lock: its end may wait for its spare.
}

std::string TakeSynthProblem() {
  std::lock_guard lock(choice.mutex);
  return std::exchange(choice.problem, {});
}

void SetStreamSynthForTesting(std::shared_ptr<MidiSynth> synth) {
  std::lock_guard lock(choice.mutex);
  choice.forTesting = std::move(synth);
}

}  // namespace platform::audio
