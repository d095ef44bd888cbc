// The rows of the golden fixture (golden.txt): every exported routine on a large table of inputs,
// ordinary and bad, with what each call returned, wrote and said, recorded from a build whose
// results are the reference. golden_test.cpp recomputes every row and compares the text, which
// is exact: extended reals as %La, doubles as %a (both give every bit; any NaN is "nan"), the
// cells of an output array ('.' for a cell the call did not touch) and the number of message
// lines on stderr. golden_generate.cpp writes the file from the same rows.
//
// A row's key names the routine and its inputs (shortest decimals that read back to the same
// bits), so a row that the two programs enumerate differently shows as a key mismatch. Long
// bands are recorded by their two ends, their middle entry and a 64-bit FNV-1a digest of all
// their bytes, which changes with any bit of any entry.
//
// The inputs are built from exact constants and one fixed integer generator (SplitMix64), never
// from the standard library's distributions, whose output is not specified.
#ifndef BRELVIK_TESTS_INTERFACE_GOLDEN_ROWS_HPP
#define BRELVIK_TESTS_INTERFACE_GOLDEN_ROWS_HPP

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "bits_and_bands.hpp"
#include "brelvik.h"

namespace brelvik_golden {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();

// ---------------------------------------------------------------------------------------------
// Text of values and keys

inline std::string hex_of(long double v) {
  if (std::isnan(v)) return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%La", v);
  return text;
}

inline std::string hex_of(double v) {
  if (std::isnan(v)) return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

inline std::string short_of(double v);

// The shortest %g text that reads back to the same value (NaN, infinities and -0 included):
// the double's text for a value that is a double, the extended one with an L after it otherwise.
inline std::string short_of(long double v) {
  if (std::isnan(v)) return "nan";
  if (static_cast<long double>(static_cast<double>(v)) == v) return short_of(static_cast<double>(v));
  char text[64];
  for (int digits = 1; digits <= 21; ++digits) {
    std::snprintf(text, sizeof text, "%.*Lg", digits, v);
    if (brelvik_test::SameBits(std::strtold(text, nullptr), v)) break;
  }
  return std::string(text) + "L";
}

inline std::string short_of(double v) {
  if (std::isnan(v)) return "nan";
  char text[64];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (brelvik_test::SameBits(std::strtod(text, nullptr), v)) break;
  }
  return text;
}

inline std::string short_of(int v) { return std::to_string(v); }

// "name(a,b,c)" from the inputs of a call.
template <typename... Args>
std::string key(const char *name, Args... args) {
  std::string text = std::string(name) + "(";
  bool first = true;
  ((text += (first ? "" : ",") + short_of(args), first = false), ...);
  return text + ")";
}

inline uint64_t fnv1a(const void *bytes, size_t count, uint64_t h = 0xcbf29ce484222325u) {
  const auto *p = static_cast<const unsigned char *>(bytes);
  for (size_t i = 0; i < count; ++i) h = (h ^ p[i]) * 0x100000001b3u;
  return h;
}

inline std::string digest_text(uint64_t h) {
  char text[24];
  std::snprintf(text, sizeof text, "h%016llx", static_cast<unsigned long long>(h));
  return text;
}

// ---------------------------------------------------------------------------------------------
// What a row records

class Values {
 public:
  void add(long double v) { put(hex_of(v)); }
  void add(double v) { put(hex_of(v)); }
  void add(int v) { put(std::to_string(v)); }
  void add_text(const std::string &text) { put(text); }
  void add_pointer(const void *p) { put(p != nullptr ? "block" : "null"); }
  const std::string &text() const { return text_; }

 private:
  void put(const std::string &v) { text_ += " " + v; }
  std::string text_;
};

// An output array of doubles with a marker in every cell before the call, so that the cells a
// call did not touch show as '.'.
class Output {
 public:
  explicit Output(int cells) : cells_(static_cast<size_t>(cells) + 2, marker()) {}
  double *out() { return cells_.data() + 1; }  // out[-1] is a fence cell too
  bool touched(int i) const { return !brelvik_test::SameBits(cells_[i + 1], marker()); }
  double at(int i) const { return cells_[i + 1]; }
  int size() const { return static_cast<int>(cells_.size()) - 2; }

  // Every cell from -1 to size: '.' or the value.
  void record_all(Values &v) const {
    for (int i = -1; i <= size(); ++i) v.add_text(touched(i) ? hex_of(at(i)) : ".");
  }
  // Cells 1 ... n in full for short bands; otherwise the fences, out[0], out[1], out[n/2],
  // out[n], and a digest of out[1 ... n].
  void record_band(Values &v, int n) const {
    if (n <= 24) return record_all(v);
    for (int i : {-1, 0, 1, n / 2, n, n + 1}) v.add_text(touched(i) ? hex_of(at(i)) : ".");
    v.add_text(digest_text(fnv1a(&cells_[2], sizeof(double) * static_cast<size_t>(n))));
  }

