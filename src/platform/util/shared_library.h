// Libraries opened at run time, so that a dependency only some runs use is mapped only by them.
//
// A library is opened once and never closed: OpenAL, for one, leaves its mixing thread and exit
// handlers behind. LibraryFunctions binds a table of a library's functions the first time it is
// asked for and keeps it for the process, a failure too, so a missing library is looked for once
// per file name. A table stays where it is once bound: pointers to it remain valid.
//
// A table is a struct with one pointer per function, each typed by the library's own prototype
// and named after it, listed once in an X-macro:
//
//   #define SOME_FUNCTIONS(F) F(some_open) F(some_close)
//   struct Some { SOME_FUNCTIONS(TILEHAVEN_FUNCTION_POINTER) };
//   void BindSome(SharedLibrary& library, Some& table) { SOME_FUNCTIONS(TILEHAVEN_BIND_FUNCTION); }
#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/process_reset.h"
#include "platform/util/result.h"

#define TILEHAVEN_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define TILEHAVEN_BIND_FUNCTION(name) library.Bind(table.name, #name);

namespace tilehaven {

class SharedLibrary {
 public:
  // Opens `file` where the dynamic linker finds it; the failure is the linker's own text.
  static Result<SharedLibrary> Open(const std::string& file);

  // Points `function` at the library's symbol `name`, or at nothing, remembering the name then.
  template <typename Function>
  void Bind(Function& function, const char* name) {
    function = reinterpret_cast<Function>(Symbol(name));
    if (function == nullptr && missing_.empty()) missing_ = name;
  }
  // The first function Bind did not find; empty when it found them all.
  const std::string& missing() const { return missing_; }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* Symbol(const char* name) const;

  void* handle_;
  std::string missing_;
};

template <typename Table>
class LibraryFunctions {
 public:
  using Binder = void (*)(SharedLibrary& library, Table& table);

  // `file` as the dynamic linker looks for it; a process reset goes back to it.
  LibraryFunctions(std::string file, Binder bind) : defaultFile_(file), file_(std::move(file)), bind_(bind) {
    RegisterProcessReset([this] { file_ = defaultFile_; });
  }
  LibraryFunctions(const LibraryFunctions&) = delete;
  LibraryFunctions& operator=(const LibraryFunctions&) = delete;

  // The table, bound on the first call for the current file. The failure says why: the
  // linker's text, or "FILE has no FUNCTION".
  Result<const Table*> Get() {
    auto found = tables_.find(file_);
    if (found == tables_.end()) found = tables_.emplace(file_, Bind()).first;
    if (!found->second) return Result<const Table*>::Failure(found->second.error());
    return &found->second.value();
  }

  // The file later calls open, until the process state is reset (tests name a missing one).
  void SetFile(std::string file) { file_ = std::move(file); }

 private:
  Result<Table> Bind() const {
    Result<SharedLibrary> library = SharedLibrary::Open(file_);
    if (!library) return Result<Table>::Failure(library.error());
    Table table;
    bind_(library.value(), table);
    if (!library.value().missing().empty()) return Result<Table>::Failure(file_ + " has no " + library.value().missing());
    return table;
  }

  std::string defaultFile_;
  std::string file_;
  Binder bind_;
  std::map<std::string, Result<Table>> tables_;
};

}  // namespace tilehaven
