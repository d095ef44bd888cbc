// The quantile search: Quant, Quant_orig and Quant_wrapper.
//
// A quantile q of level alpha is checked through the p-value, the one relation that defines it:
// Pval(q, s, n) = alpha. zbrent stops once its bracket around the estimate b is at most
// 2 (6e-8 |b| + 1e-26/2) wide, and the root of PofS_n lies in that bracket, so
// |q - root| <= 1.2e-7 q. The tolerance on alpha is what that width is worth in p-value:
// |dPval/dlambda| * 1.2e-7 q on either side, measured here as the p-values at
// q (1 -/+ kStopWidth), which must enclose alpha; plus the accuracy of Pval itself.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <tuple>

#include "brelvik.h"
#include "numeric_checks.hpp"
#include "quantile_replay.hpp"

namespace {

using brelvik_test::Identical;
using brelvik_test::ReplayQuant;
using brelvik_test::Show;
using brelvik_test::StderrOf;

// Relative half-width of zbrent's final bracket, 2 * 6.0e-8, with a margin for its absolute
// part and for the rounding of the bracket ends.
constexpr long double kStopWidth = 1.25e-7L;

// Pval's own accuracy (a few 1e-19 for small n, growing like n 1e-16 with the accuracy of the
// boundaries); it also covers the difference between the rounding of PofS_n, whose root the
// search finds, and that of Pval.
long double PvalFloor(int n) { return 1e-18L + n * 1e-16L; }

// q is a quantile of level alpha to the accuracy of the search.
testing::AssertionResult MeetsLevel(long double q, long double alpha, double s, int n) {
  if (!(std::isfinite(q) && q > 0)) {
    return testing::AssertionFailure() << "quantile " << Show(q) << " is not positive and finite";
  }
  // P(S > lambda) falls as lambda grows: the lower end has the larger p-value.
  const long double below = Pval(q * (1 - kStopWidth), s, n);
  const long double above = Pval(q * (1 + kStopWidth), s, n);
  const long double at = Pval(q, s, n);
  const long double floor = PvalFloor(n);
  if (!(above - floor <= alpha && alpha <= below + floor)) {
    return testing::AssertionFailure()
           << "alpha " << Show(alpha) << " lies outside the p-values " << Show(below) << " and "
           << Show(above) << " across the stopping width of q = " << Show(q);
  }
  const long double tolerance = (below - above) + floor;
  if (!(std::fabs(at - alpha) <= tolerance)) {
    return testing::AssertionFailure() << "Pval(q) = " << Show(at) << ", alpha " << Show(alpha)
                                       << ", error " << Show(std::fabs(at - alpha))
                                       << " above " << Show(tolerance);
  }
  return testing::AssertionSuccess();
}

// The text is one line of the library's diagnostics from routine.
testing::AssertionResult OneMessageFrom(const std::string &text, const std::string &routine) {
  const std::string prefix = "brelvik: " + routine + ": ";
  const bool one_line = !text.empty() && text.find('\n') == text.size() - 1;
  if (text.rfind(prefix, 0) == 0 && one_line) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "expected one line starting \"" << prefix << "\", got \""
                                     << text << "\"";
}

// ---------------------------------------------------------------------------------------------
// Accuracy over a table of levels, indices and sizes.

// Sample sizes by role: the seed's size N - 1, the first solved size N, and fixed sizes that
// cover the one-by-one stage (7, 30, 100, the last size with the +1 being 15) and the jump from
// T[100] (101, 250).
constexpr int kSeedSize = -1;
constexpr int kFirstSize = 0;

int SizeFor(int code, double s) {
  if (code == kSeedSize) return N_start(s) - 1;
  if (code == kFirstSize) return N_start(s);
  return code;
}

class QuantLevel : public testing::TestWithParam<std::tuple<long double, double, int>> {};

TEST_P(QuantLevel, PvalOfQuantileIsAlpha) {
  const auto [alpha, s, code] = GetParam();
  const int n = SizeFor(code, s);
  const long double q = Quant(alpha, s, n);
  EXPECT_TRUE(MeetsLevel(q, alpha, s, n)) << "alpha=" << Show(alpha) << " s=" << s << " n=" << n;
}

std::string LevelCaseName(const testing::TestParamInfo<QuantLevel::ParamType> &info) {
  const long double alpha = std::get<0>(info.param);
  const double s = std::get<1>(info.param);
  const int code = std::get<2>(info.param);
  std::string name = "a" + std::to_string(static_cast<int>(alpha * 100 + 0.5L)) + "_s" +
                     std::to_string(static_cast<int>(s * 10)) + "_";
  name += code == kSeedSize ? "seed" : code == kFirstSize ? "first" : std::to_string(code);
  for (char &ch : name) {
    if (ch == '-') ch = 'm';
  }
  return name;
}

// s = 2, -1 and 1/2 have closed-form boundaries, 0 and 1 the logarithmic branches, 1.5 the
// general root search.
INSTANTIATE_TEST_SUITE_P(Table, QuantLevel,
                         testing::Combine(testing::Values(0.01L, 0.05L, 0.1L),
                                          testing::Values(-1.0, 0.0, 0.5, 1.0, 1.5, 2.0),
                                          testing::Values(kSeedSize, kFirstSize, 7, 30, 100,
                                                          101, 250)),
                         LevelCaseName);

// The first solve starts from the seed, plus 1 when s <= 1 (s = 1 included, s = 2 not): Quant at
// size N is that one zbrent call, bit for bit.
TEST(QuantFirstStep, StartsFromSeedPlusOneExactlyWhenSAtMostOne) {
  const long double alpha = 0.05L;
  for (const long double s : {2.0L, 1.5L, 1.0L, 0.5L, -1.0L}) {
    const int n = N_start(s);
    const long double seed = Lambda_start(s, alpha);
    const long double upper = s <= 1 ? seed + 1 : seed;
    const long double direct = zbrent(PofS_n, alpha, 19.0L, s, n, static_cast<long double>(1e-16),
                                      upper, static_cast<long double>(1e-26));
    EXPECT_TRUE(Identical(Quant(alpha, s, n), direct)) << "s=" << Show(s);
  }
}

// ---------------------------------------------------------------------------------------------
// Regression: rounding noise of K_s at the lower bracket end lambda = 1e-16 (s near 0 or 1,
// where K_s(u, u) is not exactly 0) left a boundary search without a bracket, and the root
// finder ended the process. The quantile must be found, and be continuous in s on its side of
// s = 1 (the statistic's range of x changes at s = 1, so the quantile jumps there: s = 0.9999 is
// compared with s slightly below, not with s = 1).

struct NoiseCase {
  long double alpha;
  double s, s_left, s_right;  // s halfway between the two neighbours
  int n;
  const char *how;
};

class QuantNoiseAtLowerEndRegression : public testing::TestWithParam<NoiseCase> {};

TEST_P(QuantNoiseAtLowerEndRegression, QuantileFoundAndContinuousInS) {
  const NoiseCase c = GetParam();
  const long double q = Quant(c.alpha, c.s, c.n);
  ASSERT_TRUE(MeetsLevel(q, c.alpha, c.s, c.n)) << c.how;
  // The neighbours' mean differs from q by the curvature in s (well under 2% of their spread
  // over such short steps) and by the search error of the three quantiles.
  const long double left = Quant(c.alpha, c.s_left, c.n);
  const long double right = Quant(c.alpha, c.s_right, c.n);
  const long double mean = (left + right) / 2;
  const long double tolerance = 0.02L * std::fabs(right - left) + 3 * kStopWidth * q;
  EXPECT_TRUE(brelvik_test::WithinAbs(q, mean, tolerance))
      << c.how << ": neighbours " << Show(left) << " and " << Show(right);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuantNoiseAtLowerEndRegression,
    testing::Values(NoiseCase{0.05L, 1.001, 1.0, 1.002, 2, "s = 1.001, first size"},
                    NoiseCase{0.05L, 1.001, 1.0, 1.002, 3, "s = 1.001"},
                    NoiseCase{0.05L, 1.001, 1.0, 1.002, 5, "s = 1.001"},
                    NoiseCase{0.05L, 1.001, 1.0, 1.002, 20, "s = 1.001, past the +1 sizes"},
                    NoiseCase{0.05L, 1.02, 1.019, 1.021, 10, "s = 1.02"},
                    NoiseCase{0.05L, 0.9999, 0.99985, 0.99995, 20, "s = 0.9999, left of 1"},
                    NoiseCase{0.05L, 1e-4, 0.0, 2e-4, 4, "s = 1e-4"},
                    NoiseCase{0.05L, -1e-4, -2e-4, 0.0, 4, "s = -1e-4"}));

// ---------------------------------------------------------------------------------------------
// Property over random arguments: Quant hands over a quantile or nothing. A finite result has
// its level to the accuracy of the search (MeetsLevel, through Pval) and comes without a
// message; any other result is NaN with a message. Indices up to +-1000 (where the boundaries
// leave the extended range and PofS_n gives NaN), ordinary ones, and indices within 1e-8 of 0
// and 1 (where the formulas cancel); sizes from the start value's N_start(s) - 1 up to 12, so
// that the whole run takes a few seconds.

TEST(QuantProperty, FiniteResultHasItsLevelOtherwiseNaNWithAMessage) {
  constexpr int kCases = 300;
  std::mt19937_64 rng(20261224);  // fixed: a failure names a reproducible row
  std::uniform_real_distribution<double> unit(0, 1);
  for (int k = 0; k < kCases; ++k) {
    const long double alpha = powl(10, -4 + unit(rng) * (std::log10(0.5) + 4));
    const double u = unit(rng), v = unit(rng);
    double s;
    switch (k % 3) {
      case 0: s = -1000 + 2000 * u; break;
      case 1: s = -10 + 20 * u; break;
      default: {
        const double offset = std::pow(10.0, -8 + 8 * u);
        s = v < 0.25 ? -offset : v < 0.5 ? offset : v < 0.75 ? 1 + offset : 1 - offset;
      }
    }
    const int smallest = N_start(s) - 1;
    const int n = smallest + static_cast<int>(unit(rng) * (13 - smallest));
    long double q = 0;
    const std::string text = StderrOf([&] { q = Quant(alpha, s, n); });
    const std::string row = "case " + std::to_string(k) + ": alpha=" + Show(alpha) +
                            " s=" + Show(s) + " n=" + std::to_string(n);
    if (std::isnan(q)) {
      EXPECT_NE(text.find("brelvik: Quant: "), std::string::npos) << row << ": NaN, no message";
      continue;
    }
    EXPECT_EQ(text, "") << row;
    EXPECT_TRUE(MeetsLevel(q, alpha, s, n)) << row;
  }
}

// ---------------------------------------------------------------------------------------------
// The bracket: retry, doubling, failure.

// The replay follows Quant bit for bit, so what it records of each step is what Quant did.
struct ReplayCase {
  long double alpha;
  double s;
  int n;
  const char *how;
};

class QuantReplay : public testing::TestWithParam<ReplayCase> {};

TEST_P(QuantReplay, SameQuantileAsQuant) {
  const ReplayCase c = GetParam();
  const brelvik_test::ReplayedSearch replay = ReplayQuant(c.alpha, c.s, c.n);
  long double q = 0;
  StderrOf([&] { q = Quant(c.alpha, c.s, c.n); });  // failing rows write a message
  EXPECT_TRUE(Identical(q, replay.quantile)) << c.how;
  for (const auto &step : replay.steps) {
    // zbrent evaluates at most 102 times a call.
    EXPECT_LE(step.evaluations, 102L * step.zbrent_calls) << c.how << ", size " << step.step.size;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuantReplay,
    testing::Values(ReplayCase{0.05L, 1.0, 7, "plain brackets with the +1"},
                    ReplayCase{0.05L, 2.0, 101, "jump from T[100]"},
                    ReplayCase{0.05L, -1.0, 501, "500 and 501"},
                    ReplayCase{0.01L, -3.0, 5, "retries"},
                    ReplayCase{0.05L, -10.0, 5, "doubled upper ends"},
                    ReplayCase{1e-19L, 1.0, 2, "no bracket up to 2^60 times the start: NaN"},
                    ReplayCase{1e-21L, 0.0, 3, "NaN seed: NaN"},
                    ReplayCase{0.05L, 195.0, 10, "PofS_n NaN at the start: stops there, NaN"},
                    ReplayCase{0.05L, -999.0, 10, "PofS_n NaN at the upper end: NaN"}));

struct WideningCase {
  long double alpha;
  double s;
  int n;
  int min_calls;  // zbrent calls of the widest step: 2 is the retry, each one more a doubling
  const char *how;
};

class QuantSecondUnbracketedRetry : public testing::TestWithParam<WideningCase> {};

// For s well below 0 the quantile climbs steeply with n at small n, above the retry end
// x + T[m - 1]; a second -1.0 from zbrent is no quantile: the upper end is doubled until the
// root is bracketed, and what is found is the quantile.
TEST_P(QuantSecondUnbracketedRetry, DoublesUpperEndUntilBracketed) {
  const WideningCase c = GetParam();
  const brelvik_test::ReplayedSearch replay = ReplayQuant(c.alpha, c.s, c.n);
  int widest = 0;
  for (const auto &step : replay.steps) widest = std::max(widest, step.zbrent_calls);
  EXPECT_GE(widest, c.min_calls) << c.how << ": the row no longer reaches the path it tests";
  const long double q = Quant(c.alpha, c.s, c.n);
  EXPECT_TRUE(Identical(q, replay.quantile)) << c.how;
  EXPECT_TRUE(MeetsLevel(q, c.alpha, c.s, c.n)) << c.how;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuantSecondUnbracketedRetry,
    testing::Values(WideningCase{0.01L, -3.0, 5, 2, "retry end brackets (sizes 3 to 5)"},
                    WideningCase{0.5L, -10.0, 3, 3, "one doubling at size 3"},
                    WideningCase{0.3L, -10.0, 4, 4, "two doublings at size 3"},
                    WideningCase{0.05L, -10.0, 3, 6, "four doublings at size 3"},
                    WideningCase{0.05L, -10.0, 5, 6, "doublings at sizes 3, 4 and 5"},
                    WideningCase{1e-4L, -5.0, 4, 4, "small level, s = -5"}));

struct FailureCase {
  long double alpha;
  double s;
  int n;
  const char *message;  // a part of the diagnostic
  const char *how;
};

class QuantNoQuantile : public testing::TestWithParam<FailureCase> {};

// Where no finite lambda brings P(S <= lambda) up to 1 - alpha in extended arithmetic (alpha
// below the coverage's resolution near 1, for s >= 1 where no boundary reaches 1), or where the
// seed itself is not a number, Quant gives NaN with one message of its own and no other noise.
TEST_P(QuantNoQuantile, NaNWithOneMessage) {
  const FailureCase c = GetParam();
  long double q = 0;
  const std::string text = StderrOf([&] { q = Quant(c.alpha, c.s, c.n); });
  EXPECT_TRUE(std::isnan(q)) << c.how << ": " << Show(q);
  EXPECT_TRUE(OneMessageFrom(text, "Quant")) << c.how;
  EXPECT_NE(text.find(c.message), std::string::npos) << c.how << ": " << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuantNoQuantile,
    testing::Values(
        FailureCase{1e-19L, 1.0, 2, "no quantile found for n=2",
                    "alpha = 1e-19: coverage stays below 1 - alpha up to 2^61 times the start"},
        FailureCase{1e-19L, 3.0, 2, "no quantile found for n=2", "the same with s = 3"},
        FailureCase{1e-21L, 0.0, 3, "no finite start value for n=3",
                    "seed 0 log 0 = NaN once 1 - alpha rounds to 1"},
        FailureCase{1e-30L, 200.0, 2, "no finite start value for n=2",
                    "seed (alpha/2)^(1-s) overflows to infinity"}));

// Bad input (alpha outside (0, 1), a bad s, n out of range: NaN with one message) is in the
// bad-input table, tests/reliability/bad_input_test.cpp.

// The quantile table of n + 1 entries cannot be obtained: the allocator's message, then NaN.
// The address space is limited in the child so that the request fails on any machine.
TEST(QuantDeathTest, TableAllocationFailureGivesNaN) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kSize = 200000000;  // 3.2 GB of table
  for (const auto routine : {Quant, Quant_orig}) {
    EXPECT_EXIT(
        {
          rlimit limit;
          getrlimit(RLIMIT_AS, &limit);
          limit.rlim_cur = 1UL << 30;
          setrlimit(RLIMIT_AS, &limit);
          std::exit(std::isnan(routine(0.05L, 2, kSize)) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Can't obtain 200000001 long doubles");
  }
}

// ---------------------------------------------------------------------------------------------
// Quant_orig walks every size from 1000; Quant reaches 1000 through 500. Both are roots of the
// same PofS_n to the stopping width, so they agree to twice it.

struct OrigCase {
  long double alpha;
  double s;
  int n;
};

class QuantOrig : public testing::TestWithParam<OrigCase> {};

TEST_P(QuantOrig, AgreesWithQuant) {
  const OrigCase c = GetParam();
  const long double walked = Quant_orig(c.alpha, c.s, c.n);
  const long double staged = Quant(c.alpha, c.s, c.n);
  EXPECT_TRUE(brelvik_test::WithinRel(walked, staged, 2 * kStopWidth))
      << "s=" << c.s << " n=" << c.n;
}

// s = 1/2 and s = -1: closed-form boundaries keep the n = 1000 evaluations cheap.
INSTANTIATE_TEST_SUITE_P(Cases, QuantOrig,
                         testing::Values(OrigCase{0.05L, 0.5, 1000}, OrigCase{0.05L, 0.5, 1001},
                                         OrigCase{0.05L, 0.5, 1002}, OrigCase{0.05L, 0.5, 1003},
                                         OrigCase{0.1L, -1.0, 1001}));

// ---------------------------------------------------------------------------------------------
// The host entry.

TEST(QuantWrapper, StoresTheDoubleNearestQuant) {
  struct Row {
    double alpha, s;
    int n;
  };
  for (const Row row : {Row{0.05, 2, 30}, Row{0.05, 0.5, 7}, Row{0.1, 1, 5}, Row{0.01, -1, 2},
                        Row{0.05, 1.5, 1}, Row{2.0, 1, 5}}) {
    double out = 12345;
    StderrOf([&] { Quant_wrapper(&row.alpha, &row.s, &row.n, &out); });
    double expected = 0;
    StderrOf([&] { expected = static_cast<double>(Quant(row.alpha, row.s, row.n)); });
    EXPECT_TRUE(brelvik_test::SameBits(out, expected))
        << "alpha=" << row.alpha << " s=" << row.s << " n=" << row.n << ": " << out << " vs "
        << expected;
  }
}

}  // namespace
