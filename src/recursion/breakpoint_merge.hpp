// The breakpoints of the Poisson recursion, shared by the crossing-probability engine and the
// walk that Pval_tail observes.
#ifndef BRELVIK_BREAKPOINT_MERGE_HPP
#define BRELVIK_BREAKPOINT_MERGE_HPP

#include <cfloat>
#include <cmath>
#include <utility>

namespace brelvik {

// Largest x of one sub-step across a wide gap: e^-700 is a normal double.
inline constexpr long double kMaxStep = 700.0L;

// How the recursion crosses the gap to the next breakpoint, x = n (t_m - t_(m-1)): `count`
// equal steps of `x` each, with w = e^-x by the double-precision exponential.
struct GapSteps {
  long long count;
  long double x;
  double w;
};

// A gap whose double e^-x is a normal number is one step. A wider one would give e^-x = 0 (or
// a subnormal) and lose the whole mass: it is crossed in equal sub-steps of at most kMaxStep,
// through which the admissible range is F_(m-1) < k < C_m (counts only grow, so a count that is
// admissible at both ends of the gap was admissible inside it), the last one imposing the
// breakpoint's own range. Boundaries in [0, 1] make x <= n; the count of sub-steps is taken for
// at most that width, so that values outside [0, 1] (which only the unchecked entries let in)
// cost no more than n / kMaxStep + 1 of them and the count stays within the integer range.
inline GapSteps gap_steps(long double x, int n) {
  const double w = std::exp(-static_cast<double>(x));
  if (w >= DBL_MIN || !(x > kMaxStep) || std::isinf(x)) return {1, x, w};
  const long double pieces = ceill(fminl(x, n) / kMaxStep);
  const long double dx = x / pieces;
  return {static_cast<long long>(pieces), dx, std::exp(-static_cast<double>(dx))};
}

// The breakpoints in merged order: t_1 ... t_2n from the two lists, each followed by the
// sentinel (ties: the upper value first), then t_(2n+1), the sentinel again, each with C_m and
// F_m. lower_at(i) and upper_at(j) give entry i of a list for i <= n and the sentinel beyond;
// before(a, b) is the strict order. The merge never reads past a sentinel: once one list is
// used up (its sentinel included) the other supplies the rest, whatever the values.
template <typename At, typename Before>
class BreakpointMerge {
 public:
  using Value = decltype(std::declval<const At &>()(0));

  BreakpointMerge(int n, At lower_at, At upper_at, Before before)
      : n_(n), lower_at_(lower_at), upper_at_(upper_at), before_(before) {}

  // The next breakpoint; false after the last.
  bool next(Value *t, int *c, int *f) {
    ++m_;
    if (m_ > 2LL * n_ + 1) return false;
    if (m_ == 2LL * n_ + 1) {
      *t = lower_at_(n_ + 1);
      *c = n_ + 1;
      *f = n_ - 1;
      return true;
    }
    bool take_lower;
    if (up_ > n_) {
      take_lower = true;
    } else if (i_ > n_ + 1) {
      take_lower = false;
    } else {
      take_lower = before_(lower_at_(i_), upper_at_(up_ + 1));  // a tie places the upper first
    }
    if (take_lower) {
      *t = lower_at_(i_);
      *c = i_;
      *f = up_ - 1;
      ++i_;
    } else {
      *t = upper_at_(up_ + 1);
      *c = i_;
      *f = up_;
      ++up_;
    }
    return true;
  }

 private:
  int n_;
  At lower_at_, upper_at_;
  Before before_;
  int i_ = 1;        // next lower value to place
  int up_ = 0;       // upper values placed
  long long m_ = 0;  // breakpoints given so far
};

}  // namespace brelvik

#endif  // BRELVIK_BREAKPOINT_MERGE_HPP
