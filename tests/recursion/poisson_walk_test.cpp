// The walk's sums stop as soon as no later term can change them: every entry of Q, every step
// an observer sees, the crossing probability and the walk's coverage must be bit for bit those
// of the full sums (poisson_walk_reference.hpp). Compared on the library's own bands (both
// forms: values alone, and with the distances from 1 that Pval_tail uses), random sorted bands
// with ties, gaps wide enough to be crossed in sub-steps, and degenerate or disordered bands
// (where the sums must not stop early), with both exponentials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "distribution/distribution.hpp"
#include "poisson_walk_reference.hpp"

namespace {

using brelvik::Breakpoints;
using brelvik::PoissonStep;
using brelvik::StepExp;

// The 10 value bytes of an extended number (the rest is padding).
constexpr size_t kValueBytes = 10;

bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, kValueBytes) == 0; }

std::string bits(long double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", v);
  return text;
}

// A fingerprint of every step: its counts, Q before it and the Poisson terms it shows.
struct Trace {
  std::uint64_t hash = 1469598103934665603ULL;
  long long steps = 0;
  void add(const void *data, size_t size) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ULL;
  }
};

void trace(const PoissonStep &step, void *context) {
  Trace &tr = *static_cast<Trace *>(context);
  ++tr.steps;
  const int counts[4] = {step.c, step.f, step.c_prev, step.f_prev};
  tr.add(counts, sizeof counts);
  for (int j = step.f_prev + 1; j < step.c_prev; ++j) tr.add(step.q + j, kValueBytes);
  for (int l = 0; l <= step.c - step.f_prev; ++l) tr.add(step.terms + l, kValueBytes);
}

struct Band {
  std::string name;
  int n;
  std::vector<long double> lower, upper, lower_c, upper_c;  // distances empty: 1 - value
  Breakpoints points() const {
    return Breakpoints{lower.data(), upper.data(), lower_c.empty() ? nullptr : lower_c.data(),
                       upper_c.empty() ? nullptr : upper_c.data()};
  }
};

// Walk, observed steps, crossing probability and coverage against the full sums.
void expect_identical(const Band &band) {
  const Breakpoints pts = band.points();
  for (StepExp e : {StepExp::kDouble, StepExp::kExtended}) {
    Trace fast_trace, full_trace;
    const long double fast = brelvik::poisson_walk("test", band.n, pts, e, trace, &fast_trace);
    const long double full =
        brelvik_reference::full_poisson_walk("test", band.n, pts, e, trace, &full_trace);
    const char *kind = e == StepExp::kDouble ? "double" : "extended";
    EXPECT_TRUE(same_bits(fast, full))
        << band.name << " " << kind << ": Q[n] " << bits(fast) << " full " << bits(full);
    EXPECT_EQ(fast_trace.steps, full_trace.steps) << band.name;
    EXPECT_EQ(fast_trace.hash, full_trace.hash) << band.name << " " << kind << ": a step differs";
    const long double unobserved = brelvik::poisson_walk("test", band.n, pts, e, nullptr, nullptr);
    EXPECT_TRUE(same_bits(unobserved, full)) << band.name << " " << kind << " without observer";
  }
  long double fast_cover = -1, full_cover = -2;
  const long double fast_cross = brelvik::crossing_prob_unchecked(band.n, pts, &fast_cover);
  const long double full_cross = brelvik::crossing_prob_unchecked(
      band.n, pts, &full_cover, brelvik_reference::full_poisson_walk);
  EXPECT_TRUE(same_bits(fast_cross, full_cross))
      << band.name << ": crossing " << bits(fast_cross) << " full " << bits(full_cross);
  EXPECT_TRUE(same_bits(fast_cover, full_cover))
      << band.name << ": coverage " << bits(fast_cover) << " full " << bits(full_cover);
}

// The library's band for lambda, s, n: values alone (Pval's form), and with the distances from
// 1 and the mirrored lower boundary that Pval_tail walks.
std::vector<Band> library_bands(long double lambda, long double s, int n) {
  const std::string name = "s=" + bits(s) + " n=" + std::to_string(n) + " lambda=" + bits(lambda);
  std::vector<Band> bands;
  for (auto parts : {brelvik::BandParts::kBoth, brelvik::BandParts::kBothWithDistances}) {
    brelvik::Band built;
    EXPECT_TRUE(built.build("test", lambda, s, n, brelvik::Profile::kPval, parts)) << name;
    const bool distances = parts == brelvik::BandParts::kBothWithDistances;
    Band band{name + (distances ? " distances" : ""), n, std::vector<long double>(n + 2),
              std::vector<long double>(n + 2), {}, {}};
    if (distances) {
      band.lower_c.assign(n + 2, 0);
      band.upper_c.assign(n + 2, 0);
    }
    for (int i = 1; i <= n; ++i) {  // entries 1 ... n: the others are not set
      band.lower[i] = built.lower()[i];
      band.upper[i] = built.upper()[i];
      if (distances) {
        band.lower_c[i] = built.lower_distance()[i];
        band.upper_c[i] = built.upper_distance()[i];
      }
    }
    bands.push_back(band);
  }
  return bands;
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
      for (const Band &b : library_bands(nl / n, s, n)) expect_identical(b);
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
    const int grid = 1 + static_cast<int>(gen() % (rep % 3 == 0 ? 8 : 4 * n));
    std::uniform_int_distribution<int> cell(0, grid);
    std::vector<long double> a(n + 1), b(n + 1);
    for (int i = 1; i <= n; ++i) {
      a[i] = static_cast<long double>(cell(gen)) / grid;
      b[i] = static_cast<long double>(cell(gen)) / grid;
    }
    std::sort(a.begin() + 1, a.end());
    std::sort(b.begin() + 1, b.end());
    Band band{"random " + std::to_string(rep) + " n=" + std::to_string(n), n,
              std::vector<long double>(n + 2), std::vector<long double>(n + 2), {}, {}};
    for (int i = 1; i <= n; ++i) {
      // kinds 0, 1: a band around the diagonal; 2: the two lists independent.
      const long double diag = static_cast<long double>(i - 0.5L) / n;
      band.lower[i] = rep % 3 == 2 ? a[i] : fminl(a[i], diag) * 0.9L;
      band.upper[i] = rep % 3 == 2 ? b[i] : fmaxl(b[i], diag);
    }
    for (int i = 2; i <= n; ++i) {  // keep them sorted after the clipping
      band.lower[i] = fmaxl(band.lower[i], band.lower[i - 1]);
      band.upper[i] = fmaxl(band.upper[i], band.upper[i - 1]);
    }
    if (rep % 5 == 0) band.lower = std::vector<long double>(n + 2, 0.0L);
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
      const int n = o.n;
      Band band{"wide n=" + std::to_string(n) + " w=" + std::to_string(w), n,
                std::vector<long double>(n + 2), std::vector<long double>(n + 2), {}, {}};
      for (int i = 1; i <= n; ++i) {
        const long double a = i - 1 - w > 0 ? static_cast<long double>(i - 1 - w) / n : 0.0L;
        const long double b = i + w < n ? static_cast<long double>(i + w) / n : 1.0L;
        band.lower[i] = a > o.from && a < 1 - o.from ? o.from : a;
        band.upper[i] = b > o.from && b < 1 - o.from ? 1 - o.from : b;
      }
      expect_identical(band);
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

}  // namespace
