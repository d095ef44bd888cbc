// The walk on a team of threads against the walk on one: Q[n], every mass handed to an
// observer (with its count and its step) and the crossing probability must be the same bits for
// teams of 2, 3, 5 and 8, however the counts of each step are cut. Compared on the library's own
// bands (values alone and with the distances from 1) across s and n, with the library's own cut
// and with every step cut as finely as possible (one to a few counts per member, so that every
// block reads its neighbours' entries and the lowest and highest blocks meet the ends of the
// band); at sizes just above the one where a team starts; on random bands with ties, gaps crossed
// in sub-steps, bands that lose all their mass (the walk ends early) and degenerate rows; and on
// a team that halves in the middle of the walk, as it does when the system takes its cores.
// The walk on one thread is itself held to the plain recursion by poisson_walk_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "brelvik.h"
#include "distribution/distribution.hpp"
#include "forms.hpp"
#include "recursion/window_trim.hpp"
#include "walk_bands.hpp"

namespace {

using brelvik::Breakpoints;
using brelvik::PoissonStep;
using brelvik::StepExp;
using brelvik::WalkThreads;

using Band = brelvik_test::WalkBand;
using brelvik_test::SameBits;
using brelvik_test::Show;

constexpr size_t kValueBytes = 10;  // the value bytes of an extended number

// A fingerprint of the calls an observer receives: every mass above C_m up to 40 counts past
// the first, every mass below, with the step they belong to, in the order of the calls.
class Recorder final : public brelvik::StepObserver {
 public:
  explicit Recorder(int n) : n_(n) {}
  void above(const PoissonStep &step, brelvik::MassesAbove &masses) override {
    const int first = std::max(step.c, step.f_prev + 1);
    mix_step(step, 'a');
    for (int k = first; k <= std::min(n_, first + 40); ++k) mix_value(masses(k));
  }
  void below(const PoissonStep &step, const long double *mass) override {
    mix_step(step, 'b');
    for (int k = step.f_prev + 1; k <= std::min(step.f, step.c - 1); ++k) mix_value(mass[k]);
  }
  std::uint64_t hash = 1469598103934665603ULL;
  long long calls = 0;

 private:
  void mix(const void *data, size_t size) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ULL;
  }
  void mix_value(long double v) { mix(&v, kValueBytes); }
  void mix_step(const PoissonStep &step, char side) {
    ++calls;
    const int counts[5] = {side, step.c, step.f, step.c_prev, step.f_prev};
    mix(counts, sizeof counts);
    for (long double v : {step.x, step.w, step.y}) mix_value(v);
  }
  int n_;
};

// How the team is asked for in a comparison: always the whole team asked for, whatever the
// machine's load (the walk would otherwise start a smaller one, or none, on a busy machine).
struct Cut {
  brelvik::WalkTuning tuning;
  const char *name;
};

using Tuning = brelvik::WalkTuning;
constexpr Cut kLibraryCut{Tuning{.whole_team = true}, "library cut"};
constexpr Cut kFinestCut{Tuning{.min_counts = 1, .ahead_run = 1, .whole_team = true},
                         "finest cut"};
constexpr Cut kShrinkingTeam{
    Tuning{.min_counts = 1, .shrink_at = 40, .ahead_run = 1, .whole_team = true},
    "team halving at step 40"};
constexpr Cut kShrinkingToOne{
    Tuning{.min_counts = 1, .shrink_at = 40, .shrink_to = 1, .ahead_run = 1, .whole_team = true},
    "team shrinking to the caller alone at step 40"};

