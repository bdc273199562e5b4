// dlopen and dlsym behind SharedLibrary.
#include "platform/util/shared_library.h"

#include <dlfcn.h>

namespace tilehaven {

Result<SharedLibrary> SharedLibrary::Open(const std::string& file) {
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return Result<SharedLibrary>::Failure(why != nullptr ? why : file + ": cannot be loaded");
  }
  return SharedLibrary(handle);
}

void* SharedLibrary::Symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace tilehaven
