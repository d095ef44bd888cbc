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
  // One item: the library's batch routine runs it on every thread inside its band and walk.
  // Several: they are spread here, one item per thread at a time, so that the progress line can
  // count them as they finish (the batch routine reports nothing per item); the bits are the
  // same either way.
  if (count == 1) return brelvik_pvalues(count, lambda, s, n, side, first, last, threads, out);
  std::vector<size_t> order(static_cast<size_t>(std::max(count, 0)));
  std::iota(order.begin(), order.end(), size_t{0});
  // Largest n first: the costly items start early, the cheap ones fill the gaps at the end.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return n[a] > n[b]; });
  std::atomic<bool> refused{false};
  const auto started = std::chrono::steady_clock::now();
  parallel_for(
      order.size(), threads,
      [&](size_t k) {
        const size_t i = order[k];
        out[i] = static_cast<double>(brelvik_pvalue(lambda[i], s[i], n[i], side, first, last));
        if (std::isnan(out[i])) refused = true;
      },
      [&](size_t finished) {
        if (progress == nullptr || count < 2) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                             started).count();
        // The estimate of what is left assumes the remaining items cost what the finished ones
        // did on average; they are the smaller ones, so it errs on the long side.
        const double left = seconds / static_cast<double>(finished) *
                            static_cast<double>(order.size() - finished);
        char text[120];
        std::snprintf(text, sizeof text, "%zu of %d done, about %.0f s left", finished, count, left);
        progress->update(text);
      });
  return refused ? -1 : 0;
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
