// The observed walk: every mass the engine hands an observer (those it carries to counts at or
// above C_m, those it leaves at or below F_m), with the step it belongs to, Q[n] and the crossing
// probability summed from the masses must be bit for bit those of the plain walk
// (poisson_walk_reference.hpp), whose sums run over their full ranges. Compared on the library's
// own bands (both forms: values alone, and with the distances from 1 that Pval_tail uses),
// random sorted bands with ties, gaps wide enough to be crossed in sub-steps, and degenerate or
// disordered bands (where the sums must not stop early), with both exponentials. The final factor
// n! e^n / n^n is held to binary128 log-gamma within its stated error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "brelvik.h"
#include "distribution/distribution.hpp"
#include "forms.hpp"
#include "poisson_walk_reference.hpp"
#include "recursion/window_trim.hpp"
#include "walk_bands.hpp"

namespace {

using brelvik::Breakpoints;
using brelvik::PoissonStep;
using brelvik::StepExp;

using Band = brelvik_test::WalkBand;
using brelvik_test::SameBits;
using brelvik_test::Show;

// The 10 value bytes of an extended number (the rest is padding).
constexpr size_t kValueBytes = 10;

// Counts above C_m that the recorder asks for in each step, beyond the first: enough to cover
// every mass the crossing probability reads at these sizes, and more.
constexpr int kAboveReach = 60;

// A fingerprint of every nonzero mass an observer is handed, with its count and its step (counts,
// x, e^-x, y): a walk that has lost all its mass hands out zeros only, which the engine does not
// form at all.
class Recorder final : public brelvik::StepObserver {
 public:
  explicit Recorder(int n) : n_(n) {}
  void above(const PoissonStep &step, brelvik::MassesAbove &masses) override {
    const int first = std::max(step.c, step.f_prev + 1);
    for (int k = first; k <= std::min(n_, first + kAboveReach); ++k) add(step, 'a', k, masses(k));
  }
  void below(const PoissonStep &step, const long double *mass) override {
    for (int k = step.f_prev + 1; k <= std::min(step.f, step.c - 1); ++k) {
      add(step, 'b', k, mass[k]);
    }
  }
  std::uint64_t hash = 1469598103934665603ULL;
  long long masses = 0;

 private:
  void mix(const void *data, size_t size) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ULL;
  }
  void add(const PoissonStep &step, char side, int k, long double mass) {
    if (mass == 0 && !std::signbit(mass)) return;
    ++masses;
    const int counts[6] = {side, k, step.c, step.f, step.c_prev, step.f_prev};
    mix(counts, sizeof counts);
    for (long double v : {step.x, step.w, step.y, mass}) mix(&v, kValueBytes);
  }
  int n_;
};

// Q[n] and the observed masses for both exponentials, and the crossing probability with its
// coverage, against the plain walk.
void expect_identical(const Band &band) {
  const Breakpoints pts = band.points();
  for (StepExp e : {StepExp::kDouble, StepExp::kExtended}) {
    const char *kind = e == StepExp::kDouble ? "double" : "extended";
    Recorder fast_trace(band.n), plain_trace(band.n);
    const long double fast = brelvik::poisson_walk("test", band.n, pts, e, &fast_trace);
    const long double plain = brelvik_reference::poisson_walk(band.n, pts, e, &plain_trace);
    EXPECT_TRUE(SameBits(fast, plain))
        << band.name << " " << kind << ": Q[n] " << Show(fast) << " plain " << Show(plain);
    EXPECT_EQ(fast_trace.masses, plain_trace.masses) << band.name << " " << kind;
    EXPECT_EQ(fast_trace.hash, plain_trace.hash) << band.name << " " << kind << ": a mass differs";
    const long double unobserved = brelvik::poisson_walk("test", band.n, pts, e);
    EXPECT_TRUE(SameBits(unobserved, plain)) << band.name << " " << kind << " without observer";
  }
  // The crossing probability: the library's collector on the engine's masses and on the plain
  // walk's; the coverage, Q[n] n! e^n / n^n, within the error of the final factor.
  std::vector<long double> log_part(band.n + 1);
  brelvik::CrossingMass plain_crossing(band.n, log_part.data());
  const long double plain_q =
      brelvik_reference::poisson_walk(band.n, pts, StepExp::kExtended, &plain_crossing);
  long double coverage = -1;
  const long double cross = brelvik::crossing_prob_unchecked(band.n, pts, &coverage);
  if (std::isnan(plain_q)) {  // a walk that gives no coverage gives no crossing probability
    EXPECT_TRUE(std::isnan(cross)) << band.name << ": crossing " << Show(cross);
  } else {
    EXPECT_TRUE(SameBits(cross, plain_crossing.total()))
        << band.name << ": crossing " << Show(cross) << " plain " << Show(plain_crossing.total());
  }
  const long double plain_coverage =
      static_cast<long double>(plain_q * brelvik_reference::final_factor(band.n));
  if (std::isnan(plain_coverage)) {
    EXPECT_TRUE(std::isnan(coverage)) << band.name << ": coverage " << Show(coverage);
  } else {
    EXPECT_LE(fabsl(coverage - plain_coverage),
              brelvik_reference::final_factor_tolerance(band.n) * fabsl(plain_coverage))
        << band.name << ": coverage " << Show(coverage) << " plain " << Show(plain_coverage);
  }
}

