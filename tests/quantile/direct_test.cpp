// The direct quantile solve, brelvik::direct_quantile.
//
// On the two-sided statistic over all order statistics (P(S >= lambda) = Pval_tail) it is held
// to values computed another way: the 113-bit first-passage recursion on bisected boundaries
// (tests/common/two_sided_reference.hpp) must give P(S >= q) = alpha, and Quant's schedule
// must agree to its own tolerance. On p-value functions with closed forms (exponential and
// power tails, a bounded statistic, an atom at 0, a jump, NaN regions) it is held to the exact
// quantile and to the ends it must report. Printed with %.21Lg on failure.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "brelvik.h"
#include "bits_and_bands.hpp"
#include "numeric_checks.hpp"
#include "quantile/quantile.hpp"
#include "two_sided_reference.hpp"
#include "two_sided_tail.hpp"

namespace {

using brelvik::DirectEnd;
using brelvik::DirectRecord;
using brelvik::direct_quantile;
using brelvik::TailPvalue;
using brelvik_test::Show;
using brelvik_test::StderrOf;
using brelvik_test::TwoSidedForm;
using brelvik_test::TwoSidedTail;

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// Lines of text.
int Lines(const std::string &text) {
  int lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}

struct Solve {
  long double q;
  DirectRecord record;
  std::string messages;
};

Solve SolveTwoSided(long double alpha, double s, int n) {
  const TwoSidedForm form{s};
  Solve solve;
  solve.messages = StderrOf([&] {
    solve.q = direct_quantile("direct", alpha, n, TwoSidedTail(&form), nullptr, nullptr,
                              &solve.record);
  });
  return solve;
}

// The quantile property on the p-value function that was solved: alpha lies between the
// p-values at q (1 -/+ 1e-12), each allowed the p-value's own rounding (1e-14 relative).
testing::AssertionResult BracketsAlpha(long double q, long double alpha,
                                       long double (*pvalue)(long double)) {
  const long double below = pvalue(q * (1 - 1e-12L)), above = pvalue(q * (1 + 1e-12L));
  if (above <= alpha * (1 + 1e-14L) && alpha * (1 - 1e-14L) <= below) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "alpha " << Show(alpha) << " outside the p-values "
                                     << Show(below) << " and " << Show(above) << " at q = "
                                     << Show(q) << " (1 -/+ 1e-12)";
}

// ---------------------------------------------------------------------------------------------
// P(S >= q) = alpha against the 113-bit reference, for n <= 50.

using LevelCase = std::tuple<double, int, long double>;  // s, n, alpha

class ReferenceLevel : public testing::TestWithParam<LevelCase> {};

// Where the p-value is steep the extended spacing of q limits how closely alpha can be met:
// the reference slope d log p / d log lambda times a few units in the last place of q, when
// that exceeds 1e-10.
TEST_P(ReferenceLevel, PvalueOfQuantileIsAlpha) {
  const auto [s, n, alpha] = GetParam();
  const Solve solve = SolveTwoSided(alpha, s, n);
  const long double q = solve.q;
  if (s < 1 && n == 1) {  // S is 0 for every sample: no lambda attains alpha
    EXPECT_TRUE(std::isnan(q)) << Show(q);
    EXPECT_EQ(solve.record.end, DirectEnd::kUnattained);
    EXPECT_EQ(Lines(solve.messages), 1) << solve.messages;
    return;
  }
  ASSERT_TRUE(std::isfinite(q) && q > 0) << Show(q) << " " << solve.messages;
  using brelvik_reference::reference_pvalue;
  const long double at = static_cast<long double>(reference_pvalue(q, s, n));
  const long double below = static_cast<long double>(reference_pvalue(q * (1 - 1e-12L), s, n));
  const long double above = static_cast<long double>(reference_pvalue(q * (1 + 1e-12L), s, n));
  if (solve.record.end == DirectEnd::kLargest) {
    // Alpha below every positive p-value: q is the largest value K_s(1/n, 1), the reference
    // p-value is 0 there and still above alpha just below it.
    const TwoSidedForm form{s};
    EXPECT_EQ(q, brelvik_test::TwoSidedLargest(&form, n));
    EXPECT_EQ(Lines(solve.messages), 1) << solve.messages;
    EXPECT_GT(below, alpha) << Show(below);
    return;
  }
  EXPECT_EQ(solve.record.end, DirectEnd::kConverged);
  EXPECT_TRUE(solve.messages.empty()) << solve.messages;
  EXPECT_LE(above, alpha * (1 + 1e-13L)) << "p-value at q (1 + 1e-12) " << Show(above);
  EXPECT_GE(below, alpha * (1 - 1e-13L)) << "p-value at q (1 - 1e-12) " << Show(below);
  const long double slope = fabsl(logl(below / above)) / 2e-12L;
  const long double tolerance = fmaxl(1e-10L, slope * 8 * LDBL_EPSILON);
  EXPECT_LE(fabsl(at / alpha - 1), tolerance)
      << "P(S >= q) = " << Show(at) << " for alpha " << Show(alpha) << ", q = " << Show(q);
}

std::string LevelName(const testing::TestParamInfo<LevelCase> &info) {
  const auto [s, n, alpha] = info.param;
  char text[96];
  std::snprintf(text, sizeof text, "s%g_n%d_alpha%.0Le", s, n, alpha);
  std::string name = text;
  for (char &c : name) {
    if (c == '-') c = 'm';
    if (c == '.' || c == '+') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    TwoSided, ReferenceLevel,
    testing::Combine(testing::Values(-1.0, 0.0, 0.5, 1.0, 2.0), testing::Values(1, 2, 3, 7, 20, 50),
                     testing::Values(0.1L, 0.05L, 1e-3L, 1e-8L, 1e-20L, 1e-60L)),
    LevelName);

// ---------------------------------------------------------------------------------------------
// Agreement with Quant, which solves the coverage to about 1.2e-7 relative.

using QuantCase = std::tuple<double, int, long double>;  // s, n, alpha

class AgreesWithQuant : public testing::TestWithParam<QuantCase> {};

TEST_P(AgreesWithQuant, WithinItsTolerance) {
  const auto [s, n, alpha] = GetParam();
  const Solve solve = SolveTwoSided(alpha, s, n);
  const long double schedule = Quant(alpha, s, n);
  EXPECT_TRUE(solve.messages.empty()) << solve.messages;
  EXPECT_LE(fabsl(solve.q / schedule - 1), 2.5e-7L)
      << "direct " << Show(solve.q) << ", Quant " << Show(schedule);
}

INSTANTIATE_TEST_SUITE_P(SmallSizes, AgreesWithQuant,
                         testing::Combine(testing::Values(-1.0, 0.0, 0.5, 1.0, 2.0),
                                          testing::Values(2, 3, 7, 30, 100, 101, 250, 400),
                                          testing::Values(0.05L, 1e-4L)));
INSTANTIATE_TEST_SUITE_P(Thousands, AgreesWithQuant,
                         testing::Combine(testing::Values(1.0, 2.0),
                                          testing::Values(1000, 1001, 1002, 1003),
                                          testing::Values(0.05L)));

// ---------------------------------------------------------------------------------------------
// Monotone in alpha: on a grid from 0.9 down to 1e-100, and between alpha and alpha (1 + 1e-9),
// whose quantiles differ by about 1e-10 relative, a hundred times the tolerance.

struct MonotoneCase {
  double s;
  int n;
};

class MonotoneInAlpha : public testing::TestWithParam<MonotoneCase> {};

TEST_P(MonotoneInAlpha, SmallerAlphaLargerQuantile) {
  const MonotoneCase c = GetParam();
  long double previous = 0;
  for (const long double alpha : {0.9L, 0.5L, 0.2L, 0.1L, 0.05L, 1e-2L, 1e-3L, 1e-5L, 1e-8L,
                                  1e-12L, 1e-20L, 1e-40L, 1e-70L, 1e-100L}) {
    const long double q = SolveTwoSided(alpha, c.s, c.n).q;
    EXPECT_GT(q, previous) << "alpha " << Show(alpha) << ": " << Show(q) << " after "
                           << Show(previous);
    previous = q;
    const long double nearby = SolveTwoSided(alpha * (1 + 1e-9L), c.s, c.n).q;
    EXPECT_LT(nearby, q) << "alpha " << Show(alpha) << " (1 + 1e-9)";
  }
}

INSTANTIATE_TEST_SUITE_P(TwoSided, MonotoneInAlpha,
                         testing::Values(MonotoneCase{1, 5}, MonotoneCase{0.5, 60},
                                         MonotoneCase{2, 30}, MonotoneCase{-1, 30},
                                         MonotoneCase{0, 12}, MonotoneCase{1, 400}));

// ---------------------------------------------------------------------------------------------
// The faults of Quant's search (issue inputs): a p-value that is NaN inside the search, start
// values that are not numbers, levels below the double range. The direct solve gives NaN with
// its message, or a quantile of the p-value it solved.

long double g_s = 0;  // not thread-safe; the property checks below run on one thread
int g_n = 0;
long double TwoSidedAt(long double lambda) { return Pval_tail(lambda, g_s, g_n); }

struct FaultCase {
  long double alpha;
  double s;
  int n;
  bool nan;  // NaN with a message expected, rather than a quantile
  const char *what;
};

class QuantFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(QuantFaults, NeverANumberThatIsNotAQuantile) {
  const FaultCase &c = GetParam();
  const Solve solve = SolveTwoSided(c.alpha, c.s, c.n);
  if (c.nan) {
    EXPECT_TRUE(std::isnan(solve.q)) << Show(solve.q);
    // The p-value's own line, then the solve's: one each, from the first failing evaluation.
    EXPECT_GE(Lines(solve.messages), 1);
    EXPECT_LE(Lines(solve.messages), 2) << solve.messages;
    EXPECT_NE(solve.messages.find("brelvik: direct: no quantile"), std::string::npos)
        << solve.messages;
    return;
  }
  ASSERT_TRUE(std::isfinite(solve.q)) << solve.messages;
  g_s = c.s;
  g_n = c.n;
  EXPECT_TRUE(BracketsAlpha(solve.q, c.alpha, TwoSidedAt));
}

INSTANTIATE_TEST_SUITE_P(
    Issue, QuantFaults,
    testing::Values(
        FaultCase{0.05L, 195, 10, true, "Quant: 1.66649e306, Pval NaN"},
        FaultCase{0.05L, 299, 10, true, "Quant: 2.9106e472"},
        FaultCase{0.05L, 299, 100, true, "Quant: 2.9106e472"},
        FaultCase{0.05L, 999, 2, true, "Quant: 7.197e1592"},
        FaultCase{0.05L, -999, 10, true, "Quant: 5.27e296"},
        FaultCase{0.05L, 190, 10, false, "Quant right: 2.03561e296"},
        FaultCase{1e-17L, 2, 3, false, "Quant: p-value 19 times alpha"},
        FaultCase{1e-20L, 1, 5, false, "below n 1e-16, where Quant finds nothing"},
        FaultCase{1e-300L, 1, 40, false, "below the double range of 1 - alpha"},
        FaultCase{1e-4000L, 1, 20, false, "far below the double range"},
        FaultCase{1e-300L, 2, 7, false, "heavy tail: lambda near 1e300 / n"},
        FaultCase{1 - 1e-12L, 1, 2, false, "alpha next to 1"},
        FaultCase{1 - 1e-12L, 0.5, 5, false, "alpha next to 1, s < 1"},
        FaultCase{1e-20L, 0, 2, false, "Quant: -NaN for alpha <= 2e-20 at s = 0"},
        FaultCase{0.05L, 1e-300, 5, true, "K_s is 0/0 at s = 1e-300: no p-value reaches alpha"},
        FaultCase{0.05L, -1e-20, 2, true, "Quant: -0"}));

// Random levels, indices up to |s| = 1000 and sizes up to 30: a finite result is a quantile of
// the p-value solved, else the result is NaN with a message.
TEST(DirectProperty, RandomInputsGiveQuantileOrNaN) {
  std::mt19937_64 random(20261224);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 120; ++trial) {
    const long double alpha = powl(10, -300 * unit(random));
    const double s = trial % 3 == 0 ? std::round(2000 * unit(random) - 1000)
                                    : 8 * unit(random) - 4;
    const int n = 1 + static_cast<int>(30 * unit(random));
    const Solve solve = SolveTwoSided(alpha, s, n);
    SCOPED_TRACE("alpha " + Show(alpha) + " s " + Show(s) + " n " + std::to_string(n));
    if (std::isnan(solve.q)) {
      EXPECT_GE(Lines(solve.messages), 1);
      continue;
    }
    ASSERT_TRUE(std::isfinite(solve.q) && solve.q >= 0) << Show(solve.q);
    if (solve.record.end == DirectEnd::kLargest) {
      EXPECT_EQ(Lines(solve.messages), 1) << solve.messages;
      continue;
    }
    g_s = s;
    g_n = n;
    EXPECT_TRUE(BracketsAlpha(solve.q, alpha, TwoSidedAt));
  }
}

// ---------------------------------------------------------------------------------------------
// P-value functions with closed forms, at any size: the solve against their exact quantiles.

struct Closed {
  // P(S >= lambda) at size m.
  long double (*pvalue)(int m, long double lambda);
  long double largest;  // the same at every size
  long double (*quantile)(int m, long double alpha);  // exact; NaN where none
};

// A recorder of every evaluation: size and lambda.
struct Recorded {
  const Closed *closed;
  std::vector<std::pair<int, long double>> trials;
};

long double RecordedPvalue(const void *form, int size, long double lambda, long double enough) {
  (void)enough;
  auto *r = const_cast<Recorded *>(static_cast<const Recorded *>(form));
  r->trials.emplace_back(size, lambda);
  return r->closed->pvalue(size, lambda);
}
long double RecordedLargest(const void *form, int) {
  return static_cast<const Recorded *>(form)->closed->largest;
}
long double NoGuess(const void *, int, long double) { return kNaN; }

struct ClosedSolve {
  long double q;
  DirectRecord record;
  std::string messages;
  std::vector<std::pair<int, long double>> trials;
};

ClosedSolve SolveClosed(const Closed &closed, long double alpha, int n, int smallest = 1) {
  Recorded recorded{&closed, {}};
  const TailPvalue tail{RecordedPvalue, RecordedLargest, NoGuess, &recorded, smallest};
  ClosedSolve solve;
  solve.messages = StderrOf([&] {
    solve.q = direct_quantile("direct", alpha, n, tail, nullptr, nullptr, &solve.record);
  });
  solve.trials = recorded.trials;
  return solve;
}

// e^(-m lambda): lambda = -log(alpha) / m.
const Closed kExponential{[](int m, long double x) { return expl(-m * x); }, INFINITY,
                          [](int m, long double a) {
                            return (a > 0.5L ? -log1pl(a - 1) : -logl(a)) / m;
                          }};
// 1/(1 + m lambda): a power tail, lambda = (1/alpha - 1) / m.
const Closed kPower{[](int m, long double x) { return 1 / (1 + m * x); }, INFINITY,
                    [](int m, long double a) { return (1 / a - 1) / m; }};
// (1 - lambda/2)^3 on [0, 2], 0 above: bounded, lambda = 2 (1 - alpha^(1/3)).
const Closed kBounded{
    [](int, long double x) { return x < 2 ? powl(1 - x / 2, 3) : 0.0L; }, 2.0L,
    [](int, long double a) { return 2 * (1 - cbrtl(a)); }};

struct ClosedCase {
  const Closed *closed;
  long double alpha;
  int n;
  const char *what;
  // How far the exact quantile may lie outside the bracket, relative: the rounding of the
  // bracket's ends, and for alpha near 1 that of p-values near 1, 5e-20 / (1 - alpha).
  long double outside = 4 * LDBL_EPSILON;
};

class ClosedForms : public testing::TestWithParam<ClosedCase> {};

// The bracket of the record holds the exact quantile, is at most 1e-12 relative wide, and q is
// one of its ends. Where the start predicts the root (n >= 320), every trial at size n stays
// below q (1 + 1e-2); without it (and here without a guess), the search from 1/n comes from
// far below in steps that double in log lambda, and its last step may pass the root by a
// factor up to about 4.
TEST_P(ClosedForms, BracketHoldsExactQuantile) {
  const ClosedCase &c = GetParam();
  const ClosedSolve solve = SolveClosed(*c.closed, c.alpha, c.n);
  const long double exact = c.closed->quantile(c.n, c.alpha);
  EXPECT_TRUE(solve.messages.empty()) << solve.messages;
  EXPECT_EQ(solve.record.end, DirectEnd::kConverged);
  const DirectRecord &r = solve.record;
  EXPECT_LE(r.lower, exact * (1 + c.outside)) << Show(r.lower) << " " << Show(exact);
  EXPECT_GE(r.upper, exact * (1 - c.outside)) << Show(r.upper) << " " << Show(exact);
  EXPECT_LE(r.upper - r.lower, 1e-12L * r.lower);
  EXPECT_GE(r.p_lower, c.alpha);
  EXPECT_LE(r.p_upper, c.alpha);
  EXPECT_TRUE(solve.q == r.lower || solve.q == r.upper);
  EXPECT_LE(fabsl(solve.q / exact - 1), 1e-12L) << Show(solve.q) << " " << Show(exact);
  const long double far = c.n >= 320 ? 1.01L : 4.0L;
  for (const auto &[size, lambda] : solve.trials) {
    if (size == c.n) {
      EXPECT_LE(lambda, exact * far) << "trial " << Show(lambda);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exact, ClosedForms,
    testing::Values(ClosedCase{&kExponential, 0.5L, 10, "no start"},
                    ClosedCase{&kExponential, 0.05L, 5000, "start from n/8 ..."},
                    ClosedCase{&kExponential, 1e-10L, 100000, "start"},
                    ClosedCase{&kExponential, 1e-300L, 1000, "alpha below double range"},
                    ClosedCase{&kExponential, 1e-4900L, 20, "alpha near the extended end"},
                    ClosedCase{&kExponential, 1 - 1e-6L, 1000, "alpha near 1", 1e-13L},
                    ClosedCase{&kPower, 0.05L, 3, "power tail"},
                    ClosedCase{&kPower, 1e-300L, 3000, "lambda near 1e296"},
                    ClosedCase{&kPower, 1e-4000L, 7, "lambda near 1e3999"},
                    ClosedCase{&kBounded, 0.05L, 50, "bounded"},
                    ClosedCase{&kBounded, 1e-30L, 500, "bounded, close to the largest value"}));

// Where the statistic scales exactly (n lambda fixed), the start predicts the root to rounding:
// few evaluations at size n.
TEST(DirectStart, ExactScalingNeedsFewEvaluationsAtN) {
  const ClosedSolve solve = SolveClosed(kExponential, 0.05L, 100000);
  EXPECT_LE(solve.record.evaluations, 3);
  EXPECT_GE(solve.record.start_sizes, 5);
}

// Alpha below every positive p-value of a bounded statistic: its largest value, with a message.
TEST(DirectEnds, AlphaBelowEveryPositivePvalueGivesLargestValue) {
  const ClosedSolve solve = SolveClosed(kBounded, 1e-300L, 20);  // root 2 (1 - 1e-100)
  EXPECT_EQ(solve.q, 2.0L);
  EXPECT_EQ(solve.record.end, DirectEnd::kLargest);
  EXPECT_EQ(Lines(solve.messages), 1) << solve.messages;
  EXPECT_EQ(solve.messages.rfind("brelvik: direct: alpha=1e-300 is below every positive", 0), 0u)
      << solve.messages;
  for (const auto &trial : solve.trials) EXPECT_LE(trial.second, 2.0L);
}

// An atom at 0 of mass 0.7: P(S >= lambda) = 0.3 e^-lambda for lambda > 0. Alpha above 0.3 is
// not attained: NaN with a message; below it the quantile is log(0.3 / alpha).
const Closed kAtom{[](int, long double x) { return 0.3L * expl(-x); }, INFINITY,
                   [](int, long double a) { return logl(0.3L / a); }};

TEST(DirectEnds, AlphaAboveEveryPvalueIsNaN) {
  const ClosedSolve unattained = SolveClosed(kAtom, 0.5L, 30);
  EXPECT_TRUE(std::isnan(unattained.q));
  EXPECT_EQ(unattained.record.end, DirectEnd::kUnattained);
  EXPECT_EQ(Lines(unattained.messages), 1) << unattained.messages;
  EXPECT_NE(unattained.messages.find("exceeds every p-value"), std::string::npos);
  const ClosedSolve attained = SolveClosed(kAtom, 0.2L, 30);
  EXPECT_LE(fabsl(attained.q / logl(1.5L) - 1), 1e-12L) << Show(attained.q);
}

// A jump from 0.2 to 0.01 at lambda = 1: the quantile of alpha = 0.05 is the jump.
const Closed kJump{[](int, long double x) { return x < 1 ? 0.2L : 0.01L * expl(1 - x); },
                   INFINITY, nullptr};

TEST(DirectEnds, JumpOverAlphaGivesThePointOfTheJump) {
  const ClosedSolve solve = SolveClosed(kJump, 0.05L, 40);
  EXPECT_TRUE(solve.messages.empty()) << solve.messages;
  EXPECT_LT(solve.record.lower, 1.0L);
  EXPECT_GE(solve.record.upper, 1.0L);
  EXPECT_LE(fabsl(solve.q - 1), 1e-12L) << Show(solve.q);
}

// NaN p-values: at size n near the root, or at a smaller size of the start. The solve stops at
// the first NaN, with one message, whatever the size.
const Closed kNaNNearRoot{
    [](int m, long double x) { return m * x > 2 ? kNaN : expl(-m * x); }, INFINITY, nullptr};
const Closed kNaNBelowN{
    [](int m, long double x) { return m < 1000 ? kNaN : expl(-m * x); }, INFINITY, nullptr};

TEST(DirectEnds, NaNPvalueStopsTheSolveWithOneMessage) {
  for (const Closed *closed : {&kNaNNearRoot, &kNaNBelowN}) {
    const ClosedSolve solve = SolveClosed(*closed, 0.05L, 8000);
    EXPECT_TRUE(std::isnan(solve.q)) << Show(solve.q);
    EXPECT_EQ(solve.record.end, DirectEnd::kFailed);
    EXPECT_EQ(Lines(solve.messages), 1) << solve.messages;
    EXPECT_EQ(solve.messages.rfind("brelvik: direct: no quantile: the p-value at lambda=", 0), 0u)
        << solve.messages;
    ASSERT_FALSE(solve.trials.empty());
    EXPECT_TRUE(std::isnan(closed->pvalue(solve.trials.back().first, solve.trials.back().second)))
        << "the last evaluation is the first NaN";
  }
}

// The statistic is 0 for every sample (largest value 0): P(S >= lambda) jumps from 1 to 0 at
// lambda = 0, no lambda attains alpha: NaN, with a message, no evaluation.
TEST(DirectEnds, StatisticZeroEverywhereIsNaN) {
  const Closed zero{[](int, long double) { return 0.0L; }, 0.0L, nullptr};
  const ClosedSolve solve = SolveClosed(zero, 0.05L, 9);
  EXPECT_TRUE(std::isnan(solve.q));
  EXPECT_EQ(solve.record.end, DirectEnd::kUnattained);
  EXPECT_TRUE(solve.trials.empty());
  EXPECT_EQ(Lines(solve.messages), 1) << solve.messages;
}

// ---------------------------------------------------------------------------------------------
// Progress: one call before each evaluation, numbered from 1, with its size and lambda.

struct Seen {
  std::vector<std::tuple<int, int, long double>> calls;  // evaluation, size, lambda
};
void Note(void *ctx, int evaluation, int size, long double lambda) {
  static_cast<Seen *>(ctx)->calls.emplace_back(evaluation, size, lambda);
}

TEST(DirectProgress, OneCallBeforeEachEvaluation) {
  Recorded recorded{&kExponential, {}};
  const TailPvalue tail{RecordedPvalue, RecordedLargest, NoGuess, &recorded, 1};
  Seen seen;
  DirectRecord record;
  const long double q = direct_quantile("direct", 0.01L, 3000, tail, Note, &seen, &record);
  EXPECT_LE(fabsl(q / (-logl(0.01L) / 3000) - 1), 1e-12L);
  ASSERT_EQ(seen.calls.size(), recorded.trials.size());
  int at_n = 0;
  for (size_t i = 0; i < seen.calls.size(); ++i) {
    const auto [evaluation, size, lambda] = seen.calls[i];
    EXPECT_EQ(evaluation, static_cast<int>(i) + 1);
    EXPECT_EQ(size, recorded.trials[i].first);
    EXPECT_TRUE(brelvik_test::SameBits(lambda, recorded.trials[i].second));
    at_n += size == 3000;
  }
  EXPECT_EQ(at_n, record.evaluations);
  EXPECT_EQ(static_cast<int>(seen.calls.size()) - at_n, record.start_evaluations);
}

// ---------------------------------------------------------------------------------------------
// Cost on the two-sided statistic: the start predicts the root well enough that the solve at
// n needs few evaluations, none of them far above the root.

class DirectCost : public testing::TestWithParam<double> {};

TEST_P(DirectCost, FewEvaluationsAtNAllNearTheRoot) {
  const double s = GetParam();
  const TwoSidedForm form{s};
  Seen seen;
  DirectRecord record;
  const int n = 1500;
  const long double q =
      direct_quantile("direct", 0.05L, n, TwoSidedTail(&form), Note, &seen, &record);
  EXPECT_LE(record.evaluations, 6);
  EXPECT_GE(record.start_sizes, 3);
  for (const auto &[evaluation, size, lambda] : seen.calls) {
    if (size == n) {
      EXPECT_LE(lambda, q * 1.01L) << "evaluation " << evaluation;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TwoSided, DirectCost, testing::Values(-1.0, 0.0, 0.5, 1.0, 2.0));

}  // namespace
