// What can be read from the header of an encoded image or sound without decoding it.
//
// Nothing is decoded: the shell has no screen and no sound device. The sizes serve layout code
// and scripts that ask a texture for its size or a clip for its length. Unknown or damaged
// headers read as zeros.
#pragma once

#include <cstdint>
#include <string_view>

namespace tilehaven {

struct ImageInfo {
  int width = 0;
  int height = 0;
};

struct AudioInfo {
  int channels = 0;
  int frequency = 0;         // samples per second and channel
  std::int64_t samples = 0;  // per channel; 0 when the header does not tell
};

// PNG (IHDR) and JPEG (the first start-of-frame segment).
ImageInfo ReadImageInfo(std::string_view bytes);
// `format` is the file extension without its dot, in lower case: "wav" (RIFF header and data
// chunk), "ogg" (Vorbis identification header; samples from the last page's granule position),
// "mp3" (channels and frequency of the first frame; samples are not counted).
AudioInfo ReadAudioInfo(std::string_view format, std::string_view bytes);

}  // namespace tilehaven
