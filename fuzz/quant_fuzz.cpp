// Quant (and Quant_wrapper) on arbitrary alpha and s with n from -2 to 12: each input runs the
// whole first stage of the search, one root search per sample size, every PofS_n evaluation a
// full boundary computation.
//
// Properties: no exit (libFuzzer reports one) and no sanitizer report; the result is NaN or at
// least 0; where the formula for s is well conditioned, a finite positive quantile q splits the
// distribution function: P(S <= q) - (1 - alpha)
// changes sign across q (1 +- 1e-6), the search's relative accuracy being about 1.2e-7; the
// wrapper gives the core routine's value rounded to double.
#include <cstring>

#include "brelvik.h"
#include "fuzz_values.hpp"

namespace {

constexpr int kMaxSize = 12;
constexpr long double kAside = 1e-6L;
// P(S <= lambda) is computed to about 1e-16 per boundary: allow that much on the wrong side.
constexpr long double kCoverageSlack = 1e-13L;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const long double alpha = brelvik_fuzz::take_real(data);
  const long double s = brelvik_fuzz::take_real(data);
  const int n = data.ConsumeIntegralInRange<int>(-2, kMaxSize);

  const long double q = Quant(alpha, s, n);
  if (!std::isnan(q) && !(q >= 0)) brelvik_fuzz::fail("Quant is negative");
  if (q > 0 && std::isfinite(q) && n >= N_start(s) && brelvik_fuzz::well_conditioned(s)) {
    const long double below = PofS_n(q * (1 - kAside), alpha, 0, s, n);
    const long double above = PofS_n(q * (1 + kAside), alpha, 0, s, n);
    if (below > kCoverageSlack || above < -kCoverageSlack) {
      brelvik_fuzz::fail("the quantile does not split the distribution function");
    }
  }

  const double alpha_double = static_cast<double>(alpha), s_double = static_cast<double>(s);
  double wrapped = -7.0;
  Quant_wrapper(&alpha_double, &s_double, &n, &wrapped);
  const double direct = static_cast<double>(Quant(alpha_double, s_double, n));
  if (std::memcmp(&wrapped, &direct, sizeof direct) != 0) {
    brelvik_fuzz::fail("Quant_wrapper differs from Quant");
  }
  return 0;
}
