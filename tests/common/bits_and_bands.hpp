// The two things every suite compares exactly, defined once for all of them:
//   SameBits     the 80 bits of an extended real (or the 64 of a double), bit for bit
//                (same_bits.hpp);
//   Band         boundary vectors numbered from 1, with MirrorLower, the lower boundaries from
//                the upper ones, and LibraryBand, the band as the library itself builds it.
#ifndef BRELVIK_TESTS_BITS_AND_BANDS_HPP
#define BRELVIK_TESTS_BITS_AND_BANDS_HPP

#include <vector>

#include "boundary/boundary.hpp"
#include "same_bits.hpp"

namespace brelvik_test {

// Boundary vectors of n + 2 entries, numbered from 1 as the library's are: a_i = lower[i] and
// b_i = upper[i] for i = 1 ... n; entries 0 and n + 1 are not part of the band.
struct Band {
  std::vector<long double> lower, upper;
};

// The lower boundaries from the upper ones, a_i = 1 - b_(n+1-i) for i = 1 ... n, computed here
// and not by the library: the band of S <= lambda is symmetric because K_s(u, x) =
// K_s(1 - u, 1 - x).
inline void MirrorLower(Band *band) {
  const int n = static_cast<int>(band->upper.size()) - 2;
  band->lower.assign(band->upper.size(), 0);
  for (int i = 1; i <= n; ++i) band->lower[i] = 1 - band->upper[n + 1 - i];
}

// The library's band for lambda, s and n in the precision profile of one routine: the upper
// boundaries from its boundary search, the lower ones from its mirror of them. False when a root
// search ran out of passes.
inline bool LibraryBand(long double lambda, long double s, int n, brelvik::Profile profile,
                        Band *band) {
  const size_t entries = static_cast<size_t>(n < 0 ? 0 : n) + 2;
  band->upper.assign(entries, 0);
  band->lower.assign(entries, 0);
  const bool ok = brelvik::upper_bounds(lambda, s, n, band->upper.data(), profile);
  brelvik::lower_bounds(band->upper.data(), n, band->lower.data());
  return ok;
}

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_BITS_AND_BANDS_HPP
