// The trimmed walk (recursion/window_trim.cpp) of the one-sided and range-restricted forms
// against the same walk without the trim, both through form_pvalue on the library's own bands:
// the same p-value to 1e-15 relative, a bound on the dropped mass that covers the true
// difference, including with a share large enough to make the difference visible; the same bits
// where the trim has nothing to drop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "bits_and_bands.hpp"
#include "distribution/distribution.hpp"
#include "distribution/forms_pvalue.hpp"

namespace {

using brelvik::Form;
using brelvik::TrimAccount;
using brelvik_test::SameBits;

// The forms: the library walks the low form as the high form of the reflected sample, which is
// what the trim serves; the low form walked as it stands (reflect_low false) keeps its upper
// boundaries to the end, so there the trim may only end the walk early.
enum class Shape { kHigh, kHighFirstHalf, kLowFirstHalf, kHighInner, kTwoSidedFirstHalf, kLow };

Form FormOf(Shape shape, int n) {
  switch (shape) {
    case Shape::kHigh:
      return {BRELVIK_HIGH, 1, n};
    case Shape::kHighFirstHalf:
      return {BRELVIK_HIGH, 1, n / 2};
    case Shape::kLowFirstHalf:
      return {BRELVIK_LOW, 1, n / 2};
    case Shape::kHighInner:
      return {BRELVIK_HIGH, 2, n - 1};
    case Shape::kTwoSidedFirstHalf:
      return {BRELVIK_TWO_SIDED, 1, n / 2};
    case Shape::kLow:
      return {BRELVIK_LOW, 1, n};
  }
  return {BRELVIK_TWO_SIDED, 1, n};
}

const char *ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kHigh:
      return "high";
    case Shape::kHighFirstHalf:
      return "high[1,n/2]";
    case Shape::kLowFirstHalf:
      return "low[1,n/2]";
    case Shape::kHighInner:
      return "high[2,n-1]";
    case Shape::kTwoSidedFirstHalf:
      return "two-sided[1,n/2]";
    case Shape::kLow:
      return "low(unreflected)";
  }
  return "?";
}

// A value of the statistic for (s, n): lambda found once by bisection in log lambda on the
// crossing probability of the high form over every order statistic, so that it is about
// p_high (checked by the test: within a factor 10; the other forms' p-values lie near it or
// above it).
struct Level {
  long double s;
  int n;
  long double lambda;
  double p_high;
};

constexpr Level kLevels[] = {
    {-1, 50, 0.0276707L, 0.5},      {-1, 50, 0.581108L, 1e-3},      {-1, 50, 3.93454L, 1e-10},
    {-1, 50, 14.4789L, 1e-30},      {-1, 50, 24.0815L, 1e-100},     {-1, 500, 0.00392677L, 0.5},
    {-1, 500, 0.0677573L, 1e-3},    {-1, 500, 0.610211L, 1e-10},    {-1, 500, 4.541L, 1e-30},
    {-1, 500, 35.0784L, 1e-100},    {-1, 2000, 0.00111211L, 0.5},   {-1, 2000, 0.0171606L, 1e-3},
    {-1, 2000, 0.158436L, 1e-10},   {-1, 2000, 1.26353L, 1e-30},    {-1, 2000, 12.2625L, 1e-100},
    {0, 50, 0.026153L, 0.5},        {0, 50, 0.237227L, 1e-3},       {0, 50, 0.948855L, 1e-10},
    {0, 50, 2.49487L, 1e-30},       {0, 50, 3.83077L, 1e-100},      {0, 500, 0.00364448L, 0.5},
    {0, 500, 0.0260519L, 1e-3},     {0, 500, 0.118699L, 1e-10},     {0, 500, 0.452072L, 1e-30},
    {0, 500, 1.67707L, 1e-100},     {0, 2000, 0.00103141L, 0.5},    {0, 2000, 0.00657426L, 1e-3},
    {0, 2000, 0.0302464L, 1e-10},   {0, 2000, 0.119259L, 1e-30},    {0, 2000, 0.496694L, 1e-100},
    {0.5, 50, 0.0266689L, 0.5},     {0.5, 50, 0.179235L, 1e-3},     {0.5, 50, 0.605541L, 1e-10},
    {0.5, 50, 1.61748L, 1e-30},     {0.5, 50, 3.07365L, 1e-100},    {0.5, 500, 0.00361577L, 0.5},
    {0.5, 500, 0.0195464L, 1e-3},   {0.5, 500, 0.0681714L, 1e-10},  {0.5, 500, 0.22098L, 1e-30},
    {0.5, 500, 0.734225L, 1e-100},  {0.5, 2000, 0.00101838L, 0.5},  {0.5, 2000, 0.00498689L, 1e-3},
    {0.5, 2000, 0.0172155L, 1e-10}, {0.5, 2000, 0.0567615L, 1e-30}, {0.5, 2000, 0.200086L, 1e-100},
    {1, 50, 0.0327165L, 0.5},       {1, 50, 0.172218L, 1e-3},       {1, 50, 0.499769L, 1e-10},
    {1, 50, 1.42359L, 1e-30},       {1, 50, 4.64805L, 1e-100},      {1, 500, 0.00406406L, 0.5},
    {1, 500, 0.0182498L, 1e-3},     {1, 500, 0.051221L, 1e-10},     {1, 500, 0.143922L, 1e-30},
    {1, 500, 0.466798L, 1e-100},    {1, 2000, 0.00111282L, 0.5},    {1, 2000, 0.00467525L, 1e-3},
    {1, 2000, 0.0129342L, 1e-10},   {1, 2000, 0.0361347L, 1e-30},   {1, 2000, 0.116897L, 1e-100},
    {2, 50, 0.031691L, 0.5},        {2, 50, 10.0195L, 1e-3},        {2, 50, 1e8L, 1e-10},
    {2, 50, 1e28L, 1e-30},          {2, 50, 1e98L, 1e-100},         {2, 500, 0.00416071L, 0.5},
    {2, 500, 1.002L, 1e-3},         {2, 500, 1e7L, 1e-10},          {2, 500, 1e27L, 1e-30},
    {2, 500, 1e97L, 1e-100},        {2, 2000, 0.00115758L, 0.5},    {2, 2000, 0.250501L, 1e-3},
    {2, 2000, 2.5e6L, 1e-10},       {2, 2000, 2.5e26L, 1e-30},      {2, 2000, 2.5e96L, 1e-100},
};

