/*
 * Drives cBgmPlayer against a recording MIDI synth and a headless harness whose trace file lists
 * each music and sound request. SetBgmFile sorts an entry into ogg or MIDI by its extension and
 * writes the name into the ogg and midi arrays the player was given. PlayBgm loads the ogg name
 * first and falls back to the MIDI one. Init must come after SetUp has installed the synth and
 * harness, and UnInit in TearDown runs before they are reset. MIDI playback shows in the synth's
 * recorded events, ogg playback in the loudness of the rendered mix.
 */
#include <gtest/gtest.h>

#include "library/sound/Bgm.h"
#include "library/sound/Sound.h"
#include "library/util/Log.h"
#include "library/util/Text.h"
#include "platform/Harness.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/MidiSynth.h"
#include "platform/audio_fixtures.h"
#include "support/SilentMixer.h"
#include "support/TempDir.h"

using namespace audiotest;

namespace {

class BgmTest : public ::testing::Test {
 protected:
  testsupport::SilentMixer silent;
  testsupport::TempDir dir{true};
  // Records each MIDI event it is sent, so an empty event list shows that no MIDI tune played.
  std::shared_ptr<platform::audio::RecordingSynth> synth = std::make_shared<platform::audio::RecordingSynth>();
  // The player reads and writes these arrays in place: SetBgmFile rewrites their entries, and
  // names assigned here after Init are what PlayBgm loads.
  std::array<std::string, 5> ogg = DefaultBgmOgg, midi = DefaultBgmMid;
  cBgmPlayer player;

  void SetUp() override {
    platform::HarnessSettings settings;
    settings.headless = true;
    // Every PlayBgm and StopBgm call appends a line to this file, which Trace() reads back.
    settings.trace = (dir / "trace.txt").string();
    platform::SetHarnessForTesting(settings);
    platform::audio::SetStreamSynthForTesting(synth);
    ASSERT_EQ(ReportInit("Report_Game.txt"), 1);
    dir.Write("bgm/Title.ogg", EncodeOgg(44100, 1, 4410));
    // One note held 0x60 = 96 ticks at 96 ticks a beat, so at the default half second a beat the
    // tune lasts half a second.
    dir.Write("bgm/Stage.mid", Smf(0, 1, 96, Track(Bytes({0, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0, 0xFF, 0x2F, 0}))));
    // An unknown extension with contents that are not Ogg, used for the fallback test.
    dir.Write("bgm/Odd.xyz", "neither");
  }
  void TearDown() override {
    // The player is shut down before the synth and harness it used are reset.
    player.UnInit();
    platform::audio::SetStreamSynthForTesting(nullptr);
    platform::SetHarnessForTesting({});
  }
  std::string Trace() { return dir.Read("trace.txt"); }
};

TEST_F(BgmTest, FileNamesDecideTheEntryType) {
  // Before Init the player is off: SetBgmFile still returns 1 but leaves the arrays alone.
  EXPECT_EQ(player.SetBgmFile(0, "x.ogg"), 1) << "off: nothing changes";
  ASSERT_EQ(player.Init(1, ogg, midi, 5), 1);
  struct Case {
    std::string path;
    int result, type;
    std::string oggName, midiName;
  } cases[] = {
      {"bgm\\Title.xyz", 0, BGMTYPE_NONE, "bgm\\Title.xyz", "bgm\\Title.xyz"},
      {"a.MID", 1, BGMTYPE_MID, "bgm\\Title.xyz", "a.mid"},
      {"b.OGG", 1, BGMTYPE_OGG, "b.OGG", "a.mid"},
      {"c.Mid", 0, BGMTYPE_NONE, "c.Mid", "c.Mid"},
      {"bgm\\noext", 0, BGMTYPE_NONE, "", ""},
  };
  // The cases run in order on entry 2, so each row's expected names build on the row before. An
  // accepted .MID or .OGG name replaces only its own array's entry, a refused extension writes the
  // path into both, and a path without an extension empties both. The MIDI name is stored
  // lowercased while the ogg name keeps its case, and mixed-case .Mid is refused like an unknown
  // extension.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(player.SetBgmFile(2, c.path), c.result);
    EXPECT_EQ(player.EntryType(2), c.type);
    EXPECT_EQ(ogg[2], c.oggName);
    EXPECT_EQ(midi[2], c.midiName);
  }
}

