// The interrupt hook and its polling (interrupt.hpp).
//
// Cost: interrupted() is a thread-local countdown and, when it runs out, one read of the
// steady clock (about 20 ns); the hook itself runs at most every kPollInterval. A walk step
// costs microseconds, so polling once per step does not show in the benchmarks.
#include "support/interrupt.hpp"

#include <chrono>

namespace brelvik {

namespace {

using Clock = std::chrono::steady_clock;

// How often the host's hook is asked: well inside the half second within which a user expects
// a call to stop, and rare enough that a hook that takes a lock (Python's GIL) costs nothing.
constexpr Clock::duration kPollInterval = std::chrono::milliseconds(25);
// Calls of interrupted() between two readings of the clock.
constexpr int kCallsPerClock = 64;

struct HookState {
  int (*poll)(void *ctx) = nullptr;
  void *ctx = nullptr;
  bool seen = false;                      // the hook has fired during this outermost call
  int countdown = kCallsPerClock;
  Clock::time_point next_poll{};          // the earliest time the hook is asked again
  std::atomic<bool> *shared = nullptr;    // the flag of the call's InterruptShare, if joined
};

thread_local HookState state;

}  // namespace

void interrupt_reset() {
  state.seen = false;
  state.countdown = kCallsPerClock;
  state.next_poll = Clock::time_point{};
}

bool interrupted() {
  HookState &h = state;
  if (h.seen) return true;
  if (h.shared != nullptr && h.shared->load(std::memory_order_relaxed)) return true;
  if (h.poll == nullptr || --h.countdown > 0) return false;
  h.countdown = kCallsPerClock;
  const Clock::time_point now = Clock::now();
  if (now < h.next_poll) return false;
  h.next_poll = now + kPollInterval;
  if (h.poll(h.ctx) == 0) return false;
  h.seen = true;
  if (h.shared != nullptr) h.shared->store(true, std::memory_order_relaxed);
  return true;
}

long double report_interrupted(const char *routine) { return report_nan(routine, "interrupted"); }

InterruptShare::Join::Join(InterruptShare &share) : outer_(state.shared) {
  // A thread that has already seen the hook fire hands it on to the members it works with.
  if (state.seen) share.stop_.store(true, std::memory_order_relaxed);
  state.shared = &share.stop_;
}

InterruptShare::Join::~Join() { state.shared = outer_; }

}  // namespace brelvik

extern "C" {

void brelvik_interrupt_hook(int (*poll)(void *ctx), void *ctx) {
  brelvik::state.poll = poll;
  brelvik::state.ctx = poll != nullptr ? ctx : nullptr;
  brelvik::state.next_poll = {};
}

}  // extern "C"
