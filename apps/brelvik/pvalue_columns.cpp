/*
 * Names the p-value columns of a table and computes the coverage-based one by one of three routes,
 * rejecting a result that is not finite.
 */
#include "pvalue_columns.hpp"

#include <cmath>
#include <string>

#include "brelvik.h"
#include "computations.hpp"
#include "options.hpp"
#include "progress.hpp"

namespace app {

std::vector<Column> pvalue_columns(bool verbose) {
  std::vector<Column> columns{{"pvalue", "p-value"}};
  if (verbose) columns.push_back({"pvalue_cov", "1-coverage"});
  return columns;
}

double coverage_pvalue(double lambda, double s, int n, int side, int first, int last) {
  // Negative infinity is not caught here and goes on to the branches below.
  if (std::isinf(lambda) && lambda > 0) return 0;
  const Progress progress("1 - coverage for s=" + shortest(s) + ", n=" + std::to_string(n));
  long double value;
  if (side == BRELVIK_TWO_SIDED && first == 0 && last == 0) {
    value = Pval(lambda, s, n);
  } else if (lambda < 0) {
    value = 1;
  } else {
    std::vector<double> lower, upper;
    form_band(lambda, s, n, side, first, last, lower, upper);
    // cover_prob reads entries 1 ... n of vectors in extended precision.
    std::vector<long double> a(static_cast<size_t>(n) + 1), b(static_cast<size_t>(n) + 1);
    // Shifts the bounds up by one: for n = 3, lower[0..2] lands in a[1..3] and a[0] stays 0.
    for (int i = 0; i < n; ++i) {
      a[i + 1] = lower[i];
      b[i + 1] = upper[i];
    }
    // With coverage near 1 the subtraction cancels leading digits, so a tiny p-value keeps few
    // correct ones.
    value = 1 - cover_prob(n, a.data(), b.data(), lambda);
  }
  if (!std::isfinite(value)) {
    throw DataError(no_result("pvalue_cov", "lambda=" + shortest(lambda) + ", s=" + shortest(s) +
                                                ", n=" + std::to_string(n)));
  }
  return static_cast<double>(value);
}

}  // namespace app
