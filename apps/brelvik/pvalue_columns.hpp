// The p-value columns: every table that reports a p-value has the field pvalue, P(S >= lambda)
// of brelvik_pvalue, summed from the probabilities of crossing the band so that it keeps its
// relative accuracy however small it is; with --verbose also pvalue_cov, the same probability
// formed as 1 - P(S <= lambda), for comparison. The help of the commands that print them says
// what each holds (help.cpp).
#ifndef BRELVIK_APP_PVALUE_COLUMNS_HPP
#define BRELVIK_APP_PVALUE_COLUMNS_HPP

#include <vector>

#include "table.hpp"

namespace app {

// The p-value column, and with `verbose` the 1 - coverage column after it.
std::vector<Column> pvalue_columns(bool verbose);

// 1 - P(S <= lambda) of the form: Pval for the two-sided form over every order statistic, else
// 1 - cover_prob of the form's band. 0 for an infinite lambda; DataError when the library gives
// no value.
double coverage_pvalue(double lambda, double s, int n, int side, int first, int last);

}  // namespace app

#endif  // BRELVIK_APP_PVALUE_COLUMNS_HPP
