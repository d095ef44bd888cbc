// Threads for one call: the cores of the affinity mask, a team started and joined within the
// call, and a spin-then-futex barrier between steps. See threads.hpp.
//
// The barrier's wake-up cannot be lost: a waiter counts itself among the sleepers and then
// checks the generation, while the last arrival stores the new generation and then reads the
// count of sleepers, all four sequentially consistent; so either the waiter sees the new
// generation and does not sleep, or the last arrival sees the sleeper and wakes it. The futex
// itself sleeps only while the generation still holds the value the waiter saw, so a store that
// falls between the waiter's check and its sleep makes the sleep return at once.
#include "support/threads.hpp"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <new>
#include <thread>

namespace brelvik {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the barrier's generation is a plain 32-bit word, as the futex needs");

uint32_t *futex_word(std::atomic<uint32_t> *word) { return reinterpret_cast<uint32_t *>(word); }

// Sleeps while *word == expected (or returns at once when it already differs, or on a signal:
// the caller checks again).
void futex_wait(std::atomic<uint32_t> *word, uint32_t expected) {
  syscall(SYS_futex, futex_word(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futex_wake_all(std::atomic<uint32_t> *word) {
  syscall(SYS_futex, futex_word(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

inline void cpu_relax() { __builtin_ia32_pause(); }

}  // namespace

int available_cores() {
  // The mask is read into a set sized for 1024 CPUs and, when the kernel's is larger (EINVAL),
  // into larger ones.
  for (int cpus = 1024; cpus <= (1 << 22); cpus *= 2) {
    cpu_set_t *set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int status = sched_getaffinity(0, size, set);
    const int error = errno;
    const int count = status == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (status == 0) return count > 0 ? count : 1;
    if (error != EINVAL) break;
  }
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 && machine < INT_MAX ? static_cast<int>(machine) : 1;
}

int run_team(int wanted, TeamTask task, void *context, TeamReady ready) {
  if (wanted <= 1) {
    if (ready != nullptr) ready(context, 1);
    task(context, 0, 1);
    return 1;
  }
  // The members wait on this gate for the final size of the team: 0 until every thread that the
  // system grants has been started.
  std::atomic<int> gate{0};
  std::unique_ptr<std::thread[]> members(new (std::nothrow) std::thread[wanted - 1]);
  int started = 0;
  if (members != nullptr) {
    for (; started < wanted - 1; ++started) {
      const int worker = started + 1;
      try {
        members[started] = std::thread([&gate, task, context, worker] {
          int team;
          while ((team = gate.load(std::memory_order_acquire)) == 0) {
            gate.wait(0, std::memory_order_acquire);
          }
          task(context, worker, team);
        });
      } catch (...) {  // std::system_error: no more threads now; the team is smaller
        break;
      }
    }
  }
  const int team = started + 1;
  if (ready != nullptr) ready(context, team);
  gate.store(team, std::memory_order_release);
  gate.notify_all();
  task(context, 0, team);
  for (int i = 0; i < started; ++i) members[i].join();
  return team;
}

StepBarrier::StepBarrier(int parties, bool spin) : parties_(parties), spin_(spin) {}

void StepBarrier::set_parties(int parties) { parties_ = parties; }

void StepBarrier::wait() {
  const int parties = parties_;  // read before arriving: nothing of the barrier after passing it
  if (parties <= 1) return;
  const uint32_t generation = generation_.load(std::memory_order_acquire);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) == parties - 1) {
    // The last arrival: the count starts again for the next generation before the new
    // generation lets anyone through to it.
    arrived_.store(0, std::memory_order_relaxed);
    generation_.store(generation + 1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) futex_wake_all(&generation_);
    return;
  }
  if (spin_) {
    // The clock is read once per 16 polls (a poll and a pause take some 30 ns).
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    do {
      for (int i = 0; i < 16; ++i) {
        if (generation_.load(std::memory_order_acquire) != generation) return;
        cpu_relax();
      }
    } while (std::chrono::steady_clock::now() < until);
  }
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  while (generation_.load(std::memory_order_seq_cst) == generation) {
    futex_wait(&generation_, generation);
  }
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace brelvik
