// Internal interface of the quantile search: its schedule of solve steps.
#ifndef BRELVIK_QUANTILE_HPP
#define BRELVIK_QUANTILE_HPP

#include "internal.hpp"

namespace brelvik {

// One solve step: find the quantile of sample size `size` with zbrent on the bracket
// [1e-16, x], x = T[start] (+ 1 when `increment`); if that bracket holds no sign change, retry
// once with the upper end x + T[retry]. The result is filed in T[size]. `stage` numbers the
// stages of the schedule below from 1 (0 for Quant_orig's walk); it is reported to a progress
// callback and changes nothing else.
struct QuantStep {
  int size;
  int start;
  bool increment;
  int retry;
  int stage;
};

// Step number `index` (from 0) of the search for sample size n whose first size is `first`
// (N_start(s)) and whose small sizes get the increment when `increment` (s <= 1). Returns false
// past the last step. The stages: (1) every size from `first` to min(n, 100); then (2) n from
// T[100] (n <= 500), or (3) 500 from T[100] and then (4) n from T[500] (n <= 1000), or (3) 500,
// (5) each multiple of 1000 up to n from the one before, and (6) n from the last multiple of
// 1000 with the retry end T[1000 floor(n/1000)] + T[500].
BRELVIK_HIDDEN bool quant_step(int n, int first, bool increment, int index, QuantStep *step);

}  // namespace brelvik

#endif  // BRELVIK_QUANTILE_HPP
