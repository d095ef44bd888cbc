// Every exported routine on input that a host may pass by mistake or by design at the edges:
// NaN, infinities, negative and zero sizes, sizes near INT_MAX, levels outside (0, 1), indices
// at +-1e6, 1e-300 and 1 +- 1e-12, values of the statistic at 0, tiny and huge. For each call the
// row states what the public header promises: the result (NaN, an exact value, a probability),
// which cells of the output may be written (the output is fenced by sentinels), and what goes to
// stderr (nothing, a message, its exact text, or one line from the routine that reports). Every
// call must return: an exit ends the test process and fails the row, a hang is stopped by the
// test's timeout. This is the one table of bad input: the suites of the subsystems hold none.
//
// Three groups: the table (one test per row), the sizes near INT_MAX whose work vectors cannot
// be obtained (run only where a 32 GiB block is refused, which the test arranges and checks),
// and the exits that remain, all in rtsafe and zbrent called directly.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "brelvik.h"
#include "guard.hpp"

// The size-limit tests make allocations fail on purpose; under AddressSanitizer a failed
// allocation must then give NULL, as the C library's does, rather than end the program.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using brelvik_test::FencedOutput;
using brelvik_test::SameBits;

// The extremes are long double because the routines under test take and return extended reals.
// Rows pass them as arguments, and kInf also serves as an exact expected result, as for a value of
// 0 with s >= 1 in Stat. The wrappers take the addresses of doubles instead, so they have their
// own set of constants further down.
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();
// The L suffix is needed: 1e4000 is past the largest double, about 1.8e308, so without it the
// literal would already be out of range. The rows that use it therefore rely on a long double
// whose exponent range is wider than that of double. They show that an argument is carried in
// extended precision all the way and is not narrowed to an infinity that would be refused.
constexpr long double kHuge = 1e4000L;  // beyond double, well inside extended
// The smallest positive extended value, a subnormal: the next value below it is 0. It is the
// closest probe of a test such as lambda > 0 or lambda < 0. Used as lambda it must count as valid
// and give a p-value of 1 or nearly so, while its negative is already refused by brelvik_band, and
// as a level alpha it lies below the 1e-4900 that brelvik_quantile accepts.
constexpr long double kTiny = LDBL_TRUE_MIN;
// This is 2147483646, and the two tables use it for opposite purposes. Pval, Pval_tail and Bands
// must refuse it by a range check, with one line under their own name, because n + 2 would be
// 2147483648. Quant and its relatives need n + 1 entries, which is 2147483647 and still an int, so
// for them it is an accepted size whose allocation then fails; those rows stand in kHugeCases.
constexpr int kNearMax = INT_MAX - 1;  // n + 2 would not fit in int
// A coverage of 1 comes out within a few hundred extended ulps of 1.
constexpr long double kRounding = 1e-15L;
// Each boundary is a root found to about 1e-16: neighbours near 1 may be out of order by that.
constexpr double kRootSlack = 1e-15;

// What a call returns. kNone: no result (void routines), or one the row does not judge.
struct Expect {
  // check_call has one branch for each of these. kWithin is an absolute distance and kRelative a
  // quotient. A NaN result fails kWithin, kRelative, kProbability and kStatistic without a
  // separate test, since a comparison with NaN is false. kNone and kNumber are judged alike, that
  // is not at all; they differ in what they tell the reader, no result as against a result without
  // a promise.
  enum Kind { kNone, kNaN, kExactly, kWithin, kRelative, kProbability, kStatistic, kNumber } kind;
  // Read for kExactly, kWithin and kRelative. The kinds that need no value leave it at 0, so a
  // constant such as kNaNResult can be written with its kind alone.
  long double value = 0;
  // Largest accepted distance from value, inclusive: absolute for kWithin, a fraction of value for
  // kRelative. With kExactly it is not consulted, and the comparison goes through SameBits.
  long double tolerance = 0;
};
// For calls made for their effects: the lambda returns a dummy 0.0L so that it fits the signature
// of Case, and the row is judged by its output cells and its message instead.
constexpr Expect kNoResult{Expect::kNone};
// Says nothing about the reason for the NaN. A row that expects a refusal states the reason
// through its message, since some NaN results, such as those of fnKs with a NaN argument, must
// come silently.
constexpr Expect kNaNResult{Expect::kNaN};
// The ends 0 and 1 are included. It is used where the exact value is not pinned, for instance with
// s = 1e-300 or 1 - 1e-12, so such a row checks that the call returns, stays in range and writes
// no message, not that the value is accurate.
constexpr Expect kAProbability{Expect::kProbability};
// With this kind a row still has force: the call must return, write no cell outside the row's
// range and say what the row says. It suits the unchecked formulas such as fnKs with an infinite
// s.
constexpr Expect kANumber{Expect::kNumber};  // any value, NaN included, and no other promise
constexpr Expect kAStatistic{Expect::kStatistic};  // at least 0, +infinity included; not NaN
// For results that must come out without rounding, such as 0, 1, -1 or an infinity. It also serves
// the helpers below that answer 1 for yes and 0 for no, so that a comparison made inside a lambda
// becomes a result that a row can expect.
constexpr Expect exactly(long double v) { return {Expect::kExactly, v}; }
// The distance is absolute, so it suits values of moderate size. With v = 0 and tol = 1e-14 any
// result from -1e-14 to 1e-14 passes, which is how the Pval rows at a huge lambda allow for
// boundaries placed within about 1e-16 of 1.
constexpr Expect within(long double v, long double tol) { return {Expect::kWithin, v, tol}; }
// |result / v - 1| <= tol: for p-values far below 1e-15, whose relative accuracy is promised.
constexpr Expect relatively(long double v, long double tol) { return {Expect::kRelative, v, tol}; }

// Which cells of out[] the call may write, and whether it must write them all.
struct Writes {
  // Indices into the fenced output, both ends included. A range with first above last is empty, so
  // {1, 0} allows no cell at all, whereas {0, 0} allows exactly out[0].
  int first, last;
  // When true, a cell of the range left unwritten is a failure too. For the rows with a progress
  // callback this is what proves that a call came for each size in the range, and not merely that
  // no call came for another size.
  bool all;
};
// The range 1 ... 0 is empty, and all is false because there is nothing to require. It fits
// refused calls as well as routines that get no output pointer: the fence is then checked all the
// same, at no cost to the row.
constexpr Writes kNothing{1, 0, false};
// The wrappers give a scalar back through out[0], so a row with this value requires a write even
// when the result is NaN. Rows with a null argument use kNothing instead, since there the wrapper
// has to leave the location alone.
constexpr Writes kResultCell{0, 0, true};        // a wrapper's result location
// Bands fills entries 1 ... n and leaves entry 0 untouched, so out[0] acts as part of the fence. A
// range that starts at 1 with all set also tells check_call to treat the cells as a boundary:
// values in [0, 1] in nondecreasing order. Give a range of another meaning a different first cell,
// as band_pair does.
constexpr Writes band(int n) { return {1, n, true}; }

// What the call writes on stderr: kSilent nothing, kMessage something; says(text) exactly text;
// one_line(routine, part) one line "brelvik: <routine>: ..." that contains part.
constexpr bool kMessage = true;
// This and kMessage are plain bools that turn into a Said through its converting constructor. A
// silent row is strict: a single character on stderr fails it, and so does a last message left
// over from an earlier call.
constexpr bool kSilent = false;

// The four kinds run from loose to strict. kAny suits a refusal that may take more than one line,
// such as an allocator's message followed by the routine's. kExact pins the wording, and kLineFrom
// pins who reports and, where the row gives it, the reason, without fixing the rest of the line.
struct Said {
  enum Kind { kNone, kAny, kExact, kLineFrom } kind;
  // Its meaning depends on kind: the complete text with its line ends for kExact, but a bare
  // routine name for kLineFrom. check_call adds "brelvik: " before the name and ": " after it, so
  // the row must not include them.
  const char *text = "";  // kExact: all of stderr; kLineFrom: the routine that reports
  // Left empty it matches any line, because the empty string is found in every string. The row
  // then checks the reporting routine alone.
  const char *part = "";  // kLineFrom: a part of the line
  // Deliberately not explicit: the rows write kSilent or kMessage as the last initializer of a
  // Case, and that works only if a bool converts to Said by itself.
  constexpr Said(bool message) : kind(message ? kAny : kNone) {}  // kMessage, kSilent
  // Used by says and one_line. It is needed because a class with a constructor of its own is no
  // aggregate, so the braces in those helpers must find a constructor that takes the three members
  // in this order.
  constexpr Said(Kind k, const char *t, const char *p) : kind(k), text(t), part(p) {}
};
// The text has to include the final line end, as in "Request for -3 long doubles.\n"; the
// comparison in check_call is on the whole of what was captured.
constexpr Said says(const char *text) { return {Said::kExact, text, ""}; }
// The routine is the one that writes the line, which need not be the one the row calls.
// Pval_wrapper given a NaN statistic passes it on and the line comes from Pval, whereas a null
// argument is reported by Pval_wrapper itself.
constexpr Said one_line(const char *routine, const char *part = "") {
  return {Said::kLineFrom, routine, part};
}

// One row of a table: a call and the four things check_call judges it by, apart from its name.
// Keeping the call as a function lets the check run it at the right moment, after the fence is
// laid and stderr is captured, so a row must do all of its work inside the lambda.
struct Case {
  // Becomes the last part of the test's name through the naming lambda of the instantiation. gtest
  // accepts letters, digits and underscores there and needs the names to be unique within one
  // instantiation, which is why the rows spell out minus, less and 1p5 rather than using signs or
  // points.
  const char *name;
  // Receives the writable start of the fenced output. A lambda that hands out to no routine leaves
  // its parameter unnamed. Results in double are widened to long double for the return, which
  // changes no value, so a wrapper's out[0] can be judged in the same way as a direct result.
  std::function<long double(double *out)> call;
  // Judged on what the lambda returns, which for many rows is derived rather than the routine's
  // own result: a difference of two calls, the sum of two band cells, or the 1 or 0 of a helper.
  Expect result;
  // Relative to the pointer passed to call. It covers everything the lambda writes there,
  // including marks left by a progress callback that was given out as its context.
  Writes writes;
  // Covers the lambda as a whole. If a row makes several library calls, their messages are
  // captured together, while the last message reflects the latest call that set or cleared it.
  Said message;
};

// Pointer results: 1 for a block (released here), 0 for NULL.
long double obtained(void *block) {
  // Freeing NULL is defined to do nothing, so one path serves both outcomes. The block is released
  // here to keep rows that unexpectedly succeed from leaking, above all in the rows that ask for
  // INT_MAX elements.
  std::free(block);
  return block != nullptr ? 1 : 0;
}

// cover_prob on constant vectors of exactly n + 1 entries (entries 1 ... n are read).
long double cover_of(int n, long double lower_value, long double upper_value,
                     long double lambda = 0.5L) {
  // Entry 0 exists and carries the same value, although the routine counts from 1. For n = 4 each
  // vector has 5 entries, so an access to index 5 would fall outside the allocation, where
  // AddressSanitizer can see it.
  std::vector<long double> lower(n + 1, lower_value), upper(n + 1, upper_value);
  // With lower 0 and upper 1 every sample lies inside and the coverage is 1; with both at 0.5 the
  // band is empty and the coverage exactly 0. Those two results are the anchors of the valid rows,
  // and the other callers replace one of the two values by a bad one.
  return cover_prob(n, lower.data(), upper.data(), lambda);
}

// cover_prob on entries 1 ... n given as lists; an empty list is a NULL vector.
long double cover_of_entries(int n, std::vector<long double> lower, std::vector<long double> upper) {
  // Shifts the list so that its first element lands at index 1, where cover_prob starts to read.
  // The lists {0, 0.5} become {0, 0, 0.5}, and a row can be written in the order of the
  // mathematical indices.
  lower.insert(lower.begin(), 0);
  upper.insert(upper.begin(), 0);
  // The test is size > 1 and not empty(), because the placeholder has been inserted by now: an
  // empty list has size 1 here. That is how a row such as cover_prob_NULL_lower passes one null
  // vector together with one valid one.
  return cover_prob(n, lower.size() > 1 ? lower.data() : nullptr,
                    upper.size() > 1 ? upper.data() : nullptr, 0);
}

// Root-finder callbacks: NaN everywhere; -1 below 1/2 and 1 from there on (never 0).
long double nan_everywhere(long double, long double, long double, long double, int) {
  // The parameters stay unnamed but must match those of fnKs, since zbrent and rtsafe take a
  // function of that type. A NaN compares false with everything, so the searches can neither see a
  // sign change nor detect one missing. zbrent then returns, which the table pins, while rtsafe
  // runs out of iterations, which kExits pins.
  return kNaN;
}
long double step_at_half(long double x, long double, long double, long double, int) {
  // The jump gives the bracket [0, 1] opposite signs at its ends, so the search starts normally.
  // Because no point has the value 0, it can stop only through its tolerance, and a NaN tolerance
  // takes that way out too. At x = 0.5 exactly the value is 1.
  return x < 0.5L ? -1 : 1;
}

// The wrappers take their arguments by address, so the rows need objects and not literals. These
// are double, the type of the wrapper parameters, and const, since the calls are expected to read
// them and nothing else. They are shared between rows, which is possible because no row changes
// them.
const double kD1 = 1.0, kD05 = 0.5, kD005 = 0.05, kDNaN = NAN, kDInf = INFINITY, kDm1 = -1.0;
const double kD2 = 2.0;
// Sample sizes for the same purpose: kMinus3, kZero and kIntMax are the sizes outside or at the
// edge of the domain, and the others are ordinary. The range limit of the routine behind the
// wrapper decides what happens, so the expected line names that routine.
const int kTen = 10, kMinus3 = -3, kZero = 0, kIntMax = INT_MAX, kFive = 5, kTwo = 2;

// Samples for Stat on the uniform scale, in no particular order.
const double kSample[] = {0.12, 0.57, 0.33, 0.91, 0.05};
// The NaN stands in the middle, after one good value, so the expected message can name its
// position, u[1], counted from 0 in the caller's order and not in sorted order. A NaN must be
// found before any sorting, because it has no place in an ordering.
const double kWithNaN[] = {0.2, NAN, 0.4};
// The excess is one step: 1 + DBL_EPSILON is the next double above 1, printed as
// 1.0000000000000002 in the message of brelvik_statistic. A check that allowed for rounding would
// let it through, so the row pins the limit at exactly 1.
const double kAboveOne[] = {0.2, 1 + DBL_EPSILON};
// The counterpart at the lower end: the negative double nearest to 0. Arithmetic such as 1 - u
// cannot tell it from 0, so the refusal has to come from comparing the value itself.
const double kBelowZero[] = {0.5, -DBL_TRUE_MIN};
// A plainly negative value that prints without rounding digits, so that the row can require the
// whole phrase "u[1]=-0.25 is not in [0, 1]".
const double kMinusQuarter[] = {0.5, -0.25};
// Puts the bad value first. Together with the arrays whose bad value is second it shows that the
// reported index follows the position and is not a constant.
const double kFirstAboveOne[] = {1.5, 0.5};
// An infinity fails the same range check as any value above 1, and the rows expect the range
// wording, "u[1]=inf is not in [0, 1]", not a separate phrase for values that are not finite.
const double kWithInf[] = {0.5, INFINITY};
const double kWithMinusInf[] = {-INFINITY, 0.5};
// Values at 0 are accepted. For s >= 1 the deviation there is infinite and the statistic with it;
// for s < 1 it is finite. Rows with this array therefore expect kInf or a finite value depending
// on s, without a message in either case.
const double kWithZero[] = {0, 0.5};
// Minus zero compares equal to 0, so it passes the range check, but dividing by it or raising it
// to an odd negative power can give minus infinity. The rows with s = 1, 2 and 3 require plus
// infinity regardless of the sign, and the one with s = 0 requires the same result as for
// kWithZero.
const double kWithMinusZero[] = {-0.0, 0.5};
// The upper end has to be treated like the lower: with s >= 1 a value of 1 gives an infinite
// deviation. It is tested by itself because that deviation comes from 1 - u being 0 and not from
// u.
const double kWithOne[] = {0.5, 1};
// Both ends in one sample and out of order: sorted it is 0, 0.5, 1. For s = 0 this gives the
// finite log 1.5, and for s = 1 the deviation is infinite at more than one place, where
// brelvik_statistic must name index 1, the first.
const double kZeroHalfOne[] = {1, 0, 0.5};
// Sorted this is 0.3, 0.3, 0.7, 0.7, so the empirical distribution function jumps by 1/2 twice.
// For s = 1 the largest deviation is -log(1 - 0.3) = -log 0.7 = 0.35667..., the number the row
// expects.
const double kTies[] = {0.7, 0.3, 0.3, 0.7};
// The extreme case of ties: the distribution function goes from 0 to 1 in one jump, so between the
// first and the last value there is no stretch of positive length. With s = 0.5 Stat must then
// return exactly 0 and not a NaN or a leftover start value.
const double kAllEqual[] = {0.4, 0.4, 0.4};
// A sample of one. With s = 1 the deviation on either side of the value is -log 0.5 = log 2 =
// 0.693147..., and with s = -1 there is no interior stretch to take a supremum over, so the
// expected result is exactly 0.
const double kHalf[] = {0.5};
// The smallest positive double is accepted and is not the same as 0: its logarithm is finite,
// about -744, and in extended precision it is an ordinary normal number. The rows ask for a
// statistic without a message; one of them also compares the wrapper with Stat after rounding.
const double kTinyValue[] = {DBL_TRUE_MIN, 0.5};
// Must equal the number of elements in kSample. The calls pass it together with the pointer, and
// Stat has no other means of knowing where the array ends.
const int kSampleSize = 5;

