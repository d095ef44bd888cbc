// Quantile of the statistic: the lambda at which P(S <= lambda) = 1 - alpha, found by Brent's
// method on PofS_n over the bracket [1e-16, x]. There is no closed form; good upper ends x come
// from climbing through the sample sizes, each solve starting from the quantile found just
// before (quantiles fall with n, so the previous one lies above the next root).
//
// Quant climbs every size up to 100, then jumps to 500, to each multiple of 1000 and to n: for
// n > 1000 that is 103 - N_start(s) + floor(n/1000) solves. Quant_orig walks every size from
// 1000 to n.
//
// The stopping rule of zbrent is relative: a quantile is found to about 1.2e-7 of its value.
//
// Failures give NaN after one message of the search's own, naming the sample size: a start
// value that is not a positive finite number, or that is not the quantile where it is handed
// over as one (n = N_start(s) - 1); a bracket that never holds a sign change; a root search
// that does not converge; and a value of PofS_n that is not a number (for |s| in the hundreds
// the boundaries leave the extended range, and PofS_n reports that once per call). The search
// stops at the first such value: a bisection through NaN values would end on an arbitrary
// lambda and hand it over as a quantile.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "quantile/quantile.hpp"

namespace brelvik {

namespace {

constexpr long double kLowerEnd = static_cast<long double>(1e-16);  // double value, widened
constexpr long double kTolerance = static_cast<long double>(1e-26);  // double value, widened
constexpr long double kPassThrough = 19.0L;  // middle pass-through value; PofS_n ignores it
constexpr long double kNotBracketed = -1.0L;
constexpr int kLastIncremented = 15;
// Doublings of the upper end after the single retry: from a start of order 1 this reaches
// 2^60, beyond any quantile.
constexpr int kMaxWidenings = 60;

// What the root finder's function values say besides their sign: whether PofS_n gave NaN, and
// where it first did.
struct Watch {
  bool failed = false;
  long double lambda = 0;
};

// zbrent's callback carries no context, so the search hands the address of its Watch to the
// callback in the middle parameter, which PofS_n ignores: an address is an integer of at most 64
// bits, and the 64-bit significand of a long double holds it exactly (user-space addresses on
// x86-64 are below 2^47, so even an emulator that carries extended values in doubles, as
// valgrind does, keeps them). The address is the only thing that travels; the value of the
// parameter enters no arithmetic.
static_assert(std::numeric_limits<long double>::digits >= std::numeric_limits<std::uintptr_t>::digits,
              "an address must convert to long double and back exactly");

long double carried(Watch *watch) {
  return static_cast<long double>(reinterpret_cast<std::uintptr_t>(watch));
}

// PofS_n, watched. Where it is a number it is returned as it is, so zbrent takes the steps it
// always took. At the first NaN the watch records lambda, and this and every later value is 0:
// zbrent returns at a zero function value before its next evaluation, so PofS_n is not called
// again and its message is not repeated.
long double watched_PofS_n(long double lambda, long double alpha, long double watch_address,
                           long double s, int n) {
  Watch *watch = reinterpret_cast<Watch *>(static_cast<std::uintptr_t>(watch_address));
  if (watch->failed) return 0;
  const long double f = PofS_n(lambda, alpha, kPassThrough, s, n);
  if (!std::isnan(f)) return f;
  watch->failed = true;
  watch->lambda = lambda;
  return 0;
}

bool report_failed_evaluation(const char *routine, const Watch &watch, int size,
                              long double alpha, long double s) {
  report(routine, "P(S <= lambda) is not a number at lambda=%Lg for n=%d (alpha=%Lg, s=%Lg): "
         "the search stops there", watch.lambda, size, alpha, s);
  return false;
}

// The solve step: zbrent from x; once more from the retry end when the first bracket holds no
// sign change; and, where that still does not bracket the root, doubling the upper end (a
// second -1.0 is a failure, not a quantile). Returns false after a message on failure.
bool solve(const char *routine, const QuantStep &step, long double *table, long double alpha,
           long double s) {
  long double x = table[step.start];
  if (step.increment) x += 1.0L;
  // A start that is not a finite number (Lambda_start overflows for large s and tiny alpha,
  // and for s = 0 it is 0 log 0 = NaN once 1 - alpha rounds to 1) brackets nothing: zbrent would
  // spend its 100 passes on NaN values of PofS_n.
  if (!std::isfinite(x)) {
    report(routine, "no finite start value for n=%d (alpha=%Lg, s=%Lg): %Lg", step.size, alpha,
           s, x);
    return false;
  }
  Watch watch;
  const long double context = carried(&watch);
  RootStatus status;
  long double root = zbrent_status(watched_PofS_n, alpha, context, s, step.size, kLowerEnd, x,
                                   kTolerance, &status);
  if (watch.failed) return report_failed_evaluation(routine, watch, step.size, alpha, s);
  if (root == kNotBracketed) {
    long double upper = x + table[step.retry];
    root = zbrent_status(watched_PofS_n, alpha, context, s, step.size, kLowerEnd, upper,
                         kTolerance, &status);
    for (int widening = 0; !watch.failed && root == kNotBracketed &&
                           status == RootStatus::kBelow && widening < kMaxWidenings;
         ++widening) {
      upper += upper;
      root = zbrent_status(watched_PofS_n, alpha, context, s, step.size, kLowerEnd, upper,
                           kTolerance, &status);
    }
    if (watch.failed) return report_failed_evaluation(routine, watch, step.size, alpha, s);
    if (root == kNotBracketed) {
      report(routine, "no quantile found for n=%d (alpha=%Lg, s=%Lg): P(S <= lambda) - (1 - alpha) "
             "keeps one sign up to lambda=%Lg", step.size, alpha, s, upper);
      return false;
    }
  }
  if (status == RootStatus::kExhausted || std::isnan(root)) {
    report(routine, "the root search did not converge for n=%d (alpha=%Lg, s=%Lg)", step.size,
           alpha, s);
    return false;
  }
  table[step.size] = root;
  return true;
}

// The start value is exact in theory but not always in arithmetic: its general formula cancels
// to rounding noise as s nears 0 or 1 (Lambda_start(-1e-20, 0.05) is -0, and for alpha near 1
// and |s| = 1e-300 it is some 1e280 of either sign), and where the boundaries of |s| in the
// hundreds leave the extended range the library cannot evaluate P(S <= lambda) at it. Handed
// over as the quantile of size m = N_start(s) - 1, it must therefore be one: a positive finite
// number that splits P(S <= lambda) - (1 - alpha) across lambda (1 -+ kStartWidth), with
// kStartFloor for the accuracy of a coverage of one or two order statistics, which the
// boundaries (found to about 1e-16) limit: for s = 0.9 it tops out 1.6e-16 below 1, so that for
// alpha below that the start is as good a quantile as the library can tell.
// The check tells a quantile from a value that is none, not a good quantile from a fair one:
// within about 1e-12 of s = 0 and s = 1 the formula and PofS_n itself lose digits to the same
// cancellation (some 1e-19 / |s (1 - s)| relative), and a width as narrow as the search's
// 1.2e-7 would refuse starts as good as any search result there. At 1e-3, over alpha from 1e-6
// to 0.999 and s = +-10^-k and 1 - 10^-k, the starts refused are off by 1.4e-5 or more relative
// in alpha (or 0.8% in lambda), and every start of a well-conditioned formula passes. The check
// costs two evaluations of PofS_n at m <= 2 and changes no value it lets through.
constexpr long double kStartWidth = 1e-3L;
constexpr long double kStartFloor = 1e-15L;

bool start_is_quantile(const char *routine, long double start, long double alpha, long double s,
                       int m) {
  if (!(std::isfinite(start) && start > 0)) {
    report(routine, "the start value %Lg for n=%d (alpha=%Lg, s=%Lg) is not a positive finite "
           "number", start, m, alpha, s);
    return false;
  }
  Watch watch;
  const long double context = carried(&watch);
  const long double below = watched_PofS_n(start * (1 - kStartWidth), alpha, context, s, m);
  const long double above = watched_PofS_n(start * (1 + kStartWidth), alpha, context, s, m);
  if (watch.failed) return report_failed_evaluation(routine, watch, m, alpha, s);
  if (!(below <= kStartFloor && above >= -kStartFloor)) {
    report(routine, "the start value %Lg for n=%d (alpha=%Lg, s=%Lg) is not the quantile: "
           "P(S <= lambda) - (1 - alpha) is %Lg and %Lg just below and above it", start, m,
           alpha, s, below, above);
    return false;
  }
  return true;
}

// The checks shared by both searches: NaN first, then the domains.
bool usable(const char *routine, long double alpha, long double s, int n) {
  if (std::isnan(alpha)) return report(routine, "alpha is NaN"), false;
  if (std::isnan(s)) return report(routine, "s is NaN"), false;
  if (!(alpha > 0 && alpha < 1)) return report(routine, "alpha=%Lg is not in (0, 1)", alpha), false;
  if (std::isinf(s)) return report(routine, "s=%Lg is not finite", s), false;
  if (n < 0) return report(routine, "n=%d is negative", n), false;
  if (n == INT_MAX) return report(routine, "n=%d is too large", n), false;
  return true;
}

}  // namespace

bool quant_step(int n, int first, bool increment, int index, QuantStep *step) {
  const int small_last = n < 100 ? n : 100;
  const int small_count = small_last >= first ? small_last - first + 1 : 0;
  if (index < small_count) {
    const int m = first + index;
    *step = {m, m - 1, increment && m <= kLastIncremented, m - 1, 1};
    return true;
  }
  index -= small_count;
  if (n <= 100) return false;
  if (n <= 500) {
    if (index != 0) return false;
    *step = {n, 100, false, 100, 2};
    return true;
  }
  if (index == 0) {
    *step = {500, 100, false, 100, 3};
    return true;
  }
  if (n <= 1000) {
    if (index != 1) return false;
    *step = {n, 500, false, 500, 4};
    return true;
  }
  const int thousands = n / 1000;
  if (index <= thousands) {
    const int from = index == 1 ? 500 : 1000 * (index - 1);
    *step = {1000 * index, from, false, from, 5};
    return true;
  }
  if (index == thousands + 1) {
    *step = {n, 1000 * thousands, false, 500, 6};  // retry end T[1000 floor(n/1000)] + T[500]
    return true;
  }
  return false;
}

namespace {

// Quant, telling `progress` (when not NULL) the stage and the sample size of each solve step
// before it runs; the callback sees the search and does not change it.
long double staged_search(const char *routine, long double alpha, long double s, int n,
                          void (*progress)(void *ctx, int stage, int size), void *ctx) {
  if (!usable(routine, alpha, s, n)) return kNaN;
  const int first = N_start(s);
  if (n < first - 1) {
    return report_nan(routine, "n=%d is below %d, the smallest sample size with a quantile for "
                      "s=%Lg", n, first - 1, s);
  }
  const long double start = Lambda_start(s, alpha);
  if (n == first - 1) return start_is_quantile(routine, start, alpha, s, n) ? start : kNaN;

  long double *table = get_vector(n + 1);
  if (table == nullptr) return kNaN;  // the allocator has written its message
  table[first - 1] = start;
  const bool increment = s <= 1;
  long double result = kNaN;
  QuantStep step;
  for (int index = 0; quant_step(n, first, increment, index, &step); ++index) {
    if (progress != nullptr) progress(ctx, step.stage, step.size);
    if (!solve(routine, step, table, alpha, s)) {
      result = kNaN;
      break;
    }
    result = table[step.size];
  }
  std::free(table);
  return result;
}

}  // namespace

}  // namespace brelvik

