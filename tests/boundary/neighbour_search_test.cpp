// The searches that start from their neighbours (SearchStart::kNeighbour, the band of the
// brelvik_ p-value) against the full searches that find every entry on its own: the searched
// boundaries below 1/2 and the searched distances from 1 agree to the accuracy of the full search
// over s, n and lambda; every other entry keeps its bits; and the chunks of a chain, not the
// threads, decide where a chain starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "boundary/band.hpp"
#include "boundary/neighbour_search.hpp"
#include "divergence/distance_form.hpp"
#include "numeric_checks.hpp"

namespace {

using brelvik::EdgeRules;
using brelvik::Profile;
using brelvik::SearchStart;
using brelvik_test::SameBits;
using brelvik_test::Show;

// Units in the last place of the extended value expected that observed lies from it.
long double Ulps(long double observed, long double expected) {
  if (observed == expected) return 0;
  int exponent;
  frexpl(expected, &exponent);
  return fabsl(observed - expected) / ldexpl(1, exponent - 64);
}

// The boundaries and distances of the p-value's band before the mirror, as Band::build forms
// them under EdgeRules::kEntry in the Pval profile, with the searches started as asked.
struct Searched {
  std::vector<long double> before, upper, dist;  // before: b_j ahead of the distances
};

Searched Build(long double lambda, long double s, int n, SearchStart start, int threads = 1) {
  Searched r{std::vector<long double>(n + 2), {}, std::vector<long double>(n + 2)};
  const int count = brelvik::trivial_count(lambda, s, n, Profile::kPval);
  EXPECT_TRUE(brelvik::upper_bounds_for_distances(lambda, s, n, count, r.before.data(),
                                                  Profile::kPval, threads, EdgeRules::kEntry,
                                                  start));
  r.upper = r.before;
  EXPECT_TRUE(brelvik::distances_to_one(lambda, s, n, count, r.upper.data(), r.dist.data(),
                                        threads, EdgeRules::kEntry, start));
  return r;
}

// One index: the largest differences found over the grid, with the accepted ones.
struct IndexCase {
  long double s;
};

void PrintTo(const IndexCase &c, std::ostream *os) { *os << "s = " << Show(c.s); }

class NeighbourSearch : public testing::TestWithParam<IndexCase> {};

// Twice the step below which the full search of a boundary stops.
constexpr long double kBoundaryTolerance = 2e-16L;

// The width in z = log d about a root z of K_s(u, 1 - e^z) = lambda within which the rounding
// of K_s leaves its sign undecided, so that any search may end anywhere in it: 16 units of the
// last place of the largest term that K_s is formed from (1 + lambda + q |z|, divided by
// |s (1 - s)| below 1 for the general index), over the slope of K_s in z there; and 16 units of
// the last place of z itself.
long double UndecidedWidth(long double lambda, long double s, int n, int j, long double z) {
  const long double q = static_cast<long double>(n + 1 - j) / n;
  long double terms = 1 + lambda + q * fabsl(z);
  if (s != 0 && s != 1) terms /= std::min(1.0L, fabsl(s * (1 - s)));
  long double f, df;
  brelvik::DivergenceAtLogDistance(lambda, j, s, n).both(z, &f, &df);
  return 16 * brelvik_test::kEps * (terms / fabsl(df) + fabsl(z));
}

// Sizes across the chunk edges (64, 65, 66, 129) and up to 2000; lambda from 2^-11, where the
// series about the minimum leaves the edges to the searches and the rounding of K_s decides
// where both end, to 1000.
constexpr int kSizes[] = {2, 3, 10, 64, 65, 66, 100, 129, 1000, 2000};
constexpr long double kLevels[] = {0x1p-11L, 0x1p-8L, 0x1p-5L, 0.1L, 0.5L,
                                   2.0L,     10.0L,   100.0L,  1000.0L};

// The full search of a boundary stops once a step is below 1e-16 (absolute), sometimes after a
// bisection step, and its distances are polished to the rounding of K_s in z: the neighbours'
// roots, settled to the rounding of K_s, lie within those of the full search's. Entries that
// neither searches (the trivial count, the closed forms, the series) keep their bits.
TEST_P(NeighbourSearch, AgreesWithTheFullSearch) {
  const IndexCase c = GetParam();
  long double worst_b = 0, worst_d = 0;
  for (const int n : kSizes) {
    for (const long double lambda : kLevels) {
      const std::string where =
          "s=" + Show(c.s) + " n=" + std::to_string(n) + " lambda=" + Show(lambda);
      const Searched own = Build(lambda, c.s, n, SearchStart::kOwn);
      const Searched chained = Build(lambda, c.s, n, SearchStart::kNeighbour);
      for (int j = 1; j <= n; ++j) {
        if (own.before[j] < 0.5L) {  // a searched boundary below 1/2, or its copy b_1 = b_2
          const long double error = fabsl(chained.upper[j] - own.upper[j]);
          worst_b = std::max(worst_b, error);
          EXPECT_LE(error, kBoundaryTolerance) << "b_" << j << ", " << where << ": "
                                               << Show(chained.upper[j]) << " against "
                                               << Show(own.upper[j]);
        } else if (own.dist[j] > 0) {
          const long double z = logl(own.dist[j]);
          const long double ulps = Ulps(chained.dist[j], own.dist[j]) / std::max(1.0L, fabsl(z));
          worst_d = std::max(worst_d, ulps);
          EXPECT_LE(fabsl(logl(chained.dist[j]) - z), UndecidedWidth(lambda, c.s, n, j, z))
              << "d_" << j << ", " << where << ": " << Show(chained.dist[j]) << " against "
              << Show(own.dist[j]);
        } else {
          EXPECT_TRUE(SameBits(chained.dist[j], own.dist[j])) << "d_" << j << ", " << where;
        }
        EXPECT_TRUE(SameBits(chained.upper[j], 1 - chained.dist[j]) ||
                     own.before[j] < 0.5L)
            << "b_" << j << ", " << where;
      }
    }
  }
  std::printf("s = %s: largest difference %.3Lg in a boundary below 1/2, %.1Lf ulps per "
              "unit of |log d| in a distance\n",
              Show(c.s).c_str(), worst_b, worst_d);
}

INSTANTIATE_TEST_SUITE_P(
    Indices, NeighbourSearch,
    testing::Values(IndexCase{-2}, IndexCase{-1.5L}, IndexCase{0},
                    IndexCase{0.3}, IndexCase{0.9}, IndexCase{1},
                    IndexCase{1.5L}, IndexCase{3}));

}  // namespace
