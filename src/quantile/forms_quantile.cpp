// The quantile of a form (forms.hpp): the lambda with P(S >= lambda) = alpha, solved at the
// sample size n itself on the accurate p-value of brelvik_pvalue.
//
// Method: on t = log lambda, g(t) = log P(S >= e^t) - log alpha, which falls from
// log P(S > 0) - log alpha > 0 towards -infinity (for s < 1 it reaches it where every boundary
// has become 0 or 1). A bracket lo < hi with P(lo) > alpha >= P(hi) is found from
// lambda = (1 + log(1/alpha))/n by steps of a factor that grows from 2 to 16 (upwards) or by
// halving (downwards), and then narrowed by the Illinois form of regula falsi on g, with a
// bisection in t whenever g(hi) is -infinity (a p-value of 0) or two steps in a row fail to
// halve the bracket in t. The search stops when hi - lo <= 1e-12 lo and returns the middle q, so
// that by the monotonicity of the p-value
//
//   P(S >= q (1 - 1e-12)) >= P(lo) > alpha >= P(hi) >= P(S >= q (1 + 1e-12)).
//
// This is a plain solve that costs 8 to 58 p-values (24 on average over s = -1, 0, 1/2, 1, 2,
// every side, n = 10, 50, 200 and alpha from 0.1 to 1e-60; the most for s = 2 and tiny alpha,
// whose bracket climbs to lambda near 1/(n alpha)); it is correct for every alpha it accepts and
// makes no attempt at speed.
//
// Failures: NaN with a message for alpha NaN, outside (0, 1) or below 1e-4900 (the smallest
// p-value the extended range carries), NaN or infinite s, n < 0 or too large, a bad side or
// range, alpha at or above P(S > 0) (the restricted forms have an atom at S = 0, so the
// p-value jumps from 1 to P(S > 0) at lambda = 0 and no lambda attains such an alpha; n = 0
// and, for s < 1, n = 1 have S = 0 always), a p-value that fails, or a bracket or search that
// does not close.
#include <cfloat>
#include <cmath>

#include "distribution/distribution.hpp"
#include "distribution/forms_pvalue.hpp"
#include "forms.hpp"

namespace brelvik {

namespace {

constexpr const char *kRoutine = "brelvik_quantile";
// Relative width of the final bracket.
constexpr long double kRelativeWidth = 1e-12L;
// Largest step factor of the upward bracket search, and the number of halvings downwards
// (2^-200 of the start: far below any lambda whose p-value differs from P(S > 0)).
constexpr long double kLargestFactor = 16;
constexpr int kMaxHalvings = 200;
// Steps of the narrowing: the Illinois method needs about ten, bisection from a bracket as
// wide as the extended range about 14 + 64.
constexpr int kMaxSteps = 300;

struct Search {
  long double s;
  int n;
  Form form;
  long double log_alpha;

  // log P(S >= lambda) - log alpha for lambda > 0: -infinity for a p-value of 0, NaN (after
  // form_pvalue's message) when the p-value fails.
  long double g(long double lambda) const {
    const long double p = form_pvalue(kRoutine, lambda, s, n, form);
    if (std::isnan(p)) return kNaN;
    return logl(p) - log_alpha;
  }
};

}  // namespace

}  // namespace brelvik

