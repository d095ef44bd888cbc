#include "sample.hpp"

#include <cctype>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <iostream>
#include <new>
#include <string_view>

#include "options.hpp"
#include "source.hpp"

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

std::string printable(const std::string &text) { return shown(text); }

namespace {

// The blanks of the C locale, which separate the numbers.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string place(const std::string &name, int line) {
  return name + ":" + std::to_string(line) + ": ";
}

// A token that stands for a missing value: NA, or any spelling that strtod reads as NaN (nan,
// NaN, -nan, nan(...)). An empty csv field is missing too (see split_fields).
bool is_missing(std::string_view token) {
  if (token == "NA") return true;
  std::string text(token);
  char *end = nullptr;
  const double x = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && std::isnan(x);
}

// Reads the token [at, stop) as a number; DataError naming the place when it is not a finite
// one. `stop` must point at a writable byte (the NUL or a blank after the token).
double read_number(char *at, char *stop, const std::string &where) {
  const char saved = *stop;
  *stop = '\0';
  char *parsed = nullptr;
  errno = 0;
  const double x = std::strtod(at, &parsed);
  const bool underflow = errno == ERANGE && x == 0;
  *stop = saved;
  const std::string_view token(at, static_cast<size_t>(stop - at));
  if (parsed != stop || at == stop) throw DataError(where + "'" + shown(token) + "' is not a number");
  if (!std::isfinite(x)) throw DataError(where + "'" + shown(token) + "' is not a finite number");
  // Below the smallest double (about 4.9e-324) strtod gives 0: a different value, which on
  // the uniform scale with s >= 1 makes the statistic infinite.
  if (underflow) {
    throw DataError(where + "'" + shown(token) + "' is below the double range: it would read as 0");
  }
  return x;
}

std::string missing_error(const std::string &where, std::string_view token) {
  return where + "missing value '" + shown(token) +
         "': give --skip-missing to leave missing values out";
}

bool is_number(std::string token) {
  char *end = nullptr;
  errno = 0;
  std::strtod(token.c_str(), &end);
  return !token.empty() && end == token.c_str() + token.size();
}

std::string trimmed(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && is_blank(text[a])) ++a;
  while (b > a && is_blank(text[b - 1])) --b;
  return std::string(text.substr(a, b - a));
}

