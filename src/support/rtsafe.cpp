// Safeguarded Newton root finder on a function and its derivative given as callbacks; the
// search itself is in safeguarded_newton.hpp.
#include "support/safeguarded_newton.hpp"

namespace brelvik {

namespace {

// f and df with their pass-through values; f is evaluated before df at every inner point.
struct Callbacks {
  brelvik_fn f, df;
  long double p1, p2, p3;
  int n;
  long double value(long double x) const { return f(x, p1, p2, p3, n); }
  void both(long double x, long double *fv, long double *dfv) const {
    *fv = f(x, p1, p2, p3, n);
    *dfv = df(x, p1, p2, p3, n);
  }
};

}  // namespace

long double rtsafe_status(brelvik_fn f, brelvik_fn df, long double p1, long double p2,
                          long double p3, int n, long double x1, long double x2, long double xacc,
                          RootStatus *status) {
  return safeguarded_newton(Callbacks{f, df, p1, p2, p3, n}, x1, x2, xacc, status);
}

}  // namespace brelvik

extern "C" long double rtsafe(brelvik_fn f, brelvik_fn df, long double p1, long double p2,
                              long double p3, int n, long double x1, long double x2,
                              long double xacc) {
  const brelvik::CallScope scope;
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