struct TrimCase {
  Level level;
  Shape shape;
};

void PrintTo(const TrimCase &c, std::ostream *os) {
  char text[160];
  std::snprintf(text, sizeof text, "s=%Lg n=%d lambda=%Lg (p_high ~ %g) %s", c.level.s, c.level.n,
                c.level.lambda, c.level.p_high, ShapeName(c.shape));
  *os << text;
}

struct Pair {
  long double trimmed, full;
  TrimAccount account;
};

Pair WalkBoth(const TrimCase &c, long double share = brelvik::kTrimShare) {
  const int n = c.level.n;
  const Form form = FormOf(c.shape, n);
  const bool reflect = c.shape != Shape::kLow;
  Pair pair;
  pair.trimmed = brelvik::form_pvalue("test", c.level.lambda, c.level.s, n, form, reflect, share,
                                      &pair.account);
  pair.full = brelvik::form_pvalue("test", c.level.lambda, c.level.s, n, form, reflect, 0);
  return pair;
}

class TrimmedWalk : public testing::TestWithParam<TrimCase> {};

// 1e-15 relative to the walk without the trim, and the account's bound covers the difference.
// The trim only removes nonnegative mass, so in exact arithmetic the trimmed value is the lower
// one; the rounding of the two walks is the same wherever the removed entries do not reach.
TEST_P(TrimmedWalk, AgreesWithTheFullWalkWithinItsBound) {
  const TrimCase &c = GetParam();
  const Pair pair = WalkBoth(c);
  if (c.shape == Shape::kHigh) {
    EXPECT_GT(pair.full, c.level.p_high / 10) << "the level's lambda no longer fits its p-value";
    EXPECT_LT(pair.full, c.level.p_high * 10) << "the level's lambda no longer fits its p-value";
  }
  if (pair.full == 0) {  // lambda above every deviation the range admits: nothing can cross
    EXPECT_EQ(pair.trimmed, 0);
    return;
  }
  const long double difference = fabsl(pair.trimmed - pair.full);
  EXPECT_LE(difference, 1e-15L * pair.full)
      << "trimmed " << static_cast<double>(pair.trimmed) << ", full "
      << static_cast<double>(pair.full);
  EXPECT_GE(pair.account.dropped_bound(pair.trimmed), difference);
  EXPECT_LT(pair.account.relative, 1e-16L);
  EXPECT_LE(pair.account.swept, pair.account.full);
}