// The fields of a line of a table. With a delimiter (',' or '\t'), fields may be quoted ("a,b",
// with "" for a quote inside); without one (0), fields are separated by runs of blanks, and a
// field may be one word in quotes. Fields
// are trimmed of surrounding blanks; `quoted[k]` says whether field k was quoted (a quoted
// empty field is an empty text, not a missing value). A quoted field closes on its own line:
// DataError at `where` for a quote left open, rather than a field that swallows the delimiters
// and fields after it.
void split_fields(const std::string &line, char delimiter, const std::string &where,
                  std::vector<std::string> &fields, std::vector<bool> &quoted) {
  fields.clear();
  quoted.clear();
  if (delimiter == 0) {
    size_t at = 0;
    while (true) {
      while (at < line.size() && is_blank(line[at])) ++at;
      if (at == line.size()) return;
      size_t stop = at;
      while (stop < line.size() && !is_blank(line[stop])) ++stop;
      // A word in quotes ("x", as R's write.csv writes the name of a single column) is a
      // quoted field: its text without them.
      const bool in_quotes = stop - at >= 2 && line[at] == '"' && line[stop - 1] == '"';
      fields.push_back(in_quotes ? line.substr(at + 1, stop - at - 2) : line.substr(at, stop - at));
      quoted.push_back(in_quotes);
      at = stop;
    }
  }
  size_t at = 0;
  while (true) {
    while (at < line.size() && line[at] != delimiter && is_blank(line[at])) ++at;
    std::string field;
    bool was_quoted = false;
    if (at < line.size() && line[at] == '"') {
      was_quoted = true;
      const size_t opened = at++;
      bool closed = false;
      while (at < line.size()) {
        if (line[at] == '"') {
          if (at + 1 < line.size() && line[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          closed = true;
          break;
        }
        field += line[at++];
      }
      if (!closed) {
        throw DataError(where + "unterminated quote: the field opened by '\"' at column " +
                        std::to_string(opened + 1) +
                        " is not closed on its line (a quoted field ends with '\"' on the line "
                        "where it starts; a quote inside it is written \"\")");
      }
      while (at < line.size() && line[at] != delimiter) ++at;  // blanks after the closing quote
    } else {
      const size_t stop = line.find(delimiter, at);
      field = trimmed(std::string_view(line).substr(at, stop == std::string::npos ? std::string::npos : stop - at));
      at = stop == std::string::npos ? line.size() : stop;
    }
    fields.push_back(field);
    quoted.push_back(was_quoted);
    if (at >= line.size()) return;
    ++at;  // the delimiter
  }
}

// What a field of the first line that holds something says of that line.
enum class FieldKind { kNumber, kMissing, kName, kNeither };

// Whether a field is a number with a typing slip of a letter for a digit: O or o for a zero,
// l or I for a one ("O.5", "1.O5", "l.5"). Only a field that also holds a digit or a point
// counts, so that names such as "O" or "Il" stay names.
bool mistyped_number(const std::string &field) {
  if (field.find_first_of("0123456789.") == std::string::npos) return false;
  std::string fixed = field;
  for (char &c : fixed) {
    if (c == 'O' || c == 'o') c = '0';
    if (c == 'l' || c == 'I') c = '1';
  }
  return fixed != field && is_number(fixed);
}

// A column name is quoted, or starts with a letter (ASCII, or any byte of a UTF-8 sequence:
// "λ", "Größe") or '_' and is not a mistyped number. Anything else that is not a number is
// neither: "0.5e", "1.2.3", "-x", "O.5" are numbers gone wrong far more often than names, and
// taken for a header they would silently drop the sample's first value.
FieldKind classify(const std::string &field, bool quoted) {
  if (quoted) return FieldKind::kName;
  if (field.empty() || is_missing(field)) return FieldKind::kMissing;
  if (is_number(field)) return FieldKind::kNumber;
  const unsigned char c = static_cast<unsigned char>(field[0]);
  const bool letter = std::isalpha(c) || c == '_' || c >= 0x80;
  return letter && !mistyped_number(field) ? FieldKind::kName : FieldKind::kNeither;
}

// Whether a line holds nothing to read: blanks only, or a comment ('#' as its first non-blank).
bool is_empty_line(const std::string &line) {
  for (char c : line) {
    if (c == '#') return true;
    if (!is_blank(c)) return false;
  }
  return true;
}

// The column named `name` among the header's, or numbered `name` (1-based); -1 when absent.
int find_column(const std::vector<std::string> &header, const std::string &name) {
  for (size_t k = 0; k < header.size(); ++k) {
    if (header[k] == name) return static_cast<int>(k);
  }
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() < 9) {
    const int k = std::stoi(name);
    if (k >= 1 && static_cast<size_t>(k) <= header.size()) return k - 1;
  }
  return -1;
}

std::string column_list(const std::vector<std::string> &header) {
  std::string out;
  for (size_t k = 0; k < header.size(); ++k) out += (k == 0 ? "" : ", ") + shown(header[k]);
  return out;
}

// Observers hear of the reading every this many lines.
constexpr int kObservedLines = 1 << 16;

// The reader of one file: it decides from the first line that holds something whether the file
// is a table with a header (some field is neither a number nor a missing value), a headerless
// table (a column or group chosen by number) or bare numbers.
class Reader {
 public:
  Reader(const std::string &name, const ReadOptions &options) : name_(name), options_(options) {}

  void line(std::string &text, int number) {
    if (mode_ == Mode::kUndecided) {
      if (is_empty_line(text)) return;
      decide(text, number);
      if (mode_ == Mode::kHeader) return;
    }
    if (mode_ == Mode::kBare) {
      bare_line(text, number);
    } else if (!is_empty_line(text)) {
      table_line(text, number);
    }
  }

  std::vector<Sample> finish() {
    if (mode_ == Mode::kUndecided) throw DataError(name_ + ": no numbers in the input");
    for (Sample &s : samples_) {
      if (!s.values.empty()) continue;
      const std::string skipped =
          s.skipped == 0 ? "" : " (" + std::to_string(s.skipped) + " missing skipped)";
      if (by_ < 0) throw DataError(name_ + ": no numbers in the input" + skipped);
      throw DataError(name_ + ": group '" + shown(s.group) + "' has no values" + skipped);
    }
    if (samples_.empty()) throw DataError(name_ + ": no numbers in the input");
    return std::move(samples_);
  }

  size_t values() const { return count_; }

 private:
  enum class Mode { kUndecided, kBare, kHeader, kHeaderless };

  // The first line that holds something is a header when one of its fields is a column name;
  // a line of numbers (and missing values) is data; a line with neither a name nor only
  // numbers is an error here, at its line, since no reading of it is sure.
  void decide(const std::string &text, int number) {
    delimiter_ = text.find('\t') != std::string::npos ? '\t'
                 : text.find(',') != std::string::npos ? ',' : 0;
    const std::string where = place(name_, number);
    // Blank-separated numbers may carry a '#' comment after them: it is no part of the line.
    split_fields(delimiter_ == 0 ? text.substr(0, text.find('#')) : text, delimiter_, where,
                 fields_, quoted_);
    bool header = false;
    size_t neither = fields_.size();
    for (size_t k = 0; k < fields_.size(); ++k) {
      const FieldKind kind = classify(fields_[k], quoted_[k]);
      header = header || kind == FieldKind::kName;
      if (kind == FieldKind::kNeither && neither == fields_.size()) neither = k;
    }
    if (!header && neither < fields_.size()) {
      throw DataError(where + "'" + shown(fields_[neither]) + "' is neither a number nor a "
                      "column name (a name starts with a letter, or is quoted): correct the "
                      "value, or name the column");
    }
    if (!header && options_.column.empty() && options_.by.empty()) {
      mode_ = Mode::kBare;
      delimiter_ = 0;
      if (!samples_.empty()) return;
      samples_.push_back({});
      return;
    }
    if (header) {
      mode_ = Mode::kHeader;
      header_ = fields_;
    } else {
      mode_ = Mode::kHeaderless;
      for (size_t k = 0; k < fields_.size(); ++k) header_.push_back(std::to_string(k + 1));
    }
    width_ = header_.size();
    choose_columns(number);
    if (by_ < 0) samples_.push_back({});
  }

  void choose_columns(int number) {
    const std::string where = header_line(number);
    if (!options_.by.empty()) {
      by_ = find_column(header_, options_.by);
      if (by_ < 0) {
        throw DataError(where + "no column '" + shown(options_.by) + "' for --by (columns: " +
                        column_list(header_) + ")");
      }
    }
    if (!options_.column.empty()) {
      column_ = find_column(header_, options_.column);
      if (column_ < 0) {
        throw DataError(where + "no column '" + shown(options_.column) + "' (columns: " +
                        column_list(header_) + ")");
      }
    } else if (header_.size() == 1) {
      column_ = 0;
    } else if (header_.size() == 2 && by_ >= 0) {
      column_ = 1 - by_;
    } else {
      throw DataError(where + std::to_string(header_.size()) + " columns (" +
                      column_list(header_) + "): choose one with --column");
    }
    if (column_ == by_) throw DataError(where + "--column and --by name the same column");
  }

  std::string header_line(int number) const {
    return mode_ == Mode::kHeader ? place(name_, number) : name_ + ": ";
  }

  void bare_line(std::string &text, int number) {
    if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
    char *at = text.data();
    char *const end = at + text.size();
    Sample &sample = samples_[0];
    while (true) {
      while (at < end && is_blank(*at)) ++at;
      if (at == end) return;
      char *stop = at;
      while (stop < end && !is_blank(*stop)) ++stop;
      const std::string_view token(at, static_cast<size_t>(stop - at));
      if (is_missing(token)) {
        if (!options_.skip_missing) throw DataError(missing_error(place(name_, number), token));
        ++sample.skipped;
      } else {
        sample.values.push_back({read_number(at, stop, place(name_, number)), number});
        ++count_;
      }
      at = stop;
    }
  }

  void table_line(const std::string &text, int number) {
    const std::string where = place(name_, number);
    split_fields(text, delimiter_, where, fields_, quoted_);
    if (fields_.size() != width_) {
      throw DataError(where + std::to_string(fields_.size()) + " fields, the " +
                      (mode_ == Mode::kHeader ? "header has " : "first line has ") +
                      std::to_string(width_));
    }
    Sample *sample = by_ < 0 ? &samples_[0] : nullptr;
    if (by_ >= 0) {
      const std::string &group = fields_[by_];
      if (!quoted_[by_] && (group.empty() || is_missing(group))) {
        if (!options_.skip_missing) {
          throw DataError(where + "missing group '" + shown(group) +
                          "': give --skip-missing to leave such rows out");
        }
        return;  // a row without a group belongs to no sample: not counted
      }
      auto it = group_index_.find(group);
      if (it == group_index_.end()) {
        it = group_index_.emplace(group, samples_.size()).first;
        samples_.push_back({group, {}, 0});
      }
      sample = &samples_[it->second];
    }
    std::string &field = fields_[column_];
    if (field.empty() || is_missing(field)) {
      if (!options_.skip_missing) throw DataError(missing_error(where, field));
      ++sample->skipped;
      return;
    }
    field.push_back('\0');
    char *at = field.data();
    sample->values.push_back({read_number(at, at + field.size() - 1, where), number});
    ++count_;
  }

  const std::string name_;
  const ReadOptions options_;
  Mode mode_ = Mode::kUndecided;
  char delimiter_ = 0;
  std::vector<std::string> header_, fields_;
  std::vector<bool> quoted_;
  size_t width_ = 0;
  int column_ = -1, by_ = -1;
  std::vector<Sample> samples_;
  std::map<std::string, size_t> group_index_;
  size_t count_ = 0;
};

}  // namespace

