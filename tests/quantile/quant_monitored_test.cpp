// Quant_monitored: the same search as Quant, bit for bit, reporting each solve step of the
// schedule (stage, sample size) before it runs. Refused input (a message under its own name and
// no call back) is in the bad-input table, tests/reliability/bad_input_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "bits_and_bands.hpp"
#include "brelvik.h"

namespace {

using Steps = std::vector<std::pair<int, int>>;  // (stage, size) in the order reported

void record(void *ctx, int stage, int size) {
  static_cast<Steps *>(ctx)->emplace_back(stage, size);
}

// Stage 1 solves first ... last one by one.
Steps one_by_one(int first, int last) {
  Steps steps;
  for (int m = first; m <= last; ++m) steps.emplace_back(1, m);
  return steps;
}

Steps operator+(Steps a, const Steps &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct MonitoredCase {
  long double alpha, s;
  int n;
  Steps expected;  // from the schedule's table: stages, sizes and their order
  const char *what;
};

void PrintTo(const MonitoredCase &c, std::ostream *os) { *os << c.what; }

class QuantMonitored : public testing::TestWithParam<MonitoredCase> {};

TEST_P(QuantMonitored, EqualsQuantAndReportsTheSchedule) {
  const MonitoredCase &c = GetParam();
  Steps seen;
  const long double monitored = Quant_monitored(c.alpha, c.s, c.n, record, &seen);
  const long double plain = Quant(c.alpha, c.s, c.n);
  ASSERT_FALSE(std::isnan(plain));
  EXPECT_TRUE(brelvik_test::SameBits(monitored, plain))
      << testing::PrintToString(static_cast<double>(monitored)) << " vs "
      << testing::PrintToString(static_cast<double>(plain));
  EXPECT_EQ(seen, c.expected);
  EXPECT_EQ(Quant_monitored(c.alpha, c.s, c.n, nullptr, nullptr), plain);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuantMonitored,
    testing::Values(
        MonitoredCase{0.05L, 1, 1, {}, "s >= 1, n = 1: the starting value, no solve"},
        MonitoredCase{0.05L, 0.5L, 2, {}, "s < 1, n = 2: the starting value, no solve"},
        MonitoredCase{0.05L, 0.5L, 3, {{1, 3}}, "s < 1 starts at size 3"},
        MonitoredCase{0.1L, 2, 40, one_by_one(2, 40), "stage 1 only"},
        MonitoredCase{0.05L, 0.5L, 150, one_by_one(3, 100) + Steps{{2, 150}},
                      "101 <= n <= 500: n from size 100"},
        MonitoredCase{0.05L, -1, 600, one_by_one(3, 100) + Steps{{3, 500}, {4, 600}},
                      "501 <= n <= 1000: 500, then n"},
        MonitoredCase{0.01L, 1, 2000,
                      one_by_one(2, 100) + Steps{{3, 500}, {5, 1000}, {5, 2000}, {6, 2000}},
                      "a multiple of 1000 is solved twice, the second time from itself"}));

}  // namespace
