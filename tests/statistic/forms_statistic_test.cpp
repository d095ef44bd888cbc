// brelvik_statistic, the statistic of the one-sided and range-restricted forms, against the
// deviations H_i and L_i evaluated in the test from their definition (forms_reference.hpp, K_s
// written out term by term), on random samples and on samples built so that the answer is
// known exactly: ties in the maximum, ties in the data, values at 0 and 1, n = 1, and samples
// with no deviation counted. Refused input is in tests/reliability/bad_input_test.cpp.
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

constexpr long double kInf = INFINITY;

std::vector<long double> Sorted(const std::vector<double> &u) {
  std::vector<long double> v(u.begin(), u.end());
  std::sort(v.begin(), v.end());
  return v;
}

// The reference value of the deviation that `where` names (+i: H_i, -i: L_i), NaN for 0.
long double ReferenceDeviation(const std::vector<long double> &sorted, long double s, int where) {
  const int n = static_cast<int>(sorted.size());
  if (where > 0) return brelvik_test::Divergence(static_cast<long double>(where) / n, sorted[where - 1], s);
  if (where < 0) return brelvik_test::Divergence(static_cast<long double>(-where - 1) / n, sorted[-where - 1], s);
  return NAN;
}

// The two evaluations of K_s agree to 1e-15 relative where K_s is of order 1; for small K_s the
// general formula 1 - u^s x^(1-s) - (1-u)^s (1-x)^(1-s) cancels, leaving an absolute error of
// a few 1e-19 divided by s (1 - s) in either.
testing::AssertionResult Close(long double got, long double want, long double s) {
  const long double scale = s == 0 || s == 1 ? 1 : std::min(1.0L, fabsl(s * (1 - s)));
  return brelvik_test::WithinAbs(got, want, 1e-15L * fabsl(want) + 2e-18L / scale);
}

struct FormCase {
  int side, first, last;
};

// The forms a sample of n values is checked under: every side over every order statistic,
// the smallest half, all but the extremes, and single order statistics.
std::vector<FormCase> FormsFor(int n) {
  std::vector<FormCase> forms;
  for (int side : {BRELVIK_LOW, BRELVIK_TWO_SIDED, BRELVIK_HIGH}) {
    forms.push_back({side, 0, 0});
    forms.push_back({side, 1, std::max(1, n / 2)});
    if (n >= 3) forms.push_back({side, 2, n - 1});
    forms.push_back({side, 1, 1});
    forms.push_back({side, n, n});
    forms.push_back({side, (n + 1) / 2, (n + 1) / 2});
  }
  return forms;
}

class FormsStatisticRandom : public ::testing::TestWithParam<double> {};

