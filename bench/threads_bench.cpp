// Threads: one p-value at n = 10^5 and 3 10^4 on 1, 2, 4 and 8 threads; the batch of 1000
// p-values of n = 1000 on as many; the size from which a walk on several threads pays; what one
// barrier costs a team.
//
//   cmake --build build -j4 --target threads_bench && ./build/bench/threads_bench [part ...]
//
// Parts (all by default, in this order): pvalue, load, forms, batch, crossover, independent,
// barrier, refinements.
// Every ratio printed is between timings of the same run. "threads = 0" is the library's "what
// the machine gives" (the team no larger than the idle cores, nor than the band pays for). The load average of the machine and the
// cores the process may run on are printed at the start and the end, since other jobs share the
// machine and take cores from the team.
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boundary/band.hpp"
#include "brelvik.h"
#include "distribution/forms_pvalue.hpp"
#include "recursion/crossing_mass.hpp"
#include "support/threads.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void print_machine(const char *when) {
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%s: cores in the affinity mask %d, load average %.2f %.2f %.2f\n", when,
              brelvik::available_cores(), load[0], load[1], load[2]);
}

// The time of one generation of the StampBarrier for a team that does nothing else (each member
// posts its stamp and waits for the others'): the floor under the cost of a step of a threaded
// walk.
void barrier_part() {
  std::printf("\nbarrier: time per generation of a team that only waits (spinning, then "
              "sleeping when that is off)\n");
  std::printf("%8s %14s %14s\n", "threads", "spin, us", "sleep, us");
  for (const int team : {2, 4, 8}) {
    double us[2];
    for (const bool spin : {true, false}) {
      const int rounds = spin ? 200000 : 20000;
      brelvik::StampBarrier barrier(spin);
      struct alignas(64) Slot {
        std::atomic<uint32_t> stamp{0};
      };
      std::vector<Slot> slots(2 * static_cast<size_t>(team));
      const Clock::time_point start = Clock::now();
      auto body = [&](int worker, int) {
        for (uint32_t g = 1; g <= static_cast<uint32_t>(rounds); ++g) {
          Slot *set = slots.data() + (g % 2) * team;
          barrier.post(set[worker].stamp, g);
          barrier.wait(worker, team, g,
                       [set](int i) -> std::atomic<uint32_t> & { return set[i].stamp; });
        }
      };
      brelvik::run_team(team, body);
      us[spin ? 0 : 1] = seconds_since(start) * 1e6 / rounds;
    }
    std::printf("%8d %14.3f %14.3f\n", team, us[0], us[1]);
  }
}

// One p-value at the 5 % level: n lambda from a secant search on the p-value.
struct Level {
  double s;
  int n;
  double n_lambda;
};

// Busy processes that the benchmark starts itself, each spinning on a core until it is stopped
// or, whatever happens to the benchmark, until its alarm ends it.
class BusyProcesses {
 public:
  BusyProcesses(int count, unsigned seconds) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        alarm(seconds);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyProcesses() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  int count() const { return static_cast<int>(pids_.size()); }

 private:
  std::vector<pid_t> pids_;
};

// One p-value at n = 3 10^4 (s = 1 and 2, the 5 % level) on 1 thread and with threads = 0 while
// 2 x cores busy processes run (started here, at most `seconds` each), in interleaved rounds: the
// team that reads the machine must not make the call slower than one thread does.
void load_part(int rounds) {
  constexpr Level kLevels[] = {{1, 30000, 6.237181}, {2, 30000, 20.835023}};
  const int cores = brelvik::available_cores();
  BusyProcesses busy(2 * cores, 120);
  usleep(200000);  // the busy processes on the run queues
  std::printf("\nload: %d busy processes started (2 x %d cores); one p-value as in pvalue, "
              "%d interleaved rounds on 1 thread and on 0 (what the machine gives)\n",
              busy.count(), cores, rounds);
  print_machine("under load");
  std::printf("%3s %7s %12s %12s %12s %12s %10s %10s\n", "s", "n", "1, best", "0, best",
              "1, mean", "0, mean", "0/1 best", "0/1 mean");
  for (const Level &level : kLevels) {
    const double lambda = level.n_lambda / level.n;
    double best[2] = {1e30, 1e30}, sum[2] = {0, 0}, p[2] = {0, 0};
    const int counts[2] = {1, 0};
    for (int r = 0; r < rounds; ++r) {
      for (int i = 0; i < 2; ++i) {
        const Clock::time_point start = Clock::now();
        brelvik_pvalues(1, &lambda, &level.s, &level.n, BRELVIK_TWO_SIDED, 0, 0, counts[i], &p[i]);
        const double t = seconds_since(start);
        best[i] = std::min(best[i], t);
        sum[i] += t;
      }
    }
    std::printf("%3g %7d %11.3fs %11.3fs %11.3fs %11.3fs %10.2f %10.2f%s\n", level.s, level.n,
                best[0], best[1], sum[0] / rounds, sum[1] / rounds, best[1] / best[0],
                sum[1] / sum[0], std::memcmp(p, p + 1, sizeof(double)) == 0 ? "" : "  RESULTS DIFFER");
  }
}

