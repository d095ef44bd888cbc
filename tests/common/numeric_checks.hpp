// Helpers shared by the test suites: printing extended reals in full, comparing them bit for bit
// (Identical, on SameBits of bits_and_bands.hpp) or within a stated tolerance, capturing what a
// call writes on stderr, and exact-text patterns for death tests.
#ifndef BRELVIK_TESTS_NUMERIC_CHECKS_HPP
#define BRELVIK_TESTS_NUMERIC_CHECKS_HPP

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bits_and_bands.hpp"

namespace brelvik_test {

// One unit in the last place of 1 in the 64-bit significand: 2^-63.
inline constexpr long double kEps = LDBL_EPSILON;

// Twenty-one significant digits tell any two extended reals apart.
inline std::string Show(long double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", v);
  return text;
}

inline testing::AssertionResult Identical(long double observed, long double expected) {
  if (SameBits(observed, expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "observed " << Show(observed) << ", expected exactly "
                                     << Show(expected);
}

// The same for doubles, all 64 bits (widening would merge a signalling NaN with its quiet one).
inline testing::AssertionResult Identical(double observed, double expected) {
  if (SameBits(observed, expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "observed " << Show(observed) << ", expected exactly "
                                     << Show(expected);
}

// |observed - expected| <= abs_tol. Infinite expectations must be met exactly.
inline testing::AssertionResult WithinAbs(long double observed, long double expected,
                                          long double abs_tol) {
  if (std::isinf(expected) && observed == expected) return testing::AssertionSuccess();
  const long double error = std::fabs(observed - expected);
  if (error <= abs_tol) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "observed " << Show(observed) << ", expected "
                                     << Show(expected) << ", error " << Show(error)
                                     << " above " << Show(abs_tol);
}

// |observed - expected| <= rel_tol * |expected|.
inline testing::AssertionResult WithinRel(long double observed, long double expected,
                                          long double rel_tol) {
  return WithinAbs(observed, expected, rel_tol * std::fabs(expected));
}

// What call() writes on stderr.
template <typename Call>
std::string StderrOf(Call &&call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

// A death-test pattern (POSIX extended regular expression) that matches exactly text and
// nothing more: every special character escaped, anchored at both ends.
inline std::string ExactText(const std::string &text) {
  std::string pattern = "^";
  for (const char c : text) {
    if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

// The three lines of the fatal report that carries text.
inline std::string FatalReport(const std::string &text) {
  return "Numerical Recipes run-time error...\n" + text + "\n...now exiting to system...\n";
}

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_NUMERIC_CHECKS_HPP
