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
#include <cmath>

#include "entry/entry.hpp"
#include "forms.hpp"
#include "statistic/sorted_sample.hpp"
#include "statistic/statistic.hpp"

namespace brelvik {

namespace {

struct Deviation {
  long double value;
  int where;
};

// K_s(u, x) of a counted deviation. The low deviation L_1 = K_s(0, x) of a tiny x (s >= 1)
// comes out of the plain form as 0 or -0 (1 - x rounds to 1), though it is positive: there it
// is formed again from log1p(-x), K_1(0, x) = -log1p(-x) and otherwise
// K_s(0, x) = expm1((1 - s) log1p(-x)) / (s (s - 1)), each close to x/s. Taken only where the
// plain form gives no positive value, so that every other deviation keeps Stat's bits.
long double counted_divergence(long double u, long double x, long double s) {
  const long double k = sample_divergence(u, x, s);
  if (k > 0 || u != 0 || !(x > 0) || s < 1) return k;
  const long double log_rest = log1pl(-x);
  return s == 1 ? -log_rest : expm1l((1 - s) * log_rest) / (s * (s - 1));
}

// The form's maximum over the sorted sample v[0] <= ... <= v[n - 1]; value NaN when some K_s
// cannot be evaluated. A maximum that rounding leaves at or below 0 is S = 0 with where = 0, as
// for no counted deviation.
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
    if (high_enters(form, s, n, i) && x < above && !take(counted_divergence(above, x, s), i)) {
      break;
    }
    if (low_enters(form, s, i) && x > below && !take(counted_divergence(below, x, s), -i)) break;
  }
  // Nothing counted (the empty maximum), or only deviations that rounding took to 0 or below.
  if (!std::isnan(best.value) && !(best.value > 0)) best = Deviation{0, 0};
  return best;
}

}  // namespace

}  // namespace brelvik

extern "C" {

long double brelvik_statistic(const double *u, int n, long double s, int side, int first,
                              int last, int *where) {
  const brelvik::CallScope scope;
  constexpr const char *kRoutine = "brelvik_statistic";
  if (where != nullptr) *where = 0;  // until a maximum is found; stays 0 on failure
  brelvik::Arguments in;
  brelvik::SortedSample sample;
  if (!brelvik::sample_usable(kRoutine, u, n) ||
      !brelvik::index_in_use(kRoutine, s, &in.s) ||
      !brelvik::resolve_form(kRoutine, n, side, first, last, &in.form) ||
      !sample.take(kRoutine, u, n)) {
    return brelvik::kNaN;
  }
  const brelvik::Deviation result =
      brelvik::sorted_form_statistic(sample.values(), n, in.s, in.form);
  if (std::isnan(result.value)) {
    return brelvik::report_nan(kRoutine, "K_s cannot be evaluated in extended range for s=%Lg",
                               in.s);
  }
  if (where != nullptr) *where = result.where;
  return result.value;
}

}  // extern "C"
