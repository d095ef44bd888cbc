// Safeguarded Newton root finder.
//
// Newton steps on f with derivative df, kept inside a bracket [xl, xh] whose ends are named by
// the sign of f (f(xl) < 0 <= f(xh)); a step that would leave the bracket, or that does not halve
// the step before the last, is replaced by bisection. Numerical Recipes' rtsafe, carried out in
// extended precision, with three magnitudes formed in double precision as the method was first
// written: the starting width, the test |2f| > |dxold * df| and the convergence test on |dx|.
#include <cmath>

#include "internal.hpp"

namespace brelvik {

namespace {
constexpr int kMaxPasses = 100;

// |v| rounded to double, widened back.
inline long double abs_via_double(long double v) {
  return static_cast<long double>(std::fabs(static_cast<double>(v)));
}
}  // namespace

long double rtsafe_status(brelvik_fn f, brelvik_fn df, long double p1, long double p2,
                          long double p3, int n, long double x1, long double x2, long double xacc,
                          RootStatus *status) {
  *status = RootStatus::kConverged;
  const long double fl = f(x1, p1, p2, p3, n);
  const long double fh = f(x2, p1, p2, p3, n);
  if (fl > 0 && fh > 0) {
    *status = RootStatus::kAbove;
    return kNaN;
  }
  if (fl < 0 && fh < 0) {
    *status = RootStatus::kBelow;
    return kNaN;
  }
  if (fl == 0) return x1;
  if (fh == 0) return x2;

  long double xl, xh;
  if (fl < 0) {
    xl = x1;
    xh = x2;
  } else {
    xl = x2;
    xh = x1;
  }
  long double rts = (x1 + x2) * 0.5L;
  long double dxold = abs_via_double(x2 - x1);
  long double dx = dxold;
  long double fv = f(rts, p1, p2, p3, n);
  long double dfv = df(rts, p1, p2, p3, n);

  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // ">= 0": a zero product bisects too, so a zero derivative never reaches the division.
    const bool outside = ((rts - xh) * dfv - fv) * ((rts - xl) * dfv - fv) >= 0;
    const bool too_slow = std::fabs(static_cast<double>(fv + fv)) >
                          std::fabs(static_cast<double>(dxold * dfv));
    if (outside || too_slow) {
      dxold = dx;
      dx = (xh - xl) * 0.5L;
      rts = xl + dx;
      if (xl == rts) return rts;
    } else {
      dxold = dx;
      dx = fv / dfv;
      const long double previous = rts;
      rts -= dx;
      if (previous == rts) return rts;
    }
    if (abs_via_double(dx) < xacc) return rts;
    fv = f(rts, p1, p2, p3, n);
    dfv = df(rts, p1, p2, p3, n);
    if (fv < 0) {
      xl = rts;
    } else {
      xh = rts;  // f = 0 and a NaN f both move xh
    }
  }
  *status = RootStatus::kExhausted;
  return kNaN;
}

}  // namespace brelvik

extern "C" long double rtsafe(brelvik_fn f, brelvik_fn df, long double p1, long double p2,
                              long double p3, int n, long double x1, long double x2,
                              long double xacc) {
  brelvik::RootStatus status;
  const long double root = brelvik::rtsafe_status(f, df, p1, p2, p3, n, x1, x2, xacc, &status);
  switch (status) {
    case brelvik::RootStatus::kAbove:
    case brelvik::RootStatus::kBelow:
      nrerror("Root must be bracketed in rtsafe");
    case brelvik::RootStatus::kExhausted:
      nrerror("Maximum number of iterations exceeded in rtsafe");
    case brelvik::RootStatus::kConverged:
      break;
  }
  return root;
}