extern "C" {

long double brelvik_quantile(long double alpha, long double s, int n, int side, int first,
                             int last) {
  const brelvik::CallScope scope;
  using brelvik::kNaN;
  using brelvik::kRoutine;
  using brelvik::report_nan;
  if (std::isnan(alpha)) return report_nan(kRoutine, "alpha is NaN");
  if (std::isnan(s)) return report_nan(kRoutine, "s is NaN");
  if (std::isinf(s)) return report_nan(kRoutine, "s=%Lg is not finite", s);
  if (n < 0) return report_nan(kRoutine, "n=%d is negative", n);
  if (n > brelvik::kMaxSampleSize) return report_nan(kRoutine, "n=%d is too large", n);
  brelvik::Form form;
  if (!brelvik::resolve_form(kRoutine, n, side, first, last, &form)) return kNaN;
  if (!(alpha > 0 && alpha < 1)) return report_nan(kRoutine, "alpha=%Lg is not in (0, 1)", alpha);
  if (alpha < brelvik::kSmallestPvalue) {
    return report_nan(kRoutine, "alpha=%Lg is below 1e-4900, the smallest p-value computed", alpha);
  }

  // P(S > 0): above it the p-value takes no value but 1 (at lambda <= 0).
  const long double p0 = brelvik::form_pvalue(kRoutine, 0, s, n, form);
  if (std::isnan(p0)) return kNaN;
  if (!(p0 > alpha)) {
    return report_nan(kRoutine,
                      "alpha=%Lg is at or above P(S > 0) = %Lg: S = 0 with probability %Lg, and "
                      "no lambda attains P(S >= lambda) = alpha",
                      alpha, p0, 1 - p0);
  }

  const brelvik::Search search{s, n, form, logl(alpha)};
  // The bracket: P(lo) > alpha >= P(hi), i.e. g(lo) > 0 >= g(hi).
  long double lambda = (1 - search.log_alpha) / n;
  long double g = search.g(lambda);
  if (std::isnan(g)) return kNaN;
  if (g == 0) return lambda;
  long double lo, g_lo, hi, g_hi;
  if (g > 0) {
    lo = lambda, g_lo = g;
    long double factor = 2;
    for (;;) {
      if (!(lo <= LDBL_MAX / factor)) {
        return report_nan(kRoutine,
                          "alpha=%Lg: the p-value stays above alpha up to lambda=%Lg (s=%Lg, n=%d)",
                          alpha, lo, s, n);
      }
      lambda = lo * factor;
      g = search.g(lambda);
      if (std::isnan(g)) return kNaN;
      if (g <= 0) break;
      lo = lambda, g_lo = g;
      if (factor < brelvik::kLargestFactor) factor += factor;
    }
    hi = lambda, g_hi = g;
  } else {
    hi = lambda, g_hi = g;
    int halvings = 0;
    for (;;) {
      if (++halvings > brelvik::kMaxHalvings) {
        return report_nan(kRoutine,
                          "alpha=%Lg is within rounding of P(S > 0) = %Lg: no lambda above %Lg "
                          "has a p-value above it",
                          alpha, p0, hi);
      }
      lambda = hi / 2;
      g = search.g(lambda);
      if (std::isnan(g)) return kNaN;
      if (g > 0) break;
      hi = lambda, g_hi = g;
    }
    lo = lambda, g_lo = g;
  }

  // Illinois on g(t), t = log lambda; g(lo) is finite (a positive p-value), g(hi) may be -inf.
  long double t_lo = logl(lo), t_hi = logl(hi);
  int retained = 0;   // +1: the last two steps moved lo; -1: hi
  int slow = 0;       // steps in a row that did not halve the bracket
  for (int step = 0; step < brelvik::kMaxSteps; ++step) {
    if (hi - lo <= brelvik::kRelativeWidth * lo) return lo + (hi - lo) / 2;
    const long double width = t_hi - t_lo;
    long double t = (t_lo + t_hi) / 2;
    if (std::isfinite(g_hi) && slow < 2) {
      const long double secant = t_hi - g_hi * (t_hi - t_lo) / (g_hi - g_lo);
      if (secant > t_lo && secant < t_hi) t = secant;
    }
    lambda = expl(t);
    if (!(lambda > lo && lambda < hi)) lambda = lo + (hi - lo) / 2;
    if (!(lambda > lo && lambda < hi)) return lo + (hi - lo) / 2;  // no value left between
    g = search.g(lambda);
    if (std::isnan(g)) return kNaN;
    if (g == 0) return lambda;
    if (g > 0) {
      lo = lambda, g_lo = g, t_lo = logl(lambda);
      if (retained == 1) g_hi /= 2;  // Illinois: the end kept twice counts half
      retained = 1;
    } else {
      hi = lambda, g_hi = g, t_hi = logl(lambda);
      if (retained == -1) g_lo /= 2;
      retained = -1;
    }
    slow = t_hi - t_lo > width / 2 ? slow + 1 : 0;
  }
  return report_nan(kRoutine, "the search did not close in %d steps (alpha=%Lg, s=%Lg, n=%d)",
                    brelvik::kMaxSteps, alpha, s, n);
}

}  // extern "C"