// Stat with n near INT_MAX on storage of only as many values as are read before the value that
// makes it refuse (a vector, so that AddressSanitizer sees a read past it).
long double stat_refused_at(std::vector<double> values, int n) {
  // The claimed n is far larger than the storage. Given {0.5, 2.0} and n = INT_MAX - 1, the check
  // must accept u[0], refuse u[1] and return without touching u[2]. It follows that the values
  // must be checked in order from the front, and before any allocation proportional to n that
  // could fail first with another message.
  return Stat(values.data(), 1, n);
}

// The Stat result rounded as Stat_wrapper rounds it, compared with what the wrapper wrote.
long double wrapper_matches_stat(const double *u, double s, int n, double *out) {
  // The wrapper gets the addresses of this function's own parameters, which live for the whole
  // call. It runs first and leaves its result in out[0], so the row can require exactly that cell
  // to be written in addition to the match.
  Stat_wrapper(u, &s, &n, out);
  // Stat returns an extended value, and the wrapper has room for a double, so the direct result
  // must be rounded once to double before the comparison. Comparing in extended precision would
  // fail for nearly every sample, though both values are right.
  const double direct = static_cast<double>(Stat(u, s, n));
  // Compared through SameBits and not within a tolerance: both sides start from the same arguments
  // and round once, so there is no source of difference to allow for.
  return SameBits(out[0], direct) ? 1 : 0;
}

// A progress callback whose context is the fenced output: each call marks out[size] with its
// stage, and a size outside the output marks out[0], which no row lets it write.
void mark_step(void *ctx, int stage, int size) {
  // The context pointer comes back as passed to Quant_monitored, and the rows that use this
  // callback pass the fenced output. The cast is right only for such a context.
  double *out = static_cast<double *>(ctx);
  // Cell 0 doubles as the alarm: the condition sends a size below 1 or past the last cell there,
  // which also keeps the callback from writing outside the array. For alpha = 0.05, s = 1 and n =
  // 5 the steps solve sizes 2 to 5, so cells 2 ... 5 are marked and the row states Writes{2, 5,
  // true}; for s = 0.5 they start at 3.
  out[size >= 1 && size < FencedOutput::kCells ? size : 0] = stage;
}

// 1 when Quant_monitored, with the marking callback, gives Quant's bits.
long double monitored_is_quant(long double alpha, long double s, int n, double *out) {
  // The monitored search is the one that gets the callback; the plain Quant below gets none, so
  // the marks in out come from a single search. The comparison returns 1 or 0 because the row's
  // own expectation has to cover the result while the marks are judged as written cells.
  const long double monitored = Quant_monitored(alpha, s, n, mark_step, out);
  return SameBits(monitored, Quant(alpha, s, n)) ? 1 : 0;
}

