// A range of independent items shared among a team: every item is computed exactly once, by one
// block, whatever the team; the team is no larger than the work per member allows; one failed
// block fails the whole; an empty range calls nothing; a team the system cuts short still computes
// every item once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cctype>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "address_space_limit.hpp"
#include "support/shared_range.hpp"

namespace {

using brelvik::kMaxRangeTeam;
using brelvik::range_team;
using brelvik::share_range;

struct RangeCase {
  int first, last, threads, per_member;
  int team;  // the expected team, min(threads, items / per_member, 64), at least 1
  const char *what;
};

class ShareRange : public testing::TestWithParam<RangeCase> {};

TEST_P(ShareRange, CoversEveryItemOnceInContiguousBlocks) {
  const RangeCase c = GetParam();
  EXPECT_EQ(range_team(c.first, c.last, c.threads, c.per_member), c.team);
  const int items = c.last >= c.first ? c.last - c.first + 1 : 0;
  std::vector<std::atomic<int>> seen(items);
  std::mutex mutex;
  std::vector<std::pair<int, int>> blocks;
  std::vector<std::thread::id> members;
  const bool ok = share_range(c.first, c.last, c.threads, c.per_member, [&](int from, int to) {
    for (int i = from; i <= to; ++i) seen[i - c.first].fetch_add(1);
    const std::lock_guard<std::mutex> lock(mutex);
    blocks.emplace_back(from, to);
    members.push_back(std::this_thread::get_id());
    return true;
  });
  EXPECT_TRUE(ok);
  for (int i = 0; i < items; ++i) EXPECT_EQ(seen[i].load(), 1) << "item " << c.first + i;
  ASSERT_EQ(static_cast<int>(blocks.size()), items == 0 ? 0 : c.team);
  // Sizes differ by at most one; a team of one is the calling thread itself.
  int smallest = items, largest = 0;
  for (const auto &[from, to] : blocks) {
    smallest = std::min(smallest, to - from + 1);
    largest = std::max(largest, to - from + 1);
  }
  if (!blocks.empty()) {
    EXPECT_LE(largest - smallest, 1);
  }
  if (c.team == 1 && !members.empty()) {
    EXPECT_EQ(members[0], std::this_thread::get_id());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareRange,
    testing::Values(RangeCase{2, 1, 8, 1, 1, "empty range"},
                    RangeCase{5, 5, 8, 1, 1, "one item"},
                    RangeCase{1, 1000, 1, 1, 1, "one thread asked"},
                    RangeCase{1, 1000, 4, 1024, 1, "too little work for two"},
                    RangeCase{2, 2049, 8, 1024, 2, "two full blocks of work"},
                    RangeCase{1, 10, 3, 1, 3, "blocks of 4, 3, 3"},
                    RangeCase{-7, 9, 4, 2, 4, "negative first item"},
                    RangeCase{0, 999, 100, 1, kMaxRangeTeam, "no more than the largest team"}),
    [](const testing::TestParamInfo<RangeCase> &info) {
      std::string name = info.param.what;
      for (char &ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(ShareRangeFailure, OneFailedBlockFailsTheRangeAndTheOthersStillRun) {
  for (const int threads : {1, 4}) {
    std::atomic<int> done{0};
    const bool ok = share_range(0, 99, threads, 1, [&](int from, int to) {
      done.fetch_add(to - from + 1);
      return !(from <= 50 && 50 <= to);  // the block holding item 50 fails
    });
    EXPECT_FALSE(ok) << threads << " threads";
    EXPECT_EQ(done.load(), 100) << threads << " threads";
  }
}

// With the address space capped a little above its use, only a few of the 64 threads asked for
// can be started: the blocks are cut for the team that runs, and every item is still computed
// exactly once. Runs in a child process, which ends with the test.
void EveryItemOnceUnderCappedAddressSpace() {
  // Three default stacks of 8 MiB fit, not 64.
  if (!brelvik_test::LimitAddressSpace(size_t{28} << 20)) std::exit(3);
  constexpr int kItems = 64 * 100;
  std::vector<std::atomic<int>> seen(kItems);
  std::atomic<int> blocks{0};
  const bool ok = share_range(0, kItems - 1, kMaxRangeTeam, 100, [&](int from, int to) {
    for (int i = from; i <= to; ++i) seen[i].fetch_add(1);
    blocks.fetch_add(1);
    return true;
  });
  bool once = true;
  for (auto &s : seen) once = once && s.load() == 1;
  std::exit(ok && once && blocks.load() < kMaxRangeTeam ? 0 : 4);
}

TEST(ShareRangeRefusedThreads, SmallerTeamStillComputesEveryItemOnce) {
  EXPECT_EXIT(EveryItemOnceUnderCappedAddressSpace(), testing::ExitedWithCode(0), "");
}

}  // namespace
