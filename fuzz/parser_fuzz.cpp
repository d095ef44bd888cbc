// The command-line tool's input side on arbitrary bytes: the reader of sample files (numbers
// between blanks and line ends, '#' comments, "NAME:LINE: ..." errors), the option parser, the
// parsers of reals, integers, output formats and distribution names (--cdf). The tool compiles
// the same files (apps/brelvik/, library brelvik_tool_input).
//
// Three kinds of input, chosen by the last byte: a sample file; a command line (arguments
// separated by NUL bytes) for the options of every command; one argument each for --cdf,
// --format, a real and an integer.
//
// Properties: nothing ends the process or escapes but the errors the tool turns into its exit
// status (DataError for the file, UsageError for the command line). For a file of bare numbers
// (its first line that holds something is numbers and missing values only) the reader agrees
// with a tokenizer of its own here: a file reads when every token outside comments is a finite
// number that strtod does not flush to 0 (1e-400), giving exactly those numbers (strtod's bits)
// with their line numbers; otherwise the error names the line of the first bad token (a
// missing value, NA or a NaN, as missing), or says that there is no number. Any file read as a
// table, by column 1 with missing values skipped and with groups by column 1 of a second
// column, gives finite values in the order of their lines, groups that are not empty, or an
// error naming the input. A parsed distribution maps every finite x into [0, 1]; parsed reals are
// finite; parsed integers are strtol's.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_values.hpp"
#include "options.hpp"
#include "sample.hpp"
#include "table.hpp"

namespace {

constexpr size_t kMaxArgs = 24;

const std::vector<std::string> kValued{"s", "n", "cdf", "svg", "alpha", "lambda", "format",
                                       "column", "by", "alternative", "range", "threads", "view"};
const std::vector<std::string> kFlags{"help", "skip-missing", "clip", "verbose", "schedule"};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct Token {
  std::string text;
  int line;
};

// Tokens outside comments, by line, split at the blanks of the C locale.
std::vector<Token> tokens_of(const std::string &text, int *lines) {
  std::vector<Token> out;
  *lines = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    ++*lines;
    std::string line = text.substr(at, end - at);
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::string token;
    for (char c : line + ' ') {
      if (is_blank(c)) {
        if (!token.empty()) out.push_back({token, *lines});
        token.clear();
      } else {
        token += c;
      }
    }
    at = end + 1;
  }
  return out;
}

// A finite number, the whole token, not below the double range (strtod's 0 with ERANGE).
bool number(const std::string &token, double *x) {
  char *end = nullptr;
  errno = 0;
  *x = std::strtod(token.c_str(), &end);
  const bool underflow = errno == ERANGE && *x == 0;
  return end == token.c_str() + token.size() && std::isfinite(*x) && !underflow;
}

// NA, or a token strtod reads whole as a NaN.
bool missing(const std::string &token) {
  if (token == "NA") return true;
  char *end = nullptr;
  const double x = std::strtod(token.c_str(), &end);
  return !token.empty() && end == token.c_str() + token.size() && std::isnan(x);
}

bool whole_number(const std::string &token) {
  char *end = nullptr;
  std::strtod(token.c_str(), &end);
  return !token.empty() && end == token.c_str() + token.size();
}

// Whether the reader takes the text as bare numbers: its first line that holds something (not
// blanks only, not starting with '#') has no field that is neither a number nor missing, the
// fields split at tabs if it has one, else at commas if it has one, else at blanks; a quoted
// field makes a header; with blanks, what follows a '#' on the line is a comment.
bool bare(const std::string &text) {
  // The reader skips a UTF-8 byte-order mark at the start.
  const bool mark = text.compare(0, 3, "\xef\xbb\xbf") == 0;
  std::istringstream lines(mark ? text.substr(3) : text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t first = line.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const char delimiter = line.find('\t') != std::string::npos ? '\t'
                           : line.find(',') != std::string::npos ? ',' : 0;
    // Blank-separated fields may carry a '#' comment after them, on a header line too.
    if (delimiter == 0) line.resize(std::min(line.size(), line.find('#')));
    std::vector<std::string> fields;
    if (delimiter == 0) {
      std::string token;
      for (char c : line + ' ') {
        if (is_blank(c)) {
          if (!token.empty()) fields.push_back(token);
          token.clear();
        } else {
          token += c;
        }
      }
    } else {
      size_t at = 0;
      while (true) {
        const size_t stop = line.find(delimiter, at);
        std::string field = line.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
        const size_t a = field.find_first_not_of(" \t\n\v\f\r");
        const size_t b = field.find_last_not_of(" \t\n\v\f\r");
        fields.push_back(a == std::string::npos ? "" : field.substr(a, b - a + 1));
        if (stop == std::string::npos) break;
        at = stop + 1;
      }
    }
    for (const std::string &f : fields) {
      if (!f.empty() && (f[0] == '"' || (!whole_number(f) && !missing(f)))) return false;
    }
    return true;
  }
  return true;
}

void check_message(const std::string &message) {
  if (message.compare(0, 3, "in:") != 0) brelvik_fuzz::fail("an error does not name the input");
  for (unsigned char c : message) {
    if (c < 0x20 || c == 0x7f) brelvik_fuzz::fail("an error message carries a control character");
  }
}