 private:
  static constexpr uint64_t kMarkerBits = 0xc3deadbeef123457u;  // -6.9e18-ish, finite
  static double marker() {
    double m;
    std::memcpy(&m, &kMarkerBits, 8);
    return m;
  }
  std::vector<double> cells_;
};

// Counts the lines written on stderr while it lives (stderr goes to an unnamed temporary file).
class MessageCounter {
 public:
  MessageCounter() {
    std::fflush(stderr);
    saved_ = dup(2);
    file_ = std::tmpfile();
    if (file_ != nullptr) dup2(fileno(file_), 2);
  }
  ~MessageCounter() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    if (file_ != nullptr) std::fclose(file_);
  }
  MessageCounter(const MessageCounter &) = delete;
  MessageCounter &operator=(const MessageCounter &) = delete;

  // Lines written since the previous call.
  int lines_since_last() {
    std::fflush(stderr);
    const off_t end = lseek(2, 0, SEEK_CUR);
    int lines = 0;
    std::vector<char> text(static_cast<size_t>(end - read_));
    if (!text.empty() && pread(2, text.data(), text.size(), read_) == static_cast<ssize_t>(text.size())) {
      for (char c : text) lines += c == '\n';
      if (text.back() != '\n') ++lines;  // a message without its line end still counts
    }
    read_ = end;
    return lines;
  }

 private:
  int saved_ = -1;
  FILE *file_ = nullptr;
  off_t read_ = 0;
};

// Receives the rows of a group in order. `compute` makes the call and records its values; the
// sink counts the messages around it.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void row(const std::string &key, const std::function<void(Values &)> &compute) = 0;
};

// The text of a row after its key: the message count ("-" for none, "m" for one line, "m<k>"
// for k lines) and the values.
inline std::string row_text(int lines, const Values &values) {
  const std::string said = lines == 0 ? "-" : lines == 1 ? "m" : "m" + std::to_string(lines);
  return said + values.text();
}

// ---------------------------------------------------------------------------------------------
// Inputs

// SplitMix64: a fixed sequence of 64-bit integers; doubles in [0, 1) from the top 53 bits.
class SplitMix {
 public:
  explicit SplitMix(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }

 private:
  uint64_t state_;
};

// Indices: both logarithmic limits, both chi-square forms, Hellinger, and points between.
inline const std::vector<double> kIndices = {-3, -1, -0.5, 0, 0.25, 0.5, 0.9, 1, 1.5, 2, 3, 5};
// The indices kept for the largest sample sizes.
inline const std::vector<double> kMainIndices = {-1, 0, 0.5, 1, 2, 3};

// Values of lambda as multiples c / n (in double): the statistic's scale falls like 1 / n, and
// c = 0.5 ... 100 spans p-values from about 1 to far in the tail for every index above.
inline double scaled(double c, int n) { return c / n; }

// Values at the edges of the domains: the bad-input table's, and their neighbours.
inline const std::vector<long double> kEdgeLambdas = {
    kNaN, kInf, -kInf, -1, -1e4000L, -0.0L, 0, LDBL_TRUE_MIN, 1e-300L, 1e300L, 1e3000L,
    1e4000L, 1e4900L, LDBL_MAX};
inline const std::vector<long double> kEdgeIndices = {
    kNaN, kInf, -kInf, 1e6L, -1e6L, 1e-300L, LDBL_TRUE_MIN, 1 + 1e-12L, 1 - 1e-12L, -1e-12L,
    0, 0.5L, 1, 1.5L, 2, 3, 10, 100, -1};
inline const std::vector<int> kEdgeSizes = {INT_MIN, -2, -1, 0, 1, 10, INT_MAX - 1, INT_MAX};

// ---------------------------------------------------------------------------------------------
// Groups

// get_vector, get_vector2, get_ivector, free_vector, free_ivector: whether a block comes back.
inline void vector_rows(Sink &sink) {
  for (int n : {INT_MIN, -3, -1, 0, 1, 10, 1000}) {
    sink.row(key("get_vector", n), [n](Values &v) {
      long double *p = get_vector(n);
      v.add_pointer(p);
      free_vector(p, n);
    });
    sink.row(key("get_vector2", n), [n](Values &v) {
      int unused = 0;
      long double *p = get_vector2(&unused, n);
      v.add_pointer(p);
      v.add(unused);
      std::free(p);
    });
    sink.row(key("get_ivector", n), [n](Values &v) {
      int *p = get_ivector(n);
      v.add_pointer(p);
      free_ivector(p, n);
    });
  }
  sink.row("free_vector(NULL)", [](Values &) {
    free_vector(nullptr, 5);
    free_vector(nullptr, 0);
    free_vector(nullptr, -1);
  });
  sink.row("free_ivector(NULL)", [](Values &) {
    free_ivector(nullptr, 5);
    free_ivector(nullptr, 0);
  });
}

