// Sound that really plays: AudioPlayer channels on audio sources rendered by OpenAL Soft into a
// WAV file under the manual frame clock, measured with sox; remembered volumes; decoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "diagnostics/AudioPlayer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_source.h"
#include "platform/bundle/media_assets.h"
#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/services/app_paths.h"
#include "platform/services/preferences.h"
#include "support/engine_fixture.h"
#include "support/shell_command.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace {

using tilehaven::AudioClip;
using tilehaven::AudioOutput;
using tilehaven::AudioOutputKind;
using tilehaven::AudioSource;

// Plays generated tones through audio sources while the test steps frames by hand, then compares
// what was heard or logged with figures worked out from the frame count. Sine makes a clip with
// sox and leaves its file in the temporary folder, and Stat measures such a file or a rendered
// one. Tests that measure a rendering shut the engine down and let the output go out of scope
// before they read the WAV. At 30 frames per second, each frame stands for 1/30 s of sound.
struct SoxStat {
  double length = 0;
  double rms = 0;
};

class AudioTest : public tilehaven::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Keeps the data, builtin and cache paths inside this test's temporary folder.
    tilehaven::AppPaths::Set({folder.path() / "data", folder.path() / "builtin", folder.path() / "cache"});
  }

  // A sine of `seconds` at `amplitude`, mono 44100 Hz, in `format` ("wav", "flac", "ogg").
  std::shared_ptr<AudioClip> Sine(const std::string& name, const std::string& format, double seconds, double amplitude = 0.5) {
    // The extension makes sox choose the encoding, so the file's content agrees with the format
    // given to the clip.
    std::filesystem::path file = folder.path() / (name + "." + format);
    Sox("-n -r 44100 -c 1 -b 16 " + tilehaven::test::Quote(file.string()) + " synth " + std::to_string(seconds) + " sine 440 vol " +
        std::to_string(amplitude));
    return std::make_shared<AudioClip>(name, format, tilehaven::test::ReadFile(file), tilehaven::AssetLifetime::Forever());
  }
  // sox's figures of one channel of a file.
  SoxStat Stat(const std::filesystem::path& file, int channel = 1) {
    // Channels count from 1. sox prints the stat report on standard error, so the text RunShell
    // returns has to include that stream.
    std::string text = Sox(tilehaven::test::Quote(file.string()) + " -n remix " + std::to_string(channel) + " stat");
    std::smatch length, rms;
    // The matches point into text, which therefore has to stay alive until the numbers are
    // converted. Without a match the submatch is empty and std::stod throws, ending the test.
    EXPECT_TRUE(std::regex_search(text, length, std::regex(R"(Length \(seconds\):\s+([0-9.]+))"))) << text;
    EXPECT_TRUE(std::regex_search(text, rms, std::regex(R"(RMS\s+amplitude:\s+([0-9.]+))"))) << text;
    return {std::stod(length[1]), std::stod(rms[1])};
  }
  std::string Sox(const std::string& arguments) { return tilehaven::test::RunShell("sox " + arguments); }

  tilehaven::test::TemporaryFolder folder;
};

TEST_F(AudioTest, AChannelAtVolumeTwoTenthsPlaysTheClipAtTwoTenthsOfItsLevelForTheFramesRun) {
  std::shared_ptr<AudioClip> clip = Sine("tone", "wav", 1.0);
  std::filesystem::path out = folder.path() / "played.wav";
  {
    // The inner scope destroys the player and the output before the file is measured.
    AudioOutput output(*engine, {AudioOutputKind::WavFile, out});
    AudioPlayer player("bgm", false);
    player.SetVolume(0.2f);
    player.Play(clip);
    Frames(30);  // one second at 30 frames per second
    EXPECT_FALSE(player.audioSource->isPlaying()) << "a clip that does not loop ends";
    engine->Shutdown();
  }
  // Reads the file Sine left behind, so the measured level is compared with the clip's real one
  // and the tone's own amplitude cancels out.
  SoxStat source = Stat(folder.path() / "tone.wav");
  for (int channel : {1, 2}) {
    SoxStat played = Stat(out, channel);
    // The allowance is 5 percent of 0.2, so ratios from 0.19 to 0.21 pass. The mono clip has to
    // reach both output channels at that level.
    EXPECT_NEAR(played.rms / source.rms, 0.2, 0.2 * 0.05) << "channel " << channel;
    // The length may be off by one sample at 44100 Hz.
    EXPECT_NEAR(played.length, 30.0 / 30.0, 1.0 / 44100);
  }
}

