// Noe's recursion with Poisson weights over the merged boundary values: the common part of the
// coverage and of the crossing probability.
//
// The n points are taken as a Poisson process of rate n; walking through the 2n boundary
// values in merged order t_1 <= ... <= t_2n (ties: the upper value first), Q[k] is the
// probability of k points in [0, t_m] with every constraint met so far. At the breakpoint of
// the i-th lower value at most i - 1 points may lie to its left (C_m = i), at that of the j-th
// upper value at least j (F_m = j - 1); a count is admissible when F_m < k < C_m. Between
// breakpoints the count grows by a Poisson(x) number of points, x = n (t_m - t_(m-1)):
//
//   Q'[k] = e^-x  sum_{l = 0}^{k - F_(m-1) - 1}  x^l / l!  Q[k - l].
//
// An observer sees each step with Q before it changes, so that a caller can collect what the
// step discards (Pval_tail) without a second pass.
//
// Breakpoints may carry their distances from 1 with relative accuracy. Two breakpoints in
// [1/2, 1] are then compared, and their gap formed, from those distances. When the distances are
// the plain differences 1 - t, both are exact in that range (multiples of 2^-64 below 1/2) and
// the walk is bit for bit the one on the values alone.
//
// The exponential is the double-precision one (cover_prob's arithmetic) or, for the crossing
// terms, the extended one; which steps are split is decided on the double one in both cases. A
// gap with x above about 708 would give a double e^-x = 0 (or a subnormal) and lose the whole
// mass; such a gap is crossed in equal sub-steps of
// x <= 700, through which the admissible range is F_(m-1) < k < C_m (counts only grow, so a
// count that is admissible at both ends of the gap was admissible inside it). Steps whose e^-x
// is a normal double are computed exactly as above.
//
// Speed: each sum stops as soon as no later term can change its rounded value, by the rule of
// cover_prob's engine (the proof is beside settled() in cover_prob.cpp): once l >= x, the sum S
// is final when fl(T_l M) 2^65 <= S, M the largest entry of Q that the rest of the sum reads
// (the prefix maximum of Q[F_(m-1) + 1 ... k - l], formed once per step). With x of order 1 a
// sum needs about twenty terms, whatever the width of the band, so a step costs about that
// many multiply-adds per count instead of the width. The rule rests on every term being >= 0:
// a step whose x is negative or not finite, or whose Q holds an entry that is negative or not
// finite (boundaries out of order or outside [0, 1], which only the unchecked entry lets in),
// adds every term. Every Q entry, and so every step an observer sees, is bit for bit that of
// the full sums (tests/recursion/poisson_walk_test.cpp holds the walk to them).
#include "recursion/poisson_walk.hpp"

#include "recursion/breakpoint_merge.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace brelvik {

