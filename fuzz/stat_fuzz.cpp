// Stat (and Stat_wrapper) on arbitrary samples and s, with n from -2 to 256: values mostly in
// [0, 1], with ties, values at 0, -0 and 1, the smallest doubles, values just outside, NaN
// and infinities among them; now and then a NULL u.
//
// Properties: no exit and no sanitizer report; the n values are read and never written (the
// storage is exactly n long, so any other read is out of bounds); Stat gives NaN for a NULL u,
// n < 1, a NaN or infinite s or a value that is NaN or outside [0, 1], and otherwise NaN only
// for |s| beyond 10 (where the powers of K_s may leave the extended range), else a value of at
// least 0; the order of the values and the sign of a zero change no bit; the wrapper gives the
// core routine's value for the double s, rounded to double. For the indices with closed forms
// or well-conditioned searches, n <= 64, values in [1e-6, 1 - 1e-6] and S >= 1e-3, the sample
// lies inside the band of S (1 + 1e-4) and outside that of S (1 - 1e-4); for s < 1 only
// without a tie at the smallest or the largest value, which empties a piece of F_n that the
// band constrains but the range U_(1) <= x < U_(n) leaves out.
#include <algorithm>
#include <cstring>
#include <vector>

#include "brelvik.h"
#include "fuzz_values.hpp"

namespace {

constexpr int kMaxSize = 256;
constexpr int kMaxBandSize = 64;
constexpr long double kMargin = 1e-4L;

inline constexpr double kAwkwardValues[] = {
    0.0, -0.0, 1.0, 0.5, DBL_TRUE_MIN, DBL_MIN, 1e-300, 1 - DBL_EPSILON / 2, 1 - DBL_EPSILON,
    1 + DBL_EPSILON, -DBL_TRUE_MIN, -1.0, 2.0, std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

// Indices whose boundaries come from closed forms or well-conditioned searches.
inline constexpr long double kOrdinary[] = {-1, -0.5L, 0, 0.3L, 0.5L, 1, 1.5L, 2, 3};

double take_value(FuzzedDataProvider &data, const std::vector<double> &earlier) {
  switch (data.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return data.PickValueInArray(kAwkwardValues);
    case 1:
      if (!earlier.empty()) {  // a tie
        return earlier[data.ConsumeIntegralInRange<size_t>(0, earlier.size() - 1)];
      }
      return 0.5;
    default:
      return data.ConsumeProbability<double>();
  }
}

bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

bool valid_sample(const std::vector<double> &u, int n) {
  if (n < 1) return false;
  for (int i = 0; i < n; ++i) {
    if (!(u[i] >= 0 && u[i] <= 1)) return false;
  }
  return true;
}

// a_i < U_(i) <= b_i for all i, with b from Bands and a_i = 1 - b_(n+1-i).
bool inside_band(const std::vector<double> &sorted, long double lambda, long double s) {
  const int n = static_cast<int>(sorted.size());
  std::vector<double> b(n + 1, -1);
  Bands(lambda, s, n, b.data());
  for (int i = 1; i <= n; ++i) {
    const double lower = 1 - b[n + 1 - i], upper = b[i];
    if (!(lower < sorted[i - 1] && sorted[i - 1] <= upper)) return false;
  }
  return true;
}

void check_band(const std::vector<double> &u, long double s, long double stat) {
  const int n = static_cast<int>(u.size());
  if (n > kMaxBandSize || !(stat >= 1e-3L) || std::isinf(stat)) return;
  if (std::find(std::begin(kOrdinary), std::end(kOrdinary), s) == std::end(kOrdinary)) return;
  for (double v : u) {
    if (!(v >= 1e-6 && v <= 1 - 1e-6)) return;
  }
  std::vector<double> sorted = u;
  std::sort(sorted.begin(), sorted.end());
  // For s < 1 a tie at either end empties a piece of F_n inside the band that the range
  // U_(1) <= x < U_(n) leaves out: there S and the band need not agree.
  if (s < 1 && (sorted[0] == sorted[1] || sorted[n - 2] == sorted[n - 1])) return;
  if (!inside_band(sorted, stat * (1 + kMargin), s)) {
    brelvik_fuzz::fail("the sample is outside the band of a lambda above its statistic");
  }
  if (inside_band(sorted, stat * (1 - kMargin), s)) {
    brelvik_fuzz::fail("the sample is inside the band of a lambda below its statistic");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const long double s = brelvik_fuzz::take_real(data);
  const int n = data.ConsumeIntegralInRange<int>(-2, kMaxSize);
  const bool null_u = data.ConsumeIntegralInRange<int>(0, 31) == 0;
  std::vector<double> u;
  for (int i = 0; i < n; ++i) u.push_back(take_value(data, u));
  // Storage of exactly n values (at least one, so that the address exists).
  std::vector<double> storage = u.empty() ? std::vector<double>{0.25} : u;
  const std::vector<double> copy = storage;
  const double *address = null_u ? nullptr : storage.data();

  const long double stat = Stat(address, s, n);
  if (std::memcmp(storage.data(), copy.data(), storage.size() * sizeof(double)) != 0) {
    brelvik_fuzz::fail("Stat changed its sample");
  }
  const bool valid = !null_u && std::isfinite(s) && valid_sample(storage, n);
  if (!valid) {
    if (!std::isnan(stat)) brelvik_fuzz::fail("Stat gave a number for refused input");
  } else if (std::isnan(stat)) {
    if (fabsl(s) <= 10) brelvik_fuzz::fail("Stat gave NaN for a valid sample and a moderate s");
  } else if (!(stat >= 0)) {
    brelvik_fuzz::fail("Stat is negative");
  }

  if (n >= 1 && !null_u) {
    std::vector<double> reversed(storage.rbegin(), storage.rend());
    if (!same_bits(Stat(reversed.data(), s, n), stat)) {
      brelvik_fuzz::fail("the order of the values changed Stat");
    }
    std::vector<double> signless = storage;
    for (double &v : signless) {
      if (v == 0) v = 0.0;
    }
    if (!same_bits(Stat(signless.data(), s, n), stat)) {
      brelvik_fuzz::fail("the sign of a zero value changed Stat");
    }
  }

  const double s_double = static_cast<double>(s);
  double wrapped = -7.0;
  Stat_wrapper(address, &s_double, &n, &wrapped);
  const double direct = static_cast<double>(Stat(address, s_double, n));
  if (std::memcmp(&wrapped, &direct, sizeof direct) != 0) {
    brelvik_fuzz::fail("Stat_wrapper differs from Stat");
  }

  if (valid && !std::isnan(stat)) check_band(u, s, stat);
  return 0;
}
