// Boundary-crossing probability
//
//   P(lower_i < U_(i) <= upper_i, i = 1 ... n)
//
// for the order statistics of n uniform (0, 1) variables, by Noe's recursion with Poisson
// weights. The n points are taken as a Poisson process of rate n; walking through the 2n
// boundary values in merged order t_1 <= ... <= t_2n (ties: the upper value first), Q[k] is the
// probability of k points in [0, t_m] with every constraint met so far. At the breakpoint of
// the i-th lower value at most i - 1 points may lie to its left (C_m = i), at that of the j-th
// upper value at least j (F_m = j - 1); a count is admissible when F_m < k < C_m. Between
// breakpoints the count grows by a Poisson(x) number of points, x = n (t_m - t_(m-1)):
//
//   Q'[k] = e^-x  sum_{l = 0}^{k - F_(m-1) - 1}  T_l Q[k - l],   T_l = x^l / l!,
//
// each sum added in that order of l, T_l = (T_(l-1) x) / l. The probability of meeting every
// constraint with exactly n points, Q[n] after the last step (t_(2n+1) = 1), divided by the
// Poisson probability e^-n n^n / n!, is the result. The factor n! e^n / n^n is formed as a
// running product that multiplies the small and the large factors k e / n alternately so that
// it never leaves the range of the format.
//
// The exponential is the double-precision one. A gap with x above about 708 would give e^-x
// = 0 (or a subnormal) and lose the whole mass; such a gap is crossed in equal sub-steps of
// x <= 700, through which the admissible range is F_(m-1) < k < C_m (counts only grow, so a
// count that is admissible at both ends of the gap was admissible inside it).
//
// Speed. Written as it reads, the recursion costs about (2n + 1) W^2 / 2 multiply-adds, W the
// width of the band in counts (about sqrt(n)). This engine gives the same bits at a fraction of
// the cost (the distribution tests compare it with the plain recursion bit for bit):
//
// - Each sum stops as soon as no later term can change its rounded value (the rule and its
//   proof are at settled() below). With x of order 1, T_l falls below 2^-65 of the sum within
//   about twenty terms, whatever the width of the band.
// - Sums of neighbouring counts are independent: three of them run side by side, each still
//   adding its own terms in its own order. What bounds the speed of x87 code is loading 80-bit
//   values from memory (about four cycles each), not the adder: a row of three terms, one for
//   each sum, shares two entries of Q with the next row, so it loads one Poisson term and one
//   entry of Q, where a sum on its own loads both for every term.
// - Q is updated in place, counts from the top down: Q'[k] reads only Q[j], j <= k, none of
//   which has been replaced yet. Entries that no later step reads (j <= F_m) are set to 0, and
//   kPad zero entries lie below Q[0], so a block may read past the end of a shorter sum: those
//   products are +0 and change nothing.
// - T is built only as far as some sum of the step reaches; each term costs a division.
// - Leading terms that read entries above the highest nonzero Q, and trailing ones below the
//   lowest, are +0 products: they are not formed. A walk in which every entry has become 0 ends
//   at once with the result 0.
//
// These rules rest on every term being >= 0, which holds when the breakpoints rise from 0 to
// 1 (x >= 0 at every step, so T_l >= 0, e^-x > 0 and every Q entry >= 0). A walk whose
// breakpoints do not (boundaries that are out of order or outside [0, 1], which the checked
// entry point rejects) is carried out term by term over every full range instead, which is the
// plain recursion updated in place.
//
// Storage: Q and bounds on its prefix maxima, n + 4 + kPad entries each, and the Poisson
// terms, as many as the widest window C_m - F_(m-1), plus 2.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "recursion/breakpoint_merge.hpp"
#include "recursion/recursion.hpp"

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
// Up to this many long doubles of working storage are automatic.
constexpr size_t kStackEntries = 3 * 128;

