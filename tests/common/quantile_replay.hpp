// A replay of the quantile search that Quant runs, step for step over brelvik::quant_step, with
// every evaluation of PofS_n counted and every root search recorded: which bracket each step
// ended on, how many times the upper end was doubled, how many evaluations it took.
//
// The replay exists to see inside a search without touching the library: the benchmark reports
// evaluations per quantile from it, and the tests read which path a step took (plain bracket,
// retry end, doubled upper end). Its quantile is compared bit for bit with Quant's in the tests,
// so a replay that drifts from the library shows up as a failure, not as wrong figures.
#ifndef BRELVIK_TESTS_QUANTILE_REPLAY_HPP
#define BRELVIK_TESTS_QUANTILE_REPLAY_HPP

#include <cmath>
#include <limits>
#include <vector>

#include "quantile/quantile.hpp"

namespace brelvik_test {

// Evaluations of PofS_n made through CountedPofS_n on this thread.
inline thread_local long pofs_evaluations = 0;
// Whether PofS_n has given NaN in the step being replayed.
inline thread_local bool pofs_failed = false;

// PofS_n as Quant's search sees it: from its first NaN on, 0 without a further evaluation, so
// that zbrent returns at once.
inline long double CountedPofS_n(long double lambda, long double alpha, long double p2,
                                 long double s, int n) {
  if (pofs_failed) return 0;
  ++pofs_evaluations;
  const long double f = PofS_n(lambda, alpha, p2, s, n);
  if (!std::isnan(f)) return f;
  pofs_failed = true;
  return 0;
}

// One solve step as it ran.
struct ReplayedStep {
  brelvik::QuantStep step;
  long double first_upper;  // upper end of the first bracket: T[start], plus 1 with the increment
  long double last_upper;   // upper end of the bracket the step ended on
  long double root;         // NaN when the step failed
  int zbrent_calls;         // 1 on the plain path, 2 after the retry, more after doublings;
                            // 0 when the start was not a finite number
  long evaluations;         // PofS_n evaluations of this step
};

struct ReplayedSearch {
  long double quantile;  // NaN when a step failed
  std::vector<ReplayedStep> steps;
  long evaluations;  // all PofS_n evaluations of the search
};

// The search of Quant(alpha, s, n) for valid arguments (alpha in (0, 1), s finite,
// n >= N_start(s)): the same brackets, the same tolerance and the same function values (the
// pass-through value is one PofS_n ignores), so each zbrent call takes the steps it takes inside
// Quant. A step fails, as in Quant, at the first NaN of PofS_n.
inline ReplayedSearch ReplayQuant(long double alpha, long double s, int n) {
  constexpr long double kLowerEnd = static_cast<long double>(1e-16);
  constexpr long double kTolerance = static_cast<long double>(1e-26);
  constexpr int kMaxDoublings = 60;
  const int first = N_start(s);
  std::vector<long double> table(static_cast<size_t>(n) + 1);
  table[first - 1] = Lambda_start(s, alpha);
  ReplayedSearch search{table[n < first ? n : first - 1], {}, 0};
  const long start_count = pofs_evaluations;
  brelvik::QuantStep step;
  for (int index = 0; brelvik::quant_step(n, first, s <= 1, index, &step); ++index) {
    const long step_start = pofs_evaluations;
    pofs_failed = false;
    ReplayedStep done{step, table[step.start] + (step.increment ? 1.0L : 0.0L), 0, 0, 0, 0};
    long double upper = done.first_upper;
    brelvik::RootStatus status = brelvik::RootStatus::kConverged;
    auto attempt = [&] {
      ++done.zbrent_calls;
      done.last_upper = upper;
      return brelvik::zbrent_status(CountedPofS_n, alpha, 19.0L, s, step.size, kLowerEnd, upper,
                                    kTolerance, &status);
    };
    // Quant refuses a start that is not a finite number without calling zbrent.
    long double root =
        std::isfinite(upper) ? attempt() : std::numeric_limits<long double>::quiet_NaN();
    if (!pofs_failed && root == -1.0L) {
      upper = done.first_upper + table[step.retry];
      root = attempt();
      for (int k = 0; !pofs_failed && root == -1.0L &&
                      status == brelvik::RootStatus::kBelow && k < kMaxDoublings; ++k) {
        upper += upper;
        root = attempt();
      }
    }
    const bool failed = pofs_failed || root == -1.0L ||
                        status == brelvik::RootStatus::kExhausted || std::isnan(root);
    done.root = failed ? std::numeric_limits<long double>::quiet_NaN() : root;
    done.evaluations = pofs_evaluations - step_start;
    search.steps.push_back(done);
    if (failed) {
      search.quantile = done.root;
      break;
    }
    table[step.size] = root;
    search.quantile = root;
  }
  search.evaluations = pofs_evaluations - start_count;
  return search;
}

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_QUANTILE_REPLAY_HPP
