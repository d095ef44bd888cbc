// brelvik bands: the band a_i <= U_(i) <= b_i that a value of the statistic, or a level,
// implies, for the two-sided, one-sided or range-restricted form (brelvik_band).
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

// Checks the arguments, gets lambda either directly or as the quantile of alpha, and computes the
// band once; the picture and the table are then both made from that one panel. Problems leave as
// exceptions, so the return value is 0 whenever the end is reached.
int run_bands(const Options &opts) {
  const Format format = parse_format(opts.last("format", "text"));
  if (!opts.has("s")) throw UsageError("--s is required");
  // A band belongs to one s and one n, so they are read singly here and not through indices and
  // sizes, which return lists.
  const double s = parse_real(opts.last("s"), "--s");
  if (!opts.has("n")) throw UsageError("--n is required");
  const int n = parse_int(opts.last("n"), "--n");
  if (n < 1) throw UsageError("--n " + opts.last("n") + ": a sample size is at least 1");
  // The two flags are equal when both options are given and when neither is, so this one test
  // refuses both cases.
  if (opts.has("lambda") == opts.has("alpha")) throw UsageError("give one of --lambda and --alpha");
  if (!opts.positional().empty()) throw UsageError("unexpected argument '" + opts.positional()[0] + "'");
  const std::string view = opts.last("view", "pp");
  if (view != "pp" && view != "detrended") throw UsageError("--view '" + view + "' is not one of pp, detrended");
  if (opts.has("view") && !opts.has("svg")) throw UsageError("--view sets the picture of --svg");
  if (opts.has("title") && !opts.has("svg")) throw UsageError("--title names the picture of --svg");
  const Form f = form(opts);
  int first, last;
  // Resolving the range before any computing stops a range that does not fit n early, with --n
  // named in the message. The later calls of describe use the same n and so cannot fail on the
  // range.
  f.range_for(n, "--n " + std::to_string(n), &first, &last);
  const bool by_level = opts.has("alpha");
  // Without a level alpha stays 0, and it must not be shown: each output of alpha, or of the
  // percentage made from it, depends on by_level.
  double lambda, alpha = 0;
  if (!by_level) {
    lambda = parse_real(opts.last("lambda"), "--lambda");
    if (lambda < 0) throw UsageError("--lambda " + opts.last("lambda") + " is negative");
  } else {
    alpha = level(opts.last("alpha"));
    lambda = form_quantile(alpha, s, n, f.side, first, last);
  }
  BandPanel panel;
  form_band(lambda, s, n, f.side, first, last, panel.lower, panel.upper);

  if (opts.has("svg")) {
    BandPicture pic;
    pic.detrended = view == "detrended";
    pic.form = f.plain() ? "" : f.describe(n);
    char level_text[32];
    // An alpha of 0.05 gives "95%" and one of 0.001 gives "99.9%".
    std::snprintf(level_text, sizeof level_text, "%.4g%%", 100 * (1 - alpha));
    pic.title = (by_level ? std::string(level_text) + " simultaneous band"
                          : "Simultaneous band of \u03bb = " + text_of(lambda)) +
                ", power divergence, s = " + text_of(s);
    // The subtitle gives the counterpart of what the user supplied: lambda for a level, or the
    // coverage 1 - P(S >= lambda) for a lambda. The p-value is computed only in the second case.
    pic.subtitle = "n = " + std::to_string(n) +
                   (by_level ? ", \u03bb = " + text_of(lambda)
                             : ", coverage " + text_of(1 - static_cast<double>(brelvik_pvalue(
                                                               lambda, s, n, f.side, first, last))));
    if (opts.has("title")) pic.title = opts.last("title");
    pic.x_label = "x";
    pic.band_label = by_level ? std::string(level_text) + " band" : "band";
    // The panel is copied, not moved, because the table and the CSV loop below still read its
    // bounds.
    pic.panels.push_back(panel);
    write_svg(opts.last("svg"), pic);
  }

  // The table gets a row count and a function that fills row i, which refers to panel and so needs
  // it alive while the table is printed. Row 0 is shown as i = 1.
  const Table table({{"i", "i"}, {"lower", "lower"}, {"upper", "upper"}}, static_cast<size_t>(n),
                    [&panel](size_t i, std::vector<Cell> &cells) {
                      cells.assign({static_cast<int>(i) + 1, panel.lower[i], panel.upper[i]});
                    });
  const Progress progress("writing the " + std::to_string(n) + " rows of the band");
  if (format == Format::kJson) {
    // What was given, and lambda: alpha only when the band is that of a level.
    std::printf("{\"s\": %s, \"n\": %d, ", format_number(s, format).c_str(), n);
    if (by_level) std::printf("\"alpha\": %s, ", format_number(alpha, format).c_str());
    std::printf("\"lambda\": %s, \"rows\": ", format_number(lambda, format).c_str());
    // The JSON object is left open after "rows", the table supplies that value, and the next
    // printf closes the object.
    table.print_json_rows(stdout, "");
    std::printf("}\n");
  } else if (format == Format::kCsv) {
    // Every row carries s, n, (alpha) and lambda, so that the file stands on its own.
    std::printf("s,n,%slambda,i,lower,upper\n", by_level ? "alpha," : "");
    // These fields are the same on each row, so they are formatted once. Their order, with alpha
    // present only for a level, has to match the header line above.
    const std::string prefix = shortest(s) + "," + std::to_string(n) + "," +
                               (by_level ? shortest(alpha) + "," : "") + shortest(lambda) + ",";
    for (int i = 0; i < n; ++i) {
      std::printf("%s%d,%s,%s\n", prefix.c_str(), i + 1, shortest(panel.lower[i]).c_str(),
                  shortest(panel.upper[i]).c_str());
    }
  } else {
    const std::string what = "s = " + text_of(s) + ", n = " + std::to_string(n) +
                             (f.plain() ? "" : ", " + f.describe(n));
    if (!by_level) {
      std::printf("band of lambda = %s for %s\n", text_of(lambda).c_str(), what.c_str());
    } else {
      std::printf("band of level alpha = %s for %s: lambda = %s\n", text_of(alpha).c_str(),
                  what.c_str(), text_of(lambda).c_str());
    }
    table.print(stdout, format);
  }
  return 0;
}

}  // namespace

// The names listed here are those that run_bands and form read; the last list is empty because the
// command has no option without a value.
const Command kBandsCommand{"bands", run_bands,
                            {"s", "n", "lambda", "alpha", "format", "svg", "alternative", "range", "view",
                             "title"},
                            {}};

}  // namespace app
