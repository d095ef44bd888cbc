// The band output: Bands writes b_1 ... b_n, rounded to double, to out[1] ... out[n] and
// touches nothing else; Bands_wrapper is Bands on widened doubles; no work vector, nothing
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "distribution/distribution.hpp"
#include "address_space_limit.hpp"
#include "numeric_checks.hpp"

namespace {

using brelvik_test::SameBits;
using brelvik_test::Show;

// A value no band contains, in every entry that must stay untouched.
constexpr double kSentinel = -777.25;
// Entries past n + 1 that are watched as well.
constexpr int kGuardEntries = 64;

std::vector<double> SentinelOutput(int n) {
  return std::vector<double>(std::max(n, 0) + 2 + kGuardEntries, kSentinel);
}

// Every entry of out outside 1 ... n still holds the sentinel.
testing::AssertionResult OnlyEntriesOneToNWritten(const std::vector<double> &out, int n) {
  for (size_t i = 0; i < out.size(); ++i) {
    const bool inside = static_cast<int>(i) >= 1 && static_cast<int>(i) <= n;
    if (!inside && !SameBits(out[i], kSentinel)) {
      return testing::AssertionFailure() << "entry " << i << " was written: " << Show(out[i]);
    }
    if (inside && SameBits(out[i], kSentinel)) {
      return testing::AssertionFailure() << "entry " << i << " was not written";
    }
  }
  return testing::AssertionSuccess();
}

std::string Describe(long double lambda, long double s, int n) {
  return "lambda = " + Show(lambda) + ", s = " + Show(s) + ", n = " + std::to_string(n);
}

// s = -1, lambda = 1/2, n = 10: b_j = u + sqrt(u (1 - u)) up to u = 1/2, where K_-1(u, 1) =
// (1 - u)/(2u) reaches lambda, and 1 from there on; b_1 = b_2. Each value rounded to double.
TEST(BandsOutput, WorkedExampleChiSquareReverse) {
  const long double band[] = {0.4L, 0.4L, 0.6L, 0.3L + sqrtl(0.21L), 0.4L + sqrtl(0.24L),
                              1,    1,    1,    1,                   1};
  std::vector<double> out = SentinelOutput(10);
  Bands(0.5L, -1, 10, out.data());
  ASSERT_TRUE(OnlyEntriesOneToNWritten(out, 10));
  for (int j = 1; j <= 10; ++j) {
    const double expected = static_cast<double>(band[j - 1]);
    EXPECT_TRUE(SameBits(out[j], expected))
        << "out[" << j << "] = " << Show(out[j]) << ", expected " << Show(expected);
  }
}

// Each written value is the extended boundary rounded to double, entries set to 1 come out as
// exactly 1.0, nothing outside 1 ... n is touched, and a second call writes the same.
TEST(BandsOutput, WritesExtendedBoundariesRoundedToDouble) {
  for (const long double s : {1.0L, 2.0L, -1.0L, 0.5L, 0.0L, 0.3L, 1.5L, -2.0L}) {
    for (const int n : {1, 2, 9, 50}) {
      for (const long double lambda : {0.0L, 0.05L, 0.5L, 7.0L}) {
        std::vector<long double> upper(n + 2);
        ASSERT_TRUE(brelvik::upper_bounds(lambda, s, n, upper.data(), brelvik::Profile::kBands));
        const int count = brelvik::trivial_count(lambda, s, n, brelvik::Profile::kBands);
        std::vector<double> out = SentinelOutput(n), again = SentinelOutput(n);
        Bands(lambda, s, n, out.data());
        Bands(lambda, s, n, again.data());
        ASSERT_TRUE(OnlyEntriesOneToNWritten(out, n)) << Describe(lambda, s, n);
        for (int j = 1; j <= n; ++j) {
          EXPECT_TRUE(SameBits(out[j], static_cast<double>(upper[j])))
              << "out[" << j << "], " << Describe(lambda, s, n);
          if (j > n - count) {
            EXPECT_EQ(out[j], 1.0) << "out[" << j << "], " << Describe(lambda, s, n);
          }
          EXPECT_TRUE(SameBits(out[j], again[j])) << "second call, out[" << j << "]";
        }
      }
    }
  }
}

// Bands_wrapper widens *lambda and *s and passes out on: the same output as Bands.
TEST(BandsOutput, WrapperEqualsBandsOnWidenedArguments) {
  for (const double s : {1.0, 2.0, -1.0, 0.5, 0.1 + 0.2}) {
    for (const int n : {1, 6, 33}) {
      for (const double lambda : {0.05, 1.0 / 3, 0.8}) {
        std::vector<double> direct = SentinelOutput(n), wrapped = SentinelOutput(n);
        Bands(lambda, s, n, direct.data());
        Bands_wrapper(&lambda, &s, &n, wrapped.data());
        for (size_t i = 0; i < direct.size(); ++i) {
          EXPECT_TRUE(SameBits(direct[i], wrapped[i]))
              << "entry " << i << ", " << Describe(lambda, s, n);
        }
      }
    }
  }
}

// n = 1 with s < 1: the supremum is empty, so U_(1) is unconstrained: b_1 = 1.
TEST(BandsOutput, SingleObservationBelowOneIsUnconstrained) {
  for (const long double s : {0.5L, -1.0L, 0.0L, 0.7L}) {
    std::vector<double> out = SentinelOutput(1);
    Bands(0.2L, s, 1, out.data());
    ASSERT_TRUE(OnlyEntriesOneToNWritten(out, 1));
    EXPECT_EQ(out[1], 1.0) << "s = " << Show(s);
  }
}

// ---------------------------------------------------------------------------------------------
// Bad input (a message naming the routine and nothing written) is in the bad-input table,
// tests/reliability/bad_input_test.cpp.

// No work vector: the allocator's line, then the line "Not enough memory to handle n=%d", and
// nothing written. The child of the death test caps its address space so that
// the request for n + 2 = 10^7 + 2 extended reals (160 MB) really fails.
TEST(BandsOutOfMemoryDeathTest, ReportsAndWritesNothing) {
  EXPECT_EXIT(
      {
        std::vector<double> out = SentinelOutput(4);
        if (!brelvik_test::LimitAddressSpace(32 << 20)) std::exit(2);
        Bands(0.3L, 2, 10000000, out.data());
        std::exit(OnlyEntriesOneToNWritten(out, 0) ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      brelvik_test::ExactText("Can't obtain 10000002 long doubles.\n"
                              "Not enough memory to handle n=10000000\n"));
}

}  // namespace
