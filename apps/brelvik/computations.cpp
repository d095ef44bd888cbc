#include "computations.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include <sched.h>

#include "arguments.hpp"
#include "brelvik.h"
#include "options.hpp"
#include "progress.hpp"
#include "table.hpp"

namespace app {

namespace {

void show_stage(void *ctx, int stage, int size) {
  static_cast<Progress *>(ctx)->update("stage " + std::to_string(stage) + " of 6, sample size " +
                                       std::to_string(size));
}

// The direct solve's trial values converge to about 1e-12 relative: twelve digits show the
// last steps moving rather than repeating one six-digit value.
void show_evaluation(void *ctx, int evaluation, int size, long double lambda) {
  char text[96];
  std::snprintf(text, sizeof text, "evaluation %d, sample size %d, lambda %.12Lg", evaluation,
                size, lambda);
  static_cast<Progress *>(ctx)->update(text);
}

}  // namespace

std::string no_result(const std::string &what, const std::string &arguments) {
  return "brelvik: no " + what + " for " + arguments;
}

namespace {

// The smallest sample whose p-value is worth an estimate before it starts: below it, the
// p-value takes less than the delay after which the progress line appears (about 0.4 s at
// n = 2 10^4 on one thread).
constexpr int kEstimateFrom = 20000;
// The pilot that calibrates the estimate is the largest item at 1/kPilotShrink of its size,
// with lambda scaled by the same factor (the statistic falls like 1/n at a fixed level), so
// that its band is as many standard deviations wide.
constexpr int kPilotShrink = 16;
// How the time of a p-value grows with n, as the estimates weigh it: the band is about sqrt(n)
// counts wide and the walk has 2n steps, n^1.5, but the walk's trim and its fast steps make
// it grow more slowly where the tool measured it: n^1.18 from 3750 to 60000 and n^1.34 from
// 10^4 to 10^5 (s = 1, one thread, at the 5% level and at a p-value of 0.27).
constexpr double kGrowth = 1.3;

double cost(int n) { return std::pow(static_cast<double>(std::max(n, 1)), kGrowth); }

// What the progress line shows while a batch runs: the items done and the time left, weighed
// by cost. The library announces the items that its checks decide first (they cost nothing)
// and then the others as they finish, the largest n first; `costs` lists them in that order, so
// that its first `done` entries are (about) the cost of what is done.
struct Watch {
  Progress *progress = nullptr;
  std::vector<double> costs;
  double total = 0, done_cost = 0;
  size_t counted = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  static void on_progress(void *ctx, int done, int count) {
    static_cast<Watch *>(ctx)->update(done, count);
  }

  void update(int done, int count) {
    for (; counted < static_cast<size_t>(done) && counted < costs.size(); ++counted) {
      done_cost += costs[counted];
    }
    if (count <= 1 || done_cost <= 0) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double left = seconds / done_cost * std::max(0.0, total - done_cost);
    char text[120];
    std::snprintf(text, sizeof text, "%d of %d done, about %.0f s left", done, count, left);
    progress->update(text);
  }
};

// The cores the process may run on (its affinity mask), as threads = 0 counts them.
int cores_of_process() {
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0 && CPU_COUNT(&mask) > 0) return CPU_COUNT(&mask);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The pilot's estimate of the batch's time (see kPilotShrink and kGrowth), in seconds; < 0 when
// the item is too small for one or the pilot fails. Items that hold up the batch alone run one
// after the other on all the threads (as the pilot does); more items than threads share them.
double pilot_estimate(int count, const double *lambda, const double *s, const int *n, int side,
                      int first, int last, int threads) {
  const int *largest = std::max_element(n, n + count);
  const int k = static_cast<int>(largest - n);
  if (*largest < kEstimateFrom || !(lambda[k] > 0) || !std::isfinite(lambda[k])) return -1;
  const int size = *largest / kPilotShrink;
  const double pilot_lambda = lambda[k] * kPilotShrink;
  // A range of plain numbers scales with the size too, at least one order statistic wide.
  const int pilot_first = first == 0 ? 0 : std::max(1, first / kPilotShrink);
  const int pilot_last = last == 0 ? 0 : std::max(pilot_first, last / kPilotShrink);
  double p;
  const auto started = std::chrono::steady_clock::now();
  const int status = brelvik_pvalues(1, &pilot_lambda, &s[k], &size, side, pilot_first,
                                     pilot_last, threads, &p);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (status != 0) return -1;
  double items = 0;
  for (int i = 0; i < count; ++i) items += cost(n[i]) / cost(size);
  // threads = 0: the cores the process may run on (a large item's own team may be smaller, on
  // a busy machine, which the estimate does not try to foresee).
  const int team = threads == 0 ? cores_of_process() : threads;
  return seconds * items / (count > team && team > 1 ? team : 1);
}

// The batch's lines (brelvik_messages: "item k: " and the single call's line), on standard
// error as the single calls would write them.
void write_item_lines() {
  std::istringstream lines(brelvik_messages());
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.rfind("item ", 0) == 0 ? line.find(": ") : std::string::npos;
    const char *text = colon == std::string::npos ? line.c_str() : line.c_str() + colon + 2;
    std::fprintf(stderr, "%s\n", text);
  }
}

}  // namespace

