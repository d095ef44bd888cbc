/*
 * Opens an input by path, feeds its bytes to an istream, and afterwards judges whether they can
 * stand as one whole file. The constructor records the fstat state, reads through the stream then
 * go by way of underflow, which counts bytes and keeps the errno of a failure, and check_whole
 * compares both records with a fresh fstat. It therefore has to be called after the reading, while
 * the Source still holds the descriptor open.
 */
#include "source.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "options.hpp"

namespace app {

DescriptorBuffer::~DescriptorBuffer() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

DescriptorBuffer::int_type DescriptorBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  while (true) {
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    // A signal that interrupts the read before any byte came is no failure, so the read is
    // repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // The stream sees the end; the reader asks error() and reports a read error, never
      // an end of input.
      error_ = errno;
      return traits_type::eof();
    }
    if (got == 0) return traits_type::eof();
    // Counts bytes as they enter the buffer, not as the parser takes them: a 100-byte file counts
    // 100 after one full read, even if only its first line was consumed.
    delivered_ += static_cast<unsigned long long>(got);
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
  }
}

namespace {

int open_descriptor(const std::string &path, const std::string &name) {
  if (path == "-") return STDIN_FILENO;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw DataError(name + ": cannot open: " + std::strerror(errno));
  return fd;
}

bool same_time(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

Source::Source(const std::string &path, const std::string &name)
    : name_(name), buffer_(open_descriptor(path, name), path != "-"), stream_(&buffer_) {
  // If this or the directory check throws, buffer_ is already constructed, so its destructor still
  // closes an owned descriptor.
  if (::fstat(buffer_.descriptor(), &opened_) != 0) {
    throw DataError(name + ": cannot open: " + std::strerror(errno));
  }
  if (S_ISDIR(opened_.st_mode)) throw DataError(name + ": is a directory");
  regular_ = S_ISREG(opened_.st_mode);
}

void Source::check_whole(bool at_end) const {
  // Comes before the regular-file test, so that a failed read on a pipe or terminal is reported
  // too.
  if (buffer_.error() != 0) {
    throw DataError(name_ + ": read error: " + std::strerror(buffer_.error()));
  }
  if (!regular_) return;
  struct stat now {};
  const std::string changed = name_ + ": changed while it was read";
  if (::fstat(buffer_.descriptor(), &now) != 0) {
    throw DataError(changed + " (it can no longer be examined: " + std::strerror(errno) + ")");
  }
  const auto size = static_cast<unsigned long long>(opened_.st_size);
  const auto read = buffer_.delivered();
  // The size first: it says most plainly what happened (truncated, or written to).
  if (static_cast<unsigned long long>(now.st_size) != size) {
    throw DataError(changed + ": it held " + std::to_string(size) + " bytes when opened and " +
                    std::to_string(static_cast<unsigned long long>(now.st_size)) + " at the end (" +
                    std::to_string(read) + " read): the sample would be part of the file");
  }
  // Without at_end a lower count is legitimate, since the reader may have stopped early.
  if (at_end && read != size) {
    throw DataError(changed + ": " + std::to_string(read) + " of its " + std::to_string(size) +
                    " bytes could be read");
  }
  // The same size and every byte read, yet written to: rewritten in place.
  if (!same_time(now.st_mtim, opened_.st_mtim)) {
    throw DataError(changed + ": it was written to during the reading (its modification time "
                    "moved): the values may mix two versions of it");
  }
}

}  // namespace app
