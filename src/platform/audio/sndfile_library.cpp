// libsndfile's functions bound by name.
#include "platform/audio/sndfile_library.h"

namespace tilehaven {
namespace {

// Fills a table of libsndfile function pointers from the shared library and hands it out through
// one process-wide holder, whose file name can be replaced.
void Bind(SharedLibrary& library, SndFile& table) { TILEHAVEN_SNDFILE_FUNCTIONS(TILEHAVEN_BIND_FUNCTION); }

LibraryFunctions<SndFile>& Library() {
  static LibraryFunctions<SndFile> library("libsndfile.so.1", Bind);
  return library;
}

}  // namespace

Result<const SndFile*> SndFileLibrary() { return Library().Get(); }

void SetSndFileLibraryFile(std::string file) { Library().SetFile(std::move(file)); }

}  // namespace tilehaven
