// The sound output of the engine host: the system's device, nothing, or a WAV file, over
// OpenAL Soft, which is opened with the first output other than none (openal_library.h) and
// libsndfile with the first WAV file, so that a run without sound maps neither.
//
//   auto      the system's default device; when there is none (servers, CI), or no OpenAL to
//             open, the output is none, said once on the console log
//   none      nothing is played; sources still keep their time with the frame clock
//   wav:FILE  OpenAL Soft's loopback device, rendered in every frame's presentation pass for
//             exactly the frame time that passed (44100 Hz, stereo, 16-bit PCM), so that what a
//             test played can be measured in FILE; the file is complete once the output closes
//
// One output at a time, made by the program for its engine and closed before the engine goes
// (after the objects' teardown). Sources ask Current() for voices; without an output they get
// none and play silently. Everything runs on the frame thread; the device's own mixing thread
// belongs to OpenAL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace tilehaven {

class Engine;
struct DecodedClip;

enum class AudioOutputKind { Auto, None, WavFile };

struct AudioOutputSpec {
  AudioOutputKind kind = AudioOutputKind::Auto;
  std::filesystem::path file;  // WavFile
};

// "auto", "none" or "wav:FILE"; none for anything else.
std::optional<AudioOutputSpec> ParseAudioOutput(std::string_view text);

// One playing sound: an OpenAL source of the output. Destroying it stops it.
class AudioVoice {
 public:
  virtual ~AudioVoice() = default;
  virtual void Play(std::shared_ptr<const DecodedClip> clip, bool loop) = 0;
  virtual void Stop() = 0;
  virtual void SetGain(float gain) = 0;
  virtual void SetLoop(bool loop) = 0;
};

class AudioOutput {
 public:
  // Throws std::runtime_error when a WAV file cannot be created, OpenAL or libsndfile cannot be
  // opened or OpenAL refuses the loopback device; `auto` never throws.
  AudioOutput(Engine& engine, AudioOutputSpec spec);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  static AudioOutput* Current();
  // What the output does: None, or Auto for a device, or WavFile.
  AudioOutputKind kind() const;
  // A voice, or none when the output plays nothing.
  std::unique_ptr<AudioVoice> CreateVoice();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tilehaven
