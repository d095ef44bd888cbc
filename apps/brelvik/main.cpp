// brelvik: the command-line face of the library. From a sample to its statistic and p-value
// (test), and from values of the statistic, levels and sample sizes to p-values (pval),
// quantiles (quant) and bands (bands), as text, csv or json, with an SVG picture of a band.
// The p-value is Pval_tail's, with Pval's 1 - coverage beside it for comparison.
//
// Exit status: 0 on success, 1 for data that cannot be read or used and for results the
// library could not compute, 2 for a mistake in the command line.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "brelvik.h"
#include "options.hpp"
#include "sample.hpp"
#include "svg.hpp"
#include "table.hpp"

namespace app {

namespace {

// ---------------------------------------------------------------------------------------------
// p-values: every table that reports one has a column per entry here.
// ---------------------------------------------------------------------------------------------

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

// What the p-value columns hold, for the help of the commands that print them.
const std::string kPvalueHelp =
    "The p-value (field pvalue, column p-value) is P(S > lambda) summed from the\n"
    "probabilities of crossing the band, so it keeps its relative accuracy (1e-14 or better\n"
    "for n <= 50) however small it is; it is 0 only below the double range (4.9e-324).\n"
    "The field pvalue_cov (column 1-coverage) is the same probability formed as\n"
    "1 - P(S <= lambda), for comparison: the two differ by about 1e-15 at most, so\n"
    "pvalue_cov is noise below that (s = 1, n = 50, lambda = 1: pvalue 3.0489e-21,\n"
    "pvalue_cov 8.0e-15).\n";

std::vector<Column> with_pvalue_columns(std::vector<Column> columns) {
  for (const PvalueColumn &p : kPvalueColumns) columns.push_back(p.column);
  return columns;
}

// Appends P(S > lambda) by every routine to the row; an infinite statistic has p-value 0.
void add_pvalues(std::vector<Cell> &row, long double lambda, double s, int n) {
  for (const PvalueColumn &p : kPvalueColumns) {
    const long double value = std::isinf(lambda) && lambda > 0 ? 0.0L : p.compute(lambda, s, n);
    if (std::isnan(value)) {
      char text[160];
      std::snprintf(text, sizeof text, "brelvik: no %s for lambda=%.17Lg, s=%.17g, n=%d",
                    p.column.key.c_str(), lambda, s, n);
      throw DataError(text);
    }
    row.push_back(static_cast<double>(value));
  }
}

// ---------------------------------------------------------------------------------------------
// Quantiles, with progress on a terminal
// ---------------------------------------------------------------------------------------------

struct Progress {
  double alpha, s;
  int n;
};

void show_progress(void *ctx, int stage, int size) {
  const Progress &p = *static_cast<const Progress *>(ctx);
  std::fprintf(stderr, "\rbrelvik: quantile for s=%g, n=%d, alpha=%g: stage %d of 6, sample size %d\033[K",
               p.s, p.n, p.alpha, stage, size);
  std::fflush(stderr);
}

// The quantile; the stages of the search are shown on stderr when it is a terminal.
double quantile(double alpha, double s, int n) {
  const bool tty = isatty(STDERR_FILENO) != 0;
  Progress progress{alpha, s, n};
  const long double q = Quant_monitored(alpha, s, n, tty ? show_progress : nullptr, &progress);
  if (tty) std::fputs("\r\033[K", stderr);
  if (std::isnan(q)) {
    char text[160];
    std::snprintf(text, sizeof text, "brelvik: no quantile for alpha=%.17g, s=%.17g, n=%d", alpha,
                  s, n);
    throw DataError(text);
  }
  return static_cast<double>(q);
}

// ---------------------------------------------------------------------------------------------
// Arguments shared by the commands
// ---------------------------------------------------------------------------------------------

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
  if (!(alpha > 0 && alpha < 1)) throw UsageError("--alpha " + text + " is not in (0, 1)");
  return alpha;
}

// A quantile needs n >= N_start(s) - 1: the search starts from the quantile of that size.
void check_quantile_size(double s, int n) {
  const int smallest = N_start(s) - 1;
  if (n < smallest) {
    throw UsageError("--n " + std::to_string(n) + ": a quantile for s=" + format_number(s, Format::kText) +
                     " needs n >= " + std::to_string(smallest));
  }
}

// row(s, n, v) for every index, sample size and value, the values varying fastest.
template <typename Row>
void for_each_case(const std::vector<double> &ss, const std::vector<int> &ns,
                   const std::vector<double> &values, Row row) {
  for (double s : ss) {
    for (int n : ns) {
      for (double v : values) row(s, n, v);
    }
  }
}

std::string text_of(double x) { return format_number(x, Format::kText); }

// The band b_1 ... b_n of lambda from the library, and its mirror image a_i = 1 - b_(n+1-i).
void band(double lambda, double s, int n, std::vector<double> &lower, std::vector<double> &upper) {
  std::vector<double> out(static_cast<size_t>(n) + 1, std::nan(""));
  Bands_wrapper(&lambda, &s, &n, out.data());
  upper.assign(out.begin() + 1, out.end());
  if (std::any_of(upper.begin(), upper.end(), [](double b) { return std::isnan(b); })) {
    throw DataError("brelvik: no band for lambda=" + format_number(lambda, Format::kCsv) +
                    ", s=" + format_number(s, Format::kCsv) + ", n=" + std::to_string(n));
  }
  lower.resize(upper.size());
  for (int i = 0; i < n; ++i) lower[i] = 1 - upper[n - 1 - i];
}

// ---------------------------------------------------------------------------------------------
// The commands
// ---------------------------------------------------------------------------------------------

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

