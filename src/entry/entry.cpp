// The checked steps of the entry layer (entry.hpp), in the order the header lists them.
#include "entry/entry.hpp"

#include <cmath>

#include "boundary/band.hpp"

namespace brelvik {

// Only NaN and the infinities are refused; zero and negative values pass, and check_item answers a
// lambda <= 0 with p-value 1.
bool value_usable(const char *routine, const char *name, long double value) {
  if (std::isnan(value)) return report(routine, "%s is NaN", name), false;
  if (std::isinf(value)) return report(routine, "%s=%Lg is not finite", name, value), false;
  return true;
}

// Applying this twice changes nothing, so Batch::compute can pass the raw s[k] through it again
// after the checks. An s just below 1 comes back unchanged, since index_in_use refuses it.
long double index_limit(long double s) {
  // The same statistic as its limit, which K_s's logarithmic forms give exactly.
  if (fabsl(s) < kIndexTolerance) return 0;
  if (s > 1 && s - 1 < kIndexTolerance) return 1;
  return s;
}

// *in_use is written only on success, and then holds the snapped index rather than the caller's s.
bool index_in_use(const char *routine, long double s, long double *in_use) {
  if (std::isnan(s)) return report(routine, "s is NaN"), false;
  if (std::isinf(s)) return report(routine, "s=%Lg is not finite", s), false;
  // s = 1 itself fails the first test and is accepted.
  if (s < 1 && 1 - s < kIndexTolerance && fabsl(s) >= kIndexTolerance) {
    report(routine,
           "s=%.21Lg lies within %Lg below 1: K_s cannot be evaluated there, and its limit is "
           "not the s = 1 statistic (for s < 1 the supremum runs over U_(1) <= x < U_(n)); "
           "take s = 1 or s <= 1 - %Lg",
           s, kIndexTolerance, kIndexTolerance);
    return false;
  }
  *in_use = index_limit(s);
  return true;
}

// n = 0 is usable here; callers must settle the empty sample themselves, as check_item does.
bool size_usable(const char *routine, int n) {
  if (n < 0) return report(routine, "n=%d is negative", n), false;
  if (n > kMaxSampleSize) return report(routine, "n=%d is too large", n), false;
  return true;
}

// The && chain stops at the first refusal, so a bad item reports one reason, and the value is
// judged before s, n and the form.
bool arguments_usable(const char *routine, const char *value_name, long double value,
                      long double s, int n, int side, int first, int last,
                      Arguments *arguments) {
  return value_usable(routine, value_name, value) &&
         index_size_and_form_usable(routine, s, n, side, first, last, arguments);
}

// The form is resolved last because it depends on an n already known to be in range. After a
// refusal *arguments may be partly filled.
bool index_size_and_form_usable(const char *routine, long double s, int n, int side, int first,
                                int last, Arguments *arguments) {
  return index_in_use(routine, s, &arguments->s) && size_usable(routine, n) &&
         resolve_form(routine, n, side, first, last, &arguments->form);
}

bool level_usable(const char *routine, long double alpha) {
  // Written as a negation so that a NaN alpha, which fails both comparisons, is refused too.
  if (!(alpha > 0 && alpha < 1)) return report(routine, "alpha=%Lg is not in (0, 1)", alpha), false;
  if (alpha < kSmallestPvalue) {
    report(routine, "alpha=%Lg is below %Lg, the smallest p-value computed", alpha,
           kSmallestPvalue);
    return false;
  }
  return true;
}

// For lambda > 0, P(S >= lambda) cannot exceed p0. With p0 = 0.75, alpha = 0.8 is refused, as S =
// 0 has probability 0.25.
bool level_below_atom(const char *routine, long double alpha, long double p0) {
  // A NaN p0 is refused without a line from this function.
  if (std::isnan(p0)) return false;
  // P(S > 0) = 1 is exact (the two-sided form over every order statistic): no margin there.
  const long double margin = p0 == 1 ? 0.0L : kAtomMargin;
  if (!(alpha < p0)) {
    report(routine,
           "alpha=%Lg is at or above P(S > 0) = %Lg: S = 0 with probability %Lg, and no lambda "
           "attains P(S >= lambda) = alpha",
           alpha, p0, 1 - p0);
    return false;
  }
  // With p0 = 1 the margin is 0 and this repeats the test above, so it cannot refuse.
  if (!(alpha < p0 * (1 - margin))) {
    report(routine,
           "alpha=%.12Lg lies within %Lg relative below P(S > 0) = %.12Lg, closer than the "
           "p-value resolves as lambda -> 0: no lambda it computes attains alpha",
           alpha, kAtomMargin, p0);
    return false;
  }
  return true;
}

}  // namespace brelvik
