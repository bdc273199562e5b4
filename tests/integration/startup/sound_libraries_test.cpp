// The sound libraries a hall client maps: none when it runs without sound (bots, CI and load
// tests run hundreds of those), OpenAL and libsndfile once it renders sound.
#include <gmock/gmock.h>

#include "sample_app_fixture.h"

namespace startup_e2e {
namespace {

// OpenAL Soft, libsndfile and what they bring along.
const std::vector<std::string> kSoundLibraries = {"libopenal.so",    "libsndfile.so", "libsndio.so", "libFLAC.so",   "libvorbis.so",
                                                  "libvorbisenc.so", "libopus.so",    "libogg.so",   "libmpg123.so", "libmp3lame.so",
                                                  "libasound.so",    "libbsd.so",     "libmd.so"};

// Works on a snapshot of the process's memory map, so the process has to be alive, and past the
// point of interest, when this is called. The result follows the order of the list above and names
// a library once, however many segments of it are mapped.
std::vector<std::string> MappedSoundLibraries(pid_t pid) {
  std::string maps = ReadFile("/proc/" + std::to_string(pid) + "/maps");
  EXPECT_FALSE(maps.empty());
  std::vector<std::string> mapped;
  for (const std::string& library : kSoundLibraries) {
    // The slash ties the match to the start of a file name, and the open end lets a version suffix
    // through: "/libopenal.so" is found in "/usr/lib/libopenal.so.1".
    if (maps.find("/" + library) != std::string::npos) mapped.push_back(library);
  }
  return mapped;
}

class SoundLibrariesTest : public SampleAppTest {};

TEST_F(SoundLibrariesTest, AnIdleHallWithoutSoundMapsNoSoundLibraryAndOneRenderingSoundMapsOpenAlAndLibsndfile) {
  StartServer();
  struct Case {
    std::string audio;
    ::testing::Matcher<std::vector<std::string>> mapped;
  };
  for (const Case& c : {Case{"none", ::testing::IsEmpty()},
                        Case{"wav:" + (folder.path() / "hall.wav").string(), ::testing::IsSupersetOf({"libopenal.so", "libsndfile.so"})}}) {
    SCOPED_TRACE(c.audio);
    int run = ++runs;
    tilehaven::test::ChildProcess app(tilehaven::test::Executable("tilehaven"),
                                      {"run", AppDir().string(), "--data", Data().string(), "--cache", Cache(run).string(), "--ui", "plain",
                                       "--set", "url=" + server->url() + "/v1", "--press", kAgree, "--audio", c.audio, "--control", "-"});
    bool hall = false;
    // The map is read only after the hall's text is out, so that start-up has run its course; if
    // the lines end first, the assertion below shows the error output.
    while (std::optional<std::string> line = app.ReadLine(std::chrono::seconds(60))) {
      if (line->rfind("ui: text StartCanvas/HallPanel/text_servers ", 0) == 0) {
        hall = true;
        break;
      }
    }
    ASSERT_TRUE(hall) << app.ErrorOutput();
    EXPECT_THAT(MappedSoundLibraries(app.pid()), c.mapped);
    app.WriteInput("quit\n");
    // Reads the output to its end before waiting, since a child stuck on a full output pipe could
    // not exit.
    while (app.ReadLine(std::chrono::seconds(30))) {
    }
    EXPECT_EQ(app.Wait(std::chrono::seconds(30)), 0) << app.ErrorOutput();
  }
}

}  // namespace
}  // namespace startup_e2e