// Entry i of a boundary list, and the sentinel 1 after entry n.
struct ListEntry {
  int n;
  const long double *v;
  long double operator()(int i) const { return i <= n ? v[i] : 1.0L; }
};

// The breakpoints of the two lists in merged order.
auto merged_breakpoints(int n, const long double *lower, const long double *upper) {
  return BreakpointMerge(n, ListEntry{n, lower}, ListEntry{n, upper},
                         [](long double a, long double b) { return a < b; });
}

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
// So the sum, and Q'[k] = S e^-x, are the bits the full sum gives. A sum that is settled may
// go on adding terms (others in its block are not yet settled): by the same argument they
// change nothing.
inline bool settled(long double bound, long double sum) { return bound * kSettle <= sum; }

// The sums for the counts k0, k0 - 1, k0 - 2, of which the first `count` are written to
// Q[k0 - i] times e^-x (the others, for counts below the admissible range, are formed only to
// keep the block whole and are dropped). Entries of Q above hi and below lo are 0 (lo <= hi);
// the longest sum ends at term k0 - lo. Testing for the end starts at term `hint` (a guess
// from the block above, which costs nothing when wrong); returns the term at which the block
// ended.
//
// Row l adds T_l Q[k0 - i - l] to sum i; row l + 1 reads two of the same entries of Q, so the
// rows are taken three at a time with the two shared entries (q0, q1) carried from one to the
// next: a row loads one term and one entry.
int block(Walk &walk, int k0, int count, int lo, int hi, int hint) {
  int l = k0 - (kSums - 1) > hi ? k0 - (kSums - 1) - hi : 0;  // earlier terms read zeros
  const int l_first = l;
  const int l_last = k0 - lo;
  int next_test = std::max(hint, walk.check_from);
  long double s0 = 0, s1 = 0, s2 = 0;
  const long double *const t = walk.t;
  long double q0 = walk.q[k0 - l], q1 = walk.q[k0 - l - 1];
  while (l <= l_last) {
    walk.build_terms(l + kRows);  // the rows' terms and the one the test reads
    const long double *const column = walk.q + (k0 - l);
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
    const long double *const m = walk.pm + (k0 - l);
    if (settled(tn * m[0], s0) && settled(tn * m[-1], s1) && settled(tn * m[-2], s2)) break;
  }
  if (walk.products != nullptr && l > l_first) *walk.products += kSums * (l - l_first);
  walk.q[k0] = s0 * walk.w;
  if (count > 1) walk.q[k0 - 1] = s1 * walk.w;
  if (count > 2) walk.q[k0 - 2] = s2 * walk.w;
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

// One step over nonnegative terms: the admissible counts are f < k < c, the sums read Q down
// to index f_prev + 1. False when every entry the step reads is 0: every later value is then
// 0 too.
bool fast_step(Walk &walk, int c, int f, int f_prev) {
  int lo, hi;
  bound_maxima(walk, f_prev + 1, c, &lo, &hi);
  if (hi < lo) return false;

  walk.built = 0;
  walk.check_from = static_cast<int>(ceill(walk.x));
  int hint = 0;
  for (int k = c - 1; k > f; k -= kSums) {
    const int end = block(walk, k, std::min(kSums, k - f), lo, hi, hint);
    hint = end - kRows;
  }
  return true;
}

// One step term by term over every full range (in place, counts from the top down).
void plain_step(Walk &walk, int c, int f, int f_prev) {
  walk.built = 0;
  walk.build_terms(c - f_prev);
  for (int k = c - 1; k > f; --k) {
    long double sum = 0;
    for (int l = 0; l <= k - f_prev - 1; ++l) sum += walk.t[l] * walk.q[k - l];
    if (walk.products != nullptr && k - f_prev > 0) *walk.products += k - f_prev;
    walk.q[k] = sum * walk.w;
  }
}

// One step of either kind; afterwards the entries that no later step reads are set to 0.
bool step(Walk &walk, bool ordered, long double x, long double w, int c, int f, int f_prev) {
  walk.x = x;
  walk.w = w;
  if (ordered) {
    if (!fast_step(walk, c, f, f_prev)) return false;
  } else {
    plain_step(walk, c, f, f_prev);
  }
  for (int j = f_prev + 1; j <= f; ++j) walk.q[j] = 0;
  return true;
}


}  // namespace

