// The statistic of a sample, Stat = sup K_s(F_n(x), x) (statistic/statistic.cpp gives the
// method and its accuracy), as the kept interface has it: the sample checked and sorted as
// brelvik_statistic's is (statistic/sorted_sample.hpp), s as it is handed (no tolerance near 0
// and 1).
//
// Failures: a NULL u, n < 1, a NaN or infinite s, or a value that is NaN or outside [0, 1] give
// a message and NaN; so does a K_s that cannot be evaluated in extended range.
#include <cmath>

#include "statistic/sorted_sample.hpp"
#include "statistic/statistic.hpp"

extern "C" {

long double Stat(const double *u, long double s, int n) {
  const brelvik::CallScope scope;
  using brelvik::report_nan;
  if (!brelvik::sample_usable("Stat", u, n)) return brelvik::kNaN;
  if (std::isnan(s)) return report_nan("Stat", "s is NaN");
  if (std::isinf(s)) return report_nan("Stat", "s=%Lg is not finite", s);
  brelvik::SortedSample sample;
  if (!sample.take("Stat", u, n)) return brelvik::kNaN;
  const long double result = brelvik::whole_statistic(sample.values(), s, n);
  if (std::isnan(result)) {
    return report_nan("Stat", "K_s cannot be evaluated in extended range for s=%Lg", s);
  }
  return result;
}

void Stat_wrapper(const double *u, const double *s, const int *n, double *out) {
  const brelvik::CallScope scope;
  if (s == nullptr || n == nullptr || out == nullptr) {
    return brelvik::report("Stat_wrapper", "an argument is a null pointer");
  }
  *out = static_cast<double>(Stat(u, *s, *n));
}

}  // extern "C"
