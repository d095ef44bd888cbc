// The steps of a Poisson walk (step_sequence.hpp).
//
// The merge. Walking through the 2n boundary values in merged order (ties: the upper value
// first), the breakpoint of the i-th lower value admits at most i - 1 points to its left
// (C_m = i), that of the j-th upper value at least j (F_m = j - 1). Each list is followed by a
// sentinel at 1, and the walk ends with t_(2n+1) = 1 (C = n + 1, F = n - 1). The merge never
// reads past a sentinel: once one list is used up (its sentinel included) the other supplies the
// rest, whatever the values. With the distances from 1, two breakpoints in [1/2, 1] are compared,
// and their gap formed, from their distances, which are the accurate form there.
//
// Wide gaps. A gap with x above about 708 would give a double e^-x = 0 (or a subnormal) and lose
// the whole mass; such a gap is crossed in equal sub-steps of x <= kMaxStep, through which the
// admissible range is F_(m-1) < k < C_m (counts only grow, so a count that is admissible at both
// ends of the gap was admissible inside it), the last one imposing the breakpoint's own range.
// Boundaries in [0, 1] make x <= n; the count of sub-steps is taken for at most that width, so
// that values outside [0, 1] (which only the unchecked entries let in) cost no more than
// n / kMaxStep + 1 of them and the count stays within the integer range.
#include "recursion/step_sequence.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace brelvik {

namespace {

// Largest x of one sub-step across a wide gap: e^-700 is a normal double.
constexpr long double kMaxStep = 700.0L;

}  // namespace

StepSequence::StepSequence(int n, const Breakpoints &points, StepExp exponential)
    : n_(n),
      points_(points),
      distances_(points.lower_c != nullptr && points.upper_c != nullptr),
      exponential_(exponential),
      y_prev_(n) {}

WalkPoint StepSequence::lower(int i) const {
  if (i > n_) return {1.0L, 0.0L};
  return {points_.lower[i], distances_ ? points_.lower_c[i] : 0.0L};
}

WalkPoint StepSequence::upper(int i) const {
  if (i > n_) return {1.0L, 0.0L};
  return {points_.upper[i], distances_ ? points_.upper_c[i] : 0.0L};
}

bool StepSequence::before(WalkPoint a, WalkPoint b) const {
  return distances_ && a.t >= 0.5L && b.t >= 0.5L ? a.c > b.c : a.t < b.t;
}

// b - a for a <= b, from the distances when a (and so b) lies in [1/2, 1].
long double StepSequence::gap(WalkPoint a, WalkPoint b) const {
  return distances_ && a.t >= 0.5L ? a.c - b.c : b.t - a.t;
}

bool StepSequence::next_breakpoint(WalkPoint *t, int *c, int *f) {
  ++m_;
  if (m_ > 2LL * n_ + 1) return false;
  if (m_ == 2LL * n_ + 1) {
    *t = lower(n_ + 1);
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
    take_lower = before(lower(i_), upper(up_ + 1));  // a tie places the upper first
  }
  if (take_lower) {
    *t = lower(i_);
    *c = i_;
    *f = up_ - 1;
    ++i_;
  } else {
    *t = upper(up_ + 1);
    *c = i_;
    *f = up_;
    ++up_;
  }
  return true;
}

StepSurvey StepSequence::survey(int n, const Breakpoints &points) {
  StepSequence pass(n, points, StepExp::kDouble);
  StepSurvey found;
  const long double nl = n;
  WalkPoint at, prev{0.0L, 1.0L};
  int c, f, f_prev = -1;
  while (pass.next_breakpoint(&at, &c, &f)) {
    found.window = std::max(found.window, c - f_prev);
    const long double x = nl * pass.gap(prev, at);
    found.ordered = found.ordered && x >= 0 && x <= nl;
    if (f > f_prev && pass.distance(at) > 0) found.binding.last_upper = pass.m_;
    if (c <= n && x > 0) found.binding.last_lower = pass.m_;
    prev = at;
    f_prev = f;
  }
  return found;
}

void StepSequence::close_breakpoint() {
  prev_ = at_;
  y_prev_ = y_;
  f_prev_ = f_;
  c_prev_ = c_;
}

bool StepSequence::next(PoissonStep *step, StepPlace *place) {
  if (piece_ == pieces_) {
    if (m_ > 0) close_breakpoint();
    if (!next_breakpoint(&at_, &c_, &f_)) {
      --m_;  // stays at the last breakpoint: remaining_full() has nothing more to count
      pieces_ = piece_ = 0;
      return false;
    }
    const long double nl = n_;
    // The gap's steps: one when its double e^-x is a normal number, else sub-steps.
    const long double x = nl * gap(prev_, at_);
    double w = std::exp(-static_cast<double>(x));
    pieces_ = 1;
    x_ = x;
    if (!(w >= DBL_MIN || !(x > kMaxStep) || std::isinf(x))) {
      const long double pieces = ceill(fminl(x, nl) / kMaxStep);
      pieces_ = static_cast<long long>(pieces);
      x_ = x / pieces;
      w = std::exp(-static_cast<double>(x_));
    }
    w_ = exponential_ == StepExp::kDouble ? static_cast<long double>(w) : expl(-x_);
    y_ = nl * distance(at_);
    piece_ = 0;
  }
  ++piece_;
  const bool last = piece_ == pieces_;
  *step = PoissonStep{x_,  w_, last ? y_ : fmaxl(y_prev_ - piece_ * x_, y_),
                      c_,  last ? f_ : f_prev_,
                      piece_ == 1 ? c_prev_ : c_, f_prev_};
  *place = StepPlace{m_, piece_ == 1, last};
  return true;
}

long long StepSequence::remaining_full() {
  long long full = 0;
  if (m_ > 0 && m_ <= 2LL * n_ + 1) close_breakpoint();
  pieces_ = piece_ = 0;
  PoissonStep s;
  StepPlace p;
  while (next(&s, &p)) {
    if (p.first) full += pieces_ * std::max(0, c_ - f_prev_ - 1);
    piece_ = pieces_;  // the breakpoint's other sub-steps count with the first
  }
  return full;
}

}  // namespace brelvik