// fnKs and dfnKs on a grid of x, u and s, with two levels for fnKs.
inline void divergence_rows(Sink &sink) {
  const long double xs[] = {0, 1e-300L, 1e-10L, 0.01L, 0.3L, 0.5L, 0.7L, 0.99L, 1 - 1e-10L, 1};
  const long double us[] = {0, 0.01L, 0.25L, 0.5L, 0.8L, 1};
  std::vector<long double> indices(kIndices.begin(), kIndices.end());
  for (long double s : {kNaN, kInf, 1e6L, -1e6L, 1e-300L, 1 + 1e-12L, 1 - 1e-12L, -1e-12L, 10.0L, 100.0L}) {
    indices.push_back(s);
  }
  for (long double s : indices) {
    for (long double u : us) {
      for (long double x : xs) {
        sink.row(key("Ks", x, u, s), [=](Values &v) {
          v.add(fnKs(x, 0, u, s, 0));
          v.add(dfnKs(x, 0, u, s, 0));
        });
      }
    }
  }
  // The level is subtracted, and neither the level (for dfnKs) nor n is read.
  for (long double s : {0.0L, 0.5L, 1.0L, 2.0L}) {
    for (long double level : {1e-300L, 0.05L, 0.25L, 7.0L}) {
      sink.row(key("Ks_level", 0.3L, 0.5L, s, level), [=](Values &v) {
        v.add(fnKs(0.3L, level, 0.5L, s, -7));
        v.add(dfnKs(0.3L, level, 0.5L, s, INT_MAX));
      });
    }
  }
  sink.row(key("fnKs", kNaN, 0.0L, 0.5L, 2.0L), [](Values &v) { v.add(fnKs(kNaN, 0, 0.5L, 2, 0)); });
  sink.row(key("dfnKs", kNaN, 0.0L, 0.5L, 2.0L), [](Values &v) { v.add(dfnKs(kNaN, 0, 0.5L, 2, 0)); });
}

// Root-finder problems that return: x^3 - 2x - 5 and cos x - x (with their derivatives), the
// band boundaries as roots of fnKs, and zbrent's unbracketed sentinel.
inline long double cubic(long double x, long double, long double, long double, int) {
  return (x * x - 2) * x - 5;
}
inline long double dcubic(long double x, long double, long double, long double, int) {
  return 3 * x * x - 2;
}
inline long double cosine(long double x, long double p1, long double, long double, int) {
  return cosl(x) - p1 * x;
}
inline long double dcosine(long double x, long double p1, long double, long double, int) {
  return -sinl(x) - p1;
}
inline long double nan_everywhere(long double, long double, long double, long double, int) {
  return kNaN;
}

inline void root_rows(Sink &sink) {
  for (long double tol : {1e-6L, 1e-12L, 1e-16L, 1e-18L}) {
    sink.row(key("zbrent_cubic", 2.0L, 3.0L, tol), [=](Values &v) { v.add(zbrent(cubic, 0, 0, 0, 0, 2, 3, tol)); });
    sink.row(key("rtsafe_cubic", 2.0L, 3.0L, tol), [=](Values &v) { v.add(rtsafe(cubic, dcubic, 0, 0, 0, 0, 2, 3, tol)); });
    sink.row(key("zbrent_cos", 0.0L, 1.0L, tol), [=](Values &v) { v.add(zbrent(cosine, 1, 0, 0, 0, 0, 1, tol)); });
    sink.row(key("rtsafe_cos", 0.0L, 1.0L, tol), [=](Values &v) { v.add(rtsafe(cosine, dcosine, 1, 0, 0, 0, 0, 1, tol)); });
  }
  // Boundaries: the largest x above u with K_s(u, x) = level, and the smallest below.
  for (double s : kIndices) {
    for (long double level : {1e-4L, 0.05L, 0.5L}) {
      for (long double u : {0.0L, 0.1L, 0.5L, 0.9L}) {
        sink.row(key("zbrent_fnKs_above", level, u, static_cast<long double>(s)), [=](Values &v) {
          v.add(zbrent(fnKs, level, u, s, 0, u, 1, 1e-20L));
        });
        sink.row(key("rtsafe_fnKs_above", level, u, static_cast<long double>(s)), [=](Values &v) {
          const long double hi = fnKs(1, level, u, s, 0);
          // rtsafe ends the process on an unbracketed root: only rows with a sign change run it.
          if (u > 0 && std::isfinite(hi) && hi > 0) {
            v.add(rtsafe(fnKs, dfnKs, level, u, s, 0, u, 1, 1e-16L));
          } else {
            v.add_text("skipped");
          }
        });
      }
    }
  }
  sink.row("zbrent_unbracketed", [](Values &v) { v.add(zbrent(fnKs, 1, 0.5L, 2, 0, 0.5L, 0.6L, 1e-20L)); });
  sink.row("zbrent_NaN_function", [](Values &v) { v.add(zbrent(nan_everywhere, 0, 0, 0, 0, 0, 1, 1e-20L)); });
  sink.row("zbrent_empty_bracket", [](Values &v) { v.add(zbrent(fnKs, 1, 0.5L, 2, 0, 0.6L, 0.6L, 0)); });
  sink.row("rtsafe_root_at_end", [](Values &v) { v.add(rtsafe(fnKs, dfnKs, 0, 0.5L, 2, 0, 0.5L, 0.9L, 1e-16L)); });
}

