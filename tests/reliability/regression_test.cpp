// Faults found by fuzzing and by the bad-input table, each pinned by the input that showed it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "distribution/distribution.hpp"

namespace {

// The unchecked recursion crossed a gap wider than 700 in ceil(x / 700) sub-steps with x taken
// as it came: a boundary of 1e300 made the count overflow long long (undefined behaviour, which
// the sanitized build reports), and one of 1e15 made it some 1e13 sub-steps (hours). Values in
// [0, 1] give x <= n; the count is now taken for at most that width.
TEST(CoverProbUncheckedWideGap, BoundaryFarOutsideTheUnitIntervalReturns) {
  for (const long double far : {1e15L, 1e300L, LDBL_MAX}) {
    const std::vector<long double> lower{0, 0, 0.1L, 0.2L, 0.3L}, upper{0, 0.5L, 0.6L, far, far};
    const long double p = brelvik::cover_prob_unchecked(4, lower.data(), upper.data());
    EXPECT_FALSE(std::isinf(p)) << static_cast<double>(far);
  }
}

}  // namespace
