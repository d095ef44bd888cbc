#include "sample.hpp"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <string_view>

#include "options.hpp"

namespace app {

namespace {

// The token as a message shows it: unprintable bytes as \xNN, at most 40 characters.
std::string shown(std::string_view token) {
  std::string out;
  for (unsigned char c : token.substr(0, 40)) {
    if (std::isprint(c)) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return token.size() > 40 ? out + "..." : out;
}

}  // namespace

namespace {

// The blanks of the C locale, which separate the numbers.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string place(const std::string &name, int line) {
  return name + ":" + std::to_string(line) + ": ";
}

// The numbers of one line, '#' and what follows it removed, appended to `values`. The line is
// read where it lies: each token is ended by a NUL written over the blank after it (put back
// afterwards), so strtod reads it without a copy and the memory for a long line is the line's.
void parse_line(std::string &line, int number, const std::string &name,
                std::vector<Value> &values) {
  if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
  char *at = line.data();
  char *const end = at + line.size();
  while (true) {
    while (at < end && is_blank(*at)) ++at;
    if (at == end) return;
    char *stop = at;
    while (stop < end && !is_blank(*stop)) ++stop;
    const char saved = *stop;  // the terminating NUL at the end of the line
    *stop = '\0';
    char *parsed = nullptr;
    errno = 0;
    const double x = std::strtod(at, &parsed);
    const bool underflow = errno == ERANGE && x == 0;
    *stop = saved;
    const std::string_view token(at, static_cast<size_t>(stop - at));
    if (parsed != stop) throw DataError(place(name, number) + "'" + shown(token) + "' is not a number");
    if (!std::isfinite(x)) {
      throw DataError(place(name, number) + "'" + shown(token) + "' is not a finite number");
    }
    // Below the smallest double (about 4.9e-324) strtod gives 0: a different value, which on
    // the uniform scale with s >= 1 makes the statistic infinite.
    if (underflow) {
      throw DataError(place(name, number) + "'" + shown(token) +
                      "' is below the double range: it would read as 0");
    }
    values.push_back({x, number});
    at = stop;
  }
}

// Observers hear of the reading every this many lines.
constexpr int kObservedLines = 1 << 16;

}  // namespace

std::vector<Value> parse_sample(std::istream &in, const std::string &name,
                                const ReadObserver &observer) {
  std::vector<Value> values;
  std::string line;
  int number = 0;  // of the line being read
  // A line that cannot be read is an error, never the end of the input: with badbit in the
  // exception mask, getline passes on what made the read fail (an allocation refused for a long
  // line, a read error of the file) instead of only ending the loop.
  const std::ios::iostate mask = in.exceptions();
  in.exceptions(mask | std::ios::badbit);
  try {
    while (true) {
      if (number == INT_MAX) throw DataError(name + ": too many lines");
      ++number;
      if (!std::getline(in, line)) break;
      parse_line(line, number, name, values);
      if (observer && number % kObservedLines == 0) observer(number, values.size());
    }
  } catch (const std::bad_alloc &) {
    in.exceptions(mask);
    throw DataError(place(name, number) + "not enough memory to read on (" +
                    std::to_string(values.size()) + " values so far)");
  } catch (const std::ios::failure &) {
    in.exceptions(mask);
    throw DataError(place(name, number) + "read error");
  } catch (...) {
    in.exceptions(mask);
    throw;
  }
  in.exceptions(mask);
  if (in.bad()) throw DataError(place(name, number) + "read error");
  if (values.empty()) throw DataError(name + ": no numbers in the input");
  return values;
}

std::vector<Value> read_sample(const std::string &path, const ReadObserver &observer) {
  if (path == "-") return parse_sample(std::cin, "<stdin>", observer);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    throw DataError(path + ": cannot open: " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) throw DataError(path + ": is a directory");
  std::ifstream file(path);
  if (!file) throw DataError(path + ": cannot open: " + std::strerror(errno));
  return parse_sample(file, path, observer);
}

Cdf Cdf::parse(const std::string &name) {
  const size_t colon = name.find(':');
  const std::string family = name.substr(0, colon);
  std::vector<double> params;
  if (colon != std::string::npos) {
    std::string rest = name.substr(colon + 1);
    size_t start = 0;
    while (true) {
      const size_t comma = rest.find(',', start);
      params.push_back(parse_real(rest.substr(start, comma - start), "--cdf parameter"));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  Cdf cdf;
  cdf.name_ = name;
  if (family == "uniform" && params.empty()) return cdf;
  if (family == "uniform" && params.size() == 2) {
    if (!(params[0] < params[1])) throw UsageError("--cdf uniform:A,B needs A < B");
    cdf.p_ = params[0];
    cdf.q_ = params[1];
    return cdf;
  }
  if (family == "normal" && params.size() == 2) {
    if (!(params[1] > 0)) throw UsageError("--cdf normal:MEAN,SD needs SD > 0");
    cdf.kind_ = Kind::kNormal;
    cdf.p_ = params[0];
    cdf.q_ = params[1];
    return cdf;
  }
  if (family == "exponential" && params.size() == 1) {
    if (!(params[0] > 0)) throw UsageError("--cdf exponential:RATE needs RATE > 0");
    cdf.kind_ = Kind::kExponential;
    cdf.p_ = params[0];
    return cdf;
  }
  throw UsageError("--cdf '" + name +
                   "' is not one of uniform, uniform:A,B, normal:MEAN,SD, exponential:RATE");
}

double Cdf::operator()(double x) const {
  switch (kind_) {
    case Kind::kUniform:
      if (x <= p_) return 0;
      if (x >= q_) return 1;
      // Ends more than DBL_MAX apart (uniform:-1e308,1e308) overflow B - A and x - A; halved,
      // both differences are finite, and halving is exact at such magnitudes.
      if (std::isinf(q_ - p_)) return (0.5 * x - 0.5 * p_) / (0.5 * q_ - 0.5 * p_);
      return (x - p_) / (q_ - p_);
    case Kind::kNormal: {
      // erfc keeps the relative accuracy of the lower tail; the upper tail is 1 - (tiny).
      // x - MEAN overflows only when |x| and |MEAN| are near DBL_MAX: then halved (exactly).
      double z = (x - p_) / q_;
      if (std::isinf(x - p_)) z = (0.5 * x - 0.5 * p_) / q_ * 2;
      return 0.5 * std::erfc(-z / std::sqrt(2.0));
    }
    case Kind::kExponential:
      return x <= 0 ? 0 : -std::expm1(-p_ * x);
  }
  return std::nan("");
}

bool Cdf::in_support(double x) const {
  switch (kind_) {
    case Kind::kUniform:
      return x >= p_ && x <= q_;
    case Kind::kNormal:
      return true;
    case Kind::kExponential:
      return x >= 0;
  }
  return false;
}

}  // namespace app
