#include "computations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "arguments.hpp"
#include "brelvik.h"
#include "options.hpp"
#include "progress.hpp"
#include "table.hpp"

namespace app {

namespace {

void show_stage(void *ctx, int stage, int size) {
  static_cast<Progress *>(ctx)->update("stage " + std::to_string(stage) + " of 6, sample size " +
                                       std::to_string(size));
}

}  // namespace

double quantile(double alpha, double s, int n) {
  long double q;
  {
    Progress progress("quantile for s=" + text_of(s) + ", n=" + std::to_string(n) +
                          ", alpha=" + text_of(alpha),
                      true);
    q = Quant_monitored(alpha, s, n, show_stage, &progress);
  }
  // The tool computes in doubles: a quantile must be a finite one (a failed search is NaN).
  const double result = static_cast<double>(q);
  if (!std::isfinite(result)) {
    char text[160];
    std::snprintf(text, sizeof text, "brelvik: no quantile for alpha=%.17g, s=%.17g, n=%d", alpha,
                  s, n);
    throw DataError(text);
  }
  return result;
}

void band(double lambda, double s, int n, std::vector<double> &lower, std::vector<double> &upper) {
  std::vector<double> out(static_cast<size_t>(n) + 1, std::nan(""));
  {
    const Progress progress("band for s=" + text_of(s) + ", n=" + std::to_string(n) +
                            ", lambda=" + text_of(lambda));
    Bands_wrapper(&lambda, &s, &n, out.data());
  }
  upper.assign(out.begin() + 1, out.end());
  if (std::any_of(upper.begin(), upper.end(), [](double b) { return std::isnan(b); })) {
    throw DataError("brelvik: no band for lambda=" + format_number(lambda, Format::kCsv) +
                    ", s=" + format_number(s, Format::kCsv) + ", n=" + std::to_string(n));
  }
  lower.resize(upper.size());
  for (int i = 0; i < n; ++i) lower[i] = 1 - upper[n - 1 - i];
}

}  // namespace app