int pvalues(int count, const double *lambda, const double *s, const int *n, int side, int first,
            int last, int threads, double *out, Progress *progress) {
  if (count <= 0) return 0;
  Watch watch;
  watch.progress = progress;
  for (int k = 0; k < count; ++k) {
    // An item that the checks decide (lambda <= 0 or NaN, n <= 0) costs nothing.
    const bool computed = lambda[k] > 0 && n[k] > 0;
    watch.costs.push_back(computed ? cost(n[k]) : 0.0);
  }
  std::stable_sort(watch.costs.begin(), watch.costs.end(), [](double a, double b) {
    return (a == 0) != (b == 0) ? a == 0 : a > b;
  });
  for (const double c : watch.costs) watch.total += c;
  if (progress != nullptr && progress->shown()) {
    brelvik_quiet(1);
    const double estimate = pilot_estimate(count, lambda, s, n, side, first, last, threads);
    brelvik_quiet(0);
    if (estimate >= 0) {
      char text[80];
      std::snprintf(text, sizeof text, "about %.0f s in all", std::max(1.0, estimate));
      progress->update(text);
    }
    watch.started = std::chrono::steady_clock::now();
  }
  // The batch's own lines name an item by its place in this call, which means nothing to the
  // user: it runs quiet, and its lines are written without that name.
  brelvik_quiet(1);
  const int status = brelvik_pvalues_monitored(count, lambda, s, n, side, first, last, threads,
                                               out,
                                               progress != nullptr ? Watch::on_progress : nullptr,
                                               &watch);
  brelvik_quiet(0);
  if (status != 0) write_item_lines();
  return status;
}

// The tool computes in doubles: a quantile must be a finite one (a failed search is NaN), and
// one that the extended range holds but no double does is named as such, with its level.
double checked_quantile(long double q, double alpha, double s, int n) {
  const double result = static_cast<double>(q);
  if (std::isinf(result) && std::isfinite(q)) {
    char text[80];
    std::snprintf(text, sizeof text, " (n = %d, s = %s) is %.6Le, beyond the double range", n,
                  shortest(s).c_str(), q);
    throw DataError("brelvik: the critical value of level alpha = " + shortest(alpha) + text +
                    " (about 1.8e308)");
  }
  if (!std::isfinite(result)) {
    throw DataError(no_result("quantile", "alpha=" + shortest(alpha) + ", s=" + shortest(s) +
                                              ", n=" + std::to_string(n)));
  }
  return result;
}

double schedule_quantile(double alpha, double s, int n) {
  long double q;
  {
    Progress progress("quantile for s=" + text_of(s) + ", n=" + std::to_string(n) +
                          ", alpha=" + text_of(alpha),
                      true);
    q = Quant_monitored(alpha, s, n, show_stage, &progress);
  }
  return checked_quantile(q, alpha, s, n);
}

double form_quantile(double alpha, double s, int n, int side, int first, int last) {
  long double q;
  {
    Progress progress("quantile for s=" + text_of(s) + ", n=" + std::to_string(n) +
                          ", alpha=" + text_of(alpha),
                      true);
    // brelvik_quantile's value, bit for bit, with each p-value of the solve shown as it starts.
    q = brelvik_quantile_monitored(alpha, s, n, side, first, last, show_evaluation, &progress);
  }
  return checked_quantile(q, alpha, s, n);
}

void form_band(double lambda, double s, int n, int side, int first, int last,
               std::vector<double> &lower, std::vector<double> &upper) {
  lower.assign(static_cast<size_t>(n), std::nan(""));
  upper.assign(static_cast<size_t>(n), std::nan(""));
  int status;
  {
    const Progress progress("band for s=" + text_of(s) + ", n=" + std::to_string(n) +
                            ", lambda=" + text_of(lambda));
    status = brelvik_band(lambda, s, n, side, first, last, lower.data(), upper.data());
  }
  if (status != 0) {
    throw DataError(no_result("band", "lambda=" + shortest(lambda) + ", s=" + shortest(s) +
                                          ", n=" + std::to_string(n)));
  }
}

}  // namespace app
