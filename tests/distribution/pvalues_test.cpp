// brelvik_pvalues against the single calls it stands for: every out[k] the bits of
// brelvik_pvalue(lambda[k], s[k], n[k], side, first, last) rounded to double, on 1, 2, 3, 5 and
// 8 threads and on every core, for batches that mix s, n and forms with refused items in the
// middle; the result code; the messages (each refused item's, naming it, in the order of the
// items whatever the thread count); the refusals of the whole call; count = 0; and failures of
// the computation itself (storage refused under a capped address space) that leave the other
// items computed and report in item order; the progress calls of the monitored batch; and
// interrupts.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "address_space_limit.hpp"
#include "brelvik.h"
#include "numeric_checks.hpp"

namespace {

using brelvik_test::Identical;
using brelvik_test::SameBits;
using brelvik_test::StderrOf;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Items {
  std::vector<double> lambda, s;
  std::vector<int> n;
  void add(double l, double si, int ni) {
    lambda.push_back(l);
    s.push_back(si);
    n.push_back(ni);
  }
  int count() const { return static_cast<int>(n.size()); }
};

// Sizes from 1 to 600 for five s and two levels (lambda = c / n, p-values from about 0.5 down
// to 1e-5), the exact boundary values lambda = 0 (p-value 1), lambda < 0 and n = 0, and
// refused items: NaN lambda, infinite s, negative n. Shuffled, so that the refused items and
// the largest n fall in the middle of the batch and the order of the items is not that of n.
Items MixedBatch() {
  Items items;
  for (const double s : {-1.0, 0.0, 0.5, 1.0, 2.0}) {
    for (const int n : {1, 3, 20, 150, 600}) {
      for (const double c : {1.5, 6.0}) items.add(c / n, s, n);
    }
  }
  items.add(0.0, 1.0, 40);
  items.add(-0.25, 2.0, 40);
  items.add(0.5, 1.0, 0);
  items.add(kNaN, 1.0, 10);
  items.add(0.1, kInf, 10);
  items.add(0.1, 1.0, -3);
  std::mt19937 shuffle(20261224);
  for (int k = items.count() - 1; k > 0; --k) {
    const int j = std::uniform_int_distribution<int>(0, k)(shuffle);
    std::swap(items.lambda[k], items.lambda[j]);
    std::swap(items.s[k], items.s[j]);
    std::swap(items.n[k], items.n[j]);
  }
  return items;
}

struct Form {
  int side, first, last;
  const char *name;
};

// The two-sided full form; the high form; the low form from the second order statistic (n = 1
// refused: first = 2 > n); the high form over the first three (n = 1 and n = 0 refused:
// last = 3 > n).
const Form kForms[] = {{BRELVIK_TWO_SIDED, 0, 0, "two_sided"},
                       {BRELVIK_HIGH, 0, 0, "high"},
                       {BRELVIK_LOW, 2, 0, "low_from_2"},
                       {BRELVIK_HIGH, 1, 3, "high_1_3"}};

// What the single calls give, and the messages that the batch must write for them: the single
// call's text with the routine named as the batch's item.
struct Expected {
  std::vector<double> out;
  int status = 0;
  std::string messages;
};

Expected SingleCalls(const Items &items, const Form &form) {
  Expected e;
  for (int k = 0; k < items.count(); ++k) {
    long double p = 0;
    const std::string text = StderrOf([&] {
      p = brelvik_pvalue(items.lambda[k], items.s[k], items.n[k], form.side, form.first,
                         form.last);
    });
    e.out.push_back(static_cast<double>(p));
    if (std::isnan(p)) e.status = -1;
    if (!text.empty()) e.messages += "item " + std::to_string(k) + ": " + text;
  }
  return e;
}

class PvaluesBatch : public testing::TestWithParam<std::tuple<Form, int>> {
 protected:
  static const Items &items() {
    static const Items batch = MixedBatch();
    return batch;
  }
  static const Expected &expected(const Form &form) {
    static std::map<std::string, Expected> cache;
    auto it = cache.find(form.name);
    if (it == cache.end()) it = cache.emplace(form.name, SingleCalls(items(), form)).first;
    return it->second;
  }
};

TEST_P(PvaluesBatch, EqualsTheSingleCallsBitForBitWithTheirMessagesInItemOrder) {
  const auto [form, threads] = GetParam();
  const Items &in = items();
  const Expected &want = expected(form);
  std::vector<double> out(in.count(), -7.0);
  int status = 1;
  const std::string messages = StderrOf([&] {
    status = brelvik_pvalues(in.count(), in.lambda.data(), in.s.data(), in.n.data(), form.side,
                             form.first, form.last, threads, out.data());
  });
  EXPECT_EQ(status, want.status);
  EXPECT_EQ(messages, want.messages);
  int refused = 0;
  for (int k = 0; k < in.count(); ++k) {
    EXPECT_TRUE(Identical(out[k], want.out[k]))
        << "item " << k << " (lambda " << in.lambda[k] << ", s " << in.s[k] << ", n " << in.n[k]
        << "): " << out[k] << " against " << want.out[k];
    refused += std::isnan(want.out[k]);
  }
  // Every form refuses the three bad items at least, and the batch computes real values too.
  EXPECT_GE(refused, 3);
  EXPECT_LT(refused, in.count() / 2);
}

INSTANTIATE_TEST_SUITE_P(
    FormsAndThreads, PvaluesBatch,
    testing::Combine(testing::ValuesIn(kForms), testing::Values(1, 2, 3, 5, 8, 0)),
    [](const testing::TestParamInfo<std::tuple<Form, int>> &info) {
      return std::string(std::get<0>(info.param).name) + "_threads" +
             std::to_string(std::get<1>(info.param));
    });

// More threads than items, and a batch of one large item: the same bits as the single call.
TEST(PvaluesBatchShapes, MoreThreadsThanItemsAndASingleItem) {
  const double lambda[3] = {0.004, 0.03, 0.2};
  const double s[3] = {1.0, 2.0, 0.5};
  const int n[3] = {2000, 100, 7};
  for (const int threads : {1, 3, 64}) {
    double out[3] = {-1, -1, -1};
    ASSERT_EQ(brelvik_pvalues(3, lambda, s, n, BRELVIK_TWO_SIDED, 0, 0, threads, out), 0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(Identical(out[k], static_cast<double>(brelvik_pvalue(
                                        lambda[k], s[k], n[k], BRELVIK_TWO_SIDED, 0, 0))))
          << "item " << k << ", " << threads << " threads";
    }
    double one = -1;
    ASSERT_EQ(brelvik_pvalues(1, lambda, s, n, BRELVIK_HIGH, 0, 0, threads, &one), 0);
    EXPECT_TRUE(Identical(
        one, static_cast<double>(brelvik_pvalue(lambda[0], s[0], n[0], BRELVIK_HIGH, 0, 0))));
  }
}

// An item large enough to hold up the batch on one thread runs first on all the threads inside
// its band and walk (n = 12000 >= kTeamFrom, and far more than a T-th of the batch's cost): the
// same bits as the single calls, for every thread count, and so are the small items around it.
TEST(PvaluesBatchShapes, ALargeItemSharesItsThreads) {
  const double lambda[4] = {0.03, 5.3 / 12000, 0.5, 0.01};
  const double s[4] = {1.0, 1.0, 2.0, 0.5};
  const int n[4] = {300, 12000, 9, 900};
  double single[4];
  for (int k = 0; k < 4; ++k) {
    single[k] = static_cast<double>(brelvik_pvalue(lambda[k], s[k], n[k], BRELVIK_HIGH, 0, 0));
  }
  for (const int threads : {2, 5, 8}) {
    double out[4] = {-1, -1, -1, -1};
    ASSERT_EQ(brelvik_pvalues(4, lambda, s, n, BRELVIK_HIGH, 0, 0, threads, out), 0);
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(Identical(out[k], single[k])) << "item " << k << ", " << threads << " threads";
    }
  }
}

