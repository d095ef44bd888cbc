// The comparisons every test of the walk makes, written once: the engine against the plain walk
// (poisson_walk_reference.hpp), whose sums run over their full ranges, and a team of threads
// against the walk on one. Each compares Q[n] bit for bit, every mass handed to an observer (with
// its count and its step), Q[n] without an observer, and (with the extended exponential, which
// the crossing probability walks with) the crossing probability and its coverage.
#ifndef BRELVIK_TESTS_WALK_CHECKS_HPP
#define BRELVIK_TESTS_WALK_CHECKS_HPP

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "distribution/distribution.hpp"
#include "recursion/step_sequence.hpp"
#include "numeric_checks.hpp"
#include "poisson_walk_reference.hpp"
#include "walk_bands.hpp"

namespace brelvik_test {

// Counts above C_m that the recorder asks for in each step, beyond the first: enough to cover
// every mass the crossing probability reads at these sizes, and more.
inline constexpr int kAboveReach = 60;

// Two fingerprints of what an observer is handed, in the order of the calls. `masses` and
// `mass_hash`: every nonzero mass with its count and its step (counts, x, e^-x, y); a walk that
// has lost all its mass hands out zeros only, which the engine does not form at all, so the
// plain walk is compared on these. `calls` and `call_hash`: every call with its step and every
// value it was handed, zeros included, which a team must reproduce exactly as the walk alone.
class WalkRecorder final : public brelvik::StepObserver {
 public:
  explicit WalkRecorder(int n) : n_(n) {}
  void above(const brelvik::PoissonStep &step, brelvik::MassesAbove &masses) override {
    const int first = std::max(step.c, step.f_prev + 1);
    add_call(step, 'a');
    for (int k = first; k <= std::min(n_, first + kAboveReach); ++k) add(step, 'a', k, masses(k));
  }
  void below(const brelvik::PoissonStep &step, const long double *mass) override {
    add_call(step, 'b');
    for (int k = step.f_prev + 1; k <= std::min(step.f, step.c - 1); ++k) {
      add(step, 'b', k, mass[k]);
    }
  }
  std::uint64_t mass_hash = 1469598103934665603ULL, call_hash = 1469598103934665603ULL;
  long long masses = 0, calls = 0;

 private:
  static void mix(std::uint64_t *hash, const void *data, size_t size) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) *hash = (*hash ^ p[i]) * 1099511628211ULL;
  }
  // The 10 value bytes of an extended number (the rest is padding).
  static void mix_value(std::uint64_t *hash, long double v) { mix(hash, &v, 10); }
  static void mix_step(std::uint64_t *hash, const brelvik::PoissonStep &step) {
    for (long double v : {step.x, step.w, step.y}) mix_value(hash, v);
  }
  void add_call(const brelvik::PoissonStep &step, char side) {
    ++calls;
    const int counts[5] = {side, step.c, step.f, step.c_prev, step.f_prev};
    mix(&call_hash, counts, sizeof counts);
    mix_step(&call_hash, step);
  }
  void add(const brelvik::PoissonStep &step, char side, int k, long double mass) {
    mix_value(&call_hash, mass);
    if (mass == 0 && !std::signbit(mass)) return;
    ++masses;
    const int counts[6] = {side, k, step.c, step.f, step.c_prev, step.f_prev};
    mix(&mass_hash, counts, sizeof counts);
    mix_step(&mass_hash, step);
    mix_value(&mass_hash, mass);
  }
  int n_;
};

inline const char *ExpName(brelvik::StepExp e) {
  return e == brelvik::StepExp::kDouble ? "double" : "extended";
}

// The engine against the plain walk for one exponential: Q[n] and the observed masses, Q[n]
// without an observer; with the extended exponential also the crossing probability (the
// library's collector on the engine's masses and on the plain walk's) and the coverage, Q[n]
// n! e^n / n^n, within the error of the final factor.
inline void ExpectMatchesPlainWalk(const WalkBand &band, brelvik::StepExp e) {
  const brelvik::Breakpoints pts = band.points();
  const std::string what = band.name + " " + ExpName(e);
  WalkRecorder fast_trace(band.n), plain_trace(band.n);
  const long double fast = brelvik::poisson_walk("test", band.n, pts, e, &fast_trace);
  const long double plain = brelvik_reference::poisson_walk(band.n, pts, e, &plain_trace);
  EXPECT_TRUE(SameBits(fast, plain)) << what << ": Q[n] " << Show(fast) << " plain " << Show(plain);
  EXPECT_EQ(fast_trace.masses, plain_trace.masses) << what;
  EXPECT_EQ(fast_trace.mass_hash, plain_trace.mass_hash) << what << ": a mass differs";
  const long double unobserved = brelvik::poisson_walk("test", band.n, pts, e);
  EXPECT_TRUE(SameBits(unobserved, plain)) << what << " without observer";
  if (e != brelvik::StepExp::kExtended) return;
  std::vector<long double> log_part(band.n + 1);
  brelvik::CrossingMass plain_crossing(band.n, log_part.data());
  const long double plain_q = brelvik_reference::poisson_walk(band.n, pts, e, &plain_crossing);
  long double coverage = -1;
  const long double cross = brelvik::crossing_prob_unchecked(band.n, pts, &coverage);
  if (std::isnan(plain_q)) {  // a walk that gives no coverage gives no crossing probability
    EXPECT_TRUE(std::isnan(cross)) << what << ": crossing " << Show(cross);
  } else {
    EXPECT_TRUE(SameBits(cross, plain_crossing.total()))
        << what << ": crossing " << Show(cross) << " plain " << Show(plain_crossing.total());
  }
  // The entry layer's weights by ratios against the plain walk's crossing probability (every
  // weight by its own exponential, every mass a full sum): the two agree to a few ulps, on the
  // bands whose breakpoints rise from 0 to 1 (the only ones the library builds).
  const long double by_ratios = brelvik::crossing_prob_unchecked(
      band.n, pts, nullptr, brelvik::WalkThreads{}, brelvik::CrossingWeights::kRatios);
  if (brelvik::StepSequence::survey(band.n, pts).ordered && plain_crossing.total() > 0) {
    EXPECT_LE(fabsl(by_ratios - plain_crossing.total()), 1e-17L * plain_crossing.total())
        << what << ": crossing by ratios " << Show(by_ratios) << " plain "
        << Show(plain_crossing.total());
  }
  const long double plain_coverage =
      static_cast<long double>(plain_q * brelvik_reference::final_factor(band.n));
  if (std::isnan(plain_coverage)) {
    EXPECT_TRUE(std::isnan(coverage)) << what << ": coverage " << Show(coverage);
  } else {
    EXPECT_LE(fabsl(coverage - plain_coverage),
              brelvik_reference::final_factor_tolerance(band.n) * fabsl(plain_coverage))
        << what << ": coverage " << Show(coverage) << " plain " << Show(plain_coverage);
  }
}

