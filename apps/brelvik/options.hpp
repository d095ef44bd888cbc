// Command-line options of the brelvik tool: a small parser of `--name value`, `--name=value`
// and flags, and the errors that end a run (usage errors exit 2, data errors exit 1).
#ifndef BRELVIK_APP_OPTIONS_HPP
#define BRELVIK_APP_OPTIONS_HPP

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace app {

// A mistake in the command line: exit status 2, with a hint to the command's --help.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Input that cannot be used (unreadable file, a token that is not a number, no values) or a
// result the library could not compute: exit status 1.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parsed command line of one command: named options (each may be given several times; the
// values are kept in order) and positional arguments.
class Options {
 public:
  // `valued` names the options that take a value, `flags` those that do not (without "--").
  // Throws UsageError for an unknown option or a missing value.
  Options(const std::vector<std::string> &args, const std::vector<std::string> &valued,
          const std::vector<std::string> &flags);

  bool has(const std::string &name) const { return values_.count(name) != 0; }
  // The last value given for the option, or `fallback` when it was not given.
  std::string last(const std::string &name, const std::string &fallback = "") const;
  // Every value given, each split at commas: "--s 0,1 --s 2" gives 0, 1, 2.
  std::vector<std::string> list(const std::string &name) const;
  const std::vector<std::string> &positional() const { return positional_; }

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
};

// A finite real number, the whole text, not below the double range (1e-400 reads as 0);
// UsageError naming `what` otherwise.
double parse_real(const std::string &text, const std::string &what);
// An int, the whole text; UsageError naming `what` otherwise.
int parse_int(const std::string &text, const std::string &what);

}  // namespace app

#endif  // BRELVIK_APP_OPTIONS_HPP
