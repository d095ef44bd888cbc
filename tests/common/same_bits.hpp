// The one exact comparison of the tests: the 80 bits of an extended real (or the 64 of a
// double), bit for bit. Needs nothing of the library, so that a test built on the public
// header alone can use it.
#ifndef BRELVIK_TESTS_SAME_BITS_HPP
#define BRELVIK_TESTS_SAME_BITS_HPP

#include <cstring>

namespace brelvik_test {

// The same extended value: the ten bytes of the x87 format (the six bytes of padding in its
// 16-byte storage carry nothing and are not compared). The sign of a zero and the payload of a
// NaN count: 0 differs from -0, and a NaN equals only a NaN with the same bits.
inline bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// The same double, all 64 bits.
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_SAME_BITS_HPP
