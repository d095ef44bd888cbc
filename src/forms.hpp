// The one-sided and range-restricted forms of the statistic, shared by the statistic of a sample,
// the p-value, the band and the quantile.
//
// For order statistics U_(1) <= ... <= U_(n), F_n = i/n on [U_(i), U_(i+1)) and K_s(u, .) is
// convex with its minimum at u, so the supremum of K_s(F_n(x), x) is the largest of
//
//   the high deviation H_i = K_s(i/n, U_(i)),        counted where U_(i) < i/n,
//   the low deviation  L_i = K_s((i - 1)/n, U_(i)),  counted where U_(i) > (i - 1)/n.
//
// A form (side, first, last) takes the high deviations, the low ones or both, of the order
// statistics first <= i <= last only; for s < 1 the supremum runs over U_(1) <= x < U_(n), so
// L_1 and H_n never enter. An empty maximum is 0. In the band of lambda, H_i <= lambda is
// U_(i) >= a_i and L_i <= lambda is U_(i) <= b_i: a form keeps the constraints of the deviations
// that enter and drops every other one.
#ifndef BRELVIK_FORMS_HPP
#define BRELVIK_FORMS_HPP

#include "internal.hpp"

namespace brelvik {

// A form with its range resolved: 1 <= first <= last <= n (first > last only for n = 0).
struct Form {
  int side;   // BRELVIK_LOW, BRELVIK_TWO_SIDED or BRELVIK_HIGH
  int first;  // first order statistic that enters
  int last;   // last order statistic that enters
};

// Checks side, first and last for a sample of n >= 0 and resolves first = 0 to 1 and last = 0
// to n. False after a message naming the routine: side not in {-1, 0, 1}, or a range that is
// not 1 <= first <= last <= n.
inline bool resolve_form(const char *routine, int n, int side, int first, int last, Form *form) {
  if (side != BRELVIK_LOW && side != BRELVIK_TWO_SIDED && side != BRELVIK_HIGH) {
    report(routine, "side=%d is not BRELVIK_LOW (-1), BRELVIK_TWO_SIDED (0) or BRELVIK_HIGH (1)",
           side);
    return false;
  }
  const int f = first == 0 ? 1 : first, l = last == 0 ? n : last;
  // n = 0 with first = last = 0 is the empty range [1, 0]: no order statistic to check.
  if (!(n == 0 && first == 0 && last == 0) && !(1 <= f && f <= l && l <= n)) {
    report(routine, "first=%d, last=%d: the range must satisfy 1 <= first <= last <= n=%d (0: 1 and n)",
           first, last, n);
    return false;
  }
  *form = Form{side, f, l};
  return true;
}

// Whether the high deviation H_i of the i-th order statistic enters the form (1 <= i <= n).
inline bool high_enters(const Form &form, long double s, int n, int i) {
  return form.side != BRELVIK_LOW && form.first <= i && i <= form.last && !(s < 1 && i == n);
}

// Whether the low deviation L_i enters the form (1 <= i <= n).
inline bool low_enters(const Form &form, long double s, int i) {
  return form.side != BRELVIK_HIGH && form.first <= i && i <= form.last && !(s < 1 && i == 1);
}

}  // namespace brelvik

#endif  // BRELVIK_FORMS_HPP
