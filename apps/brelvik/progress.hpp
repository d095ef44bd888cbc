// Progress of long work, on standard error when it is a terminal: one line, redrawn in place,
// naming the work, what it has reached, and the seconds it has taken.
//
// The p-values of n values cost about n^1.5 and the quantile search more (see the help), so at
// n = 10^6 and beyond a command may work for minutes without output; the line says that it is
// working and where. Piped or redirected, standard error gets nothing from here.
#ifndef BRELVIK_APP_PROGRESS_HPP
#define BRELVIK_APP_PROGRESS_HPP

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace app {

class Progress {
 public:
  // Work that takes longer than this shows its line.
  static constexpr std::chrono::milliseconds kDelay{1500};

  // Starts the clock for the work `what`. With `immediate`, every update is drawn at once (the
  // stages of Quant's search, the evaluations of the direct quantile solve); otherwise the line appears once the work has lasted kDelay,
  // and is then redrawn every second.
  explicit Progress(std::string what, bool immediate = false);
  // Stops the clock and clears the line if it was drawn.
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // What the work has reached, for example "stage 3 of 6, sample size 500" or "120000 values".
  // Any thread may call it.
  void update(std::string detail);

  // Whether the line is drawn at all (standard error is a terminal, and the thread that redraws
  // it could be started).
  bool shown() const { return active_; }

 private:
  void tick();
  void draw();  // with mutex_ held

  const std::string what_;
  const bool immediate_;
  const std::chrono::steady_clock::time_point started_;
  bool active_ = false;  // standard error is a terminal
  bool drawn_ = false;
  bool done_ = false;
  std::string detail_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread ticker_;
};

}  // namespace app

#endif  // BRELVIK_APP_PROGRESS_HPP