// The trimmed walk on a team: the high side over every order statistic at n = 10^5 (s = 1 and 2,
// lambda at the two-sided 5 % level) on 1, 2, 4, 8 and 0 threads, the best of `rounds`
// interleaved rounds; and the two-sided form over [1, n/2] against the two-sided form over every
// order statistic at n = 10^4 on one thread, with the trim's bound on the relative error.
void forms_part(int rounds) {
  struct FormPoint {
    long double s;
    int n;
    long double lambda;  // Pval_tail(lambda, s, n) = 0.05
  };
  constexpr FormPoint kHigh[] = {{1, 100000, 6.35759592376540660338e-05L},
                                 {2, 100000, 0.000208350750192201912558L}};
  std::printf("\nforms: the high side over [1, n], the best of %d rounds on 1, 2, 4, 8 and 0 "
              "threads in turn\n", rounds);
  std::printf("%3s %7s %10s %10s %10s %10s %10s %7s %7s %7s %7s\n", "s", "n", "1 thread", "2",
              "4", "8", "0", "2x", "4x", "8x", "0x");
  for (const FormPoint &point : kHigh) {
    const brelvik::Form form{BRELVIK_HIGH, 1, point.n};
    const int counts[5] = {1, 2, 4, 8, 0};
    double best[5] = {1e30, 1e30, 1e30, 1e30, 1e30};
    long double p[5] = {0, 0, 0, 0, 0};
    for (int r = 0; r < rounds; ++r) {
      for (int i = 0; i < 5; ++i) {
        const int threads = counts[i] == 0 ? brelvik::available_cores() : counts[i];
        const Clock::time_point start = Clock::now();
        p[i] = brelvik::form_pvalue("threads_bench", point.lambda, point.s, point.n, form, true,
                                    brelvik::kTrimShare, nullptr, threads);
        best[i] = std::min(best[i], seconds_since(start));
      }
    }
    bool same = true;
    for (int i = 1; i < 5; ++i) same = same && std::memcmp(&p[0], &p[i], 10) == 0;
    std::printf("%3.0Lf %7d %9.3fs %9.3fs %9.3fs %9.3fs %9.3fs %7.2f %7.2f %7.2f %7.2f%s\n",
                point.s, point.n, best[0], best[1], best[2], best[3], best[4], best[0] / best[1],
                best[0] / best[2], best[0] / best[3], best[0] / best[4],
                same ? "" : "  RESULTS DIFFER");
  }
  constexpr FormPoint kRange[] = {{1, 10000, 0.000611458795733441606262L},
                                  {2, 10000, 0.00208348780454158215055L}};
  std::printf("\nforms: two-sided over [1, n/2] against two-sided over [1, n], one thread, the "
              "best of %d\n", rounds);
  std::printf("%3s %7s %12s %12s %8s %12s %12s\n", "s", "n", "[1, n] s", "[1, n/2] s", "ratio",
              "bound rel", "p [1, n/2]");
  for (const FormPoint &point : kRange) {
    double whole = 1e30, half = 1e30;
    long double p = 0;
    brelvik::TrimAccount account;
    for (int r = 0; r < rounds; ++r) {
      Clock::time_point start = Clock::now();
      brelvik::form_pvalue("threads_bench", point.lambda, point.s, point.n,
                           brelvik::Form{BRELVIK_TWO_SIDED, 1, point.n}, true, brelvik::kTrimShare,
                           nullptr, 1);
      whole = std::min(whole, seconds_since(start));
      start = Clock::now();
      p = brelvik::form_pvalue("threads_bench", point.lambda, point.s, point.n,
                               brelvik::Form{BRELVIK_TWO_SIDED, 1, point.n / 2}, true,
                               brelvik::kTrimShare, &account, 1);
      half = std::min(half, seconds_since(start));
    }
    std::printf("%3.0Lf %7d %11.3fs %11.3fs %8.2f %12.2Le %12.6Le\n", point.s, point.n, whole,
                half, half / whole, account.dropped_bound(p) / p, p);
  }
}

