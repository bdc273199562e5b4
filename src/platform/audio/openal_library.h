// OpenAL Soft for the sound output, opened from libopenal.so.1 the first time an output other
// than none is made, so that runs without sound never map it (nor the sound system's client
// libraries it brings along).
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <string>

#include "platform/util/result.h"
#include "platform/util/shared_library.h"

namespace tilehaven {

// The functions the output calls.
// clang-format off
#define TILEHAVEN_OPENAL_FUNCTIONS(F) \
  F(alcOpenDevice) F(alcCloseDevice) F(alcCreateContext) F(alcDestroyContext) F(alcMakeContextCurrent) \
  F(alcGetString) F(alcGetProcAddress) \
  F(alGenBuffers) F(alDeleteBuffers) F(alBufferData) \
  F(alGenSources) F(alDeleteSources) F(alSourcei) F(alSource3f) F(alSourcef) F(alSourcePlay) F(alSourceStop)
// clang-format on

struct OpenAl {
  TILEHAVEN_OPENAL_FUNCTIONS(TILEHAVEN_FUNCTION_POINTER)
  // The loopback extension, through alcGetProcAddress; none when this OpenAL lacks it.
  LPALCLOOPBACKOPENDEVICESOFT alcLoopbackOpenDeviceSOFT = nullptr;
  LPALCRENDERSAMPLESSOFT alcRenderSamplesSOFT = nullptr;
};

// The library's functions, opened on the first call and kept for the process; the failure says
// why ("libopenal.so.1: cannot open shared object file: ..." or "libopenal.so.1 has no ...").
Result<const OpenAl*> OpenAlLibrary();
// The file later calls open instead, until the process state is reset (tests name a missing one).
void SetOpenAlLibraryFile(std::string file);

}  // namespace tilehaven
