// The library's results as the commands use them: as doubles, checked (a result that is not a
// finite number, or does not fit a double, is a DataError: exit status 1), many p-values by the
// library's batch (the tool starts no thread of its own for them), and with the work shown on a
// terminal while it lasts.
#ifndef BRELVIK_APP_COMPUTATIONS_HPP
#define BRELVIK_APP_COMPUTATIONS_HPP

#include <cstddef>
#include <string>
#include <vector>

namespace app {

class Progress;

// out[k] = brelvik_pvalue(lambda[k], s[k], n[k], side, first, last) rounded to double, for
// k = 0 ... count - 1, by the library's batch brelvik_pvalues_monitored on `threads` threads
// (0: every core); 0, or -1 when some item was refused or failed (NaN, with the single call's
// line on standard error). `progress` (when not null) is told how many items are done and about
// how long the rest will take; when it is shown and the largest item is large, a pilot at a
// sixteenth of its size (some 1/30 of its cost) gives the estimate before any item is done.
int pvalues(int count, const double *lambda, const double *s, const int *n, int side, int first,
            int last, int threads, double *out, Progress *progress);

// The quantile of level alpha by Quant's schedule (two-sided, every order statistic): the
// lambda that S exceeds with probability alpha. The stages of the search are shown on standard
// error when it is a terminal.
double schedule_quantile(double alpha, double s, int n);

// The form's quantile brelvik_quantile (computed by brelvik_quantile_monitored, which gives the
// same bits): the lambda with P(S >= lambda) = alpha. Each p-value evaluation of the solve, its
// sample size and trial lambda are shown on standard error when it is a terminal; DataError
// when there is none.
double form_quantile(double alpha, double s, int n, int side, int first, int last);

// The form's band of lambda, 0-based: lower[i-1] = a_i, upper[i-1] = b_i (brelvik_band).
void form_band(double lambda, double s, int n, int side, int first, int last,
               std::vector<double> &lower, std::vector<double> &upper);

// The message of a result the library could not give: "brelvik: no WHAT for k=v, ...".
std::string no_result(const std::string &what, const std::string &arguments);

}  // namespace app

#endif  // BRELVIK_APP_COMPUTATIONS_HPP
