// brelvik bands: the band a_i < U_(i) <= b_i that a value of the statistic, or a level, implies.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "brelvik.h"
#include "commands.hpp"
#include "computations.hpp"
#include "progress.hpp"
#include "svg.hpp"
#include "table.hpp"

namespace app {

namespace {

// Handles one index and one size per run, unlike pval and quant, which loop over lists. The
// arguments are checked before the band is computed, and both ways of choosing it end in a single
// lambda that the rest of the function works from.
int run_bands(const Options &opts) {
  const Format format = parse_format(opts.last("format", "text"));
  if (!opts.has("s")) throw UsageError("--s is required");
  const double s = parse_real(opts.last("s"), "--s");
  if (!opts.has("n")) throw UsageError("--n is required");
  const int n = parse_int(opts.last("n"), "--n");
  if (n < 1) throw UsageError("--n " + opts.last("n") + ": a sample size is at least 1");
  // The two flags are equal when both options are given or neither is, so one test refuses both
  // cases.
  if (opts.has("lambda") == opts.has("alpha")) throw UsageError("give one of --lambda and --alpha");
  if (!opts.positional().empty()) throw UsageError("unexpected argument '" + opts.positional()[0] + "'");
  // alpha stays NaN when --lambda is given; the isnan tests below use that to pick the titles and
  // the heading.
  double lambda, alpha = std::nan("");
  if (opts.has("lambda")) {
    lambda = parse_real(opts.last("lambda"), "--lambda");
    if (lambda < 0) throw UsageError("--lambda " + opts.last("lambda") + " is negative");
  } else {
    alpha = level(opts.last("alpha"));
    check_quantile_size(s, n);
    lambda = quantile(alpha, s, n);
  }
  BandPicture pic;
  // Fills the vectors inside pic, which the picture and the table then both read, so they show the
  // same numbers.
  band(lambda, s, n, pic.lower, pic.upper);

  if (opts.has("svg")) {
    pic.title = (std::isnan(alpha) ? "Band of \u03bb = " + text_of(lambda)
                                    : "Band of level \u03b1 = " + text_of(alpha)) +
                " for s = " + text_of(s) + ", n = " + std::to_string(n);
    pic.subtitle = std::isnan(alpha) ? "P(sample inside) = " + text_of(1 - static_cast<double>(Pval(lambda, s, n)))
                                     : "\u03bb = " + text_of(lambda);
    pic.x_label = "x";
    write_svg(opts.last("svg"), pic);
  }

  // The rows come from a callback that reads pic by reference, so pic must outlive the table. The
  // index is 0-based while the printed i starts at 1: callback index 0 gives row 1 with lower[0]
  // and upper[0].
  const Table table({{"i", "i"}, {"lower", "a_i"}, {"upper", "b_i"}}, static_cast<size_t>(n),
                    [&pic](size_t i, std::vector<Cell> &cells) {
                      cells.assign({static_cast<int>(i) + 1, pic.lower[i], pic.upper[i]});
                    });
  const Progress progress("writing the " + std::to_string(n) + " rows of the band");
  std::string what = "s = " + text_of(s) + ", n = " + std::to_string(n);
  if (format == Format::kJson) {
    // The rows array is wrapped in an object here, which is why the closing brace is printed
    // separately after print_json_rows.
    std::printf("{\"s\": %s, \"n\": %d, \"lambda\": %s, \"alpha\": %s, \"rows\": ",
                format_number(s, format).c_str(), n, format_number(lambda, format).c_str(),
                format_number(alpha, format).c_str());
    table.print_json_rows(stdout, "");
    std::printf("}\n");
  } else {
    // Only text output gets this heading; csv goes straight to the table.
    if (format == Format::kText) {
      if (std::isnan(alpha)) {
        std::printf("band of lambda = %s for %s\n", text_of(lambda).c_str(), what.c_str());
      } else {
        std::printf("band of level alpha = %s for %s: lambda = %s\n", text_of(alpha).c_str(),
                    what.c_str(), text_of(lambda).c_str());
      }
    }
    table.print(stdout, format);
  }
  return 0;
}

}  // namespace

const Command kBandsCommand{"bands", run_bands, {"s", "n", "lambda", "alpha", "format", "svg"}};

}  // namespace app
