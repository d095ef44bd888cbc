// Threads for one call: the cores of the affinity mask, a team started and joined within the
// call, and a spin-then-futex barrier between steps. See threads.hpp.
#include "support/threads.hpp"

#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <memory>
#include <new>
#include <thread>

namespace brelvik {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the barrier's futex word is a plain 32-bit word, as the futex needs");

uint32_t *futex_word(std::atomic<uint32_t> *word) { return reinterpret_cast<uint32_t *>(word); }

// Sleeps while *word == expected, for at most `slice` (or returns at once when it already
// differs, or on a signal: the caller checks again).
void futex_wait_for(std::atomic<uint32_t> *word, uint32_t expected,
                    std::chrono::microseconds slice) {
  const long long us = slice.count();
  struct timespec timeout = {static_cast<time_t>(us / 1000000),
                             static_cast<long>(us % 1000000) * 1000};
  syscall(SYS_futex, futex_word(word), FUTEX_WAIT_PRIVATE, expected, &timeout, nullptr, 0);
}

void futex_wake_all(std::atomic<uint32_t> *word) {
  syscall(SYS_futex, futex_word(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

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

int idle_cores() {
  const int mask = available_cores();
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return mask;
  char text[128];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return mask;
  text[got] = 0;
  // "0.50 0.40 0.30 R/T last": R threads runnable now, the caller among them.
  double one, five, fifteen;
  long running = 0, total = 0;
  if (std::sscanf(text, "%lf %lf %lf %ld/%ld", &one, &five, &fifteen, &running, &total) != 5 ||
      running < 1) {
    return mask;
  }
  const long outside = online > mask ? online - mask : 0;
  const long others = std::max(0L, running - 1 - outside);
  return static_cast<int>(std::clamp(mask - others, 1L, static_cast<long>(mask)));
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

void StampBarrier::wake() {
  wakes_.fetch_add(1, std::memory_order_release);
  futex_wake_all(&wakes_);
}

void StampBarrier::sleep(uint32_t seen) { futex_wait_for(&wakes_, seen, kSleepSlice); }

}  // namespace brelvik
