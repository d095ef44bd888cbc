// The p-value that every door uses, brelvik_pvalue, at the sizes most samples have (n = 100,
// 10^3, 10^4), s = 1 and 2, for every side and for a range, at the two-sided 5 % level: this
// build against an earlier one, and against Pval on the same band, measured side by side.
//
// Both libraries are loaded into this program with dlopen (each in its own namespace of symbols:
// RTLD_LOCAL, and the program links neither), and every iteration calls the earlier build, this
// build and, for the two-sided form over every order statistic, this build's Pval, one after the
// other, so that a change in the machine's load falls on all three alike. The counters are the
// mean milliseconds of each, `speedup` = earlier / this and `vs_Pval` = this / Pval;
// `same_bits` is 1 when the two builds gave the same p-value to the last bit. The next rows time
// brelvik_quantile at the 5 % level in the same way. The last ones time a batch of 64 p-values
// at n = 10^3 (p-values from 0.2 to 6e-4 for s = 1, 0.07 to 0.025 for s = 2) by brelvik_pvalues on 8 threads against
// the same 64 p-values computed by 8 processes at once, forked from this one, 8 each by
// brelvik_pvalue on one thread (`processes_ms`, `batch_ms`, `processes_over_batch`: at least 1
// when the batch is as fast). The load average is printed at the start and the end.
//
// The earlier build is a second build of the library from another commit, for example:
//
//   git -C /work/main archive a91b6f6 | tar -x -C /tmp/before
//   cmake -S /tmp/before -B /tmp/before/build -DCMAKE_BUILD_TYPE=Release
//         -DBRELVIK_BUILD_TESTS=OFF -DBRELVIK_BUILD_BENCH=OFF      (one line)
//   cmake --build /tmp/before/build -j6 --target brelvik
//   cmake --build build -j6 --target pvalue_speed_bench
//   ./build/bench/pvalue_speed_bench --before=/tmp/before/build/libbrelvik.so
//
// (or BRELVIK_BEFORE=/path/libbrelvik.so in the environment). Without one, only this build is
// timed, against Pval. Google Benchmark's own flags (--benchmark_filter=...) pass through.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brelvik.h"

#ifndef BRELVIK_AFTER_LIBRARY
#error "BRELVIK_AFTER_LIBRARY names the library of this build"
#endif

namespace {

using PvalueFn = long double (*)(long double, long double, int, int, int, int);
using PvalFn = long double (*)(long double, double, int);
using QuantileFn = long double (*)(long double, long double, int, int, int, int);
using PvaluesFn = int (*)(int, const double *, const double *, const int *, int, int, int, int,
                          double *);

// The three entry points of one build of the library, loaded on their own.
struct Library {
  PvalueFn pvalue = nullptr;
  PvalFn pval = nullptr;
  QuantileFn quantile = nullptr;
  PvaluesFn pvalues = nullptr;

  bool load(const char *path) {
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      std::fprintf(stderr, "pvalue_speed_bench: %s\n", dlerror());
      return false;
    }
    pvalue = reinterpret_cast<PvalueFn>(dlsym(handle, "brelvik_pvalue"));
    pval = reinterpret_cast<PvalFn>(dlsym(handle, "Pval"));
    quantile = reinterpret_cast<QuantileFn>(dlsym(handle, "brelvik_quantile"));
    pvalues = reinterpret_cast<PvaluesFn>(dlsym(handle, "brelvik_pvalues"));
    return pvalue != nullptr && pval != nullptr && quantile != nullptr && pvalues != nullptr;
  }
};

Library before, after;
bool have_before = false;

// The two-sided 5 % level: brelvik_quantile(0.05, s, n, BRELVIK_TWO_SIDED, 0, 0) to the digits
// below.
struct Point {
  double s;
  int n;
  long double lambda;
};

constexpr Point kPoints[] = {{1, 100, 0.0537659867361194530313L},
                             {2, 100, 0.20814134432286489728L},
                             {1, 1000, 0.00580365692452181033451L},
                             {2, 1000, 0.0208329536438080392102L},
                             {1, 10000, 0.000611458795225093692625L},
                             {2, 10000, 0.00208348780481309952105L}};

struct Form {
  int side, last_quarters;  // the range [1, last_quarters n / 4]
  const char *name;
};

constexpr Form kForms[] = {{BRELVIK_TWO_SIDED, 4, "two-sided"},
                           {BRELVIK_HIGH, 4, "high"},
                           {BRELVIK_LOW, 4, "low"},
                           {BRELVIK_HIGH, 2, "high_1_to_n/2"},
                           {BRELVIK_TWO_SIDED, 2, "two-sided_1_to_n/2"}};

using Clock = std::chrono::steady_clock;

template <typename Call>
long double timed(Call call, double *milliseconds) {
  const Clock::time_point start = Clock::now();
  const long double value = call();
  *milliseconds += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return value;
}

bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// The counters of one row: mean times, the two ratios, and whether the builds agree bit for bit.
void report(benchmark::State &state, double before_ms, double after_ms, double pval_ms,
            bool same) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["after_ms"] = after_ms / runs;
  if (have_before) {
    state.counters["before_ms"] = before_ms / runs;
    state.counters["speedup"] = before_ms / after_ms;
    state.counters["same_bits"] = same ? 1 : 0;
  }
  if (pval_ms > 0) {
    state.counters["Pval_ms"] = pval_ms / runs;
    state.counters["vs_Pval"] = after_ms / pval_ms;
  }
}

