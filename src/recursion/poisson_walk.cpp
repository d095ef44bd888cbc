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

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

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

// The sums for the counts k0, k0 - 1, k0 - 2, of which the first `count` are written, times
// e^-x, to out[0], out[-1], out[-2] (the others, for counts below the range asked for, are
// formed only to keep the block whole and are dropped). Entries of Q above hi and below lo are 0
// (lo <= hi); the longest sum ends at term k0 - lo. Testing for the end starts at term `hint` (a
// guess from the block above, which costs nothing when wrong); returns the term at which the
// block ended.
//
// Row l adds T_l Q[k0 - i - l] to sum i; row l + 1 reads two of the same entries of Q, so the
// rows are taken three at a time with the two shared entries (q0, q1) carried from one to the
// next: a row loads one term and one entry. The walk's fields are read into locals once, and the
// block is inlined into each caller, so that the loop keeps them in registers (the walk is seen
// by an observer's masses, which would otherwise make the compiler reload them at every row).
[[gnu::always_inline]] inline int block(Walk &walk, int k0, int count, long double *out, int lo,
                                        int hi, int hint) {
  int l = k0 - (kSums - 1) > hi ? k0 - (kSums - 1) - hi : 0;  // earlier terms read zeros
  const int l_first = l;
  const int l_last = k0 - lo;
  int next_test = std::max(hint, walk.check_from);
  long double s0 = 0, s1 = 0, s2 = 0;
  long double *const t = walk.t;
  const long double *const q = walk.q;
  const long double *const pm = walk.pm;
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
    const long double *const m = pm + (k0 - l);
    if (settled(tn * m[0], s0) && settled(tn * m[-1], s1) && settled(tn * m[-2], s2)) break;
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
class BlockMasses final : public MassesAbove {
 public:
  BlockMasses(Walk &walk, int lo, int hi) : walk_(walk), lo_(lo), hi_(hi) {}
  long double operator()(int k) override {
    if (!filled_ || k < base_ || k >= base_ + kSums) {
      hint_ = block(walk_, k + kSums - 1, kSums, mass_ + kSums - 1, lo_, hi_, hint_);
      base_ = k;
      filled_ = true;
    }
    return mass_[k - base_];
  }

 private:
  Walk &walk_;
  int lo_, hi_;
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
    BlockMasses masses(walk, lo, hi);
    observer->above(step, masses);
  }
  const int bottom = observer != nullptr ? f_prev : f;  // the sums are for counts above bottom
  int hint = 0;
  for (int k = c - 1; k > bottom; k -= kSums) {
    const int end = block(walk, k, std::min(kSums, k - bottom), walk.q + k, lo, hi, hint);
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

template <typename List>
long double run(const char *routine, int n, List lower, List upper, StepExp exponential,
                StepObserver *observer, long long *products) {
  using Point = typename Merge<List>::Point;
  const long double nl = n;

  // First pass over the breakpoints: the widest window, which sizes the Poisson terms, and
  // whether the breakpoints rise from 0 to 1 (0 <= x <= n at every step).
  int window = 0;
  bool ordered = true;
  {
    Merge<List> pass(n, lower, upper);
    Point at, prev = Point::origin();
    int c, f, f_prev = -1;
    while (pass.next(&at, &c, &f)) {
      window = std::max(window, c - f_prev);
      const long double x = nl * Point::gap(prev, at);
      ordered = ordered && x >= 0 && x <= nl;
      prev = at;
      f_prev = f;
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
  while (alive && breakpoints.next(&at, &c, &f)) {
    const GapSteps gap = gap_steps(nl * Point::gap(prev, at), n);
    const long double w = exponential == StepExp::kDouble ? static_cast<long double>(gap.w)
                                                          : expl(-gap.x);
    const long double y = observer != nullptr ? nl * at.distance() : 0.0L;
    for (long long piece = 1; alive && piece <= gap.count; ++piece) {
      const bool last = piece == gap.count;
      const PoissonStep s{gap.x,  w, last ? y : fmaxl(y_prev - piece * gap.x, y),
                          c,      last ? f : f_prev,
                          piece == 1 ? c_prev : c, f_prev};
      alive = step(walk, ordered, s, observer);
    }
    prev = at;
    y_prev = y;
    f_prev = f;
    c_prev = c;
  }

  // A walk that ended early had lost all its mass: Q[n] would have been +0.
  const long double result = alive ? walk.q[n] : 0.0L;
  std::free(heap);
  return result;
}

}  // namespace

long double poisson_walk(const char *routine, int n, const Breakpoints &points,
                         StepExp exponential, StepObserver *observer, long long *products) {
  if (products != nullptr) *products = 0;
  if (points.lower_c != nullptr && points.upper_c != nullptr) {
    return run(routine, n, ValueAndDistanceList{n, points.lower, points.lower_c},
               ValueAndDistanceList{n, points.upper, points.upper_c}, exponential, observer,
               products);
  }
  return run(routine, n, ValueList{n, points.lower}, ValueList{n, points.upper}, exponential,
             observer, products);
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
