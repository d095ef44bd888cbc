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
#include <cstdlib>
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

// Ctrl-C during a long call. The call runs with the GIL released; the library asks poll() on
// this thread about every 25 ms of work, and poll takes the GIL to let Python run its signal
// handlers (PyErr_CheckSignals). A KeyboardInterrupt (or whatever the SIGINT handler raised)
// stays set on this thread's state, the library stops within a step of its walk and frees
// what it took, and the error is raised once the GIL is held again. The hook belongs to the
// thread and is removed when the guard goes, so the next call starts afresh.
class Interruptible {
 public:
  Interruptible() { brelvik_interrupt_hook(&Interruptible::poll, this); }
  ~Interruptible() { brelvik_interrupt_hook(nullptr, nullptr); }
  Interruptible(const Interruptible &) = delete;
  Interruptible &operator=(const Interruptible &) = delete;

  bool raised() const { return raised_; }
  // With the GIL held: raises the pending error of an interrupted call.
  void raise_if_interrupted() const {
    if (raised_) throw py::error_already_set();
  }

 private:
  static int poll(void *ctx) {
    auto *self = static_cast<Interruptible *>(ctx);
    if (!self->raised_) {
      const PyGILState_STATE state = PyGILState_Ensure();
      self->raised_ = PyErr_CheckSignals() != 0;
      PyGILState_Release(state);
    }
    return self->raised_ ? 1 : 0;
  }
  bool raised_ = false;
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
  Interruptible interrupt;
  {
    py::gil_scoped_release released;
    brelvik_quiet(1);
    batch_pvalues(static_cast<int>(x.size()), x.data(), index.data(), size.data(), side, first,
                  last, threads, out.data(), &refusal);
  }
  interrupt.raise_if_interrupted();
  refusal.raise_if_any();
  return result(out);
}

// log P(S >= lambda), formed from the extended p-value, so that it stays finite where p is
// far below the double range (down to about 1e-4900); with `lower`, log P(S < lambda) =
// log1p(-p) instead, and at lambda = 0 the limit from the right (the restricted forms have an
// atom at S = 0, so P(S <= 0) = 1 - P(S > 0)).
Doubles tails(const Doubles &lambda, const Ints &n, const Doubles &s, int side, int first,
              int last, bool lower, bool logarithm) {
  std::vector<double> x = copy(lambda), index = copy(s), out(x.size());
  std::vector<int> size = copy(n);
  Refusal refusal;
  Interruptible interrupt;
  {
    py::gil_scoped_release released;
    brelvik_quiet(1);
    for (size_t k = 0; k < x.size() && !interrupt.raised(); ++k) {
      const long double at = lower && x[k] == 0 ? LDBL_TRUE_MIN : static_cast<long double>(x[k]);
      const long double p = brelvik_pvalue(at, index[k], size[k], side, first, last);
      if (std::isnan(p)) refusal.note(static_cast<long long>(k), "brelvik_pvalue");
      const long double value = lower ? (logarithm ? log1pl(-p) : 1 - p) : (logarithm ? logl(p) : p);
      out[k] = static_cast<double>(value);
    }
  }
  interrupt.raise_if_interrupted();
  refusal.raise_if_any();
  return result(out);
}

// x in the fewest digits that read back as x: 1e-320, not 9.99989e-321.
std::string shortest(double x) {
  char text[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, x);
    if (std::strtod(text, nullptr) == x) break;
  }
  return text;
}

// The message of a critical value that a double cannot hold, naming the level as given.
std::string beyond_double(double level, double s, int n, long double q) {
  char text[200];
  std::snprintf(text, sizeof text, " (n = %d, s = %s) is %.6Le, beyond the double range (about 1.8e308)",
                n, shortest(s).c_str(), q);
  return "brelvik: the critical value of level alpha = " + shortest(level) + text;
}

