#include "computations.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <thread>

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

void parallel_for(size_t count, int threads, const std::function<void(size_t)> &work,
                  const std::function<void(size_t)> &done) {
  std::atomic<size_t> next{0}, finished{0};
  auto member = [&] {
    for (size_t k; (k = next.fetch_add(1)) < count;) {
      work(k);
      const size_t f = finished.fetch_add(1) + 1;
      if (done) done(f);
    }
  };
  const size_t team = std::min(count, static_cast<size_t>(std::max(threads, 1)));
  std::vector<std::thread> others;
  for (size_t t = 1; t < team; ++t) others.emplace_back(member);
  member();
  for (std::thread &t : others) t.join();
}

int pvalues(int count, const double *lambda, const double *s, const int *n, int side, int first,
            int last, int threads, double *out, Progress *progress) {
  // The batch routine schedules the items of each slice over the threads, an item that would
  // hold the slice up on one thread on all of them inside its band and walk; it reports nothing
  // until it returns, so the items go to it in slices for the progress line to count. The items
  // are taken largest n first (the costly ones start early and the cheap ones fill the ends),
  // each slice of at least eight items per thread or about a sixteenth of the whole cost,
  // whichever is more, or of one item that costs that alone. An item costs about n^1.5 (a band
  // of sqrt(n) counts over 2n steps); the estimate of the time left weighs the items by it.
  // The bits are each single call's whatever the slices.
  if (count <= 0) return 0;
  std::vector<size_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return n[a] > n[b]; });
  auto cost = [&](size_t i) { return std::pow(static_cast<double>(std::max(n[i], 1)), 1.5); };
  double total = 0;
  for (const size_t i : order) total += cost(i);
  const size_t least = 8 * static_cast<size_t>(std::max(threads, 1));  // threads >= 1 here
  const double target = total / 16;
  int status = 0;
  double done_cost = 0;
  const auto started = std::chrono::steady_clock::now();
  std::vector<double> slice_lambda, slice_s, slice_out;
  std::vector<int> slice_n;
  for (size_t from = 0; from < order.size();) {
    size_t to = from + 1;
    double slice_cost = cost(order[from]);
    if (slice_cost < target) {
      while (to < order.size() && (slice_cost < target || to - from < least)) {
        slice_cost += cost(order[to]);
        ++to;
      }
    }
    slice_lambda.clear();
    slice_s.clear();
    slice_n.clear();
    for (size_t k = from; k < to; ++k) {
      slice_lambda.push_back(lambda[order[k]]);
      slice_s.push_back(s[order[k]]);
      slice_n.push_back(n[order[k]]);
    }
    slice_out.assign(to - from, 0);
    // The batch's messages name an item by its place in the slice, which means nothing to the
    // user: it runs quiet, and a refused item is asked again alone, for the message of the
    // single call (a refusal is rare, and costs no more than the checks or the failure again).
    brelvik_quiet(1);
    const int slice_status =
        brelvik_pvalues(static_cast<int>(to - from), slice_lambda.data(), slice_s.data(),
                        slice_n.data(), side, first, last, threads, slice_out.data());
    brelvik_quiet(0);
    for (size_t k = from; k < to; ++k) {
      const size_t i = order[k];
      out[i] = slice_out[k - from];
      if (slice_status != 0 && std::isnan(out[i])) {
        out[i] = static_cast<double>(brelvik_pvalue(lambda[i], s[i], n[i], side, first, last));
        status = -1;
      }
    }
    done_cost += slice_cost;
    from = to;
    if (progress != nullptr && count > 1) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const double left = seconds / done_cost * std::max(0.0, total - done_cost);
      char text[120];
      std::snprintf(text, sizeof text, "%zu of %d done, about %.0f s left", from, count, left);
      progress->update(text);
    }
  }
  return status;
}

double schedule_quantile(double alpha, double s, int n) {
  long double q;
  {
    Progress progress("quantile for s=" + text_of(s) + ", n=" + std::to_string(n) +
                          ", alpha=" + text_of(alpha),
                      true);
    q = Quant_monitored(alpha, s, n, show_stage, &progress);
  }
  // The tool computes in doubles: a quantile must be a finite one (a failed search is NaN).
  const double result = static_cast<double>(q);
  if (std::isinf(result) && std::isfinite(q)) {
    // The level has a critical value, but no double holds it: say so, not "no quantile".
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

double form_quantile(double alpha, double s, int n, int side, int first, int last) {
  long double q;
  {
    Progress progress("quantile for s=" + text_of(s) + ", n=" + std::to_string(n) +
                          ", alpha=" + text_of(alpha),
                      true);
    // brelvik_quantile's value, bit for bit, with each p-value of the solve shown as it starts.
    q = brelvik_quantile_monitored(alpha, s, n, side, first, last, show_evaluation, &progress);
  }
  const double result = static_cast<double>(q);
  if (std::isinf(result) && std::isfinite(q)) {
    // The level has a critical value, but no double holds it: say so, not "no quantile".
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
