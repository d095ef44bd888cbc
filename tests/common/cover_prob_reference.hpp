// The crossing probability written as the algorithm reads: Noe's recursion with Poisson
// weights, every sum over its full range, a second array for the new values, the Poisson terms
// built to the end of the window. This is the engine the library had before its fast one; the
// tests hold the fast engine to it bit for bit, and the benchmark times both.
//
//   Q'[k] = e^-x  sum_{l = 0}^{k - F_(m-1) - 1}  x^l / l!  Q[k - l],   F_m < k < C_m,
//
// walking the 2n boundary values in merged order (ties: the upper value first), then Q[n] times
// n! e^n / n^n. A gap whose double e^-x is not a normal number is crossed in equal sub-steps of
// x <= 700, through which the admissible range is F_(m-1) < k < C_m.
//
// counted_cover_prob also returns the number of multiply-adds the recursion performs;
// plain_products gives that number alone, walking the same steps without forming the sums.
#ifndef BRELVIK_TESTS_COVER_PROB_REFERENCE_HPP
#define BRELVIK_TESTS_COVER_PROB_REFERENCE_HPP

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "internal.hpp"

namespace brelvik_reference {

namespace detail {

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
  long long *products;  // multiply-adds so far
  bool sums;            // false: count the multiply-adds only
};

// One step of the recursion over a Poisson increment x with weight w = e^-x: the admissible
// counts are f < k < c, and the sums read Q down to index f_prev + 1.
inline void poisson_step(Work &work, long double x, long double w, int c, int f, int f_prev) {
  for (int k = f + 1; k < c; ++k) {
    if (k - f_prev > 0) *work.products += k - f_prev;
  }
  if (!work.sums) return;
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
inline long double final_factor(int n) {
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

inline long double walk(int n, const long double *lower, const long double *upper,
                        long long *products, bool sums) {
  *products = 0;
  if (n < 0) return brelvik::kNaN;
  if (n == 0) return 1;

  const size_t entries = static_cast<size_t>(n) + 4;
  long double automatic[3 * kStackEntries];
  long double *heap = nullptr;
  long double *base = automatic;
  if (entries > kStackEntries) {
    heap = static_cast<long double *>(std::malloc(3 * entries * sizeof(long double)));
    if (heap == nullptr) return brelvik::kNaN;
    base = heap;
  }
  Work work{base, base + entries, base + 2 * entries, products, sums};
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
      // the last one imposing the breakpoint's own range.
      const long double pieces = ceill(x / kMaxStep);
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

}  // namespace detail

inline long double counted_cover_prob(int n, const long double *lower, const long double *upper,
                                      long long *products) {
  return detail::walk(n, lower, upper, products, true);
}

inline long long plain_products(int n, const long double *lower, const long double *upper) {
  long long products;
  detail::walk(n, lower, upper, &products, false);
  return products;
}

inline long double cover_prob(int n, const long double *lower, const long double *upper) {
  long long products;
  return counted_cover_prob(n, lower, upper, &products);
}

}  // namespace brelvik_reference

#endif  // BRELVIK_TESTS_COVER_PROB_REFERENCE_HPP
