/* The R entry points of the package, called with .Call and registered at load time. Each
 * takes vectors that the R functions have already checked and recycled to one length, calls
 * the library for every element, and turns a refusal into an R error that carries the
 * library's own message (brelvik_last_message); the library writes nothing to the console,
 * since every entry point makes its thread quiet first. The probabilities are kept in extended
 * precision up to the last step, so that log.p = TRUE gives log p even where p is far below
 * the double range. */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>
#include <R_ext/GraphicsEngine.h> /* Rf_onintr, which raises R's interrupt */
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "brelvik.h"

/* Raises the R error for a refused call, with the library's message. */
static void refused(const char *routine) {
  const char *message = brelvik_last_message();
  if (message[0] == '\0') Rf_error("brelvik: %s: the library refused the call", routine);
  Rf_error("%s", message);
}

/* The user's interrupt during a long call. While a computation runs, the library asks
 * poll_interrupt about every 25 ms of work on this thread; R_CheckUserInterrupt, run under
 * R_ToplevelExec so that its jump ends there and not across the library's frames, tells
 * whether an interrupt came. The library then stops within a step of its walk and frees what
 * it took; the hook is removed, and the interrupt that R_ToplevelExec caught is raised again
 * (Rf_onintr), so that R sees the condition of class "interrupt" as for any other code. */
typedef struct {
  int stop;
} Interrupt;

static void check_interrupt(void *unused) {
  (void)unused;
  R_CheckUserInterrupt();
}

static int poll_interrupt(void *ctx) {
  Interrupt *state = (Interrupt *)ctx;
  if (!state->stop && !R_ToplevelExec(check_interrupt, NULL)) state->stop = 1;
  return state->stop;
}

static void watch(Interrupt *state) {
  state->stop = 0;
  brelvik_quiet(1);
  brelvik_interrupt_hook(poll_interrupt, state);
}

/* Removes the hook; raises the interrupt if one came. Nothing may raise an R error between
 * watch and unwatch: the hook would outlive the state it points to. */
static void unwatch(const Interrupt *state) {
  brelvik_interrupt_hook(NULL, NULL);
  if (state->stop) Rf_onintr();
}

/* The first refusal of a loop, kept until the hook is removed. */
typedef struct {
  char text[512];
} Message;

static void keep_message(Message *m) {
  if (m->text[0] != '\0') return;
  const char *said = brelvik_last_message();
  snprintf(m->text, sizeof m->text, "%s", said[0] != '\0' ? said : "brelvik: the library refused the call");
}

/* out, with the first refusal's message as the attribute "brelvik.message" (for the R side
 * to give as the warning of the NaN it produced). */
static SEXP with_message(SEXP out, const Message *m) {
  if (m->text[0] != '\0') Rf_setAttrib(out, Rf_install("brelvik.message"), Rf_mkString(m->text));
  return out;
}

static int flag(SEXP x) { return Rf_asLogical(x) == TRUE; }

/* P(S > q) or P(S <= q), or its logarithm, for each element; NA for NA. brelvik_pvalue gives
 * P(S >= q), which is P(S > q) for q > 0; at q = 0 the restricted forms have an atom, so
 * P(S > 0) is taken as the limit from the right, at the smallest positive extended value. A
 * refused element is NaN. */
static SEXP C_pvalue(SEXP q, SEXP n, SEXP s, SEXP side, SEXP first, SEXP last, SEXP lower,
                     SEXP log_p) {
  const R_xlen_t count = XLENGTH(q);
  const int form = Rf_asInteger(side), from = Rf_asInteger(first), to = Rf_asInteger(last);
  const int lower_tail = flag(lower), logarithm = flag(log_p);
  SEXP out = PROTECT(Rf_allocVector(REALSXP, count));
  Message message = {""};
  Interrupt interrupt;
  watch(&interrupt);
  for (R_xlen_t k = 0; k < count && !interrupt.stop; ++k) {
    const double x = REAL(q)[k], index = REAL(s)[k];
    const int size = INTEGER(n)[k];
    if (ISNAN(x) || ISNAN(index) || size == NA_INTEGER) {
      REAL(out)[k] = ISNAN(x) && !ISNA(x) && !ISNA(index) && size != NA_INTEGER ? R_NaN : NA_REAL;
      continue;
    }
    long double upper;
    if (x < 0) {
      upper = 1;
    } else if (isinf(x)) {
      upper = 0;
    } else {
      upper = brelvik_pvalue(x > 0 ? (long double)x : LDBL_TRUE_MIN, index, size, form, from, to);
      if (isnan(upper)) keep_message(&message);
    }
    long double value;
    if (logarithm) value = lower_tail ? log1pl(-upper) : logl(upper);
    else value = lower_tail ? 1 - upper : upper;
    REAL(out)[k] = (double)value;
  }
  unwatch(&interrupt);
  UNPROTECT(1);
  return with_message(out, &message);
}

