// brelvik_quantile, the quantile of the one-sided and range-restricted forms, solved directly at
// size n: P(S >= q) is alpha against the independent 113-bit p-values of forms_reference.hpp,
// which bracket alpha just below and just above q; q falls as alpha grows and grows with the
// range; it agrees with Quant for the two-sided form over every order statistic; every alpha
// that no lambda attains gives NaN with a message, and no input gives a finite number that is
// not a quantile (the inputs where Quant did). Refused input is in
// tests/reliability/bad_input_test.cpp. Printed with %.21Lg on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "brelvik.h"
#include "forms_reference.hpp"
#include "numeric_checks.hpp"

namespace {

namespace ref = brelvik_forms_reference;
using brelvik_test::Show;
using brelvik_test::StderrOf;

int Lines(const std::string &text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

struct QuantileCase {
  double s;
  int n, side, first, last;
};

void PrintTo(const QuantileCase &c, std::ostream *os) {
  *os << "s=" << c.s << " n=" << c.n << " side=" << c.side << " [" << c.first << ", " << c.last
      << "]";
}

// The largest value of the form's statistic, from the definition: the largest K_s(i/n, 0) of
// the high deviations that enter and K_s((i - 1)/n, 1) of the low ones (s < 1).
long double LargestValue(const QuantileCase &c, const ref::Form &form) {
  long double top = 0;
  for (int i = form.first; i <= form.last; ++i) {
    const long double u = static_cast<long double>(i) / c.n, v = static_cast<long double>(i - 1) / c.n;
    if (ref::HighEnters(form, c.s, c.n, i)) top = fmaxl(top, ref::Divergence(u, 1 - u, 0, 1, c.s));
    if (ref::LowEnters(form, c.s, i)) top = fmaxl(top, ref::Divergence(v, 1 - v, 1, 0, c.s));
  }
  return top;
}

class FormsQuantile : public ::testing::TestWithParam<QuantileCase> {};

// For every alpha the reference p-value at q (1 - 2e-12) is at least alpha and that at
// q (1 + 2e-12) at most alpha (each to 1e-13, the reference's own accuracy with margin): q is the
// quantile to the 1e-12 that the solve promises. And P(S >= q) itself is alpha to 1e-10
// relative, or to what the spacing of extended numbers at q allows where the p-value is steep
// (the reference slope d log p / d log lambda times 8 units in the last place). An alpha at or
// above P(S > 0), which no lambda attains, gives NaN with a message; an alpha below every
// positive p-value of a bounded S gives its largest value, with a message.
TEST_P(FormsQuantile, LevelIsAlphaAgainstTheReference) {
  const QuantileCase &c = GetParam();
  const ref::Form form{c.side, c.first == 0 ? 1 : c.first, c.last == 0 ? c.n : c.last};
  const long double p0 = static_cast<long double>(ref::FormPvalue(0, c.s, c.n, form));
  for (const long double alpha : {0.3L, 0.1L, 0.05L, 1e-3L, 1e-8L, 1e-20L, 1e-60L}) {
    if (fabsl(alpha / p0 - 1) < 1e-6L) continue;  // within the reference's view of the atom
    long double q = 0;
    const std::string said =
        StderrOf([&] { q = brelvik_quantile(alpha, c.s, c.n, c.side, c.first, c.last); });
    if (alpha >= p0) {
      EXPECT_TRUE(std::isnan(q)) << "alpha=" << Show(alpha) << " above P(S > 0)=" << Show(p0);
      EXPECT_NE(said.find("brelvik: brelvik_quantile: alpha="), std::string::npos) << said;
      continue;
    }
    ASSERT_TRUE(std::isfinite(q) && q > 0) << "alpha=" << Show(alpha) << ": " << Show(q);
    const long double below = static_cast<long double>(ref::FormPvalue(q * (1 - 2e-12L), c.s, c.n, form));
    const long double above = static_cast<long double>(ref::FormPvalue(q * (1 + 2e-12L), c.s, c.n, form));
    EXPECT_GE(below, alpha * (1 - 1e-13L)) << "alpha=" << Show(alpha) << " q=" << Show(q);
    if (said.find("is below every positive p-value") != std::string::npos) {
      EXPECT_EQ(Lines(said), 1) << said;
      EXPECT_TRUE(brelvik_test::WithinRel(q, LargestValue(c, form), 1e-15L));
      continue;
    }
    EXPECT_EQ(said, "") << "alpha=" << Show(alpha);
    EXPECT_LE(above, alpha * (1 + 1e-13L)) << "alpha=" << Show(alpha) << " q=" << Show(q);
    const long double at = static_cast<long double>(ref::FormPvalue(q, c.s, c.n, form));
    const long double slope = fabsl(logl(below / above)) / 4e-12L;
    const long double tolerance = fmaxl(1e-10L, slope * 8 * LDBL_EPSILON);
    EXPECT_LE(fabsl(at / alpha - 1), tolerance)
        << "alpha=" << Show(alpha) << " q=" << Show(q) << ": P(S >= q) = " << Show(at);
  }
}

std::vector<QuantileCase> QuantileCases() {
  std::vector<QuantileCase> cases;
  for (double s : {-1.0, 0.0, 0.5, 1.0, 2.0}) {
    for (int side : {BRELVIK_LOW, BRELVIK_TWO_SIDED, BRELVIK_HIGH}) {
      for (int n : {2, 3, 7, 20, 50}) cases.push_back({s, n, side, 0, 0});
      cases.push_back({s, 12, side, 0, 0});
      cases.push_back({s, 40, side, 1, 20});
      cases.push_back({s, 30, side, 2, 29});
      cases.push_back({s, 9, side, 4, 4});
    }
    cases.push_back({s, 1, BRELVIK_TWO_SIDED, 0, 0});
    cases.push_back({s, 1, BRELVIK_HIGH, 0, 0});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, FormsQuantile, ::testing::ValuesIn(QuantileCases()));

// ---------------------------------------------------------------------------------------------
// Order: q falls as alpha grows, also between alpha and alpha (1 + 1e-9), whose quantiles differ
// by about 1e-10 relative, a hundred times the tolerance; and a wider range (a larger
// statistic) cannot lower it: [1, n/2] against [3, n/2]. For the high form with s >= 1 it
// raises it, since H_1 and H_2 carry the heaviest tail; elsewhere the extra deviations may
// matter less than the solve's tolerance (for s < 1 they may be bounded below q:
// K_0(1/n, x) <= -log(1 - 1/n), for one; on the low side L_1 and L_2 need nearly every point
// near 1).

struct OrderCase {
  double s;
  int n, side;
};

class FormsQuantileOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FormsQuantileOrder, FallsWithAlphaAndGrowsWithTheRange) {
  const OrderCase c = GetParam();
  long double previous = INFINITY;
  for (const long double alpha : {1e-100L, 1e-40L, 1e-12L, 1e-6L, 1e-3L, 0.01L, 0.05L, 0.2L}) {
    const long double q = brelvik_quantile(alpha, c.s, c.n, c.side, 0, 0);
    EXPECT_LT(q, previous) << "alpha=" << Show(alpha);
    previous = q;
    EXPECT_LT(brelvik_quantile(alpha * (1 + 1e-9L), c.s, c.n, c.side, 0, 0), q)
        << "alpha=" << Show(alpha) << " (1 + 1e-9)";
    const long double narrow = brelvik_quantile(alpha / 10, c.s, c.n, c.side, 3, c.n / 2);
    const long double wide = brelvik_quantile(alpha / 10, c.s, c.n, c.side, 1, c.n / 2);
    EXPECT_LE(narrow, wide * (1 + 2e-12L)) << "alpha=" << Show(alpha);
    if (c.s >= 1 && c.side == BRELVIK_HIGH) {  // H_1 and H_2 carry the heaviest tail
      EXPECT_LT(narrow, wide) << "alpha=" << Show(alpha);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sides, FormsQuantileOrder,
                         ::testing::Values(OrderCase{0, 30, BRELVIK_HIGH},
                                           OrderCase{1, 30, BRELVIK_HIGH},
                                           OrderCase{2, 30, BRELVIK_HIGH},
                                           OrderCase{1, 8, BRELVIK_TWO_SIDED},
                                           OrderCase{0.5, 60, BRELVIK_TWO_SIDED},
                                           OrderCase{-1, 30, BRELVIK_TWO_SIDED},
                                           OrderCase{1, 400, BRELVIK_TWO_SIDED},
                                           OrderCase{2, 25, BRELVIK_LOW}));

// ---------------------------------------------------------------------------------------------
// The two-sided form over every order statistic is Quant's statistic; Quant solves the coverage
// to about 1.2e-7 relative over its schedule of sizes, whose stages change at 100, 500 and the
// multiples of 1000.

struct QuantCase {
  double s;
  int n;
  long double alpha;
};

class AgreesWithQuant : public ::testing::TestWithParam<QuantCase> {};

TEST_P(AgreesWithQuant, WithinItsTolerance) {
  const QuantCase c = GetParam();
  long double q = 0;
  const std::string said =
      StderrOf([&] { q = brelvik_quantile(c.alpha, c.s, c.n, BRELVIK_TWO_SIDED, 0, 0); });
  EXPECT_EQ(said, "");
  EXPECT_TRUE(brelvik_test::WithinRel(q, Quant(c.alpha, c.s, c.n), 2.5e-7L));
}

std::vector<QuantCase> QuantCases() {
  std::vector<QuantCase> cases;
  for (double s : {-1.0, 0.0, 0.5, 1.0, 2.0}) {
    for (int n : {2, 3, 7, 10, 30, 60, 100, 101, 250, 400}) {
      for (const long double alpha : {0.1L, 0.05L, 0.01L, 1e-4L}) cases.push_back({s, n, alpha});
    }
  }
  for (double s : {1.0, 2.0}) {
    for (int n : {1000, 1001, 1002, 1003}) cases.push_back({s, n, 0.05L});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(TwoSided, AgreesWithQuant, ::testing::ValuesIn(QuantCases()));

// Deep levels for s = 1, n = 1, where P(S >= lambda) = e^-lambda on each side: q = -log alpha.
TEST(FormsQuantileClosedForm, OneObservation) {
  for (const long double alpha : {0.5L, 1e-10L, 1e-100L, 1e-1000L, 1e-4000L}) {
    const long double q = brelvik_quantile(alpha, 1, 1, BRELVIK_HIGH, 0, 0);
    EXPECT_TRUE(brelvik_test::WithinRel(q, -logl(alpha), 1e-12L)) << "alpha=" << Show(alpha);
  }
}

// ---------------------------------------------------------------------------------------------
// The inputs where Quant handed over a number that is not a quantile: p-values that are NaN
// inside the search (|s| of a few hundred), start values that are not numbers (s within 1e-300
// of 0, alpha next to 1), levels below the double range. brelvik_quantile gives NaN with its
// message, or a quantile of the p-value it solves: alpha lies between brelvik_pvalue at
// q (1 -/+ 1e-12), each allowed the p-value's own rounding. An s within 1e-9 of 0 is taken as
// s = 0 by the entry layer, so those rows are quantiles of s = 0.

testing::AssertionResult IsQuantile(long double q, long double alpha, long double s, int n) {
  const long double below = brelvik_pvalue(q * (1 - 1e-12L), s, n, BRELVIK_TWO_SIDED, 0, 0);
  const long double above = brelvik_pvalue(q * (1 + 1e-12L), s, n, BRELVIK_TWO_SIDED, 0, 0);
  if (above <= alpha * (1 + 1e-14L) && alpha * (1 - 1e-14L) <= below) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "alpha " << Show(alpha) << " outside the p-values "
                                     << Show(below) << " and " << Show(above) << " at q = "
                                     << Show(q) << " (1 -/+ 1e-12)";
}

struct FaultCase {
  long double alpha, s;
  int n;
  bool nan;  // NaN with a message, rather than a quantile
  const char *quant;  // what Quant gave
};

void PrintTo(const FaultCase &c, std::ostream *os) {
  *os << "alpha=" << Show(c.alpha) << " s=" << Show(c.s) << " n=" << c.n << " (" << c.quant << ")";
}

class QuantFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(QuantFaults, NeverANumberThatIsNotAQuantile) {
  const FaultCase &c = GetParam();
  long double q = 0;
  const std::string said =
      StderrOf([&] { q = brelvik_quantile(c.alpha, c.s, c.n, BRELVIK_TWO_SIDED, 0, 0); });
  if (c.nan) {
    // One line, from the first failure, naming the size: the failing p-value's own message or
    // the solve's.
    EXPECT_TRUE(std::isnan(q)) << Show(q);
    EXPECT_EQ(Lines(said), 1) << said;
    EXPECT_EQ(said.rfind("brelvik: brelvik_quantile: ", 0), 0u) << said;
    EXPECT_NE(said.find("n=" + std::to_string(c.n)), std::string::npos) << said;
    return;
  }
  ASSERT_TRUE(std::isfinite(q)) << said;
  EXPECT_EQ(said, "");
  EXPECT_TRUE(IsQuantile(q, c.alpha, c.s, c.n));
}

INSTANTIATE_TEST_SUITE_P(
    Issue, QuantFaults,
    ::testing::Values(
        FaultCase{0.05L, 195, 10, true, "1.66649e306, Pval NaN"},
        FaultCase{0.05L, 299, 10, true, "2.9106e472"},
        FaultCase{0.05L, 299, 100, true, "2.9106e472"},
        FaultCase{0.05L, 999, 2, true, "7.197e1592"},
        FaultCase{0.05L, -999, 10, true, "5.27e296"},
        FaultCase{0.05L, 190, 10, false, "2.03561e296, right"},
        FaultCase{1e-17L, 2, 3, false, "1.5e16, p-value 19 alpha"},
        FaultCase{1e-20L, 1, 5, false, "nothing below n 1e-16"},
        FaultCase{1e-300L, 1, 40, false, "nothing: 1 - alpha rounds to 1"},
        FaultCase{1e-4000L, 1, 20, false, "nothing"},
        FaultCase{1e-300L, 2, 7, false, "nothing; lambda near 1e300 / n"},
        FaultCase{1 - 1e-12L, 1, 2, false, "a quantile"},
        FaultCase{1e-20L, 0, 2, false, "-NaN, no message"},
        FaultCase{0.05L, -1e-20L, 2, false, "-0"},
        FaultCase{0.05L, -1e-20L, 5, false, "-0"},
        FaultCase{0xf.ffffffffee68668p-4L, -0x8.922222222222222p-11757L, 2, false,
                  "-1.025e3519, no message (fuzz artifact)"},
        FaultCase{1 - 1e-12L, 1e-300L, 2, false, "-5.42e280"},
        FaultCase{1 - 1e-12L, -1e-300L, 2, false, "5.42e280"},
        FaultCase{1 - 1e-12L, -LDBL_TRUE_MIN, 2, false, "-inf"},
        FaultCase{0.05L, -LDBL_TRUE_MIN, 2, false, "-NaN"}));

// Sizes where the solve takes its start from the form scaled to n/8, n/16, ...: one-sided
// forms, ranges that keep or scale their distances from the ends, a single order statistic.
// The quantile property on brelvik_pvalue at q (1 -/+ 1e-12) (the 113-bit reference is too
// slow at these sizes; it holds the p-value itself for n <= 50).
struct ScaledCase {
  long double s;
  int n, side, first, last;
};

class FormsQuantileScaledStart : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(FormsQuantileScaledStart, IsAQuantileOfTheForm) {
  const ScaledCase c = GetParam();
  for (const long double alpha : {0.05L, 1e-6L}) {
    long double q = 0;
    const std::string said =
        StderrOf([&] { q = brelvik_quantile(alpha, c.s, c.n, c.side, c.first, c.last); });
    ASSERT_TRUE(std::isfinite(q) && q > 0) << "alpha=" << Show(alpha) << " " << said;
    EXPECT_EQ(said, "");
    const long double below = brelvik_pvalue(q * (1 - 1e-12L), c.s, c.n, c.side, c.first, c.last);
    const long double above = brelvik_pvalue(q * (1 + 1e-12L), c.s, c.n, c.side, c.first, c.last);
    EXPECT_GE(below, alpha * (1 - 1e-14L)) << "alpha=" << Show(alpha) << " q=" << Show(q);
    EXPECT_LE(above, alpha * (1 + 1e-14L)) << "alpha=" << Show(alpha) << " q=" << Show(q);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FormsQuantileScaledStart,
    ::testing::Values(ScaledCase{1, 800, BRELVIK_HIGH, 0, 0}, ScaledCase{2, 600, BRELVIK_LOW, 1, 300},
                      ScaledCase{0.5L, 500, BRELVIK_TWO_SIDED, 2, 499},
                      ScaledCase{1, 700, BRELVIK_HIGH, 5, 5},
                      ScaledCase{-1, 400, BRELVIK_HIGH, 1, 200},
                      ScaledCase{0, 640, BRELVIK_TWO_SIDED, 100, 540}));

// Random levels, indices up to |s| = 1000 and sizes up to 30: a finite result is a quantile of
// the p-value solved, the largest value of a bounded S (with a message), or NaN with a message.
TEST(FormsQuantileProperty, RandomInputsGiveQuantileOrNaN) {
  std::mt19937_64 random(20261224);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 120; ++trial) {
    const long double alpha = powl(10, -300 * unit(random));
    const long double s = trial % 3 == 0 ? std::round(2000 * unit(random) - 1000)
                                         : 8 * unit(random) - 4;
    const int n = 1 + static_cast<int>(30 * unit(random));
    long double q = 0;
    const std::string said =
        StderrOf([&] { q = brelvik_quantile(alpha, s, n, BRELVIK_TWO_SIDED, 0, 0); });
    SCOPED_TRACE("alpha " + Show(alpha) + " s " + Show(s) + " n " + std::to_string(n));
    if (std::isnan(q)) {
      EXPECT_GE(Lines(said), 1);
      continue;
    }
    ASSERT_TRUE(std::isfinite(q) && q > 0) << Show(q);
    if (!said.empty()) {
      EXPECT_EQ(Lines(said), 1) << said;
      EXPECT_NE(said.find("is below every positive p-value"), std::string::npos) << said;
      continue;
    }
    EXPECT_TRUE(IsQuantile(q, alpha, s, n));
  }
}

// brelvik_quantile_monitored: brelvik_quantile's bits, one call before each evaluation,
// numbered from 1, at size n or below it; none without a callback.
struct Seen {
  std::vector<std::tuple<int, int, long double>> calls;
};
void Note(void *ctx, int evaluation, int size, long double lambda) {
  static_cast<Seen *>(ctx)->calls.emplace_back(evaluation, size, lambda);
}

TEST(FormsQuantileMonitored, SameBitsAndOneCallPerEvaluation) {
  const struct {
    long double alpha, s;
    int n, side, first, last;
  } rows[] = {{0.05L, 1, 2000, BRELVIK_TWO_SIDED, 0, 0}, {1e-8L, 2, 600, BRELVIK_HIGH, 0, 0},
              {0.01L, 0.5L, 30, BRELVIK_LOW, 2, 20}, {0.05L, 299, 10, BRELVIK_TWO_SIDED, 0, 0}};
  for (const auto &r : rows) {
    Seen seen;
    long double plain = 0, monitored = 0;
    const std::string plain_said =
        StderrOf([&] { plain = brelvik_quantile(r.alpha, r.s, r.n, r.side, r.first, r.last); });
    const std::string monitored_said = StderrOf([&] {
      monitored = brelvik_quantile_monitored(r.alpha, r.s, r.n, r.side, r.first, r.last, Note, &seen);
    });
    EXPECT_TRUE(brelvik_test::SameBits(plain, monitored)) << Show(plain) << " " << Show(monitored);
    ASSERT_FALSE(seen.calls.empty());
    int at_n = 0;
    for (size_t i = 0; i < seen.calls.size(); ++i) {
      const auto [evaluation, size, lambda] = seen.calls[i];
      EXPECT_EQ(evaluation, static_cast<int>(i) + 1);
      EXPECT_TRUE(size == r.n || (size >= 40 && size <= r.n / 8)) << size;
      EXPECT_TRUE(lambda > 0 && std::isfinite(lambda)) << Show(lambda);
      at_n += size == r.n;
    }
    EXPECT_GE(at_n, 1);
    // The messages name the routine called.
    if (!plain_said.empty()) {
      EXPECT_NE(monitored_said.find("brelvik: brelvik_quantile_monitored: "), std::string::npos)
          << monitored_said;
    }
  }
  EXPECT_TRUE(brelvik_test::SameBits(
      brelvik_quantile_monitored(0.05L, 1, 50, BRELVIK_HIGH, 0, 0, nullptr, nullptr),
      brelvik_quantile(0.05L, 1, 50, BRELVIK_HIGH, 0, 0)));
}

}  // namespace
