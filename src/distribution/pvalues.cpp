// The p-values of many observed values at once, spread over threads:
//
//   brelvik_pvalues_monitored(count, lambda, s, n, side, first, last, threads, out, progress, ctx):
//     out[k] = brelvik_pvalue(lambda[k], s[k], n[k], side, first, last), rounded to double,
//     with progress(ctx, done, count) called on the calling thread as items finish;
//   brelvik_pvalues(...): the same without a progress callback.
//
// Every item is computed by exactly the routine that brelvik_pvalue runs, so each out[k] has
// the bits of the single call whatever the number of threads and whichever thread computed it.
//
// Method. The calling thread first checks every item, in order, as brelvik_pvalue does; items
// with lambda <= 0 or n = 0 take their value at once. The others are sorted by decreasing n:
// the cost of an item grows like n^1.5 (the band is about sqrt(n) counts wide and the walk has
// 2n steps), so the longest ones start first and the short ones fill the gaps at the end (the
// longest-processing-time rule). Then, with T threads:
//
// - an item that alone costs more than a T-th of the whole batch, and whose band is wide
//   enough for its walk to share (n >= kTeamFrom = 4000), would hold up the batch on one
//   thread: these items come first, one after the other, each on all T threads inside its band
//   and its walk, started from the calling thread;
// - the rest are taken one at a time from a shared counter by up to min(T, items) threads
//   started for this call, each item on one thread, while the calling thread watches them: it
//   sleeps until an item finishes (or for kWatchSlice at most), calls progress once for each
//   finished item, and asks the host's interrupt hook. Watching, rather than computing, keeps
//   the progress and the interrupt prompt when one item takes seconds, and a watcher that
//   sleeps costs the computing threads no core. When no thread can be started, the calling
//   thread computes the items itself, one after the other.
//
// Every thread is joined before the call returns. A thread writes only the entries of out and
// of the message slots that belong to its items; the counters are what the threads share.
//
// Messages. Whatever an item reports (a refusal by the checks, working storage that cannot be
// obtained, a boundary search that does not converge) is captured on the thread that met it,
// and kept in the item's slot; after the join the calling thread writes the kept lines in the
// order of the items, each the single call's line with "item k: " in front. So the messages of
// a call are the same lines in the same order whatever the number of threads, no thread but the
// caller writes, and the caller's quiet switch, last message and message log see them all. A
// slot's copy is made with malloc; when even that fails (the address space is exhausted), the
// line says that the item's message was lost, rather than being written from the worker.
//
// Interrupts. The calling thread's hook is asked while it watches (and inside the walks it runs
// itself); the threads of the call share what it answers (InterruptShare). Once interrupted, no
// item starts, the walks under way stop, every item not finished is NaN, and the call ends
// with the kept lines of the items that were refused or failed and then
// "brelvik: brelvik_pvalues: interrupted", returning -1.
//
// Failures: -1 with a message and every out[k] NaN for count < 0 (nothing written), a NULL
// out (nothing written), a NULL lambda, s or n, threads < 0, a side not in {-1, 0, 1}, or no
// storage for the order of the items; otherwise -1 when some item was refused or failed
// (out[k] NaN, with its line) or the call was interrupted, and 0 when none was.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "distribution/distribution.hpp"
#include "distribution/forms_pvalue.hpp"
#include "entry/entry.hpp"
#include "support/interrupt.hpp"
#include "support/threads.hpp"