void pvalue_bench(benchmark::State &state, Point point, Form form) {
  const int last = form.last_quarters * point.n / 4;
  const bool whole_two_sided = form.side == BRELVIK_TWO_SIDED && last == point.n;
  double before_ms = 0, after_ms = 0, pval_ms = 0;
  bool same = true;
  long double p = 0;
  for (auto _ : state) {
    long double p_before = 0;
    if (have_before) {
      p_before = timed([&] { return before.pvalue(point.lambda, point.s, point.n, form.side, 1,
                                                  last); },
                       &before_ms);
    }
    p = timed([&] { return after.pvalue(point.lambda, point.s, point.n, form.side, 1, last); },
              &after_ms);
    if (whole_two_sided) {
      benchmark::DoNotOptimize(
          timed([&] { return after.pval(point.lambda, point.s, point.n); }, &pval_ms));
    }
    same = same && (!have_before || same_bits(p, p_before));
  }
  report(state, before_ms, after_ms, pval_ms, same);
  state.counters["p"] = static_cast<double>(p);
}

void quantile_bench(benchmark::State &state, Point point) {
  double before_ms = 0, after_ms = 0;
  bool same = true;
  for (auto _ : state) {
    long double q_before = 0;
    if (have_before) {
      q_before = timed(
          [&] { return before.quantile(0.05L, point.s, point.n, BRELVIK_TWO_SIDED, 0, 0); },
          &before_ms);
    }
    const long double q = timed(
        [&] { return after.quantile(0.05L, point.s, point.n, BRELVIK_TWO_SIDED, 0, 0); },
        &after_ms);
    same = same && (!have_before || same_bits(q, q_before));
  }
  report(state, before_ms, after_ms, 0, same);
}

// The batch of 64 items at n = 10^3: s = 1 and 2 alternately, lambda spread over the levels.
constexpr int kBatchItems = 64, kBatchThreads = 8;

void batch_bench(benchmark::State &state) {
  double lambda[kBatchItems], s[kBatchItems], out[kBatchItems];
  int n[kBatchItems];
  for (int k = 0; k < kBatchItems; ++k) {
    s[k] = 1 + k % 2;
    n[k] = 1000;
    const double level = static_cast<double>(k / 2) / (kBatchItems / 2 - 1);  // 0 ... 1
    lambda[k] = (s[k] == 1 ? 0.0042 : 0.016) * (1 + 1.5 * level);
  }
  double batch_ms = 0, processes_ms = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    after.pvalues(kBatchItems, lambda, s, n, BRELVIK_TWO_SIDED, 0, 0, kBatchThreads, out);
    const Clock::time_point middle = Clock::now();
    pid_t children[kBatchThreads];
    for (int c = 0; c < kBatchThreads; ++c) {
      children[c] = fork();
      if (children[c] == 0) {
        for (int k = c; k < kBatchItems; k += kBatchThreads) {
          benchmark::DoNotOptimize(after.pvalue(lambda[k], s[k], n[k], BRELVIK_TWO_SIDED, 0, 0));
        }
        _exit(0);
      }
    }
    for (pid_t child : children) {
      if (child > 0) waitpid(child, nullptr, 0);
    }
    const Clock::time_point end = Clock::now();
    batch_ms += std::chrono::duration<double, std::milli>(middle - start).count();
    processes_ms += std::chrono::duration<double, std::milli>(end - middle).count();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["batch_ms"] = batch_ms / runs;
  state.counters["processes_ms"] = processes_ms / runs;
  state.counters["processes_over_batch"] = processes_ms / batch_ms;
}

void print_load(const char *when) {
  char line[256] = "?";
  if (FILE *f = std::fopen("/proc/loadavg", "r")) {
    if (std::fgets(line, sizeof line, f) == nullptr) std::strcpy(line, "?\n");
    std::fclose(f);
  }
  std::printf("load average at the %s: %s", when, line);
}

}  // namespace

int main(int argc, char **argv) {
  const char *before_path = std::getenv("BRELVIK_BEFORE");
  std::vector<char *> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--before=", 9) == 0) {
      before_path = argv[i] + 9;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (!after.load(BRELVIK_AFTER_LIBRARY)) return 1;
  if (before_path != nullptr && *before_path != '\0') {
    if (!before.load(before_path)) return 1;
    have_before = true;
  }
  std::printf("this build: %s\nearlier build: %s\n", BRELVIK_AFTER_LIBRARY,
              have_before ? before_path : "(none: --before=PATH)");
  print_load("start");

  for (const Point &point : kPoints) {
    for (const Form &form : kForms) {
      const std::string name = std::string("pvalue/") + form.name + "/s:" +
                               std::to_string(static_cast<int>(point.s)) +
                               "/n:" + std::to_string(point.n);
      benchmark::RegisterBenchmark(name.c_str(), pvalue_bench, point, form)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
    }
  }
  for (const Point &point : kPoints) {
    if (point.n > 1000) continue;
    const std::string name = std::string("quantile/two-sided/s:") +
                             std::to_string(static_cast<int>(point.s)) +
                             "/n:" + std::to_string(point.n);
    benchmark::RegisterBenchmark(name.c_str(), quantile_bench, point)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.3);
  }

  benchmark::RegisterBenchmark("batch64/n:1000/threads:8", batch_bench)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(1.0);

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_load("end");
  return 0;
}