  const std::vector<Value> values = read_sample(path);
  const std::string name = path == "-" ? "<stdin>" : path;
  if (values.size() > 0x7ffffffe) throw DataError(name + ": too many values");
  const int n = static_cast<int>(values.size());
  std::vector<double> u;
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
  for (double s : ss) {
    const long double stat = Stat(u.data(), s, n);
    if (std::isnan(stat)) throw DataError("brelvik: no statistic for s=" + text_of(s));
    std::vector<Cell> row{n, s, static_cast<double>(stat)};
    add_pvalues(row, stat, s, n);
    table.add(row);
    stats.push_back(stat);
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
    std::vector<Cell> p;
    add_pvalues(p, stats[0], s, n);
    pic.subtitle = name.substr(name.find_last_of('/') + 1) + " under " + cdf.name() + ": statistic " +
                   text_of(static_cast<double>(stats[0])) + ", p-value " + text_of(p[0].x);
    pic.x_label = cdf.name() == "uniform" ? "x" : "F\u2080(x), " + cdf.name();
    write_svg(opts.last("svg"), pic);
  }
  table.print(stdout, format);
  return 0;
}

int run_pval(const Options &opts) {
  const Format format = parse_format(opts.last("format", "text"));
  const std::vector<double> ss = indices(opts, true);
  const std::vector<int> ns = sizes(opts);
  if (opts.positional().empty()) throw UsageError("give at least one LAMBDA");
  const std::vector<double> lambdas = reals(opts.positional(), "LAMBDA");
  Table table(with_pvalue_columns({{"s", "s"}, {"n", "n"}, {"lambda", "lambda"}}));
  for_each_case(ss, ns, lambdas, [&](double s, int n, double lambda) {
    std::vector<Cell> row{s, n, lambda};
    add_pvalues(row, lambda, s, n);
    table.add(row);
  });
  table.print(stdout, format);
  return 0;
}

int run_quant(const Options &opts) {
  const Format format = parse_format(opts.last("format", "text"));
  const std::vector<double> ss = indices(opts, true);
  const std::vector<int> ns = sizes(opts);
  std::vector<std::string> texts = opts.list("alpha");
  texts.insert(texts.end(), opts.positional().begin(), opts.positional().end());
  if (texts.empty()) throw UsageError("--alpha is required");
  std::vector<double> alphas;
  for (const std::string &t : texts) alphas.push_back(level(t));
  for (double s : ss) {
    for (int n : ns) check_quantile_size(s, n);
  }
  Table table({{"s", "s"}, {"n", "n"}, {"alpha", "alpha"}, {"quantile", "quantile"}});
  for_each_case(ss, ns, alphas, [&](double s, int n, double alpha) {
    table.add({s, n, alpha, quantile(alpha, s, n)});
  });
  table.print(stdout, format);
  return 0;
}

