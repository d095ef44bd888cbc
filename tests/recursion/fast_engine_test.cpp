// The fast paths of the distribution held bit for bit to the plain computations they replace:
// the engine's Q[n] against the recursion written as it reads (poisson_walk_reference.hpp), the
// coverage against the same recursion with its final factor from binary128 log-gamma, and the
// boundary search with cached powers against rtsafe on fnKs and dfnKs (bounds_reference.hpp).
// Inputs: the library's own bands over s, profiles, sample sizes and levels from far below to far
// above the 5% level; random bands with ties between lower and upper values; runs of 0 and 1;
// empty bands; bands so thin that the result underflows; gaps too wide for one Poisson weight;
// boundaries out of order, which take the term-by-term path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bounds_reference.hpp"
#include "distribution/distribution.hpp"
#include "numeric_checks.hpp"
#include "poisson_walk_reference.hpp"

namespace {

using brelvik::Profile;

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

using brelvik_test::SameBits;
using brelvik_test::Show;

// Boundary vectors numbered from 1 as the library's are (entries 0 and n + 1 unused).
struct Band {
  std::vector<long double> lower, upper;
  explicit Band(int n) : lower(n + 2, 0), upper(n + 2, 0) {}
  int n() const { return static_cast<int>(lower.size()) - 2; }
};

// The fast and the plain walk of band, Q[n] bit for bit, and the coverage within the error of
// the library's final factor (the plain one is formed in binary128); what names the case.
void ExpectSameCoverage(const Band &band, const std::string &what) {
  const int n = band.n();
  const brelvik::Breakpoints points{band.lower.data(), band.upper.data()};
  const long double fast = brelvik::poisson_walk("test", n, points, brelvik::StepExp::kDouble);
  const long double plain =
      brelvik_reference::poisson_walk(n, points, brelvik::StepExp::kDouble);
  EXPECT_TRUE(SameBits(fast, plain)) << what << ": fast Q[n] " << Show(fast) << ", plain "
                                     << Show(plain);
  const long double coverage =
      brelvik::cover_prob_unchecked(n, band.lower.data(), band.upper.data());
  const long double plain_coverage =
      static_cast<long double>(plain * brelvik_reference::final_factor(n));
  if (std::isnan(plain_coverage)) {
    EXPECT_TRUE(std::isnan(coverage)) << what << ": coverage " << Show(coverage);
  } else {
    EXPECT_LE(fabsl(coverage - plain_coverage),
              brelvik_reference::final_factor_tolerance(n) * fabsl(plain_coverage))
        << what << ": coverage " << Show(coverage) << ", plain " << Show(plain_coverage);
  }
}

// The library's band for lambda, s and n in a profile.
Band LibraryBand(long double lambda, long double s, int n, Profile profile) {
  Band band(n);
  brelvik::Band built;
  if (!built.build("test", lambda, s, n, profile, brelvik::BandParts::kBoth)) {
    ADD_FAILURE() << "no band for s=" << Show(s) << " n=" << n << " lambda=" << Show(lambda);
    return band;
  }
  for (int i = 1; i <= n; ++i) {
    band.lower[i] = built.lower()[i];
    band.upper[i] = built.upper()[i];
  }
  return band;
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
// The library's own bands: every s with a closed form or a root search of its own, sample sizes
// 1 ... 2000 and levels lambda = r * kappa / n, kappa / n being roughly the 5% level of the
// statistic (measured with Pval at n = 100 and 1000). The profiles differ only in the closed
// forms (s = -1, 1/2, 2), in the last bits of some boundaries; for the other indices they give
// the same band, which is tested once.
//
// The band is about sqrt(2 n lambda n) = sqrt(2 r kappa n) counts wide, so the plain recursion
// costs about n^2 r kappa multiply-adds: levels above the 5% level stop where that passes
// kPlainBudget (about a second), which leaves s = 3, whose 5% level is the highest, without
// its far levels at n >= 1000.

struct LibraryBandCase {
  double s;
  double kappa;  // n times the 5% level, roughly
  Profile profile;
};

void PrintTo(const LibraryBandCase &c, std::ostream *os) {
  *os << "s=" << c.s << " kappa=" << c.kappa << " profile " << ProfileName(c.profile);
}

class FastCoverProbLibraryBands : public testing::TestWithParam<LibraryBandCase> {};

constexpr int kSizes[] = {1,  2,  3,  4,  5,   6,   7,   8,   10,  13,   16,   22,  29,
                          40, 50, 71, 97, 140, 200, 290, 401, 600, 1000, 1400, 2000};
// 0 (lower_n = 1 for s = 1 and 2), far below, ..., far above the 5% level.
constexpr double kLevelRatios[] = {0, 1.0 / 16, 0.25, 0.5, 1, 2, 4, 8};
constexpr double kPlainBudget = 4e8;

TEST_P(FastCoverProbLibraryBands, EqualsPlainRecursion) {
  const LibraryBandCase &c = GetParam();
  for (int n : kSizes) {
    for (double ratio : kLevelRatios) {
      if (ratio > 1.0 / 16 && static_cast<double>(n) * n * ratio * c.kappa > kPlainBudget) break;
      const long double lambda = ratio * c.kappa / n;
      ExpectSameCoverage(LibraryBand(lambda, c.s, n, c.profile),
                         "s=" + std::to_string(c.s) + " n=" + std::to_string(n) +
                             " lambda=" + Show(lambda) + " profile " + ProfileName(c.profile));
    }
  }
}

std::vector<LibraryBandCase> LibraryBandCases() {
  const struct {
    double s, kappa;
    bool closed_form;
  } indices[] = {{-1, 11, true}, {0, 6, false},   {0.5, 5.5, true}, {1, 5.5, false},
                 {1.5, 8, false}, {2, 25, true}, {3, 250, false}};
  std::vector<LibraryBandCase> cases;
  for (const auto &index : indices) {
    for (Profile profile : {Profile::kPofS_n, Profile::kPval, Profile::kBands}) {
      cases.push_back({index.s, index.kappa, profile});
      if (!index.closed_form) break;
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    IndicesAndProfiles, FastCoverProbLibraryBands, testing::ValuesIn(LibraryBandCases()),
    [](const testing::TestParamInfo<LibraryBandCase> &info) {
      std::string name = "s" + std::to_string(info.param.s);
      for (char &ch : name) {
        if (ch == '-') ch = 'm';
        if (ch == '.') ch = '_';
      }
      return name + "_" + ProfileName(info.param.profile);
    });

// ---------------------------------------------------------------------------------------------
// Random bands on a grid of `grid` steps: lower values sorted, each upper value a random number
// of steps above a lower value, then sorted (the i-th smallest upper value stays at or above
// the i-th smallest lower value). On a coarse grid many lower and upper values tie, and some
// lower_i = upper_i make the band empty.

Band RandomBand(int n, int grid, int widest_steps, std::mt19937_64 &rng) {
  std::uniform_int_distribution<int> position(0, grid - 1);
  std::uniform_int_distribution<int> width(1, widest_steps);
  Band band(n);
  std::vector<long double> lower(n), upper(n);
  for (int i = 0; i < n; ++i) lower[i] = static_cast<long double>(position(rng)) / grid;
  std::sort(lower.begin(), lower.end());
  for (int i = 0; i < n; ++i) {
    upper[i] = std::min(1.0L, lower[i] + static_cast<long double>(width(rng)) / grid);
  }
  std::sort(upper.begin(), upper.end());
  std::copy(lower.begin(), lower.end(), band.lower.begin() + 1);
  std::copy(upper.begin(), upper.end(), band.upper.begin() + 1);
  return band;
}

TEST(FastCoverProbRandomBands, TiesBetweenLowerAndUpperValues) {
  std::mt19937_64 rng(20240611);
  const int grids[] = {4, 16, 64, 1024, 1 << 20};
  for (int trial = 0; trial < 500; ++trial) {
    const int n = 1 + trial % 300;
    const int grid = grids[trial % 5];
    const int widest = std::max(1, grid / (trial % 3 == 0 ? 2 : 8));
    ExpectSameCoverage(RandomBand(n, grid, widest, rng),
                       "trial " + std::to_string(trial) + " n=" + std::to_string(n) +
                           " grid=" + std::to_string(grid));
  }
}

// ---------------------------------------------------------------------------------------------
// A band of half-width d around the uniform order statistics, with the first `zeros` lower
// values 0 and the last `ones` upper values 1: long stretches where the window of admissible
// counts only grows at one end, and ties of many boundary values.

Band BandWithRuns(int n, int zeros, int ones, long double d) {
  Band band(n);
  for (int i = 1; i <= n; ++i) {
    const long double centre = (i - 0.5L) / n;
    band.lower[i] = i <= zeros ? 0.0L : std::max(0.0L, centre - d);
    band.upper[i] = i > n - ones ? 1.0L : std::min(1.0L, centre + d);
  }
  return band;
}

TEST(FastCoverProbRuns, RunsOfZeroAndOne) {
  // Runs over half the band or all of it make the window of admissible counts as wide as n,
  // which the plain recursion pays for as n^3: those runs stop at n = 300.
  const struct {
    int n;
    long double d;
    int fractions;
  } bands[] = {{1, 0.3L, 4},    {2, 0.3L, 4},     {10, 0.05L, 4},   {10, 0.3L, 4},
               {50, 0.05L, 4},  {50, 0.3L, 4},    {300, 0.02L, 4},  {300, 0.1L, 4},
               {1000, 0.01L, 2}, {1000, 0.04L, 2}, {2000, 0.01L, 2}};
  const double fractions[] = {0, 0.1, 0.5, 1};
  for (const auto &b : bands) {
    for (double zeros : std::span(fractions, b.fractions)) {
      for (double ones : std::span(fractions, b.fractions)) {
        const int z = static_cast<int>(zeros * b.n), o = static_cast<int>(ones * b.n);
        ExpectSameCoverage(BandWithRuns(b.n, z, o, b.d),
                           "n=" + std::to_string(b.n) + " d=" + Show(b.d) +
                               " zeros=" + std::to_string(z) + " ones=" + std::to_string(o));
      }
    }
  }
}

TEST(FastCoverProbRuns, LastLowerValueOne) {
  for (int n : {1, 2, 5, 40}) {
    Band band = BandWithRuns(n, 0, n, 0.2L);
    band.lower[n] = 1;
    ExpectSameCoverage(band, "n=" + std::to_string(n));
  }
}

// ---------------------------------------------------------------------------------------------
// Empty bands: some lower_i >= upper_i. The plain recursion gives exactly +0; so must the fast
// one, which stops as soon as every entry it would read is 0.

TEST(FastCoverProbEmptyBands, SomeLowerAtOrAboveUpper) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 120; ++trial) {
    const int n = 1 + (trial * 7) % 250;
    Band band = BandWithRuns(n, 0, 0, 1.5L / std::sqrt(static_cast<long double>(n)));
    const int i = 1 + static_cast<int>(rng() % n);
    if (trial % 2 == 0) {
      band.lower[i] = band.upper[i];  // a tie: the upper value is placed first
    } else {
      band.upper[i] = band.lower[i] * 0.5L;  // below its lower value
      for (int j = i + 1; j <= n; ++j) band.upper[j] = std::max(band.upper[j], band.upper[i]);
      for (int j = i - 1; j >= 1; --j) band.upper[j] = std::min(band.upper[j], band.upper[j + 1]);
    }
    const std::string what = "trial " + std::to_string(trial) + " n=" + std::to_string(n) +
                             " i=" + std::to_string(i);
    ExpectSameCoverage(band, what);
    EXPECT_TRUE(SameBits(brelvik::cover_prob_unchecked(n, band.lower.data(), band.upper.data()),
                         0.0L))
        << what;
  }
}

// Bands of half-width d around (i - 1/2)/n: the intervals are disjoint, so the probability is
// n! (2d)^n exactly, and d is chosen to make it 10^target. The targets take it through the
// smallest normal numbers of the format, its subnormal range and below, where every entry of Q
// becomes 0 and the fast recursion stops early.
TEST(FastCoverProbThinBands, ResultsNearAndBelowUnderflow) {
  const int sizes[] = {400, 800, 1500};
  const long double targets[] = {-4800, -4925, -4935, -4942, -4948, -4955, -5200};
  for (int n : sizes) {
    const long double log10_factorial = lgammal(n + 1.0L) / logl(10);
    for (long double target : targets) {
      const long double d = powl(10, (target - log10_factorial) / n) / 2;
      Band band(n);
      for (int i = 1; i <= n; ++i) {
        band.lower[i] = (i - 0.5L) / n - d;
        band.upper[i] = (i - 0.5L) / n + d;
      }
      ExpectSameCoverage(band, "n=" + std::to_string(n) + " d=" + Show(d));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Gaps too wide for one Poisson weight (n (t_m - t_(m-1)) > 708): narrow bands around the
// uniform order statistics of [0, a] for the first half of the points and of [b, 1] for the
// second, so no boundary lies in (a, b); and a band whose first boundary is far from 0.

Band SplitBand(int n, long double a, long double b, int half_width) {
  Band band(n);
  const int half = n / 2;
  for (int i = 1; i <= n; ++i) {
    const bool first = i <= half;
    const long double from = first ? 0 : b, to = first ? a : 1;
    const int count = first ? half : n - half, at = first ? i : i - half;
    const long double step = (to - from) / count;
    band.lower[i] = std::max(from, from + (at - 0.5L - half_width) * step);
    band.upper[i] = std::min(to, from + (at - 0.5L + half_width) * step);
  }
  return band;
}

// The widest Poisson parameter n (t_m - t_(m-1)) between neighbouring breakpoints (0 and 1
// included): the case is only one if it passes 708.
long double WidestStep(const Band &band) {
  std::vector<long double> t = {0, 1};
  t.insert(t.end(), band.lower.begin() + 1, band.lower.end() - 1);
  t.insert(t.end(), band.upper.begin() + 1, band.upper.end() - 1);
  std::sort(t.begin(), t.end());
  long double widest = 0;
  for (size_t m = 1; m < t.size(); ++m) widest = std::max(widest, band.n() * (t[m] - t[m - 1]));
  return widest;
}

void ExpectSameCoverageAcrossWideGap(const Band &band, const std::string &what) {
  EXPECT_GT(WidestStep(band), 708) << what;
  ExpectSameCoverage(band, what);
}

TEST(FastCoverProbWideGaps, SubStepsAcrossAGap) {
  const struct {
    int n;
    long double a, b;
  } gaps[] = {{1000, 0.1L, 0.9L}, {1000, 0.2L, 0.95L}, {1500, 0.3L, 0.8L},
              {2000, 0.3L, 0.7L}, {2000, 0.05L, 0.5L}, {2000, 0.6L, 0.99L}};
  for (const auto &g : gaps) {
    for (int half_width : {3, 12}) {
      ExpectSameCoverageAcrossWideGap(SplitBand(g.n, g.a, g.b, half_width),
                         "n=" + std::to_string(g.n) + " a=" + Show(g.a) + " b=" + Show(g.b) +
                             " half width " + std::to_string(half_width));
    }
  }
  for (int n : {1000, 2000}) {
    Band band(n);
    for (int i = 1; i <= n; ++i) {
      band.upper[i] = 0.8L + 0.2L * i / n;
      band.lower[i] = band.upper[i] - 0.03L;
    }
    ExpectSameCoverageAcrossWideGap(band, "first boundary 0.77, n=" + std::to_string(n));
  }
}

// ---------------------------------------------------------------------------------------------
// Boundaries that break the order the fast rules rest on (decreasing values, values outside
// [0, 1], NaN), as the unchecked routine may be given them: the term-by-term path must give the
// plain recursion's bits, NaN included.

TEST(FastCoverProbDisorderedBands, TermByTermPath) {
  std::mt19937_64 rng(99);
  std::vector<std::pair<std::string, Band>> bands;
  for (int n : {3, 40, 200}) {
    Band shuffled = RandomBand(n, 1024, 256, rng);
    std::shuffle(shuffled.lower.begin() + 1, shuffled.lower.begin() + n + 1, rng);
    bands.emplace_back("shuffled lower, n=" + std::to_string(n), shuffled);

    Band swapped = LibraryBand(5.5L / n, 1, n, Profile::kPval);
    std::swap(swapped.upper[n / 2], swapped.upper[n / 2 + 1]);
    std::swap(swapped.upper[1], swapped.upper[n]);
    bands.emplace_back("library band with upper values swapped, n=" + std::to_string(n),
                       swapped);

    Band outside = BandWithRuns(n, 0, 0, 0.2L);
    outside.lower[1] = -0.25L;
    outside.upper[n] = 1.5L;
    bands.emplace_back("values outside [0, 1], n=" + std::to_string(n), outside);

    Band nan = BandWithRuns(n, 0, 0, 0.2L);
    nan.upper[(n + 1) / 2] = kNaN;
    bands.emplace_back("a NaN upper value, n=" + std::to_string(n), nan);
  }
  for (const auto &[what, band] : bands) ExpectSameCoverage(band, what);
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
