// The Poisson walk: Noe's recursion with Poisson weights over the merged boundary values, the
// engine of the coverage P(lower_i < U_(i) <= upper_i, i = 1 ... n) and of the crossing
// probability, its complement summed from nonnegative terms.
//
// Method. The n points are taken as a Poisson process of rate n; walking through the 2n boundary
// values in merged order t_1 <= ... <= t_2n (ties: the upper value first), Q[k] is the
// probability of k points in [0, t_m] with every constraint met so far. At the breakpoint of the
// i-th lower value at most i - 1 points may lie to its left (C_m = i), at that of the j-th upper
// value at least j (F_m = j - 1); a count is admissible when F_m < k < C_m. Between breakpoints
// the count grows by a Poisson(x) number of points, x = n (t_m - t_(m-1)):
//
//   Q'[k] = e^-x  sum_{l = 0}^{k - F_(m-1) - 1}  T_l Q[k - l],   T_l = x^l / l!,
//
// each sum added in that order of l, T_l = (T_(l-1) x) / l. After the last step (t_(2n+1) = 1),
// Q[n] is the probability of meeting every constraint with exactly n points; divided by the
// Poisson probability e^-n n^n / n! (final_factor) it is the coverage. The counts that a step
// drops (at or below F_m, at C_m or above) are the paths that cross a boundary there for the
// first time: an observer is handed their masses, formed by the same sums (crossing_mass.cpp
// turns them into the crossing probability).
//
// A gap with x above about 708 is crossed in equal sub-steps (step_sequence.cpp).
//
// Speed. Written as it reads, the recursion costs about (2n + 1) W^2 / 2 multiply-adds, W the
// width of the band in counts (about sqrt(n)). This engine gives the same bits at a fraction of
// the cost (tests/recursion/fast_engine_test.cpp holds it to the plain recursion of
// tests/common/poisson_walk_reference.hpp bit for bit, Q and every dropped mass):
//
// - Each sum stops as soon as no later term can change its rounded value (the rule and its proof
//   are at settled() below). With x of order 1, T_l falls below 2^-65 of the sum within about
//   twenty terms, whatever the width of the band.
// - Sums of neighbouring counts are independent: three of them run side by side, each still
//   adding its own terms in its own order. What bounds the speed of x87 code is loading 80-bit
//   values from memory (about four cycles each), not the adder: a row of three terms, one for
//   each sum, shares two entries of Q with the next row, so it loads one Poisson term and one
//   entry of Q, where a sum on its own loads both for every term.
// - Q is updated in place, counts from the top down: Q'[k] reads only Q[j], j <= k, none of
//   which has been replaced yet. The masses a step carries to counts at C_m or above read the
//   same entries and are formed before any is replaced; those it leaves at or below F_m are the
//   lowest sums of the same sweep. Entries that no later step reads (j <= F_m) are then set to 0,
//   and kPad zero entries lie below Q[0], so a block may read past the end of a shorter sum:
//   those products are +0 and change nothing.
// - T is built only as far as some sum of the step reaches; each term costs a division.
// - Leading terms that read entries above the highest nonzero Q, and trailing ones below the
//   lowest, are +0 products: they are not formed. A walk in which every entry has become 0 ends
//   at once with the result 0.
//
// These rules rest on every term being >= 0 and finite, which holds when the breakpoints rise
// from 0 to 1 (0 <= x <= n at every step, so T_l >= 0, e^-x > 0 and every Q entry >= 0). A walk
// whose breakpoints do not (boundaries that are out of order or outside [0, 1], which the checked
// entry points never build) is carried out term by term over every full range instead, which is
// the plain recursion updated in place.
//
// Storage: Q and bounds on its prefix maxima, n + 4 + kPad entries each, and the Poisson terms,
// as many as the widest window C_m - F_(m-1) plus 2 (n + 6 when observed: the masses above C_m
// reach count n).
#include "recursion/poisson_walk.hpp"


#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "recursion/step_sequence.hpp"
#include "recursion/team_walk.hpp"
#include "recursion/walk_sums.hpp"
#include "recursion/window_trim.hpp"
#include "support/interrupt.hpp"
#include "support/threads.hpp"

