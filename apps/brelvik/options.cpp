/*
 * Sorts a command's arguments into named options and positionals, then turns their texts into
 * checked numbers. The constructor does the sorting in one pass, and the accessors only read what
 * it stored, still as text. Numbers are converted later by parse_real and parse_int, which share
 * one test that the whole text was used. A mistake at either stage is thrown as UsageError.
 */
#include "options.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace app {

namespace {

bool contains(const std::vector<std::string> &names, const std::string &name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// "-1", "-0.5", "-.5": a negative number is a value, not an option.
bool looks_negative_number(const std::string &arg) {
  return arg.size() > 1 && arg[0] == '-' &&
         (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.');
}

// strtod and strtol skip leading blanks; the text must be the number and nothing else.
bool whole(const std::string &text, const char *end) {
  // When nothing could be converted, `end` stays at the start of the text, so "abc" fails the
  // second test; "12x" fails it too, with `end` at the x.
  return !text.empty() && !std::isspace(static_cast<unsigned char>(text[0])) &&
         end == text.c_str() + text.size();
}

}  // namespace

Options::Options(const std::vector<std::string> &args, const std::vector<std::string> &valued,
                 const std::vector<std::string> &flags) {
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-' || looks_negative_number(arg)) {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // A lone "-" was taken as positional above, so arg[1] exists. One dash or two give the same
    // name.
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    std::string value;
    bool inline_value = false;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inline_value = true;
    }
    if (name == "h") name = "help";
    if (contains(flags, name)) {
      if (inline_value) throw UsageError("--" + name + " takes no value");
      // The empty entry makes has() true and keeps the list non-empty.
      values_[name].push_back("");
    } else if (contains(valued, name)) {
      if (!inline_value) {
        if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
        // The next argument is consumed whatever it looks like, so "--s -1" gives "-1".
        value = args[++i];
      }
      values_[name].push_back(value);
    } else {
      throw UsageError("unknown option '" + arg + "'");
    }
  }
}

std::string Options::last(const std::string &name, const std::string &fallback) const {
  const auto it = values_.find(name);
  // back() needs a non-empty list: the constructor creates an entry only together with its first
  // value.
  return it == values_.end() ? fallback : it->second.back();
}

std::vector<std::string> Options::list(const std::string &name) const {
  std::vector<std::string> out;
  const auto it = values_.find(name);
  if (it == values_.end()) return out;
  for (const std::string &value : it->second) {
    size_t start = 0;
    while (true) {
      const size_t comma = value.find(',', start);
      // Without a further comma, npos - start exceeds what is left and substr stops at the end.
      // Empty pieces are kept: "0,,2" gives "0", "" and "2".
      out.push_back(value.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return out;
}

double parse_real(const std::string &text, const std::string &what) {
  char *end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an older ERANGE would
  // mislead the test below.
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (!whole(text, end)) {
    throw UsageError(what + " '" + text + "' is not a number");
  }
  // Overflow gives an infinity. Underflow to 0 (1e-400) gives another value, as overflow does,
  // and is refused the same way; a tiny nonzero result (a denormal) is still the number.
  if (!std::isfinite(v)) throw UsageError(what + " '" + text + "' is not finite");
  if (errno == ERANGE && v == 0) {
    throw UsageError(what + " '" + text + "' is below the double range: it would read as 0");
  }
  return v;
}

int parse_int(const std::string &text, const std::string &what) {
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (!whole(text, end)) {
    throw UsageError(what + " '" + text + "' is not an integer");
  }
  // Where long is wider than int, 3000000000 converts without ERANGE and only the INT_MAX
  // comparison refuses it; where both have 32 bits, ERANGE does.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    throw UsageError(what + " '" + text + "' is out of range");
  }
  return static_cast<int>(v);
}

}  // namespace app
