// The quantile of a form (forms.hpp): the lambda with P(S >= lambda) = alpha at sample size n,
// solved directly on the accurate p-value of brelvik_pvalue by the direct solve of direct.cpp
// (about five p-values at n and a third of one for its start; see there), which this file
// gives the form at every size it asks for.
//
// The start of the solve works at smaller sizes m = n/8, n/16, ... on the same form scaled to
// m: a range [first, last] keeps the distances first - 1 and n - last from the ends of the
// sample where they are small (kKeptOffset or less: the extreme order statistics, whose
// deviations set the law of S) and scales them by m/n otherwise (a range such as the smallest
// half). The scaled form only predicts where the root lies; the solve at n verifies it.
//
// The largest value of S, which bounds every trial: for s >= 1 none (K_s(u, 0) and K_s(u, 1) are
// infinite); for s < 1 the largest of K_s(i/m, 0) over the high deviations that enter (reached
// as U_(i) -> 0, largest for the largest such i) and K_s((i - 1)/m, 1) over the low ones (as
// U_(i) -> 1, largest for the smallest such i), formed with expm1 and log1p so that they keep
// their digits as s tends to 0.
//
// Checks, in this order: NaN alpha, NaN s, infinite s, n out of range, side and range, alpha
// outside (0, 1) or below 1e-4900 (the smallest p-value computed), alpha at or above P(S > 0),
// which no lambda attains (the restricted forms are 0 with positive probability; n = 0, and
// n = 1 with s < 1, always), and working storage for a p-value at n that cannot be obtained
// (tried before the start spends its time at the smaller sizes). Each gives NaN and one
// message; so does a p-value that fails (its own message, naming the size).
#include <cmath>
#include <cstdlib>

#include "distribution/distribution.hpp"
#include "distribution/forms_pvalue.hpp"
#include "entry/entry.hpp"
#include "forms.hpp"
#include "quantile/quantile.hpp"

namespace brelvik {

namespace {

// Distances from the ends of the sample kept as they are at the smaller sizes.
constexpr int kKeptOffset = 8;

struct FormQuantile {
  const char *routine;
  long double s;
  int n;
  Form form;
};

// The form at size m <= n.
Form scaled(const FormQuantile &q, int m) {
  if (m == q.n) return q.form;
  auto offset = [&](int d) {
    if (d <= kKeptOffset) return d;
    return static_cast<int>(static_cast<long long>(d) * m / q.n);
  };
  int first = 1 + offset(q.form.first - 1), last = m - offset(q.n - q.form.last);
  if (first > m) first = m;
  if (last < 1) last = 1;
  if (first > last) first = last = (first + last) / 2;
  return Form{q.form.side, first, last};
}

long double pvalue(const void *context, int size, long double lambda, long double enough) {
  (void)enough;  // the walk sums every step
  const FormQuantile &q = *static_cast<const FormQuantile *>(context);
  return form_pvalue(q.routine, lambda, q.s, size, scaled(q, size));
}

// K_s(u, 1) for s < 1 and 0 < u <= 1: (1 - u^s) / (s (1 - s)), -log u for s = 0.
long double divergence_to_one(long double u, long double s) {
  const long double log_u = logl(u);
  if (s == 0) return -log_u;
  return -expm1l(s * log_u) / (s * (1 - s));
}

// K_s(u, 0) = K_s(1 - u, 1) for s < 1 and 0 <= u < 1.
long double divergence_to_zero(long double u, long double s) {
  const long double log_v = log1pl(-u);
  if (s == 0) return -log_v;
  return -expm1l(s * log_v) / (s * (1 - s));
}

long double largest(const void *context, int size) {
  const FormQuantile &q = *static_cast<const FormQuantile *>(context);
  const Form form = scaled(q, size);
  const long double m = size;
  long double top = 0;
  for (int i = form.last; i >= form.first; --i) {
    if (!high_enters(form, q.s, size, i)) continue;
    top = q.s >= 1 ? INFINITY : fmaxl(top, divergence_to_zero(i / m, q.s));
    break;
  }
  for (int i = form.first; i <= form.last; ++i) {
    if (!low_enters(form, q.s, i)) continue;
    top = q.s >= 1 ? INFINITY : fmaxl(top, divergence_to_one((i - 1) / m, q.s));
    break;
  }
  return top;
}

// The two-sided quantile of the smallest size (Lambda_start), scaled by 1/size: n lambda
// changes slowly with n, and the one-sided forms lie near it.
long double guess(const void *context, int size, long double alpha) {
  const FormQuantile &q = *static_cast<const FormQuantile *>(context);
  return Lambda_start(q.s, alpha) * (N_start(q.s) - 1) / size;
}

}  // namespace

long double form_quantile(const char *routine, long double alpha, long double s, int n,
                          int side, int first, int last, DirectProgress progress, void *ctx,
                          DirectRecord *record) {
  // alpha's own step 1 is NaN alone: an infinite alpha is outside (0, 1), step 5.
  if (std::isnan(alpha)) return report_nan(routine, "alpha is NaN");
  Arguments in;
  if (!index_size_and_form_usable(routine, s, n, side, first, last, &in)) return kNaN;
  if (!level_usable(routine, alpha)) return kNaN;
  s = in.s;
  const Form form = in.form;
  // P(S > 0): above it the p-value takes no value but 1 (at lambda <= 0). It is 1 for the
  // two-sided form over every order statistic (some deviation is positive unless an order
  // statistic sits exactly at i/n) except where S is 0 always; elsewhere one walk of a
  // degenerate band tells it, at about a quarter of the cost of a p-value near the quantile.
  const bool whole = form.side == BRELVIK_TWO_SIDED && form.first == 1 && form.last == n &&
                     n >= (s >= 1 ? 1 : 2);
  const long double p0 = whole ? 1.0L : form_pvalue(routine, 0, s, n, form);
  if (!level_below_atom(routine, alpha, p0)) return kNaN;
  // The walk at n takes some eight vectors of n + 8 extended reals; where they cannot be had,
  // fail now rather than after the start's evaluations at n/8, n/16, ...
  void *trial = std::malloc(8 * (static_cast<size_t>(n) + 8) * sizeof(long double));
  if (trial == nullptr) return report_nan(routine, "cannot obtain working storage for n=%d", n);
  std::free(trial);
  const FormQuantile context{routine, s, n, form};
  const TailPvalue tail{pvalue, largest, guess, &context, 1};
  return direct_quantile(routine, alpha, n, tail, progress, ctx, record);
}

}  // namespace brelvik

extern "C" {

long double brelvik_quantile(long double alpha, long double s, int n, int side, int first,
                             int last) {
  const brelvik::CallScope scope;
  return brelvik::form_quantile("brelvik_quantile", alpha, s, n, side, first, last, nullptr,
                                nullptr, nullptr);
}

long double brelvik_quantile_monitored(long double alpha, long double s, int n, int side,
                                       int first, int last,
                                       void (*progress)(void *ctx, int evaluation, int size,
                                                        long double lambda),
                                       void *ctx) {
  const brelvik::CallScope scope;
  return brelvik::form_quantile("brelvik_quantile_monitored", alpha, s, n, side, first, last,
                                progress, ctx, nullptr);
}

}  // extern "C"
