// The band of a value lambda of the statistic, built once for the computation that measures it:
// the upper boundaries b_j, the lower boundaries a_i = 1 - b_(n+1-i) and, where asked, the
// distances of both from 1 to relative accuracy. Every distribution entry point takes its band
// from here; none mirrors, copies or recomputes what it is handed.
#ifndef BRELVIK_BOUNDARY_BAND_HPP
#define BRELVIK_BOUNDARY_BAND_HPP

#include "boundary/boundary.hpp"
#include "forms.hpp"
#include "internal.hpp"

namespace brelvik {

// Largest sample size whose n + 2 entry vectors can be sized in int.
inline constexpr int kMaxSampleSize = 0x7fffffff - 2;

// The checks that every routine of (lambda, s, n) makes first, in a fixed order: NaN lambda or s,
// then infinite lambda or s, then n outside 0 ... kMaxSampleSize. False after a message naming
// the routine.
BRELVIK_HIDDEN bool band_arguments_usable(const char *routine, long double lambda, long double s,
                                          int n);

// What a computation takes from the band.
enum class BandParts {
  kUpper,               // the upper boundaries alone (Bands)
  kBoth,                // upper and lower boundaries (the coverage)
  kBothWithDistances,   // both, with their distances from 1 (the crossing probability)
  kUpperWithDistances,  // the upper boundaries as kUpper gives them, with the distances of the
                        // same boundaries from 1 (the band a host draws: brelvik_band)
};

// The band of (lambda, s, n) under a profile, in vectors of n + 2 entries numbered from 1.
class Band {
 public:
  explicit Band(EdgeRules rules = EdgeRules::kKept) : rules_(rules) {}
  Band(const Band &) = delete;
  Band &operator=(const Band &) = delete;
  ~Band();

  // Builds the parts asked for. Needs n >= 1, lambda >= 0 and finite, s finite (the checks of
  // band_arguments_usable and the callers' own exact answers come first). False on failure,
  // after the allocator's line and the line "Not enough memory to handle n=%d" (naming routine
  // under EdgeRules::kEntry), once, when a vector cannot be obtained, or after "a boundary
  // search did not converge" naming routine. The band's edge rules are the constructor's.
  //
  // The upper boundaries are upper_bounds' under the profile. With distances, every entry at or
  // above 1/2 is the distance's complement (distances_to_one), and the lower boundary and its
  // distance are the mirror images of the upper distance and boundary, a_i = d_(n+1-i) and
  // 1 - a_i = b_(n+1-i); without, a_i = 1 - b_(n+1-i). kUpperWithDistances keeps every upper
  // boundary as upper_bounds gives it and computes the distances on a scratch copy (the search
  // replaces each entry it recomputes by the complement of its distance); it builds no lower
  // boundary.
  //
  // With a form (forms.hpp) other than null, the constraints of the deviations that do not enter
  // are then removed. A removed upper constraint would be b_j = 1 and a removed lower one
  // a_i = 0, but the walk reads each list in increasing order, so a removed entry takes instead
  // the nearest constraint that implies it: U_(j) <= U_(k) <= b_k for the first active k >= j,
  // U_(i) >= U_(k) > a_k for the last active k <= i (1 and 0, with distances 0 and 1, where there
  // is none). The event is the same and both lists stay nondecreasing; for s < 1 this is how the
  // whole band already holds L_1 and H_n (b_1 = b_2, a_n = a_(n-1)). Null: the whole two-sided
  // band, as built.
  //
  // threads > 1 shares the root searches of a large band among up to that many threads (the
  // values do not change).
  bool build(const char *routine, long double lambda, long double s, int n, Profile profile,
             BandParts parts, const Form *form = nullptr, int threads = 1);

  int n() const { return n_; }
  const long double *lower() const { return lower_; }           // null without a lower part
  const long double *upper() const { return upper_; }
  const long double *lower_distance() const { return lower_c_; }  // null unless asked
  const long double *upper_distance() const { return upper_c_; }

 private:
  // The form's absent constraints replaced by the nearest active ones that imply them.
  void remove_absent(const Form &form, long double s, int n, BandParts parts);

  EdgeRules rules_;
  int n_ = 0;
  long double *lower_ = nullptr, *upper_ = nullptr, *lower_c_ = nullptr, *upper_c_ = nullptr;
};

}  // namespace brelvik

#endif  // BRELVIK_BOUNDARY_BAND_HPP