std::vector<TrimCase> AllCases() {
  std::vector<TrimCase> cases;
  for (const Level &level : kLevels) {
    for (Shape shape : {Shape::kHigh, Shape::kHighFirstHalf, Shape::kLowFirstHalf,
                        Shape::kHighInner, Shape::kTwoSidedFirstHalf, Shape::kLow}) {
      cases.push_back({level, shape});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FormBands, TrimmedWalk, testing::ValuesIn(AllCases()));

// With each step allowed to drop 2^-24 of the mass in play the trim removes enough to change the
// result visibly (by up to 1e-5 relative): the bound must still cover the difference, relative
// to the result however small it is (that rests on the chance of a later crossing growing with
// the count, not on the dropped mass being small next to 1).
class GenerousTrim : public testing::TestWithParam<TrimCase> {};

TEST_P(GenerousTrim, BoundCoversTheDifference) {
  const TrimCase &c = GetParam();
  const Pair pair = WalkBoth(c, 0x1p-24L);
  if (pair.full == 0) {
    EXPECT_EQ(pair.trimmed, 0);
    return;
  }
  ASSERT_LT(pair.account.relative, 1);
  const long double difference = pair.full - pair.trimmed;
  EXPECT_LE(difference, pair.account.dropped_bound(pair.trimmed))
      << "difference " << static_cast<double>(difference / pair.full) << " relative, bound "
      << static_cast<double>(pair.account.dropped_bound(pair.trimmed) / pair.full);
}

std::vector<TrimCase> GenerousCases() {
  std::vector<TrimCase> cases;
  for (const Level &level : kLevels) {
    if (level.n < 500) continue;
    for (Shape shape : {Shape::kHigh, Shape::kLowFirstHalf, Shape::kHighInner}) {
      cases.push_back({level, shape});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FormBands, GenerousTrim, testing::ValuesIn(GenerousCases()));

// The cases above bite: on the high form at s = 1 and s = -1, n = 2000, the generous share
// changes the result at p = 1e-3 and at p = 1e-100 (measured: 1e-6 to 1e-9 relative), and the
// bound is then no more than 1e5 times the difference.
TEST(GenerousTrim, ChangesTheResultWhereItIsChecked) {
  const Level levels[] = {{-1, 2000, 0.0171606L, 1e-3}, {-1, 2000, 12.2625L, 1e-100},
                          {1, 2000, 0.00467525L, 1e-3}, {1, 2000, 0.116897L, 1e-100}};
  for (const Level &level : levels) {
    const Pair pair = WalkBoth({level, Shape::kHigh}, 0x1p-24L);
    const long double difference = pair.full - pair.trimmed;
    EXPECT_GT(difference, 0) << "s=" << static_cast<double>(level.s)
                             << " p=" << level.p_high;
    EXPECT_LT(pair.account.dropped_bound(pair.trimmed), 1e5L * difference);
  }
}

// Where upper boundaries bind to the end (the two-sided band over every order statistic), the
// trimmed walk has nothing to drop that shows: the same bits as the walk without it, the floor
// never rising, and only counts far above the bulk left out where lower boundaries have ended
// (the high end, a relative bound far below rounding). (The library walks that form without the
// trim; this checks that the trim's floor, ceiling and stop change nothing else.)
TEST(TrimmedWalkTwoSided, NothingToDropKeepsTheBits) {
  for (const Level &level : kLevels) {
    if (level.n != 500) continue;
    brelvik::Band band;
    ASSERT_TRUE(band.build("test", level.lambda, level.s, level.n, brelvik::Profile::kPval,
                           brelvik::BandParts::kBothWithDistances));
    const brelvik::Breakpoints points{band.lower(), band.upper(), band.lower_distance(),
                                      band.upper_distance()};
    TrimAccount account;
    const long double trimmed = brelvik::crossing_prob_trimmed("test", level.n, points, &account);
    const long double full = brelvik::crossing_prob_unchecked(level.n, points, nullptr);
    EXPECT_TRUE(SameBits(trimmed, full)) << "s=" << static_cast<double>(level.s);
    EXPECT_LT(account.relative, 1e-20L) << "s=" << static_cast<double>(level.s);
  }
}

// The trim is what makes the one-sided walk cheap: at n = 2000 it sweeps a small part of the
// counts that the walk without it sweeps. A trim that silently stopped cutting would fail here,
// not in the agreement above.
TEST(TrimmedWalkHigh, SweepsAFractionOfTheWindow) {
  TrimAccount account;
  brelvik::form_pvalue("test", 0.00467525L, 1, 2000, Form{BRELVIK_HIGH, 1, 2000}, true,
                       brelvik::kTrimShare, &account);
  EXPECT_LT(account.swept, account.full / 3);
  EXPECT_GT(account.relative, 0);
}

// And the two-sided form over a range from its high end: once the range has ended only upper
// boundaries bind, and the counts far above the bulk leave the walk; at n = 1000 its windows are
// wide enough for that to be taken (narrow ones keep their counts, which is cheaper).
TEST(TrimmedWalkTwoSidedRange, SweepsLessFromItsHighEnd) {
  for (const long double s : {1.0L, 2.0L}) {
    TrimAccount account;
    brelvik::form_pvalue("test", s == 1 ? 0.006L : 0.0208L, s, 1000,
                         Form{BRELVIK_TWO_SIDED, 1, 500}, true, brelvik::kTrimShare, &account);
    EXPECT_LT(account.swept, account.full / 2) << "s=" << static_cast<double>(s);
    EXPECT_GT(account.relative, 0) << "s=" << static_cast<double>(s);
  }
}

}  // namespace
