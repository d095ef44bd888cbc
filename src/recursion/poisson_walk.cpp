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
// A gap with x above about 708 would give a double e^-x = 0 (or a subnormal) and lose the whole
// mass; such a gap is crossed in equal sub-steps of x <= 700, through which the admissible range
// is F_(m-1) < k < C_m (counts only grow, so a count that is admissible at both ends of the gap
// was admissible inside it), the last one imposing the breakpoint's own range.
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

#include <x86intrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <climits>
#include <memory>
#include <new>
#include <utility>

#include "recursion/window_trim.hpp"
#include "support/interrupt.hpp"
#include "support/threads.hpp"

namespace brelvik {

namespace {

// Three sums run side by side (the x87 stack has eight registers: three sums, the two entries
// of Q that the next row shares with this one, a Poisson term and a product), adding their
// terms in rows of three: a row of three terms loads one Poisson term and one new entry of Q.
constexpr int kSums = 3;
constexpr int kRows = 3;
// Zero entries below Q[0] and below the prefix maxima: a block reads up to kSums - 1 + kRows - 1
// entries past the lowest one its longest sum reads.
constexpr int kPad = kSums + kRows - 2;
// A term at most S / 2^65 cannot change S (see settled()).
constexpr long double kSettle = 0x1p65L;
// Working storage of up to this many long doubles (Q, the prefix maxima and the Poisson terms
// together) is automatic; more is taken from the heap.
constexpr size_t kAutomaticEntries = 3 * 128;
// Largest x of one sub-step across a wide gap: e^-700 is a normal double.
constexpr long double kMaxStep = 700.0L;
// The extended value nearest e.
constexpr long double kE = 2.71828182845904523543L;
// 2 pi as the final factor's Stirling start uses it: the double nearest 6.2831852 (not 2 pi).
constexpr double kTwoPi = 6.2831852;

// ----- The breakpoints -----------------------------------------------------------------------

// A boundary value alone: gaps are differences of values.
struct Value {
  long double t;
  static Value origin() { return {0.0L}; }
  static bool before(Value a, Value b) { return a.t < b.t; }
  static long double gap(Value a, Value b) { return b.t - a.t; }
  long double distance() const { return 1 - t; }
};

// A boundary value with its distance from 1, which is the accurate form in [1/2, 1].
struct ValueAndDistance {
  long double t, c;
  static ValueAndDistance origin() { return {0.0L, 1.0L}; }
  static bool before(ValueAndDistance a, ValueAndDistance b) {
    return a.t >= 0.5L && b.t >= 0.5L ? a.c > b.c : a.t < b.t;
  }
  // b - a for a <= b, from the distances when a (and so b) lies in [1/2, 1].
  static long double gap(ValueAndDistance a, ValueAndDistance b) {
    return a.t >= 0.5L ? a.c - b.c : b.t - a.t;
  }
  long double distance() const { return c; }
};

// Entry i of a boundary list, and the sentinel 1 after entry n.
struct ValueList {
  int n;
  const long double *v;
  Value operator()(int i) const { return Value{i <= n ? v[i] : 1.0L}; }
};
struct ValueAndDistanceList {
  int n;
  const long double *v, *vc;
  ValueAndDistance operator()(int i) const {
    return i <= n ? ValueAndDistance{v[i], vc[i]} : ValueAndDistance{1.0L, 0.0L};
  }
};

// The breakpoints in merged order: t_1 ... t_2n from the two lists, each followed by the
// sentinel (ties: the upper value first), then t_(2n+1), the sentinel again, each with C_m and
// F_m. The merge never reads past a sentinel: once one list is used up (its sentinel included)
// the other supplies the rest, whatever the values.
template <typename List>
class Merge {
 public:
  using Point = decltype(std::declval<const List &>()(0));

  Merge(int n, List lower, List upper) : n_(n), lower_(lower), upper_(upper) {}

  // The next breakpoint; false after the last.
  bool next(Point *t, int *c, int *f) {
    ++m_;
    if (m_ > 2LL * n_ + 1) return false;
    if (m_ == 2LL * n_ + 1) {
      *t = lower_(n_ + 1);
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
      take_lower = Point::before(lower_(i_), upper_(up_ + 1));  // a tie places the upper first
    }
    if (take_lower) {
      *t = lower_(i_);
      *c = i_;
      *f = up_ - 1;
      ++i_;
    } else {
      *t = upper_(up_ + 1);
      *c = i_;
      *f = up_;
      ++up_;
    }
    return true;
  }

 private:
  int n_;
  List lower_, upper_;
  int i_ = 1;        // next lower value to place
  int up_ = 0;       // upper values placed
  long long m_ = 0;  // breakpoints given so far
};

// How the walk crosses the gap to the next breakpoint: `count` equal steps of `x` each, with
// w = e^-x by the double-precision exponential. A gap whose double e^-x is a normal number is
// one step; a wider one is cut into sub-steps of at most kMaxStep. Boundaries in [0, 1] make
// x <= n; the count of sub-steps is taken for at most that width, so that values outside [0, 1]
// (which only the unchecked entries let in) cost no more than n / kMaxStep + 1 of them and the
// count stays within the integer range.
struct GapSteps {
  long long count;
  long double x;
  double w;
};

GapSteps gap_steps(long double x, int n) {
  const double w = std::exp(-static_cast<double>(x));
  if (w >= DBL_MIN || !(x > kMaxStep) || std::isinf(x)) return {1, x, w};
  const long double pieces = ceill(fminl(x, n) / kMaxStep);
  const long double dx = x / pieces;
  return {static_cast<long long>(pieces), dx, std::exp(-static_cast<double>(dx))};
}

// ----- The sums --------------------------------------------------------------------------------

// The state of the walk and the quantities of the current step.
struct Walk {
  long double *q;     // Q[-kPad ... n + 3]; entries at or below the last F_m are 0
  long double *pm;    // pm[j]: a power of two above Q[F_(m-1) + 1 ... j] (see bound_maxima)
  long double *t;     // Poisson terms T[0 ... built - 1] of the current step
  int built = 0;
  long double x = 0;  // the step's Poisson parameter
  long double w = 0;  // e^-x
  int check_from = 0; // first l >= x: from there on T_l no longer grows
  long long *products = nullptr;  // multiply-adds performed, when counted

  // A step that reads Q from `from`, with parameter step_x and e^-x = step_w: no term built yet.
  void begin(long double *from, long double step_x, long double step_w) {
    q = from;
    x = step_x;
    w = step_w;
    built = 0;
    check_from = static_cast<int>(ceill(x));
  }

