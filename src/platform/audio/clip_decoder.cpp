// libsndfile over the clip's bytes in memory.
#include "platform/audio/clip_decoder.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/audio/sndfile_library.h"
#include "platform/bundle/media_assets.h"
#include "platform/process_reset.h"
#include "platform/services/console_log.h"

namespace tilehaven {
namespace {

// The virtual file libsndfile reads from.
struct MemoryFile {
  // Held by reference, so the string has to outlive the open sound handle.
  const std::string& bytes;
  sf_count_t position = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  // Anything but SEEK_SET and SEEK_CUR counts from the end: in 100 bytes, offset -10 from there
  // gives 90.
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position : Length(user);
  // Clamping keeps the position within 0 and the length, so Read never computes a negative count
  // of bytes left.
  file->position = std::clamp<sf_count_t>(base + offset, 0, Length(user));
  return file->position;
}

sf_count_t Read(void* destination, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  // With 100 bytes, position 90 and count 64 this copies 10; at the end it gives 0, which tells
  // libsndfile there is no more.
  sf_count_t available = std::min(count, Length(user) - file->position);
  std::memcpy(destination, file->bytes.data() + file->position, static_cast<std::size_t>(available));
  file->position += available;
  return available;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

struct CacheEntry {
  // Weak, so that the cache does not keep a clip alive.
  std::weak_ptr<const AudioClip> clip;
  // Failures are stored as well, so a broken clip is not decoded again.
  Result<std::shared_ptr<const DecodedClip>> decoded;
};

std::map<const AudioClip*, CacheEntry>& Cache() {
  static std::map<const AudioClip*, CacheEntry> cache;
  return cache;
}

const bool registered = (RegisterProcessReset([] { DecodedClips::Reset(); }), true);

}  // namespace

Result<std::shared_ptr<const DecodedClip>> DecodeClip(const AudioClip& clip) {
  auto failure = [&clip](const std::string& why) {
    return Result<std::shared_ptr<const DecodedClip>>::Failure("unsupported clip format: " + clip.name() + " (" + clip.format() +
                                                               "): " + why);
  };
  Result<const SndFile*> library = SndFileLibrary();
  if (!library) return failure(library.error());
  const SndFile& sf = *library.value();
  MemoryFile file{clip.bytes()};
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  // libsndfile wants the format field zero when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* sound = sf.sf_open_virtual(&io, SFM_READ, &info, &file);
  // No handle exists after a failed open, so the error text is asked for with a null one.
  if (sound == nullptr) return failure(sf.sf_strerror(nullptr));
  if (info.channels < 1 || info.samplerate <= 0) {
    sf.sf_close(sound);
    return failure("no channels or no sample rate");
  }
  std::vector<float> read(static_cast<std::size_t>(info.frames > 0 ? info.frames : 0) * static_cast<std::size_t>(info.channels));
  // The read may return fewer frames than the header announced; the output is sized by what was
  // read.
  sf_count_t frames = read.empty() ? 0 : sf.sf_readf_float(sound, read.data(), info.frames);
  sf.sf_close(sound);

  auto decoded = std::make_shared<DecodedClip>();
  decoded->frequency = info.samplerate;
  decoded->samples.resize(static_cast<std::size_t>(frames) * 2);
  for (sf_count_t frame = 0; frame < frames; ++frame) {
    // Frames are interleaved: with 6 channels, frame 3 starts at float 18.
    const float* in = read.data() + frame * info.channels;
    decoded->samples[static_cast<std::size_t>(frame) * 2] = in[0];
    decoded->samples[static_cast<std::size_t>(frame) * 2 + 1] = info.channels > 1 ? in[1] : in[0];
  }
  return std::shared_ptr<const DecodedClip>(std::move(decoded));
}

Result<std::shared_ptr<const DecodedClip>> DecodedClips::Get(const std::shared_ptr<const AudioClip>& clip) {
  auto& cache = Cache();
  // Expired entries go before the lookup because the key is a bare address, which a new clip may
  // reuse after an old one is freed.
  std::erase_if(cache, [](const auto& entry) { return entry.second.clip.expired(); });
  auto found = cache.find(clip.get());
  if (found != cache.end()) return found->second.decoded;
  Result<std::shared_ptr<const DecodedClip>> decoded = DecodeClip(*clip);
  if (!decoded) ConsoleLog::Error(decoded.error());
  cache.insert_or_assign(clip.get(), CacheEntry{clip, decoded});
  return decoded;
}

void DecodedClips::Reset() { Cache().clear(); }

}  // namespace tilehaven