extern "C" {

long double Quant(long double alpha, long double s, int n) {
  const brelvik::CallScope scope;
  return brelvik::staged_search("Quant", alpha, s, n, nullptr, nullptr);
}

long double Quant_monitored(long double alpha, long double s, int n,
                            void (*progress)(void *ctx, int stage, int size), void *ctx) {
  const brelvik::CallScope scope;
  return brelvik::staged_search("Quant_monitored", alpha, s, n, progress, ctx);
}

long double Quant_orig(long double alpha, long double s, int n) {
  const brelvik::CallScope scope;
  using namespace brelvik;
  if (!usable("Quant_orig", alpha, s, n)) return kNaN;
  if (n < 1000) return report_nan("Quant_orig", "n=%d is below 1000, where the walk starts", n);
  long double *table = get_vector(n + 1);
  if (table == nullptr) return kNaN;
  table[999] = Lambda_start(s, alpha);
  long double result = kNaN;
  for (int m = 1000; m <= n; ++m) {
    if (!solve("Quant_orig", QuantStep{m, m - 1, false, m - 1, 0}, table, alpha, s)) break;
    if (m == n) result = table[n];
  }
  std::free(table);
  return result;
}

void Quant_wrapper(const double *alpha, const double *s, const int *n, double *out) {
  const brelvik::CallScope scope;
  if (alpha == nullptr || s == nullptr || n == nullptr || out == nullptr) {
    brelvik::report("Quant_wrapper", "an argument is a null pointer");
    return;
  }
  *out = static_cast<double>(Quant(*alpha, *s, *n));
}

}  // extern "C"
