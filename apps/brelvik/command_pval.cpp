// brelvik pval: P(S >= lambda) for every index, sample size and value of the statistic, of the
// two-sided, one-sided or range-restricted form.
#include <string>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "computations.hpp"
#include "progress.hpp"
#include "pvalue_columns.hpp"
#include "table.hpp"

namespace app {

namespace {

// Expands the arguments into parallel arrays with one entry per row, computes the p-values in
// batches, and prints only after each row has its result.
int run_pval(const Options &opts) {
  const Format format = parse_format(opts.last("format", "text"));
  const std::vector<double> ss = indices(opts, true);
  const std::vector<int> ns = sizes(opts);
  const Form f = form(opts);
  const int thread_count = threads(opts);
  const bool verbose = opts.has("verbose");
  if (opts.positional().empty()) throw UsageError("give at least one LAMBDA");
  const std::vector<double> lambdas = reals(opts.positional(), "LAMBDA");
  std::vector<double> lambda, s;
  std::vector<int> n, first, last;
  for_each_case(ss, ns, lambdas, [&](double si, int ni, double li) {
    int a, b;
    f.range_for(ni, "--n " + std::to_string(ni), &a, &b);
    s.push_back(si);
    n.push_back(ni);
    lambda.push_back(li);
    first.push_back(a);
    last.push_back(b);
  });
  // One batch per size when a range depends on n, else one for all rows.
  std::vector<double> out(lambda.size());
  {
    Progress progress("p-values of " + std::to_string(lambda.size()) +
                      (lambda.size() == 1 ? " row" : " rows"));
    // A batch is a run of neighbouring rows with equal ranges, because pvalues takes one range per
    // call. With s = 1 and 2, n = 10 and 20 and --range 1:0.5n, the ranges run 1:5, 1:10, 1:5,
    // 1:10, which makes four calls. The inner loop accepts at least row k itself, so k always
    // advances.
    for (size_t k = 0; k < lambda.size();) {
      size_t end = k;
      while (end < lambda.size() && first[end] == first[k] && last[end] == last[k]) ++end;
      pvalues(static_cast<int>(end - k), &lambda[k], &s[k], &n[k], f.side, first[k], last[k],
              thread_count, &out[k], &progress);
      k = end;
    }
  }
  std::vector<Column> columns{{"s", "s"}, {"n", "n"}, {"lambda", "lambda"}};
  for (const Column &c : pvalue_columns(verbose)) columns.push_back({c.key, c.key});
  Table table(columns);
  for (size_t k = 0; k < lambda.size(); ++k) {
    // Written negated so that NaN is caught along with negative values, while a p-value of 0
    // passes. One failed row ends the command before anything of the table is printed.
    if (!(out[k] >= 0)) {
      throw DataError(no_result("pvalue", "lambda=" + shortest(lambda[k]) + ", s=" +
                                              shortest(s[k]) + ", n=" + std::to_string(n[k])));
    }
    // The cells must follow the order of the columns set up above, with the coverage last and only
    // when verbose.
    std::vector<Cell> row{s[k], n[k], lambda[k], out[k]};
    if (verbose) row.emplace_back(coverage_pvalue(lambda[k], s[k], n[k], f.side, first[k], last[k]));
    table.add(row);
  }
  table.print(stdout, format);
  return 0;
}

}  // namespace

const Command kPvalCommand{"pval", run_pval,
                           {"s", "n", "format", "alternative", "range", "threads"},
                           {"verbose"}};

}  // namespace app
