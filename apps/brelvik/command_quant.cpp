// brelvik quant: the quantile for every index, sample size and level.
#include <string>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "computations.hpp"
#include "table.hpp"

namespace app {

namespace {

int run_quant(const Options &opts) {
  const Format format = parse_format(opts.last("format", "text"));
  const std::vector<double> ss = indices(opts, true);
  const std::vector<int> ns = sizes(opts);
  std::vector<std::string> texts = opts.list("alpha");
  // Levels may come from --alpha and from bare arguments together; those of --alpha come first,
  // and the rows keep that order.
  texts.insert(texts.end(), opts.positional().begin(), opts.positional().end());
  if (texts.empty()) throw UsageError("--alpha is required");
  std::vector<double> alphas;
  for (const std::string &t : texts) alphas.push_back(level(t));
  // Every pair of index and size is checked before the first search, so a size too small at the
  // end of the list fails at once instead of after long searches for the earlier ones.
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

}  // namespace

const Command kQuantCommand{"quant", run_quant, {"s", "n", "alpha", "format"}};

}  // namespace app
