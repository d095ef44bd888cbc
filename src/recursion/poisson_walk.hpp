// The Poisson walk: the one engine behind the coverage (cover_prob, Pval, PofS_n, the quantile
// searches) and the crossing probability (Pval_tail). The method, the rule that stops its sums
// and the reason it keeps every bit are described at the top of poisson_walk.cpp.
#ifndef BRELVIK_RECURSION_POISSON_WALK_HPP
#define BRELVIK_RECURSION_POISSON_WALK_HPP

#include "internal.hpp"

namespace brelvik {

// The boundary values of a walk, entries 1 ... n of each vector, and optionally their distances
// from 1: lower_c[i] = 1 - lower[i] and upper_c[j] = 1 - upper[j], each with its own relative
// accuracy, so that values within 1e-19 of 1 keep their gaps to 1 and to each other. Either both
// distance vectors are given or neither. Without them every gap is a difference of values; with
// them two breakpoints in [1/2, 1] are compared, and their gap formed, from their distances. When
// the distances are the differences 1 - value the two forms give the same walk bit for bit: in
// [1/2, 1] both the distances and the gaps are exact.
struct Breakpoints {
  const long double *lower;
  const long double *upper;
  const long double *lower_c = nullptr;
  const long double *upper_c = nullptr;
};

// The exponential e^-x of each step: the double-precision one (the coverage's arithmetic) or the
// extended one, which keeps every count probability to about 1e-19 relative per step (the
// crossing terms). Which steps are split across a wide gap is decided on the double one in both.
enum class StepExp { kDouble, kExtended };

// One step of the walk, as an observer sees it.
struct PoissonStep {
  long double x;       // n (t - t_prev): the mean number of points in the step
  long double w;       // e^-x as the step applies it
  long double y;       // n (1 - t): the mean number of points after the step
  int c, f;            // counts admissible after the step: f < k < c
  int c_prev, f_prev;  // counts that may hold mass before it: f_prev < k < c_prev
};

// The mass that a step carries to a count k, c <= k <= n: R[k] = e^-x sum_j x^(k-j)/(k-j)! Q[j]
// over the counts f_prev < j < c_prev that may hold mass, added in increasing k - j, bit for bit
// that full sum. Counts are best asked for in increasing order: they are formed three at a time.
class MassesAbove {
 public:
  virtual long double operator()(int k) = 0;

 protected:
  ~MassesAbove() = default;
};

// The masses above of an observer that uses each of them through a term of its own count alone,
// term(step, k, mass(k)), and then sums the terms from the first count up as far as it needs:
// a walk on a team of threads forms the terms of a step side by side, ahead of the sum, and the
// observer only adds them (above() itself must be that sum, so that the two give the same bits).
class AboveTerms {
 public:
  // A term, and the ratio that the sum's stopping test reads with it.
  struct Term {
    long double value, ratio;
  };
  // The counts of the step whose terms the sum may ask for, first ... last (none: first > last).
  virtual void counts(const PoissonStep &step, int *first, int *last) const = 0;
  // The term of count k of the step, from its mass: a pure function, called from any thread.
  virtual Term term(const PoissonStep &step, int k, long double mass) const = 0;

  // The terms of a step, in increasing k from the first.
  class Source {
   public:
    virtual Term operator()(int k) = 0;

   protected:
    ~Source() = default;
  };
  // What above() does, from terms formed elsewhere: returns how many of them it used.
  virtual int add(const PoissonStep &step, Source &terms) = 0;

 protected:
  ~AboveTerms() = default;
};

// Sees each step of a walk: the masses it drops, which the crossing probability sums. A walk
// without an observer forms none of them.
class StepObserver {
 public:
  // Before the step changes Q: the masses at counts k >= c, those whose paths cross a lower
  // boundary (C_m or more points below its breakpoint) in this step, as many as the observer
  // asks for.
  virtual void above(const PoissonStep &step, MassesAbove &masses) = 0;
  // After the step: mass[k] for f_prev < k <= min(f, c - 1), the masses left at or below F_m
  // (sums as in MassesAbove), whose paths cross an upper boundary here (too few points below
  // it). Called after above().
  virtual void below(const PoissonStep &step, const long double *mass) = 0;
  // The observer's above() as terms (see AboveTerms), or null when it has no such form.
  virtual AboveTerms *above_terms() { return nullptr; }