// Pval, PofS_n, Pval_tail and the two wrappers on one (lambda, s, n).
inline void pval_row(Sink &sink, long double lambda, double s, int n, bool wrappers) {
  sink.row(key("Pval", lambda, s, n), [=](Values &v) { v.add(Pval(lambda, s, n)); });
  sink.row(key("PofS_n", lambda, 0.05L, static_cast<long double>(s), n), [=](Values &v) {
    v.add(PofS_n(lambda, 0.05L, 0, s, n));
  });
  sink.row(key("Pval_tail", lambda, s, n), [=](Values &v) { v.add(Pval_tail(lambda, s, n)); });
  if (!wrappers) return;
  const double stat = static_cast<double>(lambda);
  sink.row(key("Pval_wrapper", stat, s, n), [=](Values &v) {
    Output o(1);
    Pval_wrapper(&stat, &s, &n, o.out());
    o.record_all(v);
  });
  sink.row(key("Pval_tail_wrapper", stat, s, n), [=](Values &v) {
    Output o(1);
    Pval_tail_wrapper(&stat, &s, &n, o.out());
    o.record_all(v);
  });
}

inline void pval_rows(Sink &sink) {
  // The wrappers only round the core routine's result: a few sizes show it.
  for (int n : {1, 2, 3, 5, 7, 10, 25, 50, 100}) {
    const bool wrappers = n == 1 || n == 5 || n == 25 || n == 100;
    for (double s : kIndices) {
      for (double c : {0.5, 2.0, 5.0, 20.0, 100.0}) pval_row(sink, scaled(c, n), s, n, wrappers && c == 5);
      for (long double lambda : {1e-3L, 1.0L}) pval_row(sink, lambda, s, n, wrappers);
    }
  }
  for (int n : {200, 500}) {
    for (double s : kIndices) {
      for (double c : {2.0, 5.0, 20.0}) pval_row(sink, scaled(c, n), s, n, false);
    }
  }
  for (int n : {1000, 2000}) {
    for (double s : kMainIndices) {
      for (double c : {5.0, 20.0}) pval_row(sink, scaled(c, n), s, n, false);
    }
  }
  for (double s : {1.0, 2.0}) {
    const int n = 10000;
    const long double lambda = scaled(5, n);
    sink.row(key("Pval", lambda, s, n), [=](Values &v) { v.add(Pval(lambda, s, n)); });
    sink.row(key("Pval_tail", lambda, s, n), [=](Values &v) { v.add(Pval_tail(lambda, s, n)); });
  }

  // The edges: every edge lambda with every edge index at n = 10, and with a bad and a few
  // ordinary indices at n = 0 and 1; every edge size.
  for (long double lambda : kEdgeLambdas) {
    for (long double s : kEdgeIndices) pval_row(sink, lambda, static_cast<double>(s), 10, false);
    for (long double s : {kNaN, -1.0L, 0.5L, 1.0L, 2.0L, 3.0L}) {
      for (int n : {0, 1}) pval_row(sink, lambda, static_cast<double>(s), n, false);
    }
  }
  for (int n : kEdgeSizes) pval_row(sink, 0.5L, 1, n, true);
  pval_row(sink, 1e4900L, 100, 30, false);
  pval_row(sink, 0.3L, 1, 8, false);
  sink.row(key("PofS_n", 0.3L, 0.05L, 1.0L, 8), [](Values &v) { v.add(PofS_n(0.3L, 0.05L, kNaN, 1, 8)); });
  for (long double alpha : {kNaN, kInf, -kInf, -0.5L, 0.0L, 1.0L, 1.5L}) {
    for (long double lambda : {-1.0L, 0.5L, 1e4000L}) {
      sink.row(key("PofS_n", lambda, alpha, 2.0L, 10), [=](Values &v) { v.add(PofS_n(lambda, alpha, 0, 2, 10)); });
    }
  }
  // The wrappers with NULL addresses and the bad inputs of their core routines.
  const double half = 0.5, one = 1, nan = NAN, inf = INFINITY, minus1 = -1;
  const int ten = 10, minus3 = -3, zero = 0, intmax = INT_MAX;
  using Wrapper = void (*)(const double *, const double *, const int *, double *);
  const std::pair<const char *, Wrapper> wrappers[] = {{"Pval_wrapper", Pval_wrapper},
                                                       {"Pval_tail_wrapper", Pval_tail_wrapper}};
  for (const auto &[name, wrapper] : wrappers) {
    const struct {
      const char *what;
      const double *stat, *s;
      const int *n;
      bool out;
    } calls[] = {{"NULL_stat", nullptr, &one, &ten, true},   {"NULL_s", &half, nullptr, &ten, true},
                 {"NULL_n", &half, &one, nullptr, true},      {"NULL_out", &half, &one, &ten, false},
                 {"stat_NaN", &nan, &one, &ten, true},        {"s_inf", &half, &inf, &ten, true},
                 {"n_negative", &half, &one, &minus3, true},  {"n_INT_MAX", &half, &one, &intmax, true},
                 {"n_zero", &half, &one, &zero, true},        {"stat_negative", &minus1, &one, &ten, true}};
    for (const auto &call : calls) {
      sink.row(std::string(name) + "_" + call.what, [=, wrapper = wrapper](Values &v) {
        Output o(1);
        wrapper(call.stat, call.s, call.n, call.out ? o.out() : nullptr);
        o.record_all(v);
      });
    }
  }
}

