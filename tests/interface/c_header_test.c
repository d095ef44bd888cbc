/* The public header compiles as C11 and every exported routine links and runs from C: each is
 * called once on a small case (nrerror, which ends the process, only has its address taken), and
 * its result is checked for what the header promises. Exits 0 when every check holds. */
#define _POSIX_C_SOURCE 200809L /* dup, dup2 */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "brelvik.h"

static int failures = 0;

static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "c_header_test: %s\n", what);
    ++failures;
  }
}

/* Quant_orig below n = 1000, with stderr sent to a temporary file for the call, so that a
 * passing run prints nothing: its result, and in text the line it wrote (empty if none). */
static long double quant_orig_refused(char *text, size_t size) {
  text[0] = '\0';
  fflush(stderr);
  FILE *sink = tmpfile();
  const int saved = dup(2);
  if (sink == NULL || saved < 0) {
    check(0, "stderr can be redirected");
    return 0;
  }
  dup2(fileno(sink), 2);
  const long double q = Quant_orig(0.05L, 1.0L, 5);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  rewind(sink);
  if (fgets(text, (int)size, sink) == NULL) text[0] = '\0';
  fclose(sink);
  return q;
}

/* A progress callback of brelvik_quantile_monitored: counts the evaluations. */
static void count_finished(void *ctx, int done, int count) {
  (void)count;
  *(int *)ctx = done;
}

static void count_evaluation(void *ctx, int evaluation, int size, long double lambda) {
  (void)size;
  (void)lambda;
  *(int *)ctx = evaluation;
}

/* x^2 - p1 and its derivative: the root sqrt(p1). */
static long double square_less(long double x, long double p1, long double p2, long double p3,
                               int n) {
  (void)p2;
  (void)p3;
  (void)n;
  return x * x - p1;
}

static long double square_slope(long double x, long double p1, long double p2, long double p3,
                                int n) {
  (void)p1;
  (void)p2;
  (void)p3;
  (void)n;
  return 2 * x;
}

/* An interrupt hook that never asks to stop. */
static int never_interrupt(void *ctx) {
  (void)ctx;
  return 0;
}

