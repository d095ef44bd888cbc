// Confidence band: the upper boundaries b_1 ... b_n that a value lambda of the statistic
// implies, written out as doubles (entries 1 ... n of out; entry 0 is not touched). The lower
// boundaries are their mirror image a_i = 1 - b_(n+1-i).
#include "distribution/distribution.hpp"

extern "C" {

void Bands(long double lambda, long double s, int n, double *out) {
  const brelvik::CallScope scope;
  using brelvik::report;
  if (!brelvik::band_arguments_usable("Bands", lambda, s, n)) return;
  if (n == 0) return;  // an empty band: nothing to write
  if (lambda < 0) {
    return report("Bands", "lambda=%Lg is negative: no sample lies in such a band", lambda);
  }
  if (out == nullptr) return report("Bands", "out is a null pointer");

  brelvik::Band band;
  if (!band.build("Bands", lambda, s, n, brelvik::Profile::kBands, brelvik::BandParts::kUpper)) {
    return;
  }
  for (int i = 1; i <= n; ++i) out[i] = static_cast<double>(band.upper()[i]);
}

void Bands_wrapper(const double *lambda, const double *s, const int *n, double *out) {
  const brelvik::CallScope scope;
  if (lambda == nullptr || s == nullptr || n == nullptr) {
    return brelvik::report("Bands_wrapper", "an argument is a null pointer");
  }
  Bands(*lambda, *s, *n, out);
}

}  // extern "C"