// How the team is asked for in a comparison: always the whole team asked for, whatever the
// machine's load (the walk would otherwise start a smaller one, or none, on a busy machine).
struct Cut {
  brelvik::WalkTuning tuning;
  const char *name;
};

using Tuning = brelvik::WalkTuning;
inline constexpr Cut kLibraryCut{Tuning{.whole_team = true}, "library cut"};
// Every step cut as finely as possible (one to a few counts per member), so that every block
// reads its neighbours' entries and the lowest and highest blocks meet the ends of the band.
inline constexpr Cut kFinestCut{Tuning{.min_counts = 1, .ahead_run = 1, .whole_team = true},
                                "finest cut"};
inline constexpr Cut kShrinkingTeam{
    Tuning{.min_counts = 1, .shrink_at = 40, .ahead_run = 1, .whole_team = true},
    "team halving at step 40"};
inline constexpr Cut kShrinkingToOne{
    Tuning{.min_counts = 1, .shrink_at = 40, .shrink_to = 1, .ahead_run = 1, .whole_team = true},
    "team shrinking to the caller alone at step 40"};

inline constexpr int kTeamSizes[] = {2, 3, 5, 8};

// The walk on teams of 2, 3, 5 and 8 against the walk alone for one exponential: Q[n] and the
// observer's calls, Q[n] without an observer; with the extended exponential also the crossing
// probability and its coverage. When `needs_team`, the walk must really have run on a team of
// the size asked (the cut gives every member work).
inline void ExpectTeamMatchesAlone(const WalkBand &band, const Cut &cut, bool needs_team,
                                   brelvik::StepExp e) {
  const brelvik::Breakpoints pts = band.points();
  WalkRecorder alone_trace(band.n);
  const long double alone = brelvik::poisson_walk("test", band.n, pts, e, &alone_trace);
  const long double alone_unobserved = brelvik::poisson_walk("test", band.n, pts, e);
  for (const int threads : kTeamSizes) {
    const std::string what = band.name + ", " + cut.name + ", " + std::to_string(threads) +
                             " threads, " + ExpName(e);
    int used = 0;
    const brelvik::WalkThreads team{threads, &used, &cut.tuning};
    WalkRecorder team_trace(band.n);
    const long double q =
        brelvik::poisson_walk("test", band.n, pts, e, &team_trace, nullptr, nullptr, team);
    if (needs_team) {
      EXPECT_EQ(used, threads) << what;
    }
    EXPECT_TRUE(SameBits(q, alone)) << what << ": Q[n] " << Show(q) << " alone " << Show(alone);
    EXPECT_EQ(team_trace.calls, alone_trace.calls) << what;
    EXPECT_EQ(team_trace.call_hash, alone_trace.call_hash) << what << ": an observed mass differs";
    const long double unobserved =
        brelvik::poisson_walk("test", band.n, pts, e, nullptr, nullptr, nullptr, team);
    EXPECT_TRUE(SameBits(unobserved, alone_unobserved))
        << what << " without observer: " << Show(unobserved) << " alone "
        << Show(alone_unobserved);
  }
  if (e != brelvik::StepExp::kExtended) return;
  for (const brelvik::CrossingWeights weights :
       {brelvik::CrossingWeights::kEach, brelvik::CrossingWeights::kRatios}) {
    long double alone_coverage = -1;
    const long double alone_cross = brelvik::crossing_prob_unchecked(
        band.n, pts, &alone_coverage, brelvik::WalkThreads{}, weights);
    for (const int threads : kTeamSizes) {
      long double coverage = -1;
      const long double cross = brelvik::crossing_prob_unchecked(
          band.n, pts, &coverage, brelvik::WalkThreads{threads, nullptr, &cut.tuning}, weights);
      const std::string what = band.name + ", " + cut.name + ", " + std::to_string(threads) +
                               " threads" +
                               (weights == brelvik::CrossingWeights::kRatios ? ", by ratios" : "");
      EXPECT_TRUE(SameBits(cross, alone_cross))
          << what << ": crossing " << Show(cross) << " alone " << Show(alone_cross);
      EXPECT_TRUE(SameBits(coverage, alone_coverage)) << what << ": coverage";
    }
  }
}

// The same for both exponentials.
inline void ExpectTeamMatchesAlone(const WalkBand &band, const Cut &cut, bool needs_team) {
  for (const brelvik::StepExp e : {brelvik::StepExp::kDouble, brelvik::StepExp::kExtended}) {
    ExpectTeamMatchesAlone(band, cut, needs_team, e);
  }
}

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_WALK_CHECKS_HPP
