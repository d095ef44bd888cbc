// Crossing probability: the library's engine against the plain recursion (the tests'
// reference) on the same bands in the same run, for s = 1 and s = 2 at the 5% level.
//
//   cover_prob_bench [--plain-up-to N] [--sizes N,N,...]
//
// For each s and n: the time of one call of each engine (the best of a few), their ratio, the
// multiply-adds each performs, the time per multiply-add, and the p-value 1 - coverage (near
// 0.05). The plain recursion runs up to --plain-up-to (default 30000); above it its time is
// extrapolated with the growth exponent measured between its two largest sizes (its
// multiply-adds are still counted exactly). Last, the growth exponent of the fast engine's time
// over all sizes (least squares on log t, log n).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "distribution/distribution.hpp"
#include "poisson_walk_reference.hpp"

namespace {

// n times the 5% level of the statistic, from a secant search on log p with this engine (p
// within 1e-8 relative of 0.05); the p-value printed for each row shows how close it is.
struct Level {
  double s;
  int n;
  double kappa;
};
constexpr Level kLevels[] = {
    {1, 1000, 5.8036569},  {1, 10000, 6.114588},  {1, 30000, 6.237181},  {1, 100000, 6.357596},
    {2, 1000, 20.832954},  {2, 10000, 20.834878}, {2, 30000, 20.835023}, {2, 100000, 20.835075},
};

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Timing {
  double seconds = 0;
  long long products = 0;
  long double value = 0;
};

// The best of `reps` calls.
template <class Engine>
Timing Time(Engine engine, int reps) {
  Timing best;
  best.seconds = 1e300;
  for (int r = 0; r < reps; ++r) {
    long long products = 0;
    const double start = Seconds();
    const long double value = engine(&products);
    const double seconds = Seconds() - start;
    if (seconds < best.seconds) best = {seconds, products, value};
  }
  return best;
}

struct Row {
  double s;
  int n;
  Timing fast, plain;
  bool plain_measured;
};

double Slope(const std::vector<double> &x, const std::vector<double> &y) {
  const double mx = [&] { double a = 0; for (double v : x) a += v; return a / x.size(); }();
  const double my = [&] { double a = 0; for (double v : y) a += v; return a / y.size(); }();
  double sxy = 0, sxx = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
  }
  return sxy / sxx;
}

}  // namespace

int main(int argc, char **argv) {
  int plain_up_to = 30000;
  std::vector<int> sizes;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--plain-up-to") == 0 && a + 1 < argc) {
      plain_up_to = std::atoi(argv[++a]);
    } else if (std::strcmp(argv[a], "--sizes") == 0 && a + 1 < argc) {
      for (char *p = argv[++a]; *p != '\0';) {
        sizes.push_back(static_cast<int>(std::strtol(p, &p, 10)));
        if (*p == ',') ++p;
      }
    } else {
      std::fprintf(stderr, "usage: %s [--plain-up-to N] [--sizes N,N,...]\n", argv[0]);
      return 2;
    }
  }

  std::printf("%4s %7s %9s %11s %10s %10s %8s %14s %14s %7s %9s %9s\n", "s", "n", "n*lambda",
              "p-value", "fast s", "plain s", "ratio", "fast madds", "plain madds",
              "madds", "fast ns", "plain ns");
  std::vector<Row> rows;
  for (const Level &level : kLevels) {
    if (!sizes.empty() && std::find(sizes.begin(), sizes.end(), level.n) == sizes.end()) continue;
    const int n = level.n;
    brelvik::Band band;
    if (!band.build("cover_prob_bench", level.kappa / n, level.s, n, brelvik::Profile::kPofS_n,
                    brelvik::BandParts::kBoth)) {
      return 1;
    }
    const brelvik::Breakpoints points{band.lower(), band.upper()};

    Row row{level.s, n, {}, {}, n <= plain_up_to};
    const int reps = n <= 1000 ? 20 : n <= 10000 ? 3 : 1;
    // Both walks give Q[n]; the coverage is Q[n] n! e^n / n^n.
    row.fast = Time(
        [&](long long *products) {
          return brelvik::poisson_walk("cover_prob_bench", n, points, brelvik::StepExp::kDouble,
                                       nullptr, products);
        },
        reps);
    if (row.plain_measured) {
      row.plain = Time(
          [&](long long *products) {
            return brelvik_reference::poisson_walk(n, points, brelvik::StepExp::kDouble, nullptr,
                                                   products);
          },
          n <= 1000 ? 3 : 1);
      if (std::memcmp(&row.fast.value, &row.plain.value, 10) != 0) {
        std::fprintf(stderr, "engines differ at s=%g n=%d: %.21Lg %.21Lg\n", level.s, n,
                     row.fast.value, row.plain.value);
        return 1;
      }
    } else {
      // The plain recursion's multiply-adds are counted exactly (the same walk without the
      // sums); its time is extrapolated from the two largest measured sizes of the same s,
      // with the growth exponent of time between them, and checked against the count times
      // the time per multiply-add at the largest of them.
      const Row *a = nullptr, *b = nullptr;
      for (const Row &r : rows) {
        if (r.s == level.s && r.plain_measured) {
          a = b;
          b = &r;
        }
      }
      if (a == nullptr) {
        std::fprintf(stderr, "need two measured sizes of the plain recursion for s=%g\n", level.s);
        return 1;
      }
      row.plain.products = brelvik_reference::plain_products(n, band.lower(), band.upper());
      const double exponent = std::log(b->plain.seconds / a->plain.seconds) /
                              std::log(static_cast<double>(b->n) / a->n);
      row.plain.seconds = b->plain.seconds * std::pow(static_cast<double>(n) / b->n, exponent);
      const double per_product = b->plain.seconds / b->plain.products;
      std::printf("     (plain at n=%d: time ~ n^%.3f from n=%d and %d gives %.1f s; its %lld "
                  "multiply-adds at %.3f ns each give %.1f s)\n",
                  n, exponent, a->n, b->n, row.plain.seconds, row.plain.products,
                  1e9 * per_product, row.plain.products * per_product);
    }
    rows.push_back(row);
    const Row &r = rows.back();
    std::printf("%4g %7d %9.4f %11.4Le %10.4f %9.3f%s %8.1f %14lld %13lld%s %7.1f %9.3f %9.3f\n",
                r.s, n, level.kappa, 1 - r.fast.value * brelvik::final_factor(n),
                r.fast.seconds, r.plain.seconds,
                r.plain_measured ? " " : "*", r.plain.seconds / r.fast.seconds,
                r.fast.products, r.plain.products, " ",
                static_cast<double>(r.plain.products) / r.fast.products,
                1e9 * r.fast.seconds / r.fast.products,
                r.plain_measured ? 1e9 * r.plain.seconds / r.plain.products : NAN);
    std::fflush(stdout);
  }
  std::printf("(* plain time extrapolated; every multiply-add count is exact)\n");
  for (double s : {1.0, 2.0}) {
    std::vector<double> x, y;
    for (const Row &r : rows) {
      if (r.s == s) {
        x.push_back(std::log(static_cast<double>(r.n)));
        y.push_back(std::log(r.fast.seconds));
      }
    }
    if (x.size() >= 2) {
      std::printf("s=%g: fast time grows as n^%.3f over n = %d ... %d\n", s, Slope(x, y),
                  static_cast<int>(std::exp(x.front()) + 0.5),
                  static_cast<int>(std::exp(x.back()) + 0.5));
    }
  }
  return 0;
}
