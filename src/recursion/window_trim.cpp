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
// (sum D_m / K_m) P_true. Each step drops only what keeps D_m <= 2^-80 K_m (twice that at the
// high end below: the cut and the next step's ceiling); over the 2n + 1 steps of a walk that is
// at most 2 (2n + 1) 2^-80, below 1e-17 for n up to 10^6, and the account
// itself is usually far smaller (most steps drop nothing).
//
// Why dropped counts never come back. Counts only grow: a step forms Q'[k] from Q[j], j <= k. So
// once the entries below k0 are 0, every later entry below k0 is 0 too, and the cut is a floor
// under the window for the rest of the walk. The entries that leave are those far below the
// mean n t of the count, which would need far more than the y points expected in what remains of
// [0, 1]: Q[k] w_k is about the binomial probability of k points of n in [0, t], and the cut
// lands about 10.5 of its standard deviations below its mean.
//
// The high end, the mirror. While no lower boundary lies ahead (no constraint "fewer than i
// points below a_i" is still to come) but an upper one does, every crossing still possible is
// "too few points below an upper boundary", an event that more points only make less likely, and
// a path from k dominates one from k + 1 the other way round: c(k) is nonincreasing in k.
// Dropping the counts above a cut k1 then loses at most c(k1) D, D = sum_{k > k1} Q[k] w_k,
// while the kept counts cross with probability at least c(k1) K: the same relative bound D / K.
// The counts above the cut are not a floor: the kept ones reach them again at the next step. So
// the next step also forms no sum above a ceiling c0 = k1 + r (r chosen below), and what it
// leaves unformed is dropped in the same way, counts above every count it keeps: its masses at
// k > c0 are at most R = e^-x sum_j T_(k-j) Q[j] over the kept j <= k1, whose sum over k > c0 is
// at most (sum_j Q[j]) P(Poisson(x) >= r + 1) <= (sum_j Q[j]) p_(r+1) / (1 - x / (r + 2)), p_m
// the Poisson probability of m, for r + 2 > x; and above the mean count n - y' of the next step
// (c0 + 1 >= n - y') the weights w_k fall as k grows (w_(k+1) / w_k = (n - k) / y'), so the
// weighted drop is at most w_(c0+1) times that. The share it adds is that bound over the mass in
// play after the next step, K', taken when the next step is done (the kept paths of that step
// are those that cross with probability at least c(c0 + 1)); r is the least that keeps the bound
// within `share` of the K before the step. The bound is formed from logarithms (the weights of
// counts far above the mean leave the extended range), with a margin of 2^-30 in the log.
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
#include <climits>
#include <cmath>

#include "support/density_kernels.hpp"

