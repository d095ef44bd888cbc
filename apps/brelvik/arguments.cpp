/*
 * Turns option texts into checked numbers, in the order given, with a UsageError quoting the text
 * or size it refuses.
 */
#include "arguments.hpp"

#include "brelvik.h"
#include "table.hpp"

namespace app {

std::vector<double> reals(const std::vector<std::string> &texts, const std::string &what) {
  std::vector<double> out;
  for (const std::string &t : texts) out.push_back(parse_real(t, what));
  return out;
}

std::vector<double> indices(const Options &opts, bool required) {
  if (!opts.has("s")) {
    if (required) throw UsageError("--s is required");
    return {1.0};
  }
  return reals(opts.list("s"), "--s");
}

std::vector<int> sizes(const Options &opts) {
  if (!opts.has("n")) throw UsageError("--n is required");
  std::vector<int> out;
  for (const std::string &t : opts.list("n")) {
    const int n = parse_int(t, "--n");
    if (n < 1) throw UsageError("--n " + t + ": a sample size is at least 1");
    out.push_back(n);
  }
  return out;
}

double level(const std::string &text) {
  const double alpha = parse_real(text, "--alpha");
  // Written as a negation so that a NaN, for which both comparisons are false, is refused too.
  if (!(alpha > 0 && alpha < 1)) throw UsageError("--alpha " + text + " is not in (0, 1)");
  return alpha;
}

void check_quantile_size(double s, int n) {
  // The bound is inclusive: if N_start(s) were 5, n = 4 would pass and n = 3 would throw. Callers
  // run this before quantile, so an impossible size is reported as a usage mistake.
  const int smallest = N_start(s) - 1;
  if (n < smallest) {
    throw UsageError("--n " + std::to_string(n) + ": a quantile for s=" + text_of(s) +
                     " needs n >= " + std::to_string(smallest));
  }
}

std::string text_of(double x) { return format_number(x, Format::kText); }

}  // namespace app