// The critical value of each level: the lambda with P(S >= lambda) = alpha. The levels are
// upper tails, or lower ones (`lower`: alpha = 1 - level, formed in extended precision), or
// their logarithms (`logarithm`), so that levels below the double range can be asked for. A
// lower-tail level within the atom at S = 0 of a restricted form gives 0, the smallest lambda
// with P(S <= lambda) >= level; a critical value beyond the double range is refused with the
// level named.
Doubles quantiles(const Doubles &levels, const Ints &n, const Doubles &s, int side, int first,
                  int last, bool lower, bool logarithm) {
  std::vector<double> level = copy(levels), index = copy(s), out(level.size());
  std::vector<int> size = copy(n);
  Refusal refusal;
  Interruptible interrupt;
  {
    py::gil_scoped_release released;
    brelvik_quiet(1);
    for (size_t k = 0; k < level.size() && !interrupt.raised() && refusal.item < 0; ++k) {
      const long double given = logarithm ? expl(static_cast<long double>(level[k])) : level[k];
      const long double alpha = lower ? (logarithm ? -expm1l(level[k]) : 1 - given) : given;
      long double q = brelvik_quantile(alpha, index[k], size[k], side, first, last);
      if (std::isnan(q) && lower && !interrupt.raised() &&
          alpha >= brelvik_pvalue(LDBL_TRUE_MIN, index[k], size[k], side, first, last)) {
        q = 0;
      }
      if (std::isnan(q)) {
        refusal.note(static_cast<long long>(k), "brelvik_quantile");
      } else if (q > DBL_MAX) {
        refusal.item = static_cast<long long>(k);
        refusal.message = beyond_double(level[k], index[k], size[k], q);
      }
      out[k] = static_cast<double>(q);
    }
  }
  interrupt.raise_if_interrupted();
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

// The test of one sample u (uniform scale, index s): (statistic, where, p-value). The
// p-value is that of the statistic as the result shows it (its double), and, where that double
// overflows, that of the extended statistic itself, so that a statistic beyond the double
// range (1e-200 among three values with s = 3) still gets its p-value rather than 0.
py::tuple test(const Doubles &u, double s, int side, int first, int last) {
  std::vector<double> values = copy(u);
  const int n = static_cast<int>(values.size());
  int where = 0;
  long double p = 0;
  std::string message;
  Interruptible interrupt;
  long double stat;
  {
    py::gil_scoped_release released;
    brelvik_quiet(1);
    stat = brelvik_statistic(values.data(), n, s, side, first, last, &where);
    if (std::isnan(stat)) {
      message = brelvik_last_message();
    } else if (!std::isinf(stat)) {
      const double shown = static_cast<double>(stat);
      const long double lambda = std::isinf(shown) ? stat : static_cast<long double>(shown);
      // P(S >= S_observed): 1 at S = 0, where the restricted forms have an atom.
      p = lambda > 0 ? brelvik_pvalue(lambda, s, n, side, first, last) : 1;
      if (std::isnan(p)) message = brelvik_last_message();
    }
  }
  interrupt.raise_if_interrupted();
  if (!message.empty()) throw py::value_error(message);
  return py::make_tuple(static_cast<double>(stat), where, static_cast<double>(p));
}

py::tuple band(double lambda, double s, int n, int side, int first, int last) {
  std::vector<double> lower(n > 0 ? n : 0), upper(n > 0 ? n : 0);
  int status;
  std::string message;
  Interruptible interrupt;
  {
    py::gil_scoped_release released;
    brelvik_quiet(1);
    status = brelvik_band(lambda, s, n, side, first, last, lower.data(), upper.data());
    if (status != 0) message = brelvik_last_message();
  }
  interrupt.raise_if_interrupted();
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
  m.def("tails", &tails);
  m.def("test", &test);
  m.def("quantiles", &quantiles);
  m.def("statistics", &statistics);
  m.def("band", &band);
  m.def("extended", &extended);
}
