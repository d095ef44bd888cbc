// A sample read from a file or standard input, and the hypothesised continuous distribution
// that takes it to the uniform scale.
#ifndef BRELVIK_APP_SAMPLE_HPP
#define BRELVIK_APP_SAMPLE_HPP

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace app {

struct Value {
  double x;
  int line;  // where it was read, for messages
};

// Told now and then (every 65536 lines) how far the reading has got: the line and the number
// of values so far.
using ReadObserver = std::function<void(int line, size_t values)>;

// Numbers separated by blanks or line ends; '#' starts a comment that runs to the line end.
// `path` "-" reads standard input. Throws DataError "NAME:LINE: ..." for a token that is not a
// finite number or lies below the double range (1e-400 would read as 0), and for a line that
// cannot be read (a read error, or not enough memory for the line or the values): the sample
// is all of the file or nothing. "NAME: ..." for a file that cannot be opened or holds no
// number.
std::vector<Value> read_sample(const std::string &path, const ReadObserver &observer = {});

// The reading itself, from a stream that `name` stands for in messages: the same tokens, the
// same DataError "NAME:LINE: ..." and "NAME: ...". Never ends the process.
std::vector<Value> parse_sample(std::istream &in, const std::string &name,
                                const ReadObserver &observer = {});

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
