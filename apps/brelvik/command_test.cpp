// brelvik test: the statistic of each sample, mapped to the uniform scale by the hypothesised
// distribution, with its p-value P(S >= observed) and, at a level, the decision; optionally a
// picture of the band of that level with the sample.
//
// The samples are the files given, or the groups of a column (--by), one row each (per index
// s) in input order. Their p-values are computed together, spread over --threads threads.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "arguments.hpp"
#include "brelvik.h"
#include "commands.hpp"
#include "computations.hpp"
#include "data_rules.hpp"
#include "progress.hpp"
#include "pvalue_columns.hpp"
#include "sample.hpp"
#include "svg.hpp"
#include "table.hpp"

namespace app {

namespace {

// One sample: a file, or one group of a file.
struct Job {
  std::string file;   // as messages name it
  std::string group;  // empty without --by
  std::vector<Value> values;
  size_t skipped = 0;
  UniformScale scale;            // F0 of the values, in input order, and which were clipped
  std::vector<double> u;         // F0 of the values, in input order
  std::vector<double> sorted_x;  // the order statistics on the data's scale
  int first = 0, last = 0;       // the library's range for this n
  std::string what() const {
    return group.empty() ? file : file + ", group '" + printable(group) + "'";
  }
  int n() const { return static_cast<int>(values.size()); }
};

// One row of the table: a sample and an index.
struct Row {
  size_t job;
  double s;
  double statistic;  // rounded to double: the p-value is that of the value printed...
  long double extended = 0;  // ... or of this one, where the double overflows
  int where = 0;
  double pvalue = 0, coverage = 0;
  double critical = std::nan("");  // computed only when asked for or cheap
};

std::vector<Sample> read_with_progress(const std::string &path, const std::string &name,
                                       const ReadOptions &options) {
  Progress progress("reading " + name);
  return read_samples(path, options, [&](int line, size_t values) {
    progress.update("line " + std::to_string(line) + ", " + std::to_string(values) + " values");
  });
}

// F0 of each value by the data rules (data_rules.hpp), and the order statistics.
void to_uniform_scale(Job &job, const Cdf &cdf, bool clip) {
  job.scale = uniform_scale(job.values, cdf, clip, job.file, job.what());
  job.u = job.scale.u;
  job.sorted_x.resize(job.values.size());
  std::transform(job.values.begin(), job.values.end(), job.sorted_x.begin(),
                 [](const Value &v) { return v.x; });
  std::sort(job.sorted_x.begin(), job.sorted_x.end());
}

// The p-value of a statistic beyond the double range, from its extended value.
double extended_pvalue(const Row &r, const Job &job, const Form &f) {
  const long double p = brelvik_pvalue(r.extended, r.s, job.n(), f.side, job.first, job.last);
  if (std::isnan(p)) {
    throw DataError(no_result("pvalue", "s=" + shortest(r.s) + " (" + job.what() + ")"));
  }
  return static_cast<double>(p);
}

// The critical values are computed without --critical when together they cost no more than one
// search at n = kCheapCritical (about 0.15 s on one thread; see quant --help), each weighed by
// n^1.3, the growth measured from 0.04 s at n = 1000 to 0.74 s at 10^4: the decision needs only
// the p-value, and at n = 10^5 the search costs 7 times the p-value again. The searches run one
// after the other on the calling thread: the cheap ones take less than starting threads for
// them would save, and asked-for ones are counted on the progress line.
constexpr double kCheapCritical = 3000;
constexpr double kSearchGrowth = 1.3;

bool critical_values_cheap(const std::vector<Row> &rows, const std::vector<Job> &jobs) {
  std::set<std::tuple<double, int, int, int>> keys;
  for (const Row &r : rows) {
    const Job &job = jobs[r.job];
    keys.insert({r.s, job.n(), job.first, job.last});
  }
  double cost = 0;
  for (const auto &key : keys) cost += std::pow(std::get<1>(key) / kCheapCritical, kSearchGrowth);
  return cost <= 1;
}

const char *side_name(int where) { return where > 0 ? "high" : where < 0 ? "low" : "none"; }

// The distribution as the picture's axis names it.
std::string axis_label(const Cdf &cdf) {
  return cdf.is_standard_uniform() ? "x" : "F\u2080(x), F\u2080 = " + cdf.display();
}

// What the picture's subtitle names the sample by: the file without its folders, the column
// when one was chosen, and the group.
std::string sample_name(const Job &job, const ReadOptions &options) {
  std::string name = job.file.substr(job.file.find_last_of('/') + 1);
  if (!options.column.empty()) name += ", column " + options.column;
  if (!job.group.empty()) name += ", group " + job.group;
  return name;
}

// The file of a sample's picture: the path of --svg for one sample; for several (groups, or
// files), the path with "-" and the group (or the file's name without its folders and
// extension) before the extension, in characters safe in a file name and at most 64 of them,
// numbered "-2", "-3" on a clash: --svg out.svg --by site gives out-north.svg, out-east.svg.
std::vector<std::string> picture_paths(const std::string &path, const std::vector<Job> &jobs) {
  if (jobs.size() == 1) return {path};
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = has_ext ? path.substr(0, dot) : path, ext = has_ext ? path.substr(dot) : "";
  std::vector<std::string> out;
  std::map<std::string, int> used;
  for (const Job &job : jobs) {
    std::string label = job.group;
    if (label.empty()) {
      label = job.file.substr(job.file.find_last_of('/') + 1);
      label = label.substr(0, label.find_last_of('.') == 0 ? label.size() : label.find_last_of('.'));
    }
    for (char &c : label) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
    }
    if (label.empty()) label = "_";
    label.resize(std::min<size_t>(label.size(), 64));  // a file name has at most 255 bytes
    std::string candidate = stem + "-" + label + ext;
    const int seen = ++used[candidate];
    if (seen > 1) candidate = stem + "-" + label + "-" + std::to_string(seen) + ext;
    out.push_back(candidate);
  }
  return out;
}

void draw(const Options &opts, const Job &job, const std::vector<Row> &rows, const Form &f,
          const Cdf &cdf, double alpha, const ReadOptions &options, const std::string &path) {
  BandPicture pic;
  pic.detrended = opts.last("view", "pp") == "detrended";
  std::vector<double> sorted_u = job.u;
  std::sort(sorted_u.begin(), sorted_u.end());
  const int n = job.n();
  for (const Row &r : rows) {
    BandPanel panel;
    const double lambda = form_quantile(alpha, r.s, n, f.side, job.first, job.last);
    form_band(lambda, r.s, n, f.side, job.first, job.last, panel.lower, panel.upper);
    panel.sample = sorted_u;
    if (rows.size() > 1) {
      panel.heading = "s = " + text_of(r.s) + ": statistic " + text_of(r.statistic) +
                      ", p-value " + text_of(r.pvalue) + ", " +
                      std::to_string(outside_band(panel).size()) + " outside";
    }
    pic.panels.push_back(std::move(panel));
  }
  char level[32];
  std::snprintf(level, sizeof level, "%.4g%%", 100 * (1 - alpha));
  pic.form = f.plain() ? "" : f.describe(n);
  const std::string name = sample_name(job, options);
  if (rows.size() == 1) {
    pic.title = std::string(level) + " simultaneous band, power divergence, s = " +
                text_of(rows[0].s);
    pic.subtitle = name + " under " + cdf.display() + ": n = " + std::to_string(n) +
                   ", statistic " + text_of(rows[0].statistic) + ", p-value " +
                   text_of(rows[0].pvalue);
  } else {
    pic.title = std::string(level) + " simultaneous bands, power divergence";
    pic.subtitle = name + " under " + cdf.display() + ", n = " + std::to_string(n);
  }
  if (opts.has("title")) pic.title = opts.last("title");
  pic.band_label = std::string(level) + " band";
  pic.x_label = axis_label(cdf);
  write_svg(path, pic);
}

int run_test(const Options &opts) {
  const Format format = parse_format(opts.last("format", "text"));
  const std::vector<double> ss = indices(opts, false);
  const Cdf cdf = Cdf::parse(opts.last("cdf", "uniform"));
  const Form f = form(opts);
  const int thread_count = threads(opts);
  const bool verbose = opts.has("verbose"), clip = opts.has("clip");
  const bool decide = opts.has("alpha");
  if (opts.has("critical") && !decide) {
    throw UsageError("--critical gives the critical value at the level of --alpha: give --alpha");
  }
  const double alpha = level(opts.last("alpha", "0.05"));
  const std::string view = opts.last("view", "pp");
  if (view != "pp" && view != "detrended") {
    throw UsageError("--view '" + view + "' is not one of pp, detrended");
  }
  if (opts.has("svg") && ss.size() > 4) throw UsageError("--svg draws at most four values of --s");
  if (opts.has("view") && !opts.has("svg")) throw UsageError("--view sets the picture of --svg");
  ReadOptions options{opts.last("column"), opts.last("by"), opts.has("skip-missing")};
  if (opts.has("column") && options.column.empty()) throw UsageError("--column needs a name or number");
  if (opts.has("by") && options.by.empty()) throw UsageError("--by needs a name or number");

  std::vector<std::string> paths = opts.positional();
  if (paths.empty()) paths.push_back("-");
  if (std::count(paths.begin(), paths.end(), "-") > 1) throw UsageError("standard input (-) given twice");
  if (std::count(paths.begin(), paths.end(), "-") == 1 && isatty(STDIN_FILENO)) {
    throw UsageError("no data: give a FILE, or send the numbers to standard input");
  }

  std::vector<Job> jobs;
  for (const std::string &path : paths) {
    const std::string name = path == "-" ? "<stdin>" : path;
    for (Sample &sample : read_with_progress(path, name, options)) {
      Job job;
      job.file = name;
      job.group = std::move(sample.group);
      job.values = std::move(sample.values);
      job.skipped = sample.skipped;
      if (job.values.size() > 0x7ffffffe) throw DataError(job.what() + ": too many values");
      jobs.push_back(std::move(job));
    }
  }
  if (opts.has("title") && !opts.has("svg")) throw UsageError("--title names the picture of --svg");
  for (Job &job : jobs) {
    to_uniform_scale(job, cdf, clip);
    f.range_for(job.n(), job.what(), &job.first, &job.last);
  }

  // The statistics: linear in n, quick beside the p-values.
  std::vector<Row> rows;
  {
    const Progress progress("statistics of " + std::to_string(jobs.size()) + " samples");
    for (size_t j = 0; j < jobs.size(); ++j) {
      for (double s : ss) {
        Row r{j, s, 0};
        const long double stat = brelvik_statistic(jobs[j].u.data(), jobs[j].n(), s, f.side,
                                                   jobs[j].first, jobs[j].last, &r.where);
        if (std::isnan(stat)) {
          throw DataError(no_result("statistic", "s=" + shortest(s) + " (" + jobs[j].what() + ")"));
        }
        r.statistic = static_cast<double>(stat);
        r.extended = stat;
        warn_if_infinite(stat, s, jobs[j].values, jobs[j].scale, cdf, jobs[j].file);
        rows.push_back(r);
      }
    }
  }

  // The p-values, all rows of a range together (one range without --range or with a range of
  // plain numbers; a range with fractions of n can differ between samples of different sizes).
  {
    Progress progress("p-values of " + std::to_string(rows.size()) +
                      (rows.size() == 1 ? " row" : " rows"));
    std::map<std::pair<int, int>, std::vector<size_t>> by_range;
    for (size_t k = 0; k < rows.size(); ++k) {
      const Job &job = jobs[rows[k].job];
      // An infinite statistic (a value at 0 or 1 for s >= 1) has p-value 0; one beyond the
      // double range, the p-value of its extended value.
      if (std::isinf(rows[k].statistic)) {
        if (!std::isinf(rows[k].extended)) rows[k].pvalue = extended_pvalue(rows[k], job, f);
        continue;
      }
      by_range[{job.first, job.last}].push_back(k);
    }
    for (const auto &[range, members] : by_range) {
      const size_t m = members.size();
      std::vector<double> lambda(m), s(m), out(m);
      std::vector<int> n(m);
      for (size_t k = 0; k < m; ++k) {
        lambda[k] = rows[members[k]].statistic;
        s[k] = rows[members[k]].s;
        n[k] = jobs[rows[members[k]].job].n();
      }
      pvalues(static_cast<int>(m), lambda.data(), s.data(), n.data(), f.side, range.first,
              range.second, thread_count, out.data(), &progress);
      for (size_t k = 0; k < m; ++k) {
        if (std::isnan(out[k])) {
          throw DataError(no_result("pvalue", "lambda=" + shortest(lambda[k]) + ", s=" +
                                                  shortest(s[k]) + ", n=" + std::to_string(n[k])));
        }
        rows[members[k]].pvalue = out[k];
      }
    }
  }

  // The critical values at --alpha, one per index, size and range: asked for (--critical), or
  // cheap (see critical_values_cheap); otherwise NaN, which the table prints as nan (null).
  if (decide && (opts.has("critical") || critical_values_cheap(rows, jobs))) {
    using Key = std::tuple<double, int, int, int>;
    std::map<Key, double> critical;
    for (const Row &r : rows) {
      const Job &job = jobs[r.job];
      critical[{r.s, job.n(), job.first, job.last}] = 0;
    }
    Progress progress("critical values of " + std::to_string(critical.size()) + " sizes");
    size_t done = 0;
    for (auto &[key, value] : critical) {
      const auto &[s, n, first, last] = key;
      try {
        value = form_quantile(alpha, s, n, f.side, first, last);
      } catch (const DataError &e) {
        // Asked for, a critical value that cannot be given fails the command; computed only
        // because it was cheap, it is left out (nan): the decision needs only the p-value.
        if (opts.has("critical")) throw;
        std::fprintf(stderr, "%s\nbrelvik: warning: the critical value is left out (nan); the "
                     "decision is from the p-value\n", e.what());
        value = std::nan("");
      }
      if (critical.size() > 1) {
        progress.update(std::to_string(++done) + " of " + std::to_string(critical.size()) +
                        " done");
      }
    }
    for (Row &r : rows) {
      const Job &job = jobs[r.job];
      r.critical = critical[{r.s, job.n(), job.first, job.last}];
    }
  }
  if (verbose) {
    for (Row &r : rows) {
      const Job &job = jobs[r.job];
      r.coverage = coverage_pvalue(r.statistic, r.s, job.n(), f.side, job.first, job.last);
    }
  }

  std::vector<Column> columns;
  if (paths.size() > 1) columns.push_back({"file", "file"});
  if (opts.has("by")) columns.push_back({"group", "group"});
  for (const char *key : {"n", "s", "statistic"}) columns.push_back({key, key});
  for (const Column &c : pvalue_columns(verbose)) columns.push_back({c.key, c.key});
  if (decide) {
    for (const char *key : {"alpha", "critical", "decision"}) columns.push_back({key, key});
  }
  for (const char *key : {"i", "x", "side"}) columns.push_back({key, key});
  if (options.skip_missing) columns.push_back({"skipped", "skipped"});
  Table table(columns);
  for (const Row &r : rows) {
    const Job &job = jobs[r.job];
    std::vector<Cell> cells;
    if (paths.size() > 1) cells.emplace_back(job.file);
    if (opts.has("by")) cells.emplace_back(job.group);
    cells.insert(cells.end(), {Cell(job.n()), Cell(r.s), Cell(r.statistic), Cell(r.pvalue)});
    if (verbose) cells.emplace_back(r.coverage);
    if (decide) {
      // Reject when P(S >= observed) <= alpha; the same as statistic >= critical, up to the
      // accuracy of the quantile (1e-12 relative).
      cells.insert(cells.end(), {Cell(alpha), Cell(r.critical),
                                 Cell(r.pvalue <= alpha ? "reject" : "accept")});
    }
    const int i = r.where < 0 ? -r.where : r.where;
    cells.insert(cells.end(), {Cell(i), Cell(i == 0 ? std::nan("") : job.sorted_x[i - 1]),
                               Cell(side_name(r.where))});
    if (options.skip_missing) cells.emplace_back(static_cast<long long>(job.skipped));
    table.add(cells);
  }
  if (opts.has("svg")) {
    const std::vector<std::string> pictures = picture_paths(opts.last("svg"), jobs);
    for (size_t j = 0; j < jobs.size(); ++j) {
      const Job &job = jobs[j];
      if (f.plain() && job.n() < N_start(ss[0]) - 1) {
        throw DataError(job.what() + ": " + std::to_string(job.n()) +
                        " value gives no band of a level for s=" + text_of(ss[0]) +
                        ": it needs at least " + std::to_string(N_start(ss[0]) - 1));
      }
      std::vector<Row> own;
      std::copy_if(rows.begin(), rows.end(), std::back_inserter(own),
                   [j](const Row &r) { return r.job == j; });
      draw(opts, job, own, f, cdf, alpha, options, pictures[j]);
    }
  }
  table.print(stdout, format);
  return 0;
}

}  // namespace

const Command kTestCommand{"test",
                           run_test,
                           {"s", "cdf", "svg", "alpha", "format", "column", "by", "alternative",
                            "range", "threads", "view", "title"},
                           {"skip-missing", "clip", "verbose", "critical"}};

}  // namespace app
