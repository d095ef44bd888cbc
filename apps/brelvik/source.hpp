// The bytes of an input file, read through its descriptor, and the check that they are the whole
// file as it stood when the reading began.
//
// A file that another process truncates, rewrites or appends to while it is read yields a
// stream that ends early or mixes two versions; parsed, it gives a smaller or different sample
// with no sign of it. For a regular file, the size and the modification time are taken by
// fstat of the open descriptor when the file is opened and again when the reading ends; the
// reading is whole when they agree and the bytes delivered number the size (a short read, the
// end met early, shows there). A file renamed or replaced meanwhile is not a change: the
// descriptor still reads the file that was opened. Pipes and
// terminals have no size to compare: their end is the end of what was sent.
#ifndef BRELVIK_APP_SOURCE_HPP
#define BRELVIK_APP_SOURCE_HPP

#include <sys/stat.h>

#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>

namespace app {

// A read-only stream buffer over a file descriptor, which it owns when asked to.
class DescriptorBuffer : public std::streambuf {
 public:
  DescriptorBuffer(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer &) = delete;
  DescriptorBuffer &operator=(const DescriptorBuffer &) = delete;

  int descriptor() const { return fd_; }
  // Bytes delivered so far.
  unsigned long long delivered() const { return delivered_; }
  // errno of a failed read(2), 0 while none failed.
  int error() const { return error_; }

 protected:
  int_type underflow() override;

 private:
  int fd_;
  bool owned_;
  unsigned long long delivered_ = 0;
  int error_ = 0;
  char buffer_[1 << 16];
};

// An opened input: the file at `path`, or standard input for "-", and its state at opening.
class Source {
 public:
  // DataError "NAME: cannot open: ..." or "NAME: is a directory".
  Source(const std::string &path, const std::string &name);
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;

  std::istream &stream() { return stream_; }
  // DataError "NAME: read error: ..." for a failed read(2); "NAME: changed while it was read
  // ..." when the file is not, byte for byte, the one that was opened: a size or modification
  // time that differs from the opening's, or (`at_end`: the stream was read to its end) fewer
  // or more bytes read than its size.
  void check_whole(bool at_end) const;

 private:
  std::string name_;
  bool regular_ = false;
  struct stat opened_ {};
  DescriptorBuffer buffer_;
  std::istream stream_;
};

}  // namespace app

#endif  // BRELVIK_APP_SOURCE_HPP
