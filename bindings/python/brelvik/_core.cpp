// The compiled core of the Python package: the brelvik library's routines over numpy arrays.
// The library's sources are compiled into this extension module with the library's own
// floating-point flags (setup.py), so its results are the C library's, bit for bit; its
// routines are hidden, and the module exports only its initialisation.
//
// Every loop runs with the GIL released, on copies of the inputs that it owns. A refusal of
// the library stops nothing: the loop goes on with the other items, keeps the first refusal's
// message (brelvik_last_message, on the calling thread, which is quiet), and raises ValueError
// with it once the GIL is held again.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "brelvik.h"

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Ints = py::array_t<int, py::array::c_style | py::array::forcecast>;

// The first refusal of a loop: its item and the library's message.
struct Refusal {
  long long item = -1;
  std::string message;

  void note(long long k, const char *routine) {
    if (item >= 0) return;
    item = k;
    message = brelvik_last_message();
    if (message.empty()) message = std::string("brelvik: ") + routine + ": the call was refused";
  }
  void raise_if_any() const {
    if (item >= 0) throw py::value_error(message);
  }
};

std::vector<double> copy(const Doubles &a) { return std::vector<double>(a.data(), a.data() + a.size()); }
std::vector<int> copy(const Ints &a) { return std::vector<int>(a.data(), a.data() + a.size()); }

Doubles result(const std::vector<double> &values) {
  Doubles out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

// The library's batch routine brelvik_pvalues: out[k] = brelvik_pvalue(lambda[k], s[k], n[k],
// side, first, last) rounded to double, the items spread over `threads` threads (0: every
// core), NaN for a refused item while the others are still computed. The batch keeps one line
// per refused item, "item k: " and the single call's own line (brelvik_messages); the first
// one, without that prefix, is the ValueError's message, as every other function of the
// module gives the single call's.
int batch_pvalues(int count, const double *lambda, const double *s, const int *n, int side,
                  int first, int last, int threads, double *out, Refusal *refusal) {
  const int status = brelvik_pvalues(count, lambda, s, n, side, first, last, threads, out);
  if (status != 0) {
    const std::string lines = brelvik_messages();
    const std::string line = lines.substr(0, lines.find('\n'));
    const size_t colon = line.rfind("item ", 0) == 0 ? line.find(": ") : std::string::npos;
    long long item = 0;
    while (item < count && !std::isnan(out[item])) ++item;
    refusal->item = item;
    refusal->message = colon != std::string::npos ? line.substr(colon + 2) : line;
    if (refusal->message.empty()) refusal->message = "brelvik: brelvik_pvalues: the call was refused";
  }
  return status;
}

// P(S >= lambda) for each item. An infinite lambda is above every value of S: 0.
Doubles pvalues(const Doubles &lambda, const Ints &n, const Doubles &s, int side, int first,
                int last, int threads) {
  std::vector<double> x = copy(lambda), index = copy(s), out(x.size());
  std::vector<int> size = copy(n);
  Refusal refusal;
  {
    py::gil_scoped_release released;
    brelvik_quiet(1);
    batch_pvalues(static_cast<int>(x.size()), x.data(), index.data(), size.data(), side, first,
                  last, threads, out.data(), &refusal);
  }
  refusal.raise_if_any();
  return result(out);
}

// log P(S >= lambda), formed from the extended p-value, so that it stays finite where p is
// far below the double range (down to about 1e-4900).
Doubles log_pvalues(const Doubles &lambda, const Ints &n, const Doubles &s, int side, int first,
                    int last) {
  std::vector<double> x = copy(lambda), index = copy(s), out(x.size());
  std::vector<int> size = copy(n);
  Refusal refusal;
  {
    py::gil_scoped_release released;
    brelvik_quiet(1);
    for (size_t k = 0; k < x.size(); ++k) {
      const long double p = brelvik_pvalue(x[k], index[k], size[k], side, first, last);
      if (std::isnan(p)) refusal.note(static_cast<long long>(k), "brelvik_pvalue");
      out[k] = static_cast<double>(logl(p));
    }
  }
  refusal.raise_if_any();
  return result(out);
}

// The quantile of each level; log_alpha says that the levels are given as logarithms, so that
// levels below the double range can be asked for.
Doubles quantiles(const Doubles &alpha, const Ints &n, const Doubles &s, int side, int first,
                  int last, bool log_alpha) {
  std::vector<double> level = copy(alpha), index = copy(s), out(level.size());
  std::vector<int> size = copy(n);
  Refusal refusal;
  {
    py::gil_scoped_release released;
    brelvik_quiet(1);
    for (size_t k = 0; k < level.size(); ++k) {
      const long double a = log_alpha ? expl(static_cast<long double>(level[k])) : level[k];
      const long double q = brelvik_quantile(a, index[k], size[k], side, first, last);
      if (std::isnan(q)) refusal.note(static_cast<long long>(k), "brelvik_quantile");
      out[k] = static_cast<double>(q);
    }
  }
  refusal.raise_if_any();
  return result(out);
}

// The statistic of one sample u for each index s, with where its supremum is (+i high, -i low).
py::tuple statistics(const Doubles &u, const Doubles &s, int side, int first, int last) {
  std::vector<double> values = copy(u), index = copy(s), out(index.size());
  std::vector<int> where(index.size());
  Refusal refusal;
  {
    py::gil_scoped_release released;
    brelvik_quiet(1);
    for (size_t k = 0; k < index.size(); ++k) {
      out[k] = static_cast<double>(brelvik_statistic(values.data(), static_cast<int>(values.size()),
                                                     index[k], side, first, last, &where[k]));
      if (std::isnan(out[k])) refusal.note(static_cast<long long>(k), "brelvik_statistic");
    }
  }
  refusal.raise_if_any();
  Ints at(static_cast<py::ssize_t>(where.size()));
  std::copy(where.begin(), where.end(), at.mutable_data());
  return py::make_tuple(result(out), at);
}

py::tuple band(double lambda, double s, int n, int side, int first, int last) {
  std::vector<double> lower(n > 0 ? n : 0), upper(n > 0 ? n : 0);
  int status;
  std::string message;
  {
    py::gil_scoped_release released;
    brelvik_quiet(1);
    status = brelvik_band(lambda, s, n, side, first, last, lower.data(), upper.data());
    if (status != 0) message = brelvik_last_message();
  }
  if (status != 0) throw py::value_error(message.empty() ? "brelvik: brelvik_band: refused" : message);
  return py::make_tuple(result(lower), result(upper));
}

// The extended result itself as "%La %d" text (value, where), for the tests that compare the
// package with the C library bit for bit.
std::string extended(const std::string &routine, const Doubles &x, double s, int n, int side,
                     int first, int last) {
  brelvik_quiet(1);
  long double value;
  int where = 0;
  if (routine == "pvalue") {
    value = brelvik_pvalue(x.data()[0], s, n, side, first, last);
  } else if (routine == "quantile") {
    value = brelvik_quantile(x.data()[0], s, n, side, first, last);
  } else if (routine == "statistic") {
    value = brelvik_statistic(x.data(), static_cast<int>(x.size()), s, side, first, last, &where);
  } else {
    throw py::value_error("no routine " + routine);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%La %d", value, where);
  return text;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The brelvik library compiled into the package (internal).";
  m.def("pvalues", &pvalues);
  m.def("log_pvalues", &log_pvalues);
  m.def("quantiles", &quantiles);
  m.def("statistics", &statistics);
  m.def("band", &band);
  m.def("extended", &extended);
}