 protected:
  ~StepObserver() = default;
};

class WindowTrim;  // window_trim.hpp

// What only the tests turn: a team cut and resized in ways the library never chooses, so that
// the tests can show the bits unchanged under every one of them.
struct WalkTuning {
  // Counts per member below which a step is not cut (0: the library's own, measured, value; 1:
  // the finest cut, every member with a count or two).
  int min_counts = 0;
  // The step at which the team shrinks as it does when waiting costs it more than its work
  // (-1: never), and the size it shrinks to (0: half; 1: the calling thread alone).
  long long shrink_at = -1;
  int shrink_to = 0;
  // At most this many terms above a step formed ahead by the team (0: as many as the steps
  // before used, and a few more), so that the sum must form the rest itself.
  int terms_ahead = 0;
  // The shortest run of terms ahead that one member forms (0: the library's own, for which a
  // step's usual terms are member 0's alone; 1: equal runs on every active member).
  int ahead_run = 0;
  // The refinements of the team that only time, not bits, depends on, each switched off here so
  // that a benchmark can weigh it: equal blocks in place of blocks sized by the members' measured
  // rates; no prefetch of a member's block and of the top entries at the start of a step; the
  // steady clock in place of the time-stamp counter for those rates and for the team's waits;
  // the barrier's stamps on lines of their own, apart from the records that they publish.
  bool equal_blocks = false;
  bool no_prefetch = false;
  bool steady_clock = false;
  bool stamps_apart = false;
  // The team asked for, whatever the machine gives (the walk otherwise takes no more members
  // than there are idle cores, and shrinks when waiting costs more than working).
  bool whole_team = false;
};

// How many threads a walk may use. The result is the same bits for every setting; only the
// time changes.
struct WalkThreads {
  // At most this many (1: the calling thread alone; 0: as many as the machine has idle cores,
  // and as many as the width of the band pays for).
  int threads = 1;
  int *team_used = nullptr;  // when not null: the size of the team that started (1: alone)
  const WalkTuning *tuning = nullptr;  // tests only
};

// Runs the walk over the 2n + 1 gaps between 0, the merged boundary values and 1, with e^-x from
// the exponential named. Returns Q[n] after the last step: the probability that a Poisson process
// of rate n on [0, 1] meets every constraint and has exactly n points. Calls the observer (when
// not null) at every step that still holds mass; a walk in which every count has lost its mass
// ends there, with the result 0, every later step dropping nothing. Counts its multiply-adds into
// *products when products is not null. n >= 1. Any breakpoints are safe (no access outside
// entries 1 ... n, no undefined behaviour); NaN after a message naming routine only when working
// storage cannot be obtained.
//
// With a trim (not null, and only on breakpoints that rise from 0 to 1), the counts that
// window_trim.cpp shows negligible leave the walk once no upper boundary binds ahead, and the
// walk ends once no constraint at all binds ahead (the trim's account says so: the result is
// then 0, Q[n] unformed). The masses the observer sees are those of the trimmed walk; the
// account bounds what the trim can have cost the crossing probability. Without a trim the walk
// is the one described above, bit for bit.
BRELVIK_HIDDEN long double poisson_walk(const char *routine, int n, const Breakpoints &points,
                                        StepExp exponential, StepObserver *observer = nullptr,
                                        long long *products = nullptr,
                                        WindowTrim *trim = nullptr,
                                        const WalkThreads &threads = WalkThreads{});

// n! e^n / n^n, the reciprocal of the Poisson probability of exactly n points at rate n, which
// turns Q[n] into a probability under the uniform law. n >= 1.
BRELVIK_HIDDEN long double final_factor(int n);

}  // namespace brelvik

#endif  // BRELVIK_RECURSION_POISSON_WALK_HPP
