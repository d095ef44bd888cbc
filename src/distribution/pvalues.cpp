// The p-values of many observed values at once, spread over threads:
//
//   brelvik_pvalues(count, lambda, s, n, side, first, last, threads, out):
//     out[k] = brelvik_pvalue(lambda[k], s[k], n[k], side, first, last), rounded to double.
//
// Every item is computed by exactly the routine that brelvik_pvalue runs, on one thread, so
// each out[k] has the bits of the single call whatever the number of threads and whichever
// thread computed it.
//
// Method. The calling thread first checks every item, in order, and writes the messages of
// the refused ones; items with lambda <= 0 or n = 0 take their value at once. The others are
// sorted by decreasing n: the cost of an item grows like n^1.5 (the band is about sqrt(n)
// counts wide and the walk has 2n steps), so the longest ones start first and the short ones
// fill the gaps at the end (the longest-processing-time rule). Then, with T threads:
//
// - an item that alone costs more than a T-th of the whole batch, and whose band is wide
//   enough for its walk to share (n >= kTeamFrom = 4000), would hold up the batch on one
//   thread: these items come first, one after the other, each on all T threads inside its band
//   and its walk;
// - the rest are taken one at a time from a shared counter by a team of min(T, items) threads
//   started for this call, each item on one thread.
//
// Every thread is joined before the call returns. A thread writes only the entries of out that
// belong to its items, and the counter is the only word the team shares while it works.
//
// Messages: what the computation of an item reports (working storage that cannot be
// obtained, a boundary search that does not converge) is captured on the thread that computed
// it and written by the calling thread after the join, in the order of the items; so the
// messages of a call are the same lines in the same order whatever the number of threads.
//
// Failures: -1 with a message and every out[k] NaN for count < 0 (nothing written), a NULL
// out (nothing written), a NULL lambda, s or n, threads < 0, a side not in {-1, 0, 1}, or no
// storage for the order of the items; otherwise -1 when some item was refused (out[k] NaN, a
// message naming the item) and 0 when none was.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "distribution/distribution.hpp"
#include "distribution/forms_pvalue.hpp"
#include "support/threads.hpp"

namespace brelvik {

namespace {

constexpr const char *kRoutine = "brelvik_pvalues";

// More threads than this are never started, whatever the caller asks: far more than any
// machine's cores, and few enough that a mistaken request cannot exhaust the system.
constexpr int kMaxThreads = 1024;

// The smallest n whose band, near the usual levels, is wide enough for a walk on several
// threads to pay; smaller items always run on one thread. bench/threads_bench (crossover), in
// two runs, measured one p-value at the 5 % level on 2 to 8 threads at 1.0 times the speed of
// one at n = 1000, 1.0 to 1.35 at 2000 and 3000, and 1.4 to 1.8 at 5000.
constexpr int kTeamFrom = 4000;

// The name under which item k's messages appear: "brelvik_pvalues: item k".
struct ItemName {
  explicit ItemName(int k) { std::snprintf(text, sizeof text, "%s: item %d", kRoutine, k); }
  char text[48];
};

double nan_double() { return static_cast<double>(kNaN); }

// The whole call refused: NaN in every entry of out.
int refuse_all(int count, double *out) {
  for (int k = 0; k < count; ++k) out[k] = nan_double();
  return -1;
}

// The items left to compute after the checks, and what the team shares while computing them.
struct Batch {
  Batch(const double *lambda, const double *s, const int *n, int side, int first, int last,
        double *out, const int *order, int items)
      : lambda(lambda), s(s), n(n), side(side), first(first), last(last), out(out),
        order(order), items(items) {}

  const double *lambda;
  const double *s;
  const int *n;
  int side, first, last;
  double *out;
  const int *order;  // indices of the items to compute, by decreasing n
  int items;
  std::atomic<int> next{0};   // position in order of the next item to take
  std::atomic<bool> failed{false};
  std::mutex messages_lock;   // taken only to keep the message of a failed item
  std::vector<std::pair<int, std::string>> messages;

