// The boundary of a small lambda from the series of K_s about its minimum x = u:
//
//   K_s(u, u + t) = sum_{k >= 2} a_k (q w^k + u (-y)^k),   y = t/u,  w = t/q,  q = 1 - u,
//   a_2 = 1/2,  a_(k+1) = a_k (s + k - 1)/(k + 1)     (a_k = (s + 1)(s + 2)...(s + k - 2)/k!),
//
// from (1 + y)^(1-s) and (1 - w)^(1-s) in K_s = (1 - u^s x^(1-s) - q^s (1 - x)^(1-s))/(s(1 - s)):
// the terms of order 0 and 1 cancel exactly, and the division by s(1 - s) cancels against the
// binomial coefficients, so the series holds as it stands at s = 0 and s = 1 as well.
//
// Why. Near its minimum K_s(u, x) is formed as a difference of terms of order 1, so it carries
// an absolute error of about 1e-19 where its value is lambda; a root search on it for lambda below
// about 1e-15 ends wherever that noise first changes the sign, and the boundary, and with it the
// p-value of a narrow range, moves up and down as lambda grows (by 2e-5 relative at s = 0, a
// single order statistic of n = 400). The series has every term to its own relative accuracy: its
// root t carries a few units in its last place, and u + t and q - t grow and fall with lambda.
//
// It is taken where the terms fall at least 16-fold each, |a_(k+1)/a_k| t/min(u, q) <= 2^-4
// (the ratio |s + k - 1|/(k + 1) is at most 1 + |s|), so that some twenty terms reach 2^-70.
#include <cmath>

#include "boundary/boundary.hpp"

namespace brelvik {

namespace {

// The level below which the series is used: beyond it the root search has a relative error of
// about 1e-19/(2 lambda) < 3e-16 in t, and its results stand as they were.
constexpr long double kSeriesLevel = 0x1p-12L;
// Largest ratio of consecutive terms.
constexpr long double kRatio = 0x1p-4L;
constexpr int kMaxTerms = 40;
constexpr int kNewtonSteps = 8;

// K_s(u, u + t) into *k and its derivative in t into *dk.
void series(long double t, long double u, long double q, long double s, long double *k,
            long double *dk) {
  const long double y = t / u, w = t / q;
  long double a = 0.5L;
  long double yk1 = -y, wk1 = w;  // (-y)^(k-1), w^(k-1) at k = 2
  long double sum = 0, slope = 0;
  for (int order = 2; order <= kMaxTerms; ++order) {
    const long double far = q * wk1 * w, near = u * yk1 * -y;
    sum += a * (far + near);
    slope += a * order * (wk1 - yk1);
    // The bound of the term, not the term: at u = 1/2 the odd terms vanish.
    if (fabsl(a) * (fabsl(far) + fabsl(near)) <= 0x1p-70L * sum) break;
    a *= (s + order - 1) / (order + 1);
    yk1 *= -y;
    wk1 *= w;
  }
  *k = sum;
  *dk = slope;
}

}  // namespace

bool offset_near_minimum(long double lambda, long double u, long double q, long double s,
                         long double *t) {
  if (!(lambda > 0 && lambda < kSeriesLevel)) return false;
  const long double m = fminl(u, q);
  if (!(m > 0)) return false;
  long double x = sqrtl(2 * lambda * u * q);  // the leading term alone
  if (!(x / m * (1 + fabsl(s)) <= kRatio)) return false;
  for (int step = 0; step < kNewtonSteps; ++step) {
    long double k, dk;
    series(x, u, q, s, &k, &dk);
    if (!(dk > 0)) break;
    const long double next = x - (k - lambda) / dk;
    if (!(next > 0)) break;
    if (next == x) break;
    const bool small = fabsl(next - x) <= 0x1p-62L * x;
    x = next;
    if (small) break;
  }
  *t = x;
  return true;
}

}  // namespace brelvik
