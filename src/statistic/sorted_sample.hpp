// The sample that both statistics read (Stat and brelvik_statistic): checked, copied, -0 made
// +0, sorted. The checks come in two steps, so that each routine makes its s (and form) checks
// between them, in the entry layer's order (entry/entry.hpp): first the pointer and the size,
// last the values.
#ifndef BRELVIK_SORTED_SAMPLE_HPP
#define BRELVIK_SORTED_SAMPLE_HPP

#include "internal.hpp"

namespace brelvik {

// A NULL u, then n < 1. False after a message naming routine.
BRELVIK_HIDDEN bool sample_usable(const char *routine, const double *u, int n);

class BRELVIK_HIDDEN SortedSample {
 public:
  SortedSample() = default;
  SortedSample(const SortedSample &) = delete;
  SortedSample &operator=(const SortedSample &) = delete;
  ~SortedSample();

  // The n values of u (which sample_usable has accepted) checked, a value NaN or outside
  // [0, 1] refused, and sorted into a copy; -0 becomes +0 (K_s's powers and logarithms would
  // take its sign: log(u / -0) is NaN and (-0)^(s-1) negative for odd s - 1). False after a
  // message naming routine, when a value is refused or the copy cannot be obtained.
  bool take(const char *routine, const double *u, int n);

  const double *values() const { return sorted_; }

 private:
  double *sorted_ = nullptr;
};

}  // namespace brelvik

#endif  // BRELVIK_SORTED_SAMPLE_HPP
