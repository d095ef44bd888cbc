// The interpolation of one step of Brent's method (R. P. Brent, Algorithms for Minimization
// without Derivatives, 1973, ch. 4), shared by zbrent and the quantile's direct solve: from the
// bracket end b with the smaller |f(b)|, the previous iterate a and the other end c, the step
// d = p / q by the secant (a == c) or by inverse quadratic interpolation, with the two bounds
// the step must stay under to be taken. Each caller applies its own acceptance test (zbrent
// compares with the smaller bound as a plain comparison, the direct solve with fminl, which
// differ only for a NaN bound), so that both keep their bits.
#ifndef BRELVIK_SUPPORT_BRENT_STEP_HPP
#define BRELVIK_SUPPORT_BRENT_STEP_HPP

#include <cmath>

namespace brelvik {

struct BrentCandidate {
  long double p, q;        // the step is p / q, p >= 0
  long double min1, min2;  // accepted when 2 p lies below the smaller of the two
};

// xm = (c - b)/2, tol1 the step's floor, e the step before the last one.
inline BrentCandidate brent_candidate(long double a, long double fa, long double b,
                                      long double fb, long double c, long double fc,
                                      long double xm, long double tol1, long double e) {
  const long double t = fb / fa;
  long double p, q;
  if (a == c) {  // two distinct points: secant step
    p = (xm + xm) * t;
    q = 1.0L - t;
  } else {  // inverse quadratic interpolation
    q = fa / fc;
    const long double r = fb / fc;
    p = ((xm + xm) * q * (q - r) - (b - a) * (r - 1.0L)) * t;
    q = (q - 1.0L) * (r - 1.0L) * (t - 1.0L);
  }
  if (p > 0) q = -q;
  p = std::fabs(p);
  return BrentCandidate{p, q, xm * 3.0L * q - std::fabs(q * tol1), std::fabs(e * q)};
}

}  // namespace brelvik

#endif  // BRELVIK_SUPPORT_BRENT_STEP_HPP
