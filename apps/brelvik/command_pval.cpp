// brelvik pval: P(S > lambda) for every index, sample size and value of the statistic.
#include <string>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "pvalue_columns.hpp"
#include "table.hpp"

namespace app {

namespace {

int run_pval(const Options &opts) {
  const Format format = parse_format(opts.last("format", "text"));
  const std::vector<double> ss = indices(opts, true);
  const std::vector<int> ns = sizes(opts);
  if (opts.positional().empty()) throw UsageError("give at least one LAMBDA");
  const std::vector<double> lambdas = reals(opts.positional(), "LAMBDA");
  Table table(with_pvalue_columns({{"s", "s"}, {"n", "n"}, {"lambda", "lambda"}}));
  // Two indices, three sizes and two lambdas give 12 rows, with lambda changing fastest.
  for_each_case(ss, ns, lambdas, [&](double s, int n, double lambda) {
    // The cells must follow the column order: s, n and lambda first, then those add_pvalues
    // appends to match with_pvalue_columns.
    std::vector<Cell> row{s, n, lambda};
    add_pvalues(row, lambda, s, n);
    table.add(row);
  });
  // Printing waits until the loop has finished, so an exception in a p-value leaves no partial
  // table.
  table.print(stdout, format);
  return 0;
}

}  // namespace

const Command kPvalCommand{"pval", run_pval, {"s", "n", "format"}};

}  // namespace app
