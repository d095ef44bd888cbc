#include "pvalue_columns.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "brelvik.h"
#include "options.hpp"
#include "progress.hpp"

namespace app {

namespace {

struct PvalueColumn {
  Column column;
  long double (*compute)(long double lambda, double s, int n);
};

// The p-value under its familiar name is Pval_tail, summed from the crossing terms: it keeps
// its relative accuracy however small it is, and agrees with Pval wherever Pval is accurate.
// Pval, 1 - P(S <= lambda), follows for comparison: its absolute error of about 1e-15 makes
// it noise below that.
const PvalueColumn kPvalueColumns[] = {
    {{"pvalue", "p-value"}, Pval_tail},
    {{"pvalue_cov", "1-coverage"}, Pval},
};

}  // namespace

std::vector<Column> with_pvalue_columns(std::vector<Column> columns) {
  for (const PvalueColumn &p : kPvalueColumns) columns.push_back(p.column);
  return columns;
}

void add_pvalues(std::vector<Cell> &row, long double lambda, double s, int n) {
  for (const PvalueColumn &p : kPvalueColumns) {
    long double value = 0;
    if (!(std::isinf(lambda) && lambda > 0)) {
      char what[160];
      std::snprintf(what, sizeof what, "%s for s=%g, n=%d, lambda=%.6Lg", p.column.key.c_str(), s,
                    n, lambda);
      const Progress progress(what);
      value = p.compute(lambda, s, n);
    }
    if (!std::isfinite(value)) {
      char text[160];
      std::snprintf(text, sizeof text, "brelvik: no %s for lambda=%.17Lg, s=%.17g, n=%d",
                    p.column.key.c_str(), lambda, s, n);
      throw DataError(text);
    }
    row.push_back(static_cast<double>(value));
  }
}

}  // namespace app
