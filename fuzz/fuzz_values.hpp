// Decoding of fuzzer bytes into the arguments of the library's routines: reals that are either
// one of the values where the arithmetic changes character (zero, denormals, the ends of the
// extended range, infinities, NaN, the special indices and their neighbours), any double, or any
// finite extended value; and sample sizes in a bounded range.
#ifndef BRELVIK_FUZZ_VALUES_HPP
#define BRELVIK_FUZZ_VALUES_HPP

#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <limits>

namespace brelvik_fuzz {

inline constexpr long double kAwkward[] = {
    0.0L, -0.0L, 1.0L, -1.0L, 2.0L, 0.5L, 3.0L, 1.5L, 0.3L, -0.5L, 1e-16L, 1e-300L,
    LDBL_TRUE_MIN, LDBL_MIN, DBL_MIN, DBL_TRUE_MIN, 1e300L, DBL_MAX, 1e3000L, 1e4000L,
    LDBL_MAX, LDBL_MAX / 4, std::numeric_limits<long double>::infinity(),
    -std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::quiet_NaN(),
    1 + 1e-12L, 1 - 1e-12L, 1e-12L, -1e-12L, 1 + LDBL_EPSILON, 1 - LDBL_EPSILON / 2, 1e6L, -1e6L,
    0.05L, 0.95L, 700.0L, 710.0L, 20.0L, -1e300L, -LDBL_MAX};

// A real from one of three sources, chosen by the first byte.
inline long double take_real(FuzzedDataProvider &data) {
  switch (data.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return data.PickValueInArray(kAwkward);
    case 1:
      return data.ConsumeFloatingPoint<double>();
    default: {
      // Sign, binary exponent over the whole range (denormals included) and a full significand.
      const bool negative = data.ConsumeBool();
      const int exponent = data.ConsumeIntegralInRange<int>(LDBL_MIN_EXP - LDBL_MANT_DIG,
                                                            LDBL_MAX_EXP);
      const uint64_t significand = data.ConsumeIntegral<uint64_t>() | (uint64_t{1} << 63);
      const long double v = ldexpl(static_cast<long double>(significand), exponent - 64);
      return negative ? -v : v;
    }
  }
}

// A real in [0, 1] or, now and then, outside it: the boundary values cover_prob reads.
inline long double take_probability(FuzzedDataProvider &data) {
  if (data.ConsumeIntegralInRange<int>(0, 7) == 0) return take_real(data);
  return data.ConsumeProbability<long double>();
}

// The general formula of K_s loses its accuracy as s approaches 0 or 1 (its numerator and
// denominator both vanish there): within about 1e-6 of them boundaries and coverages may be
// rounding noise, so properties of order (monotone bands, a distribution function that rises
// through its quantile) hold only away from them. s = 0 and s = 1 take the logarithmic forms.
inline bool well_conditioned(long double s) {
  return s == 0 || s == 1 || (fabsl(s) >= 1e-6L && fabsl(1 - s) >= 1e-6L);
}

// Ends the run with a message naming the broken property: libFuzzer records the input.
[[noreturn]] inline void fail(const char *what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

}  // namespace brelvik_fuzz

#endif  // BRELVIK_FUZZ_VALUES_HPP
