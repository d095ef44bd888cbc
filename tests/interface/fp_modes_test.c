/* A C host that changes its floating-point modes gets the same bits from every routine as a host
 * in the default modes, and gets its own modes back after each call, failures included.
 *
 * Each routine's results are first taken in the default modes (round to nearest, x87 precision
 * control at 64 bits); then, for each of the upward, downward and toward-zero rounding modes
 * (fesetround: the x87 unit and SSE together) and for x87 precision controls of 53 and 24 bits
 * (fldcw), every call is made again and compared byte for byte on the ten bytes of the extended
 * format. Without the library's guard these calls move by up to 1e-9 relative (rounding modes,
 * 53 bits) and 6e-6 (24 bits). Exits 0 when every check holds. */
#include <fenv.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "brelvik.h"

static int failures = 0;

static void check(int ok, const char *what, const char *mode) {
  if (!ok) {
    fprintf(stderr, "fp_modes_test: %s (%s)\n", what, mode);
    ++failures;
  }
}

static unsigned short x87_control(void) {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

static void set_x87_control(unsigned short word) {
  __asm__ volatile("fldcw %0" : : "m"(word));
}

static unsigned int sse_control(void) {
  unsigned int word;
  __asm__ volatile("stmxcsr %0" : "=m"(word));
  return word & 0xffc0u; /* control bits only: the flags may change */
}

/* The results of one round of calls: the extended results, and doubles from the routines that
 * write doubles. */
enum { kValues = 24, kDoubles = 20 };
struct Results {
  long double value[kValues];
  double doubles[kDoubles];
};

static const double kSample[6] = {0.03, 0.21, 0.35, 0.52, 0.77, 0.96};

/* One call of each kind, the cases spread over s (the closed forms s = 2, 1/2, -1, the
 * logarithmic limits s = 0 and 1, the root searches s = 1.5, 3), sides, a far tail, a failure
 * and a walk on two threads. Between calls the host's modes must be what it set. */
static void run(struct Results *r, const char *mode, unsigned short x87, unsigned int sse) {
  int k = 0, d = 0;
#define KEEP(expr)                                                                   \
  do {                                                                               \
    r->value[k++] = (expr);                                                          \
    check(x87_control() == x87 && sse_control() == sse, "the host's modes return", mode); \
  } while (0)
  KEEP(Pval(0.4L, 1.0, 20));
  KEEP(Pval_tail(3.0L, 2.0, 30));
  KEEP(Pval_tail(1.2L, 0.5, 25));
  KEEP(PofS_n(0.3L, 0.05L, 0, -1.0L, 15));
  KEEP(brelvik_pvalue(0.25L, 1.5L, 40, BRELVIK_HIGH, 0, 0));
  KEEP(brelvik_pvalue(0.6L, 0.0L, 30, BRELVIK_LOW, 2, 20));
  KEEP(brelvik_pvalue(40.0L, 1.0L, 30, BRELVIK_TWO_SIDED, 0, 0));
  KEEP(brelvik_pvalue(0.2L, 3.0L, 400, BRELVIK_TWO_SIDED, 0, 0));
  KEEP(brelvik_quantile(0.05L, 1.0L, 30, BRELVIK_TWO_SIDED, 0, 0));
  KEEP(brelvik_quantile(0.01L, 2.0L, 25, BRELVIK_HIGH, 0, 0));
  KEEP(Quant(0.05L, 1.0L, 20));
  KEEP(Stat(kSample, 1.0L, 6));
  KEEP(Stat(kSample, 0.5L, 6));
  {
    int where = 0;
    KEEP(brelvik_statistic(kSample, 6, 2.0L, BRELVIK_LOW, 0, 0, &where));
    r->value[k++] = where;
  }
  KEEP(fnKs(0.3L, 0.1L, 0.2L, 1.5L, 0));
  KEEP(dfnKs(0.3L, 0.1L, 0.2L, 1.5L, 0));
  brelvik_quiet(1);
  KEEP(brelvik_pvalue(-1.0L, NAN, 5, 0, 0, 0)); /* a failure: NaN with a message */
  brelvik_quiet(0);
  {
    double band[8];
    Bands(0.5L, 1.0L, 6, band);
    check(x87_control() == x87 && sse_control() == sse, "the host's modes return", mode);
    for (int i = 1; i <= 6; ++i) r->doubles[d++] = band[i];
  }
  {
    double lo[4], hi[4];
    check(brelvik_band(0.3L, 1.5L, 4, BRELVIK_TWO_SIDED, 0, 0, lo, hi) == 0, "brelvik_band", mode);
    for (int i = 0; i < 4; ++i) {
      r->doubles[d++] = lo[i];
      r->doubles[d++] = hi[i];
    }
  }
  {
    /* A batch on two threads, whose workers start inside the call. */
    const double lambda[2] = {0.05, 0.02}, s[2] = {1.0, 2.0};
    const int n[2] = {300, 200};
    double out[2];
    check(brelvik_pvalues(2, lambda, s, n, BRELVIK_TWO_SIDED, 0, 0, 2, out) == 0, "batch", mode);
    check(x87_control() == x87 && sse_control() == sse, "the host's modes return", mode);
    r->doubles[d++] = out[0];
    r->doubles[d++] = out[1];
  }
#undef KEEP
  while (k < kValues) r->value[k++] = 0;
  while (d < kDoubles) r->doubles[d++] = 0;
}

static void compare(const struct Results *a, const struct Results *b, const char *mode) {
  for (int i = 0; i < kValues; ++i) {
    /* The ten bytes of the extended format; a NaN compares equal to its own bits. */
    if (memcmp(&a->value[i], &b->value[i], 10) != 0) {
      fprintf(stderr, "fp_modes_test: value %d is %.21Lg, in the default modes %.21Lg (%s)\n", i,
              b->value[i], a->value[i], mode);
      ++failures;
    }
  }
  for (int i = 0; i < kDoubles; ++i) {
    if (memcmp(&a->doubles[i], &b->doubles[i], sizeof(double)) != 0) {
      fprintf(stderr, "fp_modes_test: double %d is %.17g, in the default modes %.17g (%s)\n", i,
              b->doubles[i], a->doubles[i], mode);
      ++failures;
    }
  }
}

int main(void) {
  static struct Results reference, changed;
  const unsigned short x87 = x87_control();
  const unsigned int sse = sse_control();
  run(&reference, "default", x87, sse);

  const struct {
    int round;
    const char *name;
  } rounding[] = {{FE_UPWARD, "upward"}, {FE_DOWNWARD, "downward"}, {FE_TOWARDZERO, "toward zero"}};
  for (int m = 0; m < 3; ++m) {
    fesetround(rounding[m].round);
    run(&changed, rounding[m].name, x87_control(), sse_control());
    check(fegetround() == rounding[m].round, "the host's rounding mode stays", rounding[m].name);
    fesetround(FE_TONEAREST);
    compare(&reference, &changed, rounding[m].name);
  }

  /* The x87 precision control, bits 8 and 9: 10 is 53 bits, 00 is 24 bits. */
  const struct {
    unsigned short word;
    const char *name;
  } precision[] = {{(unsigned short)((x87 & ~0x0300u) | 0x0200u), "x87 precision 53 bits"},
                   {(unsigned short)(x87 & ~0x0300u), "x87 precision 24 bits"}};
  for (int m = 0; m < 2; ++m) {
    set_x87_control(precision[m].word);
    run(&changed, precision[m].name, precision[m].word, sse);
    set_x87_control(x87);
    compare(&reference, &changed, precision[m].name);
  }

  if (failures == 0) printf("fp_modes_test: every mode gives the default bits\n");
  return failures == 0 ? 0 : 1;
}
