// The library's results as the commands use them: as doubles, checked (a result that is not a
// finite number, or does not fit a double, is a DataError: exit status 1), spread over threads
// where there are many, and with the work shown on a terminal while it lasts.
#ifndef BRELVIK_APP_COMPUTATIONS_HPP
#define BRELVIK_APP_COMPUTATIONS_HPP

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace app {

class Progress;

// out[k] = brelvik_pvalue(lambda[k], s[k], n[k], side, first, last) rounded to double, for
// k = 0 ... count - 1, by the library's batch routine brelvik_pvalues on `threads` threads
// (>= 1); 0, or -1 when some item was refused (NaN, with the single call's message). Many items
// go to the library in slices, largest n first, so that `progress` (when not null) can be told
// how many items are done and about how long the rest will take.
int pvalues(int count, const double *lambda, const double *s, const int *n, int side, int first,
            int last, int threads, double *out, Progress *progress);

// work(k) for k = 0 ... count - 1 on up to `threads` threads, in the order given (the caller
// puts the longest first); done(finished) after each item, from the thread that finished it.
void parallel_for(size_t count, int threads, const std::function<void(size_t)> &work,
                  const std::function<void(size_t)> &done = {});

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
