// The checked and sorted sample of the two statistics (sorted_sample.hpp).
#include "statistic/sorted_sample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace brelvik {

// Refuses an unusable sample with a message, then builds an ascending copy, so the caller's array
// is only read. sample_usable must pass first, because take indexes u and sizes its allocation
// from n unchecked.
bool sample_usable(const char *routine, const double *u, int n) {
  if (u == nullptr) return report(routine, "u is a null pointer"), false;
  if (n < 1) return report(routine, "n=%d: a sample needs at least one value", n), false;
  return true;
}

// sorted_ is still null if take never ran or returned false, and free ignores null.
SortedSample::~SortedSample() { std::free(sorted_); }

bool SortedSample::take(const char *routine, const double *u, int n) {
  for (int i = 0; i < n; ++i) {
    // std::sort below relies on this too: a NaN compares false with everything, which breaks the
    // ordering it requires.
    if (std::isnan(u[i])) return report(routine, "u[%d] is NaN", i), false;
    if (!(u[i] >= 0 && u[i] <= 1)) {
      return report(routine, "u[%d]=%.17g is not in [0, 1]", i, u[i]), false;
    }
  }
  sorted_ = static_cast<double *>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
  if (sorted_ == nullptr) return report(routine, "cannot obtain a copy of n=%d values", n), false;
  std::memcpy(sorted_, u, static_cast<size_t>(n) * sizeof(double));
  for (int i = 0; i < n; ++i) sorted_[i] += 0.0;  // -0 + 0 is +0; every other value stays
  std::sort(sorted_, sorted_ + n);
  return true;
}

}  // namespace brelvik
