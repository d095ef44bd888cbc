// Stopping a long call from its host: the interrupt hook that a host sets on its own thread
// (brelvik_interrupt_hook) and the cheap test that long loops make.
//
// A host's interrupt can only be read on the host's own thread (R's and Python's signal state
// belong to the interpreter's main thread, and reading it costs microseconds), so the hook is
// called only on the thread that set it, and only every kPollInterval of work: interrupted()
// counts its calls and reads the clock every kCallsPerClock of them. Threads that work for the
// call (a team or a batch) share the answer through an InterruptShare: once the calling thread
// has seen the hook fire, interrupted() is true on every thread of the call, and stays true
// until the outermost call returns (so a quantile search or a batch stops too, and does not go
// on with the next evaluation).
#ifndef BRELVIK_SUPPORT_INTERRUPT_HPP
#define BRELVIK_SUPPORT_INTERRUPT_HPP

#include <atomic>

#include "internal.hpp"

namespace brelvik {

// True once the call has been interrupted: on the hook's thread when the hook has answered
// nonzero during this outermost call, on a thread joined to an InterruptShare when any member
// has seen it. Cheap (a counter and a relaxed load) between clock reads; any thread may call it.
BRELVIK_HIDDEN bool interrupted();

// The message and failure of an interrupted computation: "brelvik: <routine>: interrupted"
// and NaN, in one statement.
BRELVIK_HIDDEN long double report_interrupted(const char *routine);

// Shares the interrupt among the threads of one call. The calling thread makes it (before the
// team starts) and each member, the caller included, holds a Join for as long as it works.
class BRELVIK_HIDDEN InterruptShare {
 public:
  InterruptShare() = default;
  InterruptShare(const InterruptShare &) = delete;
  InterruptShare &operator=(const InterruptShare &) = delete;

  // While it lives, interrupted() on this thread also reads (and on the hook's thread sets)
  // the shared flag.
  class BRELVIK_HIDDEN Join {
   public:
    explicit Join(InterruptShare &share);
    ~Join();
    Join(const Join &) = delete;
    Join &operator=(const Join &) = delete;

   private:
    std::atomic<bool> *outer_;
  };

 private:
  friend bool interrupted();
  std::atomic<bool> stop_{false};
};

// Called by CallScope: the outermost call of a thread starts with no interrupt seen.
BRELVIK_HIDDEN void interrupt_reset();

}  // namespace brelvik

#endif  // BRELVIK_SUPPORT_INTERRUPT_HPP
