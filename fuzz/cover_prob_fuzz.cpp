// cover_prob on arbitrary boundary vectors.
//
// Two kinds of input. Raw: n <= 64 and every entry any real (mostly in [0, 1], some outside, NaN
// and infinities among them), each vector sorted or not. Clustered: n up to 1500 with narrow
// bands around a few cluster positions, so that the gaps between clusters are wider than one
// Poisson step can carry (n times the gap above 700) and the sub-step path runs; inputs whose
// recursion would cost more than kMaxWork multiply-adds are skipped.
//
// Properties: the vectors are read at entries 1 ... n only (they are exactly n entries long, so
// any other read is out of bounds) and never written; the exported routine gives NaN exactly
// when some entry is outside [0, 1] or NaN or a vector decreases, and otherwise the unchecked
// recursion's value bit for bit, a probability up to rounding; the unchecked recursion survives
// any input.
#include <algorithm>
#include <cstring>
#include <vector>

#include "distribution/distribution.hpp"
#include "fuzz_values.hpp"

namespace {

constexpr int kMaxRaw = 64;
constexpr int kMaxClustered = 1500;
constexpr double kMaxWork = 2e7;

// The boundary vectors in storage of exactly n entries, addressed from 1 as the library does.
struct Band {
  std::vector<long double> lower_storage, upper_storage;
  const long double *lower() const { return lower_storage.data() - 1; }
  const long double *upper() const { return upper_storage.data() - 1; }
};

// Bit for bit over the ten bytes of each value (NaN included, padding excluded).
bool same_values(const std::vector<long double> &a, const std::vector<long double> &b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i], &b[i], 10) != 0) return false;
  }
  return true;
}

bool valid(const std::vector<long double> &v) {
  for (size_t i = 0; i < v.size(); ++i) {
    if (!(v[i] >= 0 && v[i] <= 1)) return false;
    if (i > 0 && v[i] < v[i - 1]) return false;
  }
  return true;
}

void raw_band(FuzzedDataProvider &data, int n, Band *band) {
  for (auto *v : {&band->lower_storage, &band->upper_storage}) {
    for (int i = 0; i < n; ++i) v->push_back(brelvik_fuzz::take_probability(data));
    if (data.ConsumeBool()) std::sort(v->begin(), v->end());
  }
}

// Order statistic i belongs to cluster i K / n; inside a cluster the band is a window of
// half-width `half` sliding by `spacing` per index, so only a few counts are admissible at once.
void clustered_band(FuzzedDataProvider &data, int n, Band *band) {
  const int clusters = data.ConsumeIntegralInRange<int>(1, 4);
  std::vector<long double> at(clusters);
  for (auto &p : at) p = data.ConsumeProbability<long double>();
  std::sort(at.begin(), at.end());
  const long double spacing = data.ConsumeFloatingPointInRange<double>(1e-7, 1e-3);
  const long double half = spacing * data.ConsumeFloatingPointInRange<double>(0.1, 6.0);
  for (int i = 0; i < n; ++i) {
    const int c = static_cast<int>(static_cast<long long>(i) * clusters / n);
    const long double centre = at[c] + spacing * i;
    band->lower_storage.push_back(std::clamp(centre - half, 0.0L, 1.0L));
    band->upper_storage.push_back(std::clamp(centre + half, 0.0L, 1.0L));
  }
}

// About (2n + 1) W^2: at the breakpoint of upper value j the sums run over the counts between
// j - 1 and one more than the number of lower values below it.
double work(const Band &band) {
  const auto &lo = band.lower_storage, &up = band.upper_storage;
  double total = 0;
  for (size_t j = 0; j < up.size(); ++j) {
    const double below = static_cast<double>(std::lower_bound(lo.begin(), lo.end(), up[j]) - lo.begin());
    const double width = std::max(0.0, below - static_cast<double>(j)) + 2;
    total += 2 * width * width;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const bool clustered = data.ConsumeIntegralInRange<int>(0, 3) == 0;
  const int n = clustered ? data.ConsumeIntegralInRange<int>(1, kMaxClustered)
                          : data.ConsumeIntegralInRange<int>(-2, kMaxRaw);
  const long double lambda = brelvik_fuzz::take_real(data);

  Band band;
  if (clustered) {
    clustered_band(data, n, &band);
    if (work(band) > kMaxWork) return -1;  // too slow for a fuzzing run; not kept in the corpus
  } else {
    raw_band(data, n, &band);
  }
  // cover_prob reads entries 1 ... n; give the vectors exactly that many entries (at least one,
  // so that the base address exists).
  if (band.lower_storage.empty()) band.lower_storage.push_back(0), band.upper_storage.push_back(0);
  const Band copy = band;

  const long double checked = cover_prob(n, band.lower(), band.upper(), lambda);
  const long double unchecked = brelvik::cover_prob_unchecked(n, band.lower(), band.upper());
  if (!same_values(band.lower_storage, copy.lower_storage) ||
      !same_values(band.upper_storage, copy.upper_storage)) {
    brelvik_fuzz::fail("cover_prob changed a boundary vector");
  }

  if (n < 0) {
    if (!std::isnan(checked)) brelvik_fuzz::fail("negative n gave a number");
    return 0;
  }
  if (n == 0) {
    if (checked != 1 || unchecked != 1) brelvik_fuzz::fail("n = 0 did not give 1");
    return 0;
  }
  const bool accepted = valid(band.lower_storage) && valid(band.upper_storage);
  if (!accepted) {
    if (!std::isnan(checked)) brelvik_fuzz::fail("invalid boundaries gave a number");
    return 0;
  }
  if (std::memcmp(&checked, &unchecked, 10) != 0) {
    brelvik_fuzz::fail("checked and unchecked results differ on valid boundaries");
  }
  if (!(checked >= 0 && checked <= 1 + 1e-12L)) brelvik_fuzz::fail("coverage is not a probability");
  return 0;
}
