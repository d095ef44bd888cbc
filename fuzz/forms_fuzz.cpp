// brelvik_pvalue, brelvik_band, brelvik_statistic and brelvik_quantile on arbitrary lambda, s and
// alpha, any side and range (first and last from -2 to n + 2, INT_MIN and INT_MAX now and then),
// n from -3 to 64 (the quantile only up to 12, where its some forty p-values stay quick), and
// samples of up to 64 values of any kind.
//
// Properties: no exit and no sanitizer report; refused input (NaN or infinite lambda or s, n < 0,
// a side not in {-1, 0, 1}, a range that is not 1 <= first <= last <= n with 0 for 1 and n)
// gives NaN, or -1 with nothing written; otherwise
//   - brelvik_pvalue is NaN or a probability, exactly 1 for lambda <= 0, and for the two-sided
//     form over every order statistic Pval_tail's value (s a double): NaN where it is, and within
//     1e-15 relative where the formula for s is well conditioned and both exceed 1e-4000 (its
//     searches start from neighbours and its crossing terms are weighted by ratios);
//     the low form (walked as the reflected high form) agrees within 1e-12 with the walk on its
//     own band where the formula for s is well conditioned and both exceed 1e-4000;
//   - brelvik_band writes exactly its 2n cells or none, values in [0, 1], 0 and 1 exactly for
//     the constraints that are absent, and its upper constraints are Bands' values bit for bit;
//   - brelvik_statistic reads the n values without writing them, gives NaN exactly for refused
//     input (or |s| beyond 10), otherwise a value >= 0 with where in -n ... n, 0 only for S = 0,
//     and the order of the values changes no bit;
//   - brelvik_quantile is NaN or a positive finite number, and where s has closed-form boundaries
//     (2, -1, 1/2) its level lies between the p-values at q (1 -+ 2e-12).
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "brelvik.h"
#include "distribution/forms_pvalue.hpp"
#include "fuzz_values.hpp"

