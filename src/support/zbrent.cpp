// Bracketing root finder: Brent's method (inverse quadratic interpolation or the secant step
// where they behave, bisection otherwise), Numerical Recipes' zbrent in extended precision.
//
// An unbracketed root is not an error here: the result is the sentinel -1.0, and the quantile
// search widens its bracket. The stopping tolerance is 6.0e-8 |b| + tol / 2, so for the tiny tol
// the library passes the search stops once the bracket is narrower than about 1.2e-7 |b|.
#include <cmath>

#include "internal.hpp"
#include "support/brent_step.hpp"

namespace brelvik {

namespace {
constexpr int kMaxPasses = 100;
// Relative tolerance: the double nearest 6.0e-8, widened (not 6.0e-8 rounded to extended).
constexpr long double kRelTol = static_cast<long double>(6.0e-8);
constexpr long double kNotBracketed = -1.0L;
}  // namespace

long double zbrent_status(brelvik_fn func, long double p1, long double p2, long double p3, int n,
                          long double x1, long double x2, long double tol, RootStatus *status) {
  *status = RootStatus::kConverged;
  long double a = x1, b = x2;
  long double fa = func(a, p1, p2, p3, n);
  long double fb = func(b, p1, p2, p3, n);
  if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0)) {
    *status = fa > 0 ? RootStatus::kAbove : RootStatus::kBelow;
    return kNotBracketed;
  }
  long double c = b, fc = fb;
  // d and e are assigned on the first pass whenever fb is a number (a nonzero fb resets, a zero
  // one returns); zero is their value only for a NaN fb.
  long double d = 0, e = 0;
  const long double half_tol = tol * 0.5L;

  for (int pass = 0; pass < kMaxPasses; ++pass) {
    if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
      c = a;
      fc = fa;
      d = b - a;
      e = d;
    }
    if (std::fabs(fc) < std::fabs(fb)) {  // keep b the end with the smaller magnitude
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const long double tol1 = std::fabs(b) * kRelTol + half_tol;
    const long double xm = (c - b) * 0.5L;
    if (std::fabs(xm) <= tol1 || fb == 0) return b;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      const BrentCandidate k = brent_candidate(a, fa, b, fb, c, fc, xm, tol1, e);
      // Strictly less: an interpolation step that only ties the bound bisects.
      if (k.p + k.p < (k.min1 < k.min2 ? k.min1 : k.min2)) {
        e = d;
        d = k.p / k.q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    if (std::fabs(d) > tol1) {
      b += d;
    } else if (xm >= 0) {
      b += std::fabs(tol1);
    } else {
      b -= std::fabs(tol1);  // a NaN xm steps downwards as well
    }
    fb = func(b, p1, p2, p3, n);
  }
  *status = RootStatus::kExhausted;
  return kNaN;
}

}  // namespace brelvik

extern "C" long double zbrent(brelvik_fn func, long double p1, long double p2, long double p3,
                              int n, long double x1, long double x2, long double tol) {
  const brelvik::CallScope scope;
  brelvik::RootStatus status;
  const long double root = brelvik::zbrent_status(func, p1, p2, p3, n, x1, x2, tol, &status);
  if (status == brelvik::RootStatus::kExhausted) {
    nrerror("Maximum number of iterations exceeded in zbrent");
  }
  return root;
}
