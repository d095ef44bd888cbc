// The band of lambda: boundaries, their mirror image and their distances from 1, in the one
// place that builds them (band.hpp).
#include "boundary/band.hpp"

#include <cstdlib>

namespace brelvik {

bool band_arguments_usable(const char *routine, long double lambda, long double s, int n) {
  if (std::isnan(lambda)) return report(routine, "lambda is NaN"), false;
  if (std::isnan(s)) return report(routine, "s is NaN"), false;
  if (std::isinf(lambda)) return report(routine, "lambda=%Lg is not finite", lambda), false;
  if (std::isinf(s)) return report(routine, "s=%Lg is not finite", s), false;
  if (n < 0) return report(routine, "n=%d is negative", n), false;
  if (n > kMaxSampleSize) return report(routine, "n=%d is too large", n), false;
  return true;
}

Band::~Band() {
  std::free(lower_);
  std::free(upper_);
  std::free(lower_c_);
  std::free(upper_c_);
}

bool Band::build(const char *routine, long double lambda, long double s, int n, Profile profile,
                 BandParts parts, const BandForm &form, int threads) {
  n_ = n;
  // The vectors in the order lower, upper, then the distances, each asked for only once those
  // before it are there: a failed allocation is written once for the call (the allocator's
  // line, then "Not enough memory to handle n=%d"), not once per vector.
  const bool both = parts != BandParts::kUpper;
  const bool distances = parts == BandParts::kBothWithDistances;
  const auto obtain = [n](long double *&vector) { return (vector = get_vector(n + 2)) != nullptr; };
  const bool obtained = (!both || obtain(lower_)) && obtain(upper_) &&
                        (!distances || (obtain(upper_c_) && obtain(lower_c_)));
  if (!obtained) {
    report_fixed("Not enough memory to handle n=%d", n);
    return false;
  }

  const int count = trivial_count(lambda, s, n, profile);
  bool ok = upper_bounds_with_count(lambda, s, n, count, upper_, profile, threads);
  if (ok && distances) ok = distances_to_one(lambda, s, n, count, upper_, upper_c_, threads);
  if (!ok) {
    report(routine, "a boundary search did not converge (lambda=%Lg, s=%Lg, n=%d)", lambda, s, n);
    return false;
  }
  if (distances) {
    for (int i = 1; i <= n; ++i) {
      lower_[i] = upper_c_[n + 1 - i];
      lower_c_[i] = upper_[n + 1 - i];
    }
  } else if (both) {
    lower_bounds(upper_, n, lower_);
  }

  // The absent constraints, after the mirror, which reads every upper boundary.
  const int first = form.first, last = form.last == 0 ? n : form.last;
  for (int i = 1; i <= n; ++i) {
    const bool inside = i >= first && i <= last;
    if (!(inside && form.upper)) {
      upper_[i] = 1;
      if (distances) upper_c_[i] = 0;
    }
    if (both && !(inside && form.lower)) {
      lower_[i] = 0;
      if (distances) lower_c_[i] = 1;
    }
  }
  return true;
}

}  // namespace brelvik
