#include "sample.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "options.hpp"

namespace app {

namespace {

// The token as a message shows it: unprintable bytes as \xNN, at most 40 characters.
std::string shown(const std::string &token) {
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

std::vector<Value> parse_sample(std::istream &in, const std::string &name) {
  std::vector<Value> values;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream tokens(line);
    std::string token;
    while (tokens >> token) {
      char *end = nullptr;
      const double x = std::strtod(token.c_str(), &end);
      const std::string where = name + ":" + std::to_string(number) + ": ";
      if (end != token.c_str() + token.size()) {
        throw DataError(where + "'" + shown(token) + "' is not a number");
      }
      if (!std::isfinite(x)) throw DataError(where + "'" + shown(token) + "' is not a finite number");
      values.push_back({x, number});
    }
  }
  if (in.bad()) throw DataError(name + ": read error");
  if (values.empty()) throw DataError(name + ": no numbers in the input");
  return values;
}

std::vector<Value> read_sample(const std::string &path) {
  if (path == "-") return parse_sample(std::cin, "<stdin>");
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    throw DataError(path + ": cannot open: " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) throw DataError(path + ": is a directory");
  std::ifstream file(path);
  if (!file) throw DataError(path + ": cannot open: " + std::strerror(errno));
  return parse_sample(file, path);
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
      return (x - p_) / (q_ - p_);
    case Kind::kNormal:
      // erfc keeps the relative accuracy of the lower tail; the upper tail is 1 - (tiny).
      return 0.5 * std::erfc(-((x - p_) / q_) / std::sqrt(2.0));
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