long double cover_prob_counted(int n, const long double *lower, const long double *upper,
                               long long *products) {
  if (products != nullptr) *products = 0;
  if (n < 0) return kNaN;
  if (n == 0) return 1;

  // First pass over the breakpoints: the widest window, which sizes the Poisson terms, and
  // whether the breakpoints rise from 0 to 1.
  int window = 0;
  bool ordered = true;
  {
    auto pass = merged_breakpoints(n, lower, upper);
    long double t, t_prev = 0;
    int c, f, f_prev = -1;
    while (pass.next(&t, &c, &f)) {
      window = std::max(window, c - f_prev);
      ordered = ordered && t >= t_prev;
      t_prev = t;
      f_prev = f;
    }
  }

  const size_t entries = kPad + static_cast<size_t>(n) + 4;
  const size_t terms = static_cast<size_t>(window) + 2;
  const size_t total = 2 * entries + terms;
  long double automatic[kStackEntries];
  long double *heap = nullptr;
  long double *base = automatic;
  if (total > kStackEntries) {
    heap = static_cast<long double *>(std::malloc(total * sizeof(long double)));
    if (heap == nullptr) {
      return report_nan("cover_prob", "cannot obtain working storage for n=%d", n);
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

  auto breakpoints = merged_breakpoints(n, lower, upper);
  const long double nl = n;
  long double t_prev = 0;
  int f_prev = -1;
  long double t;
  int c, f;
  bool alive = true;
  while (alive && breakpoints.next(&t, &c, &f)) {
    const GapSteps gap = gap_steps(nl * (t - t_prev), n);
    for (long long piece = 1; alive && piece <= gap.count; ++piece) {
      alive = step(walk, ordered, gap.x, gap.w, c, piece < gap.count ? f_prev : f, f_prev);
    }
    t_prev = t;
    f_prev = f;
  }

  // A walk that ended early had lost all its mass: Q[n] would have been +0.
  const long double result = alive ? walk.q[n] * final_factor(n) : 0.0L;
  std::free(heap);
  return result;
}

long double cover_prob_unchecked(int n, const long double *lower, const long double *upper) {
  return cover_prob_counted(n, lower, upper, nullptr);
}

}  // namespace brelvik

extern "C" long double cover_prob(int n, const long double *lower, const long double *upper,
                                  long double lambda) {
  const brelvik::CallScope scope;
  using brelvik::report_nan;
  (void)lambda;  // the boundaries carry everything; lambda only names them
  if (n < 0) return report_nan("cover_prob", "n=%d is negative", n);
  if (n == 0) return 1;
  if (lower == nullptr || upper == nullptr) {
    return report_nan("cover_prob", "a boundary vector is a null pointer (n=%d)", n);
  }
  for (int i = 1; i <= n; ++i) {
    if (!(lower[i] >= 0 && lower[i] <= 1)) {
      return report_nan("cover_prob", "lower[%d]=%Lg is not in [0, 1]", i, lower[i]);
    }
    if (!(upper[i] >= 0 && upper[i] <= 1)) {
      return report_nan("cover_prob", "upper[%d]=%Lg is not in [0, 1]", i, upper[i]);
    }
    if (i > 1 && lower[i] < lower[i - 1]) {
      return report_nan("cover_prob", "lower decreases at entry %d", i);
    }
    if (i > 1 && upper[i] < upper[i - 1]) {
      return report_nan("cover_prob", "upper decreases at entry %d", i);
    }
  }
  return brelvik::cover_prob_unchecked(n, lower, upper);
}
