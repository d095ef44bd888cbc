// Time and peak memory of one statistics call through the public header alone, so that the
// same source also builds against an older library (see bench/README.md):
//
//   statistics_bench pval S N KAPPA     Pval(KAPPA / N, S, N)
//   statistics_bench tail S N KAPPA     Pval_tail(KAPPA / N, S, N)
//   statistics_bench quant ALPHA S N    Quant(ALPHA, S, N)
//   statistics_bench bands S N KAPPA    Bands(KAPPA / N, S, N) (the boundaries alone)
//
// Prints the result, the wall time and the peak resident set size of the process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brelvik.h"

namespace {

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char **argv) {
  // Pval_tail is newer than the header of the plain engine that this source also builds
  // against (see bench/README.md); headers with version macros all have it.
#ifdef BRELVIK_VERSION_MAJOR
  const bool tail = argc == 5 && std::strcmp(argv[1], "tail") == 0;
#else
  const bool tail = false;
  auto Pval_tail = Pval;
#endif
  if (argc == 5 && (tail || std::strcmp(argv[1], "pval") == 0)) {
    const double s = std::atof(argv[2]);
    const int n = std::atoi(argv[3]);
    const long double lambda = std::strtold(argv[4], nullptr) / n;
    const double start = Seconds();
    const long double p = tail ? Pval_tail(lambda, s, n) : Pval(lambda, s, n);
    const double seconds = Seconds() - start;
    std::printf("%s(%.6Lg/%d, %g, %d) = %.21Lg  %.3f s  peak RSS %.1f MB\n",
                tail ? "Pval_tail" : "Pval", lambda * n, n, s, n, p, seconds, PeakMegabytes());
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "quant") == 0) {
    const long double alpha = std::strtold(argv[2], nullptr);
    const long double s = std::strtold(argv[3], nullptr);
    const int n = std::atoi(argv[4]);
    const double start = Seconds();
    const long double q = Quant(alpha, s, n);
    const double seconds = Seconds() - start;
    std::printf("Quant(%Lg, %Lg, %d) = %.21Lg  %.3f s  peak RSS %.1f MB\n", alpha, s, n, q,
                seconds, PeakMegabytes());
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "bands") == 0) {
    const long double s = std::strtold(argv[2], nullptr);
    const int n = std::atoi(argv[3]);
    const long double lambda = std::strtold(argv[4], nullptr) / n;
    std::vector<double> band(n + 1);
    const double start = Seconds();
    Bands(lambda, s, n, band.data());
    const double seconds = Seconds() - start;
    std::printf("Bands(%.6Lg/%d, %Lg, %d): b_2 = %.17g, b_n = %.17g  %.3f s  peak RSS %.1f MB\n",
                lambda * n, n, s, n, n >= 2 ? band[2] : band[1], band[n], seconds,
                PeakMegabytes());
    return 0;
  }
  std::fprintf(stderr,
               "usage: %s pval S N KAPPA | tail S N KAPPA | quant ALPHA S N | bands S N KAPPA\n",
               argv[0]);
  return 2;
}
