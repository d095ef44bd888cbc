// The rules for data of brelvik test, the same in the R package (brelvik.test) and the Python
// package (divergence_test):
//
// Support. A value x with F0(x) = 0 lies at or below the lower end of the support of F0, one
// with F0(x) = 1 at or above the upper end. It lies outside when it is outside the support
// F0 states, or when F0 is also 0 just above x (1 just below; data_rules.cpp says how near):
// F0 puts no probability near x in double precision (a normal value beyond -38.5). Such values
// are an error naming the first one, unless --clip takes them to the nearest end (F0 gives
// them 0 or 1), with a warning that counts them.
// Edge. A value where F0 is 0 or 1 but which is not outside is at the edge of the support; it
// keeps what F0 gives, and the statistic what the definition then gives. When the statistic is
// infinite, a warning names the first such value and says why.
// Ties. Ties of the data (not of F0(x), which may round distinct far-tail values together) are
// counted: the p-value assumes a continuous distribution and is approximate with them.
#ifndef BRELVIK_APP_DATA_RULES_HPP
#define BRELVIK_APP_DATA_RULES_HPP

#include <string>
#include <vector>

#include "sample.hpp"

namespace app {

// The values of one sample on the uniform scale, in input order, by the rules above.
struct UniformScale {
  std::vector<double> u;
  std::vector<bool> outside;  // clipped to the support's nearest end
};

// F0 of each value; `file` names the file in messages (FILE:LINE), `what` the sample (a file
// or a group). DataError for a value outside the support without `clip`; warnings on standard
// error for clipped values and for ties.
UniformScale uniform_scale(const std::vector<Value> &values, const Cdf &cdf, bool clip,
                           const std::string &file, const std::string &what);

// The warning of an infinite statistic of index s: it names the first value where F0 is 0 or 1
// and says why.
void warn_if_infinite(long double statistic, double s, const std::vector<Value> &values,
                      const UniformScale &scale, const Cdf &cdf, const std::string &file);

}  // namespace app

#endif  // BRELVIK_APP_DATA_RULES_HPP
