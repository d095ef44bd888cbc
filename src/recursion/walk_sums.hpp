// The sums of one step of the Poisson walk: the block of three sums by which every count's value
// and every dropped mass is formed, the rule that stops them (settled), the bounds on Q that the
// rule reads, and the steps of the single walk built from them (the fast one over nonnegative
// terms, the plain one term by term). The team walk (team_walk.cpp) forms its sums by the same
// block. Why they keep every bit of the plain recursion is told at the top of poisson_walk.cpp
// and at settled() below.
#ifndef BRELVIK_RECURSION_WALK_SUMS_HPP
#define BRELVIK_RECURSION_WALK_SUMS_HPP

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal.hpp"
#include "recursion/poisson_walk.hpp"

namespace brelvik {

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


// The state of the walk and the quantities of the current step.
struct Walk {
  long double *q;     // Q[-kPad ... n + 3]; entries at or below the last F_m are 0
  long double *pm;    // pm[j]: a power of two above Q[F_(m-1) + 1 ... j] (see bound_maxima)
  long double *t;     // Poisson terms T[0 ... built - 1] of the current step
  // The same terms as pairs of doubles, t_split[2 l] + t_split[2 l + 1] = T_l exactly, for
  // l < split_end (see split_term); as many entries of 16 bytes as t.
  double *t_split;
  int built = 0;
  int split_end = 0;  // T_l is held exactly by its pair for every l < split_end
  long double x = 0;  // the step's Poisson parameter
  long double w = 0;  // e^-x
  int check_from = 0; // first l >= x: from there on T_l no longer grows
  int ceiling = INT_MAX;  // a trimmed walk's step forms no sum above this count (window_trim)
  long long *products = nullptr;  // multiply-adds performed, when counted

  // A step that reads Q from `from`, with parameter step_x and e^-x = step_w: no term built yet.
  void begin(long double *from, long double step_x, long double step_w) {
    q = from;
    x = step_x;
    w = step_w;
    start_terms();
  }
  // No term built yet, for a step whose x is set: the fast steps, which test for the end of a
  // sum from check_from on.
  void start_terms() {
    clear_terms();
    check_from = static_cast<int>(ceill(x));
  }
  void clear_terms() {
    built = 0;
    split_end = 0;
  }

  // T_l for l = 0 ... last. Each T depends only on the one before it, so the values are the
  // same however far a step builds them.
  void build_terms(int last) { extend_terms(t, t_split, x, last, &built, &split_end); }

  // The same on counts held elsewhere (a block keeps its own in registers): appends T_l to t,
  // with its pair of doubles while every term so far has an exact one, for l = *built ... last.
  static void extend_terms(long double *t, double *pairs, const long double &x, int last,
                           int *built, int *split_end) {
    for (; *built <= last; ++*built) {
      const int l = *built;
      const long double term = l == 0 ? 1.0L : (t[l - 1] * x) / l;
      t[l] = term;
      if (*split_end == l && split_term(term, pairs + 2 * l)) ++*split_end;
    }
  }

