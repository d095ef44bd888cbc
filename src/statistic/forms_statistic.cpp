// The statistic of a form (forms.hpp) for a sample u_1 ... u_n on the uniform scale:
//
//   S = max( { H_i = K_s(i/n, U_(i))       : H_i enters, U_(i) < i/n }
//          u { L_i = K_s((i - 1)/n, U_(i)) : L_i enters, U_(i) > (i - 1)/n } ),   max {} = 0,
//
// with the order statistic (+i for H_i, -i for L_i) that gives the maximum. The first maximum
// in the order H_1, L_1, H_2, L_2, ... is kept, so a tie goes to the smallest i, high before
// low.
//
// Each deviation is K_s evaluated as Stat evaluates it (sample_divergence: fnKs, with the
// limits at the ends of the unit interval), so that the two-sided form over every order
// statistic gives Stat's value: a deviation that is not counted here (H_i with U_(i) > i/n, say)
// is, up to rounding, at most one that is (L_(i+1), at the same u and a larger x). The one difference is the
// definition's: for s < 1 a tie at the smallest or the largest value empties a piece of F_n
// that Stat passes over, while H_i and L_i are still counted here. That is the event of the
// band, so S <= lambda holds exactly when the sample lies inside brelvik_band's band of lambda,
// up to the accuracy of the boundaries (tested at lambda = S (1 +- 1e-9)).
//
// Failures: a NULL u, n < 1, a NaN or infinite s, a bad side or range, or a value that is NaN
// or outside [0, 1] give a message and NaN; so does a K_s that cannot be evaluated in extended
// range (|s| of thousands). *where is then 0.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "forms.hpp"
#include "statistic/statistic.hpp"

namespace brelvik {

namespace {

struct Deviation {
  long double value;
  int where;
};

// The form's maximum over the sorted sample v[0] <= ... <= v[n - 1]; value NaN when some K_s
// cannot be evaluated.
Deviation sorted_form_statistic(const double *v, int n, long double s, const Form &form) {
  Deviation best{-1, 0};  // below every deviation: the first one counted replaces it
  auto take = [&best](long double k, int where) {
    if (std::isnan(k)) {
      best = Deviation{k, 0};
      return false;
    }
    if (k > best.value) best = Deviation{k, where};  // strict: a tie keeps the earlier one
    return true;
  };
  for (int i = form.first; i <= form.last; ++i) {
    const long double x = v[i - 1];
    const long double above = static_cast<long double>(i) / n;      // F_n at U_(i)
    const long double below = static_cast<long double>(i - 1) / n;  // F_n just before it
    if (high_enters(form, s, n, i) && x < above && !take(sample_divergence(above, x, s), i)) {
      break;
    }
    if (low_enters(form, s, i) && x > below && !take(sample_divergence(below, x, s), -i)) break;
  }
  if (best.value < 0) best = Deviation{0, 0};  // nothing counted: the empty maximum
  return best;
}

}  // namespace

}  // namespace brelvik

extern "C" {

long double brelvik_statistic(const double *u, int n, long double s, int side, int first,
                              int last, int *where) {
  const brelvik::CallScope scope;
  using brelvik::report_nan;
  constexpr const char *kRoutine = "brelvik_statistic";
  if (where != nullptr) *where = 0;  // until a maximum is found; stays 0 on failure
  if (u == nullptr) return report_nan(kRoutine, "u is a null pointer");
  if (n < 1) return report_nan(kRoutine, "n=%d: a sample needs at least one value", n);
  if (std::isnan(s)) return report_nan(kRoutine, "s is NaN");
  if (std::isinf(s)) return report_nan(kRoutine, "s=%Lg is not finite", s);
  brelvik::Form form;
  if (!brelvik::resolve_form(kRoutine, n, side, first, last, &form)) return brelvik::kNaN;
  for (int i = 0; i < n; ++i) {
    if (std::isnan(u[i])) return report_nan(kRoutine, "u[%d] is NaN", i);
    if (!(u[i] >= 0 && u[i] <= 1)) {
      return report_nan(kRoutine, "u[%d]=%.17g is not in [0, 1]", i, u[i]);
    }
  }
  double *sorted = static_cast<double *>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
  if (sorted == nullptr) return report_nan(kRoutine, "cannot obtain a copy of n=%d values", n);
  std::memcpy(sorted, u, static_cast<size_t>(n) * sizeof(double));
  // -0 is the value 0, but K_s's powers and logarithms take its sign; adding +0 makes it +0.
  for (int i = 0; i < n; ++i) sorted[i] += 0.0;
  std::sort(sorted, sorted + n);
  const brelvik::Deviation result = brelvik::sorted_form_statistic(sorted, n, s, form);
  std::free(sorted);
  if (std::isnan(result.value)) {
    return report_nan(kRoutine, "K_s cannot be evaluated in extended range for s=%Lg", s);
  }
  if (where != nullptr) *where = result.where;
  return result.value;
}

}  // extern "C"