namespace brelvik {

namespace {

constexpr const char *kRoutine = "brelvik_pvalues";
// The routine each item's lines name: the single call's, whose lines they are.
constexpr const char *kItemRoutine = "brelvik_pvalue";

// More threads than this are never started, whatever the caller asks or the machine has: few
// enough that a mistaken request cannot exhaust the system.
constexpr int kMaxThreads = 1024;

// The smallest n whose band, near the usual levels, is wide enough for a walk on several
// threads to pay; smaller items always run on one thread. bench/threads_bench (crossover), in
// two runs, measured one p-value at the 5 % level on 2 to 8 threads at 1.0 times the speed of
// one at n = 1000, 1.0 to 1.35 at 2000 and 3000, and 1.4 to 1.8 at 5000.
constexpr int kTeamFrom = 4000;

// The longest the watching thread sleeps without asking the interrupt hook (which it asks at
// most every 25 ms, and reads the clock for once per 64 questions): some 65 ms between two
// answers, well inside the half second within which a user expects a call to stop.
constexpr std::chrono::microseconds kWatchSlice{1000};

// The text kept for an item whose message could not be copied for want of storage.
constexpr const char *kLostMessage =
    "brelvik: brelvik_pvalue: no p-value (its message was lost for want of storage)";

double nan_double() { return static_cast<double>(kNaN); }

// The whole call refused: NaN in every entry of out.
int refuse_all(int count, double *out) {
  for (int k = 0; k < count; ++k) out[k] = nan_double();
  return -1;
}

// The batch's working storage: the order of the items to compute and one message slot per item
// (NULL: no line), in one block.
struct Storage {
  explicit Storage(int count) {
    const size_t c = static_cast<size_t>(count);
    block = std::malloc(c * (sizeof(const char *) + sizeof(int)));
    if (block == nullptr) return;
    slots = static_cast<const char **>(block);
    for (size_t k = 0; k < c; ++k) slots[k] = nullptr;
    order = reinterpret_cast<int *>(slots + c);
    count_ = count;
  }
  ~Storage() {
    for (int k = 0; k < count_; ++k) {
      if (slots[k] != kLostMessage) std::free(const_cast<char *>(slots[k]));
    }
    std::free(block);
  }
  Storage(const Storage &) = delete;
  Storage &operator=(const Storage &) = delete;

  // Keeps a copy of line in item k's slot (written only by the thread that handles item k).
  void keep(int k, const char *line) {
    const size_t size = std::strlen(line) + 1;
    char *copy = static_cast<char *>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, line, size);
    slots[k] = copy != nullptr ? copy : kLostMessage;
  }

  // The kept lines, by item, through the calling thread's sink: "item k: " and the line.
  void write() const {
    for (int k = 0; k < count_; ++k) {
      if (slots[k] == nullptr) continue;
      char line[MessageCapture::kSize + 32];
      std::snprintf(line, sizeof line, "item %d: %s", k, slots[k]);
      report_line(line);
    }
  }

  void *block = nullptr;
  const char **slots = nullptr;
  int *order = nullptr;

 private:
  int count_ = 0;
};

// The items left to compute after the checks, and what the threads share while computing them.
struct Batch {
  Batch(const double *lambda, const double *s, const int *n, int side, int first, int last,
        double *out, Storage *storage, void (*progress)(void *, int, int), void *ctx, int count)
      : lambda(lambda), s(s), n(n), side(side), first(first), last(last), out(out),
        storage(storage), progress(progress), ctx(ctx), count(count) {}

  const double *lambda;
  const double *s;
  const int *n;
  int side, first, last;
  double *out;
  Storage *storage;
  void (*progress)(void *ctx, int done, int count);
  void *ctx;
  int count;
  int done = 0;  // items finished and announced to progress (the calling thread's)
  std::atomic<bool> failed{false};
  InterruptShare share;

  // The items computed one per thread, taken from `next`; `finished` counts them and `working`
  // the threads still taking items, both under `lock`, which the watcher waits on.
  const int *order = nullptr;
  int items = 0;
  std::atomic<int> next{0};
  std::mutex lock;
  std::condition_variable changed;
  int finished = 0;
  int working = 0;

  void announce(int upto) {
    while (done < upto) {
      ++done;
      if (progress != nullptr) progress(ctx, done, count);
    }
  }

  // Computes item k (with up to `threads` threads inside its band and walk): brelvik_pvalue's
  // computation after its checks, which the calling thread has already made. False when an
  // interrupt stopped it: the item is NaN and keeps no line.
  bool compute(int k, int threads) {
    const Form form{side, first == 0 ? 1 : first, last == 0 ? n[k] : last};
    MessageCapture capture;
    const long double p =
        form_pvalue(kItemRoutine, lambda[k], index_limit(s[k]), n[k], form, true, kTrimShare,
                    nullptr, threads);
    out[k] = static_cast<double>(p);
    if (!std::isnan(p)) {
      if (!capture.empty()) storage->keep(k, capture.text());
      return true;
    }
    if (interrupted()) return false;
    failed.store(true, std::memory_order_relaxed);
    storage->keep(k, capture.empty() ? "brelvik: brelvik_pvalue: no p-value could be computed"
                                     : capture.text());
    return true;
  }

  // One computing thread: items from the counter until none is left or the call is interrupted.
  void work() {
    const InterruptShare::Join join(share);
    for (int i; !interrupted() && (i = next.fetch_add(1, std::memory_order_relaxed)) < items;) {
      if (!compute(order[i], 1)) break;
      {
        const std::lock_guard<std::mutex> hold(lock);
        ++finished;
      }
      changed.notify_one();
    }
    {
      const std::lock_guard<std::mutex> hold(lock);
      --working;
    }
    changed.notify_one();
  }

