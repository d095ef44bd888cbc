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

// What to read from a file: the column of values and the column of groups (a name of the
// header, or a number from 1), and whether missing values are left out.
struct ReadOptions {
  std::string column;  // empty: the only column (or the one beside --by)
  std::string by;      // empty: the whole file is one sample
  bool skip_missing = false;
};

// One sample of a file: all its values, or the rows of one group.
struct Sample {
  std::string group;  // the value of the group column, empty without one
  std::vector<Value> values;
  size_t skipped = 0;  // missing values left out
};

// The samples of a file, groups in the order of their first row.
//
// A file is bare numbers or a table. Bare numbers are separated by blanks or line ends, '#'
// starting a comment that runs to the line end. A table has a header line, the first line
// that holds something, when one of its fields is a column name: quoted, or starting with a
// letter (or '_', or a non-ASCII byte) and not a number with a letter typed for a digit ("O.5",
// "l.5"). A first line with no name and a field that is not a number either ("0.5e", "O.5",
// "1.2.3") is an error at its line: read as a header it would drop the first value. A table's
// fields are separated by tabs when the header has one, else by commas when it has one, else by
// blanks; csv fields may be quoted, and a quote must close on the line where it opens. Lines of
// a table whose first non-blank is '#' are comments. Without a header, --column N and --by N
// split the lines the same way, by number. A UTF-8 byte-order mark at the start is skipped.
//
// Missing values (NA, nan in any spelling strtod reads, an empty field) are an error naming
// FILE:LINE unless `skip_missing`, when they are counted in Sample::skipped. `path` "-" reads
// standard input. Throws DataError "NAME:LINE: ..." for a token that is not a finite number or
// lies below the double range (1e-400 would read as 0), for a row whose number of fields is not
// the header's, for a quote left open, and for a line that cannot be read (a read error, or not
// enough memory for the line or the values): the sample is all of the file or nothing. "NAME:
// ..." for a file that cannot be opened, a column that is not there, a sample (group) without
// values, and a regular file that changed while it was read (its size or modification time
// moved, or fewer bytes came than it held: truncated or rewritten meanwhile).
std::vector<Sample> read_samples(const std::string &path, const ReadOptions &options,
                                 const ReadObserver &observer = {});

// The reading itself, from a stream that `name` stands for in messages (without the check that
// a file stayed the same). Never ends the process.
std::vector<Sample> parse_samples(std::istream &in, const std::string &name, const ReadOptions &options,
                                  const ReadObserver &observer = {});

// The values of a file of bare numbers (parse_samples with the default ReadOptions).
std::vector<Value> parse_sample(std::istream &in, const std::string &name,
                                const ReadObserver &observer = {});

// A text as messages show it: unprintable bytes as \xNN, at most 40 characters.
std::string printable(const std::string &text);

// A continuous distribution function: uniform on (a, b), normal (mean, sd) or exponential
// (rate).
class Cdf {
 public:
  // "uniform", "uniform:A,B", "normal:MEAN,SD", "exponential:RATE"; UsageError otherwise.
  static Cdf parse(const std::string &name);
  double operator()(double x) const;
  // Whether x lies where the distribution puts its mass (the closure of its support).
  bool in_support(double x) const;
  // As the option was given: "normal:0,1".
  const std::string &name() const { return name_; }
  // As a statistician writes it: "Normal(0, 1)", "Uniform(0, 1)", "Exponential(2)".
  std::string display() const;
  // The support as an interval: "[0, 1]", "[0, inf)", "the real line".
  std::string support() const;
  bool is_standard_uniform() const { return kind_ == Kind::kUniform && p_ == 0 && q_ == 1; }

 private:
  enum class Kind { kUniform, kNormal, kExponential } kind_ = Kind::kUniform;
  double p_ = 0, q_ = 1;  // (a, b), (mean, sd) or (rate, unused)
  std::string name_ = "uniform";
};

}  // namespace app

#endif  // BRELVIK_APP_SAMPLE_HPP
