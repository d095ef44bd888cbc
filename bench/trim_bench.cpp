// Cost of the one-sided and range-restricted forms on the trimmed walk, against the two-sided
// form over every order statistic and against the same walk without the trim, at the two-sided
// 5 % level of s = 1 and s = 2 (lambda with Pval_tail(lambda, s, n) = 0.05, found once by
// regula falsi on Pval_tail), n = 10^4 and 10^5. Every time is that of a whole p-value, through
// form_pvalue, the computation of brelvik_pvalue after its argument checks (the band built, the
// form's constraints laid out, the walk): with the library's trim, and with the trim off (share
// 0). The low form is walked as the high form of the reflected sample, as the library walks it.
//
//   cmake --build build -j4 --target trim_bench && ./build/bench/trim_bench
//
// Each time is the best of `repeats` calls (5 at n = 10^4, 1 at n = 10^5). The walk without the
// trim is timed at n = 10^4 only (the high form takes about 90 s at n = 10^5); pass --full to
// time it at n = 10^5 too. Printed per line: the two-sided time, the form's trimmed time and its
// ratio to the two-sided one, the untrimmed time and its ratio to the trimmed one, the share of
// the count entries that the trimmed walk sweeps, and the bound on the relative error of the
// dropped mass.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "distribution/forms_pvalue.hpp"

namespace {

using brelvik::TrimAccount;

struct Point {
  long double s;
  int n;
  long double lambda;  // Pval_tail(lambda, s, n) = 0.05
};

constexpr Point kPoints[] = {{1, 10000, 0.000611458795733441606262L},
                             {2, 10000, 0.00208348780454158215055L},
                             {1, 100000, 6.35759592376540660338e-05L},
                             {2, 100000, 0.000208350750192201912558L}};

struct Shape {
  const char *name;
  int side;
  int first, last;  // resolved against n below: 0 means n, -1 means n/2
};

constexpr Shape kShapes[] = {{"high [1,n]", BRELVIK_HIGH, 1, 0},
                             {"high [1,n/2]", BRELVIK_HIGH, 1, -1},
                             {"low [1,n/2]", BRELVIK_LOW, 1, -1}};

int Resolve(int v, int n) { return v == 0 ? n : v == -1 ? n / 2 : v; }

struct Timed {
  double seconds;
  long double p;
  TrimAccount account;
};

// The best of `repeats` p-values of the form, with the library's trim or without one.
Timed Time(const Point &point, const brelvik::Form &form, bool trimmed, int repeats) {
  Timed best{1e300, 0, {}};
  for (int r = 0; r < repeats; ++r) {
    TrimAccount account;
    const auto start = std::chrono::steady_clock::now();
    const long double p =
        brelvik::form_pvalue("trim_bench", point.lambda, point.s, point.n, form, true,
                             trimmed ? brelvik::kTrimShare : 0.0L, &account);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best.seconds) best = {seconds, p, account};
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  const bool full_at_large_n = argc > 1 && std::strcmp(argv[1], "--full") == 0;
  std::printf("%2s %7s %-13s %10s %10s %7s %10s %7s %8s %10s %12s\n", "s", "n", "form",
              "2-sided s", "trimmed s", "/2-sid", "untrim s", "/trim", "swept", "bound rel",
              "p-value");
  for (const Point &point : kPoints) {
    const int repeats = point.n <= 10000 ? 5 : 1;
    const Timed two = Time(point, brelvik::Form{BRELVIK_TWO_SIDED, 1, point.n}, true, repeats);
    for (const Shape &shape : kShapes) {
      const brelvik::Form form{shape.side, Resolve(shape.first, point.n),
                               Resolve(shape.last, point.n)};
      const Timed trim = Time(point, form, true, repeats);
      const bool untrimmed = point.n <= 10000 || full_at_large_n;
      const Timed full = untrimmed ? Time(point, form, false, repeats) : Timed{0, 0, {}};
      const double swept = static_cast<double>(trim.account.swept) /
                           static_cast<double>(trim.account.full);
      const double bound = static_cast<double>(trim.account.dropped_bound(trim.p) / trim.p);
      if (untrimmed) {
        std::printf("%2.0Lf %7d %-13s %10.4f %10.4f %7.2f %10.4f %7.2f %8.4f %10.2e %12.6Le\n",
                    point.s, point.n, shape.name, two.seconds, trim.seconds,
                    trim.seconds / two.seconds, full.seconds, full.seconds / trim.seconds, swept,
                    bound, trim.p);
      } else {
        std::printf("%2.0Lf %7d %-13s %10.4f %10.4f %7.2f %10s %7s %8.4f %10.2e %12.6Le\n",
                    point.s, point.n, shape.name, two.seconds, trim.seconds,
                    trim.seconds / two.seconds, "-", "-", swept, bound, trim.p);
      }
      std::fflush(stdout);
    }
  }
  return 0;
}
