// Zip reading with libzip: names are listed once at open, entries are read on demand.
#include "platform/zip/zip_reader.h"

#include <zip.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/zip/zip_fd_source.h"

namespace tilehaven {
namespace {

// Text for a bare libzip code, for places where no archive or file handle is left to ask. It is
// copied into a string before zip_error_fini releases the error's own memory.
std::string CodeText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Being transparent, together with std::equal_to<>, it lets Find look up a string_view without
// building a std::string. A view and a string of equal text hash alike, which the lookup depends
// on.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

// The vectors run in parallel: position i in names, sizes and compressedSizes is libzip's entry
// index i, and byName maps to the same index. They are filled once in Open and not changed
// afterwards.
struct ZipReader::Impl {
  std::filesystem::path path;
  zip_t* archive = nullptr;
  std::vector<std::string> names;
  std::vector<std::uint64_t> sizes;
  std::vector<std::uint64_t> compressedSizes;
  std::uint64_t fileSize = 0;
  std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> byName;

  ~Impl() {
    // The archive is only read, so it is discarded rather than closed; this also covers the early
    // returns in Open.
    if (archive != nullptr) zip_discard(archive);
  }
};

Result<ZipReader> ZipReader::Open(const std::filesystem::path& path) {
  std::error_code status;
  // The error_code overload returns false instead of throwing, so an unreachable path ends in the
  // same message as a missing file.
  if (!std::filesystem::is_regular_file(path, status)) return Result<ZipReader>::Failure("file not found: " + path.string());
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->fileSize = std::filesystem::file_size(path, status);
  std::string reason;
  zip_source_t* source = OpenFileDescriptorSource(path, reason);
  if (source == nullptr) return Result<ZipReader>::Failure("cannot open " + path.string() + ": " + reason);
  zip_error_t error;
  zip_error_init(&error);
  impl->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (impl->archive == nullptr) {
    // libzip takes the source over only when opening succeeds; after a failure it is still ours to
    // free, and that also closes the descriptor.
    zip_source_free(source);
    // Code and text are both taken before zip_error_fini, since the text may live in the error.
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
    // An undeclared size counts as 0; Read then starts with an empty buffer and grows it as
    // content arrives.
    impl->sizes.push_back((stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0);
    // Without a declared compressed size the whole file's size stands in, the upper bound
    // PlausibleSize would apply anyway.
    impl->compressedSizes.push_back((stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : impl->fileSize);
    // The first of two entries with one name wins, as in most zip tools.
    impl->byName.emplace(impl->names.back(), static_cast<std::size_t>(i));
  }
  return ZipReader(std::move(impl));
}

// Constructor, moves and destructor are defined here because unique_ptr needs the complete Impl,
// which the header only declares.
ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

const std::filesystem::path& ZipReader::path() const { return impl_->path; }
std::size_t ZipReader::entryCount() const { return impl_->names.size(); }
// at() throws std::out_of_range for an index not below entryCount(); entrySize and PlausibleSize
// behave the same.
const std::string& ZipReader::entryName(std::size_t index) const { return impl_->names.at(index); }
std::uint64_t ZipReader::entrySize(std::size_t index) const { return impl_->sizes.at(index); }

std::optional<std::size_t> ZipReader::Find(std::string_view name) const {
  auto found = impl_->byName.find(name);
  if (found == impl_->byName.end()) return std::nullopt;
  return found->second;
}

std::uint64_t ZipReader::PlausibleSize(std::size_t index) const {
  // Deflate expands a byte into at most 1032; the compressed size is a claim too, bounded by the file.
  constexpr std::uint64_t kDeflateMaxRatio = 1032;
  // Example: an entry declaring 1,000,000 bytes with 100 compressed bytes gives min(1000000, 100 *
  // 1032 + 4096) = 107296. Read uses the result only as its first buffer size, so a low estimate
  // costs a regrowth, not content.
  std::uint64_t compressed = std::min(impl_->compressedSizes.at(index), impl_->fileSize);
  return std::min(entrySize(index), compressed * kDeflateMaxRatio + 4096);
}

Result<ZipEntryStream> ZipReader::OpenEntry(std::size_t index) const {
  std::string where = "\"" + entryName(index) + "\" from " + impl_->path.string();
  zip_file_t* file = zip_fopen_index(impl_->archive, index, 0);
  if (file == nullptr)
    return Result<ZipEntryStream>::Failure("cannot read " + where + ": " + zip_error_strerror(zip_get_error(impl_->archive)));
  return ZipEntryStream(file, std::move(where));
}

// Fills a buffer of the plausible size, then probes for the end with a small stack buffer, so a
// truthful directory costs one allocation. The probe is needed even when the size fits, because
// the CRC is checked only by the read that meets the end.
Result<std::string> ZipReader::Read(std::size_t index, std::uint64_t maxBytes) const {
  using Bytes = Result<std::string>;
  Result<ZipEntryStream> stream = OpenEntry(index);
  if (!stream) return Bytes::Failure(stream.error());
  auto tooLarge = [&] { return Bytes::Failure("\"" + entryName(index) + "\" is larger than " + std::to_string(maxBytes) + " bytes"); };
  // Read straight into the result: assets are read whole, and a second copy would double the cost.
  std::string bytes(static_cast<std::size_t>(std::min(PlausibleSize(index), maxBytes)), '\0');
  std::size_t filled = 0;
  while (true) {
    // Also keeps an empty span from reaching the stream, where a result of 0 stands for the end of
    // the entry.
    if (filled < bytes.size()) {
      Result<std::size_t> read = stream.value().Read(std::span<char>(bytes.data() + filled, bytes.size() - filled));
      if (!read) return Bytes::Failure(read.error());
      if (read.value() == 0) break;
      filled += read.value();
      continue;
    }
    // Full: the end usually comes next; more content only when the directory lied.
    char probe[4096];
    Result<std::size_t> more = stream.value().Read(probe);
    if (!more) return Bytes::Failure(more.error());
    if (more.value() == 0) break;
    // Checked before growing, so content over the limit does not enlarge the buffer further.
    if (filled + more.value() > maxBytes) return tooLarge();
    // Doubling keeps the number of copies low. A full buffer of 10000 with 4096 more becomes
    // 20000; an empty one with 100 more becomes 4096.
    bytes.resize(std::max({bytes.size() * 2, filled + more.value(), std::size_t{4096}}));
    std::copy(probe, probe + more.value(), bytes.data() + filled);
    filled += more.value();
  }
  // Doubling can take the buffer past maxBytes: with a limit of 5000, a full 3000 plus 1000 probed
  // bytes grows to 6000, and the direct reads may then fill it beyond the limit.
  if (filled > maxBytes) return tooLarge();
  // Cuts off the unused zero bytes left by the estimate or by doubling.
  bytes.resize(filled);
  return bytes;
}

// One buffer is reused, so a chunk's view is valid only during the sink call. The CRC comes last:
// on failure the sink may already have received data, which the caller must throw away. An empty
// entry never calls the sink.
Status ZipReader::ReadChunks(std::size_t index, const std::function<void(std::string_view chunk)>& sink) const {
  constexpr std::size_t kChunk = 64 * 1024;
  Result<ZipEntryStream> stream = OpenEntry(index);
  if (!stream) return Status::Failure(stream.error());
  std::string buffer(kChunk, '\0');
  while (true) {
    Result<std::size_t> read = stream.value().Read(buffer);
    if (!read) return Status::Failure(read.error());
    if (read.value() == 0) return Status::Ok();
    sink(std::string_view(buffer.data(), read.value()));
  }
}

ZipEntryStream::ZipEntryStream(zip_file_t* file, std::string where) : file_(file), where_(std::move(where)) {}
// Emptying the other stream's pointer leaves one owner, so the handle is closed once.
ZipEntryStream::ZipEntryStream(ZipEntryStream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), where_(std::move(other.where_)) {}
ZipEntryStream::~ZipEntryStream() {
  if (file_ != nullptr) zip_fclose(file_);  // abandoned half way: nothing to report
}

Result<std::size_t> ZipEntryStream::Read(std::span<char> buffer) {
  using Count = Result<std::size_t>;
  // The end was reached earlier and Close cleared the handle; reading again is harmless and gives
  // 0 again.
  if (file_ == nullptr) return Count(0);
  // zip_fread checks the CRC once the end is reached, so a caller reads until it returns 0.
  zip_int64_t read = zip_fread(file_, buffer.data(), buffer.size());
  if (read < 0) return Count::Failure("cannot read " + where_ + ": " + zip_error_strerror(zip_file_get_error(file_)));
  if (read == 0) {
    // Closing at the end lets an error reported by zip_fclose reach the caller, which the
    // destructor could not do.
    Status closed = Close();
    if (!closed) return Count::Failure(closed.error());
  }
  return Count(static_cast<std::size_t>(read));
}

Status ZipEntryStream::Close() {
  // The pointer is cleared first because zip_fclose frees the handle even when it returns an
  // error; the destructor then does not close it twice. The error comes as a plain code, hence
  // CodeText.
  int closed = zip_fclose(std::exchange(file_, nullptr));
  if (closed != 0) return Status::Failure("cannot read " + where_ + ": " + CodeText(closed));
  return Status::Ok();
}

}  // namespace tilehaven