// 1000 items of n = 1000 at about the 5 % level of the two-sided statistic with s = 1 (the
// lambda of each item moved a little, as the statistics of many samples would be).
void batch_part(int rounds) {
  constexpr int kItems = 1000, kN = 1000;
  const long double level = Quant(0.05L, 1.0L, kN);
  std::vector<double> lambda(kItems), s(kItems, 1.0), out(kItems);
  std::vector<int> n(kItems, kN);
  for (int k = 0; k < kItems; ++k) {
    lambda[k] = static_cast<double>(level * (0.9L + 0.2L * k / kItems));
  }
  std::printf("\nbatch: %d items of n = %d, s = 1, two-sided, lambda around the 5%% level "
              "(%.6Lg)\n", kItems, kN, level);
  std::printf("the best of %d rounds, each round on 1, 2, 4 and 8 threads in turn\n", rounds);
  std::printf("%8s %12s %10s %12s\n", "threads", "seconds", "speed-up", "ms per item");
  const int counts[4] = {1, 2, 4, 8};
  double best[4] = {1e30, 1e30, 1e30, 1e30}, worst_one = 0;
  std::vector<double> first;
  bool same = true, refused = false;
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < 4; ++i) {
      const Clock::time_point start = Clock::now();
      const int status = brelvik_pvalues(kItems, lambda.data(), s.data(), n.data(),
                                         BRELVIK_TWO_SIDED, 0, 0, counts[i], out.data());
      const double t = seconds_since(start);
      best[i] = std::min(best[i], t);
      if (i == 0) worst_one = std::max(worst_one, t);
      refused = refused || status != 0;
      if (first.empty()) first = out;
      same = same && std::memcmp(first.data(), out.data(), kItems * sizeof(double)) == 0;
    }
  }
  for (int i = 0; i < 4; ++i) {
    std::printf("%8d %12.3f %10.2f %12.3f\n", counts[i], best[i], best[0] / best[i],
                best[i] * 1e3 / kItems);
  }
  std::printf("slowest round on 1 thread: %.3f s%s%s\n", worst_one, refused ? "  (status -1)" : "",
              same ? "" : "  RESULTS DIFFER");
}

// One p-value through brelvik_pvalues (one item, so all its threads go inside its band and
// walk), the two-sided form at the 5 % level.

void pvalue_part(int rounds) {
  constexpr Level kLevels[] = {{1, 100000, 6.357596}, {2, 100000, 20.835075},
                               {1, 30000, 6.237181},  {2, 30000, 20.835023}};
  std::printf("\npvalue: one two-sided p-value at the 5%% level through brelvik_pvalues, the "
              "best of %d rounds, each round on 1, 2, 4, 8 and 0 (what the machine gives) "
              "threads in turn\n", rounds);
  std::printf("%3s %7s %8s %10s %10s %10s %10s %10s %7s %7s %7s %7s %10s\n", "s", "n", "p",
              "1 thread", "2", "4", "8", "0", "2x", "4x", "8x", "0x", "1, worst");
  for (const Level &level : kLevels) {
    const double lambda = level.n_lambda / level.n;
    double best[5] = {1e30, 1e30, 1e30, 1e30, 1e30}, worst_one = 0, p[5] = {0, 0, 0, 0, 0};
    const int counts[5] = {1, 2, 4, 8, 0};
    bool same = true;
    // Rounds rather than one timing per count: the speed of a core on this shared machine moves
    // by a third from one minute to the next, and interleaving lets every count meet the same
    // spells of fast and slow.
    for (int r = 0; r < rounds; ++r) {
      for (int i = 0; i < 5; ++i) {
        const Clock::time_point start = Clock::now();
        brelvik_pvalues(1, &lambda, &level.s, &level.n, BRELVIK_TWO_SIDED, 0, 0, counts[i], &p[i]);
        const double t = seconds_since(start);
        best[i] = std::min(best[i], t);
        if (i == 0) worst_one = std::max(worst_one, t);
        same = same && std::memcmp(p, p + i, sizeof(double)) == 0;
      }
    }
    std::printf("%3g %7d %8.5f %9.3fs %9.3fs %9.3fs %9.3fs %9.3fs %7.2f %7.2f %7.2f %7.2f "
                "%9.3fs%s\n", level.s, level.n, p[0], best[0], best[1], best[2], best[3],
                best[4], best[0] / best[1], best[0] / best[2], best[0] / best[3],
                best[0] / best[4], worst_one, same ? "" : "  RESULTS DIFFER");
  }
}

