// Built-in resources by path.
#include "platform/builtin_resources.h"

#include <system_error>
#include <utility>

#include "platform/file_system.h"
#include "platform/path_safety.h"
#include "platform/process_reset.h"

namespace tilehaven {
namespace {

// Maps resource paths to JSON files below one process-wide root folder and reads their text. The
// root has to be set first: while it is empty, FileOf gives no file and LoadText therefore no
// text.
std::filesystem::path& RootSlot() {
  static std::filesystem::path root;
  return root;
}

const bool registered = (RegisterProcessReset([] { BuiltInResources::Reset(); }), true);

}  // namespace

void BuiltInResources::SetRoot(std::filesystem::path root) { RootSlot() = std::move(root); }
const std::filesystem::path& BuiltInResources::Root() { return RootSlot(); }
void BuiltInResources::Reset() { RootSlot().clear(); }

std::optional<std::filesystem::path> BuiltInResources::FileOf(std::string_view path) {
  if (RootSlot().empty() || !IsSafeRelativePath(path)) return std::nullopt;
  std::filesystem::path file = RootSlot() / std::string(path);
  // Appended rather than replaced as an extension, so "a/b.c" becomes "a/b.c.json".
  file += ".json";
  return file;
}

std::optional<std::string> BuiltInResources::LoadText(std::string_view path) {
  std::optional<std::filesystem::path> file = FileOf(path);
  std::error_code ignored;
  // The error code overload keeps a failed check from throwing; a folder of that name also counts
  // as none.
  if (!file || !std::filesystem::is_regular_file(*file, ignored)) return std::nullopt;
  return files::ReadText(*file);
}

}  // namespace tilehaven
