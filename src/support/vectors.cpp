// Work vectors: heap blocks of extended reals or ints, with the allocator's diagnostics (fixed
// texts, each one whole line through the library's message sink).
//
// A vector is one malloc block with no header: element i at position i, the caller keeps the
// count. The byte count is formed in size_t (64-bit), so no positive int count overflows it.
#include <cstdlib>

#include "internal.hpp"

namespace {

template <typename T>
T *obtain(int n, const char *negative_fmt, const char *failed_fmt) {
  const brelvik::CallScope scope;
  if (n < 0) {
    brelvik::report_fixed(negative_fmt, n);
    return nullptr;
  }
  if (n == 0) return nullptr;
  void *block = std::malloc(static_cast<size_t>(n) * sizeof(T));
  if (block == nullptr) {
    brelvik::report_fixed(failed_fmt, n);
    return nullptr;
  }
  return static_cast<T *>(block);
}

}  // namespace

extern "C" {

long double *get_vector(int n) {
  return obtain<long double>(n, "Request for %d long doubles.", "Can't obtain %d long doubles.");
}

// The first argument carries nothing; the block is handed back as the result, so that the
// caller owns it and can release it (a block obtained and dropped would be lost).
long double *get_vector2(void *unused, int n) {
  const brelvik::CallScope scope;
  (void)unused;
  return get_vector(n);
}

int *get_ivector(int n) {
  return obtain<int>(n, "Request for %d ints detected.", "Can't obtain %d ints.");
}

// A zero-length request obtained no block, so a zero count releases nothing.
void free_vector(long double *v, int n) {
  const brelvik::CallScope scope;
  if (n != 0) std::free(v);
}

void free_ivector(int *v, int n) {
  const brelvik::CallScope scope;
  if (n != 0) std::free(v);
}

}  // extern "C"