namespace brelvik {

namespace {

// Working storage of up to this many long doubles (Q, the prefix maxima and the Poisson terms
// together) is automatic; more is taken from the heap.
constexpr size_t kAutomaticEntries = 3 * 128;
// The extended value nearest e.
constexpr long double kE = 2.71828182845904523543L;
// 2 pi as the final factor's Stirling start uses it: the double nearest 6.2831852 (not 2 pi).
constexpr double kTwoPi = 6.2831852;

// The size of the team for a walk whose widest window is `window`: no more than asked (0: every
// core the process may use), than the window pays for (kMinCountsPerMember counts a member) and,
// unless a test asks for the whole team, than the cores that are idle now (idle_cores: a
// member on a busy core would wait for its slice at every step). *spin: whether the members
// may spin at the barrier, which only a member with a core of its own may.
int team_size(const WalkThreads &threads, int window, bool *spin) {
  const WalkTuning none;
  const WalkTuning &tuning = threads.tuning != nullptr ? *threads.tuning : none;
  const int asked = threads.threads == 0 ? available_cores() : threads.threads;
  const int min_counts = tuning.min_counts > 0 ? tuning.min_counts : kMinCountsPerMember;
  int team = std::min(asked, window / min_counts);
  if (team < 2) return 1;
  const int idle = idle_cores();
  if (!tuning.whole_team) team = std::min(team, idle);
  *spin = team <= idle;
  return team;
}

// The walk on the calling thread alone (see poisson_walk()).
long double walk_alone(const char *routine, int n, const Breakpoints &points,
                       StepExp exponential, StepObserver *observer, long long *products,
                       WindowTrim *trim, const StepSurvey &survey) {
  const size_t entries = kPad + static_cast<size_t>(n) + 4;
  const size_t terms =
      (observer != nullptr ? static_cast<size_t>(n) + 4 : static_cast<size_t>(survey.window)) + 2;
  const size_t total = 2 * entries + 2 * terms;  // the terms, then their pairs of doubles
  long double automatic[kAutomaticEntries];
  long double *heap = nullptr;
  long double *base = automatic;
  if (total > kAutomaticEntries) {
    heap = static_cast<long double *>(std::malloc(total * sizeof(long double)));
    if (heap == nullptr) {
      return report_nan(routine, "cannot obtain working storage for n=%d", n);
    }
    base = heap;
  }
  Walk walk;
  walk.q = base + kPad;
  walk.pm = base + entries + kPad;
  walk.t = base + 2 * entries;
  walk.t_split = reinterpret_cast<double *>(walk.t + terms);
  walk.products = products;
  for (size_t j = 0; j < entries; ++j) base[j] = 0;
  walk.q[0] = 1;
  for (size_t j = 0; j < entries; ++j) {
    std::memcpy(base + entries + j, &kIntegerBit, sizeof kIntegerBit);  // see bound_maxima
  }

  StepSequence steps(n, points, exponential);
  PoissonStep s;
  StepPlace place;
  bool alive = true;
  // With a trim: the lowest and the highest count that may hold mass (lay_on_floor), and the
  // highest whose sum the step forms.
  int floor = 0;
  int highest = 0;
  int ceiling = INT_MAX;
  while (alive && steps.next(&s, &place)) {
    if (place.first && interrupted()) {
      std::free(heap);
      return report_interrupted(routine);
    }
    if (trim != nullptr) lay_on_floor(&s, floor, &highest, ceiling, &trim->account());
    walk.ceiling = ceiling;
    alive = walk_step(walk, survey.ordered, s, observer);
    if (alive && trim != nullptr) {
      PoissonStep next;
      const bool more = steps.peek(&next);
      if (!trim->after_step(survey.binding, place, s, more ? &next : nullptr, walk.q, &floor,
                            &ceiling)) {
        trim->account().stopped = true;
        alive = false;
      }
    }
  }
  // The steps a stopped walk did not take, as the walk without the trim would have taken them.
  if (trim != nullptr && trim->account().stopped) trim->account().full += steps.remaining_full();

  // A walk that ended early had lost all its mass (Q[n] would have been +0), or was stopped by
  // its trim, which leaves Q[n] unformed.
  const long double result = alive ? walk.q[n] : 0.0L;
  std::free(heap);
  return result;
}

}  // namespace

long double poisson_walk(const char *routine, int n, const Breakpoints &points,
                         StepExp exponential, StepObserver *observer, long long *products,
                         WindowTrim *trim, const WalkThreads &threads) {
  if (products != nullptr) *products = 0;
  if (threads.team_used != nullptr) *threads.team_used = 1;
  const StepSurvey survey = StepSequence::survey(n, points);
  // The trim rests on nonnegative terms, like the fast steps.
  if (!survey.ordered) trim = nullptr;
  if (threads.threads != 1 && survey.ordered) {
    bool spin = false;
    const int team = team_size(threads, survey.window, &spin);
    long double result;
    const WalkTuning none;
    const TeamOutcome outcome =
        team > 1 ? team_walk(n, points, exponential, observer, products, trim, survey, team,
                             spin, threads.tuning != nullptr ? *threads.tuning : none,
                             threads.team_used, &result)
                 : TeamOutcome::kNoStorage;
    if (outcome == TeamOutcome::kDone) return result;
    if (outcome == TeamOutcome::kInterrupted) return report_interrupted(routine);
    if (products != nullptr) *products = 0;
  }
  return walk_alone(routine, n, points, exponential, observer, products, trim, survey);
}

long double final_factor(int n) {
  // The running product of the factors k e / n, k = 1 ... n, taking the largest remaining
  // factor while the product is below sqrt(2 pi n) (its asymptotic value) and the smallest
  // otherwise, so that it never leaves the range of the format.
  const long double z = sqrtl(static_cast<long double>(static_cast<double>(n) * kTwoPi));
  const long double r = kE / n;
  long double p = 1;
  long long lo = 1, hi = n;
  while (lo <= hi) {
    if (p < z) {
      p *= hi * r;
      --hi;
    } else {
      p *= lo * r;
      ++lo;
    }
  }
  return p;
}
}  // namespace brelvik
