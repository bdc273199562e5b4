// libsndfile for clips and WAV files, opened from libsndfile.so.1 the first time a clip is
// decoded or a WAV output is made, so that runs that decode nothing never map it (nor the codec
// libraries it brings along).
#pragma once

#include <sndfile.h>

#include <string>

#include "platform/util/result.h"
#include "platform/util/shared_library.h"

namespace tilehaven {

// The functions the clip decoder and the WAV output call.
// clang-format off
#define TILEHAVEN_SNDFILE_FUNCTIONS(F) \
  F(sf_open) F(sf_open_virtual) F(sf_close) F(sf_strerror) F(sf_command) F(sf_readf_float) F(sf_writef_float)
// clang-format on

struct SndFile {
  TILEHAVEN_SNDFILE_FUNCTIONS(TILEHAVEN_FUNCTION_POINTER)
};

// The library's functions, opened on the first call and kept for the process; the failure says
// why ("libsndfile.so.1: cannot open shared object file: ..." or "libsndfile.so.1 has no ...").
Result<const SndFile*> SndFileLibrary();
// The file later calls open instead, until the process state is reset (tests name a missing one).
void SetSndFileLibraryFile(std::string file);

}  // namespace tilehaven