namespace {

// The extended value nearest e.
constexpr long double kE = 2.71828182845904523543L;
// 2 pi as the final factor's Stirling start uses it: the double nearest 6.2831852 (not 2 pi).
constexpr double kTwoPi = 6.2831852;
// Up to this many entries per array the working storage is automatic.
constexpr size_t kStackEntries = 128;

// Largest x of a step whose sums may stop early. Steps of a walk over ordered breakpoints in
// [0, 1] have x <= 709 (a normal double e^-x, or a sub-step of at most kMaxStep); below 1024
// every T_l is below e^1024, so T_l l and T_l M never overflow for finite M below 2^15000.
constexpr long double kStopMaxX = 1024.0L;

struct Work {
  long double *q;     // Q[0 ... n + 3]
  long double *next;  // Q'
  long double *t;     // Poisson terms T[0 ... n + 3]
  long double *most;  // most[j]: the largest of Q[F_(m-1) + 1 ... j] in the current step
};

// most[j] for first <= j < c. False (and most incomplete) when an entry is negative, NaN or
// not below 2^15000 (then the sums may not stop early). +0 and -0 both count as 0.
bool prefix_maxima(Work &work, int first, int c) {
  long double running = 0;
  for (int j = first; j < c; ++j) {
    const long double v = work.q[j];
    if (!(v >= 0 && v < 0x1p15000L)) return false;
    if (v > running) running = v;
    work.most[j] = running;
  }
  return true;
}

// One step of the recursion over a Poisson increment x with weight w = e^-x: the admissible
// counts are f < k < c, and the sums read Q down to index f_prev + 1. The observer sees the
// step between the Poisson terms and the update of Q.
void poisson_step(Work &work, PoissonStep step, StepObserver observe, void *context) {
  long double *const t = work.t;
  const long double x = step.x;
  const int c = step.c, f = step.f, f_prev = step.f_prev;
  t[0] = 1;
  for (int l = 1; l <= c - f_prev; ++l) t[l] = (t[l - 1] * x) / l;
  const long double *const q = work.q;
  const bool may_stop = x >= 0 && x <= kStopMaxX && prefix_maxima(work, f_prev + 1, c);
  const int check_from = may_stop ? static_cast<int>(ceill(x)) : c;  // c: past every sum's end
  if (observe != nullptr) {
    step.q = work.q;
    step.terms = t;
    step.q_max = may_stop ? work.most : nullptr;
    observe(step, context);
  }
  for (int k = f + 1; k < c; ++k) {
    const int last = k - f_prev - 1;
    long double sum = 0;
    int l = 0;
    for (const int plain_end = std::min(last, check_from - 1); l <= plain_end; ++l) {
      sum += t[l] * q[k - l];
    }
    // From l >= x on: stop when no later term can change the sum (see settled() in
    // cover_prob.cpp). most[k - l] bounds every entry of Q that terms l ... last read.
    for (; l <= last; ++l) {
      if (sum_settled(t[l] * work.most[k - l], sum)) break;
      sum += t[l] * q[k - l];
    }
    work.next[k] = sum * step.w;
  }
  for (int k = f + 1; k < c; ++k) work.q[k] = work.next[k];
}

// A breakpoint and its distance from 1.
struct Point {
  long double t, c;
};

// Strictly before: from the distances when both lie in [1/2, 1], where they are the accurate
// form.
bool before(Point a, Point b) { return a.t >= 0.5L && b.t >= 0.5L ? a.c > b.c : a.t < b.t; }

// Entry i of a boundary list with its distance from 1 (1 - value when no distances are given),
// and the sentinel 1 after entry n.
struct PointEntry {
  int n;
  const long double *v;
  const long double *vc;
  Point operator()(int i) const {
    if (i > n) return Point{1.0L, 0.0L};
    return Point{v[i], vc != nullptr ? vc[i] : 1 - v[i]};
  }
};

// b - a for a <= b, from the distances when a (and so b) lies in [1/2, 1].
long double gap(Point a, Point b) { return a.t >= 0.5L ? a.c - b.c : b.t - a.t; }

}  // namespace

long double final_factor(int n) {
  // The running product of the factors k e / n, k = 1 ... n, taking the largest remaining
  // factor while the product is below sqrt(2 pi n) (its asymptotic value) and the smallest
  // otherwise, so that it never leaves the range of the format.
  const long double z = sqrtl(static_cast<long double>(static_cast<double>(n) * kTwoPi));
  const long double r = kE / n;
  long double p = 1;
  long long lo = 1, hi = n;
  while (lo <= hi) {
    if (p < z) {
      p *= hi * r;
      --hi;
    } else {
      p *= lo * r;
      ++lo;
    }
  }
  return p;
}

long double poisson_walk(const char *routine, int n, const Breakpoints &points,
                         StepExp exponential, StepObserver observe, void *context) {
  auto weight = [exponential](long double x, double w_double) {
    return exponential == StepExp::kDouble ? static_cast<long double>(w_double) : expl(-x);
  };
  const size_t entries = static_cast<size_t>(n) + 4;
  long double automatic[4 * kStackEntries];
  long double *heap = nullptr;
  long double *base = automatic;
  if (entries > kStackEntries) {
    heap = static_cast<long double *>(std::malloc(4 * entries * sizeof(long double)));
    if (heap == nullptr) {
      return report_nan(routine, "cannot obtain working storage for n=%d", n);
    }
    base = heap;
  }
  Work work{base, base + entries, base + 2 * entries, base + 3 * entries};
  work.q[0] = 1;
  for (size_t k = 1; k < entries; ++k) work.q[k] = 0;

  BreakpointMerge merge(n, PointEntry{n, points.lower, points.lower_c},
                        PointEntry{n, points.upper, points.upper_c}, before);
  const long double nl = n;
  Point prev{0.0L, 1.0L};
  long double y_prev = nl;
  int f_prev = -1, c_prev = 1;
  Point at;
  int c, f;
  while (merge.next(&at, &c, &f)) {
    const GapSteps steps = gap_steps(nl * gap(prev, at), n);
    const long double y = nl * at.c;
    for (long long piece = 1; piece <= steps.count; ++piece) {
      const bool last = piece == steps.count;
      const long double y_piece = last ? y : fmaxl(y_prev - piece * steps.x, y);
      poisson_step(work,
                   PoissonStep{steps.x, weight(steps.x, steps.w), y_piece, c, last ? f : f_prev,
                               piece == 1 ? c_prev : c, f_prev, nullptr, nullptr, nullptr},
                   observe, context);
    }
    prev = at;
    y_prev = y;
    f_prev = f;
    c_prev = c;
  }

  const long double result = work.q[n];
  std::free(heap);
  return result;
}

}  // namespace brelvik