namespace {

// A byte-order mark opens some files that editors save as "UTF-8 with BOM": it is no part of
// the first value or name. UTF-16 text, which holds a NUL byte in every ASCII character, cannot
// be read as numbers at all, and is said to be what it is.
void drop_byte_order_mark(std::string &line, const std::string &name) {
  if (line.rfind("\xef\xbb\xbf", 0) == 0) {
    line.erase(0, 3);
  } else if (line.rfind("\xff\xfe", 0) == 0 || line.rfind("\xfe\xff", 0) == 0) {
    throw DataError(place(name, 1) + "UTF-16 text (its byte-order mark): save it as UTF-8 or ASCII");
  }
}

}  // namespace

std::vector<Sample> parse_samples(std::istream &in, const std::string &name, const ReadOptions &options,
                                  const ReadObserver &observer) {
  Reader reader(name, options);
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
      if (number == 1) drop_byte_order_mark(line, name);
      reader.line(line, number);
      if (observer && number % kObservedLines == 0) observer(number, reader.values());
    }
  } catch (const std::bad_alloc &) {
    in.exceptions(mask);
    throw DataError(place(name, number) + "not enough memory to read on (" +
                    std::to_string(reader.values()) + " values so far)");
  } catch (const std::ios::failure &) {
    in.exceptions(mask);
    throw DataError(place(name, number) + "read error");
  } catch (...) {
    in.exceptions(mask);
    throw;
  }
  in.exceptions(mask);
  if (in.bad()) throw DataError(place(name, number) + "read error");
  return reader.finish();
}

