// Work vectors: heap blocks of extended reals or ints, with the allocator's diagnostics.
//
// A vector is one malloc block with no header: element i at position i, the caller keeps the
// count. The byte count is formed in size_t (64-bit), so no positive int count overflows it.
#include <cstdio>
#include <cstdlib>

#include "internal.hpp"

namespace {

template <typename T>
T *obtain(int n, const char *negative_fmt, const char *failed_fmt) {
  if (n < 0) {
    std::fprintf(stderr, negative_fmt, n);
    return nullptr;
  }
  if (n == 0) return nullptr;
  void *block = std::malloc(static_cast<size_t>(n) * sizeof(T));
  if (block == nullptr) {
    std::fprintf(stderr, failed_fmt, n);
    return nullptr;
  }
  return static_cast<T *>(block);
}

}  // namespace

extern "C" {

long double *get_vector(int n) {
  return obtain<long double>(n, "Request for %d long doubles.\n", "Can't obtain %d long doubles.\n");
}

// The first argument carries nothing; the block is handed back as the result, so that the
// caller owns it and can release it (a block obtained and dropped would be lost).
long double *get_vector2(void *unused, int n) {
  (void)unused;
  return get_vector(n);
}

int *get_ivector(int n) {
  return obtain<int>(n, "Request for %d ints detected.\n", "Can't obtain %d ints.\n");
}

// A zero-length request obtained no block, so a zero count releases nothing.
void free_vector(long double *v, int n) {
  if (n != 0) std::free(v);
}

void free_ivector(int *v, int n) {
  if (n != 0) std::free(v);
}

}  // extern "C"
