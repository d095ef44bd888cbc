// The trim of a walk's window: counts whose paths can no longer matter leave the walk, with a
// bound on what leaving them out costs the crossing probability. The reasoning is at the top of
// window_trim.cpp.
#ifndef BRELVIK_RECURSION_WINDOW_TRIM_HPP
#define BRELVIK_RECURSION_WINDOW_TRIM_HPP

#include "internal.hpp"
#include "recursion/poisson_walk.hpp"
#include "recursion/step_sequence.hpp"

namespace brelvik {

// The part of the mass still in play that one step of the library's trimmed walks may drop, by
// its cut and (at the high end) by the ceiling of the step after it: over the 2n + 1 steps of a
// walk at most 2 (2n + 1) 2^-80 of the result, below 1e-17 for n up to 10^6 and below 1e-16 up
// to 10^7.
inline constexpr long double kTrimShare = 0x1p-80L;

// What a trimmed walk left out, over all its steps.
struct TrimAccount {
  // Sum over the steps of D_m / K_m: the bound on the mass a step removed (D_m) over the mass
  // still in play after it (K_m, a lower bound of it), rounded up. The crossing probability of
  // the removed paths is at most this fraction of the true crossing probability.
  long double relative = 0;
  long long swept = 0;   // count entries that the trimmed walk's steps summed
  long long full = 0;    // count entries that the same steps sum without the trim
  bool stopped = false;  // the walk ended where no constraint ahead could drop any mass

  // A bound on P_true - P for the crossing probability P of the trimmed walk, in exact
  // arithmetic: P_true - P <= relative P_true, so P_true - P <= relative P / (1 - relative).
  long double dropped_bound(long double p) const { return relative * p / (1 - relative); }
};

// The ends of the window, step by step. One object serves one walk of size n.
class WindowTrim {
 public:
  // share: the part of the mass in play that one step may drop (a larger one than the library's
  // lets the tests see the bound at work).
  explicit WindowTrim(int n, long double share = kTrimShare);

  // After a step: the counts lo ... hi are those that may hold mass (Q[lo ... hi], every entry
  // >= 0 and finite), y > 0 the mean number of points still to come. Returns the lowest count to
  // keep, lo <= result <= hi: the counts below it carry at most `share` of the mass still in play,
  // as the weights of the crossing terms measure it. Adds the step's share to the account. Only
  // valid while no upper boundary lies ahead (see window_trim.cpp); the walk decides that.
  int low_end(const long double *q, int lo, int hi, long double y);

  // The trim of a walk after its step s at `place` (binding: where its constraints end; next:
  // the step after it, or null), on the Q that the step wrote, as the single walk and the team
  // both make it. Returns false when no constraint ahead can drop mass: every entry's paths are
  // then past all crossings, and the walk may end. Otherwise, while no upper boundary binds
  // ahead, raises *floor (the lowest count that may hold mass) past the counts that are
  // negligible and sets their entries to 0; while no lower boundary binds ahead (but an upper one
  // does), sets the entries above the highest count to keep to 0 and *ceiling to the highest
  // count whose sum the next step forms (INT_MAX: every count), with the share of what the next
  // step then leaves unformed added to the account after that step (see window_trim.cpp).
  bool after_step(const Binding &binding, const StepPlace &place, const PoissonStep &s,
                  const PoissonStep *next, long double *q, int *floor, int *ceiling);

  TrimAccount &account() { return account_; }
  const TrimAccount &account() const { return account_; }

 private:
  // The mass still in play after a step, K, bounded below by the counts around the peak of
  // Q[k] w_k: *peak, K in units of w_peak (0 when it cannot be bounded), and the counts
  // [*from, *to] that the bound sums.
  long double in_play(const long double *q, int lo, int hi, long double y, int *peak, int *from,
                      int *to);
  int high_end(const long double *q, int lo, int hi, long double y, long double *log_kept);
  int ceiling_after(const long double *q, int lo, int cut, const PoissonStep &next,
                    long double log_kept);

  int n_;
  long double share_;
  int peak_ = 0;  // where the weighted mass peaked at the last step: a start for the next
  // The logarithm of a bound on the weighted mass that the next step leaves unformed above its
  // ceiling (-inf: none), which the account takes over the mass in play after that step.
  long double pending_drop_;
  TrimAccount account_;
};

// A step of a trimmed walk on its floor: the counts below *floor hold no mass (every entry below
// it is 0, and stays 0: counts only grow), so the step neither reads nor forms them and drops
// none of them; and a step of length 0 stops at *highest, the highest count that may hold mass,
// which it cannot raise (it moves no mass: its entries above the highest stay exactly 0, which
// matters in the runs of breakpoints at one point that a form's absent constraints leave, at 0
// and after its range). Updates *highest and, when account is not null, the counts swept (the
// step forms no sum above the ceiling).
inline void lay_on_floor(PoissonStep *s, int floor, int *highest, int ceiling,
                         TrimAccount *account) {
  const int c = s->c, f_prev = s->f_prev;
  s->f = s->f > floor - 1 ? s->f : floor - 1;
  s->f_prev = s->f_prev > floor - 1 ? s->f_prev : floor - 1;
  if (s->x == 0 && s->c > *highest + 1) s->c = *highest + 1;
  *highest = s->c - 1;
  if (account != nullptr) {
    account->full += c - f_prev - 1 > 0 ? c - f_prev - 1 : 0;
    const int top = s->c <= ceiling ? s->c : ceiling + 1;  // the sums the step forms
    account->swept += top - s->f_prev - 1 > 0 ? top - s->f_prev - 1 : 0;
  }
}

}  // namespace brelvik

#endif  // BRELVIK_RECURSION_WINDOW_TRIM_HPP
