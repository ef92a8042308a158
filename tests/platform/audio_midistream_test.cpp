/*
 * Drives the emulated midiStream calls against a RecordingSynth, which logs each message it
 * receives with the mix frame it arrived at. Time moves only as the mixer renders, so each test
 * queues a header of events, renders frames and then checks the recorded frames, the header flags
 * and the callbacks posted to a thread. A stream opens paused and plays nothing until restarted.
 * Tests that need thread callbacks close the fixture's stream and reopen it. The FluidSynth tests
 * check that unusable SoundFonts are refused with a reason.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

#include "platform/Messages.h"
#include "platform/audio/MidiStream.h"
#include "platform/audio/MidiSynth.h"
#include "platform/audio_fixtures.h"
#include "support/FifoOpen.h"
#include "support/SilentMixer.h"
#include "support/TempDir.h"

using namespace audiotest;
using platform::audio::RecordingSynth;

namespace {

// A stream on a recording synth, with its callbacks collected by a thread of the test's.
class MidiStreamTest : public ::testing::Test {
 protected:
  testsupport::SilentMixer silent;
  // An event with empty bytes is an all-notes-off, so NoteFrames leaves it out and counts only
  // real messages.
  std::shared_ptr<RecordingSynth> synth = std::make_shared<RecordingSynth>();
  HMIDISTRM stream = nullptr;
  std::vector<char> data = std::vector<char>(256);
  MIDIHDR header;

  void SetUp() override {
    // Installed before the open so the stream plays into this synth; TearDown clears it again.
    platform::audio::SetStreamSynthForTesting(synth);
    UINT device = MIDI_MAPPER;
    ASSERT_EQ(midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(data.size());
  }
  void TearDown() override {
    // The reset comes before the close because a stream with a queued buffer refuses to close with
    // MIDIERR_STILLPLAYING.
    midiOutReset(stream);
    midiStreamClose(stream);
    platform::audio::SetStreamSynthForTesting(nullptr);
  }
  // Each event is three words: delta ticks, stream id and the event word, which holds the type and
  // flags in its high byte and the message in its low 24 bits. The 256-byte buffer holds up to 64
  // words.
  void Record(std::initializer_list<DWORD> words) {
    std::memcpy(data.data(), words.begin(), words.size() * sizeof(DWORD));
    header.dwBytesRecorded = static_cast<DWORD>(words.size() * sizeof(DWORD));
  }
  std::vector<std::int64_t> NoteFrames() {
    std::vector<std::int64_t> frames;
    for (auto& e : synth->Events())
      if (!e.bytes.empty()) frames.push_back(e.frame);
    return frames;
  }
};

TEST_F(MidiStreamTest, TicksBecomeExactFramesUnderTempoAndSmpteDivisions) {
  MIDIPROPTIMEDIV timeDiv;
  timeDiv.dwTimeDiv = 96;
  ASSERT_EQ(midiStreamProperty(stream, &timeDiv, MIDIPROP_SET | MIDIPROP_TIMEDIV), MMSYSERR_NOERROR);
  // 96 ticks at 0.5 s a quarter, a tempo of 0.25 s, 96 ticks more, then 1 tick (114.84375 frames) four times.
  Record({0,  0, 0x00403C90, 96, 0, 0x00003C80, 0, 0, MEVT_TEMPO << 24 | 250000,
          96, 0, 0x00403E90, 1,  0, 0x90,       1, 0, 0x90,
          1,  0, 0x90,       1,  0, 0x90});
  ASSERT_EQ(midiOutPrepareHeader(stream, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(midiStreamOut(stream, &header, sizeof header), MMSYSERR_NOERROR);
  RenderStereo(1000);
  EXPECT_TRUE(NoteFrames().empty()) << "a stream opens paused";
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  for (int i = 0; i < 40; ++i) RenderStereo(1000);
  // At 96 ticks a quarter and the default 0.5 s a quarter, 96 ticks are 22050 frames. After the
  // tempo event, 96 ticks are 11025 frames. One tick is then 114.84375 frames, and the running
  // sums 114.8, 229.7, 344.5 and 459.4 truncate to the frames below. Rounding each tick on its own
  // would drift to 456 instead. The first 1000 frames pass while the stream is paused.
  const std::int64_t start = 1000, third = start + 22050 + 11025;
  EXPECT_EQ(NoteFrames(), (std::vector<std::int64_t>{start, start + 22050, third, third + 114, third + 229, third + 344,
                                                     third + 459}));
  EXPECT_EQ(synth->Events()[0].bytes, (std::vector<std::uint8_t>{0x90, 0x3C, 0x40}));
  EXPECT_EQ(header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);

  // The high byte 0xE7 is -25 as a signed byte, meaning 25 frames a second, and 0x28 is 40 ticks a
  // frame. So 1000 ticks are one second, or 44100 mix frames after the queueing.
  timeDiv.dwTimeDiv = 0xE728;  // 25 frames a second, 40 ticks a frame
  ASSERT_EQ(midiStreamProperty(stream, &timeDiv, MIDIPROP_SET | MIDIPROP_TIMEDIV), MMSYSERR_NOERROR);
  Record({1000, 0, 0x90});
  ASSERT_EQ(midiStreamOut(stream, &header, sizeof header), MMSYSERR_NOERROR);
  const std::int64_t queuedAt = synth->Frame();
  RenderStereo(45000);
  EXPECT_EQ(NoteFrames().back(), queuedAt + 44100);
}

TEST_F(MidiStreamTest, CallbacksReachTheThreadAfterTheirBufferIsDone) {
  midiOutReset(stream);
  midiStreamClose(stream);
  std::atomic<DWORD> threadId{0};
  std::vector<MSG> received;
  std::thread callbacks([&] {
    threadId = GetCurrentThreadId();
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
      if (msg.message == MM_MOM_POSITIONCB) {
        EXPECT_FALSE(reinterpret_cast<MIDIHDR*>(msg.lParam)->dwFlags & MHDR_INQUEUE);
      }
      received.push_back(msg);
    }
  });
  while (threadId == 0 || !PostThreadMessage(threadId, WM_APP, 0, 0)) std::this_thread::yield();
  UINT device = MIDI_MAPPER;
  ASSERT_EQ(midiStreamOpen(&stream, &device, 1, threadId, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  HMIDISTRM second = nullptr;
  // Only one stream may be open at a time.
  EXPECT_EQ(midiStreamOpen(&second, &device, 1, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);

  // The second event carries MEVT_F_CALLBACK, so playing it posts MM_MOM_POSITIONCB. Its triple
  // starts at byte 12, which dwOffset reports.
  Record({0, 0, 0x90, 0, 0, MEVT_F_CALLBACK | 0x80});
  EXPECT_EQ(midiStreamOut(stream, &header, sizeof header), MIDIERR_UNPREPARED);
  midiOutPrepareHeader(stream, &header, sizeof header);
  ASSERT_EQ(midiStreamOut(stream, &header, sizeof header), MMSYSERR_NOERROR);
  // A header still in the queue cannot be queued again, closed over or unprepared.
  EXPECT_EQ(midiStreamOut(stream, &header, sizeof header), MIDIERR_STILLPLAYING);
  EXPECT_EQ(midiStreamClose(stream), MIDIERR_STILLPLAYING);
  EXPECT_EQ(midiOutUnprepareHeader(stream, &header, sizeof header), MIDIERR_STILLPLAYING);
  midiStreamRestart(stream);
  // Every event is at tick 0, so 16 frames are enough to play the buffer and return it.
  RenderStereo(16);
  EXPECT_EQ(platform::audio::QueuedStreamBuffers(stream), 0);
  PostThreadMessage(threadId, WM_QUIT, 0, 0);
  callbacks.join();
  // The messages are WM_APP, the position callback, and MM_MOM_DONE once the buffer comes back.
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[1].message, MM_MOM_POSITIONCB);
  EXPECT_EQ(received[1].lParam, reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(header.dwOffset, 12u);
  EXPECT_EQ(received[2].message, MM_MOM_DONE);
}

// A looping song that takes no time (set-up events only) plays a pass or two
// a block and lets the mix go on; it used to hold the mix for as long as its
// player kept queueing it again, every other sound with it.
TEST_F(MidiStreamTest, ALoopingSongThatTakesNoTimeLetsTheMixGoOn) {
  midiOutReset(stream);
  midiStreamClose(stream);
  std::atomic<DWORD> threadId{0};
  std::atomic<bool> looping{true};
  std::thread player([&] {
    threadId = GetCurrentThreadId();
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0))
      if (msg.message == MM_MOM_POSITIONCB && looping) midiStreamOut(stream, &header, sizeof header);
  });
  while (threadId == 0 || !PostThreadMessage(threadId, WM_APP, 0, 0)) std::this_thread::yield();
  UINT device = MIDI_MAPPER;
  ASSERT_EQ(midiStreamOpen(&stream, &device, 1, threadId, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  // The word is controller 7 on channel 0 with value 0x64, and its only delta is 0, so one pass
  // takes no mix time.
  Record({0, 0, MEVT_F_CALLBACK | 0x0064'07B0});  // a volume controller at tick 0, then the song's end
  midiOutPrepareHeader(stream, &header, sizeof header);
  midiStreamOut(stream, &header, sizeof header);
  midiStreamRestart(stream);
  constexpr int kBlocks = 4;
  // Rendering runs on its own thread with a 10-second limit, so a mix that never returns fails the
  // test instead of hanging it.
  auto mixed = std::async(std::launch::async, [] {
    for (int i = 0; i < kBlocks; ++i) RenderStereo(1024);
  });
  const bool inTime = mixed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  looping = false;  // lets a mix that is still held end
  mixed.wait();
  PostThreadMessage(threadId, WM_QUIT, 0, 0);
  player.join();
  EXPECT_TRUE(inTime) << "the mix was held by the song";
  const auto passes = NoteFrames().size();
  EXPECT_GE(passes, 1u);
  // At most two passes a block are allowed, so requeueing cannot spin inside one render.
  EXPECT_LE(passes, 2u * kBlocks);
}

TEST_F(MidiStreamTest, StopReturnsBuffersAndLetsNotesGo) {
  // The note-off lies 176400 ticks away, so after 100 frames the buffer is still queued when Stop
  // is called.
  Record({0, 0, 0x90, 44100 * 4, 0, 0x80});
  midiOutPrepareHeader(stream, &header, sizeof header);
  midiStreamOut(stream, &header, sizeof header);
  midiStreamRestart(stream);
  RenderStereo(100);
  ASSERT_EQ(platform::audio::QueuedStreamBuffers(stream), 1);
  EXPECT_EQ(midiStreamStop(stream), MMSYSERR_NOERROR);
  EXPECT_EQ(platform::audio::QueuedStreamBuffers(stream), 0);
  EXPECT_EQ(header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
  // The synth receives the note-on and the all-notes-off that Stop sends.
  ASSERT_EQ(synth->Events().size(), 2u);
  EXPECT_TRUE(synth->Events()[1].bytes.empty()) << "all notes off";
  EXPECT_EQ(midiStreamClose(stream), MMSYSERR_NOERROR);
  EXPECT_EQ(midiStreamRestart(stream), MMSYSERR_INVALHANDLE) << "a closed handle is refused, not followed";
  // -1 marks a handle the stream table no longer knows.
  EXPECT_EQ(platform::audio::QueuedStreamBuffers(stream), -1);
}

}  // namespace

namespace {

// A FIFO named as the SoundFont holds nothing in its open: FluidSynth is not
// started on it, and the problem names it.
TEST(FluidSynthLoad, AFifoAsTheSoundFontIsRefusedWithoutWaiting) {
  testsupport::TempDir dir;
  const std::filesystem::path fifo = dir / "font.sf2";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading blocks until a writer appears, so a loader that opened it before
  // checking would hang. The helper reports whether the call returned.
  const auto loading = testsupport::OpenBesideFifo(fifo, [&] {
    std::string problem;
    const bool made = platform::audio::MakeFluidSynth(fifo.string(), problem) != nullptr;
    return std::make_pair(made, problem);
  });
  ASSERT_TRUE(loading.answered) << "held in the SoundFont's open";
  EXPECT_EQ(loading.result,
            std::make_pair(false, "FluidSynth cannot load the SoundFont " + fifo.string() + ": is not a regular file"));
}

// A SoundFont that cannot be loaded is told with the reason, as every other file.
TEST(FluidSynthLoad, ARefusedSoundFontIsToldWithItsReason) {
  testsupport::TempDir dir;
  dir.Write("text.sf2", "RIFF but no SoundFont at all");
  std::filesystem::create_directory(dir / "folder.sf2");
  const struct {
    const char* name;
    std::string reason;
  } cases[] = {
      {"missing.sf2", std::string("cannot be read: ") + std::strerror(ENOENT)},
      {"folder.sf2", "is a folder"},
      {"text.sf2", "is no SoundFont FluidSynth can read"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_EQ(platform::audio::MakeFluidSynth((dir / c.name).string(), problem), nullptr) << c.name;
    // Every problem reads "FluidSynth cannot load the SoundFont <path>: <reason>".
    EXPECT_EQ(problem, "FluidSynth cannot load the SoundFont " + (dir / c.name).string() + ": " + c.reason);
  }
}

}  // namespace
