// Threads for one call: how many cores the process may use, a team of workers started and
// joined within the call, and the barrier that a team crosses between the steps of a walk.
//
// Nothing here outlives the call that uses it: there is no pool, no global setting and no
// state between calls. A routine starts threads only when its caller asked for more than one.
#ifndef BRELVIK_THREADS_HPP
#define BRELVIK_THREADS_HPP

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "internal.hpp"

namespace brelvik {

// The number of cores the calling thread may run on: the count of its affinity mask
// (sched_getaffinity), which a job scheduler or `taskset` may have made smaller than the
// machine. At least 1; the machine's count when the mask cannot be read.
BRELVIK_HIDDEN int available_cores();

// The cores of the affinity mask that are idle now, the calling thread's own included (at least
// 1, at most available_cores()): the mask's count less the threads that are running or waiting
// for a core elsewhere on the machine beyond the cores outside the mask (the kernel's count of
// runnable threads, /proc/loadavg, which includes the caller), as if the others spread evenly
// over the cores that they may use. Where the count cannot be read, available_cores(). It is a
// reading of one moment: a team sized by it still watches its own waits (team_walk.cpp).
BRELVIK_HIDDEN int idle_cores();

// The work of one team member: task(context, worker, team) with 0 <= worker < team.
using TeamTask = void (*)(void *context, int worker, int team);
// Called once on the calling thread with the final size of the team, before any member starts
// its task: where the members share something sized by the team (a barrier), it is made here.
using TeamReady = void (*)(void *context, int team);

// Runs task on a team of at most `wanted` threads (wanted >= 1) and returns the size of the
// team that ran. The calling thread is worker 0; the others are threads started for this call,
// all joined before it returns. When the system refuses a thread the team is the calling thread
// and those started so far: every member learns the final size before any member starts its
// task (and ready, when not null, has seen it), so work divided by the team size is always
// divided among threads that exist. wanted = 1 runs task on the calling thread alone and starts
// nothing.
BRELVIK_HIDDEN int run_team(int wanted, TeamTask task, void *context, TeamReady ready = nullptr);

// The same for callable objects: run_team(wanted, body) with body(worker, team), and
// run_team(wanted, ready, body) with ready(team) called as above.
template <typename Body>
int run_team(int wanted, Body &body) {
  return run_team(
      wanted,
      [](void *context, int worker, int team) { (*static_cast<Body *>(context))(worker, team); },
      &body);
}

template <typename Ready, typename Body>
int run_team(int wanted, Ready &ready, Body &body) {
  struct Both {
    Ready &ready;
    Body &body;
  } both{ready, body};
  return run_team(
      wanted,
      [](void *context, int worker, int team) { static_cast<Both *>(context)->body(worker, team); },
      &both, [](void *context, int team) { static_cast<Both *>(context)->ready(team); });
}

// The barrier between the steps of a walk on a team, cheap enough to separate steps that take a
// few microseconds. Every member arrives by posting a stamp of its own, the number of the
// generation, in a cache line that it alone writes and that also holds what it publishes for the
// others (a walk's record of its block); a member that waits reads the others' stamps, and with
// them, in the same lines, what they published, so that passing the barrier leaves every record
// in its cache. A barrier that counts arrivals on one shared word would have every member fetch
// each record from the core that wrote it after passing, one more transfer between cores (some
// 300 ns here) at the start of every step; the last to arrive would also wait for the count's
// line to come to it before the others could go on. The stamps are the caller's: each member
// keeps one word in each of the sets of records it alternates between, and a generation is
// posted in one set.
//
// A waiter spins on the stamps (no system call, so the team passes within a fraction of a
// microsecond when every member is running; a team with more members than idle cores yields its
// core a few times instead), then, after kSpinTime, sleeps on a futex, so that
// a member that the system has taken off its core can have the core back; a member that finds the
// generation complete wakes the sleepers (the last to post finds it at once). A spinning team
// reads the count of sleepers without a fence (a fence after the stamp would hold the last
// member until its stamp reached every core), and so may miss a waiter that has just lain down:
// a sleeper therefore looks at the stamps again after kSleepSlice at most. A team whose waiters
// sleep at once posts by an exchange, which is that fence, and misses none: a sleeper counts
// itself, then reads the stamps, and the last member to post posts, then reads the count, all
// sequentially consistent, so that either the sleeper sees the stamp or the member sees it.
// Everything a member wrote before it posts is visible to every member once it has passed the
// generation (release by the stamp, acquire by the waiters).
class BRELVIK_HIDDEN StampBarrier {
 public:
  // spin = false: a waiter does not spin; it gives its core up (kYields times) and then sleeps
  // (a team with more members than idle cores, where a spinning waiter would hold the core of
  // the member it waits for).
  explicit StampBarrier(bool spin) : spin_(spin) {}
  StampBarrier(const StampBarrier &) = delete;
  StampBarrier &operator=(const StampBarrier &) = delete;

