// The message sink as a host sees it: brelvik_last_message() holds the last line that the
// thread's latest call wrote (exactly the line on stderr, without its line end), "" after a call
// that wrote none, whatever an earlier call left; brelvik_quiet() stops the writing for the
// calling thread only and keeps the message; threads never see each other's messages; the fatal
// report is written even on a quiet thread and leaves its text as the message.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "brelvik.h"
#include "numeric_checks.hpp"

namespace {

using brelvik_test::ExactText;
using brelvik_test::FatalReport;
using brelvik_test::StderrOf;

const double kSample[] = {0.12, 0.57, 0.33, 0.91, 0.05};

// A call that a host makes, and the one line it must leave (empty: it writes nothing).
struct Row {
  const char *name;
  std::function<void()> call;
  const char *line;
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

long double Shifted(long double x, long double p1, long double, long double, int) {
  return x - p1;
}

const Row kRows[] = {
    {"Pval_NaN_lambda", [] { Pval(NAN, 1, 5); }, "brelvik: Pval: lambda is NaN"},
    {"Quant_orig_small_n", [] { Quant_orig(0.05L, 1, 5); },
     "brelvik: Quant_orig: n=5 is below 1000, where the walk starts"},
    {"get_vector_negative", [] { get_vector(-3); }, "Request for -3 long doubles."},
    {"get_ivector_negative", [] { get_ivector(-7); }, "Request for -7 ints detected."},
    // A routine that reaches another exported one: the inner routine's line survives, since only
    // the outermost call clears.
    {"Bands_wrapper_reaches_Bands", [] {
       const double lambda = NAN, s = 1;
       const int n = 3;
       double out[4];
       Bands_wrapper(&lambda, &s, &n, out);
     }, "brelvik: Bands: lambda is NaN"},
    {"Stat_null", [] { Stat(nullptr, 1, 3); }, "brelvik: Stat: u is a null pointer"},
    // Calls that write nothing must leave nothing, whatever was there before.
    {"Pval_valid", [] { Pval(0.3L, 1, 8); }, ""},
    {"Pval_tail_valid", [] { Pval_tail(0.3L, 2, 8); }, ""},
    {"PofS_n_valid", [] { PofS_n(0.3L, 0.05L, 0, 1, 8); }, ""},
    {"Bands_valid", [] { double out[5]; Bands(0.5L, 1, 4, out); }, ""},
    {"Stat_valid", [] { Stat(kSample, 1, 5); }, ""},
    {"Quant_valid", [] { Quant(0.05L, 1, 5); }, ""},
    {"Lambda_start", [] { Lambda_start(1, 0.05L); }, ""},
    {"N_start", [] { N_start(1); }, ""},
    {"brelvik_version", [] { brelvik_version(); }, ""},
    {"brelvik_pvalue", [] { brelvik_pvalue(0.3L, 1, 8, BRELVIK_HIGH, 2, 5); }, ""},
    {"brelvik_statistic", [] { int where; brelvik_statistic(kSample, 5, 1, BRELVIK_LOW, 0, 0, &where); }, ""},
    {"brelvik_band", [] {
       double lower[4], upper[4];
       brelvik_band(0.5L, 1, 4, BRELVIK_TWO_SIDED, 0, 0, lower, upper);
     }, ""},
    {"brelvik_quantile", [] { brelvik_quantile(0.05L, 1, 8, BRELVIK_HIGH, 0, 0); }, ""},
    {"brelvik_quantile_monitored", [] {
       brelvik_quantile_monitored(0.05L, 1, 8, BRELVIK_HIGH, 0, 0, nullptr, nullptr);
     }, ""},
    // A p-value that fails inside the quantile: its one line is the quantile's message.
    {"brelvik_quantile_failed_pvalue", [] { brelvik_quantile(0.05L, 299, 10, 0, 0, 0); },
     "brelvik: brelvik_quantile: a boundary search did not converge (lambda=2.91065e+471, "
     "s=299, n=10)"},
    {"fnKs", [] { fnKs(0.4L, 0, 0.5L, 2, 0); }, ""},
    {"dfnKs", [] { dfnKs(0.4L, 0, 0.5L, 2, 0); }, ""},
    {"zbrent", [] { zbrent(Shifted, 0.3L, 0, 0, 0, 0, 1, 1e-20L); }, ""},
    {"get_vector_and_free", [] { free_vector(get_vector(4), 4); }, ""},
    {"cover_prob", [] {
       const long double lower[4] = {0, 0, 0, 0}, upper[4] = {1, 1, 1, 1};
       cover_prob(3, lower, upper, 0);
     }, ""},
};

class LastMessage : public testing::TestWithParam<Row> {};

// A refused call leaves a stale message first, quietly; the row's call replaces or clears it.
TEST_P(LastMessage, IsTheLineTheCallWroteOrNothing) {
  const Row &row = GetParam();
  brelvik_quiet(1);
  Pval(0.5L, NAN, 5);
  brelvik_quiet(0);
  ASSERT_STREQ(brelvik_last_message(), "brelvik: Pval: s is NaN");
  const std::string said = StderrOf(row.call);
  const std::string line = row.line;
  EXPECT_EQ(said, line.empty() ? "" : line + "\n");
  EXPECT_EQ(brelvik_last_message(), line);
}

INSTANTIATE_TEST_SUITE_P(Sink, LastMessage, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &info) { return info.param.name; });

// Reading the message, or switching quiet, is no call that clears it.
TEST(LastMessage, SurvivesReadingAndSwitching) {
  Pval(NAN, 1, 5);
  const std::string first = brelvik_last_message();
  brelvik_quiet(1);
  brelvik_quiet(0);
  EXPECT_EQ(brelvik_last_message(), first);
  EXPECT_EQ(first, "brelvik: Pval: lambda is NaN");
}

TEST(Quiet, KeepsTheMessageAndWritesNothing) {
  brelvik_quiet(1);
  const std::string said = StderrOf([] { Pval(NAN, 1, 5); });
  const std::string last = brelvik_last_message();
  brelvik_quiet(0);
  EXPECT_EQ(said, "");
  EXPECT_EQ(last, "brelvik: Pval: lambda is NaN");
  EXPECT_EQ(StderrOf([] { Pval(NAN, 1, 5); }), "brelvik: Pval: lambda is NaN\n");
}

// A quiet main thread, and a second thread that is not: each writes and keeps its own.
TEST(Quiet, BelongsToTheCallingThread) {
  brelvik_quiet(1);
  Pval(NAN, 1, 5);
  std::string other_last, other_before;
  const std::string said = StderrOf([&] {
    std::thread other([&] {
      other_before = brelvik_last_message();
      Stat(nullptr, 1, 3);
      other_last = brelvik_last_message();
    });
    other.join();
  });
  const std::string main_last = brelvik_last_message();
  brelvik_quiet(0);
  EXPECT_EQ(other_before, "") << "a thread starts with an empty message";
  EXPECT_EQ(said, "brelvik: Stat: u is a null pointer\n");
  EXPECT_EQ(other_last, "brelvik: Stat: u is a null pointer");
  EXPECT_EQ(main_last, "brelvik: Pval: lambda is NaN");
}

// Many threads failing at once: each ends with its own line, and the lines on stderr are whole.
TEST(LastMessage, ThreadsKeepTheirOwnUnderConcurrency) {
  constexpr int kThreads = 8;
  std::vector<std::string> last(kThreads);
  const std::string said = StderrOf([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &last] {
        for (int k = 0; k < 200; ++k) {
          if (k % 2 == 0) Bands(0.5L, 1, -(t + 1), nullptr);
          else Pval(0.3L, 1, 4);  // clears
        }
        Bands(0.5L, 1, -(t + 1), nullptr);
        last[t] = brelvik_last_message();
      });
    }
    for (std::thread &thread : threads) thread.join();
  });
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(last[t], "brelvik: Bands: n=-" + std::to_string(t + 1) + " is negative");
  }
  size_t lines = 0, start = 0;
  while (start < said.size()) {
    const size_t end = said.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    EXPECT_EQ(said.compare(start, 19, "brelvik: Bands: n=-"), 0) << said.substr(start, end - start);
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, size_t{kThreads} * 101);
}

// The fatal report is written on a quiet thread too, and an exit handler of the host can still
// read its text as the last message.
void PrintLastMessage() { std::fprintf(stderr, "host read: %s\n", brelvik_last_message()); }

TEST(FatalReportDeathTest, IsWrittenWhenQuietAndKeptAsTheMessage) {
  EXPECT_EXIT(
      {
        std::atexit(PrintLastMessage);
        brelvik_quiet(1);
        nrerror("Root must be bracketed in rtsafe");
      },
      testing::ExitedWithCode(1),
      ExactText(FatalReport("Root must be bracketed in rtsafe") +
                "host read: Root must be bracketed in rtsafe\n"));
}

}  // namespace