  // Computes item k on the calling thread (with up to `threads` threads inside its band and
  // walk): brelvik_pvalue's computation after its checks, which the calling thread of the
  // batch has already made.
  void compute(int k, int threads) {
    const Form form{side, first == 0 ? 1 : first, last == 0 ? n[k] : last};
    const ItemName name(k);
    char message[MessageCapture::kSize + 64] = "";  // room for the item's name in front
    long double p;
    {
      MessageCapture capture;
      p = form_pvalue(name.text, lambda[k], s[k], n[k], form, true, kTrimShare, nullptr, threads);
      if (!capture.empty()) {
        // A line that does not name the item (the allocators' fixed texts) is given its name.
        const char *const prefix = "brelvik: ";
        const size_t skip = std::strlen(prefix), length = std::strlen(name.text);
        if (std::strncmp(capture.text(), prefix, skip) == 0 &&
            std::strncmp(capture.text() + skip, name.text, length) == 0 &&
            capture.text()[skip + length] == ':') {
          std::snprintf(message, sizeof message, "%s", capture.text());
        } else {
          std::snprintf(message, sizeof message, "brelvik: %s: %s", name.text, capture.text());
        }
      }
    }
    out[k] = static_cast<double>(p);
    if (std::isnan(p)) {
      failed.store(true, std::memory_order_relaxed);
      if (message[0] == '\0') {
        std::snprintf(message, sizeof message, "brelvik: %s: no p-value could be computed",
                      name.text);
      }
    }
    if (message[0] != '\0') keep_message(k, message);
  }

  void keep_message(int k, const char *message) {
    try {
      std::lock_guard<std::mutex> hold(messages_lock);
      messages.emplace_back(k, message);
    } catch (...) {  // no storage for it: write it now rather than lose it
      report_line(message);
    }
  }

  void work(int, int) {
    for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < items;) compute(order[i], 1);
  }

  // The kept messages, by item, through the calling thread's sink.
  void write_messages() {
    std::sort(messages.begin(), messages.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &m : messages) report_line(m.second.c_str());
  }
};

}  // namespace

}  // namespace brelvik

extern "C" {

int brelvik_pvalues(int count, const double *lambda, const double *s, const int *n, int side,
                    int first, int last, int threads, double *out) {
  using namespace brelvik;
  const CallScope scope;
  if (count < 0) return report(kRoutine, "count=%d is negative", count), -1;
  if (count == 0) return 0;  // nothing is read or written
  if (out == nullptr) return report(kRoutine, "out is NULL"), -1;
  if (lambda == nullptr) return report(kRoutine, "lambda is NULL"), refuse_all(count, out);
  if (s == nullptr) return report(kRoutine, "s is NULL"), refuse_all(count, out);
  if (n == nullptr) return report(kRoutine, "n is NULL"), refuse_all(count, out);
  if (threads < 0) {
    return report(kRoutine, "threads=%d is negative (0: every core)", threads),
           refuse_all(count, out);
  }
  if (side != BRELVIK_LOW && side != BRELVIK_TWO_SIDED && side != BRELVIK_HIGH) {
    return report(kRoutine,
                  "side=%d is not BRELVIK_LOW (-1), BRELVIK_TWO_SIDED (0) or BRELVIK_HIGH (1)",
                  side),
           refuse_all(count, out);
  }
  int *order = static_cast<int *>(std::malloc(static_cast<size_t>(count) * sizeof(int)));
  if (order == nullptr) {
    return report(kRoutine, "cannot obtain working storage for count=%d", count),
           refuse_all(count, out);
  }

  // The checks of brelvik_pvalue, in its order, item by item on the calling thread.
  bool refused = false;
  int items = 0;
  for (int k = 0; k < count; ++k) {
    const ItemName name(k);
    Form form;
    if (!band_arguments_usable(name.text, lambda[k], s[k], n[k]) ||
        !resolve_form(name.text, n[k], side, first, last, &form)) {
      out[k] = nan_double();
      refused = true;
    } else if (lambda[k] <= 0) {
      out[k] = 1;  // S >= 0 always
    } else if (n[k] == 0) {
      out[k] = 0;  // no order statistic, no deviation: S = 0
    } else {
      order[items++] = k;
    }
  }
  std::sort(order, order + items, [n](int a, int b) { return n[a] != n[b] ? n[a] > n[b] : a < b; });

  const int wanted = std::min(threads == 0 ? available_cores() : threads, kMaxThreads);
  // The items that would hold up the batch on one thread (see the top of the file): the first
  // `large` of the order, each computed on all the threads.
  int large = 0;
  if (wanted > 1) {
    double total = 0;
    for (int i = 0; i < items; ++i) total += std::pow(static_cast<double>(n[order[i]]), 1.5);
    while (large < items && n[order[large]] >= kTeamFrom &&
           std::pow(static_cast<double>(n[order[large]]), 1.5) * wanted > total) {
      ++large;
    }
  }
  Batch batch(lambda, s, n, side, first, last, out, order + large, items - large);
  for (int i = 0; i < large; ++i) batch.compute(order[i], wanted);
  const int team = std::min(wanted, items - large);
  auto body = [&batch](int worker, int size) { batch.work(worker, size); };
  if (team > 0) run_team(team, body);
  batch.write_messages();
  std::free(order);
  return refused || batch.failed.load() ? -1 : 0;
}

}  // extern "C"
