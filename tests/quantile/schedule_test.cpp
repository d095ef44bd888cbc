// The schedule of the quantile search, step by step, without running a single root search:
// which sizes are solved, from which table entry each starts, which get the +1 on the start, and
// which entry widens the bracket on the retry.
//
// Every size from the first one to min(n, 100) is solved from the size before; after that the
// expected steps of each row are written out by hand from the stages (jump to n, or to 500 and
// then n, or to 500, each multiple of 1000 and n).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "brelvik.h"
#include "quantile/quantile.hpp"

namespace {

using brelvik::QuantStep;

std::vector<QuantStep> Schedule(int n, int first, bool increment) {
  std::vector<QuantStep> steps;
  QuantStep step;
  for (int index = 0; brelvik::quant_step(n, first, increment, index, &step); ++index) {
    steps.push_back(step);
  }
  return steps;
}

std::string Describe(const QuantStep &step) {
  return "{size " + std::to_string(step.size) + ", start " + std::to_string(step.start) +
         (step.increment ? " + 1" : "") + ", retry " + std::to_string(step.retry) + ", stage " +
         std::to_string(step.stage) + "}";
}

testing::AssertionResult SameStep(const QuantStep &got, const QuantStep &expected) {
  if (got.size == expected.size && got.start == expected.start &&
      got.increment == expected.increment && got.retry == expected.retry &&
      got.stage == expected.stage) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << Describe(got) << ", expected " << Describe(expected);
}

struct ScheduleCase {
  int n;
  int first;       // N_start(s)
  bool increment;  // s <= 1
  std::vector<QuantStep> after_small;  // the steps after the one-by-one stage
  const char *how;
};

class QuantSchedule : public testing::TestWithParam<ScheduleCase> {};

TEST_P(QuantSchedule, StepsAreTheStages) {
  const ScheduleCase c = GetParam();
  const std::vector<QuantStep> steps = Schedule(c.n, c.first, c.increment);
  const int last_small = c.n < 100 ? c.n : 100;
  const size_t small = last_small >= c.first ? static_cast<size_t>(last_small - c.first + 1) : 0;
  ASSERT_EQ(steps.size(), small + c.after_small.size()) << c.how;
  for (size_t i = 0; i < small; ++i) {
    const int m = c.first + static_cast<int>(i);
    // The +1 goes to sizes up to 15 only, and only when s <= 1.
    EXPECT_TRUE(SameStep(steps[i], {m, m - 1, c.increment && m <= 15, m - 1, 1}))
        << c.how << ": step " << i;
  }
  for (size_t i = 0; i < c.after_small.size(); ++i) {
    EXPECT_TRUE(SameStep(steps[small + i], c.after_small[i])) << c.how << ": step " << small + i;
  }
}

// s = 1 and s = 0.5 get the +1 on sizes up to 15 (first size 2 and 3); s = 2 does not.
INSTANTIATE_TEST_SUITE_P(
    Stages, QuantSchedule,
    testing::Values(
        ScheduleCase{1, 2, true, {}, "n = N - 1 (s = 1): the seed itself, no step"},
        ScheduleCase{2, 3, true, {}, "n = N - 1 (s = 0.5): the seed itself, no step"},
        ScheduleCase{0, 2, false, {}, "below the seed: no step"},
        ScheduleCase{2, 2, true, {}, "n = N (s = 1): one step, from the seed + 1"},
        ScheduleCase{2, 2, false, {}, "n = N (s = 2): one step, from the seed"},
        ScheduleCase{3, 3, true, {}, "n = N (s = 0.5): one step, from the seed + 1"},
        ScheduleCase{16, 2, true, {}, "size 16 is the first without the +1"},
        ScheduleCase{100, 2, true, {}, "n = 100: every size from N, nothing after"},
        ScheduleCase{100, 3, false, {}, "n = 100, first size 3 without the +1 (s NaN)"},
        ScheduleCase{101, 2, false, {{101, 100, false, 100, 2}}, "n = 101: jump from T[100]"},
        ScheduleCase{500, 3, true, {{500, 100, false, 100, 2}}, "n = 500: jump from T[100]"},
        ScheduleCase{501, 2, true, {{500, 100, false, 100, 3}, {501, 500, false, 500, 4}},
                     "n = 501: 500 from T[100], then 501 from T[500]"},
        ScheduleCase{1000, 2, false, {{500, 100, false, 100, 3}, {1000, 500, false, 500, 4}},
                     "n = 1000: 500, then 1000 from T[500]"},
        ScheduleCase{1001, 2, true,
                     {{500, 100, false, 100, 3},
                      {1000, 500, false, 500, 5},
                      {1001, 1000, false, 500, 6}},
                     "n = 1001: 500, 1000, then 1001 from T[1000] with retry T[1000] + T[500]"},
        ScheduleCase{2500, 3, true,
                     {{500, 100, false, 100, 3},
                      {1000, 500, false, 500, 5},
                      {2000, 1000, false, 1000, 5},
                      {2500, 2000, false, 500, 6}},
                     "n = 2500: 500, 1000, 2000, then 2500 from T[2000], retry T[2000] + T[500]"},
        ScheduleCase{3000, 2, false,
                     {{500, 100, false, 100, 3},
                      {1000, 500, false, 500, 5},
                      {2000, 1000, false, 1000, 5},
                      {3000, 2000, false, 2000, 5},
                      {3000, 3000, false, 500, 6}},
                     "n = 3000: up to 3000, then 3000 again from its own first result"}),
    [](const testing::TestParamInfo<ScheduleCase> &info) {
      return "n" + std::to_string(info.param.n) + "_first" +
             std::to_string(info.param.first) + (info.param.increment ? "_inc" : "");
    });

struct CountCase {
  int n;
  int first;
};

class QuantScheduleLarge : public testing::TestWithParam<CountCase> {};

// For n > 1000 the search makes 103 - N + floor(n/1000) solve steps, ends on size n, and every
// step starts from (and retries with) an entry filed before it: the seed N - 1 or an earlier
// step's size. Walks the schedule up to the largest n the search accepts.
TEST_P(QuantScheduleLarge, CountAndOrderOfFiling) {
  const CountCase c = GetParam();
  const std::vector<QuantStep> steps = Schedule(c.n, c.first, true);
  EXPECT_EQ(static_cast<long>(steps.size()), 103L - c.first + c.n / 1000) << "n=" << c.n;
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back().size, c.n);
  // Sizes never decrease, so the entries filed so far stay sorted.
  std::vector<int> filed{c.first - 1};
  for (const QuantStep &step : steps) {
    ASSERT_TRUE(std::binary_search(filed.begin(), filed.end(), step.start) &&
                std::binary_search(filed.begin(), filed.end(), step.retry))
        << "n=" << c.n << ": " << Describe(step) << " reads an entry not yet filed";
    ASSERT_GE(step.size, filed.back()) << "n=" << c.n << ": " << Describe(step);
    filed.push_back(step.size);
  }
  QuantStep past;
  EXPECT_FALSE(brelvik::quant_step(c.n, c.first, true, static_cast<int>(steps.size()) + 1, &past));
}

INSTANTIATE_TEST_SUITE_P(Counts, QuantScheduleLarge,
                         testing::Values(CountCase{1001, 2}, CountCase{1001, 3},
                                         CountCase{1999, 2}, CountCase{2000, 3},
                                         CountCase{2500, 2}, CountCase{3000, 3},
                                         CountCase{9999, 2}, CountCase{10000, 2},
                                         CountCase{123456, 3}, CountCase{INT_MAX - 1, 2}));

}  // namespace
