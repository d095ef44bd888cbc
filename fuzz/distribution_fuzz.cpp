// Pval, Pval_tail, PofS_n and Bands (and their host entry points) on arbitrary lambda, s and alpha, with
// n from -3 to 64: large enough for every branch of the boundary computation, small enough that
// one input stays quick even when every boundary search runs its full 100 passes.
//
// Properties: no exit (libFuzzer reports one) and no sanitizer report; Bands writes entries
// 1 ... n of its output and nothing else (the array is exactly n entries long), either all of
// them or none; a written band is a sequence of probabilities, nondecreasing where the formula
// for s is well conditioned; Pval is NaN or a
// probability; PofS_n is NaN exactly when Pval is (for the same s, rounded to double); Pval_tail
// is NaN or a probability, NaN wherever Pval is, and where the formula for s is well
// conditioned and |s| <= 100 within 1e-12 of Pval (whose own error is about n * 1e-16); and the
// wrappers give the core routines' values rounded to double.
#include <cstring>
#include <vector>

#include "brelvik.h"
#include "fuzz_values.hpp"

namespace {

constexpr int kMaxSize = 64;
// Tolerance of the band's monotonicity: each boundary is a root found to about 1e-16.
constexpr double kRootSlack = 1e-14;
constexpr double kUntouched = -7.0;  // the fill of the output before the call
// Pval's error (about n * 1e-16 from its boundaries and exponentials) bounds the difference.
constexpr long double kAgreement = 1e-12L;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check_band(const std::vector<double> &out, int n, long double s) {
  if (n < 1 || out[0] == kUntouched) {
    for (double v : out) {
      if (v != kUntouched) brelvik_fuzz::fail("Bands wrote part of its output");
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (!(out[i] >= 0 && out[i] <= 1)) brelvik_fuzz::fail("a band boundary is not in [0, 1]");
    if (i > 0 && out[i] < out[i - 1] - kRootSlack && brelvik_fuzz::well_conditioned(s)) {
      brelvik_fuzz::fail("the band decreases");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const long double lambda = brelvik_fuzz::take_real(data);
  const long double s = brelvik_fuzz::take_real(data);
  const long double alpha = brelvik_fuzz::take_real(data);
  const int n = data.ConsumeIntegralInRange<int>(-3, kMaxSize);
  const double s_double = static_cast<double>(s);

  const long double p = Pval(lambda, s_double, n);
  if (!std::isnan(p) && !(p >= 0 && p <= 1)) brelvik_fuzz::fail("Pval is not a probability");
  const long double tail = Pval_tail(lambda, s_double, n);
  if (!std::isnan(tail) && !(tail >= 0 && tail <= 1)) {
    brelvik_fuzz::fail("Pval_tail is not a probability");
  }
  if (std::isnan(p) && !std::isnan(tail)) brelvik_fuzz::fail("Pval failed where Pval_tail did not");
  if (!std::isnan(p) && !std::isnan(tail) && brelvik_fuzz::well_conditioned(s_double) &&
      fabsl(s_double) <= 100 && fabsl(tail - p) > kAgreement) {
    brelvik_fuzz::fail("Pval_tail and Pval disagree");
  }
  const long double f = PofS_n(lambda, alpha, 0, s_double, n);
  if (std::isnan(f) != (std::isnan(p) || !std::isfinite(alpha))) {
    brelvik_fuzz::fail("PofS_n and Pval disagree on failing");
  }

  // Output of exactly n entries addressed from 1, as Bands numbers them.
  std::vector<double> out(n > 0 ? n : 1, kUntouched);
  Bands(lambda, s, n, out.data() - 1);
  check_band(out, n, s);

  // Host entry points: inputs as doubles, results rounded to double.
  const double lambda_double = static_cast<double>(lambda);
  double wrapped = kUntouched;
  Pval_wrapper(&lambda_double, &s_double, &n, &wrapped);
  if (!same_bits(wrapped, static_cast<double>(Pval(lambda_double, s_double, n)))) {
    brelvik_fuzz::fail("Pval_wrapper differs from Pval");
  }
  wrapped = kUntouched;
  Pval_tail_wrapper(&lambda_double, &s_double, &n, &wrapped);
  if (!same_bits(wrapped, static_cast<double>(Pval_tail(lambda_double, s_double, n)))) {
    brelvik_fuzz::fail("Pval_tail_wrapper differs from Pval_tail");
  }
  std::vector<double> wrapped_band(out.size(), kUntouched), direct_band(out.size(), kUntouched);
  Bands_wrapper(&lambda_double, &s_double, &n, wrapped_band.data() - 1);
  Bands(lambda_double, s_double, n, direct_band.data() - 1);
  if (std::memcmp(wrapped_band.data(), direct_band.data(), out.size() * sizeof(double)) != 0) {
    brelvik_fuzz::fail("Bands_wrapper differs from Bands");
  }
  return 0;
}
