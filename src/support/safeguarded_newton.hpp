// The safeguarded Newton search of rtsafe, written once for any way of evaluating the function
// and its derivative: the exported rtsafe drives it with a pair of callbacks, the band
// boundaries with an evaluator that keeps what does not depend on x. Both make the same steps
// on the same values.
//
// Newton steps on f, kept inside a bracket [xl, xh] whose ends are named by the sign of f
// (f(xl) < 0 <= f(xh)); a step that would leave the bracket, or that does not halve the step
// before the last, is replaced by bisection. Numerical Recipes' rtsafe, carried out in extended
// precision, with three magnitudes formed in double precision as the method was first written:
// the starting width, the test |2f| > |dxold * df| and the convergence test on |dx|.
#ifndef BRELVIK_SUPPORT_SAFEGUARDED_NEWTON_HPP
#define BRELVIK_SUPPORT_SAFEGUARDED_NEWTON_HPP

#include <cmath>

#include "internal.hpp"

namespace brelvik {

namespace newton_detail {
inline constexpr int kMaxPasses = 100;

// |v| rounded to double, widened back.
inline long double abs_via_double(long double v) {
  return static_cast<long double>(std::fabs(static_cast<double>(v)));
}
}  // namespace newton_detail

// The root of f in [x1, x2] to the absolute accuracy xacc. Eval has
//   long double value(long double x)                     f(x), at the two ends
//   void both(long double x, long double *f, long double *df)   f(x), then f'(x), inside
// Ends with *status as rtsafe_status describes (the result is NaN unless kConverged).
template <class Eval>
long double safeguarded_newton(const Eval &eval, long double x1, long double x2,
                               long double xacc, RootStatus *status) {
  using newton_detail::abs_via_double;
  *status = RootStatus::kConverged;
  const long double fl = eval.value(x1);
  const long double fh = eval.value(x2);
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
  long double fv, dfv;
  eval.both(rts, &fv, &dfv);

  for (int pass = 0; pass < newton_detail::kMaxPasses; ++pass) {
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
    eval.both(rts, &fv, &dfv);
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

#endif  // BRELVIK_SUPPORT_SAFEGUARDED_NEWTON_HPP