  // T_l for l = 0 ... last. Each T depends only on the one before it, so the values are the
  // same however far a step builds them.
  void build_terms(int last) {
    if (built == 0) t[built++] = 1;
    for (; built <= last; ++built) t[built] = (t[built - 1] * x) / built;
  }
};

// Whether no later term can change a sum S whose next term is the l-th: bound = T_l * M, M at
// least the largest entry of Q that the rest of the sum reads. Needs l >= x and every term >= 0.
// This is the one stopping rule of the walk: every sum, of a kept count or of a dropped one,
// stops by it.
//
// Why the rule keeps every bit. Let P = fl(T_l * M).
// (1) T_(j+1) <= T_j for every j >= l >= x: T_j x <= T_j j, so fl(T_j x) <= fl(T_j j) <=
//     T_j j (1 + 2^-64) < T_j (j + 1) (when T_j j is subnormal it is a multiple of the
//     smallest subnormal and exact); dividing by j + 1 gives less than T_j, and rounding,
//     being monotone, gives at most T_j.
// (2) Every later term fl(T_j Q[k - j]) <= P, because T_j Q[k - j] <= T_l M exactly and
//     rounding is monotone.
// (3) The test P * 2^65 <= S is exact (a scaling by a power of two, far from overflow). If
//     S > 0 is normal, S lies in [2^e, 2^(e+1)) and the next number above it is S + 2^(e-63);
//     a term p <= P <= S 2^-65 < 2^(e-64) is less than half that spacing. If S is subnormal
//     the next number is S + 2^-16445 and p <= S 2^-65 < 2^-16447. Either way S + p rounds to
//     S under round-to-nearest, and no tie is possible. The spacing below S, halved at a power
//     of two, never matters: the terms are >= 0 and S only grows. S is unchanged, so the same
//     bound holds for the next term, and so on to the end. If S = 0 the test asks P = 0:
//     every later term is then 0 and S stays +0.
// So the sum, and S e^-x, are the bits the full sum gives. A sum that is settled may go on
// adding terms (others in its block are not yet settled): by the same argument they change
// nothing.
inline bool settled(long double bound, long double sum) { return bound * kSettle <= sum; }

// The walk's own bound: pm[j], above every entry of Q[first ... j] (bound_maxima).
struct PrefixBound {
  const long double *pm;
  long double operator()(int j) const { return pm[j]; }
};

// The sums for the counts k0, k0 - 1, k0 - 2, of which the first `count` are written, times
// e^-x, to out[0], out[-1], out[-2] (the others, for counts below the range asked for, are
// formed only to keep the block whole and are dropped). Entries of Q above hi and below lo are 0
// (lo <= hi); the longest sum ends at term k0 - lo. Testing for the end starts at term `hint` (a
// guess from the block above, which costs nothing when wrong); returns the term at which the
// block ended.
//
// Row l adds T_l Q[k0 - i - l] to sum i; row l + 1 reads two of the same entries of Q, so the
// rows are taken three at a time with the two shared entries (q0, q1) carried from one to the
// next: a row loads one term and one entry. The walk's fields (and the bound's) are read into
// locals once, and the block is inlined into each caller, so that the loop keeps them in
// registers (the walk is seen by an observer's masses, which would otherwise make the compiler
// reload them at every row).
//
// bound(j) is at least every entry Q[first ... j] that a sum may still read (PrefixBound: the
// walk's prefix maxima; a member of a team has its own, BlockBound). A larger bound only makes a
// sum stop later, never changes its value.
template <typename Bound>
[[gnu::always_inline]] inline int block(Walk &walk, int k0, int count, long double *out, int lo,
                                        int hi, int hint, const Bound &bound_of) {
  int l = k0 - (kSums - 1) > hi ? k0 - (kSums - 1) - hi : 0;  // earlier terms read zeros
  const int l_first = l;
  const int l_last = k0 - lo;
  int next_test = std::max(hint, walk.check_from);
  long double s0 = 0, s1 = 0, s2 = 0;
  long double *const t = walk.t;
  const long double *const q = walk.q;
  const Bound bound = bound_of;
  int built = walk.built;
  long double q0 = q[k0 - l], q1 = q[k0 - l - 1];
  while (l <= l_last) {
    // The rows' terms and the one the test reads (Walk::build_terms on the local count).
    if (built == 0) t[built++] = 1;
    for (; built <= l + kRows; ++built) t[built] = (t[built - 1] * walk.x) / built;
    const long double *const column = q + (k0 - l);
    long double tl = t[l];
    long double q2 = column[-2];
    s0 += tl * q0;
    s1 += tl * q1;
    s2 += tl * q2;
    tl = t[l + 1];
    q0 = column[-3];
    s0 += tl * q1;
    s1 += tl * q2;
    s2 += tl * q0;
    tl = t[l + 2];
    q1 = column[-4];
    s0 += tl * q2;
    s1 += tl * q0;
    s2 += tl * q1;
    // (q0, q1) now hold Q[k0 - l - 3] and Q[k0 - l - 4], the shared entries of row l + 3.
    l += kRows;
    if (l > l_last || l < next_test) continue;
    next_test = l + kRows;
    const long double tn = t[l];
    const int j = k0 - l;
    if (settled(tn * bound(j), s0) && settled(tn * bound(j - 1), s1) &&
        settled(tn * bound(j - 2), s2)) {
      break;
    }
  }
  walk.built = built;
  if (walk.products != nullptr && l > l_first) *walk.products += kSums * (l - l_first);
  const long double w = walk.w;
  out[0] = s0 * w;
  if (count > 1) out[-1] = s1 * w;
  if (count > 2) out[-2] = s2 * w;
  return l;
}

// The layout of an extended value in memory: 64-bit significand (explicit integer bit), then
// sign and 15-bit biased exponent, then padding.
static_assert(sizeof(long double) == 16, "x86-64 extended format");
constexpr size_t kExponentOffset = 8;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

// For the step that reads Q[first ... c - 1]: pm[j] = 2^(e - 16382) with e the largest biased
// exponent among Q[first ... j] (at least 0), so pm[j] > every Q[i], first <= i <= j: a value
// with biased exponent e is below 2^(e - 16382), a subnormal or 0 (e = 0) below 2^-16382.
// Below first pm is 2^-16382 (those entries of Q are 0). Returns the support [lo, hi] of the
// nonzero entries (lo > hi when there is none). The significands of pm are kIntegerBit from
// the start; only exponents are written, by integer arithmetic on the bytes of Q.
void bound_maxima(Walk &walk, int first, int c, int *lo, int *hi) {
  auto set_exponent = [&](int j, std::uint16_t e) {
    std::memcpy(reinterpret_cast<char *>(walk.pm + j) + kExponentOffset, &e, sizeof e);
  };
  for (int j = first - kPad; j < first; ++j) set_exponent(j, 1);
  *lo = c;
  *hi = first - 1;
  std::uint16_t running = 1;
  for (int j = first; j < c; ++j) {
    const char *bytes = reinterpret_cast<const char *>(walk.q + j);
    std::uint64_t significand;
    std::uint16_t exponent;
    std::memcpy(&significand, bytes, sizeof significand);
    std::memcpy(&exponent, bytes + kExponentOffset, sizeof exponent);
    if (significand != 0) {  // every nonzero value, normal or subnormal, has a nonzero significand
      if (*lo == c) *lo = j;
      *hi = j;
    }
    exponent &= 0x7fff;  // Q >= 0 (+0 included: a sum never becomes -0); drop the sign all the same
    running = std::max<std::uint16_t>(running, exponent + 1);
    set_exponent(j, running);
  }
}

// The masses at counts k >= c of a step over nonnegative terms, formed by blocks of three
// counts k, k + 1, k + 2 before the step replaces any entry of Q.
template <typename Bound>
class BlockMasses final : public MassesAbove {
 public:
  BlockMasses(Walk &walk, int lo, int hi, const Bound &bound)
      : walk_(walk), lo_(lo), hi_(hi), bound_(bound) {}
  long double operator()(int k) override {
    if (!filled_ || k < base_ || k >= base_ + kSums) {
      hint_ = block(walk_, k + kSums - 1, kSums, mass_ + kSums - 1, lo_, hi_, hint_, bound_);
      base_ = k;
      filled_ = true;
    }
    return mass_[k - base_];
  }

