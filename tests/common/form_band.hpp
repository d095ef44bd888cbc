// The band of a one-sided or range-restricted form in the layout the walk reads, built here from
// the library's two-sided band (values and distances from 1, Pval_tail's profile):
//   side  1: the high form, U_(i) > a_i for first <= i <= last (lower boundaries only);
//   side -1: the low form, U_(i) <= b_i for them (upper boundaries only);
//   side  0: both, for them.
// For s < 1 the constraints on U_(n) from below and on U_(1) from above never enter. An absent
// constraint takes the nearest active one that implies it (U_(j) <= U_(k) <= b_k for the first
// active k >= j, U_(i) >= U_(k) > a_k for the last active k <= i; 1 and 0 where there is none),
// so that both lists stay nondecreasing: the walk's merge reads them in order.
#ifndef BRELVIK_TESTS_FORM_BAND_HPP
#define BRELVIK_TESTS_FORM_BAND_HPP

#include <vector>

#include "boundary/band.hpp"
#include "recursion/poisson_walk.hpp"

namespace brelvik_test {

struct FormBand {
  std::vector<long double> a, b, a_c, b_c;
  brelvik::Breakpoints points() const { return {a.data(), b.data(), a_c.data(), b_c.data()}; }
};

// False when the library's band cannot be built.
inline bool BuildFormBand(long double lambda, long double s, int n, int side, int first,
                          int last, FormBand *out) {
  brelvik::Band band;
  if (!band.build("test", lambda, s, n, brelvik::Profile::kPval,
                  brelvik::BandParts::kBothWithDistances)) {
    return false;
  }
  const size_t entries = static_cast<size_t>(n) + 2;
  out->a.assign(band.lower(), band.lower() + entries);
  out->b.assign(band.upper(), band.upper() + entries);
  out->a_c.assign(band.lower_distance(), band.lower_distance() + entries);
  out->b_c.assign(band.upper_distance(), band.upper_distance() + entries);
  long double next_b = 1, next_b_c = 0;
  for (int j = n; j >= 1; --j) {
    const bool enters = side <= 0 && first <= j && j <= last && !(s < 1 && j == 1);
    if (enters) {
      next_b = out->b[j];
      next_b_c = out->b_c[j];
    } else {
      out->b[j] = next_b;
      out->b_c[j] = next_b_c;
    }
  }
  long double last_a = 0, last_a_c = 1;
  for (int i = 1; i <= n; ++i) {
    const bool enters = side >= 0 && first <= i && i <= last && !(s < 1 && i == n);
    if (enters) {
      last_a = out->a[i];
      last_a_c = out->a_c[i];
    } else {
      out->a[i] = last_a;
      out->a_c[i] = last_a_c;
    }
  }
  return true;
}

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_FORM_BAND_HPP