// The lower boundaries from the upper ones: a_i = 1 - b_(n+1-i), in extended precision.
inline void band_vectors(const double *out, int n, std::vector<long double> *lower,
                         std::vector<long double> *upper) {
  lower->assign(static_cast<size_t>(n) + 1, 0);
  upper->assign(static_cast<size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    (*upper)[i] = out[i];
    (*lower)[i] = 1 - static_cast<long double>(out[n + 1 - i]);
  }
}

// Bands, and cover_prob on the band and its mirror: the coverage that the band implies.
inline void band_row(Sink &sink, long double lambda, long double s, int n) {
  sink.row(key("Bands", lambda, s, n), [=](Values &v) {
    Output o(n + 1);
    Bands(lambda, s, n, o.out());
    bool complete = n >= 1;
    for (int i = 1; i <= n; ++i) complete = complete && o.touched(i);
    if (complete) {
      std::vector<long double> lower, upper;
      band_vectors(o.out(), n, &lower, &upper);
      v.add(cover_prob(n, lower.data(), upper.data(), lambda));
    } else {
      v.add_text("no_band");
    }
    o.record_band(v, n);
  });
}

inline void band_rows(Sink &sink) {
  for (int n : {1, 2, 3, 5, 10, 20}) {
    for (double s : kIndices) {
      for (double c : {0.5, 2.0, 5.0, 20.0, 100.0}) band_row(sink, scaled(c, n), s, n);
    }
  }
  for (int n : {50, 100, 500, 1000}) {
    for (double s : kIndices) {
      for (double c : {2.0, 5.0, 20.0}) band_row(sink, scaled(c, n), s, n);
    }
  }
  for (double s : kMainIndices) band_row(sink, scaled(5, 2000), s, 2000);
  for (long double lambda : kEdgeLambdas) {
    for (long double s : {kNaN, kInf, -kInf, 1e6L, -1e6L, 1e-300L, 1 + 1e-12L, 1 - 1e-12L, 0.0L,
                          0.5L, 1.0L, 1.5L, 2.0L, 3.0L, -1.0L}) {
      band_row(sink, lambda, s, 10);
    }
  }
  for (int n : {INT_MIN, -1, 0, INT_MAX - 1, INT_MAX}) {
    sink.row(key("Bands", 0.5L, 1.0L, n), [=](Values &v) {
      Output o(12);
      Bands(0.5L, 1, n, o.out());
      o.record_all(v);
    });
  }
  band_row(sink, 1e4000L, 2, 64);
  sink.row("Bands_out_NULL", [](Values &) { Bands(0.5L, 1, 10, nullptr); });

  // Bands_wrapper: the same band, and nothing for a NULL address.
  for (int n : {-3, 0, 1, 5, 10}) {
    for (double s : {-1.0, 0.5, 1.0, 2.0}) {
      for (double lambda : {0.05, 0.5, double{NAN}}) {
        sink.row(key("Bands_wrapper", lambda, s, n), [=](Values &v) {
          Output o(12);
          Bands_wrapper(&lambda, &s, &n, o.out());
          o.record_all(v);
        });
      }
    }
  }
  const double half = 0.5, one = 1;
  const int ten = 10;
  sink.row("Bands_wrapper_NULL_lambda", [&](Values &v) { Output o(12); Bands_wrapper(nullptr, &one, &ten, o.out()); o.record_all(v); });
  sink.row("Bands_wrapper_NULL_s", [&](Values &v) { Output o(12); Bands_wrapper(&half, nullptr, &ten, o.out()); o.record_all(v); });
  sink.row("Bands_wrapper_NULL_n", [&](Values &v) { Output o(12); Bands_wrapper(&half, &one, nullptr, o.out()); o.record_all(v); });
  sink.row("Bands_wrapper_NULL_out", [&](Values &) { Bands_wrapper(&half, &one, &ten, nullptr); });
}

