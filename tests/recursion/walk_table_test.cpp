// The walk held to its references on one table: every kind of band (walk_bands.hpp) crossed with
// every mode of the walk and both exponentials. Alone, the engine must give the bits of the plain
// walk (poisson_walk_reference.hpp), whose sums run over their full ranges: Q[n], every mass it
// hands an observer, and the crossing probability summed from the masses, with the coverage held
// to binary128 log-gamma within its stated error. On a team (the library's cut, the finest cut,
// a team halving in the middle of the walk), it must give the bits of the walk alone for teams
// of 2, 3, 5 and 8 (walk_checks.hpp). A failure names its row: kind, mode and exponential.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "walk_bands.hpp"
#include "walk_checks.hpp"

namespace {

using brelvik::StepExp;
using brelvik_test::WalkBandKind;

// The team rows carry "TeamWalk" in their names: the suite's filter of multi-threaded tests.
enum class Mode { kAlone, kLibraryCut, kFinestCut, kHalving };

const char *ModeName(Mode mode) {
  switch (mode) {
    case Mode::kAlone:
      return "Alone";
    case Mode::kLibraryCut:
      return "TeamWalkLibraryCut";
    case Mode::kFinestCut:
      return "TeamWalkFinestCut";
    case Mode::kHalving:
      return "TeamWalkHalving";
  }
  return "?";
}

using Row = std::tuple<WalkBandKind, Mode, StepExp>;

class PoissonWalkTable : public testing::TestWithParam<Row> {};

// The team's bit identity is a property of the cut, not of the size: under the finest and the
// halving cuts a band of a few hundred counts already gives every member blocks of a count or
// two and ties at their edges, so the team rows take the bands up to kTeamLargest, and of the
// many random bands every kTeamRandomStride-th, which keeps them quick on two cores.
constexpr int kTeamLargest = 800;
constexpr size_t kTeamRandomStride = 4;

bool TeamRowTakes(const brelvik_test::WalkBandKind &kind, Mode mode, size_t index, int n) {
  if (mode != Mode::kFinestCut && mode != Mode::kHalving) return true;
  if (n > kTeamLargest) return false;
  return std::string(kind.name) != "RandomWithTies" || index % kTeamRandomStride == 0;
}

TEST_P(PoissonWalkTable, MatchesItsReference) {
  const auto &[kind, mode, e] = GetParam();
  const std::vector<brelvik_test::WalkBand> bands = kind.bands();
  for (size_t index = 0; index < bands.size(); ++index) {
    const brelvik_test::WalkBand &band = bands[index];
    if (!TeamRowTakes(kind, mode, index, band.n)) continue;
    switch (mode) {
      case Mode::kAlone:
        brelvik_test::ExpectMatchesPlainWalk(band, e);
        break;
      case Mode::kLibraryCut:
        brelvik_test::ExpectTeamMatchesAlone(band, brelvik_test::kLibraryCut, false, e);
        break;
      case Mode::kFinestCut:
        brelvik_test::ExpectTeamMatchesAlone(band, brelvik_test::kFinestCut, band.full_team, e);
        break;
      case Mode::kHalving:
        brelvik_test::ExpectTeamMatchesAlone(band, brelvik_test::kShrinkingTeam, band.full_team,
                                             e);
        break;
    }
  }
}

std::string RowName(const testing::TestParamInfo<Row> &info) {
  const auto &[kind, mode, e] = info.param;
  return std::string(kind.name) + "_" + ModeName(mode) + "_" + brelvik_test::ExpName(e);
}

// Every kind alone and under the finest cut (the cut that makes every member's block meet its
// neighbours' and the ends of the band).
INSTANTIATE_TEST_SUITE_P(
    Bands, PoissonWalkTable,
    testing::Combine(testing::ValuesIn(brelvik_test::WalkBandKinds()),
                     testing::Values(Mode::kAlone, Mode::kFinestCut),
                     testing::Values(StepExp::kDouble, StepExp::kExtended)),
    RowName);

// The irregular kinds also under the library's cut and on a team that halves at step 40 (the
// library's bands below the sizes where its cut starts a team would only repeat the walk alone).
INSTANTIATE_TEST_SUITE_P(
    IrregularBands, PoissonWalkTable,
    testing::Combine(testing::ValuesIn(brelvik_test::IrregularWalkBandKinds()),
                     testing::Values(Mode::kLibraryCut, Mode::kHalving),
                     testing::Values(StepExp::kDouble, StepExp::kExtended)),
    RowName);

// The library's bands where its cut starts a team, under that cut.
INSTANTIATE_TEST_SUITE_P(
    WideBands, PoissonWalkTable,
    testing::Combine(testing::ValuesIn(brelvik_test::WideWalkBandKinds()),
                     testing::Values(Mode::kLibraryCut),
                     testing::Values(StepExp::kDouble, StepExp::kExtended)),
    RowName);

}  // namespace
