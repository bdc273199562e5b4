// The sound libraries opened at run time when they cannot be: a missing file, or a library that
// is not the one asked for. Sound turns off, a WAV output is refused and a clip fails, each the
// way a missing device, a refused loopback device and a broken clip do.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/audio/audio_output.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/openal_library.h"
#include "platform/audio/sndfile_library.h"
#include "platform/bundle/media_assets.h"
#include "platform/scene_object.h"
#include "support/engine_fixture.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace {

using tilehaven::AudioClip;
using tilehaven::AudioOutput;
using tilehaven::AudioOutputKind;
using tilehaven::AudioSource;

constexpr const char* kMissing = "libtilehaven-missing.so.1";
constexpr const char* kMissingWhy = "libtilehaven-missing.so.1: cannot open shared object file: No such file or directory";

// The engine fixture's process reset puts the real library files back after each test.
class AudioLibrariesTest : public tilehaven::test::EngineTest {
 protected:
  std::shared_ptr<AudioClip> Click() {
    return std::make_shared<AudioClip>("click", "wav",
                                       tilehaven::test::ReadFile(tilehaven::test::FixturesDir() / "bundles/hall/audio/click.wav"),
                                       tilehaven::AssetLifetime::Forever());
  }
  int LoggedCount(const std::string& text) const {
    int count = 0;
    for (const auto& message : logged) count += message.condition == text ? 1 : 0;
    return count;
  }

  tilehaven::test::TemporaryFolder folder;
};

TEST_F(AudioLibrariesTest, WithoutOpenAlTheAutoOutputIsNoneSayingWhyOnce) {
  struct Case {
    const char* file;
    std::string why;
  };
  for (const Case& c : {Case{kMissing, kMissingWhy}, Case{"libsndfile.so.1", "libsndfile.so.1 has no alcOpenDevice"}}) {
    SCOPED_TRACE(c.file);
    logged.clear();
    tilehaven::SetOpenAlLibraryFile(c.file);
    AudioOutput output(*engine, {AudioOutputKind::Auto, {}});
    EXPECT_EQ(output.kind(), AudioOutputKind::None);
    EXPECT_EQ(output.CreateVoice(), nullptr);
    EXPECT_EQ(LoggedCount("audio: no OpenAL (" + c.why + "); sound is off"), 1);
    EXPECT_EQ(logged.size(), 1u);
  }
}

TEST_F(AudioLibrariesTest, WithoutItsLibrariesAWavOutputIsRefusedAndWritesNothing) {
  std::filesystem::path out = folder.path() / "out.wav";
  struct Case {
    const char* openal;
    const char* sndfile;
    std::string error;
  };
  for (const Case& c : {
           Case{kMissing, "libsndfile.so.1", "audio: no OpenAL to render " + out.string() + " (" + kMissingWhy + ")"},
           Case{"libsndfile.so.1", "libsndfile.so.1",
                "audio: no OpenAL to render " + out.string() + " (libsndfile.so.1 has no alcOpenDevice)"},
           Case{"libopenal.so.1", kMissing, "audio: cannot write " + out.string() + ": " + kMissingWhy},
           Case{"libopenal.so.1", "libopenal.so.1", "audio: cannot write " + out.string() + ": libopenal.so.1 has no sf_open"},
       }) {
    SCOPED_TRACE(std::string(c.openal) + " " + c.sndfile);
    tilehaven::SetOpenAlLibraryFile(c.openal);
    tilehaven::SetSndFileLibraryFile(c.sndfile);
    try {
      AudioOutput output(*engine, {AudioOutputKind::WavFile, out});
      ADD_FAILURE() << "the output opened";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.error);
    }
    EXPECT_EQ(AudioOutput::Current(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The refused outputs left OpenAL as they found it: the real libraries render again.
  tilehaven::SetOpenAlLibraryFile("libopenal.so.1");
  tilehaven::SetSndFileLibraryFile("libsndfile.so.1");
  AudioOutput output(*engine, {AudioOutputKind::WavFile, out});
  EXPECT_EQ(output.kind(), AudioOutputKind::WavFile);
}

TEST_F(AudioLibrariesTest, WithoutLibsndfileAClipFailsOnceAsABrokenClipDoesAndDoesNotPlay) {
  tilehaven::SetSndFileLibraryFile(kMissing);
  AudioOutput output(*engine, {AudioOutputKind::None, {}});
  AudioSource& source = tilehaven::SceneObject::Create("speaker").AddComponent<AudioSource>();
  source.clip = Click();
  source.Play();
  source.PlayOneShot(source.clip);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(source.oneShotCount(), 0u);
  EXPECT_EQ(LoggedCount(std::string("unsupported clip format: click (wav): ") + kMissingWhy), 1);

  // A later clip decodes once the file is found again: the failure is kept per file, not for good.
  tilehaven::SetSndFileLibraryFile("libsndfile.so.1");
  source.clip = Click();
  source.Play();
  EXPECT_TRUE(source.isPlaying());
}

}  // namespace
