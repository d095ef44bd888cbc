// brelvik_band, the band of the one-sided and range-restricted forms: its constraints against
// Bands and against boundaries found by bisection in the test (forms_reference.hpp), the
// constraints that must be absent, and its agreement with brelvik_statistic: a sample lies
// inside the band of lambda = S (1 + 1e-9) and breaks, at S (1 - 1e-9), exactly the constraint
// of the deviation that brelvik_statistic names. Refused input is in
// tests/reliability/bad_input_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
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

struct Band {
  std::vector<double> lower, upper;
};

Band FormBand(long double lambda, long double s, int n, int side, int first, int last) {
  Band band{std::vector<double>(n, -7), std::vector<double>(n, -7)};
  EXPECT_EQ(brelvik_band(lambda, s, n, side, first, last, band.lower.data(), band.upper.data()), 0);
  return band;
}

struct FormCase {
  int side, first, last;
};

std::vector<FormCase> FormsFor(int n) {
  std::vector<FormCase> forms;
  for (int side : {BRELVIK_LOW, BRELVIK_TWO_SIDED, BRELVIK_HIGH}) {
    forms.push_back({side, 0, 0});
    forms.push_back({side, 1, std::max(1, n / 2)});
    if (n >= 3) forms.push_back({side, 2, n - 1});
    forms.push_back({side, (n + 1) / 2, (n + 1) / 2});
  }
  return forms;
}

class FormsBandTable : public ::testing::TestWithParam<double> {};

// Active upper constraints are Bands' values bit for bit, active lower ones the bisected lower
// boundaries of H_i to the accuracy of a double (they come from distances with relative
// accuracy); every constraint whose deviation does not enter is exactly 0 or 1.
TEST_P(FormsBandTable, ConstraintsAreBandsAndBisectionAndNothingElse) {
  const long double s = GetParam();
  for (int n : {1, 2, 7, 40}) {
    for (const long double lambda : {0.01L, 0.2L, 1.5L, 12.0L}) {
      std::vector<double> bands(n + 1, -7);
      Bands(lambda, s, n, bands.data());
      for (const FormCase &fc : FormsFor(n)) {
        const ref::Form form{fc.side, fc.first == 0 ? 1 : fc.first, fc.last == 0 ? n : fc.last};
        const Band band = FormBand(lambda, s, n, fc.side, fc.first, fc.last);
        for (int i = 1; i <= n; ++i) {
          const std::string what = "s=" + Show(s) + " n=" + std::to_string(n) + " lambda=" +
                                   Show(lambda) + " side=" + std::to_string(fc.side) + " [" +
                                   std::to_string(form.first) + ", " + std::to_string(form.last) +
                                   "] i=" + std::to_string(i);
          if (ref::LowEnters(form, s, i)) {
            EXPECT_EQ(band.upper[i - 1], bands[i]) << what;
          } else {
            EXPECT_EQ(band.upper[i - 1], 1.0) << what;
          }
          if (ref::HighEnters(form, s, n, i)) {
            const long double want = ref::LowerBoundary(lambda, s, n, i);
            EXPECT_TRUE(brelvik_test::WithinAbs(band.lower[i - 1], want, 4e-16L * want + 2e-16L))
                << what;
          } else {
            EXPECT_EQ(band.lower[i - 1], 0.0) << what;
          }
        }
      }
    }
  }
}

// Far in the tail the lower constraints keep their digits near 0, where 1 - b would not: s = 1,
// n = 30, lambda = 20 puts a_1 near 5e-89.
TEST(FormsBand, LowerConstraintsKeepRelativeAccuracyNearZero) {
  const int n = 30;
  const Band band = FormBand(20, 1, n, BRELVIK_HIGH, 0, 0);
  for (int i = 1; i <= 3; ++i) {
    const long double want = ref::LowerBoundary(20, 1, n, i);
    ASSERT_LT(want, 1e-40L);
    EXPECT_TRUE(brelvik_test::WithinRel(band.lower[i - 1], want, 1e-14L)) << "i=" << i;
  }
}

class FormsBandAndStatistic : public ::testing::TestWithParam<double> {};

// S <= lambda exactly when the sample lies inside the band: inside at S (1 + 1e-9); at
// S (1 - 1e-9) the constraint of the deviation that `where` names is broken.
TEST_P(FormsBandAndStatistic, SampleIsInsideJustAboveAndBreaksTheNamedConstraintJustBelow) {
  const long double s = GetParam();
  std::mt19937_64 gen(31337 + static_cast<int>(10 * s));
  std::uniform_real_distribution<double> unit(0, 1);
  int checked = 0;
  for (int rep = 0; rep < 60; ++rep) {
    const int n = 1 + static_cast<int>(gen() % 50);
    std::vector<double> u(n);
    for (double &v : u) v = unit(gen);
    std::vector<double> sorted = u;
    std::sort(sorted.begin(), sorted.end());
    for (const FormCase &fc : FormsFor(n)) {
      int where = 0;
      const long double stat = brelvik_statistic(u.data(), n, s, fc.side, fc.first, fc.last, &where);
      if (!(stat >= 1e-6L)) continue;  // below, the boundaries move by less than they are known
      const std::string what = "s=" + Show(s) + " n=" + std::to_string(n) + " side=" +
                               std::to_string(fc.side) + " [" + std::to_string(fc.first) + ", " +
                               std::to_string(fc.last) + "] S=" + Show(stat) + " where=" +
                               std::to_string(where);
      const Band above = FormBand(stat * (1 + 1e-9L), s, n, fc.side, fc.first, fc.last);
      for (int i = 1; i <= n; ++i) {
        EXPECT_LE(above.lower[i - 1], sorted[i - 1]) << what << " i=" << i;
        EXPECT_LE(sorted[i - 1], above.upper[i - 1]) << what << " i=" << i;
      }
      const Band below = FormBand(stat * (1 - 1e-9L), s, n, fc.side, fc.first, fc.last);
      const int i = std::abs(where);
      ASSERT_GE(i, 1) << what;
      if (where > 0) {
        EXPECT_LT(sorted[i - 1], below.lower[i - 1]) << what;
      } else {
        EXPECT_GT(sorted[i - 1], below.upper[i - 1]) << what;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 200);
}

INSTANTIATE_TEST_SUITE_P(Indices, FormsBandTable, ::testing::Values(-1.0, 0.0, 0.5, 1.0, 1.5, 2.0, 3.0));
INSTANTIATE_TEST_SUITE_P(Indices, FormsBandAndStatistic,
                         ::testing::Values(-1.0, 0.0, 0.3, 0.5, 1.0, 1.5, 2.0, 3.0));

// For s < 1 L_1 and H_n never enter: upper[0] = 1 and lower[n - 1] = 0 in every form, where
// Bands writes b_1 = b_2.
TEST(FormsBand, BelowOneTheFirstUpperAndLastLowerAreAbsent) {
  for (const long double s : {-1.0L, 0.0L, 0.5L}) {
    const Band band = FormBand(0.3L, s, 10, BRELVIK_TWO_SIDED, 0, 0);
    EXPECT_EQ(band.upper[0], 1.0);
    EXPECT_EQ(band.lower[9], 0.0);
    EXPECT_LT(band.upper[1], 1.0);
    EXPECT_GT(band.lower[8], 0.0);
  }
}

}  // namespace