  // The calling thread while the others compute: progress for each finished item, the hook
  // asked, until every computing thread has stopped.
  void watch() {
    const InterruptShare::Join join(share);
    const int before = done;
    std::unique_lock<std::mutex> hold(lock);
    while (true) {
      const int seen = finished;
      const bool over = working == 0;
      hold.unlock();
      announce(before + seen);
      if (over) return;
      interrupted();  // a nonzero answer reaches the computing threads through the share
      hold.lock();
      changed.wait_for(hold, kWatchSlice, [&] { return finished != seen || working == 0; });
    }
  }

  // The items of order[0, items) on the calling thread alone, one after the other.
  void compute_here(const int *items_order, int items_count, int threads) {
    for (int i = 0; i < items_count && !interrupted(); ++i) {
      if (!compute(items_order[i], threads)) return;
      announce(done + 1);
    }
  }

  // The items of order[0, items) on up to `threads` threads that the calling thread watches.
  void compute_shared(const int *items_order, int items_count, int threads) {
    order = items_order;
    items = items_count;
    if (threads <= 1 || items_count <= 1) return compute_here(items_order, items_count, threads);
    int team = 0;
    auto ready = [&](int size) { team = working = size - 1; };
    auto body = [&](int worker, int) {
      if (team == 0) return compute_here(items_order, items_count, 1);  // no thread started
      if (worker == 0) return watch();
      work();
    };
    run_team(threads + 1, ready, body);
  }
};

// The checks of brelvik_pvalue, in its order, for item k on the calling thread: true when the
// item is left to compute; otherwise its value (or NaN and its line, kept) is set.
bool check_item(Batch &b, int k) {
  Arguments in;
  MessageCapture capture;
  if (!arguments_usable(kItemRoutine, "lambda", b.lambda[k], b.s[k], b.n[k], b.side, b.first,
                        b.last, &in)) {
    b.out[k] = nan_double();
    b.failed.store(true, std::memory_order_relaxed);
    if (!capture.empty()) b.storage->keep(k, capture.text());
    return false;
  }
  if (b.lambda[k] <= 0) {
    b.out[k] = 1;  // S >= 0 always
    return false;
  }
  if (b.n[k] == 0) {
    b.out[k] = 0;  // no order statistic, no deviation: S = 0
    return false;
  }
  b.out[k] = nan_double();  // until computed: what an interrupt leaves
  return true;
}

}  // namespace

}  // namespace brelvik

extern "C" {

int brelvik_pvalues_monitored(int count, const double *lambda, const double *s, const int *n,
                              int side, int first, int last, int threads, double *out,
                              void (*progress)(void *ctx, int done, int count), void *ctx) {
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
  Storage storage(count);
  if (storage.block == nullptr) {
    return report(kRoutine, "cannot obtain working storage for count=%d", count),
           refuse_all(count, out);
  }
  Batch batch(lambda, s, n, side, first, last, out, &storage, progress, ctx, count);
  int *order = storage.order;
  int items = 0;
  for (int k = 0; k < count; ++k) {
    if (check_item(batch, k)) order[items++] = k;
  }
  batch.announce(count - items);  // the items decided by the checks are finished
  std::sort(order, order + items, [n](int a, int b) { return n[a] != n[b] ? n[a] > n[b] : a < b; });

  // More computing threads than cores would only share them (the items are independent and
  // each busy throughout), and each costs its stack: never more than the cores the process may
  // run on, whatever the caller asks.
  const int cores = available_cores();
  const int wanted = std::min({threads == 0 ? cores : threads, cores, kMaxThreads});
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
  batch.compute_here(order, large, wanted);
  if (!interrupted()) {
    batch.compute_shared(order + large, items - large, std::min(wanted, items - large));
  }
  storage.write();
  // Every item finished is announced: fewer means an interrupt left some unfinished.
  if (batch.done < count) return report(kRoutine, "interrupted"), -1;
  return batch.failed.load() ? -1 : 0;
}

int brelvik_pvalues(int count, const double *lambda, const double *s, const int *n, int side,
                    int first, int last, int threads, double *out) {
  return brelvik_pvalues_monitored(count, lambda, s, n, side, first, last, threads, out, nullptr,
                                   nullptr);
}

}  // extern "C"
