// brelvik_quantile, the quantile of the one-sided and range-restricted forms: the level it
// returns is bracketed by the independent 113-bit p-values of forms_reference.hpp just below and
// just above it, it falls as alpha grows and grows with the range, it agrees with Quant for the
// two-sided form over every order statistic, and an alpha at or above P(S > 0), which no lambda
// attains, gives NaN with a message. (Refused input is in tests/reliability/bad_input_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "brelvik.h"
#include "forms_reference.hpp"
#include "numeric_checks.hpp"

namespace {

namespace ref = brelvik_forms_reference;
using brelvik_test::Show;

struct QuantileCase {
  double s;
  int n, side, first, last;
};

void PrintTo(const QuantileCase &c, std::ostream *os) {
  *os << "s=" << c.s << " n=" << c.n << " side=" << c.side << " [" << c.first << ", " << c.last
      << "]";
}

class FormsQuantile : public ::testing::TestWithParam<QuantileCase> {};

// For every alpha the reference p-value at q (1 - 2e-12) is at least alpha and that at
// q (1 + 2e-12) at most alpha (each to 1e-13, the reference's own accuracy with margin): q is the
// quantile to the 1e-12 that the solve promises. An alpha at or above P(S > 0), which no lambda
// attains, gives NaN with a message.
TEST_P(FormsQuantile, LevelIsBracketedByTheReference) {
  const QuantileCase &c = GetParam();
  const ref::Form form{c.side, c.first == 0 ? 1 : c.first, c.last == 0 ? c.n : c.last};
  const long double p0 = static_cast<long double>(ref::FormPvalue(0, c.s, c.n, form));
  for (const long double alpha : {0.3L, 0.1L, 0.05L, 1e-3L, 1e-8L, 1e-20L, 1e-60L}) {
    if (fabsl(alpha / p0 - 1) < 1e-6L) continue;  // within the reference's view of the atom
    long double q = 0;
    const std::string said = brelvik_test::StderrOf(
        [&] { q = brelvik_quantile(alpha, c.s, c.n, c.side, c.first, c.last); });
    if (alpha >= p0) {
      EXPECT_TRUE(std::isnan(q)) << "alpha=" << Show(alpha) << " above P(S > 0)=" << Show(p0);
      EXPECT_NE(said.find("brelvik: brelvik_quantile: alpha="), std::string::npos) << said;
      continue;
    }
    EXPECT_EQ(said, "") << "alpha=" << Show(alpha);
    ASSERT_TRUE(std::isfinite(q) && q > 0) << "alpha=" << Show(alpha) << ": " << Show(q);
    const long double below = static_cast<long double>(ref::FormPvalue(q * (1 - 2e-12L), c.s, c.n, form));
    const long double above = static_cast<long double>(ref::FormPvalue(q * (1 + 2e-12L), c.s, c.n, form));
    EXPECT_GE(below, alpha * (1 - 1e-13L)) << "alpha=" << Show(alpha) << " q=" << Show(q);
    EXPECT_LE(above, alpha * (1 + 1e-13L)) << "alpha=" << Show(alpha) << " q=" << Show(q);
  }
}

std::vector<QuantileCase> QuantileCases() {
  std::vector<QuantileCase> cases;
  for (double s : {-1.0, 0.0, 0.5, 1.0, 2.0}) {
    for (int side : {BRELVIK_LOW, BRELVIK_TWO_SIDED, BRELVIK_HIGH}) {
      cases.push_back({s, 12, side, 0, 0});
      cases.push_back({s, 40, side, 1, 20});
      cases.push_back({s, 9, side, 4, 4});
    }
    cases.push_back({s, 1, BRELVIK_TWO_SIDED, 0, 0});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, FormsQuantile, ::testing::ValuesIn(QuantileCases()));

// q falls as alpha grows, and a wider range (a larger statistic) cannot lower it. (For s < 1 the
// extra deviations may be bounded below q: K_0(1/n, x) <= -log(1 - 1/n), for one, and then the
// two quantiles agree to the accuracy of the solve.)
TEST(FormsQuantileOrder, FallsWithAlphaAndGrowsWithTheRange) {
  for (const long double s : {0.0L, 1.0L, 2.0L}) {
    long double previous = INFINITY;
    for (const long double alpha : {1e-12L, 1e-6L, 1e-3L, 0.01L, 0.05L, 0.2L}) {
      const long double q = brelvik_quantile(alpha, s, 30, BRELVIK_HIGH, 0, 0);
      EXPECT_LT(q, previous) << "s=" << Show(s) << " alpha=" << Show(alpha);
      previous = q;
      const long double narrow = brelvik_quantile(alpha / 10, s, 30, BRELVIK_HIGH, 3, 15);
      const long double wide = brelvik_quantile(alpha / 10, s, 30, BRELVIK_HIGH, 1, 15);
      EXPECT_LE(narrow, wide * (1 + 2e-12L)) << "s=" << Show(s) << " alpha=" << Show(alpha);
      if (s >= 1) {
        EXPECT_LT(narrow, wide) << "s=" << Show(s) << " alpha=" << Show(alpha);
      }
    }
  }
}

// The two-sided form over every order statistic is Quant's statistic; Quant solves to about
// 1.2e-7 relative.
TEST(FormsQuantileOrder, FullTwoSidedAgreesWithQuant) {
  for (const long double s : {-1.0L, 0.0L, 0.5L, 1.0L, 2.0L}) {
    for (int n : {3, 10, 60}) {
      for (const long double alpha : {0.1L, 0.05L, 0.01L}) {
        EXPECT_TRUE(brelvik_test::WithinRel(brelvik_quantile(alpha, s, n, BRELVIK_TWO_SIDED, 0, 0),
                                            Quant(alpha, s, n), 2.5e-7L))
            << "s=" << Show(s) << " n=" << n << " alpha=" << Show(alpha);
      }
    }
  }
}

// Deep levels for s = 1, n = 1, where P(S >= lambda) = e^-lambda on each side: q = -log alpha.
TEST(FormsQuantileOrder, ClosedFormForOneObservation) {
  for (const long double alpha : {0.5L, 1e-10L, 1e-100L, 1e-1000L, 1e-4000L}) {
    const long double q = brelvik_quantile(alpha, 1, 1, BRELVIK_HIGH, 0, 0);
    EXPECT_TRUE(brelvik_test::WithinRel(q, -logl(alpha), 1e-12L)) << "alpha=" << Show(alpha);
  }
}

}  // namespace
