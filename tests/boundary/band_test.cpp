// The band as the distribution routines take it (class Band): the boundaries of upper_bounds,
// the lower ones their exact mirror, the distances from 1 where asked, the constraints a form
// leaves out set to their absent values, and a failed search reported once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "distribution/distribution.hpp"
#include "numeric_checks.hpp"

namespace {

using brelvik::Band;
using brelvik::Form;
using brelvik::BandParts;
using brelvik::Profile;
using brelvik_test::SameBits;
using brelvik_test::Show;

struct Level {
  long double s;
  int n;
  long double lambda;
};

// Closed forms (s = 2, -1, 1/2), searches, the trivial count (s < 1) and both entry-1 rules.
constexpr Level kLevels[] = {{2, 1, 0.3L},     {2, 17, 0.4L},    {-1, 12, 0.5L}, {0.5, 30, 0.2L},
                             {0, 25, 0.3L},    {1, 40, 0.15L},   {1.5, 9, 0.8L}, {3, 20, 0.6L},
                             {0.3, 50, 0.05L}, {1, 200, 0.03L}};

std::string Describe(const Level &level) {
  return "s=" + Show(level.s) + " n=" + std::to_string(level.n) + " lambda=" + Show(level.lambda);
}

// Every part in every profile: the upper boundaries are those of upper_bounds, the lower ones
// their reflection a_i = 1 - b_(n+1-i), bit for bit; kUpper builds no lower vector.
TEST(Band, BoundariesAreUpperBoundsAndTheirMirror) {
  for (const Level &level : kLevels) {
    for (Profile profile : {Profile::kPofS_n, Profile::kPval, Profile::kBands}) {
      const int n = level.n;
      std::vector<long double> upper(n + 2);
      ASSERT_TRUE(brelvik::upper_bounds(level.lambda, level.s, n, upper.data(), profile));
      Band both, alone;
      ASSERT_TRUE(both.build("test", level.lambda, level.s, n, profile, BandParts::kBoth));
      ASSERT_TRUE(alone.build("test", level.lambda, level.s, n, profile, BandParts::kUpper));
      EXPECT_EQ(alone.lower(), nullptr);
      EXPECT_EQ(both.lower_distance(), nullptr);
      for (int i = 1; i <= n; ++i) {
        EXPECT_TRUE(SameBits(both.upper()[i], upper[i])) << Describe(level) << " j=" << i;
        EXPECT_TRUE(SameBits(alone.upper()[i], upper[i])) << Describe(level) << " j=" << i;
        EXPECT_TRUE(SameBits(both.lower()[i], 1 - upper[n + 1 - i])) << Describe(level) << " i=" << i;
      }
    }
  }
}

// With distances: entries below 1/2 keep the value of upper_bounds, the others are the
// complements of their distances; the lower boundary and its distance mirror the upper distance
// and boundary.
TEST(Band, DistancesAndTheirMirror) {
  for (const Level &level : kLevels) {
    const int n = level.n;
    std::vector<long double> upper(n + 2);
    ASSERT_TRUE(brelvik::upper_bounds(level.lambda, level.s, n, upper.data(), Profile::kPval));
    Band band;
    ASSERT_TRUE(band.build("test", level.lambda, level.s, n, Profile::kPval,
                           BandParts::kBothWithDistances));
    const long double *b = band.upper(), *d = band.upper_distance();
    for (int j = 1; j <= n; ++j) {
      if (upper[j] < 0.5L) {
        EXPECT_TRUE(SameBits(b[j], upper[j])) << Describe(level) << " j=" << j;
      } else {
        EXPECT_TRUE(SameBits(b[j], 1 - d[j])) << Describe(level) << " j=" << j;
      }
      if (j > 1) {
        EXPECT_LE(d[j], d[j - 1]) << Describe(level) << " j=" << j;
      }
      EXPECT_TRUE(SameBits(band.lower()[n + 1 - j], d[j])) << Describe(level) << " j=" << j;
      EXPECT_TRUE(SameBits(band.lower_distance()[n + 1 - j], b[j])) << Describe(level) << " j=" << j;
    }
  }
}

// A form keeps the whole band's values where its constraints are present. An absent upper
// constraint takes the first present one after it (1, distance 0, when none), an absent lower
// one the last present one before it (0, distance 1, when none): the event is the same, and both
// lists stay nondecreasing, which the walk's merge needs (0 and 1 in the middle of a list would
// put it out of order after a range and so give a wrong walk).
struct FormCase {
  Form form;  // last = 0: n
  const char *how;
};

void PrintTo(const FormCase &c, std::ostream *os) { *os << c.how; }

class BandForms : public testing::TestWithParam<FormCase> {};

TEST_P(BandForms, AbsentConstraintsTakeTheNearestPresentOne) {
  const FormCase &c = GetParam();
  for (const Level &level : kLevels) {
    const int n = level.n;
    Form form = c.form;
    form.last = form.last == 0 || form.last > n ? n : form.last;
    form.first = std::min(form.first, form.last);
    Band whole, part;
    ASSERT_TRUE(whole.build("test", level.lambda, level.s, n, Profile::kPval,
                            BandParts::kBothWithDistances));
    ASSERT_TRUE(part.build("test", level.lambda, level.s, n, Profile::kPval,
                           BandParts::kBothWithDistances, &form));
    for (int i = 1; i <= n; ++i) {
      const std::string where = Describe(level) + " " + c.how + " i=" + std::to_string(i);
      int k = i;  // the upper constraint that holds U_(i): the first present one at or after i
      while (k <= n && !brelvik::low_enters(form, level.s, k)) ++k;
      EXPECT_TRUE(SameBits(part.upper()[i], k <= n ? whole.upper()[k] : 1)) << where;
      EXPECT_TRUE(SameBits(part.upper_distance()[i], k <= n ? whole.upper_distance()[k] : 0))
          << where;
      k = i;  // the lower one: the last present one at or before i
      while (k >= 1 && !brelvik::high_enters(form, level.s, n, k)) --k;
      EXPECT_TRUE(SameBits(part.lower()[i], k >= 1 ? whole.lower()[k] : 0)) << where;
      EXPECT_TRUE(SameBits(part.lower_distance()[i], k >= 1 ? whole.lower_distance()[k] : 1))
          << where;
      if (i > 1) {
        EXPECT_LE(part.upper()[i - 1], part.upper()[i]) << where;
        EXPECT_LE(part.lower()[i - 1], part.lower()[i]) << where;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BandForms,
    testing::Values(FormCase{{BRELVIK_TWO_SIDED, 1, 0}, "the whole band"},
                    FormCase{{BRELVIK_HIGH, 1, 0}, "lower constraints only (excess of small values)"},
                    FormCase{{BRELVIK_LOW, 1, 0}, "upper constraints only"},
                    FormCase{{BRELVIK_TWO_SIDED, 2, 5}, "order statistics 2 ... 5"},
                    FormCase{{BRELVIK_HIGH, 1, 3}, "lower constraints of the three smallest"},
                    FormCase{{BRELVIK_LOW, 4, 4}, "one upper constraint"}));

// A search that runs out of passes (a NaN level) gives false and one line naming the routine;
// so does every part, under both edge rules (the p-value's band of the brelvik_ interface, whose
// searches start from their neighbours, must hand a NaN to the full search, not settle on it).
TEST(Band, FailedSearchIsReportedOnce) {
  for (const brelvik::EdgeRules rules : {brelvik::EdgeRules::kKept, brelvik::EdgeRules::kEntry}) {
    for (BandParts parts : {BandParts::kUpper, BandParts::kBoth, BandParts::kBothWithDistances}) {
      Band band(rules);
      bool built = true;
      const std::string messages = brelvik_test::StderrOf(
          [&] { built = band.build("caller", NAN, 1.5L, 10, Profile::kPval, parts); });
      EXPECT_FALSE(built);
      EXPECT_EQ(messages,
                "brelvik: caller: a boundary search did not converge (lambda=nan, s=1.5, n=10)\n");
    }
  }
}

}  // namespace