// The library's bands for one s, n from 1 to 1500, and n lambda from 0.5 to 15: the 5% level
// of n lambda lies between 3 and 8 for these n, so the p-values run from near 1 to far below it.
class LibraryBands : public ::testing::TestWithParam<long double> {};

TEST_P(LibraryBands, MatchFullSums) {
  const long double s = GetParam();
  const int kN[] = {1, 2, 3, 5, 8, 13, 30, 77, 200, 450, 800, 1500};
  const long double kNLambda[] = {0.5L, 3, 6, 15};
  for (int n : kN) {
    for (long double nl : kNLambda) {
      for (const Band &b : brelvik_test::LibraryWalkBands(nl / n, s, n)) expect_identical(b);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PoissonWalk, LibraryBands, ::testing::Values(-1.0L, 0.0L, 0.5L, 1.0L, 2.0L, 3.0L));

// Random sorted boundaries with ties (values drawn from a coarse grid, some entries repeated,
// some equal to 0 or 1), lower below upper where the kind says so, else anywhere in [0, 1].
TEST(PoissonWalk, RandomSortedBandsWithTiesMatchFullSums) {
  std::mt19937_64 gen(20240611);
  for (int rep = 0; rep < 200; ++rep) {
    const int n = 1 + static_cast<int>(gen() % (rep < 150 ? 60 : 400));
    const Band band = brelvik_test::RandomSortedWalkBand(gen, rep, n);
    expect_identical(band);
  }
}

// Gaps with x = n (t_m - t_(m-1)) far above 708: a band w counts wide around the diagonal,
// opened on (from, 1 - from) (no breakpoint inside, ties at both ends), so that x = n (1 - 2
// from), 750 and 840 here, is crossed in two sub-steps, whose terms grow up to l = x before the
// sums may stop.
TEST(PoissonWalk, WideGapsMatchFullSums) {
  struct Opening {
    int n;
    long double from;
  };
  for (Opening o : {Opening{1500, 0.25L}, Opening{1200, 0.15L}}) {
    for (int w : {5, 20}) {
      expect_identical(brelvik_test::WideGapWalkBand(o.n, o.from, w));
    }
  }
}

// Degenerate bands: empty ones (lower at or above upper), every value 0 or 1, a point band,
// tiny n; and breakpoints out of order or outside [0, 1] (negative or huge x, Q entries of
// either sign, NaN), where the sums must add every term.
TEST(PoissonWalk, DegenerateAndDisorderedBandsMatchFullSums) {
  auto make = [](const std::string &name, int n, long double lo, long double hi) {
    return Band{name, n, std::vector<long double>(n + 2, lo), std::vector<long double>(n + 2, hi),
                {}, {}};
  };
  std::vector<Band> bands;
  for (int n : {1, 2, 7, 40}) {
    const std::string tag = " n=" + std::to_string(n);
    bands.push_back(make("all zero" + tag, n, 0, 0));
    bands.push_back(make("all one" + tag, n, 1, 1));
    bands.push_back(make("whole square" + tag, n, 0, 1));
    bands.push_back(make("lower above upper" + tag, n, 0.7L, 0.3L));
    bands.push_back(make("point" + tag, n, 0.5L, 0.5L));
    bands.push_back(make("outside" + tag, n, -3, 5));
    bands.push_back(make("huge" + tag, n, -1e3000L, 1e3000L));
    bands.push_back(make("nan" + tag, n, NAN, 0.5L));
    Band reversed = make("reversed" + tag, n, 0, 1);
    for (int i = 1; i <= n; ++i) {
      reversed.lower[i] = static_cast<long double>(n - i) / (2 * n);
      reversed.upper[i] = 1 - static_cast<long double>(i) / (3 * n);
    }
    bands.push_back(reversed);
    Band tiny = make("subnormal gaps" + tag, n, 0, 1);
    for (int i = 1; i <= n; ++i) tiny.upper[i] = i * 0x1p-16440L;
    bands.push_back(tiny);
  }
  for (const Band &b : bands) expect_identical(b);
}


// n! e^n / n^n, the factor that turns Q[n] into the coverage, against exp(log n! + n - n log n)
// in binary128: within 3 (n + 1) units of 2^-64 (the rounding of e, of e / n and of each of the
// n products), from n = 1 to 10^7.
TEST(FinalFactor, MatchesBinary128LogGamma) {
  std::vector<int> sizes;
  for (int n = 1; n <= 300; ++n) sizes.push_back(n);
  for (double n = 301; n <= 1e7; n *= 1.07) sizes.push_back(static_cast<int>(n));
  sizes.push_back(10000000);
  for (int n : sizes) {
    const __float128 want = brelvik_reference::final_factor(n);
    const long double got = brelvik::final_factor(n);
    const long double error = static_cast<long double>(fabsq((got - want) / want));
    EXPECT_LE(error, brelvik_reference::final_factor_tolerance(n))
        << "n=" << n << ": " << Show(got) << " against " << Show(static_cast<long double>(want));
  }
}

// The high end of the trim (the mirror of the floor, with the ceiling of the step after a cut):
// on the two-sided form over the first half of the order statistics, whose lower boundaries end
// before its upper ones, each step allowed to drop 2^-24 of the mass in play drops some (the
// account is not 0) and the account's bound must cover the difference from the walk without the
// trim (which the counts far above the bulk, crossing the upper boundaries ahead only rarely,
// keep at or near 0); with the library's share the bound stays below 1e-16.
TEST(PoissonWalkHighTrim, TheBoundCoversWhatTheCeilingAndTheCutLeaveOut) {
  bool bites = false;
  for (const long double s : {-1.0L, 1.0L, 2.0L}) {
    for (const int n : {500, 2000}) {
      for (const long double n_lambda : {4.0L, 20.0L}) {
        brelvik::Band band;
        const brelvik::Form form{BRELVIK_TWO_SIDED, 1, n / 2};
        ASSERT_TRUE(band.build("test", n_lambda / n, s, n, brelvik::Profile::kPval,
                               brelvik::BandParts::kBothWithDistances, &form));
        const Breakpoints pts{band.lower(), band.upper(), band.lower_distance(),
                              band.upper_distance()};
        const long double full = brelvik::crossing_prob_unchecked(n, pts, nullptr);
        for (const long double share : {0x1p-24L, brelvik::kTrimShare}) {
          brelvik::TrimAccount account;
          const long double trimmed = brelvik::crossing_prob_trimmed("test", n, pts, &account, share);
          const std::string what = "s=" + Show(s) + " n=" + std::to_string(n) +
                                   " n lambda=" + Show(n_lambda) + " share=" + Show(share);
          const long double difference = full - trimmed;
          EXPECT_LE(difference, account.dropped_bound(trimmed))
              << what << ": difference " << Show(difference / full) << " relative, bound "
              << Show(account.relative);
          EXPECT_GE(difference, -1e-17L * full) << what;  // only rounding can raise it
          EXPECT_LT(account.swept, account.full) << what;
          if (share == brelvik::kTrimShare) {
            EXPECT_LT(account.relative, 1e-16L) << what;
          } else {
            bites = bites || account.relative > 0;
          }
        }
      }
    }
  }
  EXPECT_TRUE(bites) << "the generous share never dropped anything";
}

}  // namespace
