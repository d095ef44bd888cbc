// The batch and the tool under the load they make themselves: a batch of 1000 p-values at
// n = 1000 on 8 threads against 1, and 8 tool processes started at once, each
// `brelvik pval --s 1 --n 20000 0.0005`, with the default threads against --threads 1.
//
//   cmake --build build -j6 --target batch_bench && ./build/bench/batch_bench [part ...]
//
// Parts (both by default): batch, processes. Each figure is the best and the median of kRuns
// runs (the processes: kProcessRuns); every ratio is between figures of the same run. The load
// average and the cores of the affinity mask are printed at the start and the end: other jobs
// share the machine.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "brelvik.h"
#include "support/threads.hpp"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;
// The processes take minutes when the default threads meet a busy machine: one run each.
constexpr int kProcessRuns = 1;

void print_machine(const char *when) {
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%s: cores in the affinity mask %d, load average %.2f %.2f %.2f\n", when,
              brelvik::available_cores(), load[0], load[1], load[2]);
}

struct Timing {
  double best, median;
};

Timing time_runs(const std::function<void()> &work, int runs = kRuns) {
  std::vector<double> seconds;
  for (int r = 0; r < runs; ++r) {
    const Clock::time_point start = Clock::now();
    work();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return {seconds.front(), seconds[seconds.size() / 2]};
}

// 1000 items of n = 1000, s = 1 and 2, lambda from 0.8 to 1.2 times the 5 % critical value.
void batch_part() {
  constexpr int kItems = 1000, kN = 1000;
  const double q1 = static_cast<double>(brelvik_quantile(0.05L, 1.0L, kN, BRELVIK_TWO_SIDED, 0, 0));
  const double q2 = static_cast<double>(brelvik_quantile(0.05L, 2.0L, kN, BRELVIK_TWO_SIDED, 0, 0));
  std::vector<double> lambda(kItems), s(kItems), out(kItems);
  std::vector<int> n(kItems, kN);
  for (int k = 0; k < kItems; ++k) {
    s[k] = k % 2 == 0 ? 1.0 : 2.0;
    lambda[k] = (k % 2 == 0 ? q1 : q2) * (0.8 + 0.4 * (k % 97) / 96.0);
  }
  std::printf("\nbatch: brelvik_pvalues of %d items at n = %d (s = 1 and 2, near the 5%% level)\n",
              kItems, kN);
  std::printf("%8s %10s %10s %10s\n", "threads", "best, s", "median, s", "speed-up");
  double one = 0;
  for (const int threads : {1, 2, 4, 8}) {
    const Timing t = time_runs([&] {
      if (brelvik_pvalues(kItems, lambda.data(), s.data(), n.data(), BRELVIK_TWO_SIDED, 0, 0,
                          threads, out.data()) != 0) {
        std::printf("the batch failed: %s\n", brelvik_last_message());
      }
    });
    if (threads == 1) one = t.best;
    std::printf("%8d %10.3f %10.3f %9.2fx\n", threads, t.best, t.median, one / t.best);
  }
}

// Starts `count` tool processes with `args` at once and waits for them all.
void run_processes(int count, const std::vector<std::string> &args) {
  std::vector<char *> argv;
  std::string tool = BRELVIK_TOOL_PATH;
  argv.push_back(tool.data());
  std::vector<std::string> copy = args;
  for (std::string &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    pid_t pid;
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      children.push_back(pid);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("a tool process failed\n");
  }
}

void processes_part() {
  constexpr int kProcesses = 8;
  const std::vector<std::string> common = {"pval", "--s", "1", "--n", "20000", "0.0005"};
  std::printf("\nprocesses: %d tool processes at once, each `brelvik pval --s 1 --n 20000 0.0005`\n",
              kProcesses);
  std::printf("%-16s %10s %10s\n", "threads", "best, s", "median, s");
  std::vector<std::string> one = common;
  one.insert(one.begin() + 1, {"--threads", "1"});
  const Timing alone = time_runs([&] { run_processes(kProcesses, one); }, kProcessRuns);
  std::printf("%-16s %10.3f %10.3f\n", "--threads 1", alone.best, alone.median);
  const Timing fallback = time_runs([&] { run_processes(kProcesses, common); }, kProcessRuns);
  std::printf("%-16s %10.3f %10.3f\n", "default (0)", fallback.best, fallback.median);
  std::printf("default / one thread: %.2fx (best), %.2fx (median)\n", fallback.best / alone.best,
              fallback.median / alone.median);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> parts(argv + 1, argv + argc);
  if (parts.empty()) parts = {"batch", "processes"};
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is measured
  print_machine("start");
  for (const std::string &part : parts) {
    if (part == "batch") {
      batch_part();
    } else if (part == "processes") {
      processes_part();
    } else {
      std::printf("unknown part '%s' (batch, processes)\n", part.c_str());
      return 2;
    }
  }
  print_machine("end");
  return 0;
}
