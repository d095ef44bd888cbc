// The direct quantile solve, brelvik::direct_quantile, on p-value functions with closed forms
// (exponential and power tails, a bounded statistic, an atom at 0, a jump, NaN regions): the
// exact quantile, the ends it must report, its progress, and on the two-sided form of the
// library (through form_quantile) the cost of its start. brelvik_quantile's levels against the
// 113-bit reference are in forms_quantile_test.cpp. Printed with %.21Lg on failure.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "brelvik.h"
#include "bits_and_bands.hpp"
#include "numeric_checks.hpp"
#include "quantile/quantile.hpp"

namespace {

using brelvik::DirectEnd;
using brelvik::DirectRecord;
using brelvik::direct_quantile;
using brelvik::TailPvalue;
using brelvik_test::Show;
using brelvik_test::StderrOf;

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// Lines of text.
int Lines(const std::string &text) {
  int lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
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

// NaN p-values, each with its own message as a p-value gives them: at size n near the root,
// or at a smaller size of the start. The solve stops at the first NaN and adds no message.
long double FailedPvalue(int m) {
  return brelvik::report_nan("pvalue", "failed at n=%d", m);
}
const Closed kNaNNearRoot{
    [](int m, long double x) { return m * x > 2 ? FailedPvalue(m) : expl(-m * x); }, INFINITY,
    nullptr};
const Closed kNaNBelowN{
    [](int m, long double x) { return m < 1000 ? FailedPvalue(m) : expl(-m * x); }, INFINITY,
    nullptr};

TEST(DirectEnds, NaNPvalueStopsTheSolveWithItsOneMessage) {
  for (const Closed *closed : {&kNaNNearRoot, &kNaNBelowN}) {
    const ClosedSolve solve = SolveClosed(*closed, 0.05L, 8000);
    EXPECT_TRUE(std::isnan(solve.q)) << Show(solve.q);
    EXPECT_EQ(solve.record.end, DirectEnd::kFailed);
    EXPECT_EQ(Lines(solve.messages), 1) << solve.messages;
    EXPECT_EQ(solve.messages.rfind("brelvik: pvalue: failed at n=", 0), 0u) << solve.messages;
    ASSERT_FALSE(solve.trials.empty());
    const auto [size, lambda] = solve.trials.back();
    EXPECT_NE(solve.messages.find("n=" + std::to_string(size) + "\n"), std::string::npos)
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
  Seen seen;
  DirectRecord record;
  const int n = 1500;
  const long double q = brelvik::form_quantile("brelvik_quantile", 0.05L, s, n,
                                               BRELVIK_TWO_SIDED, 0, 0, Note, &seen, &record);
  EXPECT_EQ(record.end, DirectEnd::kConverged);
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
