// The p-value columns: every table that reports a p-value has one column per entry of the
// registry, computed by the library routine of that entry. The help of the commands that print
// them says what each holds (help.cpp).
#ifndef BRELVIK_APP_PVALUE_COLUMNS_HPP
#define BRELVIK_APP_PVALUE_COLUMNS_HPP

#include <vector>

#include "table.hpp"

namespace app {

// `columns` followed by the p-value columns.
std::vector<Column> with_pvalue_columns(std::vector<Column> columns);

// Appends P(S > lambda) by every routine of the registry to the row; an infinite statistic has
// p-value 0. DataError when a routine gives no p-value (NaN, after the library's message).
// Large n take a while (about n^1.5): the work is shown on a terminal.
void add_pvalues(std::vector<Cell> &row, long double lambda, double s, int n);

}  // namespace app

#endif  // BRELVIK_APP_PVALUE_COLUMNS_HPP