// cover_prob on vectors that are not bands: random nondecreasing pairs, and bad vectors.
inline void cover_rows(Sink &sink) {
  SplitMix random(0x636f766572ull);
  for (int n : {1, 2, 3, 5, 10, 30, 100, 300}) {
    for (int sample = 0; sample < 4; ++sample) {
      // Sorted uniforms as the upper vector; the lower one below it by a random fraction.
      std::vector<long double> upper(static_cast<size_t>(n) + 1, 0), lower = upper;
      std::vector<double> u(static_cast<size_t>(n));
      for (double &x : u) x = random.uniform();
      std::sort(u.begin(), u.end());
      const long double width = 0.5L + random.uniform();
      for (int i = 1; i <= n; ++i) {
        upper[i] = std::fmin(1.0, u[i - 1] + width / std::sqrt(static_cast<double>(n)));
        lower[i] = std::fmax(0.0, static_cast<double>(u[i - 1] - width / std::sqrt(static_cast<double>(n))));
      }
      sink.row(key("cover_prob_random", n, sample), [=](Values &v) {
        v.add(cover_prob(n, lower.data(), upper.data(), 0.5L));
      });
    }
  }
  const auto constant = [](int n, long double lo, long double hi, long double lambda) {
    std::vector<long double> lower(static_cast<size_t>(n) + 1, lo), upper(static_cast<size_t>(n) + 1, hi);
    return cover_prob(n, lower.data(), upper.data(), lambda);
  };
  const long double values[] = {kNaN, -kInf, -LDBL_TRUE_MIN, 0, 0.25L, 0.5L, 1, 1 + LDBL_EPSILON, kInf};
  for (long double lo : values) {
    for (long double hi : values) {
      for (int n : {1, 4}) {
        sink.row(key("cover_prob_constant", n, lo, hi), [=](Values &v) { v.add(constant(n, lo, hi, 0.5L)); });
      }
    }
  }
  sink.row("cover_prob_lambda_NaN", [=](Values &v) { v.add(constant(3, 0, 1, kNaN)); });
  sink.row("cover_prob_n_negative", [](Values &v) { v.add(cover_prob(-1, nullptr, nullptr, 0)); });
  sink.row("cover_prob_n_INT_MIN", [](Values &v) { v.add(cover_prob(INT_MIN, nullptr, nullptr, 0)); });
  sink.row("cover_prob_n_zero", [](Values &v) { v.add(cover_prob(0, nullptr, nullptr, kNaN)); });
  sink.row("cover_prob_NULL_vectors", [](Values &v) { v.add(cover_prob(3, nullptr, nullptr, 0)); });
  sink.row("cover_prob_NULL_lower", [](Values &v) {
    std::vector<long double> upper(4, 1);
    v.add(cover_prob(3, nullptr, upper.data(), 0));
  });
  sink.row("cover_prob_unsorted", [](Values &v) {
    std::vector<long double> lower{0, 0, 0.5L, 0.2L}, upper{0, 0.6L, 0.9L, 1};
    v.add(cover_prob(3, lower.data(), upper.data(), 0));
  });
  sink.row("cover_prob_unsorted_upper", [](Values &v) {
    std::vector<long double> lower{0, 0, 0.1L, 0.2L}, upper{0, 0.9L, 0.6L, 1};
    v.add(cover_prob(3, lower.data(), upper.data(), 0));
  });
  sink.row("cover_prob_n_INT_MAX", [](Values &v) {
    std::vector<long double> lower(2, kNaN), upper(2, 1);
    v.add(cover_prob(INT_MAX, lower.data(), upper.data(), 0));
  });
}

// The quantile searches and their starting values. A trace records the progress calls of
// Quant_monitored: their number, the first and the last, and a digest of them all.
struct Trace {
  int calls = 0;
  uint64_t hash = 0xcbf29ce484222325u;
  int first_stage = 0, first_size = 0, last_stage = 0, last_size = 0;
  static void step(void *ctx, int stage, int size) {
    auto *t = static_cast<Trace *>(ctx);
    if (t->calls++ == 0) t->first_stage = stage, t->first_size = size;
    t->last_stage = stage;
    t->last_size = size;
    const int pair[2] = {stage, size};
    t->hash = fnv1a(pair, sizeof pair, t->hash);
  }
  void record(Values &v) const {
    v.add(calls);
    v.add_text(std::to_string(first_stage) + ":" + std::to_string(first_size) + "," +
               std::to_string(last_stage) + ":" + std::to_string(last_size));
    v.add_text(digest_text(hash));
  }
};

inline void quant_row(Sink &sink, long double alpha, long double s, int n) {
  sink.row(key("Quant", alpha, s, n), [=](Values &v) { v.add(Quant(alpha, s, n)); });
}

inline void monitored_row(Sink &sink, long double alpha, long double s, int n) {
  sink.row(key("Quant_monitored", alpha, s, n), [=](Values &v) {
    Trace trace;
    v.add(Quant_monitored(alpha, s, n, Trace::step, &trace));
    trace.record(v);
  });
}

