// The two root finders. One table of problems with roots known to 40 digits runs through both,
// checking what must hold whatever path a search takes: the root to the stated accuracy, every
// evaluation inside the starting bracket, the pass-through values delivered intact to every call,
// rtsafe's order of evaluation (f at both ends, then f and df at one point after another), a
// bound on the evaluations that bisection alone would exceed, the same result when f is scaled
// by 2^70, and the non-fatal forms agreeing with the exported ones. Then the edge cases of each:
// roots at the ends, unbracketed starts, the stopping rules and exhausted searches.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "brelvik.h"
#include "internal.hpp"
#include "numeric_checks.hpp"

namespace {

using brelvik::RootStatus;
using brelvik_test::ExactText;
using brelvik_test::FatalReport;
using brelvik_test::Identical;
using brelvik_test::SameBits;
using brelvik_test::Show;
using brelvik_test::StderrOf;
using brelvik_test::WithinAbs;

// ---------------------------------------------------------------------------------------------
// Recording callbacks
// ---------------------------------------------------------------------------------------------

struct Call {
  char kind;  // 'f' or 'd' (derivative)
  long double x, p1, p2, p3;
  int n;
};

// Every callback of this file appends its call here; each test clears it first.
thread_local std::vector<Call> g_calls;

void Record(char kind, long double x, long double p1, long double p2, long double p3, int n) {
  g_calls.push_back(Call{kind, x, p1, p2, p3, n});
}

int Count(char kind) {
  int count = 0;
  for (const Call &call : g_calls) count += call.kind == kind;
  return count;
}

// x - p1 and its derivative: a root at p1 that the test chooses.
long double Linear(long double x, long double p1, long double p2, long double p3, int n) {
  Record('f', x, p1, p2, p3, n);
  return x - p1;
}
long double LinearSlope(long double x, long double p1, long double p2, long double p3, int n) {
  Record('d', x, p1, p2, p3, n);
  return 1.0L;
}

// A derivative that claims f is flat everywhere: every rtsafe pass then bisects.
long double Flat(long double x, long double p1, long double p2, long double p3, int n) {
  Record('d', x, p1, p2, p3, n);
  return 0.0L;
}

// (x - 1)(x - 2): zero at both ends of [1, 2].
long double TwoRoots(long double x, long double p1, long double p2, long double p3, int n) {
  Record('f', x, p1, p2, p3, n);
  return (x - 1) * (x - 2);
}

// -1 below sqrt(2) and +1 above: no point has the value 0 and no interpolation ever helps.
long double Step(long double x, long double p1, long double p2, long double p3, int n) {
  Record('f', x, p1, p2, p3, n);
  return x < 1.41421356237309504880L ? -1.0L : 1.0L;
}

// x^2 + 1 and -(x^2 + 1): no sign change anywhere.
long double Above(long double x, long double p1, long double p2, long double p3, int n) {
  Record('f', x, p1, p2, p3, n);
  return x * x + 1;
}
long double Below(long double x, long double p1, long double p2, long double p3, int n) {
  Record('f', x, p1, p2, p3, n);
  return -(x * x + 1);
}

// ---------------------------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------------------------

struct Problem {
  const char *desc;
  long double (*f)(long double);
  long double (*df)(long double);
  long double x1, x2;
  long double root;  // 40 digits, from the closed form or a 40-digit mpmath findroot
};

// clang-format off
const std::array<Problem, 8> kProblems = {{
    {"x^2 - 5 on [0, 5]; root sqrt(5)",
     [](long double x) { return x * x - 5; }, [](long double x) { return 2 * x; },
     0, 5, 2.236067977499789696409173668731276235441L},
    {"sin x on [3, 4]; root pi",
     [](long double x) { return sinl(x); }, [](long double x) { return cosl(x); },
     3, 4, 3.141592653589793238462643383279502884197L},
    {"cos x - x on [0, 1]; the Dottie number (mpmath findroot)",
     [](long double x) { return cosl(x) - x; }, [](long double x) { return -sinl(x) - 1; },
     0, 1, 0.7390851332151606416553120876738734040134L},
    {"x^3 - 2x - 5 on [2, 3]; Wallis' cubic (mpmath findroot)",
     [](long double x) { return (x * x - 2) * x - 5; }, [](long double x) { return 3 * x * x - 2; },
     2, 3, 2.094551481542326591482386540579302963857L},
    {"e^x - 2 on [0, 1]; root ln 2",
     [](long double x) { return expl(x) - 2; }, [](long double x) { return expl(x); },
     0, 1, 0.6931471805599453094172321214581765680755L},
    {"atan x + 1 on [-4, 2]; root -tan 1, Newton from the midpoint overshoots",
     [](long double x) { return atanl(x) + 1; }, [](long double x) { return 1 / (1 + x * x); },
     -4, 2, -1.557407724654902230506974807458360173087L},
    {"x^3 - 3x - 1 on [0, 2]; f' = 0 at the midpoint; root 2 cos(pi/9)",
     [](long double x) { return (x * x - 3) * x - 1; }, [](long double x) { return 3 * x * x - 3; },
     0, 2, 1.879385241571816768108218554649462939872L},
    {"ln x + 12 on [1e-9, 1]; root e^-12, Newton steps leave the bracket",
     [](long double x) { return logl(x) + 12; }, [](long double x) { return 1 / x; },
     1e-9L, 1, 6.144212353328209758682308178805532311224e-6L},
}};
// clang-format on

// Pass-through values that a careless copy would change: a negative zero and the smallest
// subnormal. p1 carries the scale of f and n the row of the table.
constexpr long double kP2 = -0.0L;
constexpr long double kP3 = 0x1p-16445L;

long double TableF(long double x, long double p1, long double p2, long double p3, int n) {
  Record('f', x, p1, p2, p3, n);
  if (n < 0 || n >= static_cast<int>(kProblems.size())) return NAN;
  return p1 * kProblems[n].f(x);
}
long double TableDf(long double x, long double p1, long double p2, long double p3, int n) {
  Record('d', x, p1, p2, p3, n);
  if (n < 0 || n >= static_cast<int>(kProblems.size())) return NAN;
  return p1 * kProblems[n].df(x);
}

constexpr long double kXacc = 1e-14L;  // rtsafe's absolute accuracy for the table
constexpr long double kTol = 1e-30L;   // zbrent's absolute tolerance: the relative part decides
// zbrent stops once the bracket [b, c] is at most 2 (6e-8 |b| + tol / 2) wide.
constexpr long double kZbrentRel = 1.2e-7L * (1 + 1e-6L);

// The passes that bisection alone needs to bring the bracket of a problem down to zbrent's
// stopping width; Brent's method must not need more on these smooth simple roots. (rtsafe has no
// such bound: after a pass that hits a zero of f exactly it bisects; see the test below.)
int BisectionPasses(const Problem &problem) {
  const long double width = std::fabs(problem.x2 - problem.x1);
  return static_cast<int>(std::ceil(std::log2(width / (kZbrentRel * std::fabs(problem.root)))));
}

class RootFinderTable : public testing::TestWithParam<int> {
 protected:
  const Problem &problem() const { return kProblems[GetParam()]; }