// One p-value (s = 1, two-sided, near its 5 % level) on 1, 2, 4 and 8 threads inside its band
// and walk, through the internal entry that the batch calls for a large item (the batch itself
// gives an item its threads only from n = 4000 on, about the size this part shows to be the one
// where they start to pay).
void crossover_part() {
  std::printf("\ncrossover: one p-value (s = 1, two-sided, n lambda = 6) on 1 thread and on "
              "2, 4, 8 inside its band and walk, as the time on 1 over the time on T\n");
  std::printf("%7s %10s %8s %8s %8s\n", "n", "1 thread", "2", "4", "8");
  for (const int n : {1000, 2000, 3000, 5000, 7000, 10000, 15000, 20000}) {
    const long double lambda = 6.0L / n, s = 1;
    const brelvik::Form form{BRELVIK_TWO_SIDED, 1, n};
    double best[4] = {1e30, 1e30, 1e30, 1e30};
    const int counts[4] = {1, 2, 4, 8};
    // The best of a few calls, each in a row of calls on every thread count.
    const int rounds = n <= 5000 ? 5 : 3;
    for (int r = 0; r < rounds; ++r) {
      for (int i = 0; i < 4; ++i) {
        const Clock::time_point start = Clock::now();
        const long double p = brelvik::form_pvalue("threads_bench", lambda, s, n, form, true,
                                                   brelvik::kTrimShare, nullptr, counts[i]);
        best[i] = std::min(best[i], seconds_since(start));
        if (!(p > 0)) std::printf("no p-value at n = %d\n", n);
      }
    }
    std::printf("%7d %9.4fs %8.2f %8.2f %8.2f\n", n, best[0], best[0] / best[1],
                best[0] / best[2], best[0] / best[3]);
  }
}

// What the machine gives T threads that share nothing: T copies of one p-value (s = 1,
// n = 30000, one thread each) at once, against one copy alone. A split of one walk cannot run
// faster on T threads than such copies do.
void independent_part() {
  const long double lambda = 6.237181L / 30000, s = 1;
  const int n = 30000;
  const brelvik::Form form{BRELVIK_TWO_SIDED, 1, n};
  std::printf("\nindependent: T copies of one p-value (s = 1, n = %d) at once, one thread "
              "each, against one copy alone\n", n);
  std::printf("%8s %12s %12s\n", "copies", "mean, s", "slowest, s");
  for (const int copies : {1, 2, 4, 8}) {
    std::vector<double> seconds(copies);
    auto body = [&](int worker, int) {
      const Clock::time_point start = Clock::now();
      brelvik::form_pvalue("threads_bench", lambda, s, n, form);
      seconds[worker] = seconds_since(start);
    };
    brelvik::run_team(copies, body);
    double sum = 0, most = 0;
    for (const double v : seconds) {
      sum += v;
      most = std::max(most, v);
    }
    std::printf("%8d %12.3f %12.3f\n", copies, sum / copies, most);
  }
}


// The refinements of the team walk that only time depends on, each against the walk with it
// switched off (WalkTuning), on the walk of one two-sided p-value at the 5 % level (the crossing
// probability, with its terms ahead), on 4 and 8 threads, the whole team asked for. A round
// times the walk with every refinement on and then with each one off in turn, so that all of
// them meet the same spells of a shared machine; the median and the best of the rounds. The
// minimum of counts per member binds only where the band is narrow, so it is also weighed at
// sizes near the crossover.
struct Switch {
  const char *name;
  brelvik::WalkTuning off;
};

