// Threads for one call: how many cores the process may use, a team of workers started and
// joined within the call, and the barrier that a team crosses between the steps of a walk.
//
// Nothing here outlives the call that uses it: there is no pool, no global setting and no
// state between calls. A routine starts threads only when its caller asked for more than one.
#ifndef BRELVIK_THREADS_HPP
#define BRELVIK_THREADS_HPP

#include <atomic>
#include <chrono>
#include <cstdint>

#include "internal.hpp"

namespace brelvik {

// The number of cores the calling thread may run on: the count of its affinity mask
// (sched_getaffinity), which a job scheduler or `taskset` may have made smaller than the
// machine. At least 1; the machine's count when the mask cannot be read.
BRELVIK_HIDDEN int available_cores();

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

// A reusable barrier for a team of fixed size, cheap enough to separate steps that take a few
// microseconds. A thread that arrives waits first by spinning on the barrier's generation (no
// system call, so the team passes within a fraction of a microsecond when every member is
// running), then, after kSpinTime, sleeps on it with a futex, so that a member that the system
// has taken off its core can have the core back. The last member to arrive starts the next
// generation and wakes the sleepers, making one system call only when one of them sleeps.
// Everything each member wrote before its wait() is visible to every member after it (release
// by the arrivals, acquire by the waiters).
class BRELVIK_HIDDEN StepBarrier {
 public:
  // A barrier for `parties` threads (>= 1). spin = false skips the spinning, for a team that
  // has more members than cores (a spinning waiter would then hold the core of the member that
  // it waits for).
  explicit StepBarrier(int parties, bool spin = true);
  StepBarrier(const StepBarrier &) = delete;
  StepBarrier &operator=(const StepBarrier &) = delete;

  // Waits until every member of the team has called wait() for this generation.
  void wait();

  // Makes a barrier that no thread has waited on yet one for `parties` threads, before the
  // caller lets any thread use it (a team that shrinks goes on with a fresh barrier sized for
  // the members it keeps; a member that leaves may still be returning from the old one, which is
  // therefore never changed).
  void set_parties(int parties);

  // How long a waiter spins before it sleeps: far more than the unevenness of the members'
  // shares of a step, so that a team whose members all run never sleeps. Waking a sleeping
  // thread costs 50 to a few hundred microseconds on a virtual machine, and one late member
  // makes the others sleep in turn: measured on the walk at n = 10^5 on 8 threads, 26 s with
  // 20 us of spinning, 2.7 s with 100 us, 1.9 to 2.1 s from 500 us to 3 ms. A team that the
  // system really stalls (members preempted for longer) is the walk's to shrink.
  static constexpr std::chrono::microseconds kSpinTime{1000};

 private:
  int parties_;
  const bool spin_;
  // Each on a cache line of its own: the arrivals write arrived_, the waiters poll generation_.
  alignas(64) std::atomic<int> arrived_{0};
  alignas(64) std::atomic<uint32_t> generation_{0};
  std::atomic<int> sleepers_{0};
};

}  // namespace brelvik

#endif  // BRELVIK_THREADS_HPP
