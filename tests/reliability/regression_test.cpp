// Faults found by fuzzing and by the bad-input table, each pinned by the input that showed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bits_and_bands.hpp"
#include "brelvik.h"
#include "distribution/distribution.hpp"

namespace {

// The unchecked recursion crossed a gap wider than 700 in ceil(x / 700) sub-steps with x taken
// as it came: a boundary of 1e300 made the count overflow long long (undefined behaviour, which
// the sanitized build reports), and one of 1e15 made it some 1e13 sub-steps (hours). Values in
// [0, 1] give x <= n; the count is now taken for at most that width.
TEST(CoverProbUncheckedWideGap, BoundaryFarOutsideTheUnitIntervalReturns) {
  for (const long double far : {1e15L, 1e300L, LDBL_MAX}) {
    const std::vector<long double> lower{0, 0, 0.1L, 0.2L, 0.3L}, upper{0, 0.5L, 0.6L, far, far};
    const long double p = brelvik::cover_prob_unchecked(4, lower.data(), upper.data());
    EXPECT_FALSE(std::isinf(p)) << static_cast<double>(far);
  }
}

// The s = 2 closed forms overflowed for lambda within a factor of about 2 n^2 of LDBL_MAX:
// inf - inf and inf / inf made NaN boundaries, so that Bands wrote NaN and Pval gave 1 or NaN
// where every boundary is 1 and the p-value 0.
TEST(S2ClosedFormOverflow, BoundariesAreOneAndThePValueZero) {
  for (const int n : {1, 2, 3, 10, 64, 1000}) {
    const bool quick = n <= 64;  // a band of 1s costs n^3 in cover_prob
    for (const long double lambda : {LDBL_MAX, LDBL_MAX / 2, LDBL_MAX / (2.0L * n * n), 1e4930L}) {
      std::vector<double> out(n + 1, -1);
      Bands(lambda, 2, n, out.data());
      for (int i = 1; i <= n; ++i) {
        ASSERT_EQ(out[i], 1.0) << "n=" << n << " lambda=" << static_cast<double>(lambda / 1e4900L)
                               << "e4900 i=" << i;
      }
      if (!quick) continue;
      EXPECT_EQ(Pval(lambda, 2, n), 0.0L) << "n=" << n;
      EXPECT_NEAR(static_cast<double>(PofS_n(lambda, 0.05L, 0, 2, n)), 0.05, 1e-14) << "n=" << n;
    }
  }
}

// Stat took a value of -0 (accepted as 0) with its sign into the powers and logarithms of K_s:
// log(1/2 / -0) made S NaN with a message for s = 1, and (-0)^(s-1) < 0 for odd s - 1 made the
// piece's infinite K_s negative, so that s = 2 gave 0.5 and s = 300 some 1e85 where a value at 0
// gives +infinity. The sorted copy now holds +0 in its place.
TEST(StatNegativeZeroValue, IsTheValueZero) {
  const double with_minus_zero[] = {0.5, -0.0, 0.25};
  const double with_zero[] = {0.5, 0.0, 0.25};
  for (const long double s : {1.0L, 2.0L, 4.0L, 300.0L, 1.5L, 3.0L, 0.0L, 0.5L, -1.0L, -2.0L}) {
    testing::internal::CaptureStderr();
    const long double got = Stat(with_minus_zero, s, 3);
    const std::string said = testing::internal::GetCapturedStderr();
    const long double expected = Stat(with_zero, s, 3);
    EXPECT_TRUE(brelvik_test::SameBits(got, expected))
        << "s=" << static_cast<double>(s) << ": " << static_cast<double>(got) << " for -0, "
        << static_cast<double>(expected) << " for 0";
    EXPECT_EQ(said, "") << "s=" << static_cast<double>(s);
    if (s >= 1) {
      EXPECT_TRUE(std::isinf(got)) << "s=" << static_cast<double>(s);
    }
  }
}

// Pval_tail's distances from 1 overflowed for s > 1 and lambda within a factor of about e^(s-1)
// of LDBL_MAX (from about 1e4930 at s = 2.5, 1e4900 at s = 100): K_s beside the root left the
// extended range, an infinite f and slope gave the search no step, and Pval_tail reported a
// failed search and gave NaN where the p-value is about 1e-2467 (s = 3). Entry 1's closed form
// overflowed in lambda s (s - 1) and gave d_1 = 0, so n = 1 gave 0 instead of 2 d_1.
//
// Checked against the closed forms of n = 1 (2 d_1, d_1 = (1 + lambda s (s - 1))^(-1/(s-1)))
// and n = 2, s = 3 (4 d_2, d_2 = (48 lambda)^(-1/2), the other terms of order d^2), and against
// the scaling law of the far tail: every d_j is proportional to lambda^(-1/(s-1)) there and the
// p-value to the largest of them, so log p + log(lambda)/(s - 1) is the value it has at
// lambda = 1e3000, where the search works.
TEST(PvalTailFarTailOverflow, LargestLambdasKeepTheScalingLaw) {
  const long double kMax = LDBL_MAX;
  const long double n1 = 2 * expl(-(logl(kMax) + logl(6.0L)) / 2);
  EXPECT_NEAR(static_cast<double>(Pval_tail(kMax, 3, 1) / n1), 1.0, 1e-14);
  const long double n2 = 4 / (sqrtl(48.0L) * sqrtl(kMax));
  EXPECT_NEAR(static_cast<double>(Pval_tail(kMax, 3, 2) / n2), 1.0, 1e-14);

  for (const double s : {2.5, 3.0, 5.0, 10.0, 100.0}) {
    for (const int n : {1, 2, 3, 10, 30}) {
      const long double reference = logl(Pval_tail(1e3000L, s, n)) + logl(1e3000L) / (s - 1);
      ASSERT_TRUE(std::isfinite(reference)) << "s=" << s << " n=" << n;
      for (const long double lambda : {1e4900L, 1e4930L, kMax / 7, kMax}) {
        testing::internal::CaptureStderr();
        const long double p = Pval_tail(lambda, s, n);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "") << "s=" << s << " n=" << n;
        ASSERT_TRUE(p > 0 && p < 1e-15L) << "s=" << s << " n=" << n << " p=" << static_cast<double>(p);
        EXPECT_NEAR(static_cast<double>(logl(p) + logl(lambda) / (s - 1) - reference), 0.0, 4e-15)
            << "s=" << s << " n=" << n << " lambda=" << static_cast<double>(lambda / 1e4900L)
            << "e4900";
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The quantile search handed over numbers that are not quantiles.
//
// (1) When PofS_n gave NaN inside the search (for |s| in the hundreds the boundaries leave the
// extended range), zbrent bisected through the NaN values and its last abscissa became the
// quantile: Quant(0.05, 195, 10) was 1.66649e306 and Quant(0.05, 299, 100) 2.9106e472, where Pval
// is NaN, with one "boundary search did not converge" line per sample size (99 of them for
// n = 100). The search now stops at the first NaN: NaN, the one line of PofS_n's own for that
// evaluation and one of the search naming the size.
// (2) The start value, filed as the quantile of size N_start(s) - 1, was returned unchecked:
// its general formula cancels to rounding noise near s = 0 (-0 for s = -1e-20, +-5.42e280 for
// alpha near 1 and |s| = 1e-300, -1.025e3519 for the fuzz artifact), and 0 log 0 made it NaN
// for s = 0 once 1 - alpha rounds to 1, all without a message. It is now handed over only
// when it is the quantile: a message and NaN otherwise.
//
// Each row: the result (NaN, or the exact bits of the right value), the number of lines on
// stderr, and a part of the last one.

long double monitored(long double alpha, long double s, int n) {
  return Quant_monitored(alpha, s, n, nullptr, nullptr);
}

struct QuantRow {
  const char *name;
  long double (*routine)(long double alpha, long double s, int n);
  long double alpha, s;
  int n;
  long double expected;  // NaN, or the value bit for bit
  int lines;             // of the messages on stderr
  const char *last;      // a part of the last message
  const char *before;    // what the call gave before the mend
};

void PrintTo(const QuantRow &row, std::ostream *os) { *os << row.name; }

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
// The fuzz artifact: alpha = 1 - 2.6e-11, s = -5.29e-3539.
constexpr long double kArtifactAlpha = 0xf.ffffffffee68668p-4L;
constexpr long double kArtifactS = -0x8.922222222222222p-11757L;

const QuantRow kQuantRows[] = {
    // (1) PofS_n NaN inside the search.
    {"s195_n10", Quant, 0.05L, 195, 10, kNaN, 2, "Quant: P(S <= lambda) is not a number at lambda=1.66649e+306 for n=2", "1.66649e306"},
    {"s299_n10", Quant, 0.05L, 299, 10, kNaN, 2, "for n=2 (alpha=0.05, s=299): the search stops there", "2.9106e472"},
    {"s299_n100", Quant, 0.05L, 299, 100, kNaN, 2, "for n=2", "2.9106e472, 99 lines"},
    {"s999_n2", Quant, 0.05L, 999, 2, kNaN, 2, "at lambda=1e-16 for n=2", "7.197e1592"},
    {"s999_n100", Quant, 0.05L, 999, 100, kNaN, 2, "for n=2", "7.197e1592, 198 lines"},
    {"sm999_n10", Quant, 0.05L, -999, 10, kNaN, 2, "for n=3", "5.27e296"},
    {"s195_n1_start", Quant, 0.05L, 195, 1, kNaN, 2, "for n=1", "1.66649e306, the start value"},
    {"orig_s195", Quant_orig, 0.05L, 195, 1000, kNaN, 2, "Quant_orig: P(S <= lambda) is not a number", "1.66649e306"},
    {"orig_sm999", Quant_orig, 0.05L, -999, 1000, kNaN, 2, "for n=1000", "1.57039e289"},
    {"monitored_s195_n10", monitored, 0.05L, 195, 10, kNaN, 2, "Quant_monitored: P(S <= lambda) is not a number", "1.66649e306"},
    {"monitored_s299_n100", monitored, 0.05L, 299, 100, kNaN, 2, "for n=2", "2.9106e472"},
    // Where PofS_n can be evaluated the search is as it was (Pval 0.05; see the test below).
    {"s190_n10", Quant, 0.05L, 190, 10, 0x9.f5d17d3c715a1f8p+981L, 0, "", "2.03561e296"},
    {"s190_n1_start", Quant, 0.05L, 190, 1, 0xd.1b7fea90c84e09dp+987L, 0, "", "1.71444e298"},
    {"s0_n2_start", Quant, 0.05L, 0, 2, 0xa.01072e6dac2e118p-4L, 0, "", "0.625251"},

    // (2) The start value at n = N_start(s) - 1.
    {"artifact_n2", Quant, kArtifactAlpha, kArtifactS, 2, kNaN, 1, "the start value -1.02498e+3519 for n=2", "-1.025e3519, silent"},
    {"alpha_near_1_s_1e_300", Quant, 1 - 1e-12L, 1e-300L, 2, kNaN, 1, "is not the quantile", "5.42e280, silent"},
    {"alpha_near_1_s_minus_1e_300", Quant, 1 - 1e-12L, -1e-300L, 2, kNaN, 1, "is not a positive finite number", "-5.42e280, silent"},
    {"alpha_near_1_s_minus_tiny", Quant, 1 - 1e-12L, -LDBL_TRUE_MIN, 2, kNaN, 1, "the start value -inf", "-inf, silent"},
    {"s_minus_tiny", Quant, 0.05L, -LDBL_TRUE_MIN, 2, kNaN, 1, "is not a positive finite number", "-NaN, silent"},
    {"s_minus_1e_20", Quant, 0.05L, -1e-20L, 2, kNaN, 1, "the start value -0 for n=2", "-0, silent"},
    {"s0_alpha_2e_20", Quant, 2e-20L, 0, 2, kNaN, 1, "is not a positive finite number", "-NaN, silent"},
    {"s0_alpha_1e_300", Quant, 1e-300L, 0, 2, kNaN, 1, "is not a positive finite number", "-NaN, silent"},
    {"monitored_artifact_n2", monitored, kArtifactAlpha, kArtifactS, 2, kNaN, 1, "Quant_monitored: the start value", "-1.025e3519, silent"},
    // At n = 5 the same inputs were reported already (the first solve fails).
    {"artifact_n5", Quant, kArtifactAlpha, kArtifactS, 5, kNaN, 1, "for n=3", "NaN"},
    {"s_minus_1e_20_n5", Quant, 0.05L, -1e-20L, 5, kNaN, 1, "no quantile found for n=3", "NaN"},
    {"s0_alpha_2e_20_n5", Quant, 2e-20L, 0, 5, kNaN, 1, "no finite start value for n=3", "NaN"},
};

class QuantNotAQuantileRegression : public testing::TestWithParam<QuantRow> {};

TEST_P(QuantNotAQuantileRegression, NaNWithOneMessageOrTheValueAsBefore) {
  const QuantRow &row = GetParam();
  testing::internal::CaptureStderr();
  const long double q = row.routine(row.alpha, row.s, row.n);
  const std::string said = testing::internal::GetCapturedStderr();
  if (std::isnan(row.expected)) {
    EXPECT_TRUE(std::isnan(q)) << "result " << static_cast<double>(q) << " (before: " << row.before << ")";
  } else {
    EXPECT_TRUE(brelvik_test::SameBits(q, row.expected)) << "result " << static_cast<double>(q);
  }
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), row.lines) << said;
  EXPECT_TRUE(said.empty() || said.back() == '\n') << said;
  const std::string last = said.substr(said.rfind('\n', said.size() - 2) + 1);
  EXPECT_NE(last.find(row.last), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Table, QuantNotAQuantileRegression, testing::ValuesIn(kQuantRows),
                         [](const testing::TestParamInfo<QuantRow> &info) { return info.param.name; });

// The check of the start value refuses values that are no quantile, not fair ones: within 1e-12
// of s = 0 and s = 1 the start and PofS_n lose digits to the same cancellation, and the start,
// right there to about 1e-7 relative in lambda, is handed over as before, bit for bit; so is the
// exact start for a level below what the coverage resolves (for s = 0.9 it tops out 1.6e-16
// below 1).
TEST(QuantNotAQuantileRegression, NoiseLimitedStartsAreKept) {
  struct Start {
    long double alpha, s;
  };
  for (const Start c : {Start{0.9L, 1 - 1e-12L}, Start{0.9L, -1e-12L}, Start{0.999L, 1e-11L},
                        Start{0.05L, 1e-12L}, Start{0.05L, 1 - 1e-12L}, Start{0.5L, -1e-13L},
                        Start{1e-19L, 0.9L}, Start{1e-18L, 0.999L}}) {
    testing::internal::CaptureStderr();
    const long double q = Quant(c.alpha, c.s, 2);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(brelvik_test::SameBits(q, Lambda_start(c.s, c.alpha)))
        << "alpha=" << static_cast<double>(c.alpha) << " s=" << static_cast<double>(c.s);
    EXPECT_EQ(said, "");
  }
}

// The right values above are quantiles: their p-values are the level. For s = 190 the p-value
// moves by a factor (1 + d)^(-1/189) when lambda moves by (1 + d), so the search's 1.2e-7 in
// lambda is some 1e-9 relative in alpha, and the start value of n = 1 is exact.
TEST(QuantNotAQuantileRegression, RightValuesHaveTheirLevel) {
  EXPECT_NEAR(static_cast<double>(Pval(0x9.f5d17d3c715a1f8p+981L, 190, 10)), 0.05, 1e-10);
  EXPECT_NEAR(static_cast<double>(Pval(0xd.1b7fea90c84e09dp+987L, 190, 1)), 0.05, 1e-15);
  EXPECT_NEAR(static_cast<double>(Pval(0xa.01072e6dac2e118p-4L, 0, 2)), 0.05, 1e-15);
}

}  // namespace
