// Threads for one call: the count of the affinity mask (against masks that the test sets on a
// thread of its own), the team (every member index exactly once, the caller as member 0, the
// size every member sees, no thread for a team of one, a smaller team when the system refuses
// threads), and the barrier (no member passes a generation before every member has reached it,
// and what each wrote before is seen by all after it), with and without spinning, with more
// members than cores, and for a team that shrinks while the members that leave lag behind.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "address_space_limit.hpp"
#include "support/threads.hpp"

namespace {

using brelvik::available_cores;
using brelvik::run_team;
using brelvik::StampBarrier;

// The CPUs of the calling thread's mask, in increasing order.
std::vector<int> MaskOfThisThread() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  }
  return cpus;
}

// available_cores() on a new thread whose mask is the first `take` CPUs of ours, or -1 when
// the mask cannot be set.
int CoresOnThreadWithMask(const std::vector<int> &ours, size_t take) {
  int seen = -1;
  std::thread probe([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < take; ++i) CPU_SET(ours[i], &set);
    if (sched_setaffinity(0, sizeof set, &set) == 0) seen = available_cores();
  });
  probe.join();
  return seen;
}

TEST(AvailableCores, CountsTheAffinityMaskNotTheMachine) {
  const std::vector<int> ours = MaskOfThisThread();
  ASSERT_FALSE(ours.empty());
  EXPECT_EQ(available_cores(), static_cast<int>(ours.size()));
  for (const size_t take : {size_t{1}, size_t{2}, ours.size()}) {
    if (take > ours.size()) continue;
    EXPECT_EQ(CoresOnThreadWithMask(ours, take), static_cast<int>(take)) << take << " CPUs";
  }
}

// The idle cores: within 1 ... the mask at any time, and 1 while this process keeps every core
// busy (as many spinning threads as the machine has cores, for well under a second: the count of
// runnable threads that the reading rests on is the machine's, and a mask smaller than the
// machine is taken to have its share of them).
TEST(IdleCores, OneWhenEveryCoreIsBusy) {
  const int cores = available_cores();
  const int idle = brelvik::idle_cores();
  EXPECT_GE(idle, 1);
  EXPECT_LE(idle, cores);
  const int machine = std::max(cores, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  std::atomic<bool> stop{false};
  std::atomic<int> running{0};
  std::vector<std::thread> busy;
  for (int i = 0; i < machine; ++i) {
    busy.emplace_back([&] {
      running.fetch_add(1);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!stop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
      }
    });
  }
  while (running.load() < machine) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int loaded = brelvik::idle_cores();
  stop.store(true);
  for (std::thread &t : busy) t.join();
  EXPECT_EQ(loaded, 1) << machine << " busy threads, " << cores << " cores in the mask";
}

// Each member records its index, the size it was told and whether it ran on the caller.
struct TeamRecord {
  explicit TeamRecord(int wanted) : seen(wanted), sizes(wanted), on_caller(wanted) {
    for (auto &v : seen) v = 0;
  }
  std::vector<std::atomic<int>> seen;
  std::vector<int> sizes;
  std::vector<char> on_caller;
};

class RunTeam : public testing::TestWithParam<int> {};

// ready sees the final size once, on the calling thread, before any member starts its task.
TEST_P(RunTeam, ReadyComesFirstWithTheFinalSize) {
  const int wanted = GetParam();
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> started{0};
  int ready_calls = 0, ready_size = -1, started_at_ready = -1;
  bool ready_on_caller = false;
  auto ready = [&](int team) {
    ++ready_calls;
    ready_size = team;
    started_at_ready = started.load();
    ready_on_caller = std::this_thread::get_id() == caller;
  };
  auto body = [&](int, int) { started.fetch_add(1); };
  EXPECT_EQ(run_team(wanted, ready, body), wanted);
  EXPECT_EQ(ready_calls, 1);
  EXPECT_EQ(ready_size, wanted);
  EXPECT_EQ(started_at_ready, 0);
  EXPECT_TRUE(ready_on_caller);
  EXPECT_EQ(started.load(), wanted);
}

