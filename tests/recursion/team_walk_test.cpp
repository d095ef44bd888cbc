// The walk on a team of threads against the walk on one, beyond the table of bands and cuts
// (walk_table_test.cpp): Q[n], every mass handed to an observer (with its count and its step)
// and the crossing probability must be the same bits for a team that shrinks to the caller alone
// in the middle of the walk, for the team the machine gives, for the trimmed walk of the one-sided
// and range-restricted forms with its whole account, when the host interrupts, and when too few
// crossing terms are formed ahead of their sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "brelvik.h"
#include "distribution/distribution.hpp"
#include "forms.hpp"
#include "recursion/window_trim.hpp"
#include "walk_bands.hpp"
#include "walk_checks.hpp"

namespace {

using brelvik::Breakpoints;
using brelvik::StepExp;
using brelvik::WalkThreads;

using Band = brelvik_test::WalkBand;
using brelvik_test::SameBits;
using brelvik_test::Show;

using brelvik_test::Cut;
using brelvik_test::kLibraryCut;
using brelvik_test::kFinestCut;
using brelvik_test::kShrinkingTeam;
using brelvik_test::kShrinkingToOne;
using brelvik_test::Tuning;

// The walk on teams of 2, 3, 5 and 8 against the walk alone, both exponentials.
void expect_team_identical(const Band &band, const Cut &cut, bool needs_team) {
  brelvik_test::ExpectTeamMatchesAlone(band, cut, needs_team);
}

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

}  // namespace
