#include "progress.hpp"

#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace app {

Progress::Progress(std::string what, bool immediate)
    : what_(std::move(what)), immediate_(immediate), started_(std::chrono::steady_clock::now()) {
  active_ = isatty(STDERR_FILENO) != 0;
  if (!active_) return;
  try {
    ticker_ = std::thread([this] { tick(); });
  } catch (const std::system_error &) {  // no thread to spare: the work goes on without a line
    active_ = false;
  }
}

Progress::~Progress() {
  if (!active_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  wake_.notify_one();
  ticker_.join();
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

void Progress::update(std::string detail) {
  if (!active_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  detail_ = std::move(detail);
  if (immediate_ || drawn_) draw();
}

void Progress::tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!immediate_ && wake_.wait_for(lock, kDelay, [this] { return done_; })) return;
  while (!done_) {
    draw();
    wake_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; });
  }
}

// The line ends with the cursor at its start, so that a message of the library written in the
// meantime begins its own line rather than continuing this one.
void Progress::draw() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - started_).count();
  std::string line = "\rbrelvik: " + what_;
  if (!detail_.empty()) line += ": " + detail_;
  if (seconds >= 1) line += " (" + std::to_string(seconds) + " s)";
  line += "\033[K\r";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace app