namespace brelvik {

namespace {

// Counts on either side of the peak whose weighted masses make up the lower bound of K.
constexpr int kHalfWidth = 8;
// The narrowest window (in counts) that the high end trims: below it the logarithms of the high
// end and of the next step's ceiling cost more than the sums they leave out. Measured with
// bench/pvalue_speed_bench.cpp on the two-sided form over [1, n/2]: at n = 100 it takes 0.29 ms
// (s = 1) and 0.27 ms (s = 2) trimmed from every window, 0.21 and 0.18 ms from 256 counts on;
// at n = 1000, 3.6 and 4.9 ms from 256 on, 3.9 and 5.2 from 512, 7.0 and 8.9 from 1024.
constexpr int kHighTrimFrom = 256;
// The same for the low end, whose floor pays from narrower windows (it needs no logarithm for a
// next step): the high form at n = 100 takes 0.229 ms (s = 1) and 0.178 ms (s = 2) with a floor
// on every window wider than the counts that bound K, 0.220 and 0.162 ms from 96 counts on, and
// the same 4.1 ms at n = 1000 (4.3 from 256 on).
constexpr int kLowTrimFrom = 96;
static_assert(kLowTrimFrom > 2 * kHalfWidth + 1, "a window must be wider than K's counts");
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

WindowTrim::WindowTrim(int n, long double share)
    : n_(n), share_(share), pending_drop_(-HUGE_VALL) {}

long double WindowTrim::in_play(const long double *q, int lo, int hi, long double y, int *peak,
                                int *from, int *to) {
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
  *peak = p;

  // K, bounded below by the counts around the peak, in units of w_p.
  long double kept = q[p];
  long double v = 1;
  *to = std::min(p + kHalfWidth, hi);
  for (int k = p; k < *to; ++k) {
    v *= (n - k) / y;
    kept += q[k + 1] * v;
  }
  v = 1;
  *from = std::max(p - kHalfWidth, lo);
  for (int k = p; k > *from; --k) {
    v *= y / (n - k + 1);
    kept += q[k - 1] * v;
  }
  return kept * kDown;
}

int WindowTrim::low_end(const long double *q, int lo, int hi, long double y) {
  // A narrow window keeps its counts (kLowTrimFrom).
  if (hi - lo < kLowTrimFrom || !(y > 0)) return lo;
  const long double n = n_;
  int p, limit, top;
  const long double kept = in_play(q, lo, hi, y, &p, &limit, &top);
  if (!(kept > 0)) return lo;

  // D from the bottom up, as long as it stays within the step's share of K; the cut stays below
  // the counts of K.
  long double v = fmaxl(expl(log_poisson(n_ - lo, y) - log_poisson(n_ - p, y)), LDBL_MIN) * kUp;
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

// The mirror of low_end: the highest count to keep, the counts above it carrying at most `share`
// of the mass in play; *log_kept the logarithm of K in units of the weights' common factor
// (-inf when K cannot be bounded). Also takes the pending drop of the step's ceiling over K.
int WindowTrim::high_end(const long double *q, int lo, int hi, long double y,
                         long double *log_kept) {
  *log_kept = -HUGE_VALL;
  int p, bottom, limit;
  const long double kept = in_play(q, lo, hi, y, &p, &bottom, &limit);
  if (!(kept > 0)) {
    if (pending_drop_ > -HUGE_VALL) account_.relative = HUGE_VALL;  // nothing kept to bound by
    pending_drop_ = -HUGE_VALL;
    return hi;
  }
  *log_kept = logl(kept) + log_poisson(n_ - p, y);
  if (pending_drop_ > -HUGE_VALL) {
    account_.relative += fmaxl(expl(pending_drop_ - *log_kept), LDBL_MIN) * kUp;
    pending_drop_ = -HUGE_VALL;
  }
  if (hi - lo <= 2 * kHalfWidth + 1) return hi;
  const long double n = n_;
  long double v = fmaxl(expl(log_poisson(n_ - hi, y) - log_poisson(n_ - p, y)), LDBL_MIN) * kUp;
  const long double budget = share_ * kept;
  long double dropped = 0;
  int k = hi;
  for (; k > limit; --k) {
    const long double term = q[k] * v;
    if (!(dropped + term <= budget)) break;
    dropped += term;
    v *= (y / (n - k + 1)) * kUp;
  }
  if (dropped > 0) account_.relative += (dropped / kept) * kUp;
  return k;
}

// The ceiling of the next step after a cut at `cut` (see the top of this file): the least
// c0 = cut + r whose drop stays within the share of K (log_kept), its bound kept pending; INT_MAX
// (no ceiling) when there is none below n.
int WindowTrim::ceiling_after(const long double *q, int lo, int cut, const PoissonStep &next,
                              long double log_kept) {
  const long double x = next.x, y = next.y;
  if (!(x > 0) || !(y > 0) || !(log_kept > -HUGE_VALL)) return INT_MAX;
  long double mass = 0;
  for (int j = lo; j <= cut; ++j) mass += q[j];
  if (!(mass > 0)) return INT_MAX;
  const long double log_mass = logl(mass * kUp);
  const long double log_budget = logl(share_) + log_kept;
  const long double mean = n_ - y;  // the weights fall above it
  int r = std::max(0, static_cast<int>(ceill(x)));  // r + 2 > x
  r = std::max(r, static_cast<int>(ceill(mean)) - 1 - cut);
  for (; cut + r < n_; ++r) {
    const int m = r + 1;
    const long double log_tail = log_poisson(m, x) - log1pl(-x / (m + 1));
    const long double drop = log_mass + log_tail + log_poisson(n_ - (cut + r + 1), y) + 0x1p-30L;
    if (drop <= log_budget) {
      pending_drop_ = drop;
      return cut + r;
    }
  }
  return INT_MAX;
}

bool WindowTrim::after_step(const Binding &binding, const StepPlace &place,
                            const PoissonStep &s, const PoissonStep *next, long double *q,
                            int *floor, int *ceiling) {
  const Ahead ahead = binds_ahead(binding, place);
  const int formed_to = *ceiling;
  *ceiling = INT_MAX;
  if (!ahead.upper && !ahead.lower) return false;
  if (ahead.upper && ahead.lower) return true;
  if (!(s.y > 0)) return true;
  const int lo = std::max(*floor, s.f + 1), hi = std::min(s.c - 1, formed_to);
  if (hi < lo) {
    if (pending_drop_ > -HUGE_VALL) account_.relative = HUGE_VALL;  // nothing kept to bound by
    return true;
  }
  if (!ahead.upper) {
    const int cut = low_end(q, lo, hi, s.y);
    for (int k = lo; k < cut; ++k) q[k] = 0;
    *floor = std::max(*floor, cut);
    return true;
  }
  // A narrow window keeps its counts above: the high end's weights and the next step's
  // ceiling cost more than the sums they would leave out.
  if (hi - lo < kHighTrimFrom && !(pending_drop_ > -HUGE_VALL)) return true;
  long double log_kept;
  const int cut = high_end(q, lo, hi, s.y, &log_kept);
  for (int k = cut + 1; k <= hi; ++k) q[k] = 0;
  if (next != nullptr) *ceiling = ceiling_after(q, lo, cut, *next, log_kept);
  return true;
}

}  // namespace brelvik
