// Boundary-crossing probability
//
//   P(lower_i < U_(i) <= upper_i, i = 1 ... n)
//
// for the order statistics of n uniform (0, 1) variables, by Noe's recursion with Poisson
// weights. The n points are taken as a Poisson process of rate n; walking through the 2n
// boundary values in merged order t_1 <= ... <= t_2n (ties: the upper value first), Q[k] is the
// probability of k points in [0, t_m] with every constraint met so far. At the breakpoint of
// the i-th lower value at most i - 1 points may lie to its left (C_m = i), at that of the j-th
// upper value at least j (F_m = j - 1); a count is admissible when F_m < k < C_m. Between
// breakpoints the count grows by a Poisson(x) number of points, x = n (t_m - t_(m-1)):
//
//   Q'[k] = e^-x  sum_{l = 0}^{k - F_(m-1) - 1}  x^l / l!  Q[k - l].
//
// The probability of meeting every constraint with exactly n points, Q[n] after the last step
// (t_(2n+1) = 1), divided by the Poisson probability e^-n n^n / n!, is the result. The factor
// n! e^n / n^n is formed as a running product that multiplies the small and the large factors
// k e / n alternately so that it never leaves the range of the format.
//
// Cost: about (2n + 1) W^2 multiply-adds, W the widest admissible range.
//
// The exponential is the double-precision one. A gap with x above about 708 would give e^-x
// = 0 (or a subnormal) and lose the whole mass; such a gap is crossed in equal sub-steps of
// x <= 700, through which the admissible range is F_(m-1) < k < C_m (counts only grow, so a
// count that is admissible at both ends of the gap was admissible inside it). Steps whose e^-x
// is a normal double are computed exactly as above.
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "distribution.hpp"

