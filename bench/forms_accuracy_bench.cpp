// Accuracy of brelvik_pvalue against the 113-bit reference of tests/common/forms_reference.hpp:
// the worst relative error per s and side over the forms and the p-values that
// tests/distribution/forms_pvalue_test.cpp sweeps (n = 5, 17, 50; every order statistic, the
// smallest half, all but the extremes, one inside, the first, the last; p from 0.5 down to
// 1e-50 or to the largest possible statistic). Prints one line per s and side; nothing here is
// a test.
//
//   cmake --build build -j4 --target forms_accuracy_bench && ./build/bench/forms_accuracy_bench
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "brelvik.h"
#include "forms_reference.hpp"

namespace {

namespace ref = brelvik_forms_reference;

struct Worst {
  long double error = 0, p = 0;
  int compared = 0;
  long double smallest = 1;
};

// The sweep of the test: lambda rises so that the reference p-value falls by about a factor 300
// per step, from where it drops below 0.5.
void sweep(long double s, int n, const ref::Form &form, Worst *worst) {
  long double lambda = 0.02L / n, slope = 0;
  ref::f128 want = ref::FormPvalue(lambda, s, n, form);
  for (int step = 0; step < 1000 && lambda < 1e200L && want != 0; ++step) {
    if (want <= 0.5) {
      const long double got = brelvik_pvalue(lambda, s, n, form.side, form.first, form.last);
      const long double err =
          fabsl(static_cast<long double>((static_cast<ref::f128>(got) - want) / want));
      if (err > worst->error) worst->error = err, worst->p = static_cast<long double>(want);
      ++worst->compared;
      worst->smallest = std::min(worst->smallest, static_cast<long double>(want));
    }
    if (want < 1e-50) break;
    long double factor = want > 0.5 || !(slope < 0) ? 1.5L : expl(-logl(300.0L) / slope);
    factor = std::clamp(factor, 1.01L, 1e6L);
    for (;;) {
      const ref::f128 next = ref::FormPvalue(lambda * factor, s, n, form);
      if ((next != 0 && next >= want * 1e-4) || factor < 1.0001L) {
        if (next > 0 && next < want) slope = logl(static_cast<long double>(next / want)) / logl(factor);
        want = next;
        lambda *= factor;
        break;
      }
      factor = sqrtl(factor);
    }
  }
}

}  // namespace

int main() {
  std::printf("%-5s %-10s %9s %24s %22s %s\n", "s", "side", "compared", "smallest p", "worst error",
              "at p");
  for (const long double s : {-1.0L, 0.0L, 0.5L, 1.0L, 1.5L, 2.0L}) {
    for (int side : {BRELVIK_LOW, BRELVIK_TWO_SIDED, BRELVIK_HIGH}) {
      Worst worst;
      for (int n : {5, 17, 50}) {
        const int third = (n + 2) / 3;
        const int ranges[][2] = {{1, n}, {1, n / 2}, {2, n - 1}, {third, third}, {1, 1}, {n, n}};
        for (const auto &range : ranges) {
          const ref::Form form{side, range[0], range[1]};
          bool any = false;
          for (int i = form.first; i <= form.last; ++i) {
            any = any || ref::HighEnters(form, s, n, i) || ref::LowEnters(form, s, i);
          }
          if (any) sweep(s, n, form, &worst);
        }
      }
      std::printf("%-5.1Lf %-10s %9d %24.3Lg %22.3Lg %.3Lg\n", s,
                  side == BRELVIK_LOW ? "low" : side == BRELVIK_HIGH ? "high" : "two-sided",
                  worst.compared, worst.smallest, worst.error, worst.p);
    }
  }
  return 0;
}