// The messages of refused items reach the calling thread, whichever thread computed the item:
// its last message is the batch's last line, and a quiet calling thread writes nothing, however
// many threads the batch starts; the next call clears the message.
TEST(PvaluesBatchMessages, ReachTheCallersLastMessageAndObeyItsQuiet) {
  const double lambda[5] = {0.2, 0.1, 0.3, 0.05, 0.4};
  const double s[5] = {1, 1, 2, 1, 1};
  const int n[5] = {10, 40, -4, 60, 20};
  for (const int threads : {1, 3}) {
    double out[5];
    brelvik_quiet(1);
    const std::string text = StderrOf([&] {
      EXPECT_EQ(brelvik_pvalues(5, lambda, s, n, BRELVIK_TWO_SIDED, 0, 30, threads, out), -1);
    });
    brelvik_quiet(0);
    EXPECT_EQ(text, "");
    // Items 0 and 4 (last = 30 above n = 10 and 20) and item 2 (n = -4) are refused; item 4's
    // line is the last.
    EXPECT_STREQ(brelvik_last_message(),
                 "item 4: brelvik: brelvik_pvalue: first=0, last=30: the range must satisfy 1 <= "
                 "first <= last <= n=20 (0: 1 and n)");
    // Every line of the call, in item order: the batch's log keeps all three.
    EXPECT_STREQ(brelvik_messages(),
                 "item 0: brelvik: brelvik_pvalue: first=0, last=30: the range must satisfy 1 <= "
                 "first <= last <= n=10 (0: 1 and n)\n"
                 "item 2: brelvik: brelvik_pvalue: n=-4 is negative\n"
                 "item 4: brelvik: brelvik_pvalue: first=0, last=30: the range must satisfy 1 <= "
                 "first <= last <= n=20 (0: 1 and n)\n");
    EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[2]) && std::isnan(out[4]));
    EXPECT_FALSE(std::isnan(out[1]) || std::isnan(out[3]));
    EXPECT_EQ(brelvik_pvalues(1, lambda, s, n, BRELVIK_TWO_SIDED, 0, 0, threads, out), 0);
    EXPECT_STREQ(brelvik_last_message(), "");
    EXPECT_STREQ(brelvik_messages(), "");
  }
}