  // Why the pairs. Loading an extended value from memory costs the x87 unit several cycles, and
  // in a block's rows of three terms a Poisson term and an entry of Q are loaded for every three
  // multiply-adds: the loads, not the arithmetic, bound the speed. Two doubles load in a cycle
  // each, and their sum, formed on the x87 stack, is T_l itself when the pair holds it exactly:
  // hi = T rounded to 53 bits, lo = T - hi (exact: its 11 bits lie inside T's 64), which a double
  // holds whenever T's lowest bit is not below 2^-1074. The sum hi + lo is then exact too, and
  // the test below, which compares it with T, is how exactness is decided; a term that fails it
  // (a T below about 2^-1011, above the double range, or not finite) and every term after it are
  // read as extended values. The products and the sums are therefore those of the extended
  // terms, bit for bit.
  static bool split_term(long double term, double *pair) {
    const double hi = static_cast<double>(term);
    const double lo = static_cast<double>(term - hi);
    pair[0] = hi;
    pair[1] = lo;
    return static_cast<long double>(hi) + lo == term;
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
//
// The rows read each Poisson term as its pair of doubles (Walk::split_term): the same value, at
// a fraction of the cost of an extended load. A step whose terms reach one without an exact pair
// (in practice never: T_l would be below 2^-1011 while still needed) forms its sums again with
// the extended terms, from the start, which gives the same bits.
struct BlockSums {
  long double s0, s1, s2;
  int first;  // the first term the sums read (the earlier ones read zeros)
  int end;    // the term at which they stopped; -1 when a needed term has no exact pair
};

template <bool kPairs, typename Bound>
[[gnu::always_inline]] inline BlockSums block_sums(Walk &walk, int k0, int lo, int hi, int hint,
                                                   const Bound &bound_of) {
  const int l_first = k0 - (kSums - 1) > hi ? k0 - (kSums - 1) - hi : 0;
  int l = l_first;
  const int l_last = k0 - lo;
  int next_test = std::max(hint, walk.check_from);
  long double s0 = 0, s1 = 0, s2 = 0;
  long double *const t = walk.t;
  double *const pairs = walk.t_split;
  const long double *const q = walk.q;
  const Bound bound = bound_of;
  int built = walk.built, split_end = walk.split_end;
  long double q0 = q[k0 - l], q1 = q[k0 - l - 1];
  while (l <= l_last) {
    // The rows' terms and the one the test reads.
    Walk::extend_terms(t, pairs, walk.x, l + kRows, &built, &split_end);
    if (kPairs && l + kRows > split_end) {
      walk.built = built;
      walk.split_end = split_end;
      return BlockSums{0, 0, 0, l_first, -1};
    }
    const auto term = [&](int i) {
      return kPairs ? static_cast<long double>(pairs[2 * i]) + pairs[2 * i + 1] : t[i];
    };
    const long double *const column = q + (k0 - l);
    long double tl = term(l);
    long double q2 = column[-2];
    s0 += tl * q0;
    s1 += tl * q1;
    s2 += tl * q2;
    tl = term(l + 1);
    q0 = column[-3];
    s0 += tl * q1;
    s1 += tl * q2;
    s2 += tl * q0;
    tl = term(l + 2);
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
  walk.split_end = split_end;
  return BlockSums{s0, s1, s2, l_first, l};
}

template <typename Bound>
[[gnu::always_inline]] inline int block(Walk &walk, int k0, int count, long double *out, int lo,
                                        int hi, int hint, const Bound &bound) {
  BlockSums sums = block_sums<true>(walk, k0, lo, hi, hint, bound);
  if (sums.end < 0) sums = block_sums<false>(walk, k0, lo, hi, hint, bound);
  if (walk.products != nullptr && sums.end > sums.first) {
    *walk.products += kSums * (sums.end - sums.first);
  }
  const long double w = walk.w;
  out[0] = sums.s0 * w;
  if (count > 1) out[-1] = sums.s1 * w;
  if (count > 2) out[-2] = sums.s2 * w;
  return sums.end;
}

// The layout of an extended value in memory: 64-bit significand (explicit integer bit), then
// sign and 15-bit biased exponent, then padding.

static_assert(sizeof(long double) == 16, "x86-64 extended format");
constexpr size_t kExponentOffset = 8;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;


// The power of two 2^(e - 16383), as bound_maxima writes its bounds: e the biased exponent.
inline long double power_of_exponent(std::uint16_t e) {
  long double v = 0;
  std::memcpy(&v, &kIntegerBit, sizeof kIntegerBit);
  std::memcpy(reinterpret_cast<char *>(&v) + kExponentOffset, &e, sizeof e);
  return v;
}

// The biased exponent of *v, and whether it is nonzero (every nonzero value, normal or
// subnormal, has a nonzero significand).
inline std::uint16_t biased_exponent(const long double *v, bool *nonzero) {
  const char *bytes = reinterpret_cast<const char *>(v);
  std::uint64_t significand;
  std::uint16_t exponent;
  std::memcpy(&significand, bytes, sizeof significand);
  std::memcpy(&exponent, bytes + kExponentOffset, sizeof exponent);
  *nonzero = significand != 0;
  return exponent & 0x7fff;
}

// For the step that reads Q[first ... c - 1]: pm[j] = 2^(e - 16382) with e the largest biased
// exponent among Q[first ... j] (at least 0), so pm[j] > every Q[i], first <= i <= j: a value
// with biased exponent e is below 2^(e - 16382), a subnormal or 0 (e = 0) below 2^-16382.
// Below first pm is 2^-16382 (those entries of Q are 0). Returns the support [lo, hi] of the
// nonzero entries (lo > hi when there is none). The significands of pm are kIntegerBit from
// the start; only exponents are written, by integer arithmetic on the bytes of Q.
BRELVIK_HIDDEN void bound_maxima(Walk &walk, int first, int c, int *lo, int *hi);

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

// One step of either kind (fast when `ordered`: the breakpoints rise from 0 to 1), then the
// masses left below F_m to the observer; afterwards the entries that no later step reads are set
// to 0. False when every entry the fast step reads is 0: every later value is then 0 too.
BRELVIK_HIDDEN bool walk_step(Walk &walk, bool ordered, const PoissonStep &s,
                              StepObserver *observer);

}  // namespace brelvik

#endif  // BRELVIK_RECURSION_WALK_SUMS_HPP
