// A host that defines routines of the library's own names must not change what the library
// computes. This program is such a host: linked against the shared library and exporting its
// symbols (-rdynamic, as interpreters that load packages do), it defines PofS_n, Pval, Quant,
// Pval_tail, Bands, Stat, fnKs, dfnKs, get_vector, zbrent and nrerror. Unarmed, each hands its
// call on to the library's definition (found with RTLD_NEXT), so the values it gives are the
// library's whichever definition a call reaches. Armed, each counts the call and returns NaN (a
// null vector; nrerror ends the process with status 7). The library's routines, reached through
// RTLD_NEXT as well, must give the same bits armed as unarmed and never reach an armed
// definition: then every call inside the library binds to the library's own routine.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brelvik.h"
#include "same_bits.hpp"

namespace {

bool armed = false;
int host_calls = 0;

template <typename F>
F library(const char *name) {
  void *address = dlsym(RTLD_NEXT, name);
  if (address == nullptr) {
    std::fprintf(stderr, "self_binding: %s not found in the library: %s\n", name, dlerror());
    std::abort();
  }
  return reinterpret_cast<F>(address);
}

long double host_nan() {
  ++host_calls;
  return NAN;
}

using brelvik_test::SameBits;

}  // namespace

// The host's definitions, of the same names and types as the library's.
extern "C" {

long double PofS_n(long double lambda, long double alpha, long double p2, long double s, int n) {
  if (armed) return host_nan();
  return library<decltype(&PofS_n)>("PofS_n")(lambda, alpha, p2, s, n);
}

long double Pval(long double lambda, double s, int n) {
  if (armed) return host_nan();
  return library<decltype(&Pval)>("Pval")(lambda, s, n);
}

long double Pval_tail(long double lambda, double s, int n) {
  if (armed) return host_nan();
  return library<decltype(&Pval_tail)>("Pval_tail")(lambda, s, n);
}

long double Quant(long double alpha, long double s, int n) {
  if (armed) return host_nan();
  return library<decltype(&Quant)>("Quant")(alpha, s, n);
}

void Bands(long double lambda, long double s, int n, double *out) {
  if (armed) {
    host_nan();
    for (int i = 1; i <= n; ++i) out[i] = NAN;
    return;
  }
  library<decltype(&Bands)>("Bands")(lambda, s, n, out);
}

long double Stat(const double *u, long double s, int n) {
  if (armed) return host_nan();
  return library<decltype(&Stat)>("Stat")(u, s, n);
}

long double fnKs(long double x, long double level, long double u, long double s, int n) {
  if (armed) return host_nan();
  return library<decltype(&fnKs)>("fnKs")(x, level, u, s, n);
}

long double dfnKs(long double x, long double level, long double u, long double s, int n) {
  if (armed) return host_nan();
  return library<decltype(&dfnKs)>("dfnKs")(x, level, u, s, n);
}

long double *get_vector(int n) {
  if (armed) {
    ++host_calls;
    return nullptr;
  }
  return library<decltype(&get_vector)>("get_vector")(n);
}

long double zbrent(brelvik_fn func, long double p1, long double p2, long double p3, int n,
                   long double x1, long double x2, long double tol) {
  if (armed) return host_nan();
  return library<decltype(&zbrent)>("zbrent")(func, p1, p2, p3, n, x1, x2, tol);
}

void nrerror(const char *text) {
  std::fprintf(stderr, "the host's nrerror: %s\n", text);
  _exit(7);
}

}  // extern "C"