namespace brelvik {

namespace {

// The extended value nearest e.
constexpr long double kE = 2.71828182845904523543L;
// 2 pi as the final factor's Stirling start uses it: the double nearest 6.2831852 (not 2 pi).
constexpr double kTwoPi = 6.2831852;
// Largest x of one sub-step across a wide gap: e^-700 is a normal double.
constexpr long double kMaxStep = 700.0L;
// Up to this many entries per array the working storage is automatic.
constexpr size_t kStackEntries = 128;

struct Work {
  long double *q;     // Q[0 ... n + 1]
  long double *next;  // Q'
  long double *t;     // Poisson terms T[0 ... n + 3]
};

// One step of the recursion over a Poisson increment x with weight w = e^-x: the admissible
// counts are f < k < c, and the sums read Q down to index f_prev + 1.
void poisson_step(Work &work, long double x, long double w, int c, int f, int f_prev) {
  long double *const t = work.t;
  t[0] = 1;
  for (int l = 1; l <= c - f_prev; ++l) t[l] = (t[l - 1] * x) / l;
  for (int k = f + 1; k < c; ++k) {
    long double sum = 0;
    for (int l = 0; l <= k - f_prev - 1; ++l) sum += t[l] * work.q[k - l];
    work.next[k] = sum * w;
  }
  for (int k = f + 1; k < c; ++k) work.q[k] = work.next[k];
}

// n! e^n / n^n as the running product of the factors k e / n, k = 1 ... n, taking the largest
// remaining factor while the product is below sqrt(2 pi n) (its asymptotic value) and the
// smallest otherwise.
long double final_factor(int n) {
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

}  // namespace

long double cover_prob_unchecked(int n, const long double *lower, const long double *upper) {
  if (n < 0) return kNaN;
  if (n == 0) return 1;

  const size_t entries = static_cast<size_t>(n) + 4;
  long double automatic[3 * kStackEntries];
  long double *heap = nullptr;
  long double *base = automatic;
  if (entries > kStackEntries) {
    heap = static_cast<long double *>(std::malloc(3 * entries * sizeof(long double)));
    if (heap == nullptr) {
      return report_nan("cover_prob", "cannot obtain working storage for n=%d", n);
    }
    base = heap;
  }
  Work work{base, base + entries, base + 2 * entries};
  work.q[0] = 1;
  for (size_t k = 1; k < entries; ++k) work.q[k] = 0;

  // The two boundary lists, each followed by the sentinel 1, merged on the fly. The merge
  // never reads past a sentinel: once one list is used up (its sentinel included) the other
  // supplies the rest, whatever the values.
  auto lower_at = [&](int i) { return i <= n ? lower[i] : 1.0L; };
  auto upper_at = [&](int j) { return j <= n ? upper[j] : 1.0L; };
  int i = 1;   // next lower value to place
  int up = 0;  // upper values placed
  const long double nl = n;
  long double t_prev = 0;
  int f_prev = -1;

  const long long steps = 2LL * n + 1;
  for (long long m = 1; m <= steps; ++m) {
    long double t;
    int c, f;
    if (m < steps) {
      bool take_lower;
      if (up > n) {
        take_lower = true;
      } else if (i > n + 1) {
        take_lower = false;
      } else {
        take_lower = lower_at(i) < upper_at(up + 1);  // strict: a tie places the upper first
      }
      if (take_lower) {
        t = lower_at(i);
        c = i;
        f = up - 1;
        ++i;
      } else {
        t = upper_at(up + 1);
        c = i;
        f = up;
        ++up;
      }
    } else {
      t = 1;
      c = n + 1;
      f = n - 1;
    }

    const long double x = nl * (t - t_prev);
    const double w = std::exp(-static_cast<double>(x));
    if (w >= DBL_MIN || !(x > kMaxStep) || std::isinf(x)) {
      poisson_step(work, x, w, c, f, f_prev);
    } else {
      // The gap is wider than one normal e^-x can carry: equal sub-steps of at most kMaxStep,
      // the last one imposing the breakpoint's own range. Boundaries in [0, 1] make x <= n; the
      // count of pieces is taken for at most that width, so that values outside [0, 1] (which
      // only the unchecked entry lets in) cost no more than n / kMaxStep + 1 pieces and the
      // count stays within the integer range.
      const long double pieces = ceill(fminl(x, nl) / kMaxStep);
      const long double dx = x / pieces;
      const long double dw = std::exp(-static_cast<double>(dx));
      const long long count = static_cast<long long>(pieces);
      for (long long piece = 1; piece <= count; ++piece) {
        poisson_step(work, dx, dw, c, piece < count ? f_prev : f, f_prev);
      }
    }
    t_prev = t;
    f_prev = f;
  }

  const long double result = work.q[n] * final_factor(n);
  std::free(heap);
  return result;
}

}  // namespace brelvik

extern "C" long double cover_prob(int n, const long double *lower, const long double *upper,
                                  long double lambda) {
  using brelvik::report_nan;
  (void)lambda;  // the boundaries carry everything; lambda only names them
  if (n < 0) return report_nan("cover_prob", "n=%d is negative", n);
  if (n == 0) return 1;
  if (lower == nullptr || upper == nullptr) {
    return report_nan("cover_prob", "a boundary vector is a null pointer (n=%d)", n);
  }
  for (int i = 1; i <= n; ++i) {
    if (!(lower[i] >= 0 && lower[i] <= 1)) {
      return report_nan("cover_prob", "lower[%d]=%Lg is not in [0, 1]", i, lower[i]);
    }
    if (!(upper[i] >= 0 && upper[i] <= 1)) {
      return report_nan("cover_prob", "upper[%d]=%Lg is not in [0, 1]", i, upper[i]);
    }
    if (i > 1 && lower[i] < lower[i - 1]) {
      return report_nan("cover_prob", "lower decreases at entry %d", i);
    }
    if (i > 1 && upper[i] < upper[i - 1]) {
      return report_nan("cover_prob", "upper decreases at entry %d", i);
    }
  }
  return brelvik::cover_prob_unchecked(n, lower, upper);
}
