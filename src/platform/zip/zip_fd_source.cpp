// A read-only libzip source over a POSIX file descriptor.
#include "platform/zip/zip_fd_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tilehaven {
namespace {

// State behind one libzip source: offset is the only read position, since pread never moves the
// descriptor's own, and size is fixed when the file is opened. Freed together with the descriptor
// by ZIP_SOURCE_FREE.
struct FdSource {
  int fd = -1;
  zip_uint64_t size = 0;
  zip_uint64_t offset = 0;
  time_t mtime = 0;
  zip_error_t error;
};

// Reads errno, so it must be called before another system call can overwrite the value left by the
// failed one.
zip_int64_t Fail(FdSource& source, int zipCode) {
  zip_error_set(&source.error, zipCode, errno);
  return -1;
}

zip_int64_t Read(FdSource& source, void* data, zip_uint64_t length) {
  if (source.offset >= source.size) return 0;
  // Cannot wrap, as the line above returned for offsets at or past the end. With size 100, offset
  // 90 and length 50, the read shrinks to 10.
  if (length > source.size - source.offset) length = source.size - source.offset;
  zip_uint64_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(source.fd, static_cast<char*>(data) + done, length - done, static_cast<off_t>(source.offset + done));
    // A signal interrupted the call before it read a byte; the same range is asked for again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(source, ZIP_ER_READ);
    if (got == 0) break;  // the file shrank under us; libzip reports the short read
    done += static_cast<zip_uint64_t>(got);
  }
  // Moved only after the loop succeeds, so a failed read leaves the position where it was.
  source.offset += done;
  return static_cast<zip_int64_t>(done);
}

zip_int64_t Seek(FdSource& source, void* data, zip_uint64_t length) {
  // libzip decodes the seek arguments and checks the result against 0 and size, filling
  // source.error itself when they are invalid.
  zip_int64_t target = zip_source_seek_compute_offset(source.offset, source.size, data, length, &source.error);
  if (target < 0) return -1;
  source.offset = static_cast<zip_uint64_t>(target);
  return 0;
}

zip_int64_t Stat(FdSource& source, void* data, zip_uint64_t length) {
  if (length < sizeof(zip_stat_t)) {
    zip_error_set(&source.error, ZIP_ER_INVAL, 0);
    return -1;
  }
  auto* stat = static_cast<zip_stat_t*>(data);
  zip_stat_init(stat);
  stat->size = source.size;
  stat->mtime = source.mtime;
  // libzip ignores fields whose bit is not set in valid, so a field filled here needs its flag
  // too.
  stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
  return sizeof(zip_stat_t);
}

zip_int64_t Callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& source = *static_cast<FdSource*>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN: source.offset = 0; return 0;
    case ZIP_SOURCE_READ: return Read(source, data, length);
    // The descriptor stays open, so libzip can open the source again after closing it; only
    // ZIP_SOURCE_FREE releases it.
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_SEEK: return Seek(source, data, length);
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(source.offset);
    case ZIP_SOURCE_STAT: return Stat(source, data, length);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
      ::close(source.fd);
      zip_error_fini(&source.error);
      // Last use of the state: the error is finished first because it lives inside the deleted
      // object.
      delete &source;
      return 0;
    // Tells libzip which commands it may send; seek and tell are what make the source seekable.
    // The negative last argument ends the variadic list, and a new case above must be added here
    // as well.
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default: zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

}  // namespace

zip_source_t* OpenFileDescriptorSource(const std::filesystem::path& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    // Taken before the close below, which could change errno. A failed open leaves fd negative,
    // and then there is nothing to close.
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  auto* source = new FdSource{fd, static_cast<zip_uint64_t>(info.st_size), 0, info.st_mtime, {}};
  zip_error_init(&source->error);
  zip_error_t createError;
  zip_error_init(&createError);
  zip_source_t* created = zip_source_function_create(Callback, source, &createError);
  // No source exists that would send ZIP_SOURCE_FREE, so descriptor, error and state are released
  // by hand here. After success they belong to the source and must not be touched.
  if (created == nullptr) {
    error = zip_error_strerror(&createError);
    zip_error_fini(&createError);
    ::close(fd);
    zip_error_fini(&source->error);
    delete source;
    return nullptr;
  }
  zip_error_fini(&createError);
  return created;
}

}  // namespace tilehaven
