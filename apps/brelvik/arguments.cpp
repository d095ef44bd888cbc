/*
 * Turns option texts into checked numbers, throwing UsageError when a text is wrong in itself and
 * DataError when a range does not fit a given sample size. A range is handled in two steps. First
 * form parses it without knowing n, keeping each end as a number, a fraction or the value 0 for
 * the default; then range_for resolves both ends for one n, so one Form serves samples of
 * different sizes. The two steps rely on 0 never being an end that the user can write.
 */
#include "arguments.hpp"

#include <sched.h>

#include <algorithm>
#include <cmath>

#include "brelvik.h"
#include "table.hpp"

namespace app {

std::vector<double> reals(const std::vector<std::string> &texts, const std::string &what) {
  std::vector<double> out;
  for (const std::string &t : texts) out.push_back(parse_real(t, what));
  return out;
}

std::vector<double> indices(const Options &opts, bool required) {
  if (!opts.has("s")) {
    if (required) throw UsageError("--s is required");
    return {1.0};
  }
  return reals(opts.list("s"), "--s");
}

std::vector<int> sizes(const Options &opts) {
  if (!opts.has("n")) throw UsageError("--n is required");
  std::vector<int> out;
  for (const std::string &t : opts.list("n")) {
    const int n = parse_int(t, "--n");
    if (n < 1) throw UsageError("--n " + t + ": a sample size is at least 1");
    out.push_back(n);
  }
  return out;
}

double level(const std::string &text) {
  const double alpha = parse_real(text, "--alpha");
  // The test is negated so that a NaN would fail it too; both 0 and 1 are refused.
  if (!(alpha > 0 && alpha < 1)) throw UsageError("--alpha " + text + " is not in (0, 1)");
  return alpha;
}

void check_quantile_size(double s, int n) {
  const int smallest = N_start(s) - 1;
  if (n < smallest) {
    throw UsageError("--n " + std::to_string(n) + ": a quantile for s=" + text_of(s) +
                     " needs n >= " + std::to_string(smallest));
  }
}

// A default end would give 0 here, so range_for replaces defaults before it calls this. With F =
// 0.5 and n = 5 the result is floor(2.5) = 2; with F = 0.1 it is floor(0.5) = 0, raised to 1.
int RangeEnd::at(int n) const {
  if (kind == Kind::kNumber) return static_cast<int>(value);
  // floor(F n) in doubles: F n is exact for the fractions people write (0.5, 0.25) and n below
  // 2^52, and the floor of a product within an ulp of an integer is decided by that product.
  return std::max(1, static_cast<int>(std::floor(value * n)));
}

namespace {

RangeEnd range_end(const std::string &text, const std::string &whole, bool is_last) {
  RangeEnd end;
  const std::string bad = "--range '" + whole + "': ";
  if (text.empty()) return end;  // the default end: 1 or n
  // This has to come before the test for a trailing n, which would otherwise take "n" for a
  // fraction with no digits.
  if (text == "n") {
    if (!is_last) throw UsageError(bad + "FIRST is a number or a fraction of n such as 0.5n");
    return end;  // last = n
  }
  if (text.back() == 'n') {
    const std::string f = text.substr(0, text.size() - 1);
    double x;
    try {
      x = parse_real(f, "--range");
    } catch (const UsageError &) {
      throw UsageError(bad + "'" + text + "' is not a number, n, or a fraction such as 0.5n");
    }
    // Refusing a fraction of 0 keeps the value 0 free to mark a default end.
    if (!(x > 0 && x <= 1)) throw UsageError(bad + "the fraction in '" + text + "' is not in (0, 1]");
    end.kind = RangeEnd::Kind::kFraction;
    end.value = x;
    return end;
  }
  int k;
  try {
    k = parse_int(text, "--range");
  } catch (const UsageError &) {
    throw UsageError(bad + "'" + text + "' is not a number, n, or a fraction such as 0.5n");
  }
  if (k < 1) throw UsageError(bad + "order statistics are numbered from 1");
  end.value = k;
  return end;
}

}  // namespace

Form form(const Options &opts) {
  Form f;
  const std::string alternative = opts.last("alternative", "two-sided");
  if (alternative == "two-sided") {
    f.side = BRELVIK_TWO_SIDED;
  } else if (alternative == "greater") {
    f.side = BRELVIK_HIGH;
  } else if (alternative == "less") {
    f.side = BRELVIK_LOW;
  } else {
    throw UsageError("--alternative '" + alternative + "' is not one of two-sided, greater, less");
  }
  if (opts.has("range")) {
    f.restricted = true;
    f.range_text = opts.last("range");
    // The split is at the first colon, so a further colon stays in the text of LAST.
    const size_t colon = f.range_text.find(':');
    if (colon == std::string::npos) {
      throw UsageError("--range '" + f.range_text + "' is not FIRST:LAST (e.g. 1:0.5n)");
    }
    f.first = range_end(f.range_text.substr(0, colon), f.range_text, false);
    f.last = range_end(f.range_text.substr(colon + 1), f.range_text, true);
    // Only two plain numbers can be compared before n is known: 5:3 fails here, while 0.5n:3
    // passes and fails in range_for at n = 10, where it becomes 5:3. A last value of 0 means n,
    // not a number below FIRST.
    if (f.first.kind == RangeEnd::Kind::kNumber && f.last.kind == RangeEnd::Kind::kNumber &&
        f.last.value != 0 && f.first.value > f.last.value) {
      throw UsageError("--range '" + f.range_text + "': FIRST is above LAST");
    }
  }
  return f;
}

void Form::range_for(int n, const std::string &what, int *first_out, int *last_out) const {
  *first_out = 0;
  *last_out = 0;
  if (!restricted) return;
  const int a = first.value == 0 ? 1 : first.at(n);
  const int b = last.value == 0 ? n : last.at(n);
  // For n of at least 1 only a plain number can exceed n, since F is at most 1.
  if (b > n) {
    throw DataError(what + ": --range " + range_text + " needs n >= " + std::to_string(b) +
                    ", the sample has " + std::to_string(n));
  }
  // This also catches a FIRST beyond the sample, because b is at most n by now: "20:" at n = 10
  // gives 20:10.
  if (a > b) {
    throw DataError(what + ": --range " + range_text + " is empty for n = " + std::to_string(n) +
                    " (" + std::to_string(a) + ":" + std::to_string(b) + ")");
  }
  *first_out = a;
  *last_out = b;
}

std::string Form::describe(int n) const {
  std::string out = side == 0 ? "two-sided"
                    : side > 0 ? "one-sided, greater (F\u2099 above F\u2080)"
                               : "one-sided, less (F\u2099 below F\u2080)";
  if (restricted) {
    int a = 0, b = 0;
    // Throws DataError with no name in front if the range does not fit n, so callers do better to
    // run range_for with a proper name first.
    range_for(n, "", &a, &b);
    out += ", order statistics " + std::to_string(a) + " to " + std::to_string(b);
  }
  return out;
}

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // If the mask cannot be read, the answer falls back to one core.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int threads(const Options &opts) {
  const int t = parse_int(opts.last("threads", "0"), "--threads");
  if (t < 0) throw UsageError("--threads " + opts.last("threads") + " is negative");
  return t == 0 ? available_cores() : t;
}

std::string text_of(double x) { return format_number(x, Format::kText); }

}  // namespace app
