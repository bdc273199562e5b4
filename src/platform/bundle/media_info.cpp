// Header readers for PNG, JPEG, WAV, Ogg Vorbis and MP3. Every read is bounds-checked: the bytes
// come from downloaded files.
#include "platform/bundle/media_info.h"

#include <array>
#include <cstddef>

namespace tilehaven {
namespace {

std::uint32_t Byte(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

bool Has(std::string_view bytes, std::size_t at, std::size_t count) { return at <= bytes.size() && count <= bytes.size() - at; }

std::uint32_t BigEndian16(std::string_view bytes, std::size_t at) { return Byte(bytes, at) << 8 | Byte(bytes, at + 1); }
std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) { return BigEndian16(bytes, at) << 16 | BigEndian16(bytes, at + 2); }
std::uint32_t LittleEndian16(std::string_view bytes, std::size_t at) { return Byte(bytes, at) | Byte(bytes, at + 1) << 8; }
std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
  return LittleEndian16(bytes, at) | LittleEndian16(bytes, at + 2) << 16;
}
std::uint64_t LittleEndian64(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint64_t>(LittleEndian32(bytes, at)) | static_cast<std::uint64_t>(LittleEndian32(bytes, at + 4)) << 32;
}

// Sizes beyond int are nonsense for an image header; read them as unknown.
int SaneDimension(std::uint32_t value) { return value <= 0x7fffffffu ? static_cast<int>(value) : 0; }

ImageInfo ReadPng(std::string_view bytes) {
  // Signature, then the IHDR chunk: length, "IHDR", width, height.
  if (!Has(bytes, 0, 24) || bytes.substr(12, 4) != "IHDR") return {};
  return {SaneDimension(BigEndian32(bytes, 16)), SaneDimension(BigEndian32(bytes, 20))};
}

bool IsStartOfFrame(std::uint32_t marker) {
  // C0..CF except DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

ImageInfo ReadJpeg(std::string_view bytes) {
  std::size_t at = 2;  // past SOI
  while (Has(bytes, at, 4)) {
    if (Byte(bytes, at) != 0xFF) return {};
    std::uint32_t marker = Byte(bytes, at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // scan data or end before any frame header
    std::uint32_t length = BigEndian16(bytes, at + 2);
    if (IsStartOfFrame(marker)) {
      // Length, precision, height, width.
      if (!Has(bytes, at + 4, 5)) return {};
      return {static_cast<int>(BigEndian16(bytes, at + 7)), static_cast<int>(BigEndian16(bytes, at + 5))};
    }
    if (length < 2) return {};
    at += 2 + length;
  }
  return {};
}

AudioInfo ReadWav(std::string_view bytes) {
  if (!Has(bytes, 0, 12) || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return {};
  AudioInfo info;
  std::uint32_t blockAlign = 0;
  std::size_t at = 12;
  while (Has(bytes, at, 8)) {
    std::string_view id = bytes.substr(at, 4);
    std::uint32_t size = LittleEndian32(bytes, at + 4);
    std::size_t body = at + 8;
    if (id == "fmt " && Has(bytes, body, 16)) {
      info.channels = static_cast<int>(LittleEndian16(bytes, body + 2));
      info.frequency = SaneDimension(LittleEndian32(bytes, body + 4));
      blockAlign = LittleEndian16(bytes, body + 12);
    } else if (id == "data") {
      // A streamed file may claim more data than it holds; count what is there.
      std::size_t present = bytes.size() - body < size ? bytes.size() - body : size;
      if (blockAlign > 0) info.samples = static_cast<std::int64_t>(present / blockAlign);
      return info;
    }
    if (size > bytes.size()) break;
    at = body + size + (size & 1);  // chunks are padded to even sizes
  }
  return info;
}

constexpr std::size_t kOggPageHeader = 27;

AudioInfo ReadOgg(std::string_view bytes) {
  if (!Has(bytes, 0, kOggPageHeader) || bytes.substr(0, 4) != "OggS") return {};
  std::size_t segments = Byte(bytes, 26);
  std::size_t packet = kOggPageHeader + segments;
  // Identification header: type 1, "vorbis", version, channels, rate.
  if (!Has(bytes, packet, 16) || Byte(bytes, packet) != 1 || bytes.substr(packet + 1, 6) != "vorbis") return {};
  AudioInfo info;
  info.channels = static_cast<int>(Byte(bytes, packet + 11));
  info.frequency = SaneDimension(LittleEndian32(bytes, packet + 12));
  // The granule position of the last page is the sample count of the stream.
  std::size_t last = bytes.rfind("OggS");
  if (last != std::string_view::npos && Has(bytes, last, kOggPageHeader)) {
    std::uint64_t granule = LittleEndian64(bytes, last + 6);
    if (granule < (std::uint64_t{1} << 62)) info.samples = static_cast<std::int64_t>(granule);
  }
  return info;
}

AudioInfo ReadMp3(std::string_view bytes) {
  std::size_t at = 0;
  // An ID3v2 tag comes first; its size is four 7-bit bytes.
  if (Has(bytes, 0, 10) && bytes.substr(0, 3) == "ID3") {
    at = 10 + (Byte(bytes, 6) << 21 | Byte(bytes, 7) << 14 | Byte(bytes, 8) << 7 | Byte(bytes, 9));
  }
  for (; Has(bytes, at, 4); ++at) {
    if (Byte(bytes, at) != 0xFF || (Byte(bytes, at + 1) & 0xE0) != 0xE0) continue;
    std::uint32_t version = (Byte(bytes, at + 1) >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    std::uint32_t rateIndex = (Byte(bytes, at + 2) >> 2) & 3;
    if (version == 1 || rateIndex == 3) continue;
    constexpr std::array<int, 3> kMpeg1Rates{44100, 48000, 32000};
    int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
    AudioInfo info;
    info.frequency = kMpeg1Rates[rateIndex] / divisor;
    info.channels = ((Byte(bytes, at + 3) >> 6) & 3) == 3 ? 1 : 2;
    return info;
  }
  return {};
}

}  // namespace

ImageInfo ReadImageInfo(std::string_view bytes) {
  if (Has(bytes, 0, 8) && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return ReadPng(bytes);
  if (Has(bytes, 0, 2) && Byte(bytes, 0) == 0xFF && Byte(bytes, 1) == 0xD8) return ReadJpeg(bytes);
  return {};
}

AudioInfo ReadAudioInfo(std::string_view format, std::string_view bytes) {
  if (format == "wav") return ReadWav(bytes);
  if (format == "ogg") return ReadOgg(bytes);
  if (format == "mp3") return ReadMp3(bytes);
  return {};
}

}  // namespace tilehaven