inline void quantile_rows(Sink &sink) {
  std::vector<long double> indices(kIndices.begin(), kIndices.end());
  for (long double s : {kNaN, kInf, -kInf, 1e6L, -1e6L, 1e-300L, 1 + 1e-12L, 1 - 1e-12L, 10.0L, 100.0L}) {
    indices.push_back(s);
  }
  for (long double s : indices) {
    sink.row(key("N_start", s), [=](Values &v) { v.add(N_start(s)); });
    for (long double alpha : {kNaN, -0.05L, 0.0L, 1e-300L, 1e-8L, 1e-4L, 0.01L, 0.05L, 0.2L, 0.5L, 0.9L, 1 - 1e-12L, 1.0L, 1.5L}) {
      sink.row(key("Lambda_start", s, alpha), [=](Values &v) { v.add(Lambda_start(s, alpha)); });
    }
  }
  const long double main_indices[] = {-1, 0, 0.5L, 1, 1.5L, 2, 3};
  for (long double s : main_indices) {
    for (long double alpha : {0.2L, 0.05L, 0.01L, 1e-4L}) {
      for (int n : {1, 2, 3, 4, 5, 8, 12, 16, 30}) quant_row(sink, alpha, s, n);
    }
  }
  for (long double s : {-1.0L, 0.0L, 0.5L, 1.0L, 2.0L, 3.0L}) {
    for (int n : {100, 250, 700}) quant_row(sink, 0.05L, s, n);
  }
  quant_row(sink, 0.05L, 1, 1000);
  quant_row(sink, 0.05L, 2, 1500);
  // Quant_orig starts at n = 1000 from the quantile of the first size: for s = 1 that start is
  // so far off that one solve takes seconds, so the rows keep to other indices.
  for (const auto &[alpha, s, n] : {std::tuple{0.05L, 0.5L, 1000}, {0.05L, 0.5L, 1002},
                                    {0.01L, 0.5L, 1000}, {0.05L, 2.0L, 1000}}) {
    sink.row(key("Quant_orig", alpha, s, n), [=](Values &v) { v.add(Quant_orig(alpha, s, n)); });
  }
  for (long double s : {0.5L, 2.0L}) {
    for (int n : {1, 2, 5, 30, 250, 700}) monitored_row(sink, 0.05L, s, n);
  }
  monitored_row(sink, 0.05L, 1, 1500);
  sink.row(key("Quant_monitored_NULL", 0.05L, 2.0L, 6), [](Values &v) { v.add(Quant_monitored(0.05L, 2, 6, nullptr, nullptr)); });

  // The edges: bad levels, indices and sizes, and searches that fail.
  for (long double alpha : {kNaN, kInf, -kInf, -0.05L, 0.0L, 1.0L, 1.5L, 1e-300L, 1 - 1e-12L}) {
    for (long double s : {1.0L, 0.5L}) {
      quant_row(sink, alpha, s, 5);
      monitored_row(sink, alpha, s, 5);
    }
  }
  for (long double s : {kNaN, kInf, -kInf, 1e6L, -1e6L, 1e-300L, 1 + 1e-12L, 1 - 1e-12L, -1e-12L, 100.0L}) {
    quant_row(sink, 0.05L, s, 5);
    monitored_row(sink, 0.05L, s, 5);
  }
  for (int n : {INT_MIN, -1, 0, 1, 2, INT_MAX}) {
    for (long double s : {1.0L, 0.5L}) {
      quant_row(sink, 0.05L, s, n);
      monitored_row(sink, 0.05L, s, n);
    }
  }
  for (int n : {INT_MIN, -1, 0, 999, INT_MAX}) {
    sink.row(key("Quant_orig", 0.05L, 1.0L, n), [=](Values &v) { v.add(Quant_orig(0.05L, 1, n)); });
  }
  sink.row(key("Quant_orig", kNaN, 1.0L, 1000), [](Values &v) { v.add(Quant_orig(kNaN, 1, 1000)); });
  sink.row(key("Quant_orig", 0.05L, -kInf, 1000), [](Values &v) { v.add(Quant_orig(0.05L, -kInf, 1000)); });
  sink.row(key("Quant_orig", 1.5L, 1.0L, 1000), [](Values &v) { v.add(Quant_orig(1.5L, 1, 1000)); });

  // Quant_wrapper: Quant rounded to double; nothing for a NULL address.
  for (double alpha : {0.05, 0.01, double{NAN}}) {
    for (double s : {-1.0, 0.5, 1.0, 2.0}) {
      for (int n : {-1, 1, 3, 10, INT_MAX}) {
        sink.row(key("Quant_wrapper", alpha, s, n), [=](Values &v) {
          Output o(1);
          Quant_wrapper(&alpha, &s, &n, o.out());
          o.record_all(v);
        });
      }
    }
  }
  const double a05 = 0.05, one = 1;
  const int ten = 10;
  sink.row("Quant_wrapper_NULL_alpha", [&](Values &v) { Output o(1); Quant_wrapper(nullptr, &one, &ten, o.out()); o.record_all(v); });
  sink.row("Quant_wrapper_NULL_s", [&](Values &v) { Output o(1); Quant_wrapper(&a05, nullptr, &ten, o.out()); o.record_all(v); });
  sink.row("Quant_wrapper_NULL_n", [&](Values &v) { Output o(1); Quant_wrapper(&a05, &one, nullptr, o.out()); o.record_all(v); });
  sink.row("Quant_wrapper_NULL_out", [&](Values &) { Quant_wrapper(&a05, &one, &ten, nullptr); });
}

// Stat and Stat_wrapper on random samples and on the samples at the edges of the definition.
inline void stat_row(Sink &sink, const std::string &name, const std::vector<double> &u, long double s) {
  const int n = static_cast<int>(u.size());
  sink.row(name + "(" + short_of(s) + ")", [=](Values &v) {
    v.add(Stat(u.data(), s, n));
    Output o(1);
    const double sd = static_cast<double>(s);
    Stat_wrapper(u.data(), &sd, &n, o.out());
    o.record_all(v);
  });
}

