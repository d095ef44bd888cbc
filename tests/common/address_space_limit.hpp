// Makes large allocations fail for real: caps the address space of the calling process a
// little above what it uses now, so that malloc of anything bigger returns NULL. Meant for the
// child of a death test (EXPECT_EXIT), which ends with the test; the parent keeps its limits.
#ifndef BRELVIK_TESTS_ADDRESS_SPACE_LIMIT_HPP
#define BRELVIK_TESTS_ADDRESS_SPACE_LIMIT_HPP

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace brelvik_test {

// Current size of the address space in bytes (the first field of /proc/self/statm, in pages),
// or 0 when it cannot be read.
inline size_t AddressSpaceInUse() {
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long pages = 0;
  const int read = std::fscanf(f, "%lu", &pages);
  std::fclose(f);
  return read == 1 ? pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Leaves headroom bytes of address space beyond the current use; false when the limit could
// not be set.
inline bool LimitAddressSpace(size_t headroom) {
  const size_t in_use = AddressSpaceInUse();
  if (in_use == 0) return false;
  const rlimit limit{in_use + headroom, in_use + headroom};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_ADDRESS_SPACE_LIMIT_HPP
