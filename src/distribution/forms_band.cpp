// The band of a form (forms.hpp) at lambda, written as doubles, 0-based:
//
//   lower[i - 1] = a_i = 1 - b_(n+1-i)  where the high deviation H_i enters, else 0,
//   upper[i - 1] = b_i                  where the low deviation L_i enters, else 1,
//
// b_j the upper boundary of Bands (largest x with K_s((j - 1)/n, x) <= lambda), in its profile,
// bit for bit what Bands writes. a_i is formed from the distance of b_(n+1-i) from 1 computed to
// its own relative accuracy (near_one.cpp), so that a lower boundary far below 1 keeps its
// digits, where 1 - b in extended precision would keep only an absolute 1e-19 (and the root
// search that gives b stops at an absolute 1e-16).
//
// For s < 1 neither L_1 nor H_n ever enters: upper[0] = 1 and lower[n - 1] = 0, where Bands
// writes b_1 = b_2 (the same event in the two-sided band, since U_(1) <= U_(2)).
//
// Failures: -1 with a message and nothing written, for NaN or infinite lambda or s, lambda < 0,
// n < 0 or too large, a bad side or range, a NULL output, storage that cannot be obtained, or a
// boundary search that does not converge. n = 0 writes nothing and gives 0.

#include "distribution/distribution.hpp"
#include "entry/entry.hpp"
#include "forms.hpp"

extern "C" {

int brelvik_band(long double lambda, long double s, int n, int side, int first, int last,
                 double *lower, double *upper) {
  const brelvik::CallScope scope;
  using brelvik::report;
  constexpr const char *kRoutine = "brelvik_band";
  brelvik::Arguments in;
  if (!brelvik::arguments_usable(kRoutine, "lambda", lambda, s, n, side, first, last, &in)) {
    return -1;
  }
  const brelvik::Form &form = in.form;
  s = in.s;
  if (lambda < 0) {
    report(kRoutine, "lambda=%Lg is negative: no sample lies in such a band", lambda);
    return -1;
  }
  if (n == 0) return 0;  // an empty band: nothing to write
  if (lower == nullptr || upper == nullptr) {
    report(kRoutine, "%s is a null pointer", lower == nullptr ? "lower" : "upper");
    return -1;
  }

  // Bands' boundaries, and their distances from 1 for the lower constraints a_i = d_(n+1-i),
  // which keep their digits near 0.
  brelvik::Band band(brelvik::EdgeRules::kEntry);
  if (!band.build(kRoutine, lambda, s, n, brelvik::Profile::kBands,
                  brelvik::BandParts::kUpperWithDistances)) {
    return -1;
  }
  const long double *b = band.upper(), *dist = band.upper_distance();
  for (int i = 1; i <= n; ++i) {
    lower[i - 1] = brelvik::high_enters(form, s, n, i) ? static_cast<double>(dist[n + 1 - i]) : 0.0;
    upper[i - 1] = brelvik::low_enters(form, s, i) ? static_cast<double>(b[i]) : 1.0;
  }
  return 0;
}

}  // extern "C"