TEST_P(RunTeam, EveryMemberOnceWithTheCallerAsMemberZero) {
  const int wanted = GetParam();
  TeamRecord record(wanted);
  const std::thread::id caller = std::this_thread::get_id();
  auto body = [&](int worker, int team) {
    ASSERT_GE(worker, 0);
    ASSERT_LT(worker, wanted);
    record.seen[worker].fetch_add(1);
    record.sizes[worker] = team;
    record.on_caller[worker] = std::this_thread::get_id() == caller;
  };
  const int team = run_team(wanted, body);
  EXPECT_EQ(team, wanted);
  for (int w = 0; w < wanted; ++w) {
    EXPECT_EQ(record.seen[w].load(), 1) << "member " << w;
    EXPECT_EQ(record.sizes[w], wanted) << "member " << w;
    EXPECT_EQ(record.on_caller[w] != 0, w == 0) << "member " << w;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RunTeam, testing::Values(1, 2, 3, 5, 8, 40));

// A team of one (or a request of 0) is the calling thread: no thread is started.
TEST(RunTeamOfOne, StartsNoThread) {
  for (const int wanted : {1, 0}) {
    const std::thread::id caller = std::this_thread::get_id();
    bool on_caller = false;
    int size = -1, calls = 0;
    auto body = [&](int worker, int team) {
      on_caller = std::this_thread::get_id() == caller && worker == 0;
      size = team;
      ++calls;
    };
    EXPECT_EQ(run_team(wanted, body), 1);
    EXPECT_TRUE(on_caller);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(calls, 1);
  }
}

// With the address space capped a little above its use, the system can give only a few thread
// stacks: the team is smaller than asked, every member (and ready) knows the final size, and work divided
// by that size is all done, exactly once. Runs in a child process, which ends with the test.
void SmallerTeamUnderCappedAddressSpace() {
  // Three default stacks of 8 MiB fit, not 64.
  if (!brelvik_test::LimitAddressSpace(size_t{28} << 20)) std::exit(3);
  constexpr int kWanted = 64, kPieces = 1000;
  std::vector<std::atomic<int>> done(kPieces);
  for (auto &d : done) d = 0;
  std::atomic<int> bad_size{0};
  int team_seen = 0, team_ready = 0;
  auto ready = [&](int team) { team_ready = team; };
  auto body = [&](int worker, int team) {
    if (worker == 0) team_seen = team;
    if (team != team_ready) bad_size.fetch_add(1);
    if (team < 1 || team > kWanted || worker >= team) bad_size.fetch_add(1);
    for (int i = worker; i < kPieces; i += team) done[i].fetch_add(1);
  };
  const int team = run_team(kWanted, ready, body);
  bool once = true;
  for (auto &d : done) once = once && d.load() == 1;
  std::exit(team < kWanted && team == team_seen && bad_size.load() == 0 && once ? 0 : 4);
}

TEST(RunTeamAllocationFailure, RefusedThreadsLeaveASmallerTeamThatDoesAllTheWork) {
  EXPECT_EXIT(SmallerTeamUnderCappedAddressSpace(), testing::ExitedWithCode(0), "");
}

// The stamps of a team that alternates between two sets of records, as the walk does: the
// stamp of member i for generation g is in set g % 2.
class Stamps {
 public:
  explicit Stamps(int parties) : parties_(parties), words_(2 * static_cast<size_t>(parties)) {}
  std::atomic<uint32_t> &of(uint32_t generation, int member) {
    return words_[(generation % 2) * static_cast<size_t>(parties_) + member];
  }
  // Posts member's stamp for the generation and waits for the first `parties` members.
  void cross(StampBarrier &barrier, int member, int parties, uint32_t generation) {
    barrier.post(of(generation, member), generation);
    barrier.wait(member, parties, generation,
                 [&](int i) -> std::atomic<uint32_t> & { return of(generation, i); });
  }

 private:
  int parties_;
  std::vector<std::atomic<uint32_t>> words_;
};

struct BarrierCase {
  int parties;
  bool spin;
  int rounds;
};

class Barrier : public testing::TestWithParam<BarrierCase> {};

// Round r: every member writes r into its slot, crosses, reads every slot (all must be r),
// crosses again. A member that passed early would read a slot still at r - 1; one that let a
// later generation overtake would read r + 1.
TEST_P(Barrier, NoMemberPassesBeforeAllArriveAndAllSeeTheWrites) {
  const BarrierCase c = GetParam();
  StampBarrier barrier(c.spin);
  Stamps stamps(c.parties);
  std::vector<int> slots(c.parties, -1);
  std::atomic<int> wrong{0};
  auto body = [&](int worker, int team) {
    if (team != c.parties) {
      wrong.fetch_add(1);
      return;  // cannot happen without a refused thread; the others would wait forever
    }
    for (int r = 0; r < c.rounds; ++r) {
      slots[worker] = r;
      stamps.cross(barrier, worker, team, 2 * r + 1);
      for (int w = 0; w < team; ++w) {
        if (slots[w] != r) wrong.fetch_add(1);
      }
      stamps.cross(barrier, worker, team, 2 * r + 2);
    }
  };
  ASSERT_EQ(run_team(c.parties, body), c.parties);
  EXPECT_EQ(wrong.load(), 0);
}

std::vector<BarrierCase> BarrierCases() {
  std::vector<BarrierCase> cases;
  for (const int parties : {1, 2, 3, 5, 8}) {
    for (const bool spin : {true, false}) cases.push_back({parties, spin, 2000});
  }
  // More members than cores: the waiters must sleep for the others to run.
  cases.push_back({4 * available_cores() + 1, false, 200});
  cases.push_back({4 * available_cores() + 1, true, 50});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Teams, Barrier, testing::ValuesIn(BarrierCases()),
                         [](const testing::TestParamInfo<BarrierCase> &info) {
                           return std::to_string(info.index) + "_" +
                                  std::to_string(info.param.parties) +
                                  (info.param.spin ? "_spin" : "_sleep");
                         });

// A team that shrinks as the walk does: after the generation that ends each third of the rounds
// the members beyond the new size leave, and the others go on with fewer parties. A member that
// leaves first sleeps a few milliseconds (as one taken off its core), so that the others post
// twice or more in the set it still has to read, and must find it passed all the same; every
// round still sees every remaining member's write.
class BarrierShrink : public testing::TestWithParam<bool> {};

TEST_P(BarrierShrink, MembersThatLeaveStillPassWhenTheOthersRunAhead) {
  constexpr int kTeam = 6, kRounds = 300;
  const int sizes[3] = {kTeam, 4, 1};  // the team in each third of the rounds
  StampBarrier barrier(GetParam());
  Stamps stamps(kTeam);
  std::vector<int> slots(kTeam, -1);
  std::atomic<int> wrong{0};
  auto body = [&](int worker, int) {
    uint32_t generation = 0;
    for (int phase = 0; phase < 3; ++phase) {
      const int size = sizes[phase];
      for (int r = 0; r < kRounds; ++r) {
        slots[worker] = phase * kRounds + r;
        stamps.cross(barrier, worker, size, ++generation);
        for (int w = 0; w < size; ++w) {
          if (slots[w] != phase * kRounds + r) wrong.fetch_add(1);
        }
        const bool leaving = r == kRounds - 1 && phase < 2 && worker >= sizes[phase + 1];
        if (leaving) {
          ++generation;
          barrier.post(stamps.of(generation, worker), generation);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          barrier.wait(worker, size, generation, [&](int i) -> std::atomic<uint32_t> & {
            return stamps.of(generation, i);
          });
          return;
        }
        stamps.cross(barrier, worker, size, ++generation);
      }
    }
  };
  ASSERT_EQ(run_team(kTeam, body), kTeam);
  EXPECT_EQ(wrong.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(SpinOrSleep, BarrierShrink, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                           return info.param ? "spin" : "sleep";
                         });

}  // namespace