 private:
  Walk &walk_;
  int lo_, hi_;
  const Bound &bound_;
  bool filled_ = false;
  int base_ = 0;  // mass_[i] holds the count base_ + i
  int hint_ = 0;  // where the last block ended; the next, three counts up, ends about there
  long double mass_[kSums];
};

// A dropped mass term by term over its full range, the counts f_prev < j < c_prev that may hold
// mass: terms l = max(0, k - c_prev + 1) ... k - f_prev - 1.
long double plain_mass(Walk &walk, int k, int c_prev, int f_prev) {
  walk.build_terms(k - f_prev);
  long double sum = 0;
  const int first = std::max(0, k - c_prev + 1);
  for (int l = first; l <= k - f_prev - 1; ++l) sum += walk.t[l] * walk.q[k - l];
  if (walk.products != nullptr && k - f_prev > first) *walk.products += k - f_prev - first;
  return sum * walk.w;
}

// The masses at counts k >= c, each summed term by term.
class PlainMasses final : public MassesAbove {
 public:
  PlainMasses(Walk &walk, int c_prev, int f_prev)
      : walk_(walk), c_prev_(c_prev), f_prev_(f_prev) {}
  long double operator()(int k) override { return plain_mass(walk_, k, c_prev_, f_prev_); }

 private:
  Walk &walk_;
  int c_prev_, f_prev_;
};

// One step over nonnegative terms: the admissible counts are f < k < c, the sums read Q down to
// index f_prev + 1; an observer also gets the dropped counts, down to f_prev + 1. False when
// every entry the step reads is 0: every later value is then 0 too.
bool fast_step(Walk &walk, const PoissonStep &step, StepObserver *observer) {
  const int c = step.c, f = step.f, f_prev = step.f_prev;
  int lo, hi;
  bound_maxima(walk, f_prev + 1, c, &lo, &hi);
  if (hi < lo) return false;

  walk.built = 0;
  walk.check_from = static_cast<int>(ceill(walk.x));
  if (observer != nullptr) {
    const PrefixBound bound{walk.pm};
    BlockMasses<PrefixBound> masses(walk, lo, hi, bound);
    observer->above(step, masses);
  }
  const int bottom = observer != nullptr ? f_prev : f;  // the sums are for counts above bottom
  int hint = 0;
  for (int k = c - 1; k > bottom; k -= kSums) {
    const int end = block(walk, k, std::min(kSums, k - bottom), walk.q + k, lo, hi, hint,
                          PrefixBound{walk.pm});
    hint = end - kRows;
  }
  return true;
}

// One step term by term over every full range (in place, counts from the top down).
void plain_step(Walk &walk, const PoissonStep &step, StepObserver *observer) {
  const int c = step.c, f = step.f, f_prev = step.f_prev;
  walk.built = 0;
  walk.build_terms(c - f_prev);
  if (observer != nullptr) {
    PlainMasses masses(walk, step.c_prev, f_prev);
    observer->above(step, masses);
  }
  for (int k = c - 1; k > f; --k) {
    long double sum = 0;
    for (int l = 0; l <= k - f_prev - 1; ++l) sum += walk.t[l] * walk.q[k - l];
    if (walk.products != nullptr && k - f_prev > 0) *walk.products += k - f_prev;
    walk.q[k] = sum * walk.w;
  }
  if (observer == nullptr) return;
  for (int k = std::min(f, c - 1); k > f_prev; --k) walk.q[k] = plain_mass(walk, k, step.c_prev, f_prev);
}

// One step of either kind, then the masses left below F_m to the observer; afterwards the
// entries that no later step reads are set to 0.
bool step(Walk &walk, bool ordered, const PoissonStep &s, StepObserver *observer) {
  walk.x = s.x;
  walk.w = s.w;
  if (ordered) {
    if (!fast_step(walk, s, observer)) return false;
  } else {
    plain_step(walk, s, observer);
  }
  if (observer != nullptr) observer->below(s, walk.q);
  for (int j = s.f_prev + 1; j <= s.f; ++j) walk.q[j] = 0;
  return true;
}

// Where the constraints that can still drop mass end, for a trimmed walk: the last breakpoint
// (numbered from 1 in merged order) with an upper boundary that binds, f_m > f_(m-1) at t_m < 1
// (one at t = 1 only restates N(1) = n: the counts below n there have weight 0), and the last
// with a lower boundary that binds, c_m <= n after a gap x > 0 (c_m = n + 1 cannot be reached,
// and after a gap of 0 the step before imposed c_(m-1) <= c_m at the same point). 0: none.
struct Binding {
  long long last_upper = 0;
  long long last_lower = 0;