TEST_F(AudioTest, TheOutputsLengthFollowsTheFrameClockAndOneShotsMixOverTheClip) {
  std::shared_ptr<AudioClip> loop = Sine("loop", "wav", 0.1, 0.25);
  std::shared_ptr<AudioClip> shot = Sine("shot", "flac", 0.2, 0.25);
  std::filesystem::path out = folder.path() / "mix.wav";
  {
    AudioOutput output(*engine, {AudioOutputKind::WavFile, out});
    AudioSource& source = tilehaven::SceneObject::Create("speaker").AddComponent<AudioSource>();
    source.clip = loop;
    source.SetLoop(true);
    source.Play();
    source.PlayOneShot(shot);
    // Three frames are 0.1 s, half of the 0.2 s one-shot, so it still counts as playing.
    Frames(3);
    EXPECT_EQ(source.oneShotCount(), 1u);
    EXPECT_EQ(source.clip, loop) << "a one-shot leaves the clip alone";
    // By frame 45 the one-shot is long over, while the 0.1 s clip has looped many times and its
    // time has wrapped to stay below 0.1.
    Frames(42);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_LT(source.time(), 0.1);
    EXPECT_EQ(source.oneShotCount(), 0u);
    engine->Shutdown();
  }
  EXPECT_NEAR(Stat(out).length, 45.0 / 30.0, 1.0 / 44100);
}

TEST_F(AudioTest, ChannelsOfOneNameShareTheRememberedVolume) {
  std::vector<float> changes;
  AudioPlayer::onVolumeChange = [&changes](float volume) { changes.push_back(volume); };
  AudioPlayer first("effects", false);
  // With nothing remembered under this name, a channel starts at 0.5.
  EXPECT_FLOAT_EQ(first.Volume(), 0.5f);
  EXPECT_EQ(first.audioObj->name(), "AudioManager/effects");
  EXPECT_TRUE(first.audioObj->keptAcrossSceneChanges());
  EXPECT_FLOAT_EQ(first.audioSource->spatialBlend(), 0.0f);
  first.SetVolume(0.2f);
  // Created after SetVolume, so it has to pick up the remembered 0.2, while the channel of another
  // name keeps 0.5.
  AudioPlayer second("effects", true);
  AudioPlayer other("music", false);
  EXPECT_FLOAT_EQ(second.Volume(), 0.2f);
  EXPECT_TRUE(second.audioSource->loop());
  EXPECT_FLOAT_EQ(other.Volume(), 0.5f);
  EXPECT_FLOAT_EQ(tilehaven::Preferences::GetFloat("AudioSourceVolume/effects"), 0.2f);
  // Only the SetVolume call reports a change; creating a channel that takes over a remembered
  // volume does not.
  EXPECT_EQ(changes, std::vector<float>{0.2f});

  first.Destroy();
  // The object is checked after one more frame has run, not straight after Destroy.
  Frames(1);
  EXPECT_FALSE(first.audioObj.alive());
  first.Destroy();  // already gone: nothing happens
  // Channels of one name share the volume but not the object, so destroying one leaves the other
  // alive.
  EXPECT_TRUE(second.audioObj.alive());
}

TEST_F(AudioTest, ClipsDecodeFromTheirFormatsAndAClipThatCannotBeDecodedIsAnErrorNamingIt) {
  for (const char* format : {"wav", "flac", "ogg"}) {
    AudioSource& source = tilehaven::SceneObject::Create(format).AddComponent<AudioSource>();
    source.clip = Sine(std::string("c_") + format, format, 0.25);
    source.Play();
    EXPECT_TRUE(source.isPlaying()) << format;
    // 0.25 s is 7.5 frames, so the clip is over within the eighth; the ninth is spare.
    Frames(9);
    EXPECT_FALSE(source.isPlaying()) << format << " ends after its 0.25 s";
  }
  AudioSource& source = tilehaven::SceneObject::Create("broken").AddComponent<AudioSource>();
  source.clip = std::make_shared<AudioClip>("jingle", "mp3", "not an mp3 at all", tilehaven::AssetLifetime::Forever());
  source.Play();
  // The second Play tries the same clip again, to show that its failure is logged once.
  source.Play();
  EXPECT_FALSE(source.isPlaying());
  int errors = 0;
  for (const auto& message : logged) {
    // rfind from position 0 tests for a prefix, which leaves the decoder's own reason after the
    // colon open.
    if (message.condition.rfind("unsupported clip format: jingle (mp3): ", 0) == 0) ++errors;
  }
  EXPECT_EQ(errors, 1) << "once per clip";
}

TEST_F(AudioTest, WithoutAnOutputSourcesKeepTheirTimeAndANoneOutputGivesNoVoices) {
  AudioOutput output(*engine, {AudioOutputKind::None, {}});
  EXPECT_EQ(output.kind(), AudioOutputKind::None);
  EXPECT_EQ(output.CreateVoice(), nullptr);
  AudioSource& source = tilehaven::SceneObject::Create("quiet").AddComponent<AudioSource>();
  source.clip = Sine("quiet", "wav", 0.5);
  source.Play();
  Frames(6);
  // Six frames at 1/30 s make 0.2 s, counted though no voice exists to play the clip.
  EXPECT_NEAR(source.time(), 0.2, 1e-9);
  // 0.3 s of the clip remain here, so it is the deactivation that stops it and not its end.
  source.sceneObject().SetActive(false);
  EXPECT_FALSE(source.isPlaying()) << "disabling stops";
}

}  // namespace
