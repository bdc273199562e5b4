// OpenAL Soft's functions bound by name, its extensions through alcGetProcAddress.
#include "platform/audio/openal_library.h"

namespace tilehaven {
namespace {

void Bind(SharedLibrary& library, OpenAl& table) {
  TILEHAVEN_OPENAL_FUNCTIONS(TILEHAVEN_BIND_FUNCTION);
  if (table.alcGetProcAddress == nullptr) return;
  // ALC extension functions are looked up without a device.
  table.alcLoopbackOpenDeviceSOFT =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(table.alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  table.alcRenderSamplesSOFT = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(table.alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
}

LibraryFunctions<OpenAl>& Library() {
  static LibraryFunctions<OpenAl> library("libopenal.so.1", Bind);
  return library;
}

}  // namespace

Result<const OpenAl*> OpenAlLibrary() { return Library().Get(); }

void SetOpenAlLibraryFile(std::string file) { Library().SetFile(std::move(file)); }

}  // namespace tilehaven
