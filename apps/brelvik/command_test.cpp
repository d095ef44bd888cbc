// brelvik test: the statistic of a sample, mapped to the uniform scale by the hypothesised
// distribution, with its p-values; optionally a picture of the band of a level with the sample.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "brelvik.h"
#include "commands.hpp"
#include "computations.hpp"
#include "progress.hpp"
#include "pvalue_columns.hpp"
#include "sample.hpp"
#include "svg.hpp"
#include "table.hpp"

namespace app {

namespace {

std::vector<Value> read_with_progress(const std::string &path, const std::string &name) {
  Progress progress("reading " + name);
  return read_sample(path, [&](int line, size_t values) {
    progress.update("line " + std::to_string(line) + ", " + std::to_string(values) + " values");
  });
}

int run_test(const Options &opts) {
  const Format format = parse_format(opts.last("format", "text"));
  const std::vector<double> ss = indices(opts, false);
  const Cdf cdf = Cdf::parse(opts.last("cdf", "uniform"));
  if (opts.has("svg") && ss.size() != 1) throw UsageError("--svg draws one band: give one --s");
  if (opts.has("alpha") && !opts.has("svg")) throw UsageError("--alpha sets the band of --svg");
  const double alpha = level(opts.last("alpha", "0.05"));
  if (opts.positional().size() > 1) throw UsageError("give at most one FILE");
  std::string path = opts.positional().empty() ? "-" : opts.positional()[0];
  if (path == "-" && isatty(STDIN_FILENO)) {
    throw UsageError("no data: give a FILE, or send the numbers to standard input");
  }

  const std::string name = path == "-" ? "<stdin>" : path;
  const std::vector<Value> values = read_with_progress(path, name);
  if (values.size() > 0x7ffffffe) throw DataError(name + ": too many values");
  const int n = static_cast<int>(values.size());
  std::vector<double> u;
  u.reserve(values.size());
  int outside = 0;
  for (const Value &v : values) {
    if (!cdf.in_support(v.x) && outside++ == 0) {
      std::fprintf(stderr, "%s:%d: warning: %.17g lies outside the support of %s\n", name.c_str(),
                   v.line, v.x, cdf.name().c_str());
    }
    u.push_back(cdf(v.x));
  }
  if (outside > 1) {
    std::fprintf(stderr, "%s: warning: %d values lie outside the support of %s\n", name.c_str(),
                 outside, cdf.name().c_str());
  }

  Table table(with_pvalue_columns({{"n", "n"}, {"s", "s"}, {"statistic", "statistic"}}));
  std::vector<long double> stats;
  std::vector<double> pvalues;  // the first p-value column of each row
  for (double s : ss) {
    long double stat;
    {
      const Progress progress("statistic for s=" + text_of(s) + ", n=" + std::to_string(n));
      stat = Stat(u.data(), s, n);
    }
    if (std::isnan(stat)) throw DataError("brelvik: no statistic for s=" + text_of(s));
    std::vector<Cell> row{n, s, static_cast<double>(stat)};
    add_pvalues(row, stat, s, n);
    stats.push_back(stat);
    pvalues.push_back(row[3].x);
    table.add(row);
  }

  if (opts.has("svg")) {
    const double s = ss[0];
    if (n < N_start(s) - 1) {
      throw DataError(name + ": " + std::to_string(n) + " value gives no band of a level for s=" +
                      text_of(s) + ": it needs at least " + std::to_string(N_start(s) - 1));
    }
    BandPicture pic;
    const double lambda = quantile(alpha, s, n);
    band(lambda, s, n, pic.lower, pic.upper);
    pic.sample = u;
    std::sort(pic.sample.begin(), pic.sample.end());
    pic.title = "Band of level \u03b1 = " + text_of(alpha) + " for s = " + text_of(s) +
                ", n = " + std::to_string(n) + " (\u03bb = " + text_of(lambda) + ")";
    pic.subtitle = name.substr(name.find_last_of('/') + 1) + " under " + cdf.name() +
                   ": statistic " + text_of(static_cast<double>(stats[0])) + ", p-value " +
                   text_of(pvalues[0]);
    pic.x_label = cdf.name() == "uniform" ? "x" : "F\u2080(x), " + cdf.name();
    write_svg(opts.last("svg"), pic);
  }
  table.print(stdout, format);
  return 0;
}

}  // namespace

const Command kTestCommand{"test", run_test, {"s", "cdf", "svg", "alpha", "format"}};

}  // namespace app
