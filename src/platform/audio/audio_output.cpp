// OpenAL Soft behind the audio output: devices, contexts, buffers, sources, the WAV renderer.
#include "platform/audio/audio_output.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/clip_decoder.h"
#include "platform/audio/openal_library.h"
#include "platform/audio/sndfile_library.h"
#include "platform/engine.h"
#include "platform/services/console_log.h"

namespace tilehaven {
namespace {

constexpr int kWavFrequency = 44100;
constexpr int kRenderChunk = 4096;  // frames per render call

// The function-local static holds the one current output; the constructor sets it and the
// destructor clears it.
AudioOutput*& CurrentOutput() {
  static AudioOutput* current = nullptr;
  return current;
}

// The last line OpenAL and ALSA write to standard error while a device opens: they explain a
// missing device there, and nowhere else.
class CapturedErrors {
 public:
  CapturedErrors() : file_(std::tmpfile()) {
    // Text buffered before the capture must reach the real standard error, not the temporary file.
    std::fflush(stderr);
    // When there is no temporary file or dup fails, saved_ stays -1: nothing is redirected and
    // Restore does nothing.
    saved_ = file_ != nullptr ? ::dup(STDERR_FILENO) : -1;
    if (saved_ >= 0) ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~CapturedErrors() {
    Restore();
    if (file_ != nullptr) std::fclose(file_);
  }
  std::string LastLine() {
    Restore();
    if (file_ == nullptr) return {};
    std::rewind(file_);
    std::string line, last;
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
      if (c == '\n') {
        // Blank lines do not replace the last line found, so "a", a blank line and the end of the
        // file give "a".
        if (!line.empty()) last = line;
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    // A last line without a newline is still in `line` here and wins over the finished one.
    return line.empty() ? last : line;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    // The flush must come before the descriptor is put back, or text still buffered would miss the
    // file.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    // Marks the capture as ended, so the destructor's call after LastLine does not close the
    // descriptor twice.
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_ = -1;
};

}  // namespace

std::optional<AudioOutputSpec> ParseAudioOutput(std::string_view text) {
  if (text == "auto") return AudioOutputSpec{AudioOutputKind::Auto, {}};
  if (text == "none") return AudioOutputSpec{AudioOutputKind::None, {}};
  // The path is what follows the prefix: "wav:out.wav" gives out.wav, while a bare "wav:" has no
  // file and is refused.
  if (text.rfind("wav:", 0) == 0 && text.size() > 4) return AudioOutputSpec{AudioOutputKind::WavFile, std::string(text.substr(4))};
  return std::nullopt;
}

struct AudioOutput::Impl {
  Engine& engine;
  AudioOutputKind kind = AudioOutputKind::None;
  const OpenAl* al = nullptr;   // from the moment the output opens OpenAL
  const SndFile* sf = nullptr;  // WavFile
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  SNDFILE* wav = nullptr;
  std::int64_t rendered = 0;  // frames written to the WAV file
  std::uint64_t hook = 0;
  // OpenAL buffers of the clips that voices play, while a voice holds the clip.
  std::map<const DecodedClip*, std::pair<std::weak_ptr<const DecodedClip>, ALuint>> buffers;

  explicit Impl(Engine& e) : engine(e) {}

  // Gives the clip's buffer, filling one on first use, so voices playing the same clip share it.
  // Buffers of expired clips are deleted first. That sweep must precede the lookup: the map is
  // keyed by address, and a new clip could lie where a freed one was and be given the old sound.
  ALuint BufferOf(const std::shared_ptr<const DecodedClip>& clip) {
    for (auto it = buffers.begin(); it != buffers.end();) {
      if (it->second.first.expired()) {
        al->alDeleteBuffers(1, &it->second.second);
        it = buffers.erase(it);
      } else {
        ++it;
      }
    }
    if (auto found = buffers.find(clip.get()); found != buffers.end()) return found->second.second;
    ALuint buffer = 0;
    al->alGenBuffers(1, &buffer);
    // OpenAL copies the samples here. The size is in bytes, so the count of floats is multiplied
    // by their size.
    al->alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, clip->samples.data(), static_cast<ALsizei>(clip->samples.size() * sizeof(float)),
                     clip->frequency);
    buffers[clip.get()] = {clip, buffer};
    return buffer;
  }

  // Renders the frame time that passed since the last call into the WAV file.
  void Render() {
    // The target is counted from the engine's total time, not from frame deltas, so rounding
    // errors do not add up. At 0.1 s it is 4410 frames: from 0, one chunk of 4096 and one of 314.
    auto due = static_cast<std::int64_t>(std::llround(engine.time().time * kWavFrequency));
    // Two floats per frame, for the left and right channels.
    std::vector<float> chunk(static_cast<std::size_t>(kRenderChunk) * 2);
    while (rendered < due) {
      auto frames = static_cast<ALCsizei>(std::min<std::int64_t>(kRenderChunk, due - rendered));
      al->alcRenderSamplesSOFT(device, chunk.data(), frames);
      sf->sf_writef_float(wav, chunk.data(), frames);
      rendered += frames;
    }
  }

  // Also cleans up after a half-finished opening, so each handle is checked before it is released.
  // The hook goes first, since Render uses the device and the WAV handle. Clearing the fields
  // makes a second call harmless and tells voices that the output is gone.
  void Close() {
    if (hook != 0) engine.RemovePresentationHook(hook);
    hook = 0;
    // Destroying the context and closing the device free every source and buffer left.
    if (al != nullptr) al->alcMakeContextCurrent(nullptr);
    buffers.clear();
    if (context != nullptr) al->alcDestroyContext(context);
    if (device != nullptr) al->alcCloseDevice(device);
    if (wav != nullptr) sf->sf_close(wav);
    context = nullptr;
    device = nullptr;
    wav = nullptr;
    // From here on CreateVoice returns no voice.
    kind = AudioOutputKind::None;
  }
};

namespace {

class OpenAlVoice : public AudioVoice {
 public:
  // The voice keeps only a weak reference, so a voice that outlives the output does not keep it
  // alive.
  explicit OpenAlVoice(std::shared_ptr<AudioOutput::Impl> output) : output_(output), al_(*output->al) {
    al_.alGenSources(1, &source_);
    // A plain 2D sound: at the listener, never attenuated, its two channels straight to the
    // speakers.
    al_.alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    al_.alSource3f(source_, AL_POSITION, 0, 0, 0);
    al_.alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
    al_.alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  }
  ~OpenAlVoice() override {
    if (Live()) al_.alDeleteSources(1, &source_);
  }

