// The p-value from its crossing terms:
//
//   Pval_tail(lambda, s, n) = P(S > lambda) = P(some U_(i) leaves (a_i, b_i]),
//
// summed from nonnegative terms only, so that its relative accuracy holds however small it
// is (Pval forms 1 - P(S <= lambda), whose absolute error of about 1e-19 swamps every p-value
// below 1e-15 or so).
//
// Method: the first-passage decomposition of the Poisson walk of cover_prob, with the
// extended exponential in each step (the double one would cost 1e-16 relative per step). With the n
// points taken as a Poisson process N of rate n, each step of the walk moves the count
// probabilities Q over a gap and keeps the admissible counts F_m < k < C_m. Before the
// constraint the step holds, at count k, the mass R[k] = e^-x sum_j x^(k-j)/(k-j)! Q[j]; the
// counts it drops are those left at or below F_m (the upper boundary crossed: too few points
// below it) and those at C_m or above (the lower boundary crossed, at the breakpoint or anywhere
// inside the gap). Such a path crosses for the first time there, and
//
//   P(cross, N(1) = n) = sum over steps, over dropped k, of R[k] P(N(1) - N(t_m) = n - k).
//
// With the coverage term Q[n], the steps' masses make up P(N(1) = n) exactly. Multiplied by
// n! e^n / n^n each product is a probability under the uniform law itself, so every term
// is formed as R[k] exp(log w_k) with
//
//   log w_k = log[n! e^n / n^n  e^-y y^m / m!],   m = n - k,  y = n (1 - t_m),
//           = se(n) - se(m) + log(n/m)/2 - bd0(m, y),
//
// se the error of Stirling's formula for log m! and bd0(m, y) = m log(m/y) + y - m, evaluated
// without cancellation (Loader's form); nothing overflows for any n, and a term underflows only
// where it is far below any p-value that the format holds.
//
// Counts at or above C_m run up to n. Each R[k + 1] is at most R[k] x/(k + 2 - C_(m-1)) and
// w_(k+1) = w_k (n - k)/y, so the terms past k fall faster than a geometric series of ratio
// rho_k = x (n - k) / (y (k + 2 - C_(m-1))) once rho_k < 1; the sum stops when that bound on the
// rest is below 2^-71 of the step's sum. Each R[k] is summed over increasing l and stops by
// the walk's exact rule (sum_settled, with the walk's prefix maxima of Q), bit for bit the full
// sum: about x_m + 30 counts per step of about twenty terms each.
//
// Boundaries: the band of Pval (boundary/band.hpp, the Pval profile) with each entry at or above
// 1/2 recomputed as a distance from 1 (near_one.cpp), which the walk uses for values in [1/2, 1]:
// the terms near the ends need 1 - b_j to relative accuracy.
//
// Accuracy (tests/distribution/pval_tail_test.cpp), against a 113-bit binomial first-passage
// computation on boundaries found by bisection, for p-values from 0.5 down to 1e-100 and
// n <= 50: relative error at most 3e-16 for s = 1, 2 and -1, and 6e-15 for s = 0 and 1/2 close
// to the largest K_s(u, 1), where the boundaries themselves are ill-conditioned; on the same
// breakpoints, 1e-17. Against Pval, the difference is Pval's own error (about 1e-15 from
// n = 20 on, from its double-precision exponentials).
//
// Failures: NaN with a message for NaN or infinite lambda or s, n < 0, a vector that cannot be
// obtained, or a boundary search that does not converge; 1 for lambda < 0, 0 for n = 0.
// Below about 1e-4900 (the extended range, 3.4e-4932, and the weights' factor of at most
// sqrt(2 pi n)) terms lose digits and then vanish: the result is 0 there, without a message.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "distribution/distribution.hpp"
#include "recursion/poisson_walk.hpp"

namespace brelvik {

namespace {

// log(2 pi) to extended precision.
constexpr long double kLogTwoPi = 1.83787706640934548356065947281123527L;
// The part of a step's upper tail that may be left out, relative to what it has summed.
constexpr long double kTailShare = LDBL_EPSILON / 256;
// Results below this are returned as 0: terms of that size have left the normal range.
constexpr long double kSmallest = 1e-4900L;

// se(m) = log m! - ((m + 1/2) log m - m + log(2 pi)/2) for an integer m >= 1.
long double stirling_error(long double m) {
  if (m < 20) {
    long double factorial = 1;
    for (int i = 2; i <= m; ++i) factorial *= i;  // exact: 19! has 57 significant bits
    return logl(factorial) - (m + 0.5L) * logl(m) + m - 0.5L * kLogTwoPi;
  }
  // The asymptotic series to 1/m^13; the next term is below 1e-21 at m = 20.
  const long double r = 1 / m, r2 = r * r;
  return r * (1.0L / 12 -
              r2 * (1.0L / 360 -
                    r2 * (1.0L / 1260 -
                          r2 * (1.0L / 1680 -
                                r2 * (1.0L / 1188 - r2 * (691.0L / 360360 - r2 / 156))))));
}

// bd0(m, y) = m log(m/y) + y - m >= 0 for m >= 1, y > 0: near m = y by the series in
// v = (m - y)/(m + y), where the three terms would cancel; elsewhere directly.
long double deviance(long double m, long double y) {
  if (fabsl(m - y) < 0.1L * (m + y)) {
    long double v = (m - y) / (m + y);
    long double sum = (m - y) * v;
    long double e = 2 * m * v;
    v *= v;
    for (int j = 1; j < 200; ++j) {
      e *= v;
      const long double next = sum + e / (2 * j + 1);
      if (next == sum) break;
      sum = next;
    }
    return sum;
  }
  return m * logl(m / y) + y - m;
}

// Sum of nonnegative terms with the rounding error of each addition carried along
// (Neumaier's form: the larger of the two operands first, so the error term is exact).
struct Sum {
  long double value = 0, carry = 0;
  void add(long double term) {
    const long double next = value + term;
    carry += value >= term ? (value - next) + term : (term - next) + value;
    value = next;
  }
  long double total() const { return value + carry; }
};

struct Tail {
  int n;
  long double se_n;  // se(n)
  Sum sum;           // crossing mass so far, weighted to the uniform law