TEST_F(BgmTest, OggFirstThenMidiForUnknownExtensions) {
  ASSERT_EQ(player.Init(1, ogg, midi, 5), 1);
  player.SetBgmFile(0, "bgm\\Odd.xyz");
  EXPECT_EQ(player.PlayBgm(0, 0, 1, 1), 0) << "not ogg, and MIDI takes only .mid";
  // A failed play leaves no current entry and no type on channel 0.
  EXPECT_EQ(player.CurrentEntry(), -1);
  EXPECT_EQ(player.ChannelType(0), 0);
  EXPECT_NE(dir.Read("Report_Game.txt").find("Ogg bgm\\Odd.xyz: not an Ogg Vorbis file"), std::string::npos);

  ogg[1] = "bgm\\Title.ogg";  // a type 0 entry whose ogg loads: the MIDI name is never tried
  midi[1] = "bgm\\Stage.mid";
  // The third argument is the loop flag, as the trace's loop field shows; the last one asks for a
  // forced restart.
  EXPECT_EQ(player.PlayBgm(0, 1, 1, 0), 1);
  EXPECT_EQ(player.ChannelType(0), BGMTYPE_OGG);
  RenderStereo(4096);
  EXPECT_TRUE(synth->Events().empty());

  ogg[2] = "bgm\\missing.ogg";
  midi[2] = "bgm\\Stage.mid";
  // The ogg file does not exist, so the MIDI name of the same entry is played.
  EXPECT_EQ(player.PlayBgm(0, 2, 0, 0), 1);
  EXPECT_EQ(player.ChannelType(0), BGMTYPE_MID);
  RenderStereo(512);
  EXPECT_FALSE(synth->Events().empty()) << "the MIDI tune plays";
  // Each PlayBgm call leaves one line, the failed one included, naming the entry, the loop flag,
  // and the type and file that played.
  EXPECT_EQ(Trace(),
            "music play 0 loop 1 none\nmusic play 1 loop 1 ogg bgm\\Title.ogg\n"
            "music play 2 loop 0 mid bgm\\Stage.mid\n");
}

TEST_F(BgmTest, TheCurrentEntryRestartsOnlyWhenForced) {
  ASSERT_EQ(player.Init(1, ogg, midi, 5), 1);
  player.SetBgmFile(4, "bgm\\Stage.mid");
  ASSERT_EQ(player.PlayBgm(0, 4, 0, 0), 1);
  // A tenth of a second: the note is on, and the tune (half a second) has not
  // ended, so no stop from the player's thread can come in between.
  RenderStereo(4410);
  const size_t played = synth->Events().size();
  ASSERT_EQ(played, 1u);
  // The same entry, not forced, while it still plays: no new note reaches the synth.
  EXPECT_EQ(player.PlayBgm(0, 4, 0, 0), 1);
  RenderStereo(512);
  EXPECT_EQ(synth->Events().size(), played) << "not restarted";
  EXPECT_EQ(player.PlayBgm(0, 4, 0, 1), 1);
  RenderStereo(512);
  EXPECT_GT(synth->Events().size(), played) << "forced: from the start";

  // The file is missing, so the play fails. Writing the file afterwards and asking again succeeds,
  // so the failed entry was not kept as the current one.
  player.SetBgmFile(3, "bgm\\Gone.mid");
  EXPECT_EQ(player.PlayBgm(0, 3, 0, 0), 0);
  dir.Write("bgm/Gone.mid", dir.Read("bgm/Stage.mid"));
  EXPECT_EQ(player.PlayBgm(0, 3, 0, 0), 1) << "after a failure the same entry is tried again";
}

TEST_F(BgmTest, AnOggTuneStopsTheMidiOneAndStopEndsBoth) {
  ASSERT_EQ(player.Init(1, ogg, midi, 5), 1);
  player.SetBgmFile(4, "bgm\\Stage.mid");
  player.SetBgmFile(0, "bgm\\Title.ogg");
  player.PlayBgm(0, 4, 1, 1);
  RenderStereo(512);
  // The event list is read right at the switch, before any more mixing.
  player.PlayBgm(0, 0, 1, 1);
  const size_t atSwitch = synth->Events().size();
  EXPECT_TRUE(synth->Events().back().bytes.empty()) << "the MIDI tune let its notes go";
  auto sound = RenderLeft(4096);
  EXPECT_GT(Loudest(sound, 0, 4096), 10000);
  EXPECT_EQ(synth->Events().size(), atSwitch) << "the MIDI tune stays stopped";
  player.StopBgm();
  // Samples within the stop ramp may still sound; all later ones must be zero.
  EXPECT_EQ(Loudest(RenderLeft(1024), platform::audio::VoxObject::kStopRampFrames, 1024), 0) << "after the fade";
  EXPECT_NE(Trace().find("music stop\n"), std::string::npos);
}