  // Every call got the pass-through values exactly, and its x lay in the starting bracket.
  void ExpectCallsIntact(long double scale) const {
    const long double lo = std::fmin(problem().x1, problem().x2);
    const long double hi = std::fmax(problem().x1, problem().x2);
    for (const Call &call : g_calls) {
      SCOPED_TRACE("call at x = " + Show(call.x));
      EXPECT_TRUE(SameBits(call.p1, scale));
      EXPECT_TRUE(SameBits(call.p2, kP2));
      EXPECT_TRUE(SameBits(call.p3, kP3));
      EXPECT_EQ(call.n, GetParam());
      EXPECT_TRUE(lo <= call.x && call.x <= hi);
    }
  }

  long double Rtsafe(long double x1, long double x2, long double scale) const {
    g_calls.clear();
    return rtsafe(TableF, TableDf, scale, kP2, kP3, GetParam(), x1, x2, kXacc);
  }

  long double Zbrent(long double x1, long double x2, long double scale) const {
    g_calls.clear();
    return zbrent(TableF, scale, kP2, kP3, GetParam(), x1, x2, kTol);
  }
};

TEST_P(RootFinderTable, RtsafeFindsTheRootWithinXacc) {
  SCOPED_TRACE(problem().desc);
  const long double root = Rtsafe(problem().x1, problem().x2, 1);
  EXPECT_TRUE(WithinAbs(root, problem().root, kXacc));
  ExpectCallsIntact(1);

  // Both ends with f alone, then f and df at the same point, pass after pass.
  ASSERT_GE(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[0].kind, 'f');
  EXPECT_TRUE(SameBits(g_calls[0].x, problem().x1));
  EXPECT_EQ(g_calls[1].kind, 'f');
  EXPECT_TRUE(SameBits(g_calls[1].x, problem().x2));
  ASSERT_EQ(g_calls.size() % 2, 0u);
  for (size_t i = 2; i < g_calls.size(); i += 2) {
    EXPECT_EQ(g_calls[i].kind, 'f');
    EXPECT_EQ(g_calls[i + 1].kind, 'd');
    EXPECT_TRUE(SameBits(g_calls[i].x, g_calls[i + 1].x));
  }
}

// The ends are named by the sign of f, not by their order, and the midpoint and the starting
// width do not depend on the order: swapping x1 and x2 repeats the search bit for bit. Scaling f
// and df by 2^70 is exact and changes no comparison and no Newton step.
TEST_P(RootFinderTable, RtsafeIgnoresOrderAndScale) {
  SCOPED_TRACE(problem().desc);
  const long double root = Rtsafe(problem().x1, problem().x2, 1);
  EXPECT_TRUE(Identical(Rtsafe(problem().x2, problem().x1, 1), root));
  EXPECT_TRUE(Identical(Rtsafe(problem().x1, problem().x2, 0x1p70L), root));
  ExpectCallsIntact(0x1p70L);
}

TEST_P(RootFinderTable, RtsafeStatusFormAgrees) {
  SCOPED_TRACE(problem().desc);
  const long double root = Rtsafe(problem().x1, problem().x2, 1);
  RootStatus status = RootStatus::kExhausted;
  const long double quiet = brelvik::rtsafe_status(TableF, TableDf, 1, kP2, kP3, GetParam(),
                                                   problem().x1, problem().x2, kXacc, &status);
  EXPECT_EQ(status, RootStatus::kConverged);
  EXPECT_TRUE(Identical(quiet, root));
}

TEST_P(RootFinderTable, ZbrentFindsTheRootToItsRelativeTolerance) {
  SCOPED_TRACE(problem().desc);
  const long double root = Zbrent(problem().x1, problem().x2, 1);
  EXPECT_TRUE(WithinAbs(root, problem().root, kZbrentRel * std::fabs(problem().root) + kTol));
  ExpectCallsIntact(1);
  EXPECT_LE(static_cast<int>(g_calls.size()), 2 + BisectionPasses(problem()));

  const long double reversed = Zbrent(problem().x2, problem().x1, 1);
  EXPECT_TRUE(WithinAbs(reversed, problem().root, kZbrentRel * std::fabs(problem().root) + kTol));
  ExpectCallsIntact(1);
}

// zbrent looks at f only through comparisons of its values and their ratios, which an exact
// scaling by 2^70 leaves alone.
TEST_P(RootFinderTable, ZbrentIgnoresScaleAndItsStatusFormAgrees) {
  SCOPED_TRACE(problem().desc);
  const long double root = Zbrent(problem().x1, problem().x2, 1);
  EXPECT_TRUE(Identical(Zbrent(problem().x1, problem().x2, 0x1p70L), root));
  ExpectCallsIntact(0x1p70L);

  RootStatus status = RootStatus::kExhausted;
  const long double quiet = brelvik::zbrent_status(TableF, 1, kP2, kP3, GetParam(), problem().x1,
                                                   problem().x2, kTol, &status);
  EXPECT_EQ(status, RootStatus::kConverged);
  EXPECT_TRUE(Identical(quiet, root));
}

INSTANTIATE_TEST_SUITE_P(Problems, RootFinderTable,
                         testing::Range(0, static_cast<int>(kProblems.size())));

// ---------------------------------------------------------------------------------------------
// rtsafe
// ---------------------------------------------------------------------------------------------

TEST(Rtsafe, RootAtAnEndIsReturnedWithoutCallingTheDerivative) {
  g_calls.clear();
  EXPECT_TRUE(Identical(rtsafe(Linear, LinearSlope, 1, 0, 0, 0, 1, 3, 1e-10L), 1));
  EXPECT_EQ(Count('f'), 2);
  EXPECT_EQ(Count('d'), 0);

  g_calls.clear();
  EXPECT_TRUE(Identical(rtsafe(Linear, LinearSlope, 3, 0, 0, 0, 1, 3, 1e-10L), 3));
  EXPECT_EQ(Count('f'), 2);
  EXPECT_EQ(Count('d'), 0);

  // Zero at both ends: x1 is tested first, whichever end it is.
  g_calls.clear();
  EXPECT_TRUE(Identical(rtsafe(TwoRoots, LinearSlope, 0, 0, 0, 0, 1, 2, 1e-10L), 1));
  EXPECT_TRUE(Identical(rtsafe(TwoRoots, LinearSlope, 0, 0, 0, 0, 2, 1, 1e-10L), 2));
  EXPECT_EQ(Count('d'), 0);
}

// x^3 on [-1, 1] starts at the root itself with f = f' = 0: the product test is 0 and the pass
// bisects, so 0/0 is never formed; the search then closes in on the triple root.
long double Cube(long double x, long double p1, long double p2, long double p3, int n) {
  Record('f', x, p1, p2, p3, n);
  return x * x * x;
}
long double CubeSlope(long double x, long double p1, long double p2, long double p3, int n) {
  Record('d', x, p1, p2, p3, n);
  return 3 * x * x;
}

TEST(Rtsafe, ZeroValueWithZeroDerivativeBisectsInsteadOfDividing) {
  g_calls.clear();
  const long double root = rtsafe(Cube, CubeSlope, 0, 0, 0, 0, -1, 1, 1e-12L);
  EXPECT_TRUE(WithinAbs(root, 0, 2e-12L));
  for (const Call &call : g_calls) EXPECT_TRUE(-1 <= call.x && call.x <= 1) << Show(call.x);
}

TEST(Rtsafe, XaccWiderThanTheBracketStopsAfterTheFirstStep) {
  // x^3 - 3x - 1 on [0, 2] bisects first (f' = 0 at the midpoint): xl + (xh - xl) / 2 = 1.
  constexpr int kCubicRow = 6;
  g_calls.clear();
  EXPECT_TRUE(Identical(rtsafe(TableF, TableDf, 1, kP2, kP3, kCubicRow, 0, 2, 10), 1));
  EXPECT_EQ(Count('f'), 3);
  EXPECT_EQ(Count('d'), 1);

  // x - 0.3 on [0, 1] takes a Newton step from 0.5 of length 0.2, which lands on 0.3 exactly.
  g_calls.clear();
  EXPECT_TRUE(Identical(rtsafe(Linear, LinearSlope, 0.3L, 0, 0, 0, 0, 1, 2), 0.3L));
  EXPECT_EQ(Count('f'), 3);
}

// A pass that lands on a zero of f moves xh there; the next product test is then 0, so that pass
// bisects between xl and the root instead of stopping on it. x - 0.3 on [0, 1] with xacc = 0.1:
// the Newton step to 0.3 is too long to stop on, f(0.3) = 0, then bisection gives 0.15 and
// 0.225, where the half-width 0.075 is below xacc.
TEST(Rtsafe, ExactHitOfTheRootMakesTheNextPassBisect) {
  g_calls.clear();
  const long double root = rtsafe(Linear, LinearSlope, 0.3L, 0, 0, 0, 0, 1, 0.1L);
  EXPECT_TRUE(Identical(root, 0.3L * 0.75L));
  ASSERT_EQ(Count('f'), 5);
  EXPECT_TRUE(Identical(g_calls[4].x, 0.3L));
  EXPECT_TRUE(Identical(g_calls[6].x, 0.3L * 0.5L));
}

// The stopping test rounds the step to double before comparing it with xacc. Here the first
// (Newton) step is 1 + 2^-59, which rounds to 1 in double and so is below xacc = 1 + 2^-60,
// while in extended precision it is not: the search must stop after that one step.
TEST(Rtsafe, StoppingTestRoundsTheStepToDouble) {
  g_calls.clear();
  const long double x2 = 4 + 0x1p-58L;  // midpoint (x1 + x2) / 2 = 1 + 2^-59 exactly
  EXPECT_TRUE(Identical(rtsafe(Linear, LinearSlope, 0, 0, 0, 0, -2, x2, 1 + 0x1p-60L), 0));
  EXPECT_EQ(Count('f'), 3);
  EXPECT_EQ(Count('d'), 1);
}

// xacc = 0 is never beaten, so the search ends only when a step cannot move rts. x - 1.5 - p2
// has its root 2^-80 away from 1.5, between two extended reals: from 1.5 a Newton step of 2^-80
// leaves rts where it is; bisection from above closes in until xl = 1.5 and xh is its neighbour,
// where the midpoint rounds (to even) back to xl.
long double OffGrid(long double x, long double p1, long double p2, long double p3, int n) {
  Record('f', x, p1, p2, p3, n);
  return (x - p1) - p2;
}

TEST(Rtsafe, WithXaccZeroTheSearchEndsWhenAStepCannotMoveRts) {
  g_calls.clear();
  EXPECT_TRUE(Identical(rtsafe(OffGrid, LinearSlope, 1.5L, -0x1p-80L, 0, 0, 1, 2, 0), 1.5L));
  EXPECT_EQ(Count('f'), 3);

  g_calls.clear();
  EXPECT_TRUE(Identical(rtsafe(OffGrid, Flat, 1.5L, 0x1p-80L, 0, 0, 1, 2, 0), 1.5L));
  EXPECT_LT(Count('f'), 103);
}

// Scripted values steer the first two passes, so that the second one decides between a Newton
// step and bisection on the edge of its test |2f| > |dxold * df|, which compares magnitudes
// rounded to double, strictly, against the starting width rounded to double. The ends are 0
// (f = -1) and x2 (f = +1); at the midpoint f = -1.875 and f' = 1 give a Newton step to
// x2 / 2 + 1.875, where f2 > 0 and df2 are served; from then on f is x - 1.875 and f' is 1.
struct StepChoice {
  const char *desc;
  long double x2, f2, df2;
  long double next;  // the point of the third pass
};

void PrintTo(const StepChoice &row, std::ostream *os) { *os << row.desc; }

thread_local const StepChoice *g_script = nullptr;

long double ScriptedF(long double x, long double p1, long double p2, long double p3, int n) {
  Record('f', x, p1, p2, p3, n);
  const long double served[] = {-1, 1, -1.875L, g_script->f2};
  const size_t index = static_cast<size_t>(Count('f')) - 1;
  return index < 4 ? served[index] : x - 1.875L;
}
long double ScriptedDf(long double x, long double p1, long double p2, long double p3, int n) {
  Record('d', x, p1, p2, p3, n);
  return Count('d') == 2 ? g_script->df2 : 1.0L;
}

class RtsafeStepChoice : public testing::TestWithParam<StepChoice> {};

TEST_P(RtsafeStepChoice, SecondPassTakesTheRightStep) {
  g_script = &GetParam();
  g_calls.clear();
  rtsafe(ScriptedF, ScriptedDf, 0, 0, 0, 0, 0, GetParam().x2, 1e-3L);
  g_script = nullptr;
  ASSERT_GE(g_calls.size(), 8u);
  EXPECT_TRUE(Identical(g_calls[6].x, GetParam().next));
}

// Second pass: rts = xh = x2 / 2 + 1.875, xl = 0, dxold = x2 rounded to double; every Newton
// step stays inside the bracket, so only the magnitude test decides.
INSTANTIATE_TEST_SUITE_P(
    Rtsafe, RtsafeStepChoice,
    testing::Values(
        StepChoice{"|2f| = 5 > 4: bisect", 4, 2.5L, 1, 3.875L / 2},
        StepChoice{"|2f| = 4 + 2^-60 equals 4 in double, not greater: Newton", 4, 2 + 0x1p-61L, 1,
                   3.875L - (2 + 0x1p-61L)},
        StepChoice{"width 4 + 2^-60 is 4 in double, times df rounds down to 4 < |2f|: bisect",
                   4 + 0x1p-60L, 2 + 0x1p-51L, 1 + 0x1p-53L - 0x1p-63L,
                   (3.875L + 0x1p-61L) / 2}));

// A derivative of 0 makes every pass bisect; bisection towards the root 0 halves |xl| each pass
// and cannot make rts equal xl before the subnormal range, and xacc = 0 is never beaten, so the
// search uses all 100 passes: f at both ends, at the midpoint and once per pass.
constexpr long double kExhaustX1 = -1, kExhaustX2 = 3;

TEST(Rtsafe, StatusFormReportsExhaustionAfterExactlyOneHundredPasses) {
  g_calls.clear();
  RootStatus status = RootStatus::kConverged;
  const long double root =
      brelvik::rtsafe_status(Linear, Flat, 0, 0, 0, 0, kExhaustX1, kExhaustX2, 0, &status);
  EXPECT_EQ(status, RootStatus::kExhausted);
  EXPECT_TRUE(std::isnan(root)) << Show(root);
  EXPECT_EQ(Count('f'), 103);
  EXPECT_EQ(Count('d'), 101);
}

TEST(Rtsafe, StatusFormReportsAnUnbracketedRootWithoutEndingTheProcess) {
  RootStatus status = RootStatus::kConverged;
  const std::string text = StderrOf([&] {
    brelvik::rtsafe_status(Above, Flat, 0, 0, 0, 0, -1, 1, 1e-10L, &status);
    EXPECT_EQ(status, RootStatus::kAbove);
    brelvik::rtsafe_status(Below, Flat, 0, 0, 0, 0, 2, -1, 1e-10L, &status);
    EXPECT_EQ(status, RootStatus::kBelow);
  });
  EXPECT_EQ(text, "");
}

TEST(RtsafeDeathTest, UnbracketedRootEndsTheProcess) {
  EXPECT_EXIT(rtsafe(Above, Flat, 0, 0, 0, 0, -1, 1, 1e-10L), testing::ExitedWithCode(1),
              ExactText(FatalReport("Root must be bracketed in rtsafe")));
  EXPECT_EXIT(rtsafe(Below, Flat, 0, 0, 0, 0, 1, -1, 1e-10L), testing::ExitedWithCode(1),
              ExactText(FatalReport("Root must be bracketed in rtsafe")));
}

TEST(RtsafeDeathTest, ExhaustedSearchEndsTheProcess) {
  EXPECT_EXIT(rtsafe(Linear, Flat, 0, 0, 0, 0, kExhaustX1, kExhaustX2, 0),
              testing::ExitedWithCode(1),
              ExactText(FatalReport("Maximum number of iterations exceeded in rtsafe")));
}

// ---------------------------------------------------------------------------------------------
// zbrent
// ---------------------------------------------------------------------------------------------

TEST(Zbrent, RootAtAnEndIsReturnedOnTheFirstPass) {
  g_calls.clear();
  EXPECT_TRUE(Identical(zbrent(Linear, 1, 0, 0, 0, 0, 1, 1e-20L), 1));  // f(x2) = 0
  EXPECT_EQ(g_calls.size(), 2u);
  g_calls.clear();
  EXPECT_TRUE(Identical(zbrent(Linear, 1, 0, 0, 0, 1, 3, 1e-20L), 1));  // f(x1) = 0
  EXPECT_EQ(g_calls.size(), 2u);
}

// Values of one strict sign, however small, give the sentinel after two calls and no message.
// 1e-3000 * 1e-2000 underflows even in extended precision, so a sign test by product would miss
// the last two pairs.
TEST(Zbrent, SameStrictSignAtBothPointsGivesMinusOne) {
  struct Points {
    long double x1, x2;
  };
  const Points cases[] = {{3, 3},          {-2, -2},           {1e-300L, 1e-200L},
                          {1e-200L, 1e-300L}, {1e-3000L, 1e-2000L}, {-1e-3000L, -1e-2000L}};
  for (const Points &points : cases) {
    SCOPED_TRACE("x1 = " + Show(points.x1) + ", x2 = " + Show(points.x2));
    g_calls.clear();
    long double result = 0;
    // f(x) = x - p1 with p1 = 0 is the identity: the points are the values.
    const std::string text =
        StderrOf([&] { result = zbrent(Linear, 0, 0, 0, 0, points.x1, points.x2, 0); });
    EXPECT_TRUE(Identical(result, -1.0L));
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(text, "");
  }
}

TEST(Zbrent, StatusFormNamesTheSideOfAnUnbracketedRoot) {
  RootStatus status = RootStatus::kConverged;
  EXPECT_TRUE(Identical(brelvik::zbrent_status(Above, 0, 0, 0, 0, -1, 1, 0, &status), -1.0L));
  EXPECT_EQ(status, RootStatus::kAbove);
  EXPECT_TRUE(Identical(brelvik::zbrent_status(Below, 0, 0, 0, 0, -1, 1, 0, &status), -1.0L));
  EXPECT_EQ(status, RootStatus::kBelow);
}

// The relative tolerance is the double nearest 6.0e-8, widened: 5.99999999999999946379e-8, not
// 6.0e-8 rounded to extended. It shows in the step of length tol1 = 6e-8 |b| that the search
// takes when the interpolated step is shorter. With b0 = 1 + 2827 * 2^-21 (found by a scan of
// [1, 2) on a 2^-21 grid) the two constants give different points b0 + tol1.
TEST(Zbrent, RelativeToleranceIsTheDoubleNearestSixEMinusEight) {
  const long double b0 = 1 + 2827 * 0x1p-21L;
  const long double with_double = b0 + b0 * static_cast<long double>(6.0e-8);
  const long double with_extended = b0 + b0 * 6.0e-8L;
  ASSERT_NE(with_double, with_extended);

  // The root lies one unit in the last place above x2 = b0, so the secant step from b0 is far
  // shorter than tol1 and the third evaluation is at b0 + tol1.
  const long double root = nextafterl(b0, 2);
  g_calls.clear();
  zbrent(Linear, root, 0, 0, 0, b0 + 1, b0, 0);
  ASSERT_GE(g_calls.size(), 3u);
  EXPECT_TRUE(Identical(g_calls[2].x, with_double));
}

// The absolute part of the stopping tolerance is tol / 2, and a bracket of exactly that
// half-width stops the search. x - 0.1 from x1 = 1 to x2 = 0: b = 0 has no relative part, and
// the half-width of [0, 1] is 0.5.
TEST(Zbrent, AbsoluteToleranceIsHalfOfTolAndReachingItStops) {
  g_calls.clear();
  EXPECT_TRUE(Identical(zbrent(Linear, 0.1L, 0, 0, 0, 1, 0, 1.0L), 0));  // 0.5 <= 1.0 / 2
  EXPECT_EQ(g_calls.size(), 2u);
  g_calls.clear();
  zbrent(Linear, 0.1L, 0, 0, 0, 1, 0, 0.8L);  // 0.5 > 0.8 / 2: the search goes on
  EXPECT_GT(g_calls.size(), 2u);
}

// x^3 - 2 on [1, 2]. The first pass has two points and takes the secant step to 8/7; the second
// has three distinct points and takes the inverse quadratic interpolation, the zero of the
// quadratic in f through (f(a), a), (f(b), b), (f(c), c), here in Lagrange's form.
long double CubeLessTwo(long double x, long double p1, long double p2, long double p3, int n) {
  Record('f', x, p1, p2, p3, n);
  return x * x * x - 2;
}

long double InverseQuadraticZero(long double a, long double b, long double c) {
  const long double fa = a * a * a - 2, fb = b * b * b - 2, fc = c * c * c - 2;
  return a * fb * fc / ((fa - fb) * (fa - fc)) + b * fa * fc / ((fb - fa) * (fb - fc)) +
         c * fa * fb / ((fc - fa) * (fc - fb));
}

TEST(Zbrent, SecantFirstThenInverseQuadraticInterpolation) {
  g_calls.clear();
  const long double root = zbrent(CubeLessTwo, 0, 0, 0, 0, 1, 2, 1e-30L);
  EXPECT_TRUE(WithinAbs(root, 1.259921049894873164767210607278228350570L, 1.2e-7L * 1.26L));
  ASSERT_GE(g_calls.size(), 4u);
  // Secant through (1, -1) and (2, 6).
  EXPECT_TRUE(WithinAbs(g_calls[2].x, 8.0L / 7, 4 * brelvik_test::kEps));
  const long double expected = InverseQuadraticZero(1, g_calls[2].x, 2);
  EXPECT_TRUE(WithinAbs(g_calls[3].x, expected, 16 * brelvik_test::kEps));
}

// With a negative tol the working tolerance is negative, so the bracket is never narrow enough,
// and the step function is never 0: all 100 passes run, one evaluation each after the two ends.
constexpr long double kNegativeTol = -1;

TEST(Zbrent, StatusFormReportsExhaustionAfterExactlyOneHundredPasses) {
  g_calls.clear();
  RootStatus status = RootStatus::kConverged;
  const long double root = brelvik::zbrent_status(Step, 0, 0, 0, 0, 1, 2, kNegativeTol, &status);
  EXPECT_EQ(status, RootStatus::kExhausted);
  EXPECT_TRUE(std::isnan(root)) << Show(root);
  EXPECT_EQ(g_calls.size(), 102u);
}

TEST(ZbrentDeathTest, ExhaustedSearchEndsTheProcess) {
  EXPECT_EXIT(zbrent(Step, 0, 0, 0, 0, 1, 2, kNegativeTol), testing::ExitedWithCode(1),
              ExactText(FatalReport("Maximum number of iterations exceeded in zbrent")));
}

}  // namespace
