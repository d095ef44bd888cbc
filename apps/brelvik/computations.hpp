// The library's results as the commands use them: as doubles, checked (a result that is not a
// finite number, or does not fit a double, is a DataError: exit status 1), and with the work
// shown on a terminal while it lasts.
#ifndef BRELVIK_APP_COMPUTATIONS_HPP
#define BRELVIK_APP_COMPUTATIONS_HPP

#include <vector>

namespace app {

// The quantile of level alpha: the lambda that S exceeds with probability alpha. The stages of
// the search are shown on standard error when it is a terminal.
double quantile(double alpha, double s, int n);

// The band b_1 ... b_n of lambda (upper) and its mirror image a_i = 1 - b_(n+1-i) (lower).
void band(double lambda, double s, int n, std::vector<double> &lower, std::vector<double> &upper);

}  // namespace app

#endif  // BRELVIK_APP_COMPUTATIONS_HPP
