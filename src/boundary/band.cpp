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

void Band::remove_absent(const Form &form, long double s, int n, BandParts parts) {
  const bool both = parts != BandParts::kUpper;
  const bool distances = parts == BandParts::kBothWithDistances;
  long double next_b = 1, next_b_c = 0;  // no active upper constraint at or after j: b_j = 1
  for (int j = n; j >= 1; --j) {
    if (low_enters(form, s, j)) {
      next_b = upper_[j];
      if (distances) next_b_c = upper_c_[j];
    } else {
      upper_[j] = next_b;
      if (distances) upper_c_[j] = next_b_c;
    }
  }
  if (!both) return;
  long double last_a = 0, last_a_c = 1;  // no active lower constraint at or before i: a_i = 0
  for (int i = 1; i <= n; ++i) {
    if (high_enters(form, s, n, i)) {
      last_a = lower_[i];
      if (distances) last_a_c = lower_c_[i];
    } else {
      lower_[i] = last_a;
      if (distances) lower_c_[i] = last_a_c;
    }
  }
}

Band::~Band() {
  std::free(lower_);
  std::free(upper_);
  std::free(lower_c_);
  std::free(upper_c_);
}

bool Band::build(const char *routine, long double lambda, long double s, int n, Profile profile,
                 BandParts parts, const Form *form, int threads) {
  n_ = n;
  // The vectors in the order lower, upper, then the distances, each asked for only once those
  // before it are there: a failed allocation is written once for the call (the allocator's
  // line, then "Not enough memory to handle n=%d"), not once per vector.
  const bool both = parts == BandParts::kBoth || parts == BandParts::kBothWithDistances;
  const bool distances = parts == BandParts::kBothWithDistances;
  const bool upper_distances = parts == BandParts::kUpperWithDistances;
  const auto obtain = [n](long double *&vector) { return (vector = get_vector(n + 2)) != nullptr; };
  // kUpperWithDistances takes the lower vector as the scratch copy of its search.
  const bool obtained = (parts == BandParts::kUpper || obtain(lower_)) && obtain(upper_) &&
                        (!(distances || upper_distances) || obtain(upper_c_)) &&
                        (!distances || obtain(lower_c_));
  if (!obtained) {
    if (rules_ == EdgeRules::kEntry) {
      report(routine, "Not enough memory to handle n=%d", n);
    } else {
      report_fixed("Not enough memory to handle n=%d", n);
    }
    return false;
  }

  const int count = trivial_count(lambda, s, n, profile);
  // The p-value's band of the brelvik_ interface starts each search from its neighbours; every
  // other band keeps the searches that give its recorded bits.
  const SearchStart start =
      rules_ == EdgeRules::kEntry && distances ? SearchStart::kNeighbour : SearchStart::kOwn;
  // With distances, every entry at or above 1/2 becomes the complement of its distance: the
  // searches that can only tell it is at or above 1/2 are left out (the same bits).
  bool ok = distances ? upper_bounds_for_distances(lambda, s, n, count, upper_, profile, threads,
                                                   rules_, start)
                      : upper_bounds_with_count(lambda, s, n, count, upper_, profile, threads,
                                                rules_);
  if (ok && distances) {
    ok = distances_to_one(lambda, s, n, count, upper_, upper_c_, threads, rules_, start);
  }
  if (ok && upper_distances) {
    for (int j = 1; j <= n; ++j) lower_[j] = upper_[j];
    ok = distances_to_one(lambda, s, n, count, lower_, upper_c_, threads, rules_);
  }
  if (upper_distances) {  // the scratch copy is no lower boundary
    std::free(lower_);
    lower_ = nullptr;
  }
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

  // The form's absent constraints, after the mirror, which reads every upper boundary.
  if (form != nullptr) remove_absent(*form, s, n, parts);
  return true;
}

}  // namespace brelvik
