// Concurrent use: the library keeps no state, so a call made while seven others run on other
// threads must give the same bits as the same call made alone. Each call of a mixed list (every
// profile of the boundary computation, the closed forms and the root search, the crossing
// probability on shared read-only vectors, small quantile searches (with a progress callback
// writing into each call's own storage too), the statistic of shared read-only samples, the
// p-value from its crossing terms, and a few calls with bad input that write messages) is first
// made alone; then 8 threads, released together, make all
// of them several times, each thread in its own order, and compare every result bit for bit.
// The messages written meanwhile must be whole lines, each one a message of the lone run.
//
// Run under ThreadSanitizer as well, where a data race is reported even if the results agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <latch>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brelvik.h"
#include "guard.hpp"

namespace {

using brelvik_test::SameBits;

constexpr int kThreads = 8;
constexpr int kRounds = 3;

struct Call {
  std::string name;
  std::function<std::vector<long double>()> run;
};

// Boundary vectors for cover_prob, shared by every thread and never written: a band of
// half-width 0.15 around i/n, entries 1 ... n.
struct SharedBand {
  explicit SharedBand(int n) : n(n), lower(n + 1), upper(n + 1) {
    for (int i = 1; i <= n; ++i) {
      const long double centre = (i - 0.5L) / n;
      lower[i] = std::max(0.0L, centre - 0.15L);
      upper[i] = std::min(1.0L, centre + 0.15L);
    }
  }
  int n;
  std::vector<long double> lower, upper;
};

// Samples for Stat, shared by every thread and never written.
std::vector<std::vector<double>> shared_samples() {
  std::vector<std::vector<double>> samples{{0.5}, {0.3, 0.3, 0.8}, {0.0, 0.4, 0.9}};
  for (const int n : {7, 40}) {
    std::vector<double> u;
    for (int i = 0; i < n; ++i) u.push_back(std::fmod(0.6180339887498949 * (i + 1), 1.0));
    samples.push_back(u);
    std::sort(u.begin(), u.end());
    samples.push_back(u);
  }
  return samples;
}

// A progress callback that appends the stage and the size of each step to the caller's vector.
void record_step(void *ctx, int stage, int size) {
  auto *seen = static_cast<std::vector<long double> *>(ctx);
  seen->push_back(stage);
  seen->push_back(size);
}

std::vector<Call> mixed_calls(const std::vector<SharedBand> &bands,
                              const std::vector<std::vector<double>> &samples) {
  std::vector<Call> calls;
  auto add = [&](std::string name, std::function<std::vector<long double>()> run) {
    calls.push_back({std::move(name), std::move(run)});
  };
  const long double kIndices[] = {2, -1, 0.5L, 1, 0, 1.5L, 0.3L, 3, -0.5L};
  const long double kLambdas[] = {0.05L, 0.3L, 1.2L};
  const int kSizes[] = {1, 7, 40};
  for (const long double s : kIndices) {
    for (const long double lambda : kLambdas) {
      for (const int n : kSizes) {
        std::ostringstream tag;
        tag << "(" << static_cast<double>(lambda) << ", " << static_cast<double>(s) << ", " << n << ")";
        add("Pval" + tag.str(), [=] { return std::vector<long double>{Pval(lambda, static_cast<double>(s), n)}; });
        add("PofS_n" + tag.str(), [=] { return std::vector<long double>{PofS_n(lambda, 0.1L, 0, s, n)}; });
        add("Bands" + tag.str(), [=] {
          std::vector<double> out(n + 1, 0);
          Bands(lambda, s, n, out.data());
          return std::vector<long double>(out.begin() + 1, out.end());
        });
      }
    }
    for (const int n : {3, 8}) {
      add("Quant(0.05, " + std::to_string(static_cast<double>(s)) + ", " + std::to_string(n) + ")",
          [=] { return std::vector<long double>{Quant(0.05L, s, n)}; });
    }
  }
  for (const SharedBand &band : bands) {
    add("cover_prob(" + std::to_string(band.n) + ")", [&band] {
      return std::vector<long double>{cover_prob(band.n, band.lower.data(), band.upper.data(), 0)};
    });
  }
  // Bad input: NaN with a message, written from every thread at once.
  add("Pval(NaN)", [] { return std::vector<long double>{Pval(std::numeric_limits<long double>::quiet_NaN(), 1, 5)}; });
  add("Quant(alpha=2)", [] { return std::vector<long double>{Quant(2, 1, 5)}; });
  add("Bands(n=-1)", [] {
    double out[2] = {0, 0};
    Bands(0.3L, 1, -1, out);
    return std::vector<long double>{out[0], out[1]};
  });
  // Stat on samples shared by every thread and never written: a few of each size, unsorted and
  // sorted, with a tie and a value at 0 among them. Stat sorts a copy of its own.
  for (const std::vector<double> &u : samples) {
    for (const long double s : kIndices) {
      add("Stat(" + std::to_string(u.size()) + " values, " + std::to_string(static_cast<double>(s)) + ")",
          [&u, s] { return std::vector<long double>{Stat(u.data(), s, static_cast<int>(u.size()))}; });
    }
  }
  // Pval_tail, in the ordinary range and far in the tail.
  for (const long double s : kIndices) {
    for (const int n : kSizes) {
      for (const long double lambda : {0.3L, 4.0L}) {
        std::ostringstream tag;
        tag << "Pval_tail(" << static_cast<double>(lambda) << ", " << static_cast<double>(s) << ", " << n << ")";
        add(tag.str(), [=] { return std::vector<long double>{Pval_tail(lambda, static_cast<double>(s), n)}; });
      }
    }
  }
  // Quant_monitored with a callback that writes into storage of the call's own: the steps it
  // saw come back with the result, so they are compared bit for bit too.
  for (const long double s : {1.0L, 0.5L, -1.0L}) {
    add("Quant_monitored(0.05, " + std::to_string(static_cast<double>(s)) + ", 12)", [s] {
      std::vector<long double> seen;
      const long double q = Quant_monitored(0.05L, s, 12, record_step, &seen);
      seen.insert(seen.begin(), q);
      return seen;
    });
  }
  add("Stat(NaN value)", [] {
    const double u[] = {0.2, std::numeric_limits<double>::quiet_NaN()};
    return std::vector<long double>{Stat(u, 1, 2)};
  });
  add("Pval_tail(n=-1)", [] { return std::vector<long double>{Pval_tail(0.3L, 1, -1)}; });
  return calls;
}

bool same_results(const std::vector<long double> &a, const std::vector<long double> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameBits(a[i], b[i])) return false;
  }
  return true;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Concurrency, EveryCallGivesTheBitsItGivesAlone) {
  const std::vector<SharedBand> bands{SharedBand(5), SharedBand(30), SharedBand(60)};
  const std::vector<std::vector<double>> samples = shared_samples();
  const std::vector<Call> calls = mixed_calls(bands, samples);

  testing::internal::CaptureStderr();
  std::vector<std::vector<long double>> alone;
  for (const Call &call : calls) alone.push_back(call.run());
  const std::vector<std::string> lone_messages = lines_of(testing::internal::GetCapturedStderr());
  ASSERT_FALSE(lone_messages.empty()) << "the bad-input calls wrote nothing";

  std::atomic<int> mismatches{0};
  std::mutex first_mutex;
  std::string first_mismatch;
  std::latch start(kThreads);
  auto worker = [&](int id) {
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
      for (size_t k = 0; k < calls.size(); ++k) {
        // Each thread walks the list from its own place and in its own direction.
        const size_t at = (id % 2 == 0) ? (k + id * calls.size() / kThreads) % calls.size()
                                        : calls.size() - 1 - (k + id * 7) % calls.size();
        if (!same_results(calls[at].run(), alone[at])) {
          if (mismatches.fetch_add(1) == 0) {
            const std::lock_guard<std::mutex> lock(first_mutex);
            first_mismatch = calls[at].name + " on thread " + std::to_string(id);
          }
        }
      }
    }
  };

  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int id = 0; id < kThreads; ++id) threads.emplace_back(worker, id);
  for (std::thread &t : threads) t.join();
  const std::vector<std::string> messages = lines_of(testing::internal::GetCapturedStderr());

  EXPECT_EQ(mismatches.load(), 0) << "first: " << first_mismatch;

  // Each line whole and one of the lone run's, each as often as there were calls behind it.
  std::map<std::string, int> expected, seen;
  for (const std::string &line : lone_messages) expected[line] += kThreads * kRounds;
  for (const std::string &line : messages) ++seen[line];
  EXPECT_EQ(seen, expected);
}

}  // namespace
