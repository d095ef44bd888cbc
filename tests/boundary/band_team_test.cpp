// The band built with its root searches shared among threads against the band built on one:
// every boundary and every distance from 1 the same bits, for teams of 2, 3, 5 and 8, in each
// profile, across s (root searches, and the closed forms that are never shared) and sizes at
// which two to eight members get searches, at a level near the 5 % one and at one where many
// top boundaries are exactly 1 (the trivial count leaves fewer searches).
#include <gtest/gtest.h>

#include <string>

#include "boundary/band.hpp"
#include "forms.hpp"
#include "numeric_checks.hpp"

namespace {

using brelvik::Band;
using brelvik::BandParts;
using brelvik::Profile;

using brelvik_test::SameBits;
using brelvik_test::Show;

void expect_same_vector(const long double *alone, const long double *team, int n,
                        const std::string &what) {
  ASSERT_EQ(alone == nullptr, team == nullptr) << what;
  if (alone == nullptr) return;
  int differences = 0;
  for (int i = 1; i <= n && differences < 5; ++i) {
    if (!SameBits(alone[i], team[i])) {
      ++differences;
      ADD_FAILURE() << what << ", entry " << i << ": " << Show(team[i]) << " alone "
                    << Show(alone[i]);
    }
  }
}

// Every vector of the band on a team against the band alone.
void expect_same_band(const Band &alone, const Band &team, int n, const std::string &what) {
  expect_same_vector(alone.upper(), team.upper(), n, what + ", upper");
  expect_same_vector(alone.lower(), team.lower(), n, what + ", lower");
  expect_same_vector(alone.upper_distance(), team.upper_distance(), n, what + ", upper distance");
  expect_same_vector(alone.lower_distance(), team.lower_distance(), n, what + ", lower distance");
}

struct BandCase {
  long double s;
  int n;
  long double n_lambda;
};

class BandTeam : public testing::TestWithParam<BandCase> {};

TEST_P(BandTeam, SameBitsAsAlone) {
  const BandCase c = GetParam();
  const long double lambda = c.n_lambda / c.n;
  for (const Profile profile : {Profile::kPval, Profile::kBands, Profile::kPofS_n}) {
    for (const BandParts parts : {BandParts::kBoth, BandParts::kBothWithDistances}) {
      Band alone;
      ASSERT_TRUE(alone.build("test", lambda, c.s, c.n, profile, parts));
      for (const int threads : {2, 3, 5, 8}) {
        const std::string what = "s=" + Show(c.s) + " n=" + std::to_string(c.n) + " lambda=" +
                                 Show(lambda) + " profile " +
                                 std::to_string(static_cast<int>(profile)) + ", " +
                                 std::to_string(threads) + " threads";
        Band team;
        ASSERT_TRUE(team.build("test", lambda, c.s, c.n, profile, parts, nullptr,
                               threads))
            << what;
        expect_same_band(alone, team, c.n, what);
      }
    }
  }
}

// n lambda near the 5 % level for s in [0, 1.5] (about 6), for s = 3 and -1 far above it, and
// a level at which many boundaries are 1 for s < 1 (a large trivial count).
INSTANTIATE_TEST_SUITE_P(
    Sizes, BandTeam,
    testing::Values(BandCase{1, 2100, 6}, BandCase{1, 9000, 6}, BandCase{0, 4200, 6},
                    BandCase{0.5L, 4200, 6}, BandCase{1.5L, 9000, 8}, BandCase{3, 4200, 40},
                    BandCase{-1, 4200, 40}, BandCase{2, 4200, 21}, BandCase{0.25L, 9000, 3000},
                    BandCase{0, 9000, 2000}));

// The p-value's band of the brelvik_ interface chains each search from its neighbours within
// fixed chunks of entries: threads = 1 and teams of 2, 3 and 4, whose blocks cut the range at
// other places than the chunks do, give the same bits, in both profiles the p-value takes, with
// the one-sided form's constraints removed as well. The sizes give each of four members at least
// 16 chunks of the distances and of the boundaries below 1/2.
TEST_P(BandTeam, EntryBandSameBitsAsAlone) {
  const BandCase c = GetParam();
  if (c.n < 4200) return;
  const long double lambda = c.n_lambda / c.n;
  const brelvik::Form form{BRELVIK_HIGH, 1, c.n};
  for (const Profile profile : {Profile::kPval, Profile::kBands}) {
    for (const brelvik::Form *f : {static_cast<const brelvik::Form *>(nullptr), &form}) {
      Band alone(brelvik::EdgeRules::kEntry);
      ASSERT_TRUE(alone.build("test", lambda, c.s, c.n, profile, BandParts::kBothWithDistances, f));
      for (const int threads : {2, 3, 4}) {
        const std::string what = "s=" + Show(c.s) + " n=" + std::to_string(c.n) +
                                 (f != nullptr ? " high form" : "") + ", " +
                                 std::to_string(threads) + " threads";
        Band team(brelvik::EdgeRules::kEntry);
        ASSERT_TRUE(team.build("test", lambda, c.s, c.n, profile, BandParts::kBothWithDistances,
                               f, threads))
            << what;
        expect_same_band(alone, team, c.n, what);
      }
    }
  }
}

}  // namespace
