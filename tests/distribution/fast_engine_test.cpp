// The fast paths of the distribution held bit for bit to the plain computations they replace:
// the boundary search with cached powers against rtsafe on fnKs and dfnKs
// (bounds_reference.hpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bounds_reference.hpp"
#include "distribution/distribution.hpp"

namespace {

using brelvik::Profile;

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// The 10 bytes that hold an x87 extended value (sign, exponent, significand); the other 6 of
// its 16 bytes are padding.
bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

std::string Show(long double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", v);
  return text;
}

const char *ProfileName(Profile profile) {
  switch (profile) {
    case Profile::kPofS_n:
      return "PofS_n";
    case Profile::kPval:
      return "Pval";
    case Profile::kBands:
      return "Bands";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------------
// The boundary search with cached powers against rtsafe on fnKs and dfnKs: the value and the
// outcome (a search that runs out of passes, as with a NaN level, is a failure in both).

struct RootCase {
  long double lambda, u, s;
};

void ExpectSameRoot(const RootCase &c, const std::string &what) {
  const long double x1 = c.u == 0 ? brelvik_reference::kTiny : c.u;
  bool ok_fast = true, ok_plain = true;
  const long double fast = brelvik::boundary_root(c.lambda, c.u, c.s, 10, x1, &ok_fast);
  const long double plain = brelvik_reference::boundary_root(c.lambda, c.u, c.s, 10, x1, &ok_plain);
  EXPECT_TRUE(SameBits(fast, plain)) << what << ": fast " << Show(fast) << ", plain "
                                     << Show(plain);
  EXPECT_EQ(ok_fast, ok_plain) << what;
}

TEST(CachedBoundaryRoot, EqualsPlainSearch) {
  // s: the logarithmic branches, values next to them (where the general formula is poor), both
  // signs, the closed-form indices (searched here all the same).
  const long double indices[] = {-3,   -1,  -0.5L, 0,     1e-9L, 0.3L, 0.5L,
                                 0.999999L, 1, 1.000001L, 1.5L,  2,    3,    7};
  const long double us[] = {0, 1e-9L, 0.01L, 0.3L, 0.5L, 0.77L, 0.999L};
  // 0 and 1e-20 leave both ends of the bracket on one side for some u and s.
  const long double levels[] = {0, 1e-20L, 1e-10L, 1e-4L, 0.01L, 0.3L, 2, 40};
  for (long double s : indices) {
    for (long double u : us) {
      for (long double lambda : levels) {
        ExpectSameRoot({lambda, u, s},
                       "lambda=" + Show(lambda) + " u=" + Show(u) + " s=" + Show(s));
      }
      ExpectSameRoot({kNaN, u, s}, "lambda=NaN u=" + Show(u) + " s=" + Show(s));
    }
  }
}

// The library's bands on every profile: each entry that upper_bounds finds by a root search
// (2 ... n - c, and entry 1 for s >= 1 other than 1 and 2) is the plain search's root.
TEST(CachedBoundaryRoot, LibraryBandsOnEveryProfile) {
  const long double indices[] = {-2.5L, -0.5L, 0, 0.3L, 0.75L, 1, 1.5L, 3};
  const int sizes[] = {1, 2, 3, 10, 100, 1000};
  const long double kappas[] = {0, 0.1L, 1, 5, 30};
  for (Profile profile : {Profile::kPofS_n, Profile::kPval, Profile::kBands}) {
    for (long double s : indices) {
      for (int n : sizes) {
        for (long double kappa : kappas) {
          const long double lambda = kappa / n;
          std::vector<long double> upper(n + 2, 0);
          const bool ok = brelvik::upper_bounds(lambda, s, n, upper.data(), profile);
          const std::string what = "s=" + Show(s) + " n=" + std::to_string(n) +
                                   " lambda=" + Show(lambda) + " profile " +
                                   ProfileName(profile);
          bool ok_plain = true;
          const int c = brelvik::trivial_count(lambda, s, n, profile);
          for (int j = 2; j <= n - c; ++j) {
            const long double u = (static_cast<double>(j) - 1.0) / static_cast<double>(n);
            const long double plain =
                brelvik_reference::boundary_root(lambda, u, s, n, u, &ok_plain);
            EXPECT_TRUE(SameBits(upper[j], plain))
                << what << " j=" << j << ": " << Show(upper[j]) << ", plain " << Show(plain);
          }
          if (s >= 1 && s != 1 && s != 2 && n >= 1) {
            const long double plain = brelvik_reference::boundary_root(
                lambda, 0, s, n, brelvik_reference::kTiny, &ok_plain);
            EXPECT_TRUE(SameBits(upper[1], plain))
                << what << " j=1: " << Show(upper[1]) << ", plain " << Show(plain);
          }
          EXPECT_EQ(ok, ok_plain) << what;
        }
      }
    }
  }
}

}  // namespace