  void Play(std::shared_ptr<const DecodedClip> clip, bool loop) override {
    auto output = output_.lock();
    if (!Live()) return;
    // A source must be stopped before its buffer can be changed. The buffer is detached before
    // clip_ is replaced because that may free the old clip; BufferOf then deletes the clip's
    // buffer, which OpenAL refuses while a source still uses it.
    al_.alSourceStop(source_);
    al_.alSourcei(source_, AL_BUFFER, 0);
    clip_ = std::move(clip);
    al_.alSourcei(source_, AL_BUFFER, static_cast<ALint>(output->BufferOf(clip_)));
    al_.alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    al_.alSourcePlay(source_);
  }
  void Stop() override {
    if (Live()) al_.alSourceStop(source_);
  }
  void SetGain(float gain) override {
    if (Live()) al_.alSourcef(source_, AL_GAIN, gain);
  }
  void SetLoop(bool loop) override {
    if (Live()) al_.alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  }

 private:
  // The output is open: once it closed, its context took the source with it.
  bool Live() const {
    // Two cases count as closed: the output object is gone, or it still exists but Close has
    // cleared its context.
    auto output = output_.lock();
    return output && output->context != nullptr;
  }

  std::weak_ptr<AudioOutput::Impl> output_;
  const OpenAl& al_;  // bound for the process: outlives the output
  ALuint source_ = 0;
  std::shared_ptr<const DecodedClip> clip_;  // keeps the buffer's clip while it may play
};

void OpenDevice(AudioOutput::Impl& impl) {
  Result<const OpenAl*> al = OpenAlLibrary();
  if (!al) {
    ConsoleLog::Log("audio: no OpenAL (" + al.error() + "); sound is off");
    return;
  }
  impl.al = al.value();
  CapturedErrors errors;
  impl.device = impl.al->alcOpenDevice(nullptr);
  // Reading the line also restores standard error, so only the opening of the device is captured.
  std::string why = errors.LastLine();
  if (impl.device == nullptr) {
    ConsoleLog::Log("audio: no sound device" + (why.empty() ? std::string() : " (" + why + ")") + "; sound is off");
    return;
  }
  impl.context = impl.al->alcCreateContext(impl.device, nullptr);
  if (impl.context == nullptr || impl.al->alcMakeContextCurrent(impl.context) == ALC_FALSE) {
    // The device's name has to be read before Close, which closes the device.
    ConsoleLog::Log("audio: the sound device " + std::string(impl.al->alcGetString(impl.device, ALC_DEVICE_SPECIFIER)) +
                    " gives no context; sound is off");
    impl.Close();
    return;
  }
  impl.kind = AudioOutputKind::Auto;
}

void OpenWav(AudioOutput::Impl& impl, const std::filesystem::path& file) {
  Result<const OpenAl*> al = OpenAlLibrary();
  if (!al) throw std::runtime_error("audio: no OpenAL to render " + file.string() + " (" + al.error() + ")");
  impl.al = al.value();
  // These two functions belong to an OpenAL extension and are null where the library lacks it; the
  // device then stays null and the check below throws.
  if (impl.al->alcLoopbackOpenDeviceSOFT != nullptr && impl.al->alcRenderSamplesSOFT != nullptr) {
    impl.device = impl.al->alcLoopbackOpenDeviceSOFT(nullptr);
  }
  if (impl.device == nullptr) throw std::runtime_error("audio: OpenAL has no loopback device to render " + file.string());
  // Pairs of name and value ended by 0. The format must match what Render passes on: interleaved
  // stereo floats at the rate of the WAV file. HRTF and the limiter are off so that neither alters
  // the rendered samples.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               kWavFrequency,
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT,
                               ALC_FALSE,
                               0};
  impl.context = impl.al->alcCreateContext(impl.device, attributes);
  if (impl.context == nullptr || impl.al->alcMakeContextCurrent(impl.context) == ALC_FALSE) {
    // Closing by hand is needed before each throw from here on: the AudioOutput constructor has
    // not finished, so its destructor will not run.
    impl.Close();
    throw std::runtime_error("audio: OpenAL refuses to render 44100 Hz stereo float for " + file.string());
  }
  Result<const SndFile*> sf = SndFileLibrary();
  if (!sf) {
    impl.Close();
    throw std::runtime_error("audio: cannot write " + file.string() + ": " + sf.error());
  }
  impl.sf = sf.value();
  SF_INFO info{};
  info.samplerate = kWavFrequency;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  impl.wav = impl.sf->sf_open(file.c_str(), SFM_WRITE, &info);
  if (impl.wav == nullptr) {
    // The failed open left no handle, so the error is asked for with null. It is copied before
    // Close makes further library calls.
    std::string why = impl.sf->sf_strerror(nullptr);
    impl.Close();
    throw std::runtime_error("audio: cannot write " + file.string() + ": " + why);
  }
  // Without the limiter the mix can go beyond full scale; clipping holds such samples at the limit
  // instead of letting them wrap in the 16-bit conversion.
  impl.sf->sf_command(impl.wav, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  impl.kind = AudioOutputKind::WavFile;
  // Rendering starts from the present engine time; from 0, an output opened late would first write
  // silence for all the time before it.
  impl.rendered = static_cast<std::int64_t>(std::llround(impl.engine.time().time * kWavFrequency));
  // The hook holds a plain reference to impl, so Close must remove it before impl is destroyed.
  impl.hook = impl.engine.AddPresentationHook([&impl] { impl.Render(); });
}

}  // namespace

AudioOutput::AudioOutput(Engine& engine, AudioOutputSpec spec) : impl_(std::make_shared<Impl>(engine)) {
  if (CurrentOutput() != nullptr) throw std::logic_error("AudioOutput: one output at a time");
  if (spec.kind == AudioOutputKind::Auto) OpenDevice(*impl_);
  if (spec.kind == AudioOutputKind::WavFile) OpenWav(*impl_, spec.file);
  // Set last, so that a constructor that throws leaves no pointer to a dead output.
  CurrentOutput() = this;
}

AudioOutput::~AudioOutput() {
  // Impl has no destructor that releases the handles, so they are released here.
  impl_->Close();
  CurrentOutput() = nullptr;
}

AudioOutput* AudioOutput::Current() { return CurrentOutput(); }

AudioOutputKind AudioOutput::kind() const { return impl_->kind; }

std::unique_ptr<AudioVoice> AudioOutput::CreateVoice() {
  if (impl_->kind == AudioOutputKind::None) return nullptr;
  return std::make_unique<OpenAlVoice>(impl_);
}

}  // namespace tilehaven