/* The quantile: the q with P(S >= q) = alpha, alpha formed in extended precision from p (or
 * log p) and the tail. alpha >= 1 gives 0 and alpha <= 0 gives Inf. As R's quantile functions
 * do, a lower-tail p within the atom at S = 0 of a restricted form (alpha >= P(S > 0), which no
 * q > 0 attains and the library refuses) gives 0, the smallest q with P(S <= q) >= p. */
static long double upper_level(double p, int lower_tail, int logarithm) {
  if (logarithm) return lower_tail ? -expm1l((long double)p) : expl((long double)p);
  return lower_tail ? 1 - (long double)p : (long double)p;
}

/* x in the fewest digits that read back as x: 1e-300, not 1.0000000000000001e-300. */
static void shortest(double x, char *text, size_t size) {
  for (int digits = 1; digits <= 17; ++digits) {
    snprintf(text, size, "%.*g", digits, x);
    if (strtod(text, NULL) == x) return;
  }
}

/* A quantile that a double cannot hold is an error that names the level: Inf would read as
 * "no level of the statistic is this rare", which is false. */
static void beyond_double(Message *m, double level, double s, int n, long double q) {
  char shown_level[40], shown_s[40];
  shortest(level, shown_level, sizeof shown_level);
  shortest(s, shown_s, sizeof shown_s);
  snprintf(m->text, sizeof m->text,
           "brelvik: the critical value of level alpha = %s (n = %d, s = %s) is %.6Le, beyond the "
           "double range (about 1.8e308)",
           shown_level, n, shown_s, q);
}

static SEXP C_quantile(SEXP p, SEXP n, SEXP s, SEXP side, SEXP first, SEXP last, SEXP lower,
                       SEXP log_p) {
  const R_xlen_t count = XLENGTH(p);
  const int form = Rf_asInteger(side), from = Rf_asInteger(first), to = Rf_asInteger(last);
  const int lower_tail = flag(lower), logarithm = flag(log_p);
  SEXP out = PROTECT(Rf_allocVector(REALSXP, count));
  Message message = {""}, fatal = {""};
  Interrupt interrupt;
  watch(&interrupt);
  for (R_xlen_t k = 0; k < count && !interrupt.stop && fatal.text[0] == '\0'; ++k) {
    const double level = REAL(p)[k], index = REAL(s)[k];
    const int size = INTEGER(n)[k];
    if (ISNAN(level) || ISNAN(index) || size == NA_INTEGER) {
      REAL(out)[k] = ISNAN(level) && !ISNA(level) && !ISNA(index) && size != NA_INTEGER ? R_NaN : NA_REAL;
      continue;
    }
    const long double alpha = upper_level(level, lower_tail, logarithm);
    long double value;
    if (alpha >= 1) {
      value = 0;
    } else if (alpha <= 0) {
      value = INFINITY;
    } else {
      value = brelvik_quantile(alpha, index, size, form, from, to);
      if (isnan(value) && !interrupt.stop) {
        char text[512];
        snprintf(text, sizeof text, "%s", brelvik_last_message());
        const long double positive = brelvik_pvalue(LDBL_TRUE_MIN, index, size, form, from, to);
        if (alpha >= positive) {
          value = 0;
        } else if (message.text[0] == '\0') {
          snprintf(message.text, sizeof message.text, "%s", text);
        }
      } else if (value > DBL_MAX) {
        beyond_double(&fatal, level, index, size, value);
      }
    }
    REAL(out)[k] = (double)value;
  }
  unwatch(&interrupt);
  if (fatal.text[0] != '\0') Rf_error("%s", fatal.text);
  UNPROTECT(1);
  return with_message(out, &message);
}

/* The next double after each x towards +Inf (up) or -Inf, or the smallest normal double away
 * from x when that is further (distribution functions may take a denormal argument for 0):
 * where the data rules of brelvik.test look whether the distribution function is flat beside
 * a value. */
static SEXP C_adjacent(SEXP x, SEXP up) {
  const R_xlen_t count = XLENGTH(x);
  const double towards = flag(up) ? R_PosInf : R_NegInf;
  SEXP out = PROTECT(Rf_allocVector(REALSXP, count));
  for (R_xlen_t k = 0; k < count; ++k) {
    const double x_k = REAL(x)[k], next = nextafter(x_k, towards);
    const double normal = towards > 0 ? x_k + DBL_MIN : x_k - DBL_MIN;
    REAL(out)[k] = towards > 0 ? fmax(next, normal) : fmin(next, normal);
  }
  UNPROTECT(1);
  return out;
}

/* The test of the values u (uniform scale): list(statistic, where, p-value). The p-value is
 * that of the statistic as R holds it (its double), and where that double overflows, that of
 * the extended statistic, so that a statistic beyond the double range gets its p-value and
 * not 0. P(S >= 0) is 1 (the atom of the restricted forms). */
