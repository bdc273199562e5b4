// Decoding audio clips into samples with libsndfile: WAV, Ogg Vorbis, FLAC and MP3.
//
// A clip is decoded once and shared while anyone plays it (DecodedClips keeps the result for as
// long as the clip asset lives). Samples are 32-bit floats, interleaved stereo: a mono clip is
// copied to both channels, so that a 2D sound plays at its full level on the left and the right,
// as a phone's engine plays it; clips with more than two channels keep their first two.
// libsndfile is opened with the first clip decoded (sndfile_library.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/util/result.h"

namespace tilehaven {

class AudioClip;

struct DecodedClip {
  int frequency = 0;           // frames per second
  std::vector<float> samples;  // interleaved left, right
  std::size_t frames() const { return samples.size() / 2; }
  double length() const { return frequency > 0 ? static_cast<double>(frames()) / frequency : 0; }
};

// Fails with "unsupported clip format: CLIP (FORMAT): why" for bytes libsndfile cannot read, and
// when libsndfile cannot be opened (why is then the dynamic linker's text).
Result<std::shared_ptr<const DecodedClip>> DecodeClip(const AudioClip& clip);

// The decoded clip of a live asset, decoded on first use and kept while the asset lives. A clip
// that cannot be decoded is reported once, as a console error, and gives that failure every time.
class DecodedClips {
 public:
  static Result<std::shared_ptr<const DecodedClip>> Get(const std::shared_ptr<const AudioClip>& clip);
  static void Reset();
};

}  // namespace tilehaven
