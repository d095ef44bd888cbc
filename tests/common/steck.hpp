// Steck's determinant for the probability that uniform order statistics stay inside a band,
// an independent value for the crossing probability:
//
//   P(a_i < U_(i) <= b_i, i = 1 ... n) = n! det M,
//   M_ij = (b_i - a_j)_+^(j-i+1) / (j-i+1)!   for j >= i - 1,   M_ij = 0 for j < i - 1,
//
// (G. P. Steck, Ann. Math. Statist. 42 (1971) 1-11), for nondecreasing a and b with a_i < b_i;
// the subdiagonal j = i - 1 has exponent 0 and holds 1 (there b_i > a_(i-1) always). For n = 2
// it reads 2 [(b_1 - a_1)(b_2 - a_2) - (b_1 - a_2)_+^2 / 2], which direct integration of the
// density 2 on u_1 < u_2 confirms.
//
// Evaluated in __float128 (113-bit significand) by Gaussian elimination with partial pivoting,
// which needs only + - * / and no library; the boundaries widen into it exactly. For n <= 30 the
// cancellation in the determinant costs about 12 bits (the same elimination in extended
// precision is off by up to 1.7e-16 relative), far fewer than the 113 of the format: the result
// is good to the last bit of an extended real.
#ifndef BRELVIK_TESTS_STECK_HPP
#define BRELVIK_TESTS_STECK_HPP

#include <utility>
#include <vector>

namespace brelvik_test {

using quad = __float128;

inline quad QuadAbs(quad v) { return v < 0 ? -v : v; }

// n! det M for the boundaries lower[1 ... n], upper[1 ... n] (entry 0 is not read).
inline long double SteckCoverage(int n, const long double *lower, const long double *upper) {
  if (n == 0) return 1;
  std::vector<std::vector<quad>> m(n, std::vector<quad>(n, 0));
  for (int i = 0; i < n; ++i) {
    for (int j = i > 0 ? i - 1 : 0; j < n; ++j) {
      const int power = j - i + 1;
      const quad gap = static_cast<quad>(upper[i + 1]) - static_cast<quad>(lower[j + 1]);
      if (power == 0) {
        m[i][j] = 1;
      } else if (gap > 0) {
        quad term = 1;  // gap^power / power!
        for (int k = 1; k <= power; ++k) term = term * gap / k;
        m[i][j] = term;
      }
    }
  }
  quad det = 1;
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int row = col + 1; row < n; ++row) {
      if (QuadAbs(m[row][col]) > QuadAbs(m[pivot][col])) pivot = row;
    }
    if (m[pivot][col] == 0) return 0;
    if (pivot != col) {
      std::swap(m[pivot], m[col]);
      det = -det;
    }
    det *= m[col][col];
    for (int row = col + 1; row < n; ++row) {
      const quad factor = m[row][col] / m[col][col];
      if (factor == 0) continue;
      for (int k = col; k < n; ++k) m[row][k] -= factor * m[col][k];
    }
  }
  for (int k = 2; k <= n; ++k) det *= k;
  return static_cast<long double>(det);
}

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_STECK_HPP