  void see(long long m, int c, int f, int f_prev, long double x, long double distance, int n) {
    if (f > f_prev && distance > 0) last_upper = m;
    if (c <= n && x > 0) last_lower = m;
  }
};

// The trim after a step of breakpoint m, `last` when it is the breakpoint's last sub-step (the
// last imposes f_m; every sub-step imposes c_m). Returns false when no constraint ahead can drop
// mass: every entry's paths are then past all crossings, and the walk may end. Otherwise, while
// no upper boundary binds ahead, raises *floor (the lowest count that may hold mass) past the
// counts that window_trim.cpp shows negligible and sets their entries to 0.
bool trim_after_step(WindowTrim &trim, const Binding &binding, long long m, bool last,
                     const PoissonStep &s, long double *q, int *floor) {
  const bool upper_ahead = m < binding.last_upper || (m == binding.last_upper && !last);
  const bool lower_ahead = m < binding.last_lower || (m == binding.last_lower && !last);
  if (!upper_ahead && !lower_ahead) return false;
  if (upper_ahead || !(s.y > 0)) return true;
  const int lo = std::max(*floor, s.f + 1), hi = s.c - 1;
  if (hi < lo) return true;
  const int cut = trim.low_end(q, lo, hi, s.y);
  for (int k = lo; k < cut; ++k) q[k] = 0;
  *floor = std::max(*floor, cut);
  return true;
}

// ----- The walk on a team of threads ---------------------------------------------------------
//
// The sums of one step are independent of each other, so a team of threads can share them: the
// admissible counts of each step are cut into contiguous blocks, one per member, and the members
// cross a barrier between steps. Every sum is formed exactly as on one thread (block() with the
// same terms in the same order, stopped by the same rule), so Q, every mass an observer is shown
// and the result are the same bits whatever the team and however the counts are cut.
//
// What changes is where the values live. Q is kept in three arrays, read from one and written
// to the next, in turn: a sum of one block reads entries below the block, which the member below
// would otherwise be replacing, and the third keeps the Q of the step before for member 0 (see
// below). Each member keeps its own bound on Q (BlockBound): the prefix maxima over its own
// block, started from a carry, a power of two above every kept entry below the block, which it
// takes from what the members published about the step before (the largest exponent of each
// block); below its block the carry itself bounds Q. That bound is at least the single walk's, so
// a sum may stop a few terms later, with the same value.
//
// The observer. Member 0 (the calling thread, with the top block) is the only one to call it, in
// the order of the single walk. An observer that uses the masses above C_m through terms of one
// count each (AboveTerms: the crossing probability) has those terms formed ahead during the step,
// as many as the sum of two steps before used and a few more, in runs of at least kAheadRun
// (member 0 first: the usual twenty or so are all its own); at the start of the next step,
// after the barrier, member 0 hands them to the observer's sum, which forms any further term
// itself from the Q that the step read (still intact in its array: the step after writes the
// third), then shows the masses below. Each term depends on its count alone, so the sum is the
// bits of the single walk's, however many were formed ahead and by whom. Another observer is
// called by member 0 alone: above() of a step before its sums, below() of it after the barrier
// that ends it. The masses below come from a copy of the masses at or below F_m that the members
// owning them make before they clear those entries.
//
// Nothing is locked: between two barriers each member writes only its own block of the new Q,
// its own copy of the masses below, its own terms ahead, its own published record and (the
// member with the lowest block) the entries below every block, while everyone reads only the
// older arrays of Q and the records of the step before. The records, the copies and the terms
// ahead alternate between two sets. The barrier is the records themselves (StampBarrier): a
// member ends its step by writing its record and the stamp beside it, and waits until it has
// seen every other member's stamp, which leaves their records in its cache for the next step.
//
// Time, not bits, decides the rest: the blocks are sized from the time per count that each
// member measured in the steps before and its time for other work (member 0's observer, every
// member's terms ahead), so that every member should reach the barrier together; a step is cut
// only so far as each member gets kMinCountsPerMember counts, and a team that the system stalls
// halves (see kStallWait).

// A step is cut among members only so far as each gets this many counts (and so has
// sums enough to pay for the barrier). Measured on one p-value (s = 1, n lambda = 6) for n from
// 1000 to 2 10^4 on 2, 4 and 8 threads: 56 as fast as 64 or faster at every size (8 threads
// at n = 3 10^4: 4 % faster, the band of some 480 counts then giving all 8 members a block).
constexpr int kMinCountsPerMember = 56;
// A member's prefix maxima are formed again only when its block starts more than this many counts
// below them (the cut moves each boundary by a cache line or so from one step to the next).
constexpr int kLooseCounts = 16;

// The bound of a member: its own prefix maxima over its block [a, b), started from the carry,
// and the carry below a.
struct BlockBound {
  const long double *local;  // local[j - a]: above Q[a ... j], for a <= j < b
  int a;
  int split;                 // from here on local is at least below (it is nondecreasing)
  long double below;         // above every entry of Q[first ... a - 1]
  long double operator()(int j) const { return j >= split ? local[j - a] : below; }
};

// The bound of a member whose prefix maxima local[0 ...] cover a ... b - 1, with the carry
// `below` under them: max(local, below), which is below up to the first entry of local that
// reaches it and local from there (local is nondecreasing), found by bisection.
BlockBound make_bound(const long double *local, int a, int b, long double below) {
  int lo = a, hi = b;  // the first j in [a, b) with local[j - a] >= below, or b
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (local[mid - a] >= below) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return BlockBound{local, a, lo, below};
}

// The sums of a member's block [a, b) of counts, from the top down, into out[a ... b - 1]. Apart
// from the member's loop, whose many live values would leave the sums fewer registers.
[[gnu::noinline]] void sweep(Walk &walk, int a, int b, long double *out, int lo, int hi,
                             const BlockBound &bound) {
  int hint = 0;
  for (int k = b - 1; k >= a; k -= kSums) {
    const int end = block(walk, k, std::min(kSums, k - a + 1), out + k, lo, hi, hint, bound);
    hint = end - kRows;
  }
}

// What a member publishes about its block of a step, for the step after it.
struct BlockRecord {
  int a = 0, b = 0;                // the block [a, b) of counts it wrote (a = b: none)
  int lo = INT_MAX, hi = INT_MIN;  // the nonzero kept entries (above F_m) among them
  std::uint16_t top = 1;           // 1 + the largest biased exponent among those, at least 1
  // For the cut of the next step, each smoothed over the last steps (0 before the member has
  // measured it): the member's counts per tick of its sweep, its time per term ahead and
  // (member 0) its observer's time per step, in ticks (see ticks()).
  double rate = 0;
  double term_ticks = 0;
  double observer_ticks = 0;
  // Member 0, with an observer whose masses above are terms: how many terms its latest sum used.
  int used = 0;
};

// A member's record with the stamp of the step that wrote it, alone on a cache line: the others
// wait on the stamp (StampBarrier) and so find the record in their caches once they pass.
struct alignas(64) RecordSlot {
  BlockRecord record;
  std::atomic<std::uint32_t> stamp{0};
};
static_assert(sizeof(RecordSlot) == 64, "a record and its stamp on one line");

// The records of one set, as the members read them: before[i] is member i's.
struct RecordSet {
  const RecordSlot *slots;
  const BlockRecord &operator[](int i) const { return slots[i].record; }
};

// The power of two 2^(e - 16383), as bound_maxima writes its bounds: e the biased exponent.
long double power_of_exponent(std::uint16_t e) {
  long double v = 0;
  std::memcpy(&v, &kIntegerBit, sizeof kIntegerBit);
  std::memcpy(reinterpret_cast<char *>(&v) + kExponentOffset, &e, sizeof e);
  return v;
}

std::uint16_t biased_exponent(const long double *v, bool *nonzero) {
  const char *bytes = reinterpret_cast<const char *>(v);
  std::uint64_t significand;
  std::uint16_t exponent;
  std::memcpy(&significand, bytes, sizeof significand);
  std::memcpy(&exponent, bytes + kExponentOffset, sizeof exponent);
  *nonzero = significand != 0;
  return exponent & 0x7fff;
}

// The block [a, b) of member `member` for a step whose sums are for the counts bottom < k < c,
// among `active` members (member 0 the top block, member active - 1 the lowest; members at or
// above active have none). The blocks are sized so that every active member should take the same
// time, from the times per count that they measured in the steps before (a member that has none
// yet is taken at the mean of the others) and their times for other work, which make their
// blocks smaller. Every member computes the cut from the same records, in the same order, so the
// blocks of a step tile the counts exactly.
template <typename Before, typename Extra>
void block_of(int member, int active, int bottom, int c, const Before &before,
              const Extra &extra_ticks, int *a, int *b) {
  const int range = std::max(0, c - 1 - bottom);
  if (member >= active) {
    *a = *b = c;
    return;
  }
  if (active == 1) {
    *a = bottom + 1;
    *b = c;
    return;
  }
  double known = 0;
  int measured = 0;
  for (int i = 0; i < active; ++i) {
    if (before[i].rate > 0) {
      known += before[i].rate;
      ++measured;
    }
  }
  const double mean = measured > 0 ? known / measured : 1.0;
  auto rate = [&](int i) { return before[i].rate > 0 ? before[i].rate : mean; };
  // Every member's time is tau: member i takes r_i (tau - e_i) counts, r_i its rate and e_i its
  // other work (counted as at most the whole range).
  auto extra = [&](int i) { return std::min(extra_ticks(i) * rate(i), 1.0 * range); };
  double rates = 0, others = 0;
  for (int i = 0; i < active; ++i) {
    rates += rate(i);
    others += extra(i);
  }
  const double tau = (range + others) / rates;
  // The blocks from the lowest (member active - 1) up, by rounding the running total.
  double total = 0;
  int start = bottom + 1;
  for (int i = active - 1; i >= 0; --i) {
    const double size = std::max(0.0, tau * rate(i) - extra(i));
    total += size;
    int end = i == 0 ? c : bottom + 1 + static_cast<int>(std::clamp(total + 0.5, 0.0, 1.0 * range));
    if (i != 0) end = std::min(c, (end + 2) & ~3);  // on a cache line boundary (4 entries a line)
    if (i == member) {
      *a = start;
      *b = std::max(start, end);
      return;
    }
    start = std::max(start, end);
  }
}

// A team shrinks when the system stalls it. Member 0 counts the time it spends in waits longer
// than kStallWait (far longer than the unevenness of a step's shares: another member was off its
// core, preempted by other work on the machine); when such waits take more than kStallShare of
// the time in kStalledWindows windows of kWindowSteps steps in a row, the team halves, and the
// members that leave give their cores back. The cut of the counts, and so nothing of the result,
// depends on it.
constexpr int kWindowSteps = 1024;
constexpr std::chrono::microseconds kStallWait{200};
constexpr double kStallShare = 0.5;
constexpr int kStalledWindows = 3;
// The clock of the cut: the processor's time-stamp counter, whose readings cost less than half
// of steady_clock's (some 8 ns against 20 here, and a member takes several a step). Only ratios of
// its intervals size the blocks, and a counter that disagrees between cores (a thread moved in
// the middle of an interval) only gives a poor cut, never other bits; waits, which decide
// whether the team shrinks, are timed by steady_clock.
inline double ticks() { return static_cast<double>(__rdtsc()); }

// The weight of the latest step in the smoothed times that size the blocks.
constexpr double kSmoothing = 0.125;

// A smoothed time and its sample of this step; a sample more than twice the running value (the
// system interrupted the work) counts as twice.
void smooth(double *value, double sample) {
  sample = std::max(sample, 0.0);  // cores whose counters disagree
  *value = *value > 0 ? *value + kSmoothing * (std::min(sample, 2 * *value) - *value) : sample;
}
// The most terms above C_m that the team forms ahead for one step (a sum that needs more forms
// the rest itself).
constexpr int kAheadMax = 1024;
// The shortest run of terms ahead that a member forms. The masses above C_m read the top entries
// of Q, which member 0 wrote in the step before: another member pays for moving those lines to
// its core, and for the first mass of its run (a block of three sums, Poisson terms built
// further than its sweep needed), some 400 ns a step in all, about what a run of four terms costs
// member 0. Measured at n = 3 10^4 and 10^5, s = 1 and 2, on 8 threads: runs of at least 20
// (member 0 alone, for the usual twenty terms or so) made a step 10 % faster than equal runs on
// every member, and 32 as fast; the runs are split only for the longer sums of wide gaps.
constexpr int kAheadRun = 32;
// How far below the highest nonzero entry of Q a member asks for the lines that its terms ahead
// read, before it forms them (a mass above C_m settles within a few tens of terms).
constexpr int kAheadReach = 32;

// A bound on every entry of Q: a power of two above the largest kept entry of every block.
struct FlatBound {
  long double value;
  long double operator()(int) const { return value; }
};

template <typename List>
struct TeamWalk {
  int n;
  List lower, upper;
  StepExp exponential;
  StepObserver *observer;
  int window;
  long double *q[3];     // Q[-kPad ... n + 3] each; q[i] points at index 0
  long double *side[2];  // the masses at or below F_m of a step, when observed
  AboveTerms *split;     // the observer's masses above as terms, or null
  AboveTerms::Term *ahead[2];  // the terms above C_m of a step formed ahead, kAheadMax each
  int terms_ahead;       // at most this many ahead (tests), or 0
  int ahead_run;         // the shortest run of terms ahead of one member
  long double *locals;   // each member's prefix maxima, window + 2 entries
  long double *terms;    // each member's Poisson terms
  size_t terms_first, terms_other;  // member 0's and the others' room for terms
  RecordSlot *records;   // records[i * team + member]: the two sets, in turn
  StampBarrier *barrier;
  int team = 1;
  // The team after the barrier that ends a step, which member 0 writes during the step into the
  // set the step writes (as the records). Atomic because a member that leaves the team reads it
  // after its last barrier, with no barrier between that read and member 0's writes two steps
  // later; on a cache line of its own, as the fields above are read at every step.
  alignas(64) std::atomic<int> team_next[2] = {0, 0};
  alignas(64) std::atomic<long long> products{0};
  bool counting;
  long double result = 0;
  int min_counts;        // counts per member below which a step is not cut further
  long long shrink_at;   // the step at which member 0 halves the team (tests), or -1