  // log w_k: the weight that carries mass at count k after a step to the end with n points,
  // divided by the Poisson probability of n points.
  long double log_weight(int k, long double y) const {
    const long double m = n - k;
    if (y == 0) return m == 0 ? se_n + 0.5L * (kLogTwoPi + logl(n)) : -INFINITY;
    if (m == 0) return se_n + 0.5L * (kLogTwoPi + logl(n)) - y;
    return se_n - stirling_error(m) + 0.5L * logl(n / m) - deviance(m, y);
  }
};

// Collects what one step of the walk drops. Q holds mass at f_prev < j < c_prev.
void collect(const PoissonStep &step, void *context) {
  Tail &tail = *static_cast<Tail *>(context);
  const int n = tail.n;
  const int lo = step.f_prev + 1, hi = step.c_prev - 1;
  if (lo > hi) return;
  long double *const t = step.terms;
  int ready = step.c - step.f_prev;  // terms the walk has formed
  // From this term on a sum may stop by the walk's rule (sum_settled); never when the walk
  // gives no bounds.
  const int check_from = step.q_max != nullptr ? static_cast<int>(ceill(step.x)) : n + 4;
  // R[k]: the mass at count k after the step, before its constraint, bit for bit the full sum.
  auto moved = [&](int k) {
    while (ready < k - lo) {
      ++ready;
      t[ready] = (t[ready - 1] * step.x) / ready;  // the walk's own recurrence
    }
    long double sum = 0;
    for (int j = std::min(k, hi); j >= lo; --j) {
      if (k - j >= check_from && sum_settled(t[k - j] * step.q_max[j], sum)) break;
      sum += t[k - j] * step.q[j];
    }
    return sum * step.w;
  };
  auto weighted = [&](int k) { return moved(k) * expl(tail.log_weight(k, step.y)); };

  // Too few points below an upper boundary: f_prev < k <= f (below c, which the next loop
  // takes when the range is empty).
  for (int k = lo; k <= std::min(step.f, step.c - 1); ++k) tail.sum.add(weighted(k));

  // Too many points below a lower boundary: c <= k <= n.
  const int first = std::max(step.c, lo);
  if (first > n) return;
  if (step.y == 0) {  // t = 1: only k = n has a weight
    tail.sum.add(weighted(n));
    return;
  }
  Sum part;
  for (int k = first; k <= n; ++k) {
    const long double term = weighted(k);
    part.add(term);
    const long double rho = step.x * (n - k) / (step.y * (k + 2 - step.c_prev));
    if (rho < 1 && term * rho <= kTailShare * part.total() * (1 - rho)) break;
  }
  tail.sum.add(part.total());
}

}  // namespace

long double crossing_prob_unchecked(int n, const Breakpoints &points, long double *coverage,
                                    PoissonWalk walk) {
  if (n == 0) {
    if (coverage != nullptr) *coverage = 1;
    return 0;
  }
  Tail tail{n, stirling_error(n), Sum{}};
  const long double q =
      walk("Pval_tail", n, points, StepExp::kExtended, collect, &tail);
  if (coverage != nullptr) *coverage = q * final_factor(n);
  if (std::isnan(q)) return kNaN;
  return tail.sum.total();
}

}  // namespace brelvik

extern "C" {

long double Pval_tail(long double lambda, double s, int n) {
  using namespace brelvik;
  if (!band_arguments_usable("Pval_tail", lambda, s, n)) return kNaN;
  if (n == 0) return 0;      // no order statistic to cross a boundary
  if (lambda < 0) return 1;  // S is a supremum of divergences, never below 0
  Band band;
  if (!band.build("Pval_tail", lambda, s, n, Profile::kPval, BandParts::kBothWithDistances)) {
    return kNaN;
  }
  const long double p = crossing_prob_unchecked(
      n, Breakpoints{band.lower(), band.upper(), band.lower_distance(), band.upper_distance()},
      nullptr);
  if (p < kSmallest) return 0;  // NaN passes: the comparison is false
  return p > 1 ? 1.0L : p;      // a sum of probabilities that rounding may carry past 1
}

void Pval_tail_wrapper(const double *stat, const double *s, const int *n, double *out) {
  if (stat == nullptr || s == nullptr || n == nullptr || out == nullptr) {
    brelvik::report("Pval_tail_wrapper", "an argument is a null pointer");
    return;
  }
  *out = static_cast<double>(Pval_tail(*stat, *s, *n));
}

}  // extern "C"