inline void stat_rows(Sink &sink) {
  SplitMix random(0x5374617473ull);
  std::vector<long double> indices(kIndices.begin(), kIndices.end());
  for (long double s : {1e-300L, 1 + 1e-12L, 1 - 1e-12L, -1e-12L, 10.0L, 100.0L}) indices.push_back(s);
  for (int n : {1, 2, 3, 5, 10, 30, 100, 1000}) {
    for (int sample = 0; sample < 3; ++sample) {
      std::vector<double> u(static_cast<size_t>(n));
      for (double &x : u) x = random.uniform();
      const std::string name = "Stat_random_" + std::to_string(n) + "_" + std::to_string(sample);
      for (long double s : indices) stat_row(sink, name, u, s);
    }
  }
  // Samples far from uniform: clustered near 0, near 1, and on a coarse grid with ties.
  {
    std::vector<double> low(50), high(50), grid(60);
    for (double &x : low) x = random.uniform() * random.uniform() * 1e-3;
    for (double &x : high) x = 1 - random.uniform() * 1e-6;
    for (double &x : grid) x = std::floor(random.uniform() * 8) / 8 + 1.0 / 16;
    for (long double s : indices) {
      stat_row(sink, "Stat_near_0", low, s);
      stat_row(sink, "Stat_near_1", high, s);
      stat_row(sink, "Stat_ties", grid, s);
    }
  }
  const struct {
    const char *name;
    std::vector<double> u;
  } edges[] = {{"Stat_sample", {0.12, 0.57, 0.33, 0.91, 0.05}},
               {"Stat_with_NaN", {0.2, NAN, 0.4}},
               {"Stat_above_1", {0.2, 1 + DBL_EPSILON}},
               {"Stat_below_0", {0.5, -DBL_TRUE_MIN}},
               {"Stat_with_inf", {0.5, INFINITY}},
               {"Stat_with_minus_inf", {-INFINITY, 0.5}},
               {"Stat_with_zero", {0, 0.5}},
               {"Stat_with_minus_zero", {-0.0, 0.5}},
               {"Stat_with_one", {0.5, 1}},
               {"Stat_zero_half_one", {1, 0, 0.5}},
               {"Stat_tied_pairs", {0.7, 0.3, 0.3, 0.7}},
               {"Stat_all_equal", {0.4, 0.4, 0.4}},
               {"Stat_half", {0.5}},
               {"Stat_tiny_value", {DBL_TRUE_MIN, 0.5}}};
  for (const auto &edge : edges) {
    for (long double s : kEdgeIndices) stat_row(sink, edge.name, edge.u, s);
    stat_row(sink, edge.name, edge.u, LDBL_MAX);
  }
  const double sample[] = {0.12, 0.57, 0.33, 0.91, 0.05};
  for (int n : {INT_MIN, -1, 0}) {
    sink.row(key("Stat_n", n), [=](Values &v) {
      v.add(Stat(sample, 1, n));
      Output o(1);
      const double s = 1;
      Stat_wrapper(sample, &s, &n, o.out());
      o.record_all(v);
    });
  }
  sink.row("Stat_NULL", [](Values &v) { v.add(Stat(nullptr, 1, 3)); });
  sink.row("Stat_NULL_n_zero", [](Values &v) { v.add(Stat(nullptr, 1, 0)); });
  sink.row("Stat_n_INT_MAX_NaN_first", [](Values &v) {
    std::vector<double> u{NAN};
    v.add(Stat(u.data(), 1, INT_MAX));
  });
  sink.row("Stat_n_INT_MAX_less_1_outside_second", [](Values &v) {
    std::vector<double> u{0.5, 2.0};
    v.add(Stat(u.data(), 1, INT_MAX - 1));
  });
  const double one = 1;
  const int five = 5;
  sink.row("Stat_wrapper_NULL_u", [&](Values &v) { Output o(1); Stat_wrapper(nullptr, &one, &five, o.out()); o.record_all(v); });
  sink.row("Stat_wrapper_NULL_s", [&](Values &v) { Output o(1); Stat_wrapper(sample, nullptr, &five, o.out()); o.record_all(v); });
  sink.row("Stat_wrapper_NULL_n", [&](Values &v) { Output o(1); Stat_wrapper(sample, &one, nullptr, o.out()); o.record_all(v); });
  sink.row("Stat_wrapper_NULL_out", [&](Values &) { Stat_wrapper(sample, &one, &five, nullptr); });
}

// The groups, in the order of the file.
struct Group {
  const char *name;
  void (*rows)(Sink &);
};

inline const Group kGroups[] = {
    {"vectors", vector_rows},    {"divergence", divergence_rows}, {"roots", root_rows},
    {"pval", pval_rows},         {"bands", band_rows},            {"cover_prob", cover_rows},
    {"quantile", quantile_rows}, {"statistic", stat_rows},
};

}  // namespace brelvik_golden

#endif  // BRELVIK_TESTS_INTERFACE_GOLDEN_ROWS_HPP
