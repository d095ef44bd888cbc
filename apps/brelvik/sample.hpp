// A sample read from a file or standard input, and the hypothesised continuous distribution
// that takes it to the uniform scale.
#ifndef BRELVIK_APP_SAMPLE_HPP
#define BRELVIK_APP_SAMPLE_HPP

#include <istream>
#include <string>
#include <vector>

namespace app {

struct Value {
  double x;
  int line;  // where it was read, for messages
};

// Numbers separated by blanks or line ends; '#' starts a comment that runs to the line end.
// `path` "-" reads standard input. Throws DataError "NAME:LINE: ..." for a token that is not a
// finite number, and "NAME: ..." for a file that cannot be read or holds no number.
std::vector<Value> read_sample(const std::string &path);

// The reading itself, from a stream that `name` stands for in messages: the same tokens, the
// same DataError "NAME:LINE: ..." and "NAME: ...". Never ends the process.
std::vector<Value> parse_sample(std::istream &in, const std::string &name);

// A continuous distribution function: uniform on (a, b), normal (mean, sd) or exponential
// (rate).
class Cdf {
 public:
  // "uniform", "uniform:A,B", "normal:MEAN,SD", "exponential:RATE"; UsageError otherwise.
  static Cdf parse(const std::string &name);
  double operator()(double x) const;
  // Whether x lies where the distribution puts its mass (the closure of its support).
  bool in_support(double x) const;
  const std::string &name() const { return name_; }

 private:
  enum class Kind { kUniform, kNormal, kExponential } kind_ = Kind::kUniform;
  double p_ = 0, q_ = 1;  // (a, b), (mean, sd) or (rate, unused)
  std::string name_ = "uniform";
};

}  // namespace app

#endif  // BRELVIK_APP_SAMPLE_HPP
