// The steps of a Poisson walk, in order: the breakpoints of the two boundary lists merged, each
// gap crossed in one step or, when it is wide, in equal sub-steps, with the counts that each step
// admits. The single walk and every member of a team walk read the same sequence, so they take
// the same steps with the same x, e^-x and y, bit for bit.
#ifndef BRELVIK_RECURSION_STEP_SEQUENCE_HPP
#define BRELVIK_RECURSION_STEP_SEQUENCE_HPP

#include "internal.hpp"
#include "recursion/poisson_walk.hpp"

namespace brelvik {

// A breakpoint: its value and, when the walk has them, its distance from 1.
struct WalkPoint {
  long double t, c;
};

// Where the constraints that can still drop mass end, for a trimmed walk: the last breakpoint
// (numbered from 1 in merged order) with an upper boundary that binds, f_m > f_(m-1) at t_m < 1
// (one at t = 1 only restates N(1) = n: the counts below n there have weight 0), and the last
// with a lower boundary that binds, c_m <= n after a gap x > 0 (c_m = n + 1 cannot be reached,
// and after a gap of 0 the step before imposed c_(m-1) <= c_m at the same point). 0: none.
struct Binding {
  long long last_upper = 0;
  long long last_lower = 0;
};

// What a first pass over the breakpoints finds: the widest window C_m - F_(m-1), which sizes the
// Poisson terms; whether the breakpoints rise from 0 to 1 (0 <= x <= n at every step, which the
// fast sums and the trim rest on); and where the binding constraints end.
struct StepSurvey {
  int window = 0;
  bool ordered = true;
  Binding binding;
};

// Where a step lies in the walk.
struct StepPlace {
  long long m = 0;     // its breakpoint, numbered from 1 in merged order
  bool first = false;  // the first (sub-)step of the breakpoint's gap
  bool last = false;   // the last: it imposes the breakpoint's F_m
};

// For a trimmed walk (window_trim.hpp), after the step at `place` (the last sub-step of its
// breakpoint imposes f_m; every sub-step imposes c_m): whether an upper boundary, and whether a
// lower one, binds ahead. A walk with neither ahead may end: every entry's paths are then past
// all crossings.
struct Ahead {
  bool upper, lower;
};
inline Ahead binds_ahead(const Binding &binding, const StepPlace &place) {
  const long long m = place.m;
  return {m < binding.last_upper || (m == binding.last_upper && !place.last),
          m < binding.last_lower || (m == binding.last_lower && !place.last)};
}

// The steps of the walk over n points with the given breakpoints and exponential.
class StepSequence {
 public:
  StepSequence(int n, const Breakpoints &points, StepExp exponential);

  // The first pass (see StepSurvey).
  static StepSurvey survey(int n, const Breakpoints &points);

  // The next step; false after the last.
  bool next(PoissonStep *step, StepPlace *place);
  // The step that next() would give, without moving on; false after the last.
  bool peek(PoissonStep *step) const {
    StepSequence ahead = *this;
    StepPlace place;
    return ahead.next(step, &place);
  }

  // The count entries that the steps of the breakpoints after the current one sum in the walk
  // without a trim, for the account of a trimmed walk that stopped (the remaining sub-steps of
  // the current breakpoint are not counted, as the stopped walk took none of them). Ends the
  // sequence.
  long long remaining_full();

 private:
  bool next_breakpoint(WalkPoint *at, int *c, int *f);
  bool before(WalkPoint a, WalkPoint b) const;
  long double gap(WalkPoint a, WalkPoint b) const;
  long double distance(WalkPoint a) const { return distances_ ? a.c : 1 - a.t; }
  WalkPoint lower(int i) const;
  WalkPoint upper(int i) const;
  void close_breakpoint();

  int n_;
  Breakpoints points_;
  bool distances_;
  StepExp exponential_;
  // The merge.
  int i_ = 1;        // next lower value to place
  int up_ = 0;       // upper values placed
  long long m_ = 0;  // breakpoints given so far
  // The gap to the current breakpoint and its sub-steps.
  WalkPoint prev_{0.0L, 1.0L}, at_{0.0L, 1.0L};
  int c_ = 0, f_ = 0, c_prev_ = 1, f_prev_ = -1;
  long double y_prev_, y_ = 0, x_ = 0, w_ = 0;
  long long pieces_ = 0, piece_ = 0;
};

}  // namespace brelvik

#endif  // BRELVIK_RECURSION_STEP_SEQUENCE_HPP