void weigh_switches(const Level &level, const Switch *switches, int count, int rounds) {
  brelvik::Band band;
  if (!band.build("threads_bench", level.n_lambda / level.n, level.s, level.n,
                  brelvik::Profile::kPval, brelvik::BandParts::kBothWithDistances)) {
    std::printf("no band at s = %g, n = %d\n", level.s, level.n);
    return;
  }
  const brelvik::Breakpoints points{band.lower(), band.upper(), band.lower_distance(),
                                    band.upper_distance()};
  const long double alone = brelvik::crossing_prob_unchecked(level.n, points, nullptr);
  for (const int threads : {4, 8}) {
    std::vector<std::vector<double>> times(count);
    std::vector<int> used(count);
    bool same = true;
    for (int r = 0; r < rounds; ++r) {
      for (int i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        const long double p = brelvik::crossing_prob_unchecked(
            level.n, points, nullptr, brelvik::WalkThreads{threads, &used[i], &switches[i].off});
        times[i].push_back(seconds_since(start));
        same = same && std::memcmp(&p, &alone, 10) == 0;
      }
    }
    double on = 0;
    for (int i = 0; i < count; ++i) {
      std::sort(times[i].begin(), times[i].end());
      const size_t m = times[i].size();
      const double median =
          m % 2 == 1 ? times[i][m / 2] : (times[i][m / 2 - 1] + times[i][m / 2]) / 2;
      if (i == 0) on = median;
      std::printf("%3g %7d %3d %-18s %8.3fs %8.3fs %8.3f %5d%s\n", level.s, level.n, threads,
                  switches[i].name, median, times[i][0], median / on, used[i],
                  same ? "" : "  RESULTS DIFFER");
    }
  }
}

void refinements_part(int rounds) {
  using brelvik::WalkTuning;
  const Switch kSwitches[] = {
      {"on (library)", WalkTuning{.whole_team = true}},
      {"(a) equal blocks", WalkTuning{.equal_blocks = true, .whole_team = true}},
      {"(b) min 1 count", WalkTuning{.min_counts = 1, .whole_team = true}},
      {"(c) ahead run 1", WalkTuning{.ahead_run = 1, .whole_team = true}},
      {"(d) no prefetch", WalkTuning{.no_prefetch = true, .whole_team = true}},
      {"(e) stamps apart", WalkTuning{.stamps_apart = true, .whole_team = true}},
      {"(f) steady clock", WalkTuning{.steady_clock = true, .whole_team = true}},
  };
  constexpr Level kLevels[] = {{1, 30000, 6.237181}, {2, 30000, 20.835023},
                               {1, 100000, 6.357596}, {2, 100000, 20.835075}};
  constexpr Level kNarrow[] = {{1, 3000, 6}, {2, 3000, 21}, {1, 8000, 6}, {2, 8000, 21}};
  std::printf("\nrefinements: the walk of one two-sided p-value (5%% level), every refinement on "
              "and each one off, %d interleaved rounds; median and best, s; ratio off/on of the "
              "medians (> 1: the refinement pays)\n", rounds);
  print_machine("refinements, start");
  std::printf("%3s %7s %3s %-18s %9s %9s %8s %5s\n", "s", "n", "T", "variant", "median",
              "best", "off/on", "team");
  for (const Level &level : kLevels) weigh_switches(level, kSwitches, 7, rounds);
  std::printf("the minimum of counts per member near the crossover (n lambda near the 5%% level), "
              "%d rounds\n", 3 * rounds);
  for (const Level &level : kNarrow) weigh_switches(level, kSwitches, 3, 3 * rounds);
  print_machine("refinements, end");
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> parts(argv + 1, argv + argc);
  auto wanted = [&](const char *part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  print_machine("start");
  if (wanted("pvalue")) pvalue_part(3);
  if (wanted("load")) load_part(3);
  if (wanted("forms")) forms_part(2);
  if (wanted("batch")) batch_part(2);
  if (wanted("crossover")) crossover_part();
  if (wanted("independent")) independent_part();
  if (wanted("barrier")) barrier_part();
  if (wanted("refinements")) refinements_part(5);
  print_machine("\nend");
  return 0;
}
