/* A tiny host: the p-value, the 5% quantile and the band of the statistic for s = 1, n = 20,
 * and a small p-value (n = 50) by Pval and by Pval_tail. */
#include <stdio.h>

#include "brelvik.h"

int main(void) {
  const double s = 1.0, lambda = 0.2, alpha = 0.05;
  const int n = 20;
  double p = 0, q = 0, band[21] = {0};
  Pval_wrapper(&lambda, &s, &n, &p);
  Quant_wrapper(&alpha, &s, &n, &q);
  Bands_wrapper(&lambda, &s, &n, band);
  printf("s = %g, n = %d\n", s, n);
  printf("P(S > %g) = %.17g\n", lambda, p);
  printf("5%% quantile = %.17g\n", q);
  printf("band at lambda = %g: b_1 = %.17g ... b_%d = %.17g\n", lambda, band[1], n, band[n]);

  /* A p-value far below what 1 - coverage can show: n = 50, lambda = 1. */
  const double big = 1.0;
  const int n50 = 50;
  double p_cov = 0, p_tail = 0;
  Pval_wrapper(&big, &s, &n50, &p_cov);
  Pval_tail_wrapper(&big, &s, &n50, &p_tail);
  printf("n = %d: P(S > %g) = %.17g by Pval, %.17g by Pval_tail\n", n50, big, p_cov, p_tail);
  return 0;
}