int main(void) {
  /* Version: the library's string is the header's macros, "MAJOR.MINOR.PATCH". */
  char header_version[64];
  snprintf(header_version, sizeof header_version, "%d.%d.%d", BRELVIK_VERSION_MAJOR,
           BRELVIK_VERSION_MINOR, BRELVIK_VERSION_PATCH);
  const char *version = brelvik_version();
  check(version != NULL && strcmp(version, header_version) == 0,
        "brelvik_version gives the header's version");

  /* Work vectors. */
  long double *v = get_vector(3);
  long double *v2 = get_vector2(NULL, 3);
  int *iv = get_ivector(3);
  check(v != NULL && v2 != NULL && iv != NULL, "the allocators give blocks for n = 3");
  if (v != NULL) v[2] = 1.0L;
  if (iv != NULL) iv[2] = 1;
  free_vector(v, 3);
  free_vector(v2, 3);
  free_ivector(iv, 3);

  /* The fatal report ends the process: only its address is taken. */
  void (*volatile fatal)(const char *) = nrerror;
  check(fatal != NULL, "nrerror has an address");

  /* Root finders: sqrt(2). */
  const brelvik_fn f = square_less, df = square_slope;
  const long double root2 = 1.41421356237309504880L;
  check(fabsl(zbrent(f, 2, 0, 0, 0, 1, 2, 1e-20L) - root2) < 1e-6L, "zbrent finds sqrt(2)");
  check(zbrent(f, 2, 0, 0, 0, 2, 3, 1e-20L) == -1.0L, "zbrent gives -1 without a sign change");
  check(fabsl(rtsafe(f, df, 2, 0, 0, 0, 1, 2, 1e-15L) - root2) < 1e-14L, "rtsafe finds sqrt(2)");

  /* Divergence: K_2(0.3, 0.5) = 0.2^2 / (2 * 0.25) = 0.08, with slope 0.8 there. */
  check(fabsl(fnKs(0.5L, 0.0L, 0.3L, 2.0L, 0) - 0.08L) < 1e-17L, "fnKs gives K_2(0.3, 0.5)");
  check(fabsl(dfnKs(0.5L, 0.0L, 0.3L, 2.0L, 0) - 0.8L) < 1e-17L, "dfnKs gives its slope");

  /* Coverage of boundaries that constrain nothing: 1. Entries 1 ... n are read. */
  long double lower[5] = {0, 0, 0, 0, 0}, upper[5] = {1, 1, 1, 1, 1};
  check(fabsl(cover_prob(3, lower, upper, 0.5L) - 1) < 1e-15L, "cover_prob without limits is 1");

  /* Distribution function and p-value. */
  const long double p = Pval(0.5L, 1.0, 5);
  check(p >= 0 && p <= 1, "Pval lies in [0, 1]");
  const long double centred = PofS_n(0.5L, 0.05L, 0, 1.0L, 5);
  check(centred >= -0.95L && centred <= 0.05L, "PofS_n lies in [-(1 - alpha), alpha]");
  const double stat = 0.5, s = 1.0;
  const int five = 5, four = 4, three = 3;
  double p_host = -1;
  Pval_wrapper(&stat, &s, &five, &p_host);
  check(p_host == (double)p, "Pval_wrapper writes Pval rounded to double");
  const long double tail = Pval_tail(0.5L, 1.0, 5);
  check(fabsl(tail - p) < 1e-15L, "Pval_tail agrees with Pval where Pval is accurate");
  double tail_host = -1;
  Pval_tail_wrapper(&stat, &s, &five, &tail_host);
  check(tail_host == (double)tail, "Pval_tail_wrapper writes Pval_tail rounded to double");

  /* Bands: out[1] ... out[n] written, out[0] untouched. */
  double band[5] = {-1, -1, -1, -1, -1}, band_host[5] = {-1, -1, -1, -1, -1};
  Bands(0.5L, 1.0L, 4, band);
  Bands_wrapper(&stat, &s, &four, band_host);
  check(band[0] == -1 && band_host[0] == -1, "Bands leaves out[0] alone");
  for (int i = 1; i <= 4; ++i) {
    check(band[i] >= 0 && band[i] <= 1 && band[i] >= band[i - 1], "Bands writes a band in [0, 1]");
    check(band_host[i] == band[i], "Bands_wrapper writes what Bands writes");
  }

  /* Quantiles. */
  check(N_start(1.0L) == 2 && N_start(0.5L) == 3, "N_start gives 2 for s >= 1, else 3");
  const long double start = Lambda_start(1.0L, 0.05L);
  check(isfinite(start) && start > 0, "Lambda_start is a positive value");
  const double alpha = 0.05;
  const long double q = Quant((long double)alpha, 1.0L, 3);
  check(isfinite(q) && q > 0, "Quant is a positive value");
  double q_host = -1;
  Quant_wrapper(&alpha, &s, &three, &q_host);
  check(q_host == (double)q, "Quant_wrapper writes Quant rounded to double");
  char said[256];
  check(isnan(quant_orig_refused(said, sizeof said)), "Quant_orig below n = 1000 is NaN");
  check(strncmp(said, "brelvik: Quant_orig: ", 21) == 0, "Quant_orig says why it refused");
  /* Messages: kept for the thread, not written while it is quiet, cleared by the next call. */
  brelvik_quiet(1);
  check(isnan(quant_orig_refused(said, sizeof said)) && said[0] == '\0',
        "a quiet thread's refusal writes nothing");
  brelvik_quiet(0);
  check(strncmp(brelvik_last_message(), "brelvik: Quant_orig: ", 21) == 0,
        "brelvik_last_message gives the refusal of Quant_orig");
  check(N_start(1.0L) == 2 && brelvik_last_message()[0] == '\0',
        "the next call clears the last message");
  check(Quant_monitored((long double)alpha, 1.0L, 3, NULL, NULL) == q,
        "Quant_monitored without a callback is Quant");
  brelvik_interrupt_hook(never_interrupt, NULL);
  check(Quant((long double)alpha, 1.0L, 3) == q, "a hook that never fires changes nothing");
  brelvik_interrupt_hook(NULL, NULL);

  /* The statistic of a sample. */
  const double sample[3] = {0.7, 0.2, 0.4};
  const int sample_size = 3;
  const long double statistic = Stat(sample, 1.0L, sample_size);
  check(isfinite(statistic) && statistic > 0, "Stat is a positive value");
  double stat_host = -1;
  Stat_wrapper(sample, &s, &sample_size, &stat_host);
  check(stat_host == (double)statistic, "Stat_wrapper writes Stat rounded to double");

  /* The forms: the two-sided form over every order statistic is Stat and Pval_tail. */
  int where = 99;
  const long double form_stat =
      brelvik_statistic(sample, sample_size, 1.0L, BRELVIK_TWO_SIDED, 0, 0, &where);
  check(form_stat == statistic && where != 0 && where >= -3 && where <= 3,
        "brelvik_statistic of the two-sided full form is Stat, with where in -n ... n");
  check(fabsl(brelvik_pvalue(0.5L, 1.0L, 5, BRELVIK_TWO_SIDED, 0, 0) - tail) <= 1e-15L * tail,
        "brelvik_pvalue of the two-sided full form is Pval_tail to 1e-15");
  const long double high = brelvik_pvalue(0.5L, 1.0L, 5, BRELVIK_HIGH, 1, 3);
  check(high > 0 && high < tail, "a one-sided restricted p-value lies below the two-sided one");
  check(brelvik_pvalue(0.0L, 1.0L, 5, BRELVIK_LOW, 0, 0) == 1, "brelvik_pvalue at 0 is 1");
  double form_lower[4] = {-1, -1, -1, -1}, form_upper[4] = {-1, -1, -1, -1};
  check(brelvik_band(0.5L, 1.0L, 4, BRELVIK_HIGH, 0, 0, form_lower, form_upper) == 0,
        "brelvik_band succeeds");
  for (int i = 0; i < 4; ++i) {
    check(form_upper[i] == 1 && form_lower[i] > 0 && form_lower[i] < 1,
          "brelvik_band of the high form: lower constraints only");
  }
  const long double crit = brelvik_quantile(0.05L, 1.0L, 5, BRELVIK_HIGH, 0, 0);
  const long double p_crit = brelvik_pvalue(crit, 1.0L, 5, BRELVIK_HIGH, 0, 0);
  check(isfinite(crit) && fabsl(p_crit - 0.05L) < 1e-10L,
        "brelvik_quantile gives the lambda whose p-value is alpha");
  int evaluations = 0;
  const long double monitored =
      brelvik_quantile_monitored(0.05L, 1.0L, 5, BRELVIK_HIGH, 0, 0, count_evaluation, &evaluations);
  check(monitored == crit && evaluations > 0,
        "brelvik_quantile_monitored gives brelvik_quantile and reports its evaluations");

  /* Many p-values at once: each the single call rounded to double, on two threads. */
  const double batch_lambda[3] = {0.5, 0.5, 0.25};
  const double batch_s[3] = {1.0, 2.0, 1.0};
  const int batch_n[3] = {5, 5, 8};
  double batch_out[3] = {-1, -1, -1};
  check(brelvik_pvalues(3, batch_lambda, batch_s, batch_n, BRELVIK_HIGH, 0, 0, 2, batch_out) == 0,
        "brelvik_pvalues succeeds");
  for (int k = 0; k < 3; ++k) {
    check(batch_out[k] == (double)brelvik_pvalue(batch_lambda[k], batch_s[k], batch_n[k],
                                                  BRELVIK_HIGH, 0, 0),
          "brelvik_pvalues gives each single call rounded to double");
  }
  check(brelvik_pvalues(0, NULL, NULL, NULL, BRELVIK_HIGH, 0, 0, 0, NULL) == 0,
        "brelvik_pvalues of no items");
  double monitored_out[3] = {-1, -1, -1};
  int finished = 0;
  check(brelvik_pvalues_monitored(3, batch_lambda, batch_s, batch_n, BRELVIK_HIGH, 0, 0, 2,
                                  monitored_out, count_finished, &finished) == 0 &&
            finished == 3 && monitored_out[2] == batch_out[2],
        "brelvik_pvalues_monitored gives brelvik_pvalues and reports each finished item");

  /* Every line of a call: one per refused item of a batch, the last also the last message. */
  const int refused_n[2] = {-1, -2};
  brelvik_quiet(1);
  check(brelvik_pvalues(2, batch_lambda, batch_s, refused_n, BRELVIK_HIGH, 0, 0, 1, batch_out) == -1,
        "brelvik_pvalues refuses negative sizes");
  brelvik_quiet(0);
  const char *lines = brelvik_messages();
  check(strncmp(lines, "item 0: brelvik: brelvik_pvalue: ", 33) == 0 &&
            strstr(lines, "\nitem 1: brelvik: brelvik_pvalue: ") != NULL &&
            strncmp(brelvik_last_message(), "item 1: ", 8) == 0,
        "brelvik_messages gives every item's line, brelvik_last_message the last");

  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