TEST_F(BgmTest, NoOggPlayerMeansNoMusicAtAll) {
  platform::HarnessSettings settings = platform::Harness();
  // Makes the music initialisation fail. The EC log is open only around Init, so it holds just the
  // line Init writes.
  settings.failStep = "music";
  platform::SetHarnessForTesting(settings);
  dir.Write("EC_Game.txt", "");
  EcLogInit(1, "EC_Game.txt");
  EXPECT_EQ(player.Init(1, ogg, midi, 5), 0);
  EcLogInit(0, "EC_Game.txt");
  EXPECT_FALSE(player.IsOn());
  EXPECT_EQ(dir.Read("EC_Game.txt"), Sjis("m_Vox.Init失敗！") + "\r\n");
  EXPECT_NE(dir.Read("Report_Game.txt").find(Sjis("oggの初期化に失敗！")), std::string::npos);
  player.SetBgmFile(4, "bgm\\Stage.mid");
  // With music off PlayBgm still reports success, but nothing reaches the synth.
  EXPECT_EQ(player.PlayBgm(0, 4, 0, 1), 1);
  RenderStereo(512);
  EXPECT_TRUE(synth->Events().empty());
}

TEST_F(BgmTest, SoundRequestsAreTraced) {
  // The test pulls the mix itself, so no device is opened for the sound effects.
  platform::audio::SetPullOnlyOutputForTesting(true);
  ASSERT_TRUE(DS_Init(nullptr, 22050, 8, 1));
  dir.Write("wave/a.wav", Wave16(1, 44100, {1, 2}));
  SoundList.resize(4);
  auto definitions = MakeSoundDefList(std::vector<std::string>(17, "wave/a.wav"), std::vector<std::string>{});
  DS_LoadSounds(SoundList, definitions, 0);
  // Direction bit 4 with axis mask 2 makes one request for sound 3, which is traced as a single
  // line.
  DS_PlayCursorSe(4, 2, 3);
  DS_UnInit();
  SoundList.clear();
  EXPECT_EQ(Trace(), "sound 3\n");
}

// A tune cut short or with damaged bytes is told of in one line naming the
// file, plays as far as it can be decoded, and its loop goes round again
// from the opening, however often it is asked for. The damage falls in the
// first page of sound (after the pages of the three headers), where it left
// the decoder unable to seek back for the loop.
TEST_F(BgmTest, ADamagedOggIsToldOnceAndPlaysWhatCanBeDecoded) {
  ASSERT_EQ(player.Init(1, ogg, midi, 5), 1);
  const std::string longTone = EncodeOgg(22050, 1, 12 * 22050), shortTone = EncodeOgg(22050, 1, 4 * 22050);
  const std::string cut = longTone.substr(0, longTone.size() * 3 / 4);
  std::string damaged = shortTone;
  // The first "OggS" is at offset 0. The search from 1 finds the second page, and the search past
  // that finds the third, the first page of sound.
  const std::size_t firstSoundPage = damaged.find("OggS", damaged.find("OggS", 1) + 1);
  ASSERT_NE(firstSoundPage, std::string::npos);
  // Flips bits in 40 bytes starting 200 bytes into that page.
  for (std::size_t i = 0; i < 40; ++i) damaged[firstSoundPage + 200 + i] ^= 0x5A;
  struct Case {
    std::string file, contents, problem;
  } cases[] = {{"Cut.ogg", cut, ": cut short after byte "}, {"Damaged.ogg", damaged, ": damaged at byte "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir.Write("bgm/" + c.file, c.contents);
    player.SetBgmFile(0, "bgm\\" + c.file);
    // The tune is asked for twice, forced each time, to show that the report line is written once
    // and that the loop works on every request.
    for (int request = 0; request < 2; ++request) {
      ASSERT_EQ(player.PlayBgm(0, 0, 1, 1), 1);
      EXPECT_EQ(player.ChannelType(0), BGMTYPE_OGG);
      // Two passes at least: no tenth of a second without the tone.
      const auto passes = RenderLeft(250 * 4410);
      // 250 tenths are 25 seconds, which covers two passes of either tone, since neither is longer
      // than twelve seconds.
      for (std::size_t tenth = 0; tenth < 250; ++tenth)
        ASSERT_GT(Loudest(passes, tenth * 4410, (tenth + 1) * 4410), 10000) << "at " << tenth << " tenths";
    }
    const std::string report = dir.Read("Report_Game.txt");
    const std::string line = "Ogg bgm\\" + c.file + c.problem;
    EXPECT_NE(report.find(line), std::string::npos) << report;
    // The first match of the full line and the last mention of the file are the same place, so no
    // second line names the file.
    EXPECT_EQ(report.find(line), report.rfind("Ogg bgm\\" + c.file)) << "once";
  }
  player.StopBgm();
  // Renders past the fade so the tune has stopped before TearDown.
  RenderStereo(platform::audio::kStopFadeFrames);
}

}  // namespace
