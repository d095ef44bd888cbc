/* A program built against an installed brelvik: the p-value, the quantile and the statistic
 * of a sample through the public header, checked against reference values. */
#include <math.h>
#include <stdio.h>

#include <brelvik.h>

int main(void) {
  const double lambda = 0.3, s = 1, alpha = 0.05;
  const int n = 8;
  double p = -1, q = -1, stat = -1;
  Pval_wrapper(&lambda, &s, &n, &p);
  Quant_wrapper(&alpha, &s, &n, &q);
  const double sample[] = {0.1, 0.7};
  const int two = 2;
  Stat_wrapper(sample, &s, &two, &stat);
  printf("Pval(0.3, 1, 8) = %.6f\nQuant(0.05, 1, 8) = %.6f\nStat = %.6f\n", p, q, stat);
  /* P(S > 0.3) for s = 1, n = 8, a value computed independently of this build; the quantile's
   * p-value is its level; K_1(1/2, 0.1) = 0.5 log(0.5/0.1) + 0.5 log(0.5/0.9). */
  const double k = 0.5 * log(5.0) + 0.5 * log(0.5 / 0.9);
  double pq = -1;
  Pval_wrapper(&q, &s, &n, &pq);
  return fabs(p - 0.379131) < 5e-7 && fabs(pq - alpha) < 1e-6 && fabs(stat - k) < 1e-15 ? 0 : 1;
}