  // The member's arrival: its stamp takes the generation.
  void post(std::atomic<uint32_t> &stamp, uint32_t generation) {
    if (spin_.load(std::memory_order_relaxed)) {
      stamp.store(generation, std::memory_order_release);
    } else {
      stamp.exchange(generation, std::memory_order_seq_cst);
    }
  }

  // Waits until stamp_of(i) (a std::atomic<uint32_t> &) holds the generation or a later one
  // for every member i, 0 <= i < parties, other than `self`. A later one: members that go on
  // without this one (it leaves a team that shrinks at this generation) may post twice more, the
  // second time in the same set, before it looks; a member that stays cannot be overtaken so.
  // The team may shrink from one generation to the next (parties smaller), never grow.
  template <typename StampOf>
  void wait(int self, int parties, uint32_t generation, StampOf stamp_of) {
    int next = 0;  // the members below next have posted
    auto posted = [&] {
      for (; next < parties; ++next) {
        if (next == self) continue;
        // seq_cst, which costs an x86 load nothing more than acquire, for the sleepers' count
        const uint32_t stamp = stamp_of(next).load(std::memory_order_seq_cst);
        if (static_cast<int32_t>(stamp - generation) < 0) return false;  // modulo 2^32
      }
      return true;
    };
    auto passed = [&] {
      if (sleepers_.load(std::memory_order_seq_cst) > 0) wake();
    };
    if (posted()) return passed();
    if (spin_.load(std::memory_order_relaxed)) {
      // The clock is read once per 16 polls (a pause and a poll take some 30 ns), and not before
      // the first 16, so that a short wait reads none.
      for (int i = 0; i < 16; ++i) {
        __builtin_ia32_pause();
        if (posted()) return passed();
      }
      const auto until = std::chrono::steady_clock::now() + kSpinTime;
      do {
        for (int i = 0; i < 16; ++i) {
          __builtin_ia32_pause();
          if (posted()) return passed();
        }
      } while (std::chrono::steady_clock::now() < until);
    } else {
      // More members than idle cores: the core goes to whoever can use it (often the member
      // waited for), a few times, before the waiter sleeps; a generation that completes within
      // them costs no wake-up.
      for (int i = 0; i < kYields; ++i) {
        sched_yield();
        if (posted()) return passed();
      }
    }
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    while (true) {
      const uint32_t seen = wakes_.load(std::memory_order_acquire);
      if (posted()) break;
      sleep(seen);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    passed();  // others may still sleep, if the member that completed the generation missed them
  }

  bool spins() const { return spin_.load(std::memory_order_relaxed); }
  // From now on no waiter spins: each yields and then sleeps (a team that finds its members
  // waiting for cores).
  // A waiter that still spins, or a member that posts without the exchange, may miss a sleeper
  // for one generation, which then looks again after kSleepSlice.
  void stop_spinning() { spin_.store(false, std::memory_order_relaxed); }

  // How long a waiter spins before it sleeps: far more than the unevenness of the members'
  // shares of a step, so that a team whose members all run never sleeps. Waking a sleeping
  // thread costs 50 to a few hundred microseconds on a virtual machine, and one late member
  // makes the others sleep in turn: measured on the walk at n = 10^5 on 8 threads, 26 s with
  // 20 us of spinning, 2.7 s with 100 us, 1.9 to 2.1 s from 500 us to 3 ms. A team that the
  // system really stalls (members preempted for longer) is the walk's to shrink.
  static constexpr std::chrono::microseconds kSpinTime{1000};
  // How many times a waiter that may not spin gives its core away before it sleeps.
  static constexpr int kYields = 8;
  // The longest a sleeping waiter goes without looking at the stamps.
  static constexpr std::chrono::microseconds kSleepSlice{1000};

 private:
  void wake();                // wakes every sleeper
  void sleep(uint32_t seen);  // sleeps while wakes_ == seen, for kSleepSlice at most

  std::atomic<bool> spin_;
  alignas(64) std::atomic<uint32_t> wakes_{0};
  std::atomic<int> sleepers_{0};
};

}  // namespace brelvik

#endif  // BRELVIK_THREADS_HPP
