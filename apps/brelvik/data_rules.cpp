/*
 * Maps a sample through F0 and settles what happens to values at or beyond the ends of its
 * support. uniform_scale runs first: it either stops with a DataError or returns two vectors
 * parallel to the input, printing its warnings on standard error. warn_if_infinite runs once the
 * statistic is known and reads those vectors by the same index, so both calls need the same values
 * in the same order.
 */
#include "data_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "options.hpp"
#include "table.hpp"

namespace app {

namespace {

// Whether F0 is flat beside x on the side away from its support: F0(x) = 0 and 0 just above
// too, or F0(x) = 1 and 1 just below. Beside is the next double, or the smallest normal double
// away when that is further, as the packages take it (distribution functions there may take a
// denormal argument for 0).
bool flat_beside(const Cdf &cdf, double x, double u) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::min();
  // The farther of the two neighbours is taken. At x = 0 the next double is about 4.9e-324, so x +
  // tiny, about 2.2e-308, wins; at x = -40 adding tiny changes nothing, and nextafter wins.
  if (u == 0) return cdf(std::max(std::nextafter(x, infinity), x + tiny)) == 0;
  if (u == 1) return cdf(std::min(std::nextafter(x, -infinity), x - tiny)) == 1;
  return false;
}

std::string place(const std::string &file, int line) { return file + ":" + std::to_string(line); }

}  // namespace

UniformScale uniform_scale(const std::vector<Value> &values, const Cdf &cdf, bool clip,
                           const std::string &file, const std::string &what) {
  UniformScale scale;
  scale.u.reserve(values.size());
  scale.outside.reserve(values.size());
  int outside = 0;
  for (const Value &v : values) {
    const double u = cdf(v.x);
    const bool stated = cdf.in_support(v.x);
    const bool beyond = !stated || flat_beside(cdf, v.x, u);
    if (beyond && !clip) {
      const std::string why =
          stated ? " lies outside what " + cdf.display() + " puts probability on in double "
                       "precision: its cdf is " + shortest(u) + " there and beside it"
                 : " lies outside " + cdf.support() + ", the support of " + cdf.display();
      const std::string hint = stated ? "" : "name the distribution of the data with --cdf "
                                             "(e.g. --cdf normal:0,1), or ";
      throw DataError(place(file, v.line) + ": " + shortest(v.x) + why + ": " + hint +
                      "give --clip to take such values to the nearest end");
    }
    // A value beyond the support gets this far only with clip. The increment runs for such values
    // alone: the first is named here, and a total that includes it follows the loop when there are
    // at least two, so three clipped values give two lines.
    if (beyond && outside++ == 0) {
      std::fprintf(stderr, "%s: warning: %s lies outside the support of %s\n",
                   place(file, v.line).c_str(), shortest(v.x).c_str(), cdf.display().c_str());
    }
    scale.u.push_back(u);
    scale.outside.push_back(beyond);
  }
  if (outside > 1) {
    std::fprintf(stderr, "%s: warning: %d values lie outside the support of %s, taken to its "
                 "nearest end\n", what.c_str(), outside, cdf.display().c_str());
  }
  std::vector<double> sorted(values.size());
  std::transform(values.begin(), values.end(), sorted.begin(), [](const Value &v) { return v.x; });
  std::sort(sorted.begin(), sorted.end());
  // Each repeat after the first occurrence counts: 1, 1, 1, 2 has two distinct values and so 2
  // ties. std::unique finds only adjacent equals, hence the sort, done on a copy.
  const size_t ties = sorted.size() - static_cast<size_t>(std::unique(sorted.begin(), sorted.end()) -
                                                          sorted.begin());
  if (ties > 0) {
    std::fprintf(stderr,
                 "%s: warning: %zu tied value%s: the p-value assumes a continuous distribution, "
                 "without ties, and is approximate\n",
                 what.c_str(), ties, ties == 1 ? "" : "s");
  }
  return scale;
}

void warn_if_infinite(long double statistic, double s, const std::vector<Value> &values,
                      const UniformScale &scale, const Cdf &cdf, const std::string &file) {
  if (!std::isinf(statistic)) return;
  for (size_t k = 0; k < values.size(); ++k) {
    // The test is for exactly 0 or 1; if no value has such a cdf, the loop ends without a warning.
    const double u = scale.u[k];
    if (u != 0 && u != 1) continue;
    std::fprintf(stderr,
                 "%s: warning: the statistic for s=%s is infinite: the cdf is %s at %s, %s of "
                 "%s, and K_s(F_n(x), F(x)) is infinite for s >= 1 where F(x) is 0 or 1 and "
                 "F_n(x) is not\n",
                 place(file, values[k].line).c_str(), shortest(s).c_str(), shortest(u).c_str(),
                 shortest(values[k].x).c_str(),
                 scale.outside[k] ? "taken to the edge of the support" : "the edge of the support",
                 cdf.display().c_str());
    return;
  }
}

}  // namespace app