// The walk on teams of 2, 3, 5 and 8 against the walk alone: Q[n] and the observer's calls for
// both exponentials, Q[n] without an observer, and the crossing probability. When `needs_team`,
// the walk must really have run on a team of the size asked (the cut gives every member work).
void expect_team_identical(const Band &band, const Cut &cut, bool needs_team) {
  const Breakpoints pts = band.points();
  for (const StepExp e : {StepExp::kDouble, StepExp::kExtended}) {
    Recorder alone_trace(band.n);
    const long double alone = brelvik::poisson_walk("test", band.n, pts, e, &alone_trace);
    const long double alone_unobserved = brelvik::poisson_walk("test", band.n, pts, e);
    for (const int threads : {2, 3, 5, 8}) {
      const std::string what = band.name + ", " + cut.name + ", " + std::to_string(threads) +
                               " threads, " + (e == StepExp::kDouble ? "double" : "extended");
      int used = 0;
      const WalkThreads team{threads, &used, &cut.tuning};
      Recorder team_trace(band.n);
      const long double q = brelvik::poisson_walk("test", band.n, pts, e, &team_trace, nullptr, nullptr, team);
      if (needs_team) {
        EXPECT_EQ(used, threads) << what;
      }
      EXPECT_TRUE(SameBits(q, alone)) << what << ": Q[n] " << Show(q) << " alone " << Show(alone);
      EXPECT_EQ(team_trace.calls, alone_trace.calls) << what;
      EXPECT_EQ(team_trace.hash, alone_trace.hash) << what << ": an observed mass differs";
      const long double unobserved =
          brelvik::poisson_walk("test", band.n, pts, e, nullptr, nullptr, nullptr, team);
      EXPECT_TRUE(SameBits(unobserved, alone_unobserved))
          << what << " without observer: " << Show(unobserved) << " alone "
          << Show(alone_unobserved);
    }
  }
  long double alone_coverage = -1;
  const long double alone = brelvik::crossing_prob_unchecked(band.n, pts, &alone_coverage);
  for (const int threads : {2, 3, 5, 8}) {
    long double coverage = -1;
    const long double cross = brelvik::crossing_prob_unchecked(
        band.n, pts, &coverage,
        WalkThreads{threads, nullptr, &cut.tuning});
    EXPECT_TRUE(SameBits(cross, alone)) << band.name << ", " << cut.name << ", " << threads
                                         << " threads: crossing " << Show(cross) << " alone "
                                         << Show(alone);
    EXPECT_TRUE(SameBits(coverage, alone_coverage)) << band.name << ", " << threads << " threads";
  }
}

// The library's bands for one s: n from 2 to 1200 at n lambda from 0.5 to 20 (p-values from
// near 1 to far below the 5 % level), every step cut as finely as possible.
class TeamWalkLibraryBands : public testing::TestWithParam<long double> {};