namespace {

// The library's own entry points, and what each computes, as one list of results.
std::vector<long double> LibraryResults() {
  const auto quant = library<decltype(&Quant)>("Quant");
  const auto quant_wrapper = library<decltype(&Quant_wrapper)>("Quant_wrapper");
  const auto quant_orig = library<decltype(&Quant_orig)>("Quant_orig");
  const auto pval = library<decltype(&Pval)>("Pval");
  const auto pval_wrapper = library<decltype(&Pval_wrapper)>("Pval_wrapper");
  const auto pval_tail = library<decltype(&Pval_tail)>("Pval_tail");
  const auto pval_tail_wrapper = library<decltype(&Pval_tail_wrapper)>("Pval_tail_wrapper");
  const auto pofs = library<decltype(&PofS_n)>("PofS_n");
  const auto bands = library<decltype(&Bands)>("Bands");
  const auto bands_wrapper = library<decltype(&Bands_wrapper)>("Bands_wrapper");
  const auto stat = library<decltype(&Stat)>("Stat");
  const auto stat_wrapper = library<decltype(&Stat_wrapper)>("Stat_wrapper");
  const auto vector2 = library<decltype(&get_vector2)>("get_vector2");

  std::vector<long double> results;
  results.push_back(quant(0.05L, 1, 20));
  results.push_back(quant(0.01L, 2, 12));
  results.push_back(quant(0.05L, 0.5L, 9));
  results.push_back(quant_orig(0.05L, 1, 1001));
  const double alpha = 0.05, s = 1, lambda = 0.3, band_lambda = 0.5;
  const int n = 8, band_n = 6;
  double out = 0;
  quant_wrapper(&alpha, &s, &n, &out);
  results.push_back(out);
  results.push_back(pval(0.3L, 1, 8));
  pval_wrapper(&lambda, &s, &n, &out);
  results.push_back(out);
  results.push_back(pval_tail(0.3L, 1, 8));
  pval_tail_wrapper(&lambda, &s, &n, &out);
  results.push_back(out);
  results.push_back(pofs(0.3L, 0.05L, 0, 2, 8));
  double band[band_n + 1] = {}, band_host[band_n + 1] = {};
  bands(0.5L, 1.5L, band_n, band);
  bands_wrapper(&band_lambda, &s, &band_n, band_host);
  for (int i = 1; i <= band_n; ++i) results.push_back(band[i]);
  for (int i = 1; i <= band_n; ++i) results.push_back(band_host[i]);
  const double sample[] = {0.12, 0.57, 0.33, 0.91, 0.05};
  const int sample_n = 5;
  results.push_back(stat(sample, 1.5L, 5));
  stat_wrapper(sample, &s, &sample_n, &out);
  results.push_back(out);
  long double *block = vector2(nullptr, 3);
  results.push_back(block != nullptr ? 1 : 0);
  std::free(block);
  return results;
}

// The program calls the library by name as well (which also keeps it among the libraries the
// linker records as needed): the message routines, which the host does not define.
TEST(SelfBinding, LibraryIsLoadedAndItsSinkReached) {
  brelvik_quiet(1);
  library<decltype(&Quant_orig)>("Quant_orig")(0.05L, 1, 5);
  brelvik_quiet(0);
  EXPECT_EQ(std::strncmp(brelvik_last_message(), "brelvik: Quant_orig: ", 21), 0)
      << brelvik_last_message();
}

TEST(SelfBinding, HostDefinitionsChangeNoResult) {
  const std::vector<long double> unarmed = LibraryResults();
  ASSERT_EQ(host_calls, 0);
  armed = true;
  const std::vector<long double> with_host = LibraryResults();
  armed = false;
  EXPECT_EQ(host_calls, 0) << "the library called a routine that the host defined";
  ASSERT_EQ(with_host.size(), unarmed.size());
  for (size_t k = 0; k < unarmed.size(); ++k) {
    EXPECT_TRUE(SameBits(with_host[k], unarmed[k]))
        << "result " << k << ": " << static_cast<double>(with_host[k]) << " with the host's "
        << "definitions armed, " << static_cast<double>(unarmed[k]) << " without";
  }
  // The value that a host defining PofS_n used to turn into NaN.
  EXPECT_NEAR(static_cast<double>(with_host[0]), 0.247852108081, 5e-13);
}

// rtsafe without a bracketed root ends the process through the library's nrerror (status 1 and
// the three lines), not through the host's (status 7).
TEST(SelfBindingDeathTest, FatalReportIsTheLibrarysOwn) {
  const auto rtsafe_of_library = library<decltype(&rtsafe)>("rtsafe");
  const auto fn = library<brelvik_fn>("fnKs");
  const auto dfn = library<brelvik_fn>("dfnKs");
  EXPECT_EXIT(rtsafe_of_library(fn, dfn, 1, 0.5L, 2, 0, 0.5L, 0.6L, 1e-16L),
              testing::ExitedWithCode(1),
              "^Numerical Recipes run-time error\\.\\.\\.\nRoot must be bracketed in rtsafe\n"
              "\\.\\.\\.now exiting to system\\.\\.\\.\n$");
}

}  // namespace