int run_bands(const Options &opts) {
  const Format format = parse_format(opts.last("format", "text"));
  if (!opts.has("s")) throw UsageError("--s is required");
  const double s = parse_real(opts.last("s"), "--s");
  if (!opts.has("n")) throw UsageError("--n is required");
  const int n = parse_int(opts.last("n"), "--n");
  if (n < 1) throw UsageError("--n " + opts.last("n") + ": a sample size is at least 1");
  if (opts.has("lambda") == opts.has("alpha")) throw UsageError("give one of --lambda and --alpha");
  if (!opts.positional().empty()) throw UsageError("unexpected argument '" + opts.positional()[0] + "'");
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

  Table table({{"i", "i"}, {"lower", "a_i"}, {"upper", "b_i"}});
  for (int i = 0; i < n; ++i) table.add({i + 1, pic.lower[i], pic.upper[i]});
  std::string what = "s = " + text_of(s) + ", n = " + std::to_string(n);
  if (format == Format::kJson) {
    std::printf("{\"s\": %s, \"n\": %d, \"lambda\": %s, \"alpha\": %s, \"rows\": ",
                format_number(s, format).c_str(), n, format_number(lambda, format).c_str(),
                format_number(alpha, format).c_str());
    table.print_json_rows(stdout, "");
    std::printf("}\n");
  } else {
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

// ---------------------------------------------------------------------------------------------
// Help and dispatch
// ---------------------------------------------------------------------------------------------

struct Command {
  const char *name;
  int (*run)(const Options &);
  std::vector<std::string> valued;
  std::string help;
};

const char kMainHelp[] =
    "Usage: brelvik COMMAND [OPTIONS]\n"
    "\n"
    "Exact finite-sample distribution of the supremum power-divergence statistic\n"
    "S = sup K_s(F_n(x), x) of n uniform values (K_s: the Cressie-Read divergences;\n"
    "s = 1 and s = 0 the two Kullback-Leibler forms, s = 2 and s = -1 the chi-square ones).\n"
    "\n"
    "Commands:\n"
    "  test    the statistic of a sample and its p-value\n"
    "  pval    p-values P(S > lambda), accurate however small they are\n"
    "  quant   quantiles: the lambda that S exceeds with probability alpha\n"
    "  bands   the band a_i < U_(i) <= b_i that a lambda or a level alpha implies\n"
    "\n"
    "Options:\n"
    "  -h, --help   this text; 'brelvik COMMAND --help' explains a command\n"
    "  --version    the version\n"
    "\n"
    "Every command takes --format text|csv|json: text (the default) is aligned for reading,\n"
    "csv and json carry 17 significant digits; json prints an array of objects, with null\n"
    "for a value that is not finite.\n"
    "Exit status: 0 on success, 1 for unusable data or a result that could not be computed,\n"
    "2 for a mistake in the command line.\n";

const Command kCommands[] = {
    {"test", run_test, {"s", "cdf", "svg", "alpha", "format"},
     "Usage: brelvik test [--s S[,S...]] [--cdf CDF] [--svg FILE [--alpha A]] [--format F] [FILE|-]\n"
     "\n"
     "Reads numbers from FILE, or from standard input when FILE is - or missing: separated by\n"
     "blanks or line ends, '#' starting a comment. Maps each through the continuous distribution\n"
     "function CDF of the null hypothesis and prints n, s, the statistic and its p-value\n"
     "computed two ways (below).\n"
     "\n"
     "  --s S[,S...]  the index of the divergence (default 1); one row per index\n"
     "  --cdf CDF     uniform (on (0, 1), the default), uniform:A,B, normal:MEAN,SD or\n"
     "                exponential:RATE; fixed in advance: parameters estimated from the same\n"
     "                data make the p-value too large\n"
     "  --svg FILE    an SVG picture of the band of level --alpha with the sample inside\n"
     "  --alpha A     the level of the band in the picture (default 0.05)\n"
     "  --format F    text, csv or json (fields n, s, statistic, pvalue, pvalue_cov)\n"
     "\n" +
         kPvalueHelp +
         "\n"
         "A value at 0 or 1 on the uniform scale, or a tie, gives what the definition gives,\n"
         "often an infinite statistic (p-value 0).\n"
         "Example: brelvik test --s 0,1,2 examples/sample.txt\n"},
    {"pval", run_pval, {"s", "n", "format"},
     "Usage: brelvik pval --s S[,S...] --n N[,N...] [--format F] LAMBDA...\n"
     "\n"
     "Prints the p-value P(S > LAMBDA) for every index s, sample size n and value LAMBDA\n"
     "(fields s, n, lambda, pvalue, pvalue_cov). LAMBDA is a value of K_s itself: no factor\n"
     "n enters.\n"
     "\n" +
         kPvalueHelp +
         "\n"
         "Example: brelvik pval --s 1 --n 50 1 0.3\n"},
    {"quant", run_quant, {"s", "n", "alpha", "format"},
     "Usage: brelvik quant --s S[,S...] --n N[,N...] --alpha A[,A...] [--format F] [A...]\n"
     "\n"
     "Prints the quantile: the lambda that S exceeds with probability alpha, for every index s,\n"
     "sample size n and level alpha in (0, 1). Large n take a while; on a terminal the stages\n"
     "of the search are shown on standard error.\n"
     "Example: brelvik quant --s 1 --n 20 --alpha 0.05 0.01\n"},
    {"bands", run_bands, {"s", "n", "lambda", "alpha", "format", "svg"},
     "Usage: brelvik bands --s S --n N (--lambda L | --alpha A) [--svg FILE] [--format F]\n"
     "\n"
     "Prints the band that a value L of the statistic implies, or the band of level A (L the\n"
     "quantile): i, a_i and b_i, the sample lying inside when a_i < U_(i) <= b_i for all i.\n"
     "S <= L exactly for such samples.\n"
     "\n"
     "  --svg FILE   an SVG picture of the band as two step functions\n"
     "  --format F   text, csv or json (an object with s, n, lambda, alpha and the rows)\n"
     "Example: brelvik bands --s 1 --n 20 --alpha 0.05 --svg band.svg\n"},
};

const Command *find_command(const std::string &name) {
  for (const Command &c : kCommands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

int usage_error(const std::string &prefix, const std::string &message, const std::string &help) {
  std::fprintf(stderr, "%s: %s\nTry '%s' for more information.\n", prefix.c_str(), message.c_str(),
               help.c_str());
  return 2;
}

int finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("brelvik: error writing to standard output\n", stderr);
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("brelvik", "no command given", "brelvik --help");
  const std::string first = args[0];
  if (first == "--help" || first == "-h" || first == "help") {
    if (first == "help" && args.size() > 1) {
      if (const Command *c = find_command(args[1])) {
        return std::fputs(c->help.c_str(), stdout), finish(0);
      }
      return usage_error("brelvik", "unknown command '" + args[1] + "'", "brelvik --help");
    }
    std::fputs(kMainHelp, stdout);
    return finish(0);
  }
  if (first == "--version") {
    std::printf("brelvik %s\n", BRELVIK_TOOL_VERSION);
    return finish(0);
  }
  const Command *command = find_command(first);
  if (command == nullptr) {
    return usage_error("brelvik", "unknown command '" + first + "'", "brelvik --help");
  }
  const std::string prefix = std::string("brelvik ") + command->name;
  try {
    const Options opts(std::vector<std::string>(args.begin() + 1, args.end()), command->valued,
                       {"help"});
    if (opts.has("help")) {
      std::fputs(command->help.c_str(), stdout);
      return finish(0);
    }
    return finish(command->run(opts));
  } catch (const UsageError &e) {
    return usage_error(prefix, e.what(), prefix + " --help");
  } catch (const DataError &e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n", prefix.c_str(), e.what());
    return 1;
  }
}

}  // namespace app

int main(int argc, char **argv) { return app::main(argc, argv); }