namespace {

constexpr int kMaxSize = 64;
constexpr int kMaxQuantileSize = 12;
constexpr double kUntouched = -7.0;

constexpr double kAwkwardValues[] = {0.0, -0.0, 1.0, 0.5, DBL_TRUE_MIN, 1 - DBL_EPSILON / 2,
                                     -DBL_TRUE_MIN, 1 + DBL_EPSILON,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity()};

bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// A first or last: mostly in -2 ... n + 2 (0 among them), now and then an extreme.
int take_index(FuzzedDataProvider &data, int n) {
  switch (data.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
      return INT_MIN;
    case 1:
      return INT_MAX;
    default:
      return data.ConsumeIntegralInRange<int>(-2, (n > 0 ? n : 0) + 2);
  }
}

int take_side(FuzzedDataProvider &data) {
  if (data.ConsumeIntegralInRange<int>(0, 15) == 0) return data.ConsumeIntegral<int>();
  return data.ConsumeIntegralInRange<int>(-1, 1);
}

bool valid_form(int n, int side, int first, int last) {
  if (side < -1 || side > 1) return false;
  if (n == 0 && first == 0 && last == 0) return true;
  const int f = first == 0 ? 1 : first, l = last == 0 ? n : last;
  return 1 <= f && f <= l && l <= n;
}

// The index that the brelvik_ routines compute with, as the header states its tolerance:
// |s| < 1e-9 is the limit s = 0 and 1 < s < 1 + 1e-9 the limit s = 1, the same statistics;
// 1 - 1e-9 < s < 1 is refused (NaN here), its limit being another statistic.
long double index_in_use(long double s) {
  if (fabsl(s) < 1e-9L) return 0;
  if (s > 1 && s < 1 + 1e-9L) return 1;
  if (s > 1 - 1e-9L && s < 1) return NAN;
  return s;
}

bool high_enters(long double s, int n, int side, int f, int l, int i) {
  return side != BRELVIK_LOW && f <= i && i <= l && !(s < 1 && i == n);
}
bool low_enters(long double s, int side, int f, int l, int i) {
  return side != BRELVIK_HIGH && f <= i && i <= l && !(s < 1 && i == 1);
}

void check_pvalue(long double lambda, long double s, int n, int side, int first, int last,
                  bool valid) {
  const long double p = brelvik_pvalue(lambda, s, n, side, first, last);
  if (!valid) {
    if (!std::isnan(p)) brelvik_fuzz::fail("brelvik_pvalue gave a number for refused input");
    return;
  }
  if (!std::isnan(p) && !(p >= 0 && p <= 1)) brelvik_fuzz::fail("brelvik_pvalue is not a probability");
  if (lambda <= 0 && p != 1) brelvik_fuzz::fail("brelvik_pvalue is not 1 at lambda <= 0");
  const double s_double = static_cast<double>(s);
  // Pval_tail keeps its own edge rules where the brelvik_ routines mend an edge: below
  // lambda = 2^-12 (the boundaries from the series of K_s), within the tolerance on s, and for
  // s = 2 beyond about sqrt(LDBL_MAX) / n (where Pval_tail keeps its 0).
  const bool same_edges = lambda >= 0x1p-12L && index_in_use(s_double) == s_double &&
                          !(s_double == 2 && lambda * n > 1e2465L);
  if (side == BRELVIK_TWO_SIDED && (first == 0 || first == 1) && (last == 0 || last == n) &&
      lambda > 0 && n >= 1 && same_edges) {
    const long double full = brelvik_pvalue(lambda, s_double, n, 0, 0, 0);
    const long double tail = Pval_tail(lambda, s_double, n);
    if (std::isnan(full) != std::isnan(tail)) {
      brelvik_fuzz::fail("the two-sided full form is NaN where Pval_tail is not, or the reverse");
    }
    if (brelvik_fuzz::well_conditioned(s_double) && full > 1e-4000L && tail > 1e-4000L &&
        fabsl(full - tail) > 1e-15L * tail) {
      brelvik_fuzz::fail("the two-sided full form differs from Pval_tail by more than 1e-15");
    }
  }
  if (side == BRELVIK_LOW && n >= 1 && lambda > 0 && brelvik_fuzz::well_conditioned(s) &&
      fabsl(s) <= 100 && !std::isnan(p)) {
    // brelvik_pvalue walks the low form as the reflected high form; walked on its own band
    // (upper constraints only) it must agree.
    const brelvik::Form form{side, first == 0 ? 1 : first, last == 0 ? n : last};
    const long double direct = brelvik::form_pvalue("forms_fuzz", lambda, s, n, form, false);
    if (!std::isnan(direct) && p > 1e-4000L && direct > 1e-4000L && fabsl(direct - p) > 1e-12L * p) {
      brelvik_fuzz::fail("the reflection identity fails");
    }
  }
}

void check_band(long double lambda, long double s, int n, int side, int first, int last,
                bool valid) {
  const int cells = n > 0 ? n : 1;
  std::vector<double> lower(cells, kUntouched), upper(cells, kUntouched);
  const int status = brelvik_band(lambda, s, n, side, first, last, lower.data(), upper.data());
  auto all_untouched = [&] {
    for (int i = 0; i < cells; ++i) {
      if (lower[i] != kUntouched || upper[i] != kUntouched) return false;
    }
    return true;
  };
  if (status != 0) {
    if (status != -1) brelvik_fuzz::fail("brelvik_band returned neither 0 nor -1");
    if (!all_untouched()) brelvik_fuzz::fail("brelvik_band wrote its output on failure");
    return;
  }
  if (!valid || lambda < 0) brelvik_fuzz::fail("brelvik_band accepted refused input");
  if (n == 0) {
    if (!all_untouched()) brelvik_fuzz::fail("brelvik_band wrote for n = 0");
    return;
  }
  std::vector<double> bands(n + 1, kUntouched);
  Bands(lambda, index_in_use(s), n, bands.data());
  const int f = first == 0 ? 1 : first, l = last == 0 ? n : last;
  for (int i = 1; i <= n; ++i) {
    const double a = lower[i - 1], b = upper[i - 1];
    if (!(a >= 0 && a <= 1 && b >= 0 && b <= 1)) brelvik_fuzz::fail("a band cell is not in [0, 1]");
    if (!high_enters(s, n, side, f, l, i) && a != 0) brelvik_fuzz::fail("an absent lower constraint is not 0");
    if (!low_enters(s, side, f, l, i) && b != 1) brelvik_fuzz::fail("an absent upper constraint is not 1");
    // Below lambda = 2^-12 brelvik_band takes its boundaries from the series of K_s about its
    // minimum, where the root searches of Bands see the rounding of K_s itself.
    if (lambda >= 0x1p-12L && low_enters(s, side, f, l, i) &&
        std::memcmp(&b, &bands[i], sizeof b) != 0) {
      brelvik_fuzz::fail("an upper constraint differs from Bands");
    }
  }
}

void check_statistic(FuzzedDataProvider &data, long double s, int side, int first, int last) {
  const int n = data.ConsumeIntegralInRange<int>(-2, kMaxSize);
  std::vector<double> u;
  for (int i = 0; i < n; ++i) {
    switch (data.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        u.push_back(data.PickValueInArray(kAwkwardValues));
        break;
      case 1:
        u.push_back(u.empty() ? 0.25 : u[data.ConsumeIntegralInRange<size_t>(0, u.size() - 1)]);
        break;
      default:
        u.push_back(data.ConsumeProbability<double>());
    }
  }
  std::vector<double> storage = u.empty() ? std::vector<double>{0.25} : u;
  const std::vector<double> copy = storage;
  int where = 12345;
  const long double stat = brelvik_statistic(storage.data(), n, s, side, first, last, &where);
  if (std::memcmp(storage.data(), copy.data(), storage.size() * sizeof(double)) != 0) {
    brelvik_fuzz::fail("brelvik_statistic changed its sample");
  }
  bool values_ok = n >= 1;
  for (int i = 0; i < n; ++i) values_ok = values_ok && storage[i] >= 0 && storage[i] <= 1;
  const bool valid = values_ok && std::isfinite(s) && !std::isnan(index_in_use(s)) &&
                     valid_form(n, side, first, last);
  if (!valid) {
    if (!std::isnan(stat) || where != 0) brelvik_fuzz::fail("brelvik_statistic accepted refused input");
    return;
  }
  if (std::isnan(stat)) {
    if (fabsl(s) <= 10) brelvik_fuzz::fail("brelvik_statistic gave NaN for valid input");
    if (where != 0) brelvik_fuzz::fail("brelvik_statistic gave NaN with where set");
    return;
  }
  if (!(stat >= 0)) brelvik_fuzz::fail("brelvik_statistic is negative");
  if (where < -n || where > n) brelvik_fuzz::fail("where is outside -n ... n");
  if (where == 0 && stat != 0) brelvik_fuzz::fail("where is 0 for a positive statistic");
  std::vector<double> reversed(storage.rbegin(), storage.rend());
  int where_reversed = 0;
  if (!same_bits(brelvik_statistic(reversed.data(), n, s, side, first, last, &where_reversed), stat) ||
      where_reversed != where) {
    brelvik_fuzz::fail("the order of the values changed brelvik_statistic");
  }
}

void check_quantile(long double alpha, long double s, int n, int side, int first, int last) {
  if (n > kMaxQuantileSize) return;
  const long double q = brelvik_quantile(alpha, s, n, side, first, last);
  if (std::isnan(q)) return;
  if (!(q > 0 && std::isfinite(q))) brelvik_fuzz::fail("brelvik_quantile is not a positive number");
  if (!valid_form(n, side, first, last) || !(alpha > 0 && alpha < 1) || !std::isfinite(s)) {
    brelvik_fuzz::fail("brelvik_quantile gave a number for refused input");
  }
  if (s == 2 || s == -1 || s == 0.5L) {
    const long double below = brelvik_pvalue(q * (1 - 2e-12L), s, n, side, first, last);
    const long double above = brelvik_pvalue(q * (1 + 2e-12L), s, n, side, first, last);
    if (!(below >= alpha * (1 - 1e-14L) && above <= alpha * (1 + 1e-14L))) {
      brelvik_fuzz::fail("brelvik_quantile's level is not between the neighbouring p-values");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const long double lambda = brelvik_fuzz::take_real(data);
  const long double s = brelvik_fuzz::take_real(data);
  const long double alpha = brelvik_fuzz::take_real(data);
  const int n = data.ConsumeIntegralInRange<int>(-3, kMaxSize);
  const int side = take_side(data);
  const int first = take_index(data, n);
  const int last = take_index(data, n);
  const bool valid = std::isfinite(lambda) && std::isfinite(s) && !std::isnan(index_in_use(s)) &&
                     n >= 0 && valid_form(n, side, first, last);

  check_pvalue(lambda, s, n, side, first, last, valid);
  check_band(lambda, s, n, side, first, last, valid);
  check_quantile(alpha, s, n, side, first, last);
  check_statistic(data, s, side, first, last);
  return 0;
}
