// Arguments that several commands share: the indices (--s), sample sizes (--n), levels
// (--alpha), the form of the statistic (--alternative, --range) and the thread count
// (--threads), checked as the library needs them, and the loop over their combinations.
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

// A quantile by Quant's schedule needs n >= N_start(s) - 1: the search starts there.
void check_quantile_size(double s, int n);

// One end of --range: a number, n itself, or a fraction F n (F in (0, 1]) that stands for
// floor(F n), at least 1.
struct RangeEnd {
  enum class Kind { kNumber, kFraction } kind = Kind::kNumber;
  double value = 0;  // the number, or F; a number 0 stands for the default (1 or n)
  int at(int n) const;
};

// The form of the statistic: --alternative two-sided|greater|less (the library's side 0, +1
// for the high side, -1 for the low side) and --range FIRST:LAST.
struct Form {
  int side = 0;
  bool restricted = false;  // --range given
  std::string range_text;
  RangeEnd first, last;
  // The library's (first, last) for a sample of size n: (0, 0) without --range. DataError
  // naming `what` when the range does not fit n.
  void range_for(int n, const std::string &what, int *first_out, int *last_out) const;
  // Whether the form is the two-sided one over every order statistic (Stat, Pval_tail, Quant).
  bool plain() const { return side == 0 && !restricted; }
  // "two-sided", "one-sided, greater (F_n above F0)", with ", order statistics 1 to 100".
  std::string describe(int n) const;
};

// --alternative and --range; UsageError for a value that is not one of them.
Form form(const Options &opts);

// --threads N: 0 (or absent) for every core the process may run on.
int threads(const Options &opts);

// The cores of the process's affinity mask (at least 1).
int available_cores();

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
