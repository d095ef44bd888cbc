// An array whose neighbours cannot be touched: the usable entries end (or start) exactly at a
// page that is mapped without any access, so a read or write one entry past the end (or before
// the start) stops the test with a segmentation fault instead of passing unseen.
#ifndef BRELVIK_TESTS_GUARDED_ARRAY_HPP
#define BRELVIK_TESTS_GUARDED_ARRAY_HPP

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace brelvik_test {

// Which neighbour of the usable entries lies on the inaccessible page.
enum class Guard { kAfterLast, kBeforeFirst };

template <typename T>
class GuardedArray {
 public:
  // count usable entries: data()[0 ... count - 1].
  GuardedArray(size_t count, Guard guard) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = count * sizeof(T);
    const size_t data_pages = bytes == 0 ? 1 : (bytes + page - 1) / page;
    size_ = (data_pages + 2) * page;  // a guard page on each side
    void *base = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<char *>(base);
    char *first = base_ + page;
    if (mprotect(first, data_pages * page, PROT_READ | PROT_WRITE) != 0) {
      throw std::runtime_error("mprotect failed");
    }
    data_ = reinterpret_cast<T *>(guard == Guard::kBeforeFirst ? first
                                                               : first + data_pages * page - bytes);
  }
  GuardedArray(const GuardedArray &) = delete;
  GuardedArray &operator=(const GuardedArray &) = delete;
  ~GuardedArray() { munmap(base_, size_); }

  T *data() { return data_; }
  // The same entries numbered from 1, as the library's vectors are: one_based()[1 ... count].
  T *one_based() { return data_ - 1; }
  T &operator[](size_t i) { return data_[i]; }

 private:
  char *base_ = nullptr;
  size_t size_ = 0;
  T *data_ = nullptr;
};

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_GUARDED_ARRAY_HPP