// Any input read as a table: finite values in line order, no empty group, or a named error.
void check_table(const std::string &text, const app::ReadOptions &options) {
  std::istringstream in(text);
  try {
    const std::vector<app::Sample> samples = app::parse_samples(in, "in", options);
    if (samples.empty()) brelvik_fuzz::fail("the reader gave no sample and no error");
    for (const app::Sample &s : samples) {
      if (s.values.empty()) brelvik_fuzz::fail("the reader gave an empty sample");
      for (size_t k = 0; k < s.values.size(); ++k) {
        if (!std::isfinite(s.values[k].x)) brelvik_fuzz::fail("the reader gave a value that is not finite");
        // Non-decreasing: a table has one value a line, bare numbers may have several.
        if (k > 0 && s.values[k].line < s.values[k - 1].line) {
          brelvik_fuzz::fail("the values of a sample are not in the order of their lines");
        }
      }
    }
  } catch (const app::DataError &e) {
    check_message(e.what());
  }
}

void check_sample(const std::string &text) {
  check_table(text, app::ReadOptions{"1", "", true});
  check_table(text, app::ReadOptions{"2", "1", false});
  if (!bare(text)) {
    check_table(text, app::ReadOptions{});
    return;
  }
  int lines = 0;
  // The reader skips a UTF-8 byte-order mark at the start; so does the model.
  const bool mark = text.compare(0, 3, "\xef\xbb\xbf") == 0;
  const std::vector<Token> tokens = tokens_of(mark ? text.substr(3) : text, &lines);
  int first_bad = 0;
  std::vector<double> expected;
  for (const Token &t : tokens) {
    double x;
    if (missing(t.text) || !number(t.text, &x)) {
      first_bad = t.line;
      break;
    }
    expected.push_back(x);
  }
  std::istringstream in(text);
  try {
    const std::vector<app::Value> values = app::parse_sample(in, "in");
    if (first_bad != 0) brelvik_fuzz::fail("the reader accepted a token that is not a finite number");
    if (values.size() != expected.size()) brelvik_fuzz::fail("the reader found another number of values");
    for (size_t i = 0; i < values.size(); ++i) {
      if (std::memcmp(&values[i].x, &expected[i], sizeof(double)) != 0) {
        brelvik_fuzz::fail("the reader gave another value than strtod");
      }
      if (values[i].line != tokens[i].line) brelvik_fuzz::fail("the reader gave a wrong line number");
    }
  } catch (const app::DataError &e) {
    const std::string message = e.what();
    if (first_bad != 0) {
      const std::string where = "in:" + std::to_string(first_bad) + ": ";
      if (message.compare(0, where.size(), where) != 0) {
        brelvik_fuzz::fail("the error does not name the line of the first bad token");
      }
    } else if (!expected.empty() || message != "in: no numbers in the input") {
      brelvik_fuzz::fail("the reader refused a file of numbers");
    }
    for (unsigned char c : message) {
      if (c < 0x20 || c == 0x7f) brelvik_fuzz::fail("an error message carries a control character");
    }
  }
}

void check_cdf(const std::string &name) {
  try {
    const app::Cdf cdf = app::Cdf::parse(name);
    for (double x : {-DBL_MAX, -1e10, -1.0, -DBL_TRUE_MIN, 0.0, 0.3, 0.5, 1.0, 2.0, 1e10, DBL_MAX}) {
      const double p = cdf(x);
      if (!(p >= 0 && p <= 1)) brelvik_fuzz::fail("a distribution function left [0, 1]");
      (void)cdf.in_support(x);
    }
  } catch (const app::UsageError &) {
  }
}

void check_real(const std::string &text) {
  try {
    if (!std::isfinite(app::parse_real(text, "--x"))) brelvik_fuzz::fail("parse_real gave a non-finite value");
  } catch (const app::UsageError &) {
  }
}

void check_int(const std::string &text) {
  try {
    const int v = app::parse_int(text, "--n");
    if (std::strtol(text.c_str(), nullptr, 10) != v) brelvik_fuzz::fail("parse_int differs from strtol");
  } catch (const app::UsageError &) {
  }
}

void check_format(const std::string &name) {
  try {
    const app::Format format = app::parse_format(name);
    (void)app::format_number(0.5, format);
  } catch (const app::UsageError &) {
  }
}

void check_command_line(const std::string &bytes) {
  std::vector<std::string> args;
  size_t at = 0;
  while (at <= bytes.size() && args.size() < kMaxArgs) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    args.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  try {
    const app::Options opts(args, kValued, kFlags);
    if (opts.positional().size() > args.size()) brelvik_fuzz::fail("more positional arguments than arguments");
    for (const std::string &name : kValued) {
      if (!opts.has(name)) continue;
      const std::vector<std::string> values = opts.list(name);
      if (values.empty()) brelvik_fuzz::fail("an option given has no value");
      for (const std::string &v : values) {
        if (name == "n") {
          check_int(v);
        } else {
          check_real(v);
        }
      }
    }
    check_cdf(opts.last("cdf", "uniform"));
    check_format(opts.last("format", "text"));
    for (const std::string &p : opts.positional()) check_real(p);
  } catch (const app::UsageError &) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const int kind = data.ConsumeIntegralInRange<int>(0, 2);
  if (kind == 0) {
    check_sample(data.ConsumeRemainingBytesAsString());
  } else if (kind == 1) {
    check_command_line(data.ConsumeRemainingBytesAsString());
  } else {
    check_cdf(data.ConsumeRandomLengthString(200));
    check_format(data.ConsumeRandomLengthString(20));
    check_real(data.ConsumeRandomLengthString(60));
    check_int(data.ConsumeRemainingBytesAsString());
  }
  return 0;
}
