// Writes zip archives with any entry names, unsafe ones included, as a hostile server would.
#pragma once

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tilehaven::test {

// Creates or truncates the archive at `target` and adds each name and content pair in order,
// handing the names to libzip as they are. A step that fails throws std::runtime_error.
inline void WriteRawZip(const std::filesystem::path& target, const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* archive = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) throw std::runtime_error("cannot create " + target.string());
  for (const auto& [name, bytes] : entries) {
    // The final 0 leaves the bytes owned by the caller. libzip reads them in zip_close, so
    // `entries` must live until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_discard(archive);
      throw std::runtime_error("cannot add " + name);
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + target.string());
}

}  // namespace tilehaven::test
