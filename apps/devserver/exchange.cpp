// Header lookup and entity reads.
#include "exchange.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tilehaven::devserver {
namespace {

// Finds request header fields and serves reply content from memory or from a file through one
// Read. An Entity fixes its size when built, and Read bounds both sources by it.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string Request::Field(std::string_view name) const {
  for (const auto& [field, value] : fields) {
    if (SameLetters(field, name)) return value;
  }
  return {};
}

// The size is taken before the move: source_ is initialised ahead of size_, so moving in the
// initialiser list would measure an emptied string.
Entity::Entity(std::string bytes) : size_(bytes.size()) { source_ = std::move(bytes); }

Entity::Entity(UniqueFd file, std::uint64_t size) : source_(std::move(file)), size_(size) {}

std::size_t Entity::Read(std::uint64_t position, char* into, std::size_t count) const {
  if (position >= size_) return 0;
  // Size 10, position 8 and count 5 give 2.
  if (count > size_ - position) count = static_cast<std::size_t>(size_ - position);
  if (const auto* bytes = std::get_if<std::string>(&source_)) {
    std::memcpy(into, bytes->data() + position, count);
    return count;
  }
  const UniqueFd& file = std::get<UniqueFd>(source_);
  ssize_t got;
  do {
    // pread may return fewer bytes than asked, so callers must go by the returned count.
    got = ::pread(file.get(), into, count, static_cast<off_t>(position));
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw std::runtime_error(std::string("reading the file failed: ") + std::strerror(errno));
  if (got == 0) throw std::runtime_error("the file shrank while it was being sent");
  return static_cast<std::size_t>(got);
}

}  // namespace tilehaven::devserver
