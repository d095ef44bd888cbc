// Bands for the tests of the Poisson walk itself: boundary lists of n + 2 entries numbered from 1,
// with or without their distances from 1, as the walk takes them (Breakpoints). The library's own
// bands, random sorted bands with ties, and bands with gaps wide enough to be crossed in sub-steps.
#ifndef BRELVIK_TESTS_WALK_BANDS_HPP
#define BRELVIK_TESTS_WALK_BANDS_HPP

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "distribution/distribution.hpp"
#include "numeric_checks.hpp"

namespace brelvik_test {

struct WalkBand {
  std::string name;
  int n;
  std::vector<long double> lower, upper, lower_c, upper_c;  // distances empty: 1 - value
  bool full_team = false;  // wide enough for the finest cut to give every member of a team work
  brelvik::Breakpoints points() const {
    return brelvik::Breakpoints{lower.data(), upper.data(),
                                lower_c.empty() ? nullptr : lower_c.data(),
                                upper_c.empty() ? nullptr : upper_c.data()};
  }
};

// An empty band of size n (entries 0), to be filled in.
inline WalkBand EmptyWalkBand(const std::string &name, int n) {
  return WalkBand{name, n, std::vector<long double>(n + 2), std::vector<long double>(n + 2), {},
                  {}};
}

// The library's band for lambda, s, n in Pval's profile: values alone (Pval's form), and with the
// distances from 1 and the mirrored lower boundary that Pval_tail walks.
inline std::vector<WalkBand> LibraryWalkBands(long double lambda, long double s, int n) {
  const std::string name = "s=" + Show(s) + " n=" + std::to_string(n) + " lambda=" + Show(lambda);
  std::vector<WalkBand> bands;
  for (auto parts : {brelvik::BandParts::kBoth, brelvik::BandParts::kBothWithDistances}) {
    brelvik::Band built;
    EXPECT_TRUE(built.build("test", lambda, s, n, brelvik::Profile::kPval, parts)) << name;
    const bool distances = parts == brelvik::BandParts::kBothWithDistances;
    WalkBand band = EmptyWalkBand(name + (distances ? " distances" : ""), n);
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

// Random sorted boundaries of size n with ties: values drawn from a coarse grid, some entries
// repeated, some equal to 0 or 1. Kinds by rep: rep % 3 < 2 a band around the diagonal, 2 the two
// lists drawn independently; every fifth rep without lower constraints.
inline WalkBand RandomSortedWalkBand(std::mt19937_64 &gen, int rep, int n) {
  const int grid = 1 + static_cast<int>(gen() % (rep % 3 == 0 ? 8 : 4 * n));
  std::uniform_int_distribution<int> cell(0, grid);
  std::vector<long double> a(n + 1), b(n + 1);
  for (int i = 1; i <= n; ++i) {
    a[i] = static_cast<long double>(cell(gen)) / grid;
    b[i] = static_cast<long double>(cell(gen)) / grid;
  }
  std::sort(a.begin() + 1, a.end());
  std::sort(b.begin() + 1, b.end());
  WalkBand band = EmptyWalkBand("random " + std::to_string(rep) + " n=" + std::to_string(n), n);
  for (int i = 1; i <= n; ++i) {
    const long double diag = static_cast<long double>(i - 0.5L) / n;
    band.lower[i] = rep % 3 == 2 ? a[i] : fminl(a[i], diag) * 0.9L;
    band.upper[i] = rep % 3 == 2 ? b[i] : fmaxl(b[i], diag);
  }
  for (int i = 2; i <= n; ++i) {  // keep them sorted after the clipping
    band.lower[i] = fmaxl(band.lower[i], band.lower[i - 1]);
    band.upper[i] = fmaxl(band.upper[i], band.upper[i - 1]);
  }
  if (rep % 5 == 0) band.lower = std::vector<long double>(n + 2, 0.0L);
  return band;
}

// A band w counts wide around the diagonal, opened on (from, 1 - from) with no breakpoint inside
// (ties at both ends), so that the gap x = n (1 - 2 from) is crossed in sub-steps when it exceeds
// about 708.
inline WalkBand WideGapWalkBand(int n, long double from, int w) {
  WalkBand band = EmptyWalkBand("wide n=" + std::to_string(n) + " w=" + std::to_string(w), n);
  for (int i = 1; i <= n; ++i) {
    const long double lo = i - 1 - w > 0 ? static_cast<long double>(i - 1 - w) / n : 0.0L;
    const long double hi = i + w < n ? static_cast<long double>(i + w) / n : 1.0L;
    band.lower[i] = lo > from && lo < 1 - from ? from : lo;
    band.upper[i] = hi > from && hi < 1 - from ? 1 - from : hi;
  }
  return band;
}

// Degenerate and disordered bands: empty ones (lower at or above upper), every value 0 or 1, a
// point band, tiny n; and breakpoints out of order or outside [0, 1] (negative or huge x, Q
// entries of either sign, NaN), where the sums must add every term.
inline std::vector<WalkBand> DisorderedWalkBands() {
  auto make = [](const std::string &name, int n, long double lo, long double hi) {
    return WalkBand{name, n, std::vector<long double>(n + 2, lo),
                    std::vector<long double>(n + 2, hi), {}, {}};
  };
  std::vector<WalkBand> bands;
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
    WalkBand reversed = make("reversed" + tag, n, 0, 1);
    for (int i = 1; i <= n; ++i) {
      reversed.lower[i] = static_cast<long double>(n - i) / (2 * n);
      reversed.upper[i] = 1 - static_cast<long double>(i) / (3 * n);
    }
    bands.push_back(reversed);
    WalkBand tiny = make("subnormal gaps" + tag, n, 0, 1);
    for (int i = 1; i <= n; ++i) tiny.upper[i] = i * 0x1p-16440L;
    bands.push_back(tiny);
    // Poisson terms past the first below 2^-1011, which no pair of doubles holds: the sums read
    // the extended terms.
    WalkBand close = make("gaps of 1e-200" + tag, n, 0, 1);
    for (int i = 1; i <= n; ++i) close.upper[i] = i * 1e-200L;
    bands.push_back(close);
  }
  return bands;
}

// Rows that end the walk or drop many counts: bands whose mass dies part way (a row of zero
// width in the middle, so that the walk ends early on every member of a team at the same step),
// a run of equal boundaries (many counts dropped in one step, across several members' blocks),
// every value 0 or 1, the whole square, and a lower list at 0 (only upper constraints: the
// widest windows).
inline std::vector<WalkBand> EndingWalkBands() {
  std::vector<WalkBand> bands;
  for (const int n : {40, 300}) {
    const std::string tag = " n=" + std::to_string(n);
    auto around = [n](const std::string &name, int w) {
      WalkBand band = EmptyWalkBand(name, n);
      for (int i = 1; i <= n; ++i) {
        band.lower[i] = fmaxl(0.0L, static_cast<long double>(i - 1 - w) / n);
        band.upper[i] = fminl(1.0L, static_cast<long double>(i + w) / n);
      }
      return band;
    };
    auto flat = [n](const std::string &name, long double lo, long double hi) {
      return WalkBand{name, n, std::vector<long double>(n + 2, lo),
                      std::vector<long double>(n + 2, hi), {}, {}};
    };
    WalkBand pinched = around("pinched" + tag, n / 4);
    for (int i = n / 2; i <= n / 2 + 2; ++i) pinched.lower[i] = pinched.upper[i] = 0.5L;
    for (int i = n / 2 + 3; i <= n; ++i) pinched.lower[i] = fmaxl(pinched.lower[i], 0.5L);
    for (int i = 1; i < n / 2; ++i) pinched.upper[i] = fminl(pinched.upper[i], 0.5L);
    bands.push_back(pinched);
    WalkBand run = around("run of equal upper values" + tag, n / 4);
    for (int i = n / 3; i <= 2 * n / 3; ++i) run.upper[i] = run.upper[2 * n / 3];
    bands.push_back(run);
    bands.push_back(flat("all zero" + tag, 0, 0));
    bands.push_back(flat("all one" + tag, 1, 1));
    bands.push_back(flat("whole square" + tag, 0, 1));
    WalkBand upper_only = around("upper constraints only" + tag, n / 8);
    upper_only.lower.assign(n + 2, 0.0L);
    bands.push_back(upper_only);
  }
  return bands;
}

// The library's bands for one s (both forms), n from 1 to 1500 at n lambda from 0.5 to 15: the
// 5 % level of n lambda lies between 3 and 8 for these n, so the p-values run from near 1 to far
// below it. From n = 150 on, the finest cut gives every member of a team of 8 work.
inline std::vector<WalkBand> LibraryWalkBandsOverSizes(long double s) {
  std::vector<WalkBand> bands;
  for (const int n : {1, 2, 3, 5, 7, 8, 13, 30, 77, 150, 200, 450, 800, 1500}) {
    for (const long double nl : {0.5L, 3.0L, 6.0L, 15.0L}) {
      for (WalkBand &b : LibraryWalkBands(nl / n, s, n)) {
        b.full_team = n >= 150;
        bands.push_back(std::move(b));
      }
    }
  }
  return bands;
}

// The library's bands with n lambda near the 5 % level at sizes where the widest window first
// holds two members' counts under the library's cut and a little above, and where it holds
// eight.
inline std::vector<WalkBand> CrossoverWalkBands() {
  const struct {
    long double s;
    int n;
    long double n_lambda;
  } cases[] = {{1, 1500, 6}, {1, 2500, 6}, {1, 6000, 6}, {2, 2000, 21}, {2, 6000, 21},
               {0.5L, 3000, 5}};
  std::vector<WalkBand> bands;
  for (const auto &c : cases) {
    for (WalkBand &b : LibraryWalkBands(c.n_lambda / c.n, c.s, c.n)) bands.push_back(std::move(b));
  }
  return bands;
}

// Random sorted bands with ties: 200 of n up to 400, and 60 of n from 20 to 520.
inline std::vector<WalkBand> RandomWalkBands() {
  std::vector<WalkBand> bands;
  std::mt19937_64 gen(20240611);
  for (int rep = 0; rep < 200; ++rep) {
    const int n = 1 + static_cast<int>(gen() % (rep < 150 ? 60 : 400));
    bands.push_back(RandomSortedWalkBand(gen, rep, n));
  }
  std::mt19937_64 wider(20261224);
  for (int rep = 0; rep < 60; ++rep) {
    const int n = 20 + static_cast<int>(wider() % 500);
    bands.push_back(RandomSortedWalkBand(wider, rep, n));
  }
  return bands;
}

// Gaps with x = n (t_m - t_(m-1)) far above 708: x = n (1 - 2 from) = 750 and 840, each crossed
// in two sub-steps whose terms grow up to l = x before the sums may stop. At w = 40 the finest
// cut gives every member of a team of 8 work.
inline std::vector<WalkBand> WideGapWalkBands() {
  std::vector<WalkBand> bands;
  for (const auto &[n, from] : {std::pair{1500, 0.25L}, std::pair{1200, 0.15L}}) {
    for (const int w : {5, 20, 40}) {
      bands.push_back(WideGapWalkBand(n, from, w));
      bands.back().full_team = w == 40;
    }
  }
  return bands;
}

// One kind of band of the walk's tests: its name (a test name's part) and its bands.
struct WalkBandKind {
  const char *name;
  std::vector<WalkBand> (*bands)();
};

// The kinds of band whose boundaries are not the library's: every mode of the walk meets them.
inline const std::vector<WalkBandKind> &IrregularWalkBandKinds() {
  static const std::vector<WalkBandKind> kinds = {
      {"RandomWithTies", RandomWalkBands},
      {"WideGaps", WideGapWalkBands},
      {"Disordered", DisorderedWalkBands},
      {"EndingRows", EndingWalkBands},
  };
  return kinds;
}

// Every kind of band the walk is held to alone and under the finest cut (walk_table_test.cpp):
// the library's bands for each s, and the irregular kinds.
inline const std::vector<WalkBandKind> &WalkBandKinds() {
  static const std::vector<WalkBandKind> kinds = [] {
    std::vector<WalkBandKind> all = {
        {"LibrarySm1", [] { return LibraryWalkBandsOverSizes(-1); }},
        {"LibraryS0", [] { return LibraryWalkBandsOverSizes(0); }},
        {"LibraryS0_5", [] { return LibraryWalkBandsOverSizes(0.5L); }},
        {"LibraryS1", [] { return LibraryWalkBandsOverSizes(1); }},
        {"LibraryS2", [] { return LibraryWalkBandsOverSizes(2); }},
        {"LibraryS3", [] { return LibraryWalkBandsOverSizes(3); }},
    };
    for (const WalkBandKind &kind : IrregularWalkBandKinds()) all.push_back(kind);
    return all;
  }();
  return kinds;
}

// The library's bands where its own cut starts a team: the finest cut on them would only
// repeat, at great cost, what the kinds above show.
inline const std::vector<WalkBandKind> &WideWalkBandKinds() {
  static const std::vector<WalkBandKind> kinds = {{"Crossover", CrossoverWalkBands}};
  return kinds;
}

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_WALK_BANDS_HPP
