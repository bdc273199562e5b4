// Header readers of images and sounds: real header layouts, truncated and foreign bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/bundle/media_info.h"

namespace tilehaven {
namespace {

// Each cast keeps the low eight bits of the shifted value, highest byte first: 640 is 0x280 and
// becomes 00 00 02 80.
std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// Lowest byte first: 44100 is 0xAC44, so two bytes give 44 AC.
std::string LittleEndian(std::uint64_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

// The chunk length 13 covers width (4), height (4) and the five bytes after them. Width starts at
// offset 16 and height at 20. The checksum is just the text "crc!", so the reader has to accept a
// header without verifying it.
std::string Png(std::uint32_t width, std::uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian32(13) + "IHDR" + BigEndian32(width) + BigEndian32(height) +
         std::string("\x08\x02\x00\x00\x00", 5) + "crc!";
}

// SOI, an APP0 segment to skip, a fill byte, then SOF2 (progressive): precision, height, width.
std::string Jpeg(int width, int height) {
  // A segment's length counts its own two bytes: 6 is 2 plus the four letters of "JFIF".
  std::string app0 = std::string("\xFF\xE0\x00\x06", 4) + "JFIF";
  // Height comes before width, unlike in PNG. The length 0x0B is 11: two for itself, one for
  // precision, four for the size and four for the single component.
  std::string sof = std::string("\xFF\xC2\x00\x0B\x08", 5) + static_cast<char>(height >> 8) + static_cast<char>(height) +
                    static_cast<char>(width >> 8) + static_cast<char>(width) + std::string("\x01\x01\x11\x00", 4);
  return std::string("\xFF\xD8", 2) + app0 + "\xFF" + sof + std::string("\xFF\xDA", 2);
}

// Builds 16-bit PCM, so one frame takes channels * 2 bytes. Without the extra chunk the sample
// data starts at offset 44.
std::string Wav(int channels, int rate, int frames, bool withListChunk) {
  std::string fmt = LittleEndian(1, 2) + LittleEndian(channels, 2) + LittleEndian(rate, 4) + LittleEndian(rate * channels * 2, 4) +
                    LittleEndian(channels * 2, 2) + LittleEndian(16, 2);
  std::string body = "WAVEfmt " + LittleEndian(fmt.size(), 4) + fmt;
  // The size field says 3 without the padding byte, so a reader must round it up to 4 or it misses
  // the "data" chunk that follows.
  if (withListChunk) body += "LIST" + LittleEndian(3, 4) + "abc" + std::string(1, '\0');  // odd size, padded
  body += "data" + LittleEndian(frames * channels * 2, 4) + std::string(frames * channels * 2, '\0');
  return "RIFF" + LittleEndian(body.size(), 4) + body;
}

// Puts the whole packet into one segment, whose length is a single byte, so packets must stay
// shorter than 255 bytes. Checksum and page number are 0 on every page.
std::string OggPage(std::uint64_t granule, const std::string& packet) {
  return "OggS" + std::string(1, '\0') + std::string(1, '\x02') + LittleEndian(granule, 8) + LittleEndian(1, 4) + LittleEndian(0, 4) +
         LittleEndian(0, 4) + std::string(1, '\x01') + static_cast<char>(packet.size()) + packet;
}

std::string Ogg(int channels, int rate, std::uint64_t samples) {
  std::string identification =
      std::string("\x01vorbis", 7) + LittleEndian(0, 4) + static_cast<char>(channels) + LittleEndian(rate, 4) + std::string(13, '\0');
  // The granule position of the last page is the total number of samples. The page before it
  // carries half of that, so a reader that stops too early returns a wrong count.
  return OggPage(0, identification) + OggPage(samples / 2, "audio") + OggPage(samples, "audio");
}

std::string Mp3(bool withTag) {
  // The tag's size field, 4, leaves out its ten-byte header and covers just "pad!", so the audio
  // frame starts at offset 14.
  std::string tag = withTag ? std::string("ID3\x03\x00\x00\x00\x00\x00\x04", 10) + "pad!" : "";
  // MPEG-1 layer III, 128 kbit/s, 48000 Hz (index 1), mono (mode 3).
  return tag + std::string("\xFF\xFB\x94\xC0", 4) + std::string(100, '\0');
}

TEST(MediaInfoTest, ImageSizes) {
  // Broken input must give 0 for both sides, never half a result. The PNG cut at 20 bytes still
  // holds its width, and the JPEG cut at 18 still holds its height. A segment length of 0 is
  // invalid because the length includes its own two bytes.
  struct Case {
    const char* what;
    std::string bytes;
    int width, height;
  } cases[] = {
      {"png", Png(640, 480), 640, 480},
      {"jpeg", Jpeg(1280, 720), 1280, 720},
      {"png cut inside IHDR", Png(640, 480).substr(0, 20), 0, 0},
      {"jpeg without a frame header", std::string("\xFF\xD8\xFF\xDA", 4), 0, 0},
      {"jpeg with a zero segment length", std::string("\xFF\xD8\xFF\xE0\x00\x00", 6), 0, 0},
      {"jpeg cut in the frame header", Jpeg(1280, 720).substr(0, 18), 0, 0},
      {"not an image", "GIF89a......", 0, 0},
      {"empty", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageInfo info = ReadImageInfo(c.bytes);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
  }
}

TEST(MediaInfoTest, AudioChannelsFrequencyAndSamples) {
  // The format name picks the parser, so WAV bytes called "ogg" give nothing. For WAV data cut
  // short, the bytes present count and not the size field: 20 bytes of mono 16-bit sound are 10
  // samples. MP3 reports channels and frequency but 0 samples.
  struct Case {
    const char* what;
    const char* format;
    std::string bytes;
    int channels, frequency;
    std::int64_t samples;
  } cases[] = {
      {"wav", "wav", Wav(2, 44100, 441, false), 2, 44100, 441},
      {"wav with a padded chunk before data", "wav", Wav(1, 8000, 80, true), 1, 8000, 80},
      {"wav whose data is cut short", "wav", Wav(1, 8000, 80, false).substr(0, 44 + 20), 1, 8000, 10},
      {"ogg vorbis", "ogg", Ogg(2, 22050, 44100), 2, 22050, 44100},
      {"ogg of another codec", "ogg",
       OggPage(0,
               "\x01"
               "opus...................."),
       0, 0, 0},
      {"mp3 after an ID3 tag", "mp3", Mp3(true), 1, 48000, 0},
      {"mp3", "mp3", Mp3(false), 1, 48000, 0},
      {"wav bytes called ogg", "ogg", Wav(2, 44100, 441, false), 0, 0, 0},
      {"truncated riff", "wav", "RIFF\x10\x00", 0, 0, 0},
      {"unknown format", "flac", "fLaC", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioInfo info = ReadAudioInfo(c.format, c.bytes);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.frequency, c.frequency);
    EXPECT_EQ(info.samples, c.samples);
  }
}

}  // namespace
}  // namespace tilehaven