// The maximum agrees with the reference to rounding (the two evaluate K_s in different orders:
// Close),
// and `where` names the reference's maximum, except where the reference's second largest counted
// deviation is within rounding of it: then it must name a deviation within rounding of S that
// is counted in the form.
TEST_P(FormsStatisticRandom, MatchesTheDefinition) {
  const long double s = GetParam();
  std::mt19937_64 gen(977 + static_cast<int>(s * 10));
  std::uniform_real_distribution<double> unit(0, 1);
  for (int rep = 0; rep < 300; ++rep) {
    const int n = 1 + static_cast<int>(gen() % 40);
    std::vector<double> u(n);
    for (double &v : u) v = unit(gen);
    const std::vector<long double> sorted = Sorted(u);
    for (const FormCase &fc : FormsFor(n)) {
      const ref::Form form{fc.side, fc.first == 0 ? 1 : fc.first, fc.last == 0 ? n : fc.last};
      int want_where, where = 12345;
      const long double want = ref::FormStatistic(sorted, s, form, &want_where);
      const long double got = brelvik_statistic(u.data(), n, s, fc.side, fc.first, fc.last, &where);
      const std::string what = "s=" + Show(s) + " n=" + std::to_string(n) + " side=" +
                               std::to_string(fc.side) + " [" + std::to_string(fc.first) + ", " +
                               std::to_string(fc.last) + "]";
      ASSERT_TRUE(Close(got, want, s)) << what;
      if (want == 0) {
        EXPECT_EQ(where, 0) << what;
        continue;
      }
      if (where == want_where) continue;
      // A near tie: the deviation named must be counted and equal S to rounding, and come after
      // the reference's only by rounding.
      ASSERT_NE(where, 0) << what;
      const int i = std::abs(where);
      ASSERT_TRUE(where > 0 ? ref::HighEnters(form, s, n, i) : ref::LowEnters(form, s, i)) << what;
      EXPECT_TRUE(Close(ReferenceDeviation(sorted, s, where), want, s))
          << what << ": where " << where << ", reference " << want_where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Indices, FormsStatisticRandom,
                         ::testing::Values(-1.0, 0.0, 0.3, 0.5, 1.0, 1.5, 2.0, 3.0));

// The two-sided form over every order statistic is Stat, bit for bit, on samples without ties
// (Stat evaluates the same K_s at the same points; the deviations it takes that are not counted
// here are never above the ones counted). For s >= 1 ties change nothing either.
TEST(FormsStatistic, FullTwoSidedIsStat) {
  std::mt19937_64 gen(4242);
  std::uniform_real_distribution<double> unit(0, 1);
  for (const long double s : {-1.0L, 0.0L, 0.5L, 0.7L, 1.0L, 1.5L, 2.0L, 3.0L}) {
    for (int rep = 0; rep < 400; ++rep) {
      const int n = 1 + static_cast<int>(gen() % 60);
      std::vector<double> u(n);
      for (double &v : u) v = unit(gen);
      if (s >= 1 && rep % 3 == 0 && n >= 3) u[1] = u[0], u[n - 1] = u[2];  // ties
      EXPECT_TRUE(brelvik_test::Identical(
          brelvik_statistic(u.data(), n, s, BRELVIK_TWO_SIDED, 0, 0, nullptr), Stat(u.data(), s, n)))
          << "s=" << Show(s) << " n=" << n;
    }
  }
}

// For s < 1 Stat passes over a piece of F_n that a tie at the largest value empties, while the
// form still counts H_(n-1): the band's event. Here U_(2) = U_(3) = 0.3 < 2/3, so
// H_2 = K_(1/2)(2/3, 0.3) enters the form and is the maximum; Stat leaves it out.
TEST(FormsStatistic, TieAtTheTopForSBelowOneIsCountedAsTheBandCountsIt) {
  const double u[] = {0.2, 0.3, 0.3};
  int where = 0;
  const long double form = brelvik_statistic(u, 3, 0.5L, BRELVIK_TWO_SIDED, 0, 0, &where);
  EXPECT_EQ(where, 2);
  EXPECT_TRUE(brelvik_test::WithinRel(form, brelvik_test::Divergence(2.0L / 3, 0.3L, 0.5L), 1e-15L));
  EXPECT_LT(Stat(u, 0.5L, 3), form);
}

struct ExactCase {
  std::vector<double> u;
  long double s;
  int side, first, last;
  long double value;
  int where;
  const char *how;
};

class FormsStatisticExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(FormsStatisticExact, GivesTheValueAndWhere) {
  const ExactCase &c = GetParam();
  int where = 12345;
  const long double got =
      brelvik_statistic(c.u.data(), static_cast<int>(c.u.size()), c.s, c.side, c.first, c.last, &where);
  if (std::isinf(c.value) || c.value == 0) {
    EXPECT_EQ(got, c.value) << c.how;
  } else {
    EXPECT_TRUE(brelvik_test::WithinRel(got, c.value, 1e-18L)) << c.how;
  }
  EXPECT_EQ(where, c.where) << c.how;
  // The order of the values and the sign of a zero change nothing.
  std::vector<double> reversed(c.u.rbegin(), c.u.rend());
  for (double &v : reversed) {
    if (v == 0) v = -0.0;
  }
  int where_reversed = 12345;
  EXPECT_TRUE(brelvik_test::Identical(
      brelvik_statistic(reversed.data(), static_cast<int>(reversed.size()), c.s, c.side, c.first,
                        c.last, &where_reversed),
      got))
      << c.how;
  EXPECT_EQ(where_reversed, where) << c.how;
}

const long double kLog43 = 0.287682072451780927439L;  // -log(3/4)

// s = 1, {0.25, 0.75}: L_1 = K_1(0, 1/4) = -log(3/4) = H_2 = K_1(1, 3/4), and
// H_1 = K_1(1/2, 1/4) = L_2 = K_1(1/2, 3/4) = log(4/3)/2: two exact ties (each pair is the same
// two logarithms added in the other order).
INSTANTIATE_TEST_SUITE_P(
    Samples, FormsStatisticExact,
    ::testing::Values(
        ExactCase{{0.25, 0.75}, 1, BRELVIK_TWO_SIDED, 0, 0, kLog43, -1, "tie L_1 = H_2: the smaller i"},
        ExactCase{{0.25, 0.75}, 1, BRELVIK_HIGH, 0, 0, kLog43, 2, "high side: H_2"},
        ExactCase{{0.25, 0.75}, 1, BRELVIK_LOW, 0, 0, kLog43, -1, "low side: L_1"},
        ExactCase{{0.25, 0.75}, 1, BRELVIK_TWO_SIDED, 1, 1, kLog43, -1, "first only: L_1 above H_1"},
        ExactCase{{0.75, 0.25}, 1, BRELVIK_TWO_SIDED, 2, 2, kLog43, 2, "second only: H_2 above L_2"},
        ExactCase{{0.25, 0.75}, 1, BRELVIK_HIGH, 1, 1, 0.143841036225890463720L, 1, "H_1 = log(4/3)/2"},
        ExactCase{{0.25, 0.75}, 0.5L, BRELVIK_HIGH, 0, 0, 4 * (1 - sqrtl(0.125L) - sqrtl(0.375L)), 1,
                  "s < 1: H_1 = K_(1/2)(1/2, 1/4), H_2 out"},
        // Values 0 and 1 with s >= 1: infinite deviations, the first one in the order wins.
        ExactCase{{0, 1}, 1, BRELVIK_TWO_SIDED, 0, 0, kInf, 1, "H_1 = L_2 = inf"},
        ExactCase{{1, 0}, 2, BRELVIK_LOW, 0, 0, kInf, -2, "L_2 = K(1/2, 1) = inf"},
        ExactCase{{0, 0, 0.5}, 1, BRELVIK_HIGH, 0, 0, kInf, 1, "H_1 = H_2 = inf: H_1"},
        ExactCase{{0, 0.5}, 1, BRELVIK_LOW, 1, 1, 0, 0, "L_1 not counted at U_(1) = 0"},
        ExactCase{{0.5, 1}, 1.5L, BRELVIK_HIGH, 2, 2, 0, 0, "H_2 not counted at U_(2) = 1"},
        // Values 0 and 1 with s < 1: finite. Of {0, 0.5, 1}, H_1 = K_0(1/3, 0) = log(3/2) and
        // L_3 = K_0(2/3, 1) = log(3/2) are the largest.
        ExactCase{{1, 0, 0.5}, 0, BRELVIK_HIGH, 0, 0, 0.405465108108164381978L, 1, "s = 0, H_1"},
        ExactCase{{1, 0, 0.5}, 0, BRELVIK_LOW, 0, 0, 0.405465108108164381978L, -3, "s = 0, L_3"},
        // Ties in the data: each deviation is still counted at its own order statistic.
        ExactCase{{0.5, 0.5}, 1, BRELVIK_TWO_SIDED, 0, 0, 0.693147180559945309417L, -1,
                  "L_1 = -log(1/2) = H_2, the smaller i"},
        ExactCase{{0.25, 0.25, 0.25}, 0.5L, BRELVIK_HIGH, 1, 1, 4 * (1 - sqrtl(1.0L / 12) - sqrtl(0.5L)), 1,
                  "H_1 = K_(1/2)(1/3, 1/4)"},
        // n = 1: H_1 = K_s(1, U), L_1 = K_s(0, U); for s < 1 neither enters.
        ExactCase{{0.25}, 1, BRELVIK_TWO_SIDED, 0, 0, 1.38629436111989061883L, 1, "H_1 = -log 1/4"},
        ExactCase{{0.25}, 1, BRELVIK_LOW, 0, 0, kLog43, -1, "L_1 = -log 3/4"},
        ExactCase{{0.3}, 0.5L, BRELVIK_TWO_SIDED, 0, 0, 0, 0, "s < 1, n = 1: nothing enters"},
        ExactCase{{0.3}, -1, BRELVIK_HIGH, 1, 1, 0, 0, "s < 1, n = 1: H_1 = H_n is out"},
        // Nothing counted: U_(1) = 0.5 >= 1/3 and U_(2) = 0.9 >= 2/3.
        ExactCase{{0.95, 0.9, 0.5}, 1, BRELVIK_HIGH, 1, 2, 0, 0, "no excess of small values"},
        ExactCase{{0.1, 0.2, 0.3}, 2, BRELVIK_LOW, 2, 3, 0, 0, "U_(i) <= (i - 1)/n nowhere"}));

}  // namespace