TEST_P(TeamWalkLibraryBands, SameBitsAsAloneUnderTheFinestCut) {
  const long double s = GetParam();
  for (const int n : {2, 7, 30, 150, 600, 1200}) {
    for (const long double nl : {0.5L, 4.0L, 20.0L}) {
      for (const Band &b : brelvik_test::LibraryWalkBands(nl / n, s, n)) {
        // A band of width w counts has a team only for w >= 2 per member; n = 2 may not.
        expect_team_identical(b, kFinestCut, n >= 150);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(S, TeamWalkLibraryBands,
                         testing::Values(-1.0L, 0.0L, 0.5L, 1.0L, 2.0L));

// With the library's own cut, at sizes where the widest window of the 5 % band first holds two
// members' counts and a little above, and where it holds eight: n lambda near the 5 % level.
struct SizeCase {
  long double s;
  int n;
  long double n_lambda;
};

class TeamWalkLibraryCut : public testing::TestWithParam<SizeCase> {};

TEST_P(TeamWalkLibraryCut, SameBitsAsAloneAboveTheCrossover) {
  const SizeCase c = GetParam();
  for (const Band &b : brelvik_test::LibraryWalkBands(c.n_lambda / c.n, c.s, c.n)) {
    expect_team_identical(b, kLibraryCut, false);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TeamWalkLibraryCut,
                         testing::Values(SizeCase{1, 1500, 6}, SizeCase{1, 2500, 6},
                                         SizeCase{1, 6000, 6}, SizeCase{2, 2000, 21},
                                         SizeCase{2, 6000, 21}, SizeCase{0.5L, 3000, 5}));

// A team that halves at step 40, from 8 to 4 (or 5 to 3, ...), and one that shrinks to the
// calling thread alone there, as a team does when its waits cost more than its work: the members
// beyond the new size leave, the cut of the counts changes, and nothing of the result does.
TEST(TeamWalkShrink, HalvingOrShrinkingToOneInTheMiddleChangesNothing) {
  for (const long double s : {1.0L, 2.0L}) {
    for (const Band &b : brelvik_test::LibraryWalkBands(6.0L / 800, s, 800)) {
      expect_team_identical(b, kShrinkingTeam, true);
      expect_team_identical(b, kShrinkingToOne, true);
    }
  }
}

// The refinements that only time depends on, switched off (as the benchmark weighs them): equal
// blocks in place of the measured cut, no prefetches, the steady clock for the rates, the
// barrier's stamps apart from the records, each on the finest cut and all on the library's;
// the cut moves, the bits do not.
class TeamWalkRefinementsOff : public testing::TestWithParam<Cut> {};

TEST_P(TeamWalkRefinementsOff, ChangeNothing) {
  for (const long double s : {1.0L, 2.0L}) {
    for (const Band &b : brelvik_test::LibraryWalkBands(6.0L / 800, s, 800)) {
      expect_team_identical(b, GetParam(), GetParam().tuning.min_counts == 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, TeamWalkRefinementsOff,
    testing::Values(
        Cut{Tuning{.min_counts = 1, .ahead_run = 1, .equal_blocks = true, .whole_team = true},
            "finest cut, equal blocks"},
        Cut{Tuning{.equal_blocks = true, .whole_team = true}, "library cut, equal blocks"},
        Cut{Tuning{.min_counts = 1, .ahead_run = 1, .no_prefetch = true, .whole_team = true},
            "finest cut, no prefetch"},
        Cut{Tuning{.min_counts = 1, .ahead_run = 1, .steady_clock = true, .whole_team = true},
            "finest cut, steady clock"},
        Cut{Tuning{.min_counts = 1, .ahead_run = 1, .stamps_apart = true, .whole_team = true},
            "finest cut, stamps apart from the records"},
        Cut{Tuning{.equal_blocks = true, .no_prefetch = true, .steady_clock = true,
                   .stamps_apart = true, .whole_team = true},
            "library cut, all four off"}));

// The team the walk takes by itself (threads = 0: what the machine gives, which on a busy machine
// is the calling thread alone, the fallback) gives the bits of the walk alone.
TEST(TeamWalkMachine, WhatTheMachineGivesChangesNothing) {
  for (const Band &b : brelvik_test::LibraryWalkBands(6.0L / 3000, 1.0L, 3000)) {
    const Breakpoints pts = b.points();
    long double alone_coverage = -1, coverage = -1;
    const long double alone = brelvik::crossing_prob_unchecked(b.n, pts, &alone_coverage);
    int used = 0;
    const long double team =
        brelvik::crossing_prob_unchecked(b.n, pts, &coverage, WalkThreads{0, &used});
    EXPECT_TRUE(SameBits(team, alone)) << b.name << " on " << used << " threads";
    EXPECT_TRUE(SameBits(coverage, alone_coverage)) << b.name << " on " << used << " threads";
    EXPECT_GE(used, 1);
  }
}

// The trimmed walk (the one-sided and range-restricted forms) on a team against the same walk
// alone: the crossing probability and the whole trim account (the relative bound, the entries
// swept and those of the walk without the trim, whether it stopped) must be the same bits, with
// the finest cut, the library's, and a team shrinking to half or to the caller alone. The bands
// are the forms' own (the high side, the low side walked reflected as the library walks it, and
// ranges that end early, which stop the walk), with a large share so that the trim cuts at
// nearly every step, and the library's share.
struct TrimCase {
  int side, first, last;  // as brelvik_pvalue takes them (0, 0: every order statistic)
  long double s;
  const char *name;
};

class TeamWalkTrimmed : public testing::TestWithParam<TrimCase> {};

TEST_P(TeamWalkTrimmed, SameBitsAndAccountAsAlone) {
  const TrimCase c = GetParam();
  for (const int n : {300, 1500}) {
    brelvik::Form form;
    const int first = c.first == 0 ? 0 : std::max(1, c.first * n / 1000);
    const int last = c.last == 0 ? 0 : std::max(first, c.last * n / 1000);
    ASSERT_TRUE(brelvik::resolve_form("test", n, c.side, first, last, &form));
    if (form.side == BRELVIK_LOW) form = brelvik::Form{BRELVIK_HIGH, n + 1 - form.last, n + 1 - form.first};
    brelvik::Band band;
    ASSERT_TRUE(band.build("test", 6.0L / n, c.s, n, brelvik::Profile::kPval,
                           brelvik::BandParts::kBothWithDistances, &form));
    const Breakpoints pts{band.lower(), band.upper(), band.lower_distance(),
                          band.upper_distance()};
    for (const long double share : {0x1p-20L, brelvik::kTrimShare}) {
      brelvik::TrimAccount alone_account;
      const long double alone =
          brelvik::crossing_prob_trimmed("test", n, pts, &alone_account, share);
      for (const Cut &cut : {kFinestCut, kLibraryCut, kShrinkingTeam, kShrinkingToOne}) {
        for (const int threads : {2, 3, 8}) {
          const std::string what = std::string(c.name) + " n=" + std::to_string(n) + ", " +
                                   cut.name + ", " + std::to_string(threads) + " threads";
          brelvik::TrimAccount account;
          int used = 0;
          const long double team = brelvik::crossing_prob_trimmed(
              "test", n, pts, &account, share, WalkThreads{threads, &used, &cut.tuning});
          if (cut.tuning.min_counts == 1) {
            EXPECT_EQ(used, threads) << what;
          }
          EXPECT_TRUE(SameBits(team, alone)) << what << ": " << Show(team) << " alone "
                                             << Show(alone);
          EXPECT_TRUE(SameBits(account.relative, alone_account.relative)) << what;
          EXPECT_EQ(account.swept, alone_account.swept) << what;
          EXPECT_EQ(account.full, alone_account.full) << what;
          EXPECT_EQ(account.stopped, alone_account.stopped) << what;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TeamWalkTrimmed,
    testing::Values(TrimCase{BRELVIK_HIGH, 0, 0, 1, "high"}, TrimCase{BRELVIK_HIGH, 0, 0, 2, "high s=2"},
                    TrimCase{BRELVIK_LOW, 0, 0, 1, "low"},
                    TrimCase{BRELVIK_HIGH, 100, 400, 0.5L, "high over a range"},
                    TrimCase{BRELVIK_TWO_SIDED, 1, 500, 1, "two-sided over the first half"},
                    TrimCase{BRELVIK_TWO_SIDED, 200, 300, 2, "two-sided over an inner range"}));

// Interrupt: only the calling thread asks the host's hook; the team stops at the next step and
// the walk gives NaN with "interrupted"; the next walk gives its usual bits.
int fire_at_once(void *) { return 1; }

TEST(TeamWalkInterrupt, ATeamStopsWhenTheHostInterrupts) {
  const std::vector<Band> bands = brelvik_test::LibraryWalkBands(6.0L / 20000, 1.0L, 20000);
  const Band &b = bands.back();
  const Breakpoints pts = b.points();
  const Tuning tuning{.whole_team = true};
  const long double alone = brelvik::crossing_prob_unchecked(b.n, pts, nullptr);
  {
    const brelvik::CallScope scope;
    brelvik_quiet(1);
    brelvik_interrupt_hook(fire_at_once, nullptr);
    int used = 0;
    const long double stopped =
        brelvik::crossing_prob_unchecked(b.n, pts, nullptr, WalkThreads{4, &used, &tuning});
    brelvik_interrupt_hook(nullptr, nullptr);
    EXPECT_EQ(used, 4);
    EXPECT_TRUE(std::isnan(stopped)) << Show(stopped);
    EXPECT_NE(std::strstr(brelvik_last_message(), "interrupted"), nullptr)
        << brelvik_last_message();
    brelvik_quiet(0);
  }
  const brelvik::CallScope scope;
  const long double again =
      brelvik::crossing_prob_unchecked(b.n, pts, nullptr, WalkThreads{4, nullptr, &tuning});
  EXPECT_TRUE(SameBits(again, alone)) << Show(again) << " alone " << Show(alone);
}

// The crossing terms above C_m are formed by the team ahead of their sum, as many as the sum two
// steps before used and a few more; a sum that needs more forms them itself, from the Q of its
// step. With one, two or five terms ahead nearly every sum does, at every size of step, with the
// finest cut and with the team halving; the crossing probability must not change. (This suite
// also runs under ThreadSanitizer; the wider bands below do not.)
TEST(TeamWalkTermsAhead, TooFewFormedAheadChangesNothing) {
  for (const int ahead : {1, 2, 5}) {
    const Cut finest{Tuning{.min_counts = 1, .terms_ahead = ahead, .whole_team = true},
                     "finest cut, few terms ahead"};
    const Cut halving{
        Tuning{.min_counts = 1, .shrink_at = 40, .terms_ahead = ahead, .whole_team = true},
        "team halving, few terms ahead"};
    for (const long double s : {0.5L, 1.0L, 2.0L}) {
      for (const Band &b : brelvik_test::LibraryWalkBands(6.0L / 300, s, 300)) {
        expect_team_identical(b, ahead == 1 ? finest : halving, true);
      }
    }
  }
  std::mt19937_64 gen(20261225);
  for (int rep = 0; rep < 10; ++rep) {
    const Band band = brelvik_test::RandomSortedWalkBand(gen, rep, 50 + static_cast<int>(gen() % 300));
    const Cut one_ahead{
        Tuning{.min_counts = 1, .terms_ahead = 1, .ahead_run = 1, .whole_team = true},
        "random band, one term ahead"};
    expect_team_identical(band, one_ahead, false);
  }
}

// The same with the library's cut, on bands wide enough for eight members.
TEST(TeamWalkFewTermsAheadWide, LibraryCutChangesNothing) {
  for (const int ahead : {1, 5}) {
    const Cut library{Tuning{.terms_ahead = ahead, .whole_team = true},
                      "library cut, few terms ahead"};
    for (const long double s : {0.5L, 1.0L, 2.0L}) {
      for (const Band &b : brelvik_test::LibraryWalkBands(6.0L / 3000, s, 3000)) {
        expect_team_identical(b, library, false);
      }
    }
  }
}

// Random sorted boundaries with ties (values from a coarse grid, repeated entries, entries at
// 0 and 1), around the diagonal or independent; and gaps wide enough to be crossed in sub-steps.
TEST(TeamWalkRandom, BandsWithTiesAndWideGaps) {
  std::mt19937_64 gen(20261224);
  for (int rep = 0; rep < 60; ++rep) {
    const int n = 20 + static_cast<int>(gen() % 500);
    const Band band = brelvik_test::RandomSortedWalkBand(gen, rep, n);
    expect_team_identical(band, rep % 2 == 0 ? kFinestCut : kShrinkingTeam, false);
  }
  // x = n (1 - 2 from) = 750 and 840: each such gap crossed in two sub-steps.
  for (const auto &[n, from] : {std::pair{1500, 0.25L}, std::pair{1200, 0.15L}}) {
    for (const int w : {5, 40}) {
      expect_team_identical(brelvik_test::WideGapWalkBand(n, from, w), kFinestCut, w == 40);
    }
  }
}

// Degenerate rows: bands whose mass dies part way (a row of zero width in the middle, so that
// the walk ends early on every member at the same step), a run of equal boundaries (many counts
// dropped in one step, across several members' blocks), every value 0 or 1, the whole square,
// and a lower list at 0 (only upper constraints: the widest windows).
TEST(TeamWalkDegenerate, RowsThatEndTheWalkOrDropManyCounts) {
  std::vector<Band> bands;
  for (const int n : {40, 300}) {
    const std::string tag = " n=" + std::to_string(n);
    auto around = [n](const std::string &name, int w) {
      Band band{name, n, std::vector<long double>(n + 2), std::vector<long double>(n + 2), {}, {}};
      for (int i = 1; i <= n; ++i) {
        band.lower[i] = fmaxl(0.0L, static_cast<long double>(i - 1 - w) / n);
        band.upper[i] = fminl(1.0L, static_cast<long double>(i + w) / n);
      }
      return band;
    };
    Band pinched = around("pinched" + tag, n / 4);
    for (int i = n / 2; i <= n / 2 + 2; ++i) pinched.lower[i] = pinched.upper[i] = 0.5L;
    for (int i = n / 2 + 3; i <= n; ++i) pinched.lower[i] = fmaxl(pinched.lower[i], 0.5L);
    for (int i = 1; i < n / 2; ++i) pinched.upper[i] = fminl(pinched.upper[i], 0.5L);
    bands.push_back(pinched);
    Band run = around("run of equal upper values" + tag, n / 4);
    for (int i = n / 3; i <= 2 * n / 3; ++i) run.upper[i] = run.upper[2 * n / 3];
    bands.push_back(run);
    bands.push_back(Band{"all zero" + tag, n, std::vector<long double>(n + 2, 0.0L),
                         std::vector<long double>(n + 2, 0.0L), {}, {}});
    bands.push_back(Band{"all one" + tag, n, std::vector<long double>(n + 2, 1.0L),
                         std::vector<long double>(n + 2, 1.0L), {}, {}});
    bands.push_back(Band{"whole square" + tag, n, std::vector<long double>(n + 2, 0.0L),
                         std::vector<long double>(n + 2, 1.0L), {}, {}});
    Band upper_only = around("upper constraints only" + tag, n / 8);
    upper_only.lower.assign(n + 2, 0.0L);
    bands.push_back(upper_only);
  }
  for (const Band &b : bands) expect_team_identical(b, kFinestCut, false);
}

}  // namespace