  void member(int w);
};

template <typename List>
void TeamWalk<List>::member(int w) {
  using Point = typename Merge<List>::Point;
  using Clock = std::chrono::steady_clock;
  const long double nl = n;
  Walk walk;
  walk.t = terms + (w == 0 ? 0 : terms_first + (w - 1) * terms_other);
  long long counted = 0;
  walk.products = counting ? &counted : nullptr;
  long double *const local = locals + static_cast<size_t>(w) * (window + 2);
  // The lowest index of each array of Q that may hold a nonzero value.
  int low[3] = {0, n + 8, n + 8};
  int cur = 0;              // the set of records (and copies) that describes Q before the step
  int qc = 0;               // the array that holds Q before the step
  int members = team;       // the team now
  int writers = team;       // the members that wrote records[cur]
  // Member 0 with an observer: the step whose masses below (and, with terms, above) are still
  // to be shown, with what its terms above need: the counts formed ahead from `ahead_first`, and
  // for the others the array of Q before that step, its support and a bound on it.
  PoissonStep pending{};
  bool has_pending = false;
  int ahead_first = 0, ahead_count = 0, pending_q = 0, pending_lo = 0, pending_hi = 0;
  long double pending_bound = 0;
  int used = 0;             // terms the latest sum above used
  bool local_valid = false; // local holds prefix maxima of Q[local_a ... local_b - 1]
  // Smoothed times of a count of the member's sweep, of a term ahead and (member 0) of the
  // observer per step (see BlockRecord), in ticks.
  double count_ticks = 0, term_ticks = 0, observer_ticks = 0;
  int local_a = 0, local_b = 0;
  // Member 0: the window over which stalls are judged, the long waits in it, and how many
  // windows in a row were stalled.
  int window_steps = 0;
  double stalled_ns = 0;
  int stalled_windows = 0;
  Clock::time_point window_start = Clock::now();
  long long steps_done = 0;

  // Member 0: shows the observer the pending step, in the order of the walk alone: its masses
  // above (from the terms formed ahead, then any others from the array of Q that the step read,
  // which no member has written since), then those below, copied into side[cur].
  auto show_pending = [&] {
    const double asked = ticks();
    if (split != nullptr) {
      // Terms written by other members: their lines are asked for all at once.
      for (int i = 0; i < ahead_count; i += 2) __builtin_prefetch(ahead[cur] + i);
      struct Terms final : AboveTerms::Source {
        AboveTerms &split;
        const PoissonStep &step;
        const AboveTerms::Term *ahead;
        int first, count;
        BlockMasses<FlatBound> masses;
        Terms(AboveTerms &split, const PoissonStep &step, const AboveTerms::Term *ahead,
              int first, int count, Walk &walk, int lo, int hi, const FlatBound &bound)
            : split(split), step(step), ahead(ahead), first(first), count(count),
              masses(walk, lo, hi, bound) {}
        AboveTerms::Term operator()(int k) override {
          if (k >= first && k - first < count) return ahead[k - first];
          return split.term(step, k, masses(k));
        }
      };
      walk.begin(q[pending_q], pending.x, pending.w);
      const FlatBound bound{pending_bound};
      Terms source(*split, pending, ahead[cur], ahead_first, ahead_count, walk, pending_lo,
                   pending_hi, bound);
      used = split->add(pending, source);
    }
    observer->below(pending, side[cur]);
    has_pending = false;
    if (split != nullptr) {
      smooth(&observer_ticks, ticks() - asked);
    }
  };

  Merge<List> breakpoints(n, lower, upper);
  Point prev = Point::origin(), at;
  long double y_prev = nl;
  int f_prev = -1, c_prev = 1;
  int c, f;
  bool alive = true, retired = false;
  while (alive && !retired && breakpoints.next(&at, &c, &f)) {
    const GapSteps gap = gap_steps(nl * Point::gap(prev, at), n);
    const long double wx = exponential == StepExp::kDouble ? static_cast<long double>(gap.w)
                                                           : expl(-gap.x);
    const long double y = observer != nullptr ? nl * at.distance() : 0.0L;
    for (long long piece = 1; piece <= gap.count; ++piece) {
      const bool last = piece == gap.count;
      const PoissonStep s{gap.x, wx, last ? y : fmaxl(y_prev - piece * gap.x, y),
                          c,     last ? f : f_prev,
                          piece == 1 ? c_prev : c, f_prev};
      const RecordSet before{records + static_cast<size_t>(cur) * team};
      if (has_pending) show_pending();  // member 0 with an observer: the step before
      int lo = INT_MAX, hi = INT_MIN;
      std::uint16_t top = 1;  // above every kept entry of Q
      for (int i = 0; i < writers; ++i) {
        lo = std::min(lo, before[i].lo);
        hi = std::max(hi, before[i].hi);
        if (before[i].a < before[i].b) top = std::max(top, before[i].top);
      }
      if (hi < lo) {  // every entry is 0: so is every later value (as fast_step)
        alive = false;
        break;
      }
      const int bottom = observer != nullptr ? s.f_prev : s.f;  // sums for counts above bottom
      const int range = std::max(0, s.c - 1 - bottom);
      const int active = std::clamp(range / min_counts, 1, members);
      // The terms above C_m, formed ahead of the sum that member 0 makes of them at the start of
      // the next step: as many as the sum of two steps before used (the gaps of the lower and the
      // upper boundaries alternate, and with them the length of the sum) and a few more, in equal
      // runs of at least ahead_run among the active members from member 0 on, each mass against a
      // bound on the whole of Q (which only makes its sum stop later, with the same value).
      int first = 0, count = 0, share = 0;
      if (split != nullptr) {
        int last;
        split->counts(s, &first, &last);
        const int want = std::min(kAheadMax, before[0].used + before[0].used / 16 + 2);
        const int upto = std::min(last, first + (terms_ahead > 0 ? terms_ahead : want) - 1);
        count = std::max(0, upto - first + 1);
        share = std::max((count + active - 1) / active, ahead_run);
      }
      auto terms_of = [&](int i) { return std::clamp(count - i * share, 0, share); };
      auto extra_ticks = [&](int i) {
        return (i == 0 ? before[0].observer_ticks : 0.0) + terms_of(i) * before[i].term_ticks;
      };
      int a = s.c, b = s.c;
      block_of(w, active, bottom, s.c, before, extra_ticks, &a, &b);
      const int nxt = 1 - cur;
      const int qn = qc == 2 ? 0 : qc + 1;
      // The entries of Q that the sweep reads first were written in the step before, some by
      // other members (the cut moves by a line or so from step to step): asked for all at once
      // here, their transfers overlap one another and the setup below instead of stalling the
      // sweep one line at a time as it meets them.
      for (int j = (b - 1) & ~3; j >= a; j -= 4) __builtin_prefetch(q[qc] + j);
      if (w < active && w > 0 && terms_of(w) > 0) {
        // The same for the top entries that the member's terms ahead read, which member 0 wrote.
        for (int j = hi & ~3; j >= std::max(lo, hi - kAheadReach); j -= 4) {
          __builtin_prefetch(q[qc] + j);
        }
      }
      BlockRecord mine;
      mine.a = a;
      mine.b = b;
      walk.begin(q[qc], s.x, s.w);
      if (a < b || (w == 0 && observer != nullptr && split == nullptr)) {
        // The member's bound (see BlockBound): its own prefix maxima from local_a up, which the
        // step before left (over the block it wrote) or which are formed here, extended over
        // entries above them that the block now also covers; below local_a, the carry. A block
        // that starts a little below local_a keeps them: the carry covers the blocks that began
        // below local_a in the step before, the one that ended there among them, so it bounds
        // the few counts of the block under local_a too.
        if (!local_valid || a < local_a - kLooseCounts || b - local_a > window + 2) {
          local_a = local_b = a;
          local_valid = true;
        }
        if (b > local_b) {
          std::uint16_t running = 1;
          if (local_b > local_a) {
            std::memcpy(&running, reinterpret_cast<const char *>(local + (local_b - 1 - local_a)) +
                                      kExponentOffset, sizeof running);
          }
          for (int j = local_b; j < b; ++j) {
            bool nonzero;
            running = std::max<std::uint16_t>(running, biased_exponent(q[qc] + j, &nonzero) + 1);
            std::memcpy(reinterpret_cast<char *>(local + (j - local_a)) + kExponentOffset,
                        &running, sizeof running);
          }
          local_b = b;
        }
        std::uint16_t carry = 1;
        for (int i = 0; i < writers; ++i) {
          if (before[i].a < before[i].b && before[i].a < local_a) {
            carry = std::max(carry, before[i].top);
          }
        }
        const BlockBound bound = make_bound(local, local_a, local_b, power_of_exponent(carry));
        if (w == 0 && observer != nullptr && split == nullptr) {
          BlockMasses<BlockBound> masses(walk, lo, hi, bound);
          const double asked = ticks();
          observer->above(s, masses);
          smooth(&observer_ticks, ticks() - asked);
        }
        const double swept_from = ticks();
        sweep(walk, a, b, q[qn], lo, hi, bound);
        if (b - a >= 8) smooth(&count_ticks, (ticks() - swept_from) / (b - a));
        if (observer != nullptr) {  // the masses at or below F_m leave Q for the copy
          for (int j = a; j < std::min(b, std::min(s.f, s.c - 1) + 1); ++j) {
            side[nxt][j] = q[qn][j];
            q[qn][j] = 0;
          }
        }
        // What the block wrote, for the others and for this member's next bound: the support
        // and the largest exponent of its kept entries (above F_m), and their prefix maxima
        // from a (the entries at or below F_m are 0 in the new Q).
        std::uint16_t running = 1;
        for (int j = a; j < b; ++j) {
          if (j > s.f) {
            bool nonzero;
            const std::uint16_t e = biased_exponent(q[qn] + j, &nonzero);
            if (nonzero) {
              mine.lo = std::min(mine.lo, j);
              mine.hi = j;
            }
            running = std::max<std::uint16_t>(running, e + 1);
          }
          std::memcpy(reinterpret_cast<char *>(local + (j - a)) + kExponentOffset, &running,
                      sizeof running);
        }
        mine.top = running;
        local_a = a;
        local_b = b;
        local_valid = a < b;
      } else {
        local_valid = false;
      }
      if (w < active && terms_of(w) > 0) {  // this member's run of the terms ahead
        const double from_time = ticks();
        const FlatBound bound{power_of_exponent(top)};
        BlockMasses<FlatBound> masses(walk, lo, hi, bound);
        const int from = first + w * share, to = from + terms_of(w);
        for (int k = from; k < to; ++k) ahead[nxt][k - first] = split->term(s, k, masses(k));
        smooth(&term_ticks, (ticks() - from_time) / (to - from));
      }
      if (w == active - 1) {  // the lowest block: clear what the array holds below every block
        for (int j = std::max(0, low[qn]); j <= bottom; ++j) q[qn][j] = 0;
      }
      low[qn] = s.f + 1;
      mine.rate = count_ticks > 0 ? 1 / count_ticks : 0;
      mine.term_ticks = term_ticks;
      mine.observer_ticks = observer_ticks;
      mine.used = used;
      if (w == 0) {
        bool shrink = false;
        if (steps_done == shrink_at && members > 1) {
          shrink = true;
        } else if (++window_steps == kWindowSteps) {
          const Clock::time_point now = Clock::now();
          const double wall = std::chrono::duration<double, std::nano>(now - window_start).count();
          stalled_windows = stalled_ns > kStallShare * wall ? stalled_windows + 1 : 0;
          if (stalled_windows == kStalledWindows && members > 1) {
            shrink = true;
            stalled_windows = 0;
          }
          window_steps = 0;
          stalled_ns = 0;
          window_start = now;
        }
        const int next = shrink ? (members + 1) / 2 : members;
        // Stored only when it changes, so that the others keep the line in their caches.
        if (team_next[nxt].load(std::memory_order_relaxed) != next) {
          team_next[nxt].store(next, std::memory_order_relaxed);
        }
      }
      // The record, then the stamp that ends the step (steps_done + 1: generations start at 1,
      // the stamps at 0; the count of steps stays far below 2^32).
      RecordSlot *const set = records + static_cast<size_t>(nxt) * team;
      set[w].record = mine;
      const auto generation = static_cast<std::uint32_t>(steps_done + 1);
      barrier->post(set[w].stamp, generation);
      auto stamp_of = [set](int i) -> std::atomic<std::uint32_t> & { return set[i].stamp; };
      if (w == 0) {
        const Clock::time_point waited_from = Clock::now();
        barrier->wait(w, members, generation, stamp_of);
        const std::chrono::duration<double, std::nano> waited = Clock::now() - waited_from;
        if (waited > kStallWait) stalled_ns += waited.count();
      } else {
        barrier->wait(w, members, generation, stamp_of);
      }
      if (w == 0 && observer != nullptr) {
        pending = s;
        has_pending = true;
        ahead_first = first;
        ahead_count = count;
        pending_q = qc;
        pending_lo = lo;
        pending_hi = hi;
        pending_bound = power_of_exponent(top);
      }
      cur = nxt;
      qc = qn;
      writers = members;
      ++steps_done;
      const int next = team_next[cur].load(std::memory_order_relaxed);
      if (next != members) {  // the barrier made member 0's change visible to every member
        members = next;
        if (w >= members) {
          retired = true;
          break;
        }
      }
    }
    prev = at;
    y_prev = y;
    f_prev = f;
    c_prev = c;
  }
  if (has_pending) show_pending();
  if (counting) products.fetch_add(counted, std::memory_order_relaxed);
  if (w == 0) result = alive ? q[qc][n] : 0.0L;
}

// The walk on a team of up to `threads` members (see the top of this part); window and the
// order of the breakpoints as run() found them. False, with nothing computed, when the team's
// working storage cannot be obtained: the walk then runs on the calling thread, whose storage is
// smaller (and which reports if it cannot have its own either).
template <typename List>
bool run_team_walk(int n, List lower, List upper, StepExp exponential, StepObserver *observer,
                   long long *products, int window, int threads, int min_counts,
                   long long shrink_at, int terms_ahead, int ahead_run, int *team_used,
                   long double *result) {
  // Each array of Q starts on a cache line (and its count 0 with it, after the kPad = 4 zero
  // entries of 16 bytes), so that blocks cut on multiples of four counts share no line.
  static_assert(kPad * sizeof(long double) == 64, "count 0 starts a cache line");
  const size_t entries = (kPad + static_cast<size_t>(n) + 4 + 3) & ~size_t{3};
  AboveTerms *const split = observer != nullptr ? observer->above_terms() : nullptr;
  // Member 0 forms any mass above C_m (up to count n); the others, with terms ahead, the masses
  // of at most kAheadMax counts from C_m, whose longest sum is at most the window plus that.
  const size_t terms_first = static_cast<size_t>(observer != nullptr ? n + 4 : window) + 2;
  const size_t terms_other =
      static_cast<size_t>(window) + 2 + (split != nullptr ? kAheadMax + 8 : 0);
  const size_t local = static_cast<size_t>(window) + 2;
  const size_t sides = observer != nullptr ? 2 * (static_cast<size_t>(n) + 4) : 0;
  const size_t total = 3 * entries + sides + threads * local + terms_first +
                       (threads - 1) * terms_other;
  const size_t bytes = (total * sizeof(long double) + 63) & ~size_t{63};
  long double *heap = static_cast<long double *>(std::aligned_alloc(64, bytes));
  AboveTerms::Term *ahead =
      split != nullptr ? new (std::nothrow) AboveTerms::Term[2 * kAheadMax] : nullptr;
  RecordSlot *records = new (std::nothrow) RecordSlot[2 * static_cast<size_t>(threads)];
  StampBarrier barrier(threads <= available_cores());
  auto release = [&] {
    std::free(heap);
    delete[] records;
    delete[] ahead;
  };
  if (heap == nullptr || records == nullptr || (split != nullptr && ahead == nullptr)) {
    release();
    return false;
  }
  TeamWalk<List> tw;
  tw.n = n;
  tw.lower = lower;
  tw.upper = upper;
  tw.exponential = exponential;
  tw.observer = observer;
  tw.window = window;
  for (size_t j = 0; j < 3 * entries; ++j) heap[j] = 0;
  tw.q[0] = heap + kPad;
  tw.q[1] = heap + entries + kPad;
  tw.q[2] = heap + 2 * entries + kPad;
  tw.q[0][0] = 1;
  tw.split = split;
  tw.ahead[0] = ahead;
  tw.ahead[1] = ahead != nullptr ? ahead + kAheadMax : nullptr;
  tw.terms_ahead = terms_ahead;
  tw.ahead_run = ahead_run > 0 ? ahead_run : kAheadRun;
  long double *rest = heap + 3 * entries;
  tw.side[0] = observer != nullptr ? rest : nullptr;
  tw.side[1] = observer != nullptr ? rest + static_cast<size_t>(n) + 4 : nullptr;
  rest += sides;
  tw.locals = rest;
  for (size_t j = 0; j < threads * local; ++j) {
    std::memcpy(rest + j, &kIntegerBit, sizeof kIntegerBit);  // only exponents are written
  }
  rest += threads * local;
  tw.terms = rest;
  tw.terms_first = terms_first;
  tw.terms_other = terms_other;
  tw.records = records;
  tw.counting = products != nullptr;
  tw.min_counts = min_counts;
  tw.shrink_at = shrink_at;
  tw.barrier = &barrier;
  auto ready = [&](int team) {
    tw.team = team;
    tw.team_next[0].store(team, std::memory_order_relaxed);
    tw.team_next[1].store(team, std::memory_order_relaxed);
    // Q before the first step is 1 at count 0: the record of a block [0, 1).
    records[0].record.a = 0;
    records[0].record.b = 1;
    records[0].record.lo = records[0].record.hi = 0;
    records[0].record.top = 16383 + 1;
  };
  auto body = [&](int w, int) { tw.member(w); };
  const int team = run_team(threads, ready, body);
  if (team_used != nullptr) *team_used = team;

  if (products != nullptr) *products = tw.products.load();
  *result = tw.result;
  release();
  return true;
}

template <typename List>
long double run(const char *routine, int n, List lower, List upper, StepExp exponential,
                StepObserver *observer, long long *products, WindowTrim *trim,
                const WalkThreads &threads) {
  using Point = typename Merge<List>::Point;
  const long double nl = n;

  // First pass over the breakpoints: the widest window, which sizes the Poisson terms, whether
  // the breakpoints rise from 0 to 1 (0 <= x <= n at every step), and for a trim where the
  // binding constraints end.
  int window = 0;
  bool ordered = true;
  Binding binding;
  {
    Merge<List> pass(n, lower, upper);
    Point at, prev = Point::origin();
    int c, f, f_prev = -1;
    long long m = 0;
    while (pass.next(&at, &c, &f)) {
      window = std::max(window, c - f_prev);
      const long double x = nl * Point::gap(prev, at);
      ordered = ordered && x >= 0 && x <= nl;
      binding.see(++m, c, f, f_prev, x, at.distance(), n);
      prev = at;
      f_prev = f;
    }
  }
  // The trim rests on nonnegative terms, like the fast steps.
  if (!ordered) trim = nullptr;

  const int min_counts = threads.min_counts > 0 ? threads.min_counts : kMinCountsPerMember;
  if (threads.team_used != nullptr) *threads.team_used = 1;
  // The team walk has no trim: a trimmed walk runs on the calling thread alone.
  if (threads.threads > 1 && ordered && trim == nullptr) {
    const int team = std::min(threads.threads, window / min_counts);
    long double result;
    if (team > 1 && run_team_walk(n, lower, upper, exponential, observer, products, window,
                                  team, min_counts, threads.shrink_at, threads.terms_ahead,
                                  threads.ahead_run, threads.team_used, &result)) {
      return result;
    }
  }

  const size_t entries = kPad + static_cast<size_t>(n) + 4;
  const size_t terms =
      (observer != nullptr ? static_cast<size_t>(n) + 4 : static_cast<size_t>(window)) + 2;
  const size_t total = 2 * entries + terms;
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
  walk.products = products;
  for (size_t j = 0; j < entries; ++j) base[j] = 0;
  walk.q[0] = 1;
  for (size_t j = 0; j < entries; ++j) {
    std::memcpy(base + entries + j, &kIntegerBit, sizeof kIntegerBit);  // see bound_maxima
  }

  Merge<List> breakpoints(n, lower, upper);
  Point prev = Point::origin(), at;
  long double y_prev = nl;
  int f_prev = -1, c_prev = 1;
  int c, f;
  bool alive = true;
  // With a trim: the lowest count that may hold mass (every entry below it is 0, and stays 0:
  // counts only grow), which the steps take as a floor under their window; and the highest,
  // which a step of length 0 cannot raise (it moves no mass: its entries above the highest stay
  // exactly 0, so the step stops there, which matters in the runs of breakpoints at one point
  // that a form's absent constraints leave, at 0 and after its range).
  int floor = 0;
  int top = 0;
  long long m = 0;
  while (alive && breakpoints.next(&at, &c, &f)) {
    ++m;
    if (interrupted()) {
      std::free(heap);
      return report_interrupted(routine);
    }
    const GapSteps gap = gap_steps(nl * Point::gap(prev, at), n);
    const long double w = exponential == StepExp::kDouble ? static_cast<long double>(gap.w)
                                                          : expl(-gap.x);
    const long double y =
        observer != nullptr || trim != nullptr ? nl * at.distance() : 0.0L;
    for (long long piece = 1; alive && piece <= gap.count; ++piece) {
      const bool last = piece == gap.count;
      PoissonStep s{gap.x,  w, last ? y : fmaxl(y_prev - piece * gap.x, y),
                    c,      last ? f : f_prev,
                    piece == 1 ? c_prev : c, f_prev};
      if (trim != nullptr) {
        // The counts below the floor hold no mass: the step neither reads nor forms them, and
        // drops none of them.
        s.f = std::max(s.f, floor - 1);
        s.f_prev = std::max(s.f_prev, floor - 1);
        s.c = s.x == 0 ? std::min(s.c, top + 1) : s.c;
        top = s.c - 1;
        TrimAccount &account = trim->account();
        account.full += std::max(0, c - f_prev - 1);
        account.swept += std::max(0, s.c - s.f_prev - 1);
      }
      alive = step(walk, ordered, s, observer);
      if (alive && trim != nullptr &&
          !trim_after_step(*trim, binding, m, last, s, walk.q, &floor)) {
        trim->account().stopped = true;
        alive = false;
      }
    }
    prev = at;
    y_prev = y;
    f_prev = f;
    c_prev = c;
  }
  // The steps a stopped walk did not take, as the walk without the trim would have taken them.
  if (trim != nullptr && trim->account().stopped) {
    while (breakpoints.next(&at, &c, &f)) {
      const GapSteps gap = gap_steps(nl * Point::gap(prev, at), n);
      trim->account().full += gap.count * std::max(0, c - f_prev - 1);
      prev = at;
      f_prev = f;
    }
  }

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
  if (points.lower_c != nullptr && points.upper_c != nullptr) {
    return run(routine, n, ValueAndDistanceList{n, points.lower, points.lower_c},
               ValueAndDistanceList{n, points.upper, points.upper_c}, exponential, observer,
               products, trim, threads);
  }
  return run(routine, n, ValueList{n, points.lower}, ValueList{n, points.upper}, exponential,
             observer, products, trim, threads);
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
