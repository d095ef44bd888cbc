// Counts that cannot matter leave the walk, with a bound on what they could still have given.
//
// The bound. After the step at t (y = n (1 - t) points still to come on average), an entry Q[k]
// is the probability of k points in [0, t] with every constraint met so far. Its paths reach the
// n points of the sample only through n - k later points, so everything they can still add to
// the crossing probability, and to the coverage, is at most their whole mass
//
//   Q[k] w_k,   w_k = n! e^n / n^n  P(N(1) - N(t) = n - k) = n! e^n / n^n  e^-y y^(n-k) / (n-k)!,
//
// the weight that carries a dropped mass to the end in the crossing sum (crossing_mass.cpp). The
// mass still in play is K = sum over the kept counts of Q[k] w_k: the probability, given n
// points in all, of meeting every constraint up to t.
//
// Why a relative bound holds. Let c(k) be the probability that a path at count k at t crosses a
// boundary later, given n points in all. While no upper boundary lies ahead (no constraint
// "at least j points below b_j" with b_j < 1 is still to come; those at b_j = 1 only restate
// N(1) = n), every crossing still possible is "too many points below a lower boundary", an event
// that more points only make likelier; and a path from k + 1 dominates one from k point by point
// (the n - k points still to come, uniform on (t, 1), less one of them, against all of them, plus
// the extra one already below t). So c(k) is nondecreasing in k. Dropping the counts below a
// cut k0 then loses at most c(k0) D, D = sum_{k < k0} Q[k] w_k, while the kept counts, each with
// c(k) >= c(k0), still cross with probability at least c(k0) K, and that is part of the true
// crossing probability P. So the loss is at most (D / K) P, whatever the size of P: the account
// of D_m / K_m over the steps bounds the relative error of the whole walk, P_true - P <=
// (sum D_m / K_m) P_true. Each step drops only what keeps D_m <= 2^-80 K_m; over the 2n + 1
// steps of a walk that is at most (2n + 1) 2^-80, below 1e-17 for n up to 10^6, and the account
// itself is usually far smaller (most steps drop nothing).
//
// Why dropped counts never come back. Counts only grow: a step forms Q'[k] from Q[j], j <= k. So
// once the entries below k0 are 0, every later entry below k0 is 0 too, and the cut is a floor
// under the window for the rest of the walk. The entries that leave are those far below the
// mean n t of the count, which would need far more than the y points expected in what remains of
// [0, 1]: Q[k] w_k is about the binomial probability of k points of n in [0, t], and the cut
// lands about 10.5 of its standard deviations below its mean.
//
// Arithmetic. Only ratios w_k / w_p to a count p near the peak of Q[k] w_k are formed: from p
// outwards by w_(k+1) / w_k = (n - k) / y, and at the lowest count from its logarithm (Loader's
// saddle-point form, support/density_kernels.cpp). K is the sum over at most 2 kHalfWidth + 1
// counts around p, a lower bound of the sum over all kept counts; D is rounded up and K down by
// 2^-40, far more than the rounding of the few dozen operations of either, and a ratio below the
// smallest normal number is taken as that number. The trim changes nothing but which entries
// are set to 0: the walk's sums over the kept entries are its own.
#include "recursion/window_trim.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "support/density_kernels.hpp"

namespace brelvik {

namespace {

// Counts on either side of the peak whose weighted masses make up the lower bound of K.
constexpr int kHalfWidth = 8;
// Rounding margins of D (up) and K (down).
constexpr long double kUp = 1 + 0x1p-40L;
constexpr long double kDown = 1 - 0x1p-40L;

// log P(Poisson(y) = m), y > 0, m >= 0.
long double log_poisson(int m, long double y) {
  if (m == 0) return -y;
  const long double mm = m;
  return -stirling_error(mm) - 0.5L * (kLogTwoPi + logl(mm)) - deviance(mm, y);
}

}  // namespace

int WindowTrim::low_end(const long double *q, int lo, int hi, long double y) {
  // A window no wider than the counts that bound K has nothing to give.
  if (hi - lo <= 2 * kHalfWidth + 1 || !(y > 0)) return lo;
  const long double n = n_;

  // The peak of Q[k] w_k, climbed to from the last one: Q[k + 1] w_(k+1) > Q[k] w_k exactly
  // when Q[k + 1] (n - k) > Q[k] y. A start on a zero entry takes the largest entry instead.
  int p = std::clamp(peak_, lo, hi);
  if (q[p] == 0) {
    for (int k = lo; k <= hi; ++k) {
      if (q[k] > q[p]) p = k;
    }
  }
  while (p < hi && q[p + 1] * (n - p) > q[p] * y) ++p;
  while (p > lo && q[p - 1] * y > q[p] * (n - p + 1)) --p;
  peak_ = p;

  // K, bounded below by the counts around the peak, in units of w_p.
  long double kept = q[p];
  long double v = 1;
  for (int k = p; k < std::min(p + kHalfWidth, hi); ++k) {
    v *= (n - k) / y;
    kept += q[k + 1] * v;
  }
  v = 1;
  const int limit = std::max(p - kHalfWidth, lo);  // the cut stays below the counts of K
  for (int k = p; k > limit; --k) {
    v *= y / (n - k + 1);
    kept += q[k - 1] * v;
  }
  kept *= kDown;
  if (!(kept > 0)) return lo;

  // D from the bottom up, as long as it stays within the step's share of K.
  v = fmaxl(expl(log_poisson(n_ - lo, y) - log_poisson(n_ - p, y)), LDBL_MIN) * kUp;
  const long double budget = share_ * kept;
  long double dropped = 0;
  int k = lo;
  for (; k < limit; ++k) {
    const long double term = q[k] * v;
    if (!(dropped + term <= budget)) break;
    dropped += term;
    v *= ((n - k) / y) * kUp;
  }
  if (dropped > 0) account_.relative += (dropped / kept) * kUp;
  return k;
}

}  // namespace brelvik