// count = 0 reads and writes nothing, NULL pointers included, and says nothing.
TEST(PvaluesBatchShapes, NoItems) {
  double out = -1;
  const double lambda = 0.1, s = 1;
  const int n = 5;
  int status = 1;
  EXPECT_EQ(StderrOf([&] { status = brelvik_pvalues(0, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr); }),
            "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(StderrOf([&] { status = brelvik_pvalues(0, &lambda, &s, &n, 0, 0, 0, 4, &out); }), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, -1);
}

// Refusals of the whole call: one message, -1, and out all NaN (or untouched when it cannot be
// written).
struct CallRefusal {
  int count;
  bool lambda, s, n, out;
  int side, threads;
  bool out_nan;  // every out[k] NaN; otherwise untouched
  const char *message;
};

class PvaluesBatchRefusal : public testing::TestWithParam<CallRefusal> {};

TEST_P(PvaluesBatchRefusal, OneMessageAndNoValue) {
  const CallRefusal c = GetParam();
  const double lambda[2] = {0.1, 0.2}, s[2] = {1, 2};
  const int n[2] = {10, 20};
  double out[2] = {-1, -1};
  int status = 1;
  const std::string text = StderrOf([&] {
    status = brelvik_pvalues(c.count, c.lambda ? lambda : nullptr, c.s ? s : nullptr,
                             c.n ? n : nullptr, c.side, 0, 0, c.threads, c.out ? out : nullptr);
  });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(text, std::string(c.message) + "\n");
  for (const double v : out) {
    if (c.out_nan) {
      EXPECT_TRUE(std::isnan(v));
    } else {
      EXPECT_EQ(v, -1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PvaluesBatchRefusal,
    testing::Values(
        CallRefusal{-1, true, true, true, true, 0, 1, false,
                    "brelvik: brelvik_pvalues: count=-1 is negative"},
        CallRefusal{2, true, true, true, false, 0, 1, false, "brelvik: brelvik_pvalues: out is NULL"},
        CallRefusal{2, false, true, true, true, 0, 1, true,
                    "brelvik: brelvik_pvalues: lambda is NULL"},
        CallRefusal{2, true, false, true, true, 0, 1, true, "brelvik: brelvik_pvalues: s is NULL"},
        CallRefusal{2, true, true, false, true, 0, 1, true, "brelvik: brelvik_pvalues: n is NULL"},
        CallRefusal{2, true, true, true, true, 0, -2, true,
                    "brelvik: brelvik_pvalues: threads=-2 is negative (0: every core)"},
        CallRefusal{2, true, true, true, true, 2, 1, true,
                    "brelvik: brelvik_pvalues: side=2 is not BRELVIK_LOW (-1), BRELVIK_TWO_SIDED "
                    "(0) or BRELVIK_HIGH (1)"}));

// Storage refused to the computation itself, after every check has passed: with the address
// space capped, the two items of n = 5 10^6 cannot obtain their band's storage while the small
// ones can. They are NaN with their messages (the single call's line, naming brelvik_pvalue),
// and item 2, refused by the checks on the calling thread before any item is computed, comes
// between them: every line is written by the calling thread after the join, in item order,
// whichever thread met it. The small items are computed, and the call returns -1. Runs in a
// child process, which checks and ends with the test.
// The messages, exactly, as the child writes them on stderr (none when it is quiet).
constexpr const char *kStorageMessages =
    "item 1: brelvik: brelvik_pvalue: Not enough memory to handle n=5000000\n"
    "item 2: brelvik: brelvik_pvalue: lambda is NaN\n"
    "item 3: brelvik: brelvik_pvalue: Not enough memory to handle n=5000000\n";

void ComputationFailuresUnderCappedAddressSpace(int threads, bool quiet) {
  const double lambda[5] = {0.2, 1e-5, kNaN, 1e-5, 0.3};
  const double s[5] = {1, 1, 2, 2, 0.5};
  const int n[5] = {12, 5000000, 40, 5000000, 5};
  double single[5];
  for (const int k : {0, 4}) {
    single[k] = static_cast<double>(brelvik_pvalue(lambda[k], s[k], n[k], BRELVIK_TWO_SIDED, 0, 0));
  }
  // Room for the small items and for the threads' stacks, not for the 320 MB of a large item.
  if (!brelvik_test::LimitAddressSpace((size_t{8} * (threads + 2) + 24) << 20)) std::exit(3);
  brelvik_quiet(quiet ? 1 : 0);
  double out[5] = {-1, -1, -1, -1, -1};
  const int status = brelvik_pvalues(5, lambda, s, n, BRELVIK_TWO_SIDED, 0, 0, threads, out);
  bool ok = status == -1 && std::isnan(out[1]) && std::isnan(out[2]) && std::isnan(out[3]);
  for (const int k : {0, 4}) ok = ok && SameBits(out[k], single[k]);
  // The calling thread's last message is the batch's last line, whichever thread failed, and
  // its log every line, quiet or not.
  ok = ok && std::strcmp(brelvik_last_message(),
                         "item 3: brelvik: brelvik_pvalue: Not enough memory to handle n=5000000") == 0;
  ok = ok && std::strcmp(brelvik_messages(), kStorageMessages) == 0;
  std::exit(ok ? 0 : 4);
}

class PvaluesBatchAllocationFailure : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(PvaluesBatchAllocationFailure, RefusedItemsAreNaNWithMessagesInItemOrder) {
  const auto [threads, quiet] = GetParam();
  EXPECT_EXIT(ComputationFailuresUnderCappedAddressSpace(threads, quiet),
              testing::ExitedWithCode(0), brelvik_test::ExactText(quiet ? "" : kStorageMessages));
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndQuiet, PvaluesBatchAllocationFailure,
                         testing::Combine(testing::Values(1, 2, 3), testing::Bool()));

// brelvik_pvalues_monitored: what progress sees. Every call on the calling thread, done rising
// by one from 1 to count (once per item: first the items the checks decide, then each computed
// one), none after the call returns; the results the bits of brelvik_pvalues.
struct ProgressLog {
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> returned{false};
  std::vector<int> done;
  int count = -1;
  bool elsewhere = false, late = false;

  static void record(void *ctx, int done, int count) {
    auto *log = static_cast<ProgressLog *>(ctx);
    if (std::this_thread::get_id() != log->caller) log->elsewhere = true;
    if (log->returned.load()) log->late = true;
    log->done.push_back(done);
    log->count = count;
  }
};

// Threads the system refuses: every new thread's stack is made 1 GB (the default attributes)
// and the address space capped 1.5 GB or 0.5 GB above its use, so that one thread or none can
// be started. The batch asked for 8 threads runs on the team it gets (or the calling thread
// alone) with the bits of one thread, calls progress once per item, and returns normally. Runs
// in a child process, which checks and ends with the test.
void RefusedThreads(size_t headroom) {
  Items in;
  for (int k = 0; k < 24; ++k) in.add(3.0 / (40 + 20 * k), 1.0 + 0.5 * (k % 3), 40 + 20 * k);
  std::vector<double> one(in.count()), out(in.count(), -7.0);
  if (brelvik_pvalues(in.count(), in.lambda.data(), in.s.data(), in.n.data(), BRELVIK_HIGH, 0, 0,
                      1, one.data()) != 0) {
    std::exit(3);
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t{1} << 30);
  if (pthread_setattr_default_np(&attr) != 0 || !brelvik_test::LimitAddressSpace(headroom)) {
    std::exit(3);
  }
  ProgressLog log;
  const int status = brelvik_pvalues_monitored(in.count(), in.lambda.data(), in.s.data(),
                                               in.n.data(), BRELVIK_HIGH, 0, 0, 8, out.data(),
                                               ProgressLog::record, &log);
  bool ok = status == 0 && !log.elsewhere && static_cast<int>(log.done.size()) == in.count();
  for (int k = 0; k < in.count(); ++k) ok = ok && SameBits(out[k], one[k]);
  std::exit(ok ? 0 : 4);
}

class PvaluesRefusedThreads : public testing::TestWithParam<size_t> {};

TEST_P(PvaluesRefusedThreads, TheTeamIsSmallerAndTheBitsTheSame) {
  EXPECT_EXIT(RefusedThreads(GetParam()), testing::ExitedWithCode(0), brelvik_test::ExactText(""));
}

INSTANTIATE_TEST_SUITE_P(Headroom, PvaluesRefusedThreads,
                         testing::Values(size_t{512} << 20, size_t{1536} << 20));

class PvaluesMonitored : public testing::TestWithParam<int> {};

TEST_P(PvaluesMonitored, CallsProgressOncePerItemOnTheCallingThread) {
  const int threads = GetParam();
  // 40 items of n from 50 to 2000, two refused (NaN lambda, n < 0), one decided (lambda 0), and
  // one of n = 6000 that holds up the batch alone on two or more threads (it runs first, on
  // every thread).
  Items in;
  for (int k = 0; k < 36; ++k) in.add(4.0 / (50 + 55 * k), k % 3 == 0 ? 2.0 : 1.0, 50 + 55 * k);
  in.add(kNaN, 1, 30);
  in.add(0.0, 1, 30);
  in.add(0.1, 1, -2);
  in.add(5.0 / 6000, 1, 6000);
  std::vector<double> plain(in.count()), monitored(in.count(), -7.0);
  brelvik_quiet(1);
  const int status = brelvik_pvalues(in.count(), in.lambda.data(), in.s.data(), in.n.data(),
                                     BRELVIK_TWO_SIDED, 0, 0, threads, plain.data());
  const std::string plain_lines = brelvik_messages();
  ProgressLog log;
  EXPECT_EQ(brelvik_pvalues_monitored(in.count(), in.lambda.data(), in.s.data(), in.n.data(),
                                      BRELVIK_TWO_SIDED, 0, 0, threads, monitored.data(),
                                      ProgressLog::record, &log),
            status);
  log.returned = true;
  EXPECT_EQ(brelvik_messages(), plain_lines);
  brelvik_quiet(0);
  EXPECT_EQ(status, -1);
  for (int k = 0; k < in.count(); ++k) EXPECT_TRUE(Identical(monitored[k], plain[k])) << k;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a late call would show now
  EXPECT_FALSE(log.elsewhere);
  EXPECT_FALSE(log.late);
  EXPECT_EQ(log.count, in.count());
  std::vector<int> expected(in.count());
  for (int k = 0; k < in.count(); ++k) expected[k] = k + 1;
  EXPECT_EQ(log.done, expected);
}

INSTANTIATE_TEST_SUITE_P(Threads, PvaluesMonitored, testing::Values(1, 2, 4));

// An interrupt during a batch: the hook, asked on the calling thread, answers nonzero once
// progress has seen a few items done. The call returns -1 with "interrupted" as its last line,
// after the refused item's; the items finished before it have the single calls' bits, the
// others are NaN, and far from all were finished. The next call, without the hook, computes
// them with the same bits.
struct StopAfter {
  int items;
  std::atomic<int> done{0};
  static int poll(void *ctx) {
    auto *stop = static_cast<StopAfter *>(ctx);
    return stop->done.load() >= stop->items;
  }
  static void progress(void *ctx, int done, int) { static_cast<StopAfter *>(ctx)->done = done; }
};

class PvaluesInterrupted : public testing::TestWithParam<int> {};

TEST_P(PvaluesInterrupted, LeavesTheUnfinishedItemsNaNAndSaysSo) {
  const int threads = GetParam();
  Items in;
  in.add(0.1, 1, -1);  // refused: its line comes before "interrupted"
  for (int k = 0; k < 200; ++k) in.add(5.0 / 1000, 1.0 + (k % 4) * 0.25, 1000);
  StopAfter stop{5};
  std::vector<double> out(in.count(), -7.0);
  brelvik_interrupt_hook(StopAfter::poll, &stop);
  brelvik_quiet(1);
  const int status = brelvik_pvalues_monitored(in.count(), in.lambda.data(), in.s.data(),
                                               in.n.data(), BRELVIK_TWO_SIDED, 0, 0, threads,
                                               out.data(), StopAfter::progress, &stop);
  brelvik_quiet(0);
  brelvik_interrupt_hook(nullptr, nullptr);
  EXPECT_EQ(status, -1);
  EXPECT_STREQ(brelvik_messages(),
               "item 0: brelvik: brelvik_pvalue: n=-1 is negative\n"
               "brelvik: brelvik_pvalues: interrupted\n");
  EXPECT_STREQ(brelvik_last_message(), "brelvik: brelvik_pvalues: interrupted");
  int finished = 0;
  for (int k = 1; k < in.count(); ++k) {
    if (std::isnan(out[k])) continue;
    ++finished;
    EXPECT_TRUE(Identical(out[k], static_cast<double>(brelvik_pvalue(
                                      in.lambda[k], in.s[k], in.n[k], BRELVIK_TWO_SIDED, 0, 0))))
        << k;
  }
  EXPECT_GE(finished, stop.items - 1);  // progress counted the refused item among the first
  EXPECT_LT(finished, in.count() / 2);
  constexpr int kAgain = 24;  // the refused item and the first of the others
  std::vector<double> again(kAgain);
  EXPECT_EQ(brelvik_pvalues(kAgain, in.lambda.data(), in.s.data(), in.n.data(),
                            BRELVIK_TWO_SIDED, 0, 0, threads, again.data()),
            -1);
  for (int k = 1; k < kAgain; ++k) {
    if (!std::isnan(out[k])) {
      EXPECT_TRUE(Identical(again[k], out[k])) << k;
    }
    EXPECT_FALSE(std::isnan(again[k])) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, PvaluesInterrupted, testing::Values(1, 3));

}  // namespace
