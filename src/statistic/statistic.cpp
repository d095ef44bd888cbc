// The statistic of a sample u_1 ... u_n on the uniform scale:
//
//   S = sup K_s(F_n(x), x),   x in [0, 1] when s >= 1,   U_(1) <= x < U_(n) when s < 1,
//
// F_n the right-continuous empirical distribution function.
//
// Method. F_n is a step function: i/n on [U_(i), U_(i+1)) for i = 1 ... n - 1, 0 on [0, U_(1))
// and 1 on [U_(n), 1]. For fixed u, K_s(u, x) is convex in x with its minimum 0 at x = u, so the
// supremum over a piece is the larger of the values at its two ends, the right end entering as
// a limit (K_s(u, .) is continuous inside (0, 1) and tends to its value at 0 or 1 there). So
//
//   S = max over the nonempty pieces [U_(i), U_(i+1)) of K_s(i/n, U_(i)) and K_s(i/n, U_(i+1)),
//
// with, for s >= 1, K_s(0, U_(1)) (the piece [0, U_(1)), when U_(1) > 0) and K_s(1, U_(n)) (the
// piece [U_(n), 1]) as well; the pieces' other ends x = 0 and x = 1 give K = 0. A piece emptied
// by a tie contributes nothing. An empty domain (s < 1 and U_(1) = U_(n), so every n = 1) gives
// S = 0, the value the p-value routines take for it: P(S <= lambda) = 1 for every lambda >= 0.
//
// K_s is evaluated by fnKs, the function whose roots are the band boundaries, so that a sample
// lies inside the band of lambda (a_i < U_(i) <= b_i for all i) exactly when S <= lambda, up to
// the accuracy of the boundaries: the agreement is tested for lambda = S (1 +- 1e-9) on random
// samples. Where fnKs meets 0 * log 0 or 0 / 0 at the ends of the unit interval the limit is
// taken instead. Values 0 and 1 give what the definition gives, often +infinity.
//
// The entry point, Stat, is an adapter of the kept interface (kept/stat.cpp) over the checked
// and sorted sample (sorted_sample.hpp) and whole_statistic here.
#include <cmath>

#include "statistic/statistic.hpp"

namespace brelvik {

// K_s(u, x) for u, x in [0, 1]; shared with the forms' statistic (forms_statistic.cpp).
long double sample_divergence(long double u, long double x, long double s) {
  if (x == u) return 0;  // the minimum; at u = x = 0 or 1 fnKs would form 0 * log 0 or 0 / 0
  // The logarithmic branches at the ends, where fnKs multiplies an infinite logarithm by 0:
  // the term vanishes in the limit and the other one is left.
  if (s == 1 && u == 0) return -logl(1 - x);
  if (s == 1 && u == 1) return -logl(x);
  if (s == 0 && x == 0) return -logl(1 - u);
  if (s == 0 && x == 1) return -logl(u);
  return fnKs(x, 0, u, s, 0);
}

long double whole_statistic(const double *v, long double s, int n) {
  long double sup = 0;  // every K_s is >= 0, and an empty domain gives 0
  auto take = [&sup](long double k) {
    if (std::isnan(k) || k > sup) sup = k;  // a NaN stays
  };
  const bool whole_interval = s >= 1;
  if (whole_interval && v[0] > 0) take(sample_divergence(0, v[0], s));
  for (int i = 1; i < n && !std::isnan(sup); ++i) {
    if (!(v[i - 1] < v[i])) continue;  // a tie: the piece [U_(i), U_(i+1)) is empty
    const long double u = static_cast<long double>(i) / n;
    take(sample_divergence(u, v[i - 1], s));
    take(sample_divergence(u, v[i], s));
  }
  if (whole_interval) take(sample_divergence(1, v[n - 1], s));
  return sup;
}

}  // namespace brelvik
