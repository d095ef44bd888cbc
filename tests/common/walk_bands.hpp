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

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_WALK_BANDS_HPP
