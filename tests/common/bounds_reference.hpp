// The boundary root search written as it reads: rtsafe on the exported fnKs and dfnKs, with
// the library's rule for a bracket without a sign change. This is the search the library had
// before it kept the powers that depend only on u and s; the tests hold the library's search
// to it bit for bit.
#ifndef BRELVIK_TESTS_BOUNDS_REFERENCE_HPP
#define BRELVIK_TESTS_BOUNDS_REFERENCE_HPP

#include "distribution/distribution.hpp"

namespace brelvik_reference {

// Left end of the entry-1 bracket and the accuracy of every root search: the double nearest
// 1e-16, widened.
inline constexpr long double kTiny = static_cast<long double>(1e-16);

// The root of K_s(u, x) = lambda in [x1, 1]; x1 when both ends lie above lambda, 1 when both
// lie below; NaN with *ok = false when the search runs out of passes.
inline long double boundary_root(long double lambda, long double u, long double s, int n,
                                 long double x1, bool *ok) {
  brelvik::RootStatus status;
  const long double root =
      brelvik::rtsafe_status(fnKs, dfnKs, lambda, u, s, n, x1, 1.0L, kTiny, &status);
  return brelvik::boundary_from_search(root, status, x1, ok);
}

}  // namespace brelvik_reference

#endif  // BRELVIK_TESTS_BOUNDS_REFERENCE_HPP
