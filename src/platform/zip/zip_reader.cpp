// Zip reading with libzip: names are listed once at open, entries are read on demand.
#include "platform/zip/zip_reader.h"

#include <zip.h>

#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/zip/zip_fd_source.h"

namespace tilehaven {
namespace {

std::string CodeText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

struct ZipReader::Impl {
  std::filesystem::path path;
  zip_t* archive = nullptr;
  std::vector<std::string> names;
  std::vector<std::uint64_t> sizes;
  std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> byName;

  ~Impl() {
    if (archive != nullptr) zip_discard(archive);
  }
};

Result<ZipReader> ZipReader::Open(const std::filesystem::path& path) {
  std::error_code status;
  if (!std::filesystem::is_regular_file(path, status)) return Result<ZipReader>::Failure("file not found: " + path.string());
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  std::string reason;
  zip_source_t* source = OpenFileDescriptorSource(path, reason);
  if (source == nullptr) return Result<ZipReader>::Failure("cannot open " + path.string() + ": " + reason);
  zip_error_t error;
  zip_error_init(&error);
  impl->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (impl->archive == nullptr) {
    zip_source_free(source);
    int code = zip_error_code_zip(&error);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (code == ZIP_ER_NOZIP) return Result<ZipReader>::Failure("not a zip archive: " + path.string());
    return Result<ZipReader>::Failure("cannot open " + path.string() + ": " + text);
  }
  zip_error_fini(&error);
  zip_int64_t count = zip_get_num_entries(impl->archive, 0);
  impl->names.reserve(static_cast<std::size_t>(count));
  impl->sizes.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(impl->archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
      return Result<ZipReader>::Failure("damaged zip directory in " + path.string() + ": " +
                                        zip_error_strerror(zip_get_error(impl->archive)));
    }
    impl->names.emplace_back(stat.name);
    impl->sizes.push_back((stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0);
    // The first of two entries with one name wins, as in most zip tools.
    impl->byName.emplace(impl->names.back(), static_cast<std::size_t>(i));
  }
  return ZipReader(std::move(impl));
}

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

const std::filesystem::path& ZipReader::path() const { return impl_->path; }
std::size_t ZipReader::entryCount() const { return impl_->names.size(); }
const std::string& ZipReader::entryName(std::size_t index) const { return impl_->names.at(index); }
std::uint64_t ZipReader::entrySize(std::size_t index) const { return impl_->sizes.at(index); }

std::optional<std::size_t> ZipReader::Find(std::string_view name) const {
  auto found = impl_->byName.find(name);
  if (found == impl_->byName.end()) return std::nullopt;
  return found->second;
}

Result<std::string> ZipReader::Read(std::size_t index) const {
  // Read straight into the result: assets are read whole, and a second copy would double the cost.
  std::string bytes(static_cast<std::size_t>(entrySize(index)), '\0');
  std::size_t filled = 0;
  Status status = Stream(index, [&](zip_file_t* file) -> Status {
    while (true) {
      if (filled == bytes.size()) bytes.resize(bytes.size() + 4096);  // only when the directory lied
      zip_int64_t read = zip_fread(file, bytes.data() + filled, bytes.size() - filled);
      if (read < 0) return Status::Failure(zip_error_strerror(zip_file_get_error(file)));
      if (read == 0) break;
      filled += static_cast<std::size_t>(read);
    }
    return Status::Ok();
  });
  if (!status) return Result<std::string>::Failure(status.error());
  bytes.resize(filled);
  return bytes;
}

Status ZipReader::ReadChunks(std::size_t index, const std::function<void(std::string_view chunk)>& sink) const {
  constexpr std::size_t kChunk = 64 * 1024;
  std::string buffer(kChunk, '\0');
  return Stream(index, [&](zip_file_t* file) -> Status {
    while (true) {
      zip_int64_t read = zip_fread(file, buffer.data(), buffer.size());
      if (read < 0) return Status::Failure(zip_error_strerror(zip_file_get_error(file)));
      if (read == 0) return Status::Ok();
      sink(std::string_view(buffer.data(), static_cast<std::size_t>(read)));
    }
  });
}

Status ZipReader::Stream(std::size_t index, const std::function<Status(zip_file*)>& body) const {
  const std::string& name = entryName(index);
  auto fail = [&](const std::string& why) {
    return Status::Failure("cannot read \"" + name + "\" from " + impl_->path.string() + ": " + why);
  };
  zip_file_t* file = zip_fopen_index(impl_->archive, index, 0);
  if (file == nullptr) return fail(zip_error_strerror(zip_get_error(impl_->archive)));
  // zip_fread checks the CRC once the end is reached, so bodies read until it returns 0.
  Status status = body(file);
  int closed = zip_fclose(file);
  if (!status) return fail(status.error());
  if (closed != 0) return fail(CodeText(closed));
  return Status::Ok();
}

}  // namespace tilehaven