static SEXP C_test(SEXP u, SEXP s, SEXP side, SEXP first, SEXP last) {
  const int n = (int)XLENGTH(u), form = Rf_asInteger(side);
  const int from = Rf_asInteger(first), to = Rf_asInteger(last);
  const long double index = Rf_asReal(s);
  Message message = {""};
  Interrupt interrupt;
  watch(&interrupt);
  int where = 0;
  long double p = 0;
  const long double stat = brelvik_statistic(REAL(u), n, index, form, from, to, &where);
  if (isnan(stat)) {
    keep_message(&message);
  } else if (!isinf(stat)) {
    const double shown = (double)stat;
    const long double lambda = isinf(shown) ? stat : (long double)shown;
    p = lambda > 0 ? brelvik_pvalue(lambda, index, n, form, from, to) : 1;
    if (isnan(p)) keep_message(&message);
  }
  unwatch(&interrupt);
  if (message.text[0] != '\0') Rf_error("%s", message.text);
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 3));
  SET_VECTOR_ELT(out, 0, Rf_ScalarReal((double)stat));
  SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(where));
  SET_VECTOR_ELT(out, 2, Rf_ScalarReal((double)p));
  UNPROTECT(1);
  return out;
}

/* The statistic of the values u (uniform scale) and where its supremum is: list(statistic,
 * where), where = +i for the high deviation of the i-th order statistic, -i for the low one. */
static SEXP C_statistic(SEXP u, SEXP s, SEXP side, SEXP first, SEXP last) {
  brelvik_quiet(1);
  int where = 0;
  const long double value = brelvik_statistic(REAL(u), (int)XLENGTH(u), Rf_asReal(s),
                                              Rf_asInteger(side), Rf_asInteger(first),
                                              Rf_asInteger(last), &where);
  if (isnan(value)) refused("brelvik_statistic");
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
  SET_VECTOR_ELT(out, 0, Rf_ScalarReal((double)value));
  SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(where));
  UNPROTECT(1);
  return out;
}

/* The band of lambda: list(lower, upper), the n constraints a_i and b_i. */
static SEXP C_band(SEXP lambda, SEXP s, SEXP n, SEXP side, SEXP first, SEXP last) {
  const int size = Rf_asInteger(n);
  SEXP lower = PROTECT(Rf_allocVector(REALSXP, size));
  SEXP upper = PROTECT(Rf_allocVector(REALSXP, size));
  Message message = {""};
  Interrupt interrupt;
  watch(&interrupt);
  if (brelvik_band(Rf_asReal(lambda), Rf_asReal(s), size, Rf_asInteger(side),
                   Rf_asInteger(first), Rf_asInteger(last), REAL(lower), REAL(upper)) != 0) {
    keep_message(&message);
  }
  unwatch(&interrupt);
  if (message.text[0] != '\0') Rf_error("%s", message.text);
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
  SET_VECTOR_ELT(out, 0, lower);
  SET_VECTOR_ELT(out, 1, upper);
  UNPROTECT(3);
  return out;
}

/* The extended results themselves, as hexadecimal text ("%La"), for the tests that check that
 * the package computes bit for bit what the C library computes: "pvalue" of x = lambda,
 * "quantile" of x = alpha, "statistic" of the values x. */
static SEXP C_extended(SEXP what, SEXP x, SEXP s, SEXP n, SEXP side, SEXP first, SEXP last) {
  brelvik_quiet(1);
  const char *routine = CHAR(STRING_ELT(what, 0));
  const int form = Rf_asInteger(side), from = Rf_asInteger(first), to = Rf_asInteger(last);
  const long double index = Rf_asReal(s);
  const int size = Rf_asInteger(n);
  long double value;
  int where = 0;
  if (strcmp(routine, "pvalue") == 0) {
    value = brelvik_pvalue(Rf_asReal(x), index, size, form, from, to);
  } else if (strcmp(routine, "quantile") == 0) {
    value = brelvik_quantile(Rf_asReal(x), index, size, form, from, to);
  } else if (strcmp(routine, "statistic") == 0) {
    value = brelvik_statistic(REAL(x), (int)XLENGTH(x), index, form, from, to, &where);
  } else {
    Rf_error("brelvik: no routine '%s' for extended results", routine);
  }
  char text[64];
  snprintf(text, sizeof text, "%La %d", value, where);
  return Rf_mkString(text);
}

/* Where the library's message sink writes (BRELVIK_HOST_OUTPUT): nowhere. Every entry point
 * makes its thread quiet, and the messages reach R as the text of its errors; a line that
 * still came here would come from a thread of the library's own, which must not call R. */
void brelvik_host_write(const char *line) { (void)line; }

/* nrerror, reached only from rtsafe and zbrent called directly, which this package never does:
 * an R error instead of the end of the process. */
void brelvik_host_fatal(const char *text) { Rf_error("brelvik: %s", text); }

static const R_CallMethodDef kRoutines[] = {
    {"pvalue", (DL_FUNC)&C_pvalue, 8},
    {"quantile", (DL_FUNC)&C_quantile, 8},
    {"statistic", (DL_FUNC)&C_statistic, 5},
    {"band", (DL_FUNC)&C_band, 6},
    {"extended", (DL_FUNC)&C_extended, 7},
    {"adjacent", (DL_FUNC)&C_adjacent, 2},
    {"test", (DL_FUNC)&C_test, 5},
    {NULL, NULL, 0}};

void attribute_visible R_init_brelvik(DllInfo *dll) {
  R_registerRoutines(dll, NULL, kRoutines, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
