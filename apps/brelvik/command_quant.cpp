// brelvik quant: the quantile for every index, sample size and level: by default the form's
// quantile (brelvik_quantile's value, computed by brelvik_quantile_monitored so that a terminal
// shows the solve's evaluations), the lambda with P(S >= lambda) = alpha; with --schedule Quant's
// search over its schedule of sample sizes, which solves P(S > lambda) = alpha to its own
// tolerance and so differs from the former in the last digits.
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
  const Form f = form(opts);
  const bool schedule = opts.has("schedule");
  if (schedule && !f.plain()) {
    throw UsageError("--schedule is Quant's search, of the two-sided statistic over every order "
                     "statistic: give it without --alternative and --range");
  }
  std::vector<std::string> texts = opts.list("alpha");
  texts.insert(texts.end(), opts.positional().begin(), opts.positional().end());
  if (texts.empty()) throw UsageError("--alpha is required");
  std::vector<double> alphas;
  for (const std::string &t : texts) alphas.push_back(level(t));
  if (schedule) {
    for (double s : ss) {
      for (int n : ns) check_quantile_size(s, n);
    }
  }
  Table table({{"s", "s"}, {"n", "n"}, {"alpha", "alpha"}, {"quantile", "quantile"}});
  for_each_case(ss, ns, alphas, [&](double s, int n, double alpha) {
    if (schedule) {
      table.add({s, n, alpha, schedule_quantile(alpha, s, n)});
      return;
    }
    int first, last;
    f.range_for(n, "--n " + std::to_string(n), &first, &last);
    table.add({s, n, alpha, form_quantile(alpha, s, n, f.side, first, last)});
  });
  table.print(stdout, format);
  return 0;
}

}  // namespace

const Command kQuantCommand{"quant", run_quant, {"s", "n", "alpha", "format", "alternative", "range"},
                            {"schedule"}};

}  // namespace app