// Rows are grouped by routine, and a row stands by itself: check_call lays a new fence and resets
// the last message for it, so order does not matter. Where two faults meet in one call, the row
// pins which of them decides. Pval with n = 0 and a negative lambda gives 0, not 1, because n = 0
// is looked at first. A new row needs a unique name and a call that returns within the test's time
// limit.
const Case kCases[] = {
    // Work vectors.
    {"get_vector_negative", [](double *) { return obtained(get_vector(-3)); }, exactly(0), kNothing, says("Request for -3 long doubles.\n")},
    {"get_vector_INT_MIN", [](double *) { return obtained(get_vector(INT_MIN)); }, exactly(0), kNothing, says("Request for -2147483648 long doubles.\n")},
    {"get_vector_zero", [](double *) { return obtained(get_vector(0)); }, exactly(0), kNothing, kSilent},
    {"get_vector2_negative", [](double *out) { return obtained(get_vector2(out, -1)); }, exactly(0), kNothing, says("Request for -1 long doubles.\n")},
    {"get_vector2_NULL_negative", [](double *) { return obtained(get_vector2(nullptr, -3)); }, exactly(0), kNothing, says("Request for -3 long doubles.\n")},
    {"get_vector2_zero", [](double *out) { return obtained(get_vector2(out, 0)); }, exactly(0), kNothing, kSilent},
    {"get_vector2_NULL_zero", [](double *) { return obtained(get_vector2(nullptr, 0)); }, exactly(0), kNothing, kSilent},
    {"get_ivector_negative", [](double *) { return obtained(get_ivector(-3)); }, exactly(0), kNothing, says("Request for -3 ints detected.\n")},
    {"get_ivector_minus_1", [](double *) { return obtained(get_ivector(-1)); }, exactly(0), kNothing, says("Request for -1 ints detected.\n")},
    {"get_ivector_zero", [](double *) { return obtained(get_ivector(0)); }, exactly(0), kNothing, kSilent},
    {"free_vector_NULL", [](double *) { free_vector(nullptr, 5); free_vector(nullptr, -1); return 0.0L; }, kNoResult, kNothing, kSilent},
    {"free_ivector_NULL", [](double *) { free_ivector(nullptr, 5); free_ivector(nullptr, 0); return 0.0L; }, kNoResult, kNothing, kSilent},

    // Divergence: plain arithmetic, no checks and no messages.
    {"fnKs_x_NaN", [](double *) { return fnKs(kNaN, 0, 0.5L, 2, 0); }, kNaNResult, kNothing, kSilent},
    {"fnKs_s_NaN", [](double *) { return fnKs(0.5L, 0, 0.3L, kNaN, 0); }, kNaNResult, kNothing, kSilent},
    {"fnKs_s_1e6", [](double *) { return fnKs(0.5L, 0, 0.3L, 1e6L, 0); }, kANumber, kNothing, kSilent},
    {"fnKs_s_inf", [](double *) { return fnKs(0.5L, 0, 0.3L, kInf, 0); }, kANumber, kNothing, kSilent},
    {"fnKs_u_0_s_1", [](double *) { return fnKs(0.5L, 0, 0, 1, 0); }, kNaNResult, kNothing, kSilent},
    {"fnKs_x_outside_0_1", [](double *) { return fnKs(2, 0, 0.5L, 0.3L, 0); }, kANumber, kNothing, kSilent},
    {"dfnKs_x_0", [](double *) { return dfnKs(0, 0, 0.5L, 2, 0); }, kANumber, kNothing, kSilent},
    {"dfnKs_s_0_at_u", [](double *) { return dfnKs(0.25L, 0, 0.25L, 0, 0); }, exactly(0), kNothing, kSilent},
    {"dfnKs_s_NaN", [](double *) { return dfnKs(0.5L, 0, 0.3L, kNaN, 0); }, kNaNResult, kNothing, kSilent},

    // Root finders where they return: an unbracketed zbrent is the sentinel -1.
    {"zbrent_unbracketed", [](double *) { return zbrent(fnKs, 1, 0.5L, 2, 0, 0.5L, 0.6L, 1e-20L); }, exactly(-1), kNothing, kSilent},
    // A NaN function value never resets the bracket, and the first pass sees a zero width.
    {"zbrent_NaN_function", [](double *) { return zbrent(nan_everywhere, 0, 0, 0, 0, 0, 1, 1e-20L); }, exactly(1), kNothing, kSilent},
    {"zbrent_empty_bracket", [](double *) { return zbrent(fnKs, 1, 0.5L, 2, 0, 0.6L, 0.6L, 0); }, exactly(-1), kNothing, kSilent},
    {"rtsafe_root_at_end", [](double *) { return rtsafe(fnKs, dfnKs, 0, 0.5L, 2, 0, 0.5L, 0.9L, 1e-16L); }, exactly(0.5L), kNothing, kSilent},

    // cover_prob: NaN with a message for anything outside its domain.
    {"cover_prob_n_negative", [](double *) { return cover_prob(-1, nullptr, nullptr, 0); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_n_INT_MIN", [](double *) { return cover_prob(INT_MIN, nullptr, nullptr, 0); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_n_zero", [](double *) { return cover_prob(0, nullptr, nullptr, kNaN); }, exactly(1), kNothing, kSilent},
    {"cover_prob_NULL_vectors", [](double *) { return cover_prob(3, nullptr, nullptr, 0); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_NaN_value", [](double *) { return cover_of(4, kNaN, 1); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_value_inf", [](double *) { return cover_of(4, 0, kInf); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_value_above_1", [](double *) { return cover_of(4, 0, 1 + LDBL_EPSILON); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_value_negative", [](double *) { return cover_of(4, -LDBL_TRUE_MIN, 1); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_lambda_NaN", [](double *) { return cover_of(3, 0, 1, kNaN); }, within(1, kRounding), kNothing, kSilent},
    {"cover_prob_unsorted",
     [](double *) {
       // Entries 1 ... 3 of lower are 0, 0.5, 0.2, so the fall from the second to the third is the
       // one defect: upper increases, all values lie in [0, 1], and lower stays below upper
       // throughout. The result must therefore come from the check of order and from no other.
       std::vector<long double> lower{0, 0, 0.5L, 0.2L}, upper{0, 0.6L, 0.9L, 1};
       // Lambda is 0 here, and as the rows with a NaN lambda show, it has no influence on the
       // verdict for the vectors.
       return cover_prob(3, lower.data(), upper.data(), 0);
     },
     kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_n_INT_MAX",  // rejected at entry 1, the only entry that exists and is read
     [](double *) {
       // The NaN at lower[1] must stop the routine before it looks at entry 2, which does not
       // exist, and before it computes a size such as n + 1 from INT_MAX.
       std::vector<long double> lower(2, kNaN), upper(2, 1);
       return cover_prob(INT_MAX, lower.data(), upper.data(), 0);
     },
     kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_lower_reaches_upper", [](double *) { return cover_of(5, 0.5L, 0.5L); }, exactly(0), kNothing, kSilent},
    {"cover_prob_NULL_lower", [](double *) { return cover_of_entries(2, {}, {0.5L, 1}); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_NULL_upper", [](double *) { return cover_of_entries(2, {0, 0.5L}, {}); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_lower_NaN_second", [](double *) { return cover_of_entries(2, {0, kNaN}, {0.5L, 1}); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_upper_NaN_first", [](double *) { return cover_of_entries(2, {0, 0.5L}, {kNaN, 1}); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_lower_below_0", [](double *) { return cover_of_entries(2, {-0.1L, 0.5L}, {0.5L, 1}); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_upper_above_1_second", [](double *) { return cover_of_entries(2, {0, 0.5L}, {0.5L, 1.5L}); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_upper_inf_second", [](double *) { return cover_of_entries(2, {0, 0.5L}, {0.5L, kInf}); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_lower_decreasing", [](double *) { return cover_of_entries(3, {0, 0.4L, 0.3L}, {0.5L, 0.8L, 1}); }, kNaNResult, kNothing, one_line("cover_prob")},
    {"cover_prob_upper_decreasing", [](double *) { return cover_of_entries(3, {0, 0.2L, 0.5L}, {0.5L, 0.45L, 1}); }, kNaNResult, kNothing, one_line("cover_prob")},

    // Pval: NaN with a message for NaN or infinite lambda or s and for n outside 0 ... INT_MAX - 2.
    {"Pval_lambda_NaN", [](double *) { return Pval(kNaN, 1, 10); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_lambda_inf", [](double *) { return Pval(kInf, 1, 10); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_lambda_minus_inf", [](double *) { return Pval(-kInf, 1, 10); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_s_NaN", [](double *) { return Pval(0.5L, NAN, 10); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_s_inf", [](double *) { return Pval(0.5L, INFINITY, 10); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_s_minus_inf", [](double *) { return Pval(0.5L, -INFINITY, 10); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_n_negative", [](double *) { return Pval(0.5L, 1, -1); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_n_minus_2", [](double *) { return Pval(0.5L, 1, -2); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_n_INT_MIN", [](double *) { return Pval(0.5L, 1, INT_MIN); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_n_INT_MAX", [](double *) { return Pval(0.5L, 1, INT_MAX); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_n_INT_MAX_less_1", [](double *) { return Pval(0.5L, 1, kNearMax); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_n_zero", [](double *) { return Pval(0.5L, 1, 0); }, exactly(0), kNothing, kSilent},
    {"Pval_n_zero_lambda_negative", [](double *) { return Pval(-0.5L, 1, 0); }, exactly(0), kNothing, kSilent},
    {"Pval_lambda_negative", [](double *) { return Pval(-1, 1, 10); }, exactly(1), kNothing, kSilent},
    {"Pval_lambda_minus_huge", [](double *) { return Pval(-kHuge, 0.5, 10); }, exactly(1), kNothing, kSilent},
    {"Pval_lambda_zero_s1", [](double *) { return Pval(0, 1, 10); }, exactly(1), kNothing, kSilent},
    {"Pval_lambda_zero_s2", [](double *) { return Pval(0, 2, 10); }, exactly(1), kNothing, kSilent},
    {"Pval_lambda_zero_shalf", [](double *) { return Pval(0, 0.5, 10); }, exactly(1), kNothing, kSilent},
    {"Pval_lambda_zero_s1p5", [](double *) { return Pval(0, 1.5, 10); }, exactly(1), kNothing, kSilent},
    {"Pval_lambda_tiny_s1", [](double *) { return Pval(kTiny, 1, 10); }, exactly(1), kNothing, kSilent},
    {"Pval_lambda_tiny_s0", [](double *) { return Pval(kTiny, 0, 10); }, exactly(1), kNothing, kSilent},
    {"Pval_lambda_tiny_s3", [](double *) { return Pval(kTiny, 3, 10); }, exactly(1), kNothing, kSilent},
    {"Pval_lambda_1e300_s2", [](double *) { return Pval(1e300L, 2, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_lambda_huge_s2", [](double *) { return Pval(kHuge, 2, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_lambda_1e3000_s2", [](double *) { return Pval(1e3000L, 2, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_lambda_max_s2", [](double *) { return Pval(LDBL_MAX, 2, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_lambda_max_s2_n1", [](double *) { return Pval(LDBL_MAX, 2, 1); }, exactly(0), kNothing, kSilent},
    {"Pval_lambda_max_sm1", [](double *) { return Pval(LDBL_MAX, -1, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_lambda_max_shalf", [](double *) { return Pval(LDBL_MAX, 0.5, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_lambda_max_s0", [](double *) { return Pval(LDBL_MAX, 0, 10); }, exactly(0), kNothing, kSilent},
    // Boundaries that the root search places within ~1e-16 of 1 leave a p-value of about n * 1e-16.
    {"Pval_lambda_max_s1", [](double *) { return Pval(LDBL_MAX, 1, 10); }, within(0, 1e-14L), kNothing, kSilent},
    {"Pval_lambda_max_s1p5", [](double *) { return Pval(LDBL_MAX, 1.5, 10); }, within(0, 1e-14L), kNothing, kSilent},
    {"Pval_lambda_huge_s3", [](double *) { return Pval(kHuge, 3, 10); }, within(0, 1e-14L), kNothing, kSilent},
    {"Pval_s_1e6", [](double *) { return Pval(0.3L, 1e6, 10); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_s_minus_1e6", [](double *) { return Pval(0.3L, -1e6, 10); }, kNaNResult, kNothing, one_line("Pval")},
    {"Pval_s_1e_minus_300", [](double *) { return Pval(0.3L, 1e-300, 10); }, kAProbability, kNothing, kSilent},
    {"Pval_s_1_plus_1e_minus_12", [](double *) { return Pval(0.3L, 1 + 1e-12, 10); }, within(0.241471, 1e-6L), kNothing, kSilent},
    {"Pval_s_1_less_1e_minus_12", [](double *) { return Pval(0.3L, 1 - 1e-12, 10); }, kAProbability, kNothing, kSilent},
    {"Pval_s_minus_1e_minus_12", [](double *) { return Pval(0.3L, -1e-12, 10); }, within(0.149286, 1e-6L), kNothing, kSilent},
    {"Pval_wrapper_NULL", [](double *out) { Pval_wrapper(nullptr, &kD1, &kTen, out); return 0.0L; }, kNoResult, kNothing, one_line("Pval_wrapper")},
    {"Pval_wrapper_NULL_s", [](double *out) { const double l = 0.5; Pval_wrapper(&l, nullptr, &kTen, out); return 0.0L; }, kNoResult, kNothing, one_line("Pval_wrapper")},
    {"Pval_wrapper_NULL_n", [](double *out) { const double l = 0.5; Pval_wrapper(&l, &kD1, nullptr, out); return 0.0L; }, kNoResult, kNothing, one_line("Pval_wrapper")},
    {"Pval_wrapper_NULL_out", [](double *) { const double l = 0.5; Pval_wrapper(&l, &kD1, &kTen, nullptr); return 0.0L; }, kNoResult, kNothing, one_line("Pval_wrapper")},
    {"Pval_wrapper_stat_NaN", [](double *out) { Pval_wrapper(&kDNaN, &kD1, &kTen, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Pval")},
    {"Pval_wrapper_s_inf", [](double *out) { Pval_wrapper(&kD05, &kDInf, &kTen, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Pval")},
    {"Pval_wrapper_n_INT_MAX", [](double *out) { Pval_wrapper(&kD05, &kD1, &kIntMax, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Pval")},
    {"Pval_wrapper_stat_negative", [](double *out) { Pval_wrapper(&kDm1, &kD1, &kTen, out); return static_cast<long double>(out[0]); }, exactly(1), kResultCell, kSilent},

    // Pval_tail: as Pval; where the p-value is far below 1e-15 it keeps its relative accuracy.
    {"Pval_tail_lambda_NaN", [](double *) { return Pval_tail(kNaN, 1, 10); }, kNaNResult, kNothing, says("brelvik: Pval_tail: lambda is NaN\n")},
    {"Pval_tail_lambda_inf", [](double *) { return Pval_tail(kInf, 1, 10); }, kNaNResult, kNothing, says("brelvik: Pval_tail: lambda=inf is not finite\n")},
    {"Pval_tail_lambda_minus_inf", [](double *) { return Pval_tail(-kInf, 1, 10); }, kNaNResult, kNothing, one_line("Pval_tail")},
    {"Pval_tail_s_NaN", [](double *) { return Pval_tail(0.5L, NAN, 10); }, kNaNResult, kNothing, says("brelvik: Pval_tail: s is NaN\n")},
    {"Pval_tail_s_inf", [](double *) { return Pval_tail(0.5L, INFINITY, 10); }, kNaNResult, kNothing, one_line("Pval_tail")},
    {"Pval_tail_s_minus_inf", [](double *) { return Pval_tail(0.5L, -INFINITY, 10); }, kNaNResult, kNothing, says("brelvik: Pval_tail: s=-inf is not finite\n")},
    {"Pval_tail_n_negative", [](double *) { return Pval_tail(0.5L, 1, -1); }, kNaNResult, kNothing, says("brelvik: Pval_tail: n=-1 is negative\n")},
    {"Pval_tail_n_minus_2", [](double *) { return Pval_tail(0.5L, 1, -2); }, kNaNResult, kNothing, one_line("Pval_tail")},
    {"Pval_tail_n_INT_MIN", [](double *) { return Pval_tail(0.5L, 1, INT_MIN); }, kNaNResult, kNothing, one_line("Pval_tail")},
    {"Pval_tail_n_INT_MAX", [](double *) { return Pval_tail(0.5L, 1, INT_MAX); }, kNaNResult, kNothing, one_line("Pval_tail")},
    {"Pval_tail_n_INT_MAX_less_1", [](double *) { return Pval_tail(0.5L, 1, kNearMax); }, kNaNResult, kNothing, one_line("Pval_tail")},
    {"Pval_tail_n_zero", [](double *) { return Pval_tail(0.5L, 1, 0); }, exactly(0), kNothing, kSilent},
    {"Pval_tail_n_zero_lambda_negative", [](double *) { return Pval_tail(-0.5L, 1, 0); }, exactly(0), kNothing, kSilent},  // n = 0 first, as in Pval
    {"Pval_tail_s_below_1_n_one", [](double *) { return Pval_tail(1, 0.5, 1); }, exactly(0), kNothing, kSilent},  // an empty supremum
    {"Pval_tail_lambda_negative", [](double *) { return Pval_tail(-1, 1, 10); }, exactly(1), kNothing, kSilent},
    {"Pval_tail_lambda_minus_huge", [](double *) { return Pval_tail(-kHuge, 0.5, 10); }, exactly(1), kNothing, kSilent},
    {"Pval_tail_lambda_minus_zero", [](double *) { return Pval_tail(-0.0L, 1, 10); }, within(1, kRounding), kNothing, kSilent},
    {"Pval_tail_lambda_zero_s1", [](double *) { return Pval_tail(0, 1, 10); }, within(1, kRounding), kNothing, kSilent},
    {"Pval_tail_lambda_zero_s2", [](double *) { return Pval_tail(0, 2, 10); }, within(1, kRounding), kNothing, kSilent},
    {"Pval_tail_lambda_zero_shalf", [](double *) { return Pval_tail(0, 0.5, 10); }, within(1, kRounding), kNothing, kSilent},
    {"Pval_tail_lambda_zero_s0", [](double *) { return Pval_tail(0, 0, 10); }, within(1, kRounding), kNothing, kSilent},
    {"Pval_tail_lambda_tiny_s1", [](double *) { return Pval_tail(kTiny, 1, 10); }, within(1, kRounding), kNothing, kSilent},
    {"Pval_tail_lambda_tiny_sm1", [](double *) { return Pval_tail(kTiny, -1, 10); }, within(1, kRounding), kNothing, kSilent},
    {"Pval_tail_lambda_tiny_s3", [](double *) { return Pval_tail(kTiny, 3, 10); }, within(1, kRounding), kNothing, kSilent},
    // Far in the tail for s > 1 only U_(n) above b_n and U_(1) below a_1 count, each with
    // probability n d_n, d_n = 1 - b_n = (n^-s / (lambda s (s - 1)))^(1/(s-1)) to first order in 1/lambda.
    {"Pval_tail_lambda_1e300_s2", [](double *) { return Pval_tail(1e300L, 2, 10); }, relatively(1e-301L, 1e-12L), kNothing, kSilent},
    {"Pval_tail_lambda_1e300_s1p5", [](double *) { return Pval_tail(1e300L, 1.5, 10); }, relatively(2 / (100 * 0.5625L * 1e600L), 1e-12L), kNothing, kSilent},
    {"Pval_tail_lambda_1e300_s3", [](double *) { return Pval_tail(1e300L, 3, 10); }, relatively(2 / (sqrtl(10) * sqrtl(6e300L)), 1e-12L), kNothing, kSilent},
    {"Pval_tail_lambda_huge_s3", [](double *) { return Pval_tail(kHuge, 3, 10); }, relatively(2 / (sqrtl(10) * sqrtl(6 * kHuge)), 1e-12L), kNothing, kSilent},
    {"Pval_tail_lambda_max_s3", [](double *) { return Pval_tail(LDBL_MAX, 3, 10); }, relatively(2 / (sqrtl(10) * sqrtl(6) * sqrtl(LDBL_MAX)), 1e-12L), kNothing, kSilent},
    {"Pval_tail_lambda_max_s3_n1", [](double *) { return Pval_tail(LDBL_MAX, 3, 1); }, relatively(2 / (sqrtl(6) * sqrtl(LDBL_MAX)), 1e-12L), kNothing, kSilent},
    {"Pval_tail_lambda_max_s10", [](double *) { return Pval_tail(LDBL_MAX, 10, 10); }, kAProbability, kNothing, kSilent},
    {"Pval_tail_lambda_1e4900_s100", [](double *) { return Pval_tail(1e4900L, 100, 30); }, kAProbability, kNothing, kSilent},
    // Below 1e-4900 the terms leave the extended range: 0, silently.
    {"Pval_tail_lambda_1e300_s1", [](double *) { return Pval_tail(1e300L, 1, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_tail_lambda_12000_n1", [](double *) { return Pval_tail(12000, 1, 1); }, exactly(0), kNothing, kSilent},  // 2 e^-12000, about 1e-5211
    {"Pval_tail_lambda_300_n50", [](double *) { return Pval_tail(300, 1, 50); }, exactly(0), kNothing, kSilent},  // about e^-15000
    {"Pval_tail_lambda_max_s2", [](double *) { return Pval_tail(LDBL_MAX, 2, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_tail_lambda_max_s2_n1", [](double *) { return Pval_tail(LDBL_MAX, 2, 1); }, exactly(0), kNothing, kSilent},
    {"Pval_tail_lambda_max_s1", [](double *) { return Pval_tail(LDBL_MAX, 1, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_tail_lambda_max_s1p5", [](double *) { return Pval_tail(LDBL_MAX, 1.5, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_tail_lambda_max_sm1", [](double *) { return Pval_tail(LDBL_MAX, -1, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_tail_lambda_max_shalf", [](double *) { return Pval_tail(LDBL_MAX, 0.5, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_tail_lambda_max_s0", [](double *) { return Pval_tail(LDBL_MAX, 0, 10); }, exactly(0), kNothing, kSilent},
    {"Pval_tail_s_1e6", [](double *) { return Pval_tail(0.3L, 1e6, 10); }, kNaNResult, kNothing, one_line("Pval_tail")},
    {"Pval_tail_s_minus_1e6", [](double *) { return Pval_tail(0.3L, -1e6, 10); }, kNaNResult, kNothing, one_line("Pval_tail")},
    {"Pval_tail_s_1e_minus_300", [](double *) { return Pval_tail(0.3L, 1e-300, 10); }, kAProbability, kNothing, kSilent},
    {"Pval_tail_s_1_plus_1e_minus_12", [](double *) { return Pval_tail(0.3L, 1 + 1e-12, 10); }, within(0.241471, 1e-6L), kNothing, kSilent},
    {"Pval_tail_s_1_less_1e_minus_12", [](double *) { return Pval_tail(0.3L, 1 - 1e-12, 10); }, kAProbability, kNothing, kSilent},
    {"Pval_tail_s_minus_1e_minus_12", [](double *) { return Pval_tail(0.3L, -1e-12, 10); }, within(0.149286, 1e-6L), kNothing, kSilent},
    {"Pval_tail_wrapper_NULL_stat", [](double *out) { Pval_tail_wrapper(nullptr, &kD1, &kTen, out); return 0.0L; }, kNoResult, kNothing, one_line("Pval_tail_wrapper", "null pointer")},
    {"Pval_tail_wrapper_NULL_s", [](double *out) { Pval_tail_wrapper(&kD05, nullptr, &kTen, out); return 0.0L; }, kNoResult, kNothing, one_line("Pval_tail_wrapper", "null pointer")},
    {"Pval_tail_wrapper_NULL_n", [](double *out) { Pval_tail_wrapper(&kD05, &kD1, nullptr, out); return 0.0L; }, kNoResult, kNothing, one_line("Pval_tail_wrapper", "null pointer")},
    {"Pval_tail_wrapper_NULL_out", [](double *) { Pval_tail_wrapper(&kD05, &kD1, &kTen, nullptr); return 0.0L; }, kNoResult, kNothing, one_line("Pval_tail_wrapper", "null pointer")},
    {"Pval_tail_wrapper_stat_NaN", [](double *out) { Pval_tail_wrapper(&kDNaN, &kD1, &kTen, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Pval_tail")},
    {"Pval_tail_wrapper_s_inf", [](double *out) { Pval_tail_wrapper(&kD05, &kDInf, &kTen, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Pval_tail")},
    {"Pval_tail_wrapper_n_negative", [](double *out) { Pval_tail_wrapper(&kD05, &kD1, &kMinus3, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Pval_tail")},
    {"Pval_tail_wrapper_n_INT_MAX", [](double *out) { Pval_tail_wrapper(&kD05, &kD1, &kIntMax, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Pval_tail")},
    {"Pval_tail_wrapper_n_zero", [](double *out) { Pval_tail_wrapper(&kD05, &kD1, &kZero, out); return static_cast<long double>(out[0]); }, exactly(0), kResultCell, kSilent},
    {"Pval_tail_wrapper_stat_negative", [](double *out) { Pval_tail_wrapper(&kDm1, &kD1, &kTen, out); return static_cast<long double>(out[0]); }, exactly(1), kResultCell, kSilent},
    // A p-value of about 1e-3000 is 0 in double.
    {"Pval_tail_wrapper_below_double", [](double *out) { const double l = 1e300; const int n = 1; Pval_tail_wrapper(&l, &kD1, &n, out); return static_cast<long double>(out[0]); }, exactly(0), kResultCell, kSilent},

    // PofS_n: as Pval, and NaN with a message for NaN or infinite alpha; any finite alpha shifts.
    {"PofS_n_lambda_NaN", [](double *) { return PofS_n(kNaN, 0.05L, 0, 1, 10); }, kNaNResult, kNothing, one_line("PofS_n")},
    {"PofS_n_lambda_inf", [](double *) { return PofS_n(kInf, 0.05L, 0, 1, 10); }, kNaNResult, kNothing, one_line("PofS_n")},
    {"PofS_n_alpha_NaN", [](double *) { return PofS_n(0.5L, kNaN, 0, 1, 10); }, kNaNResult, kNothing, one_line("PofS_n")},
    {"PofS_n_alpha_inf", [](double *) { return PofS_n(0.5L, kInf, 0, 1, 10); }, kNaNResult, kNothing, one_line("PofS_n")},
    {"PofS_n_alpha_minus_inf", [](double *) { return PofS_n(0.5L, -kInf, 0, 1, 10); }, kNaNResult, kNothing, one_line("PofS_n")},
    {"PofS_n_s_NaN", [](double *) { return PofS_n(0.5L, 0.05L, 0, kNaN, 10); }, kNaNResult, kNothing, one_line("PofS_n")},
    {"PofS_n_s_inf", [](double *) { return PofS_n(0.5L, 0.05L, 0, kInf, 10); }, kNaNResult, kNothing, one_line("PofS_n")},
    {"PofS_n_s_minus_inf", [](double *) { return PofS_n(0.3L, 0.05L, 0, -kInf, 5); }, kNaNResult, kNothing, one_line("PofS_n")},
    {"PofS_n_n_negative", [](double *) { return PofS_n(0.5L, 0.05L, 0, 1, -5); }, kNaNResult, kNothing, one_line("PofS_n")},
    {"PofS_n_n_INT_MAX", [](double *) { return PofS_n(0.5L, 0.05L, 0, 1, INT_MAX); }, kNaNResult, kNothing, one_line("PofS_n")},
    {"PofS_n_n_zero", [](double *) { return PofS_n(0.5L, 0.05L, 0, 1, 0); }, within(0.05L, kRounding), kNothing, kSilent},
    {"PofS_n_alpha_above_1", [](double *) { return PofS_n(kHuge, 1.5L, 0, 2, 10); }, within(1.5L, kRounding), kNothing, kSilent},
    {"PofS_n_alpha_negative", [](double *) { return PofS_n(-1, -0.5L, 0, 2, 10); }, within(-1.5L, kRounding), kNothing, kSilent},
    {"PofS_n_p2_NaN", [](double *) { return PofS_n(0.3L, 0.05L, kNaN, 1, 8); }, within(0.05L - 0.379131L, 1e-6L), kNothing, kSilent},
    {"PofS_n_lambda_max_s2", [](double *) { return PofS_n(LDBL_MAX, 0.05L, 0, 2, 10); }, within(0.05L, kRounding), kNothing, kSilent},
    {"PofS_n_s_1e6", [](double *) { return PofS_n(0.3L, 0.05L, 0, 1e6L, 10); }, kNaNResult, kNothing, one_line("PofS_n")},

    // Bands: nothing written, and a message, for bad lambda, s or n; all of out[1 ... n] otherwise.
    {"Bands_lambda_NaN", [](double *out) { Bands(kNaN, 1, 10, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_lambda_inf", [](double *out) { Bands(kInf, 1, 10, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_lambda_negative", [](double *out) { Bands(-1e-300L, 1, 10, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_lambda_minus_0_1", [](double *out) { Bands(-0.1L, 1, 5, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands", "no sample lies in such a band")},
    {"Bands_lambda_negative_shalf", [](double *out) { Bands(-0.1L, 0.5L, 5, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands", "no sample lies in such a band")},
    {"Bands_s_NaN", [](double *out) { Bands(0.5L, kNaN, 10, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_s_minus_inf", [](double *out) { Bands(0.5L, -kInf, 10, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_n_negative", [](double *out) { Bands(0.5L, 1, -1, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_n_INT_MIN", [](double *out) { Bands(0.5L, 1, INT_MIN, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_n_zero", [](double *out) { Bands(0.5L, 1, 0, out); return 0.0L; }, kNoResult, kNothing, kSilent},
    {"Bands_n_INT_MAX", [](double *out) { Bands(0.5L, 1, INT_MAX, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_n_INT_MAX_less_1", [](double *out) { Bands(0.5L, 1, kNearMax, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_out_NULL", [](double *) { Bands(0.5L, 1, 10, nullptr); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_lambda_zero", [](double *out) { Bands(0, 1, 10, out); return 0.0L; }, kNoResult, band(10), kSilent},
    {"Bands_lambda_tiny_s1p5", [](double *out) { Bands(kTiny, 1.5L, 10, out); return 0.0L; }, kNoResult, band(10), kSilent},
    {"Bands_lambda_max_s2", [](double *out) { Bands(LDBL_MAX, 2, 10, out); return out[1] + out[10]; }, exactly(2), band(10), kSilent},
    {"Bands_lambda_max_s2_n1", [](double *out) { Bands(LDBL_MAX, 2, 1, out); return out[1]; }, exactly(1), band(1), kSilent},
    {"Bands_lambda_huge_s2", [](double *out) { Bands(kHuge, 2, 64, out); return out[1] + out[64]; }, exactly(2), band(64), kSilent},
    {"Bands_lambda_max_sm1", [](double *out) { Bands(LDBL_MAX, -1, 10, out); return out[1]; }, exactly(1), band(10), kSilent},
    {"Bands_lambda_max_s1", [](double *out) { Bands(LDBL_MAX, 1, 10, out); return out[1]; }, exactly(1), band(10), kSilent},
    {"Bands_s_1e6", [](double *out) { Bands(0.3L, 1e6L, 10, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_s_minus_1e6", [](double *out) { Bands(0.3L, -1e6L, 10, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_s_1e_minus_300", [](double *out) { Bands(0.3L, 1e-300L, 10, out); return 0.0L; }, kNoResult, band(10), kSilent},
    {"Bands_s_1_plus_1e_minus_12", [](double *out) { Bands(0.3L, 1 + 1e-12L, 10, out); return 0.0L; }, kNoResult, band(10), kSilent},
    {"Bands_wrapper_NULL", [](double *out) { Bands_wrapper(&kD05, nullptr, &kTen, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands_wrapper")},
    {"Bands_wrapper_NULL_lambda", [](double *out) { Bands_wrapper(nullptr, &kD1, &kTen, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands_wrapper")},
    {"Bands_wrapper_NULL_n", [](double *out) { Bands_wrapper(&kD05, &kD1, nullptr, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands_wrapper")},
    {"Bands_wrapper_lambda_NaN", [](double *out) { Bands_wrapper(&kDNaN, &kD1, &kTen, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_wrapper_n_negative", [](double *out) { Bands_wrapper(&kD05, &kD1, &kMinus3, out); return 0.0L; }, kNoResult, kNothing, one_line("Bands")},
    {"Bands_wrapper_n_zero", [](double *out) { Bands_wrapper(&kD05, &kD1, &kZero, out); return 0.0L; }, kNoResult, kNothing, kSilent},

    // Starting values: formulas, unchecked and silent.
    {"N_start_s_NaN", [](double *) { return static_cast<long double>(N_start(kNaN)); }, exactly(3), kNothing, kSilent},
    {"N_start_s_inf", [](double *) { return static_cast<long double>(N_start(kInf)); }, exactly(2), kNothing, kSilent},
    {"Lambda_start_alpha_above_1", [](double *) { return Lambda_start(0.5L, 1.5L); }, kNaNResult, kNothing, kSilent},
    {"Lambda_start_alpha_zero", [](double *) { return Lambda_start(2, 0); }, exactly(kInf), kNothing, kSilent},
    {"Lambda_start_s_NaN", [](double *) { return Lambda_start(kNaN, 0.05L); }, kNaNResult, kNothing, kSilent},

    // Quant: NaN with a message for alpha outside (0, 1), bad s, n too small or too large.
    {"Quant_alpha_NaN", [](double *) { return Quant(kNaN, 1, 5); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_alpha_zero", [](double *) { return Quant(0, 1, 5); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_alpha_one", [](double *) { return Quant(1, 1, 5); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_alpha_negative", [](double *) { return Quant(-0.05L, 1, 5); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_alpha_above_1", [](double *) { return Quant(1.5L, 1, 5); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_alpha_inf", [](double *) { return Quant(kInf, 1, 5); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_s_NaN", [](double *) { return Quant(0.05L, kNaN, 5); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_s_inf", [](double *) { return Quant(0.05L, kInf, 5); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_s_minus_inf", [](double *) { return Quant(0.05L, -kInf, 10); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_n_negative", [](double *) { return Quant(0.05L, 1, -1); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_n_INT_MIN", [](double *) { return Quant(0.05L, 1, INT_MIN); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_n_zero_s1", [](double *) { return Quant(0.05L, 1, 0); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_n_one_shalf", [](double *) { return Quant(0.05L, 0.5L, 1); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_n_zero_sm1", [](double *) { return Quant(0.05L, -1, 0); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_n_INT_MAX", [](double *) { return Quant(0.05L, 1, INT_MAX); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_s_1e6", [](double *) { return Quant(0.05L, 1e6L, 5); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_s_minus_1e6", [](double *) { return Quant(0.05L, -1e6L, 5); }, kNaNResult, kNothing, one_line("Quant")},
    // s this close to 0 leaves the general formula nothing but rounding noise: the search
    // finds no sign change and says so.
    {"Quant_s_1e_minus_300", [](double *) { return Quant(0.05L, 1e-300L, 5); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_s_1_plus_1e_minus_12", [](double *) { return Quant(0.05L, 1 + 1e-12L, 5); }, kANumber, kNothing, kSilent},
    // 1 - alpha rounds to 1, a coverage the boundaries (accurate to ~1e-16) never reach.
    {"Quant_alpha_tiny", [](double *) { return Quant(1e-300L, 1, 5); }, kNaNResult, kNothing, one_line("Quant")},
    {"Quant_alpha_near_1", [](double *) { return Quant(1 - 1e-12L, 1, 5); }, kANumber, kNothing, kSilent},
    {"Quant_wrapper_NULL", [](double *out) { Quant_wrapper(&kD005, &kD1, nullptr, out); return 0.0L; }, kNoResult, kNothing, one_line("Quant_wrapper")},
    {"Quant_wrapper_NULL_out", [](double *) { const int n = 5; Quant_wrapper(&kD005, &kD2, &n, nullptr); return 0.0L; }, kNoResult, kNothing, one_line("Quant_wrapper")},
    {"Quant_wrapper_alpha_NaN", [](double *out) { Quant_wrapper(&kDNaN, &kD1, &kTen, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Quant")},
    {"Quant_wrapper_n_INT_MAX", [](double *out) { Quant_wrapper(&kD005, &kD1, &kIntMax, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Quant")},
    {"Quant_orig_n_below_1000", [](double *) { return Quant_orig(0.05L, 1, 999); }, kNaNResult, kNothing, one_line("Quant_orig")},
    {"Quant_orig_n_zero", [](double *) { return Quant_orig(0.05L, 2, 0); }, kNaNResult, kNothing, one_line("Quant_orig")},
    {"Quant_orig_n_negative", [](double *) { return Quant_orig(0.05L, 2, -5); }, kNaNResult, kNothing, one_line("Quant_orig")},
    {"Quant_orig_alpha_zero", [](double *) { return Quant_orig(0, 2, 1000); }, kNaNResult, kNothing, one_line("Quant_orig")},
    {"Quant_orig_alpha_NaN", [](double *) { return Quant_orig(kNaN, 1, 1000); }, kNaNResult, kNothing, one_line("Quant_orig")},
    {"Quant_orig_s_inf", [](double *) { return Quant_orig(0.05L, -kInf, 1000); }, kNaNResult, kNothing, one_line("Quant_orig")},
    {"Quant_orig_s_NaN", [](double *) { return Quant_orig(0.05L, kNaN, 1000); }, kNaNResult, kNothing, one_line("Quant_orig")},
    {"Quant_orig_n_INT_MAX", [](double *) { return Quant_orig(0.05L, 1, INT_MAX); }, kNaNResult, kNothing, one_line("Quant_orig")},

    // Quant_monitored: as Quant, bit for bit; the callback (marking out[size]) runs before each
    // solve step only, so a refused input calls it never and a failing search up to its failure.
    {"Quant_monitored_alpha_NaN", [](double *out) { return Quant_monitored(kNaN, 1, 5, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_alpha_zero", [](double *out) { return Quant_monitored(0, 1, 5, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_alpha_one", [](double *out) { return Quant_monitored(1, 1, 5, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_alpha_negative", [](double *out) { return Quant_monitored(-0.05L, 1, 5, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_alpha_above_1", [](double *out) { return Quant_monitored(1.5L, 1, 5, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored", "alpha=1.5 is not in (0, 1)")},
    {"Quant_monitored_alpha_inf", [](double *out) { return Quant_monitored(kInf, 1, 5, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_alpha_minus_inf", [](double *out) { return Quant_monitored(-kInf, 1, 5, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_s_NaN", [](double *out) { return Quant_monitored(0.05L, kNaN, 5, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_s_inf", [](double *out) { return Quant_monitored(0.05L, kInf, 5, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_s_minus_inf", [](double *out) { return Quant_monitored(0.05L, -kInf, 5, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_n_negative", [](double *out) { return Quant_monitored(0.05L, 1, -1, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_n_INT_MIN", [](double *out) { return Quant_monitored(0.05L, 1, INT_MIN, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_n_zero_s1", [](double *out) { return Quant_monitored(0.05L, 1, 0, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_n_one_shalf", [](double *out) { return Quant_monitored(0.05L, 0.5L, 1, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    {"Quant_monitored_n_INT_MAX", [](double *out) { return Quant_monitored(0.05L, 1, INT_MAX, mark_step, out); }, kNaNResult, kNothing, one_line("Quant_monitored")},
    // The start value alone (n = N_start(s) - 1): no solve step, no call.
    {"Quant_monitored_n_one_s1", [](double *out) { return monitored_is_quant(0.05L, 1, 1, out); }, exactly(1), kNothing, kSilent},
    {"Quant_monitored_n_two_shalf", [](double *out) { return monitored_is_quant(0.05L, 0.5L, 2, out); }, exactly(1), kNothing, kSilent},
    {"Quant_monitored_s1", [](double *out) { return monitored_is_quant(0.05L, 1, 5, out); }, exactly(1), Writes{2, 5, true}, kSilent},
    {"Quant_monitored_shalf", [](double *out) { return monitored_is_quant(0.05L, 0.5L, 5, out); }, exactly(1), Writes{3, 5, true}, kSilent},
    {"Quant_monitored_NULL_callback", [](double *out) { return SameBits(Quant_monitored(0.05L, 2, 6, nullptr, out), Quant(0.05L, 2, 6)) ? 1.0L : 0.0L; }, exactly(1), kNothing, kSilent},
    {"Quant_monitored_alpha_near_1", [](double *out) { return monitored_is_quant(1 - 1e-12L, 1, 5, out); }, exactly(1), Writes{2, 5, true}, kSilent},
    // Searches that fail at their first solve step: one call, for that step's size.
    {"Quant_monitored_s_1e6", [](double *out) { return Quant_monitored(0.05L, 1e6L, 5, mark_step, out); }, kNaNResult, Writes{2, 2, true}, one_line("Quant_monitored")},
    {"Quant_monitored_s_minus_1e6", [](double *out) { return Quant_monitored(0.05L, -1e6L, 5, mark_step, out); }, kNaNResult, Writes{3, 3, true}, one_line("Quant_monitored")},
    {"Quant_monitored_s_1e_minus_300", [](double *out) { return Quant_monitored(0.05L, 1e-300L, 5, mark_step, out); }, kNaNResult, Writes{3, 3, true}, one_line("Quant_monitored")},
    {"Quant_monitored_alpha_tiny", [](double *out) { return Quant_monitored(1e-300L, 1, 5, mark_step, out); }, kNaNResult, Writes{2, 2, true}, one_line("Quant_monitored")},
    {"Quant_monitored_s_1_plus_1e_minus_12", [](double *out) { return monitored_is_quant(0.05L, 1 + 1e-12L, 5, out); }, exactly(1), Writes{2, 5, true}, kSilent},

    // Stat: NaN with a message for a NULL u, n < 1, NaN or infinite s and a value that is NaN or
    // outside [0, 1]; values 0 and 1 and ties give what the definition gives.
    {"Stat_u_NULL", [](double *) { return Stat(nullptr, 1, 3); }, kNaNResult, kNothing, one_line("Stat", "u is a null pointer")},
    {"Stat_u_NULL_n_zero", [](double *) { return Stat(nullptr, 1, 0); }, kNaNResult, kNothing, one_line("Stat", "u is a null pointer")},
    {"Stat_n_zero", [](double *) { return Stat(kSample, 1, 0); }, kNaNResult, kNothing, one_line("Stat", "n=0")},
    {"Stat_n_negative", [](double *) { return Stat(kSample, 1, -1); }, kNaNResult, kNothing, one_line("Stat", "n=-1")},
    {"Stat_n_minus_4", [](double *) { return Stat(kSample, 1, -4); }, kNaNResult, kNothing, one_line("Stat", "n=-4")},
    {"Stat_n_INT_MIN", [](double *) { return Stat(kSample, 1, INT_MIN); }, kNaNResult, kNothing, one_line("Stat")},
    // Only the values up to the first bad one are read.
    {"Stat_n_INT_MAX_NaN_first", [](double *) { return stat_refused_at({kDNaN}, INT_MAX); }, kNaNResult, kNothing, one_line("Stat")},
    {"Stat_n_INT_MAX_less_1_outside_second", [](double *) { return stat_refused_at({0.5, 2.0}, kNearMax); }, kNaNResult, kNothing, one_line("Stat")},
    {"Stat_s_NaN", [](double *) { return Stat(kSample, kNaN, kSampleSize); }, kNaNResult, kNothing, one_line("Stat", "s is NaN")},
    {"Stat_s_inf", [](double *) { return Stat(kSample, kInf, kSampleSize); }, kNaNResult, kNothing, one_line("Stat", "s=inf is not finite")},
    {"Stat_s_minus_inf", [](double *) { return Stat(kSample, -kInf, kSampleSize); }, kNaNResult, kNothing, one_line("Stat", "s=-inf is not finite")},
    {"Stat_s_NaN_n_zero", [](double *) { return Stat(kSample, kNaN, 0); }, kNaNResult, kNothing, one_line("Stat")},
    // The powers of K_s leave the extended range.
    {"Stat_s_1e6", [](double *) { return Stat(kSample, 1e6L, kSampleSize); }, kNaNResult, kNothing, one_line("Stat")},
    {"Stat_s_minus_1e6", [](double *) { return Stat(kSample, -1e6L, kSampleSize); }, kNaNResult, kNothing, one_line("Stat")},
    {"Stat_s_max", [](double *) { return Stat(kSample, LDBL_MAX, kSampleSize); }, kNaNResult, kNothing, one_line("Stat")},
    // The general formula is rounding noise this close to 0; 1 +- 1e-12 is within 2e-8 of s = 1.
    {"Stat_s_1e_minus_300", [](double *) { return Stat(kSample, 1e-300L, kSampleSize); }, kAStatistic, kNothing, kSilent},
    {"Stat_s_tiny", [](double *) { return Stat(kSample, kTiny, kSampleSize); }, kAStatistic, kNothing, kSilent},
    {"Stat_s_1_plus_1e_minus_12", [](double *) { return Stat(kSample, 1 + 1e-12L, kSampleSize) - Stat(kSample, 1, kSampleSize); }, within(0, 1e-6L), kNothing, kSilent},
    {"Stat_s_minus_1e_minus_12", [](double *) { return Stat(kSample, -1e-12L, kSampleSize) - Stat(kSample, 0, kSampleSize); }, within(0, 1e-6L), kNothing, kSilent},
    {"Stat_s_1_less_1e_minus_12", [](double *) { return Stat(kSample, 1 - 1e-12L, kSampleSize); }, kAStatistic, kNothing, kSilent},
    {"Stat_value_NaN", [](double *) { return Stat(kWithNaN, 1, 3); }, kNaNResult, kNothing, one_line("Stat", "u[1] is NaN")},
    {"Stat_value_NaN_s_below_1", [](double *) { return Stat(kWithNaN, 0.5L, 3); }, kNaNResult, kNothing, one_line("Stat")},
    {"Stat_value_above_1", [](double *) { return Stat(kAboveOne, 1, 2); }, kNaNResult, kNothing, one_line("Stat")},
    {"Stat_value_below_0", [](double *) { return Stat(kBelowZero, 2, 2); }, kNaNResult, kNothing, one_line("Stat")},
    {"Stat_value_minus_quarter", [](double *) { return Stat(kMinusQuarter, 1, 2); }, kNaNResult, kNothing, one_line("Stat", "u[1]=-0.25 is not in [0, 1]")},
    {"Stat_value_first_above_1", [](double *) { return Stat(kFirstAboveOne, 2, 2); }, kNaNResult, kNothing, one_line("Stat", "u[0]=1.5 is not in [0, 1]")},
    {"Stat_value_inf", [](double *) { return Stat(kWithInf, 0, 2); }, kNaNResult, kNothing, one_line("Stat", "u[1]=inf is not in [0, 1]")},
    {"Stat_value_minus_inf", [](double *) { return Stat(kWithMinusInf, -1, 2); }, kNaNResult, kNothing, one_line("Stat")},
    // A value at 0 or 1 with s >= 1: an infinite K_s(0, .) or K_s(1, .), with any sign of 0.
    {"Stat_value_zero_s1", [](double *) { return Stat(kWithZero, 1, 2); }, exactly(kInf), kNothing, kSilent},
    {"Stat_value_zero_s2", [](double *) { return Stat(kWithZero, 2, 2); }, exactly(kInf), kNothing, kSilent},
    {"Stat_value_minus_zero_s1", [](double *) { return Stat(kWithMinusZero, 1, 2); }, exactly(kInf), kNothing, kSilent},
    {"Stat_value_minus_zero_s2", [](double *) { return Stat(kWithMinusZero, 2, 2); }, exactly(kInf), kNothing, kSilent},
    {"Stat_value_minus_zero_s3", [](double *) { return Stat(kWithMinusZero, 3, 2); }, exactly(kInf), kNothing, kSilent},
    {"Stat_value_one_s1", [](double *) { return Stat(kWithOne, 1, 2); }, exactly(kInf), kNothing, kSilent},
    {"Stat_value_one_s1p5", [](double *) { return Stat(kWithOne, 1.5L, 2); }, exactly(kInf), kNothing, kSilent},
    // For s < 1 the ends are finite: K_0(1/3, 0) = K_0(2/3, 1) = log 1.5, the largest piece end.
    {"Stat_zero_and_one_s0", [](double *) { return Stat(kZeroHalfOne, 0, 3); }, within(0.405465108108164381978L, 1e-18L), kNothing, kSilent},
    {"Stat_minus_zero_s0", [](double *) { return Stat(kWithMinusZero, 0, 2) - Stat(kWithZero, 0, 2); }, exactly(0), kNothing, kSilent},
    {"Stat_zero_and_one_sm1", [](double *) { return Stat(kZeroHalfOne, -1, 3); }, kAStatistic, kNothing, kSilent},
    // Ties leave empty pieces: K_1(0, 0.3) and K_1(1, 0.7) = -log 0.7 are the largest.
    {"Stat_ties_s1", [](double *) { return Stat(kTies, 1, 4); }, within(0.356674943938732378912L, 1e-16L), kNothing, kSilent},
    {"Stat_all_equal_shalf", [](double *) { return Stat(kAllEqual, 0.5L, 3); }, exactly(0), kNothing, kSilent},
    {"Stat_n_one_sm1", [](double *) { return Stat(kHalf, -1, 1); }, exactly(0), kNothing, kSilent},
    {"Stat_n_one_s1", [](double *) { return Stat(kHalf, 1, 1); }, within(0.693147180559945309417L, 1e-18L), kNothing, kSilent},
    {"Stat_tiny_value_s1", [](double *) { return Stat(kTinyValue, 1, 2); }, kAStatistic, kNothing, kSilent},
    {"Stat_wrapper_NULL_s", [](double *out) { Stat_wrapper(kSample, nullptr, &kFive, out); return 0.0L; }, kNoResult, kNothing, one_line("Stat_wrapper", "an argument is a null pointer")},
    {"Stat_wrapper_NULL_n", [](double *out) { Stat_wrapper(kSample, &kD1, nullptr, out); return 0.0L; }, kNoResult, kNothing, one_line("Stat_wrapper", "an argument is a null pointer")},
    {"Stat_wrapper_NULL_out", [](double *) { Stat_wrapper(kSample, &kD1, &kFive, nullptr); return 0.0L; }, kNoResult, kNothing, one_line("Stat_wrapper", "an argument is a null pointer")},
    // u is Stat's argument: a NULL u is Stat's NaN, written.
    {"Stat_wrapper_NULL_u", [](double *out) { Stat_wrapper(nullptr, &kD1, &kFive, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Stat", "u is a null pointer")},
    {"Stat_wrapper_n_zero", [](double *out) { Stat_wrapper(kSample, &kD1, &kZero, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Stat")},
    {"Stat_wrapper_s_NaN", [](double *out) { Stat_wrapper(kSample, &kDNaN, &kFive, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Stat")},
    {"Stat_wrapper_s_inf", [](double *out) { Stat_wrapper(kSample, &kDInf, &kFive, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Stat")},
    {"Stat_wrapper_value_above_1", [](double *out) { Stat_wrapper(kAboveOne, &kD1, &kTwo, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Stat")},
    {"Stat_wrapper_n_minus_4", [](double *out) { const int n = -4; Stat_wrapper(kSample, &kD1, &n, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Stat", "n=-4")},
    {"Stat_wrapper_s_minus_inf", [](double *out) { const double s = -INFINITY; Stat_wrapper(kSample, &s, &kFive, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Stat", "s=-inf is not finite")},
    {"Stat_wrapper_value_NaN", [](double *out) { const int n = 3; Stat_wrapper(kWithNaN, &kD1, &n, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Stat", "u[1] is NaN")},
    {"Stat_wrapper_value_minus_quarter", [](double *out) { Stat_wrapper(kMinusQuarter, &kD1, &kTwo, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Stat", "u[1]=-0.25 is not in [0, 1]")},
    {"Stat_wrapper_value_first_above_1", [](double *out) { Stat_wrapper(kFirstAboveOne, &kD2, &kTwo, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Stat", "u[0]=1.5 is not in [0, 1]")},
    {"Stat_wrapper_value_inf", [](double *out) { Stat_wrapper(kWithInf, &kD2, &kTwo, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, one_line("Stat", "u[1]=inf is not in [0, 1]")},
    {"Stat_wrapper_value_zero", [](double *out) { Stat_wrapper(kWithZero, &kD2, &kTwo, out); return static_cast<long double>(out[0]); }, exactly(kInf), kResultCell, kSilent},
    {"Stat_wrapper_sample", [](double *out) { return wrapper_matches_stat(kSample, 2, kSampleSize, out); }, exactly(1), kResultCell, kSilent},
    {"Stat_wrapper_tiny_value", [](double *out) { return wrapper_matches_stat(kTinyValue, 1.5, 2, out); }, exactly(1), kResultCell, kSilent},
};

std::string describe(long double v) {
  char text[64];
  // 21 significant digits are enough to tell any two values with a 64-bit significand apart, so a
  // failure reported by SameBits shows two different numbers. The longest output has a sign, the
  // digits, a point and an exponent such as e-4951, which is well inside 64 characters.
  std::snprintf(text, sizeof text, "%.21Lg", v);
  return text;
}

// Empty when text is a sequence of whole lines, each a message of the library: its own
// "brelvik: <routine>: ..." or one of the fixed texts of the allocators and the work-vector
// check; otherwise the first line that breaks the rule ("(no line end)" for a glued tail).
std::string stray_line(const std::string &text) {
  // Static so that the pattern is compiled once and not for each of the many rows. regex_match
  // needs the pattern to cover the whole line, and this makes the check sharp: text glued behind
  // "long doubles." or behind the digits after n= is a mismatch. A new fixed text in the library
  // must be added here, or the rows that cause it will fail.
  static const std::regex kLine(
      "brelvik: [A-Za-z_]+: .+|Request for -?[0-9]+ (long doubles|ints detected)\\.|"
      "Can't obtain [0-9]+ (long doubles|ints)\\.|Not enough memory to handle n=-?[0-9]+");
  size_t start = 0;
  // start is the beginning of the next unread line. When the text ends with a line end, start
  // reaches size() and the loop stops; otherwise the search for the line end below fails on the
  // tail.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Whatever follows the last line end is reported with the remark in front, even if its wording
    // is right. For "Can't obtain 5 ints.\nabc" the first line passes and the result is "(no line
    // end) abc".
    if (end == std::string::npos) return "(no line end) " + text.substr(start);
    const std::string line = text.substr(start, end - start);
    if (!std::regex_match(line, kLine)) return line;
    // Steps over the line end, so the line handed to the pattern contains neither its own line end
    // nor the one before it.
    start = end + 1;
  }
  return "";
}

// Gives the text of the last line without its line end, the form in which brelvik_last_message is
// compared. It expects text to end with a line end and drops that final character unseen;
// stray_line is what reports text that does not.
std::string last_line(const std::string &text) {
  // Silent calls come here with nothing captured. Returning early yields the empty string that a
  // cleared last message must equal, and keeps the subtraction below from going under zero.
  if (text.empty()) return "";
  // The search starts at the character before the final line end, so it finds the end of the
  // previous line. For "a\nbc\n", of size 5, it starts at index 3 and finds index 1. For the
  // single line "abc\n" it finds nothing and gives npos, which means that the line starts at 0.
  const size_t start = text.rfind('\n', text.size() - 2);
  // Both arguments use the same starting index. In "a\nbc\n" it is 2, and the length is 5 - 1 - 2
  // = 2, giving "bc"; in "abc\n" it is 0, and the length is 4 - 1 - 0 = 3, giving "abc".
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     text.size() - 1 - (start == std::string::npos ? 0 : start + 1));
}

// The checks every row shares: result, output cells, message. Before the call the thread's
// last message is set by a refused call, quietly; the row's call must clear it at entry, so
// that afterwards it holds the last line this call wrote, or nothing.
void check_call(const std::function<long double(double *)> &call, const Expect &result,
                const Writes &writes, const Said &message) {
  // Created anew for each call, so cells written by an earlier row cannot pass for cells written
  // by this one. It has to be in place before the call, and its cells are examined after it.
  FencedOutput output;
  // Quiet mode must still record the message and merely not print it, or the preparation would
  // have no effect. It is switched off again before the capture starts, since the row's own
  // message has to reach stderr.
  brelvik_quiet(1);
  // Leaves a known message of Pval behind. Suppose the row's call succeeds but does not clear the
  // last message: stderr is empty, the stored text is still this one, and the comparison near the
  // end fails. Without this line the leftover would be seen or not depending on which test ran
  // before.
  Pval(kNaN, 1, 5);
  brelvik_quiet(0);
  // gtest redirects the stderr file descriptor, so what the C library prints is caught as well as
  // what C++ streams print. The capture has to be closed by GetCapturedStderr before another can
  // start, hence no return between the two.
  testing::internal::CaptureStderr();
  // The result is kept and judged later, after the capture has ended, so that no failure text of
  // gtest can mix with the library's messages.
  const long double value = call(output.out());
  const std::string said = testing::internal::GetCapturedStderr();
  // Taken right after the call and before any other library routine can run, because the next call
  // would replace or clear it. The copy into a std::string makes it independent of whatever the
  // library does with its text later.
  const std::string last = brelvik_last_message();

  // The checks from here on are expectations and not assertions, so a row that is wrong in its
  // result still has its cells and its message examined, and one run shows everything that is
  // wrong with it.
  switch (result.kind) {
    case Expect::kNone:
    case Expect::kNumber:
      break;
    case Expect::kNaN:
      // Tested with isnan because a NaN is unequal to itself and the bits of a NaN are no part of
      // the promise. The text on failure shows the number that came instead.
      EXPECT_TRUE(std::isnan(value)) << "result " << describe(value);
      break;
    case Expect::kExactly:
      // Shown with 21 digits through describe, since the default printing of gtest might display
      // two values that differ in the last place as the same number.
      EXPECT_TRUE(SameBits(value, result.value))
          << "result " << describe(value) << ", expected " << describe(result.value);
      break;
    case Expect::kWithin:
      // The absolute distance in extended precision. A NaN result makes the difference NaN, and
      // the comparison then fails as it should. An infinite expected value does not belong here,
      // because infinity minus infinity is NaN; such rows use exactly(kInf).
      EXPECT_LE(fabsl(value - result.value), result.tolerance)
          << "result " << describe(value) << ", expected " << describe(result.value);
      break;
    case Expect::kRelative:
      // Dividing first is what keeps tiny values meaningful. For an expected 1e-301 a result of 0
      // gives |0 - 1| = 1 and fails, although its absolute distance would pass any ordinary
      // tolerance. The expected value must not be 0.
      EXPECT_LE(fabsl(value / result.value - 1), result.tolerance)
          << "result " << describe(value) << ", expected " << describe(result.value);
      break;
    case Expect::kProbability:
      // Written as two comparisons that must hold, so NaN fails; the negated form, value < 0 or
      // value > 1, would let NaN through.
      EXPECT_TRUE(value >= 0 && value <= 1) << "result " << describe(value);
      break;
    case Expect::kStatistic:
      // Infinity passes, since a sample with a value at 0 or 1 may have an infinite statistic. NaN
      // does not, as its comparison with 0 is false.
      EXPECT_TRUE(value >= 0) << "result " << describe(value);
      break;
  }

  // check describes the first breach it finds, and an empty string means none, so comparing with
  // "" puts the description straight into the failure message. It runs for every row, including
  // those whose call never got the pointer.
  EXPECT_EQ(output.check(writes.first, writes.last, writes.all), "");
  // The first cell is what tells a band from the other ranges that must be filled completely.
  // Marks of a callback start at 2 or 3 and hold stages, band_pair starts at 2 and holds two
  // sequences, and a wrapper's cell is 0; none of them may be read as one increasing sequence.
  if (writes.all && writes.first == 1) {  // a band: probabilities, nondecreasing
    for (int i = writes.first; i <= writes.last; ++i) {
      EXPECT_TRUE(output.at(i) >= 0 && output.at(i) <= 1) << "out[" << i << "] = " << output.at(i);
      if (i > writes.first) {
        // Neighbouring boundaries are separate root searches, so near 1, where they crowd
        // together, rounding may put them out of order by about 1e-16. The slack of 1e-15 allows
        // for this and still catches a real inversion. The first cell has no predecessor inside
        // the range, hence the condition above.
        EXPECT_GE(output.at(i), output.at(i - 1) - kRootSlack) << "at out[" << i << "]";
      }
    }
  }

  switch (message.kind) {
    case Said::kNone:
      // The captured text is printed by the comparison itself, so a routine that reports where it
      // should be quiet can be identified from the failure.
      EXPECT_EQ(said, "") << "unexpected message";
      break;
    case Said::kAny:
      // Accepts any text here, but the common checks below still require known lines with proper
      // ends. A row with kMessage therefore cannot be satisfied by unrelated output.
      EXPECT_NE(said, "") << "no message on stderr";
      break;
    case Said::kExact:
      // Compares complete contents, so a second line or a missing line end fails too.
      EXPECT_EQ(said, message.text);
      break;
    case Said::kLineFrom: {
      // The colon and the space after the name are part of the match. For the routine Pval the
      // prefix is "brelvik: Pval: ", which a line starting "brelvik: Pval_tail: " does not have,
      // so a report under a sibling's name is detected.
      const std::string prefix = std::string("brelvik: ") + message.text + ": ";
      // The first line end must also be the last character, which holds for exactly one complete
      // line. A text of two lines has an earlier line end, and one without any gives npos, which
      // is not size() - 1. The name hides the function one_line inside this block.
      const bool one_line = !said.empty() && said.find('\n') == said.size() - 1;
      // rfind with position 0 can match at the beginning alone, which makes it a test for a
      // prefix. The three conditions share one expectation, and its text therefore prints what was
      // wanted and what came, so the reader can see which of them failed.
      EXPECT_TRUE(said.rfind(prefix, 0) == 0 && one_line &&
                  said.find(message.part) != std::string::npos)
          << "expected one line starting \"" << prefix << "\" and containing \"" << message.part
          << "\", got \"" << said << "\"";
      break;
    }
  }
  // An empty text has no lines to judge. For the rest the form is checked whatever the row said,
  // so even the loosest row enforces that messages are whole lines of a known shape.
  if (!said.empty()) {
    EXPECT_EQ(stray_line(said), "") << "in the messages:\n" << said;
  }
  // For a silent call both sides are empty, which proves that the routine cleared what the
  // preparation had left. After several lines it is the last that counts: a failed allocation
  // followed by the routine's own report leaves the latter.
  EXPECT_EQ(last, last_line(said)) << "the last message is not the last line written";
  // These words open the report that precedes an exit in rtsafe and zbrent. Once the process exits
  // no check can run, so what this line excludes is a report that was printed although the call
  // came back.
  EXPECT_EQ(said.find("Numerical Recipes"), std::string::npos) << "a fatal report: " << said;
}

// gtest names a failing row by its name, not by the bytes of the struct.
void PrintTo(const Case &row, std::ostream *os) { *os << row.name; }

// Has no state of its own. It exists so that two tables can be attached to the same test body:
// kCases here and kFormsCases near the end, under different prefixes.
class BadInput : public testing::TestWithParam<Case> {};

TEST_P(BadInput, ReturnsAsDocumented) {
  const Case &row = GetParam();
  // The parameter is held by gtest for the duration of the test, so passing its members by
  // reference is enough.
  check_call(row.call, row.result, row.writes, row.message);
}

// The prefix Table is part of the full test name, so a row's name has to be unique within kCases
// but may reappear in another table. The lambda turns the row's name into the suffix, and a
// failing row can then be run alone by a filter.
INSTANTIATE_TEST_SUITE_P(Table, BadInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// Sizes near INT_MAX whose work vectors or table (n + 2 or n + 1 extended reals, 32 GiB) must be
// refused: the routines then report and give NaN, or write nothing. The address space of the
// process is limited to its present size plus 1 GiB for the call, so that the refusal does not
// depend on how much memory the machine has or whether it overcommits; if even so a 32 GiB
// block can be obtained (an environment that ignores the limit), the rows are skipped rather
// than left to compute for hours.
class AddressSpaceLimit {
 public:
  // The limit holds from construction to the end of the enclosing scope, so a test declares the
  // object first and does everything that must be refused after it. It affects the whole process,
  // including gtest, which has to live within the remaining headroom.
  AddressSpaceLimit() {
    getrlimit(RLIMIT_AS, &saved_);
    rlimit lowered = saved_;
    // The headroom is 2^30 bytes, 1073741824, on top of what is mapped already. That is ample for
    // strings, captures and small vectors, and about a thirty-second of the block that must be
    // refused. Only the soft limit is changed: the hard one stays as it was, which is what permits
    // an unprivileged process to raise the soft limit again afterwards.
    lowered.rlim_cur = current_size() + (rlim_t{1} << 30);
    // If the process already runs under a tighter limit, that one stays, since it refuses the
    // large block just as well and replacing it would loosen what the environment had set. The
    // unlimited case is tested by name so that the comparison concerns real sizes.
    if (saved_.rlim_cur != RLIM_INFINITY && saved_.rlim_cur < lowered.rlim_cur) return;
    setrlimit(RLIMIT_AS, &lowered);
  }
  // Runs on every way out of the scope, including the return hidden in GTEST_SKIP. If the
  // constructor left the limit alone, this sets the value that is already in force.
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }

 private:
  // The size wanted is that of the mapped address space and not of the resident memory, because
  // that is what RLIMIT_AS counts. Memory mapped earlier, such as the zero pages of the Stat test,
  // is therefore included and uses up none of the headroom.
  static rlim_t current_size() {
    unsigned long long pages = 0;
    // The first number in this file of the Linux kernel is the total program size in pages. If the
    // file cannot be opened or read, pages stays 0 and the limit becomes 1 GiB in total, which
    // still refuses the large blocks.
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    // The count is in pages, so it is multiplied by the page size; with pages of 4096 bytes, 50000
    // pages are 204800000 bytes. Both factors are converted first so that the product is formed in
    // the type of the limit.
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  }
  // Keeps the soft and the hard limit as found. The constructor builds the lowered limit as a copy
  // of it, so the hard limit is passed back to the system unchanged.
  rlimit saved_{};
};

// This is 2147483645, the size at which the range check of Pval and its relatives just passes: n +
// 2 = 2147483647 = INT_MAX. One more is refused by the check itself, as the rows with kNearMax
// show. The two together pin the limit from both sides, one through the range message and one
// through the failed allocation.
constexpr int kLargestSize = INT_MAX - 2;  // the largest n whose n + 2 entries fit in int

// These calls pass all argument checks and fail for want of memory. That takes them out of the
// general table: with enough memory they would really start to compute. The rows ask for some
// message and leave the exact lines to kHugeTranscripts. Quant and Quant_orig appear with
// kNearMax, since their table of n + 1 entries reaches INT_MAX one size later.
const Case kHugeCases[] = {
    {"get_vector_INT_MAX", [](double *) { return obtained(get_vector(INT_MAX)); }, exactly(0), kNothing, kMessage},
    {"get_vector2_INT_MAX", [](double *out) { return obtained(get_vector2(out, INT_MAX)); }, exactly(0), kNothing, kMessage},
    {"get_ivector_INT_MAX", [](double *) { return obtained(get_ivector(INT_MAX)); }, exactly(0), kNothing, kMessage},
    {"Pval_largest_n", [](double *) { return Pval(0.5L, 1, kLargestSize); }, kNaNResult, kNothing, kMessage},
    {"Pval_largest_n_s2", [](double *) { return Pval(0.5L, 2, kLargestSize); }, kNaNResult, kNothing, kMessage},
    {"PofS_n_largest_n", [](double *) { return PofS_n(0.5L, 0.05L, 0, 1, kLargestSize); }, kNaNResult, kNothing, kMessage},
    {"Bands_largest_n", [](double *out) { Bands(0.5L, 1, kLargestSize, out); return 0.0L; }, kNoResult, kNothing, kMessage},
    {"Quant_largest_n", [](double *) { return Quant(0.05L, 1, kNearMax); }, kNaNResult, kNothing, kMessage},
    {"Quant_orig_largest_n", [](double *) { return Quant_orig(0.05L, 1, kNearMax); }, kNaNResult, kNothing, kMessage},
    {"Pval_tail_largest_n", [](double *) { return Pval_tail(0.5L, 1, kLargestSize); }, kNaNResult, kNothing, kMessage},
    {"Pval_tail_largest_n_s3", [](double *) { return Pval_tail(0.5L, 3, kLargestSize); }, kNaNResult, kNothing, kMessage},
    {"Pval_tail_wrapper_largest_n", [](double *out) { Pval_tail_wrapper(&kD05, &kD1, &kLargestSize, out); return static_cast<long double>(out[0]); }, kNaNResult, kResultCell, kMessage},
    // The table is refused before the first solve step: the callback is never called.
    {"Quant_monitored_largest_n", [](double *out) { return Quant_monitored(0.05L, 1, kNearMax, mark_step, out); }, kNaNResult, kNothing, kMessage},
};

// Kept apart from BadInput because its body must first establish that the allocation will fail. It
// shares the type Case and the function check_call, so a row is written in the same way in both
// tables.
class HugeSampleSize : public testing::TestWithParam<Case> {};

TEST_P(HugeSampleSize, IsRefusedQuickly) {
  const Case &row = GetParam();
  // Must come before the trial allocation, which is to be made under the same conditions as the
  // call, and must stay alive until check_call has returned. It goes out of scope at the end of
  // the test and restores the limit for the tests that follow.
  const AddressSpaceLimit limit;
  // A trial with the size the routines ask for, INT_MAX elements: at 16 bytes each that is
  // 34359738352 bytes, 16 short of 32 GiB. If the trial fails, the library's request will fail as
  // well, and the row can run.
  if (void *block = std::malloc(size_t{INT_MAX} * sizeof(long double))) {
    std::free(block);
    // Skipping leaves the function at once, so the call is not made. The trial block has been
    // released on the line before.
    GTEST_SKIP() << "a 32 GiB block can be obtained here even with the address space limited";
  }
  check_call(row.call, row.result, row.writes, row.message);
}

// A second table, kFormsHugeCases, is attached to the same class near the end under the prefix
// Forms.
INSTANTIATE_TEST_SUITE_P(Table, HugeSampleSize, testing::ValuesIn(kHugeCases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// The exact lines written when the work vectors at the largest size cannot be obtained, and
// the next message after them. Each failure is written once per call, every line is whole: the
// allocator's fixed text once, then "Not enough memory to handle n=%d", each with its line end,
// so the next message starts a line of its own (they used to read "Can't obtain ..." twice and
// then "...n=2147483645brelvik: Pval: ...").
struct Transcript {
  // Used as the test name under the same rules as in Case. There is one row per routine, so the
  // routine's name is enough.
  const char *name;
  // Returns nothing, because these rows judge text alone; the results of the same calls are
  // covered by kHugeCases and kFormsHugeCases.
  std::function<void()> call;
  // The lines of the call itself, each with its line end. The line of the follow-up call is added
  // by the test and must not be included here.
  const char *text;
};

// The number 2147483647 is reached in two ways: Pval and its relatives ask for n + 2 with n =
// 2147483645, and Quant asks for n + 1 with n = 2147483646. Quant adds no line of its own, so the
// allocator's line is its whole report. The small local arrays in the band rows suffice because a
// refused call writes no cell.
const Transcript kHugeTranscripts[] = {
    {"Pval", [] { Pval(0.5L, 1, kLargestSize); }, "Can't obtain 2147483647 long doubles.\nNot enough memory to handle n=2147483645\n"},
    {"PofS_n", [] { PofS_n(0.5L, 0.05L, 0, 2, kLargestSize); }, "Can't obtain 2147483647 long doubles.\nNot enough memory to handle n=2147483645\n"},
    {"Bands", [] { double out[2]; Bands(0.5L, 1, kLargestSize, out); }, "Can't obtain 2147483647 long doubles.\nNot enough memory to handle n=2147483645\n"},
    {"Pval_tail", [] { Pval_tail(0.5L, 1, kLargestSize); }, "Can't obtain 2147483647 long doubles.\nNot enough memory to handle n=2147483645\n"},
    {"Quant", [] { Quant(0.05L, 1, kNearMax); }, "Can't obtain 2147483647 long doubles.\n"},
    // The brelvik_ interface names its routine in the line after the allocator's.
    {"brelvik_pvalue", [] { brelvik_pvalue(0.5L, 1, kLargestSize, BRELVIK_HIGH, 0, 0); },
     "Can't obtain 2147483647 long doubles.\nbrelvik: brelvik_pvalue: Not enough memory to handle n=2147483645\n"},
    {"brelvik_band", [] { double lo[2], hi[2]; brelvik_band(0.5L, 1, kLargestSize, 0, 0, 0, lo, hi); },
     "Can't obtain 2147483647 long doubles.\nbrelvik: brelvik_band: Not enough memory to handle n=2147483645\n"},
};

// Has to stand in the same namespace as the type, where gtest finds it by argument-dependent
// lookup. Without it a failure would show the raw bytes of a struct holding pointers and a
// function.
void PrintTo(const Transcript &row, std::ostream *os) { *os << row.name; }

// A fixture of its own since its parameter is a Transcript and not a Case: check_call looks at one
// call, whereas here the boundary between the output of two successive calls is what matters.
class HugeSampleSizeLines : public testing::TestWithParam<Transcript> {};

TEST_P(HugeSampleSizeLines, AreWrittenOnceAndWhole) {
  const Transcript &row = GetParam();
  // The same order as in HugeSampleSize: limit, trial, call. The trial is repeated here because
  // each test must be able to run alone.
  const AddressSpaceLimit limit;
  if (void *block = std::malloc(size_t{INT_MAX} * sizeof(long double))) {
    std::free(block);
    GTEST_SKIP() << "a 32 GiB block can be obtained here even with the address space limited";
  }
  // Opened after the trial and closed after the second library call, so the captured text holds
  // the two reports one behind the other as a user would see them on a terminal.
  testing::internal::CaptureStderr();
  row.call();
  // Must be read between the two calls: the call of Stat below replaces the last message with its
  // own.
  const std::string last = brelvik_last_message();
  // A call that is refused at once with a known line and needs no memory, so it works under the
  // limit. It makes a missing line end visible: if the report before it were not closed, this line
  // would be glued to its tail.
  Stat(nullptr, 1, 3);
  const std::string said = testing::internal::GetCapturedStderr();
  // One comparison covers the wording, the number of lines, their order and all line ends. A line
  // written twice or a half line makes the two strings differ.
  EXPECT_EQ(said, std::string(row.text) + "brelvik: Stat: u is a null pointer\n");
  // The stored message carries no line end, and last_line strips the one in the table. For Pval
  // both sides name "Not enough memory to handle n=2147483645", while for Quant the allocator's
  // line is itself the last message.
  EXPECT_EQ(last + "\n", last_line(row.text) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, HugeSampleSizeLines, testing::ValuesIn(kHugeTranscripts),
                         [](const testing::TestParamInfo<Transcript> &info) { return info.param.name; });

// Stat on INT_MAX values: 16 GiB of read-only zero pages, mapped before the address space is
// limited so that they count in its present size. Every value is read and accepted (0 is a
// value), and then the sorted copy, 16 GiB more, is refused: a message and NaN.
TEST(HugeSampleSizeStat, RefusedCopyGivesAMessageAndNaN) {
  // INT_MAX doubles of 8 bytes are 17179869176 bytes, 8 short of 16 GiB. The same size is mapped
  // for the sample and tried for the copy.
  const size_t bytes = size_t{INT_MAX} * sizeof(double);
  // Pages that are only read can all be backed by zero pages, so the sample takes address space
  // but hardly any memory. MAP_NORESERVE asks the kernel not to set swap space aside for it. Zero
  // bytes are the double 0, a legal value, so the check of the values has to go through to the
  // end.
  void *zeros = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // Nothing is mapped in this case, so leaving here needs no cleanup.
  if (zeros == MAP_FAILED) GTEST_SKIP() << "16 GiB of address space cannot be mapped here";
  madvise(zeros, bytes, MADV_HUGEPAGE);  // where honoured, 2 MiB zero pages: fewer faults
  // Carries the outcome of the trial out of the block. Skipping inside the block would return
  // before munmap and leave 16 GiB of address space mapped for the tests that follow.
  bool refused = true;
  {
    // The mapping above is already part of the present size, so the lowered limit leaves 1 GiB
    // beyond it. In the reverse order the mapping itself would be refused. The inner braces end
    // the limit before the cleanup.
    const AddressSpaceLimit limit;
    // The trial has the size of the sorted copy, so its refusal predicts that of the copy. A
    // smaller trial might succeed and prove nothing.
    if (void *block = std::malloc(bytes)) {
      std::free(block);
      refused = false;
    } else {
      const auto *u = static_cast<const double *>(zeros);
      // The lambda captures the pointer by value and ignores the fenced output, which must stay
      // untouched. With s = 1 and all values 0 the statistic would be infinite, so the expected
      // NaN can come only from the refused copy and not from the computation.
      check_call([u](double *) { return Stat(u, 1, INT_MAX); }, kNaNResult, kNothing, kMessage);
    }
  }
  // Must come after check_call, since Stat reads the pages during the call, and before the skip
  // below, which returns.
  munmap(zeros, bytes);
  if (!refused) GTEST_SKIP() << "a 16 GiB block can be obtained here even with the address space limited";
}

// The exits that remain: rtsafe and zbrent called directly with a root that is not bracketed
// (rtsafe) or a search that cannot converge. Each ends the process with status 1 and the
// three-line report.
struct Exit {
  // Forms the test name, and says which search is called and what is wrong with its input.
  const char *name;
  // Is not expected to return. It is run in a child process by the death test, so ending the
  // process does not end the suite.
  std::function<void()> call;
  // The middle line of the report. It is inserted into a regular expression without escaping, so
  // it must contain no characters with a special meaning there; the present texts are letters and
  // spaces.
  const char *text;
};

// The counterpart of the root-finder rows in kCases, where the same functions return. zbrent with
// an unbracketed root gives -1 there, while rtsafe with the same function and interval ends the
// process here. A NaN function is survived by zbrent and not by rtsafe. A NaN end or tolerance is
// not noticed as such: it defeats the stopping tests, and the limit on iterations ends the search.
const Exit kExits[] = {
    {"rtsafe_unbracketed", [] { rtsafe(fnKs, dfnKs, 1, 0.5L, 2, 0, 0.5L, 0.6L, 1e-16L); }, "Root must be bracketed in rtsafe"},
    {"rtsafe_NaN_end", [] { rtsafe(fnKs, dfnKs, 0.1L, 0.5L, 2, 0, kNaN, 0.9L, 1e-16L); }, "Maximum number of iterations exceeded in rtsafe"},
    {"rtsafe_NaN_function", [] { rtsafe(nan_everywhere, nan_everywhere, 0, 0, 0, 0, 0, 1, 1e-16L); }, "Maximum number of iterations exceeded in rtsafe"},
    {"zbrent_NaN_end", [] { zbrent(fnKs, 0.1L, 0.5L, 2, 0, kNaN, 0.9L, 1e-20L); }, "Maximum number of iterations exceeded in zbrent"},
    {"zbrent_NaN_tolerance", [] { zbrent(step_at_half, 0, 0, 0, 0, 0, 1, kNaN); }, "Maximum number of iterations exceeded in zbrent"},
};

void PrintTo(const Exit &row, std::ostream *os) { *os << row.name; }

// Separate from BadInput, whose body relies on the call coming back.
class RemainingExit : public testing::TestWithParam<Exit> {};

TEST_P(RemainingExit, EndsWithTheFatalReport) {
  // In this style the child runs the test binary anew up to the death test and does not continue
  // from a bare fork. A fork copies the calling thread alone, so locks held by other threads would
  // stay locked in the child; starting afresh avoids this if the library or another test has
  // started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Exit &row = GetParam();
  // The dots are escaped so that they match dots and not any character. gtest searches for the
  // pattern anywhere in the child's stderr, and the final $ therefore matters: it requires the
  // report to be the last thing written before the exit.
  const std::string report = std::string("Numerical Recipes run-time error\\.\\.\\.\n") +
                             row.text + "\n\\.\\.\\.now exiting to system\\.\\.\\.\n$";
  // Checks two things at once: the child ended by itself with status 1, so a signal or another
  // status fails, and its stderr matches the report. The statement runs in the child, and the
  // parent goes on with the next row.
  EXPECT_EXIT(row.call(), testing::ExitedWithCode(1), report);
}

// The rows run one child process each, so a row that fails to exit is reported under its own name
// and does not affect the others.
INSTANTIATE_TEST_SUITE_P(Table, RemainingExit, testing::ValuesIn(kExits),
                         [](const testing::TestParamInfo<Exit> &info) { return info.param.name; });

}  // namespace

// ===== The one-sided and range-restricted forms: brelvik_pvalue, brelvik_statistic,
// brelvik_band and brelvik_quantile. The same rules: NaN (or -1 with nothing written) and one
// message for refused input, a bad side (not -1, 0, 1) or range (not 1 <= first <= last <= n,
// 0 meaning 1 and n) included; exact values at the edges; no exit. =============================

namespace {

// brelvik_band with lower = out[2 ... n + 1] and upper = out[n + 2 ... 2n + 1] (out[1] stays
// unwritten, so the two halves are not read as one nondecreasing band).
long double band_into(long double lambda, long double s, int n, int side, int first, int last,
                      double *out) {
  // brelvik_band counts its vectors from 0, so the two pointers are shifted to give adjoining
  // halves. For n = 4 lower fills cells 2 ... 5 and upper cells 6 ... 9. For a negative n the
  // offset is held at 0: the row with n = -3 passes out + 2 twice and expects the size to be
  // refused before either is used.
  return brelvik_band(lambda, s, n, side, first, last, out + 2, out + 2 + (n > 0 ? n : 0));
}
// Covers both halves without a gap: for n = 4 it is {2, 9, true}, which is 8 cells, and for n = 1
// it is {2, 3, true}. That it starts at 2 is what keeps check_call from applying the rule of one
// nondecreasing band across the seam, where upper may begin below the end of lower.
constexpr Writes band_pair(int n) { return {2, 2 * n + 1, true}; }

// where as brelvik_statistic leaves it, from a start value of 99.
long double where_of(const double *u, int n, long double s, int side, int first, int last) {
  // The start value is none of the answers the rows expect, which are 0 or 1. A routine that
  // returned without setting where would leave 99 and fail, so the rows show that a refusal sets
  // it to 0 and does not merely leave it alone.
  int where = 99;
  // The statistic itself is dropped here; other rows check it for the same kind of input with a
  // null where.
  brelvik_statistic(u, n, s, side, first, last, &where);
  // Widened to long double, which holds every int exactly, so rows can compare it through exactly.
  return where;
}

// 1 when brelvik_quantile's q has alpha between the p-values at q (1 -+ 1e-12).
long double is_quantile(long double alpha, long double s, int n, int side, int first, int last) {
  // The quantile is checked by going back through brelvik_pvalue with the same side and range, so
  // no reference value is needed, even for levels such as 1e-4000 that no table lists.
  const long double q = brelvik_quantile(alpha, s, n, side, first, last);
  // A refused quantile is NaN. Answering 0 here makes the row fail on its result without calling
  // brelvik_pvalue with a NaN, which would add a message of its own to the one that explains the
  // failure.
  if (!std::isfinite(q)) return 0;
  // The p-value falls as lambda grows, so just below the true quantile it is at least alpha and
  // just above it at most alpha. Both conditions together place the root within a relative 1e-12
  // of q. Testing P(q) = alpha instead would need a tolerance that depends on how steep the
  // p-value is there.
  return brelvik_pvalue(q * (1 - 1e-12L), s, n, side, first, last) >= alpha &&
                 brelvik_pvalue(q * (1 + 1e-12L), s, n, side, first, last) <= alpha
             ? 1
             : 0;
}

// A progress callback of brelvik_quantile_monitored whose context is the fenced output: each
// call marks out[evaluation] (out[0] past the output, which no row lets it write).
void mark_evaluation(void *ctx, int evaluation, int size, long double lambda) {
  (void)size;
  (void)lambda;
  // The rows that use this callback pass out as the context, as with mark_step; a different
  // context type would need a callback of its own, like the counting lambda below.
  double *out = static_cast<double *>(ctx);
  // Evaluations are numbered from 1, and the rows that use this callback expect no cell to be
  // written, so a single evaluation before the refusal fails them, whichever cell it marks. The
  // bound keeps a long search from writing past the array.
  out[evaluation >= 1 && evaluation < FencedOutput::kCells ? evaluation : 0] = 1;
}

// 1 when brelvik_quantile_monitored, counting its calls, gives brelvik_quantile's bits and
// reported at least one evaluation.
long double monitored_is_quantile(long double alpha, long double s, int n, int side) {
  // Counted in a local variable and not in the fenced output, because the number of evaluations of
  // a search is no promise. The row can then state that nothing is written.
  int calls = 0;
  // The lambda captures nothing and so converts to the plain function pointer that the interface
  // takes; the counter reaches it through the context pointer. The zeros for first and last stand
  // for the full range 1 ... n.
  const long double monitored = brelvik_quantile_monitored(
      alpha, s, n, side, 0, 0, [](void *ctx, int, int, long double) { ++*static_cast<int *>(ctx); },
      &calls);
  // The conjunction binds tighter than the conditional, so the result is 1 only if the bits agree
  // and the callback was called. Without the count, a version that ignored its callback would
  // pass. The plain quantile is computed second and does not touch the counter.
  return SameBits(monitored, brelvik_quantile(alpha, s, n, side, 0, 0)) && calls > 0 ? 1 : 0;
}

// These rows also pin the order of the checks. A bad side is refused even with lambda = 0, where
// the answer would be 1 for any valid side, and an explicit range 1 ... 1 is refused for n = 0.
// With n = 0 and no range the result is 0 for lambda = 0.5 but 1 for lambda = 0, because here
// lambda <= 0 is looked at before n; Pval_tail with n = 0 gives 0 even for a negative lambda.
const Case kFormsCases[] = {
    // brelvik_pvalue: as Pval_tail, then the form.
    {"brelvik_pvalue_lambda_NaN", [](double *) { return brelvik_pvalue(kNaN, 1, 10, 1, 0, 0); }, kNaNResult, kNothing, says("brelvik: brelvik_pvalue: lambda is NaN\n")},
    {"brelvik_pvalue_lambda_inf", [](double *) { return brelvik_pvalue(kInf, 1, 10, 1, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "lambda=inf is not finite")},
    {"brelvik_pvalue_lambda_minus_inf", [](double *) { return brelvik_pvalue(-kInf, 1, 10, -1, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "lambda=-inf")},
    {"brelvik_pvalue_s_NaN", [](double *) { return brelvik_pvalue(0.5L, kNaN, 10, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "s is NaN")},
    {"brelvik_pvalue_s_minus_inf", [](double *) { return brelvik_pvalue(0.5L, -kInf, 10, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "is not finite")},
    {"brelvik_pvalue_n_negative", [](double *) { return brelvik_pvalue(0.5L, 1, -1, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "is negative")},
    {"brelvik_pvalue_n_INT_MIN", [](double *) { return brelvik_pvalue(0.5L, 1, INT_MIN, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "n=-2147483648")},
    {"brelvik_pvalue_n_INT_MAX", [](double *) { return brelvik_pvalue(0.5L, 1, INT_MAX, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "too large")},
    {"brelvik_pvalue_side_2", [](double *) { return brelvik_pvalue(0.5L, 1, 10, 2, 0, 0); }, kNaNResult, kNothing, says("brelvik: brelvik_pvalue: side=2 is not BRELVIK_LOW (-1), BRELVIK_TWO_SIDED (0) or BRELVIK_HIGH (1)\n")},
    {"brelvik_pvalue_side_INT_MIN", [](double *) { return brelvik_pvalue(0.5L, 1, 10, INT_MIN, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "side=-2147483648")},
    {"brelvik_pvalue_side_bad_lambda_zero", [](double *) { return brelvik_pvalue(0, 1, 10, -2, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "side=-2")},
    {"brelvik_pvalue_first_above_last", [](double *) { return brelvik_pvalue(0.5L, 1, 10, 1, 6, 5); }, kNaNResult, kNothing, says("brelvik: brelvik_pvalue: first=6, last=5: the range must satisfy 1 <= first <= last <= n=10 (0: 1 and n)\n")},
    {"brelvik_pvalue_last_above_n", [](double *) { return brelvik_pvalue(0.5L, 1, 10, 1, 0, 11); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "last=")},
    {"brelvik_pvalue_first_negative", [](double *) { return brelvik_pvalue(0.5L, 1, 10, 1, -1, 0); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "first=-1")},
    {"brelvik_pvalue_last_INT_MAX", [](double *) { return brelvik_pvalue(0.5L, 1, 10, 0, 1, INT_MAX); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "last=2147483647")},
    {"brelvik_pvalue_first_INT_MIN", [](double *) { return brelvik_pvalue(0.5L, 1, 10, 0, INT_MIN, 3); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "first=-2147483648")},
    {"brelvik_pvalue_n_zero_range_given", [](double *) { return brelvik_pvalue(0.5L, 1, 0, 0, 1, 1); }, kNaNResult, kNothing, says("brelvik: brelvik_pvalue: first=1, last=1: the range must satisfy 1 <= first <= last <= n=0 (0: 1 and n)\n")},
    {"brelvik_pvalue_n_zero", [](double *) { return brelvik_pvalue(0.5L, 1, 0, 0, 0, 0); }, exactly(0), kNothing, kSilent},
    {"brelvik_pvalue_n_zero_lambda_zero", [](double *) { return brelvik_pvalue(0, 1, 0, 1, 0, 0); }, exactly(1), kNothing, kSilent},
    {"brelvik_pvalue_lambda_zero", [](double *) { return brelvik_pvalue(0, 2, 10, 1, 3, 3); }, exactly(1), kNothing, kSilent},
    {"brelvik_pvalue_lambda_minus_zero", [](double *) { return brelvik_pvalue(-0.0L, 1, 10, -1, 0, 0); }, exactly(1), kNothing, kSilent},
    {"brelvik_pvalue_lambda_negative", [](double *) { return brelvik_pvalue(-1, 0.5L, 10, 0, 2, 9); }, exactly(1), kNothing, kSilent},
    {"brelvik_pvalue_lambda_minus_max", [](double *) { return brelvik_pvalue(-LDBL_MAX, 1, 10, 1, 0, 0); }, exactly(1), kNothing, kSilent},
    {"brelvik_pvalue_lambda_tiny", [](double *) { return brelvik_pvalue(kTiny, 1, 10, 1, 1, 5); }, kAProbability, kNothing, kSilent},
    // For s < 1 L_1 and H_n never enter: these forms are S = 0.
    {"brelvik_pvalue_s_below_1_low_first", [](double *) { return brelvik_pvalue(1e-10L, 0.5L, 10, -1, 1, 1); }, exactly(0), kNothing, kSilent},
    {"brelvik_pvalue_s_below_1_high_last", [](double *) { return brelvik_pvalue(1e-10L, -1, 10, 1, 10, 10); }, exactly(0), kNothing, kSilent},
    {"brelvik_pvalue_s_below_1_n1", [](double *) { return brelvik_pvalue(1e-10L, 0, 1, 0, 0, 0); }, exactly(0), kNothing, kSilent},
    // Far in the tail for s > 1 only U_(1) below a_1 counts on the high side: n d_1 with
    // d = (n^-s / (lambda s (s - 1)))^(1/(s-1)), half the two-sided Pval_tail rows.
    {"brelvik_pvalue_lambda_1e300_s2_high", [](double *) { return brelvik_pvalue(1e300L, 2, 10, 1, 0, 0); }, relatively(5e-302L, 1e-12L), kNothing, kSilent},
    {"brelvik_pvalue_lambda_max_s3_low", [](double *) { return brelvik_pvalue(LDBL_MAX, 3, 10, -1, 0, 0); }, relatively(1 / (sqrtl(10) * sqrtl(6) * sqrtl(LDBL_MAX)), 1e-12L), kNothing, kSilent},
    {"brelvik_pvalue_lambda_max_s1", [](double *) { return brelvik_pvalue(LDBL_MAX, 1, 10, 1, 2, 9); }, exactly(0), kNothing, kSilent},
    {"brelvik_pvalue_lambda_max_shalf", [](double *) { return brelvik_pvalue(LDBL_MAX, 0.5L, 10, -1, 0, 0); }, exactly(0), kNothing, kSilent},
    {"brelvik_pvalue_s_1e6", [](double *) { return brelvik_pvalue(0.3L, 1e6L, 10, 1, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_pvalue", "s=1e+06")},
    {"brelvik_pvalue_s_1_plus_1e_minus_12", [](double *) { return brelvik_pvalue(0.3L, 1 + 1e-12L, 10, 1, 1, 5); }, kAProbability, kNothing, kSilent},
    {"brelvik_pvalue_s_extended", [](double *) { return brelvik_pvalue(0.3L, 1.3L, 10, -1, 2, 9); }, kAProbability, kNothing, kSilent},

    // brelvik_statistic: as Stat, then the form; where is 0 whenever the result is NaN.
    {"brelvik_statistic_u_NULL", [](double *) { return brelvik_statistic(nullptr, 5, 1, 0, 0, 0, nullptr); }, kNaNResult, kNothing, says("brelvik: brelvik_statistic: u is a null pointer\n")},
    {"brelvik_statistic_n_zero", [](double *) { return brelvik_statistic(kSample, 0, 1, 0, 0, 0, nullptr); }, kNaNResult, kNothing, says("brelvik: brelvik_statistic: n=0: a sample needs at least one value\n")},
    {"brelvik_statistic_n_INT_MIN", [](double *) { return brelvik_statistic(kSample, INT_MIN, 1, 0, 0, 0, nullptr); }, kNaNResult, kNothing, one_line("brelvik_statistic", "n=-2147483648")},
    {"brelvik_statistic_s_NaN", [](double *) { return brelvik_statistic(kSample, kSampleSize, kNaN, 0, 0, 0, nullptr); }, kNaNResult, kNothing, one_line("brelvik_statistic", "s is NaN")},
    {"brelvik_statistic_s_inf", [](double *) { return brelvik_statistic(kSample, kSampleSize, kInf, 1, 0, 0, nullptr); }, kNaNResult, kNothing, one_line("brelvik_statistic", "is not finite")},
    {"brelvik_statistic_side_7", [](double *) { return brelvik_statistic(kSample, kSampleSize, 1, 7, 0, 0, nullptr); }, kNaNResult, kNothing, one_line("brelvik_statistic", "side=7")},
    {"brelvik_statistic_range_crossed", [](double *) { return brelvik_statistic(kSample, kSampleSize, 1, 1, 4, 2, nullptr); }, kNaNResult, kNothing, one_line("brelvik_statistic", "first=")},
    {"brelvik_statistic_last_above_n", [](double *) { return brelvik_statistic(kSample, kSampleSize, 1, 1, 0, 6, nullptr); }, kNaNResult, kNothing, one_line("brelvik_statistic", "last=")},
    {"brelvik_statistic_value_NaN", [](double *) { return brelvik_statistic(kWithNaN, 3, 1, 0, 0, 0, nullptr); }, kNaNResult, kNothing, says("brelvik: brelvik_statistic: u[1] is NaN\n")},
    {"brelvik_statistic_value_above_1", [](double *) { return brelvik_statistic(kAboveOne, 2, 1, 1, 0, 0, nullptr); }, kNaNResult, kNothing, says("brelvik: brelvik_statistic: u[1]=1.0000000000000002 is not in [0, 1]\n")},
    {"brelvik_statistic_value_below_0", [](double *) { return brelvik_statistic(kBelowZero, 2, 2, -1, 0, 0, nullptr); }, kNaNResult, kNothing, one_line("brelvik_statistic", "u[1]=")},
    {"brelvik_statistic_value_minus_inf", [](double *) { return brelvik_statistic(kWithMinusInf, 2, 0, 0, 0, 0, nullptr); }, kNaNResult, kNothing, one_line("brelvik_statistic", "u[0]=")},
    {"brelvik_statistic_s_1e6", [](double *) { return brelvik_statistic(kSample, kSampleSize, 1e6L, 0, 0, 0, nullptr); }, kNaNResult, kNothing, says("brelvik: brelvik_statistic: K_s cannot be evaluated in extended range for s=1e+06\n")},
    {"brelvik_statistic_where_on_failure", [](double *) { return where_of(kWithNaN, 3, 1, 0, 0, 0); }, exactly(0), kNothing, one_line("brelvik_statistic", "u[1] is NaN")},
    {"brelvik_statistic_where_on_bad_side", [](double *) { return where_of(kSample, kSampleSize, 1, -5, 0, 0); }, exactly(0), kNothing, one_line("brelvik_statistic", "side=-5")},
    // Values 0 and 1 with s >= 1: infinite deviations, where names the first.
    {"brelvik_statistic_zero_s1", [](double *) { return brelvik_statistic(kWithZero, 2, 1, 1, 0, 0, nullptr); }, exactly(kInf), kNothing, kSilent},
    {"brelvik_statistic_minus_zero_s3", [](double *) { return brelvik_statistic(kWithMinusZero, 2, 3, 0, 0, 0, nullptr); }, exactly(kInf), kNothing, kSilent},
    {"brelvik_statistic_one_low", [](double *) { return brelvik_statistic(kWithOne, 2, 1.5L, -1, 0, 0, nullptr); }, exactly(kInf), kNothing, kSilent},
    {"brelvik_statistic_zero_half_one_where", [](double *) { return where_of(kZeroHalfOne, 3, 1, 0, 0, 0); }, exactly(1), kNothing, kSilent},
    {"brelvik_statistic_ties", [](double *) { return brelvik_statistic(kTies, 4, 1, 0, 0, 0, nullptr); }, kAStatistic, kNothing, kSilent},
    {"brelvik_statistic_all_equal_shalf", [](double *) { return brelvik_statistic(kAllEqual, 3, 0.5L, 0, 2, 2, nullptr); }, kAStatistic, kNothing, kSilent},
    {"brelvik_statistic_n1_s_below_1", [](double *) { return brelvik_statistic(kHalf, 1, -1, 0, 0, 0, nullptr); }, exactly(0), kNothing, kSilent},
    {"brelvik_statistic_n1_where", [](double *) { return where_of(kHalf, 1, -1, 0, 0, 0); }, exactly(0), kNothing, kSilent},
    {"brelvik_statistic_where_NULL", [](double *) { return brelvik_statistic(kSample, kSampleSize, 1, 1, 0, 0, nullptr); }, kAStatistic, kNothing, kSilent},
    {"brelvik_statistic_where_on_refused_range", [](double *) { return where_of(kSample, kSampleSize, 1, 1, 6, 0); }, exactly(0), kNothing, one_line("brelvik_statistic", "first=6, last=0")},
    {"brelvik_statistic_where_on_s_1e6", [](double *) { return where_of(kSample, kSampleSize, 1e6L, 0, 0, 0); }, exactly(0), kNothing, one_line("brelvik_statistic", "s=1e+06")},
    {"brelvik_statistic_tiny_value", [](double *) { return brelvik_statistic(kTinyValue, 2, 1, 1, 0, 0, nullptr); }, kAStatistic, kNothing, kSilent},

    // brelvik_band: -1 and nothing written for refused input; every cell written otherwise.
    {"brelvik_band_lambda_NaN", [](double *out) { return band_into(kNaN, 1, 4, 0, 0, 0, out); }, exactly(-1), kNothing, one_line("brelvik_band", "lambda is NaN")},
    {"brelvik_band_lambda_inf", [](double *out) { return band_into(kInf, 1, 4, 1, 0, 0, out); }, exactly(-1), kNothing, one_line("brelvik_band", "lambda=inf is not finite")},
    {"brelvik_band_lambda_negative", [](double *out) { return band_into(-kTiny, 1, 4, 0, 0, 0, out); }, exactly(-1), kNothing, one_line("brelvik_band", "is negative")},
    {"brelvik_band_s_NaN", [](double *out) { return band_into(0.5L, kNaN, 4, 0, 0, 0, out); }, exactly(-1), kNothing, one_line("brelvik_band", "s is NaN")},
    {"brelvik_band_s_inf", [](double *out) { return band_into(0.5L, -kInf, 4, 0, 0, 0, out); }, exactly(-1), kNothing, one_line("brelvik_band", "is not finite")},
    {"brelvik_band_n_negative", [](double *out) { return band_into(0.5L, 1, -3, 0, 0, 0, out); }, exactly(-1), kNothing, one_line("brelvik_band", "is negative")},
    {"brelvik_band_n_INT_MAX", [](double *out) { return band_into(0.5L, 1, INT_MAX, 0, 0, 0, out); }, exactly(-1), kNothing, one_line("brelvik_band", "too large")},
    {"brelvik_band_side_bad", [](double *out) { return band_into(0.5L, 1, 4, 9, 0, 0, out); }, exactly(-1), kNothing, one_line("brelvik_band", "side=")},
    {"brelvik_band_range_crossed", [](double *out) { return band_into(0.5L, 1, 4, 0, 3, 1, out); }, exactly(-1), kNothing, one_line("brelvik_band", "first=")},
    {"brelvik_band_last_above_n", [](double *out) { return band_into(0.5L, 1, 4, 0, 1, 5, out); }, exactly(-1), kNothing, one_line("brelvik_band", "last=")},
    {"brelvik_band_lower_NULL", [](double *out) { return brelvik_band(0.5L, 1, 4, 0, 0, 0, nullptr, out + 2); }, exactly(-1), kNothing, says("brelvik: brelvik_band: lower is a null pointer\n")},
    {"brelvik_band_upper_NULL", [](double *out) { return brelvik_band(0.5L, 1, 4, 0, 0, 0, out + 2, nullptr); }, exactly(-1), kNothing, says("brelvik: brelvik_band: upper is a null pointer\n")},
    {"brelvik_band_s_1e6", [](double *out) { return band_into(0.3L, 1e6L, 4, 0, 0, 0, out); }, exactly(-1), kNothing, says("brelvik: brelvik_band: a boundary search did not converge (lambda=0.3, s=1e+06, n=4)\n")},
    {"brelvik_band_n_zero", [](double *out) { return band_into(0.5L, 1, 0, 0, 0, 0, out); }, exactly(0), kNothing, kSilent},
    {"brelvik_band_n_zero_NULL", [](double *) { return brelvik_band(0.5L, 1, 0, 0, 0, 0, nullptr, nullptr); }, exactly(0), kNothing, kSilent},
    {"brelvik_band_lambda_zero", [](double *out) { return band_into(0, 1, 4, 0, 0, 0, out); }, exactly(0), band_pair(4), kSilent},
    {"brelvik_band_lambda_max_s2", [](double *out) { return band_into(LDBL_MAX, 2, 4, 1, 0, 0, out); }, exactly(0), band_pair(4), kSilent},
    {"brelvik_band_lambda_huge_s3", [](double *out) { return band_into(kHuge, 3, 4, -1, 2, 3, out); }, exactly(0), band_pair(4), kSilent},
    {"brelvik_band_s_half_n1", [](double *out) { return band_into(0.5L, 0.5L, 1, 0, 0, 0, out); }, exactly(0), band_pair(1), kSilent},

    // brelvik_quantile: NaN for refused input and for a level that no lambda attains.
    {"brelvik_quantile_alpha_NaN", [](double *) { return brelvik_quantile(kNaN, 1, 10, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "alpha is NaN")},
    {"brelvik_quantile_alpha_zero", [](double *) { return brelvik_quantile(0, 1, 10, 0, 0, 0); }, kNaNResult, kNothing, says("brelvik: brelvik_quantile: alpha=0 is not in (0, 1)\n")},
    {"brelvik_quantile_alpha_one", [](double *) { return brelvik_quantile(1, 1, 10, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "not in (0, 1)")},
    {"brelvik_quantile_alpha_negative", [](double *) { return brelvik_quantile(-0.05L, 1, 10, 1, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "not in (0, 1)")},
    {"brelvik_quantile_alpha_inf", [](double *) { return brelvik_quantile(kInf, 1, 10, 1, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "not in (0, 1)")},
    {"brelvik_quantile_alpha_true_min", [](double *) { return brelvik_quantile(kTiny, 1, 10, 1, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "below 1e-4900")},
    {"brelvik_quantile_alpha_1e_minus_4901", [](double *) { return brelvik_quantile(1e-4901L, 2, 10, 1, 0, 0); }, kNaNResult, kNothing, says("brelvik: brelvik_quantile: alpha=1e-4901 is below 1e-4900, the smallest p-value computed\n")},
    {"brelvik_quantile_s_NaN", [](double *) { return brelvik_quantile(0.05L, kNaN, 10, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "s is NaN")},
    {"brelvik_quantile_s_inf", [](double *) { return brelvik_quantile(0.05L, kInf, 10, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "is not finite")},
    {"brelvik_quantile_n_negative", [](double *) { return brelvik_quantile(0.05L, 1, -1, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "is negative")},
    {"brelvik_quantile_n_INT_MAX", [](double *) { return brelvik_quantile(0.05L, 1, INT_MAX, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "too large")},
    {"brelvik_quantile_side_bad", [](double *) { return brelvik_quantile(0.05L, 1, 10, 3, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "side=")},
    {"brelvik_quantile_range_crossed", [](double *) { return brelvik_quantile(0.05L, 1, 10, 0, 8, 7); }, kNaNResult, kNothing, one_line("brelvik_quantile", "first=")},
    {"brelvik_quantile_n_zero", [](double *) { return brelvik_quantile(0.05L, 1, 0, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "P(S > 0) = 0")},
    {"brelvik_quantile_s_below_1_n1", [](double *) { return brelvik_quantile(0.05L, 0.5L, 1, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "P(S > 0) = 0")},
    // The high form over [1, 9] of n = 10 is 0 with probability 0.9^9/10, about 0.0387.
    // The high form over [1, 4] of n = 5 is 0 with probability (4/5)^4/5 = 0.08192.
    {"brelvik_quantile_alpha_above_the_atom_n5", [](double *) { return brelvik_quantile(0.92L, 1, 5, 1, 1, 4); }, kNaNResult, kNothing, one_line("brelvik_quantile", "alpha=0.92 is at or above P(S > 0) = 0.91808")},
    {"brelvik_quantile_alpha_1_less_1e_minus_12", [](double *) { return brelvik_quantile(1 - 1e-12L, 1, 5, 1, 1, 4); }, kNaNResult, kNothing, one_line("brelvik_quantile", "at or above P(S > 0)")},
    {"brelvik_quantile_alpha_in_the_atom", [](double *) { return brelvik_quantile(0.97L, 1, 10, 1, 1, 9); }, kNaNResult, kNothing, says("brelvik: brelvik_quantile: alpha=0.97 is at or above P(S > 0) = 0.961258: S = 0 with probability 0.038742, and no lambda attains P(S >= lambda) = alpha\n")},
    {"brelvik_quantile_s_1e6", [](double *) { return brelvik_quantile(0.05L, 1e6L, 10, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "did not converge")},
    {"brelvik_quantile_below_the_atom", [](double *) { return is_quantile(0.95L, 1, 10, 1, 1, 9); }, exactly(1), kNothing, kSilent},
    {"brelvik_quantile_alpha_1e_minus_300_s2", [](double *) { return is_quantile(1e-300L, 2, 5, 1, 0, 0); }, exactly(1), kNothing, kSilent},
    {"brelvik_quantile_alpha_1e_minus_4000_s1", [](double *) { return is_quantile(1e-4000L, 1, 3, -1, 0, 0); }, exactly(1), kNothing, kSilent},
    // s < 1 has a largest possible statistic; every alpha > 0 is still attained below it.
    {"brelvik_quantile_alpha_1e_minus_100_shalf", [](double *) { return is_quantile(1e-100L, 0.5L, 6, 0, 0, 0); }, exactly(1), kNothing, kSilent},
    // brelvik_quantile_monitored: the checks of brelvik_quantile under its own name, before any
    // evaluation (the callback writes nothing); its bits where it solves.
    {"brelvik_quantile_monitored_alpha_NaN", [](double *out) { return brelvik_quantile_monitored(kNaN, 1, 10, 0, 0, 0, mark_evaluation, out); }, kNaNResult, kNothing, says("brelvik: brelvik_quantile_monitored: alpha is NaN\n")},
    {"brelvik_quantile_monitored_s_inf", [](double *out) { return brelvik_quantile_monitored(0.05L, kInf, 10, 0, 0, 0, mark_evaluation, out); }, kNaNResult, kNothing, one_line("brelvik_quantile_monitored", "is not finite")},
    {"brelvik_quantile_monitored_side_bad", [](double *out) { return brelvik_quantile_monitored(0.05L, 1, 10, 2, 0, 0, mark_evaluation, out); }, kNaNResult, kNothing, one_line("brelvik_quantile_monitored", "side=")},
    {"brelvik_quantile_monitored_range_crossed", [](double *out) { return brelvik_quantile_monitored(0.05L, 1, 10, 0, 8, 7, mark_evaluation, out); }, kNaNResult, kNothing, one_line("brelvik_quantile_monitored", "first=")},
    {"brelvik_quantile_monitored_alpha_1e_minus_4901", [](double *out) { return brelvik_quantile_monitored(1e-4901L, 1, 10, 0, 0, 0, mark_evaluation, out); }, kNaNResult, kNothing, one_line("brelvik_quantile_monitored", "below 1e-4900")},
    {"brelvik_quantile_monitored_alpha_in_the_atom", [](double *out) { return brelvik_quantile_monitored(0.97L, 1, 10, 1, 1, 9, mark_evaluation, out); }, kNaNResult, kNothing, one_line("brelvik_quantile_monitored", "at or above P(S > 0)")},
    {"brelvik_quantile_monitored_null_progress", [](double *) { return SameBits(brelvik_quantile_monitored(0.05L, 1, 10, 1, 0, 0, nullptr, nullptr), brelvik_quantile(0.05L, 1, 10, 1, 0, 0)) ? 1.0L : 0.0L; }, exactly(1), kNothing, kSilent},
    {"brelvik_quantile_monitored_bits", [](double *) { return monitored_is_quantile(1e-8L, 2, 500, -1); }, exactly(1), kNothing, kSilent},
};

// Adds the second table to the test body defined above for BadInput. The unnamed namespace
// reopened here is the same one within this source file, so the class, check_call and the
// constants are all visible. The prefix Forms keeps the test names apart from those of Table.
INSTANTIATE_TEST_SUITE_P(Forms, BadInput, testing::ValuesIn(kFormsCases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// The largest sample size: the band's vectors (n + 2 extended reals each) are refused, with the
// allocator's messages and "Not enough memory to handle n=%d".
const Case kFormsHugeCases[] = {
    {"brelvik_pvalue_largest_n", [](double *) { return brelvik_pvalue(0.5L, 1, kLargestSize, 1, 0, 0); }, kNaNResult, kNothing, kMessage},
    {"brelvik_pvalue_largest_n_range", [](double *) { return brelvik_pvalue(0.5L, 2, kLargestSize, 0, 1, 10); }, kNaNResult, kNothing, kMessage},
    {"brelvik_band_largest_n", [](double *out) { return brelvik_band(0.5L, 1, kLargestSize, 0, 0, 0, out, out); }, exactly(-1), kNothing, kMessage},
    {"brelvik_quantile_largest_n", [](double *) { return brelvik_quantile(0.05L, 1, kLargestSize, -1, 0, 0); }, kNaNResult, kNothing, kMessage},
    {"brelvik_quantile_largest_n_two_sided", [](double *) { return brelvik_quantile(0.05L, 2, kLargestSize, 0, 0, 0); }, kNaNResult, kNothing, one_line("brelvik_quantile", "cannot obtain working storage for n=2147483645")},
};

// These rows run under the lowered address space like those of kHugeCases. The band row may pass
// out as both lower and upper, since a refused call must write to neither. A restricted range of 1
// ... 10 does not spare the allocation, because the vectors follow n. The two-sided quantile is
// the one row that requires a single line naming the routine and the size.
INSTANTIATE_TEST_SUITE_P(Forms, HugeSampleSize, testing::ValuesIn(kFormsHugeCases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
