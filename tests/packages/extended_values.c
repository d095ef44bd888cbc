/* The C library's extended results in hexadecimal, for the tests that check that the R and
 * Python packages, which compile the library's sources into themselves, compute the same bits.
 * Reads one request per line on stdin, every number in C99 hexadecimal (exactly as the package
 * holds it), and writes one line per request, "%La %d": the value and, for the statistic, where
 * its supremum is (else 0). Requests:
 *   pvalue    LAMBDA S N SIDE FIRST LAST
 *   quantile  ALPHA S N SIDE FIRST LAST
 *   statistic S SIDE FIRST LAST COUNT U1 ... UCOUNT
 *   band      LAMBDA S N SIDE FIRST LAST      (writes 2N lines: lower, then upper, as "%a 0")
 * Exits 1 on a request it cannot read. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "brelvik.h"

static int read_real(double *x) { return scanf("%la", x) == 1; }

int main(void) {
  char what[32];
  brelvik_quiet(1);
  while (scanf("%31s", what) == 1) {
    double x, s;
    int n, side, first, last, where = 0;
    long double value;
    if (strcmp(what, "statistic") == 0) {
      int count;
      if (!read_real(&s) || scanf("%d %d %d %d", &side, &first, &last, &count) != 4 || count < 0) return 1;
      double *u = malloc(sizeof *u * (size_t)(count > 0 ? count : 1));
      if (u == NULL) return 1;
      for (int i = 0; i < count; ++i) {
        if (!read_real(&u[i])) return 1;
      }
      value = brelvik_statistic(u, count, s, side, first, last, &where);
      free(u);
    } else {
      if (!read_real(&x) || !read_real(&s) || scanf("%d %d %d %d", &n, &side, &first, &last) != 4) return 1;
      if (strcmp(what, "pvalue") == 0) {
        value = brelvik_pvalue(x, s, n, side, first, last);
      } else if (strcmp(what, "quantile") == 0) {
        value = brelvik_quantile(x, s, n, side, first, last);
      } else if (strcmp(what, "band") == 0 && n > 0) {
        double *lower = malloc(sizeof *lower * (size_t)n), *upper = malloc(sizeof *upper * (size_t)n);
        if (lower == NULL || upper == NULL) return 1;
        const int status = brelvik_band(x, s, n, side, first, last, lower, upper);
        for (int i = 0; i < n; ++i) printf("%a 0\n", status == 0 ? lower[i] : 0.0 / 0.0);
        for (int i = 0; i < n; ++i) printf("%a 0\n", status == 0 ? upper[i] : 0.0 / 0.0);
        free(lower);
        free(upper);
        continue;
      } else {
        return 1;
      }
    }
    printf("%La %d\n", value, where);
  }
  return 0;
}
