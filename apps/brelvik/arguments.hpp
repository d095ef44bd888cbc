// Arguments that several commands share: the indices (--s), sample sizes (--n) and levels
// (--alpha), checked as the library needs them, and the loop over their combinations.
#ifndef BRELVIK_APP_ARGUMENTS_HPP
#define BRELVIK_APP_ARGUMENTS_HPP

#include <string>
#include <vector>

#include "options.hpp"

namespace app {

// Every text as a finite real; UsageError naming `what` otherwise.
std::vector<double> reals(const std::vector<std::string> &texts, const std::string &what);

// The values of --s; when absent, UsageError if `required`, else s = 1.
std::vector<double> indices(const Options &opts, bool required);

// The values of --n, each at least 1; UsageError when absent.
std::vector<int> sizes(const Options &opts);

// A level in (0, 1); UsageError otherwise.
double level(const std::string &text);

// A quantile needs n >= N_start(s) - 1: the search starts from the quantile of that size.
void check_quantile_size(double s, int n);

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

// A number as text output shows it (6 significant digits).
std::string text_of(double x);

}  // namespace app

#endif  // BRELVIK_APP_ARGUMENTS_HPP