std::vector<Value> parse_sample(std::istream &in, const std::string &name,
                                const ReadObserver &observer) {
  std::vector<Sample> samples = parse_samples(in, name, ReadOptions{}, observer);
  return std::move(samples[0].values);
}

std::vector<Sample> read_samples(const std::string &path, const ReadOptions &options,
                                 const ReadObserver &observer) {
  Source source(path, path == "-" ? "<stdin>" : path);
  std::vector<Sample> samples;
  try {
    samples = parse_samples(source.stream(), path == "-" ? "<stdin>" : path, options, observer);
  } catch (const DataError &) {
    // A file cut or rewritten under the reader shows as a broken row or token; say so rather
    // than blame the row. The reading stopped before the end: the bytes are not counted.
    source.check_whole(false);
    throw;
  }
  source.check_whole(true);
  return samples;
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

namespace {

std::string short_number(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", x);
  return text;
}

}  // namespace

std::string Cdf::display() const {
  switch (kind_) {
    case Kind::kUniform:
      return "Uniform(" + short_number(p_) + ", " + short_number(q_) + ")";
    case Kind::kNormal:
      // Mean and variance, the variance as the square of the standard deviation that the option
      // gave: "Normal(0, 1)", "Normal(10, 2\u00b2)", unambiguous in either convention.
      return "Normal(" + short_number(p_) + ", " +
             (q_ == 1 ? std::string("1") : short_number(q_) + "\u00b2") + ")";
    case Kind::kExponential:
      return "Exponential(" + short_number(p_) + ")";
  }
  return name_;
}

std::string Cdf::support() const {
  switch (kind_) {
    case Kind::kUniform:
      return "[" + short_number(p_) + ", " + short_number(q_) + "]";
    case Kind::kNormal:
      return "the real line";
    case Kind::kExponential:
      return "[0, inf)";
  }
  return "";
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
