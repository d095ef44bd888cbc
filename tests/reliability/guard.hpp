// Helpers shared by the reliability tests: an output array fenced by sentinels so that a test
// sees every cell a routine wrote. Values are compared with SameBits (bits_and_bands.hpp).
#ifndef BRELVIK_TESTS_GUARD_HPP
#define BRELVIK_TESTS_GUARD_HPP

#include <cstdint>
#include <cstring>
#include <string>

#include "bits_and_bands.hpp"

namespace brelvik_test {

// An array of doubles out[0 ... kCells - 1] with kFence cells before and after it, all holding a
// NaN whose payload no computation produces.
class FencedOutput {
 public:
  static constexpr int kCells = 80;
  static constexpr int kFence = 16;

  FencedOutput() {
    for (double &c : cells_) c = sentinel();
  }
  double *out() { return cells_ + kFence; }

  // Empty when every cell outside out[first ... last] still holds the sentinel, and every cell
  // inside holds it too (written false) or holds a value (written true); otherwise a description
  // of the first cell that breaks the rule.
  std::string check(int first, int last, bool written) const {
    for (int i = -kFence; i < kCells + kFence; ++i) {
      const bool inside = i >= first && i <= last;
      const bool untouched = SameBits(cells_[i + kFence], sentinel());
      if (inside && written && untouched) return "out[" + std::to_string(i) + "] was not written";
      if ((!inside || !written) && !untouched) return "out[" + std::to_string(i) + "] was written";
    }
    return "";
  }
  double at(int i) const { return cells_[i + kFence]; }

 private:
  static double sentinel() {
    const uint64_t bits = 0x7ff4deadbeef1234u;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  double cells_[kFence + kCells + kFence];
};

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_GUARD_HPP
