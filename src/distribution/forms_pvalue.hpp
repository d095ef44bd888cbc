// Internal interface of the forms' p-value, for the quantile that solves on it.
#ifndef BRELVIK_FORMS_PVALUE_HPP
#define BRELVIK_FORMS_PVALUE_HPP

#include "forms.hpp"
#include "internal.hpp"

namespace brelvik {

// Results below this are 0: the crossing terms have left the normal extended range.
inline constexpr long double kSmallestPvalue = 1e-4900L;

// P(S > lambda) for the resolved form, lambda >= 0 finite, s finite, 0 <= n <= kMaxSampleSize:
// at lambda = 0 the probability P(S > 0) that some counted deviation is positive. Clamped into
// [0, 1], and 0 below kSmallestPvalue. NaN after a message naming routine when working storage
// cannot be obtained or a boundary search does not converge. The low form is walked as the
// reflected high form unless reflect_low is false (the tests compare the two walks). threads > 1
// lets the band's root searches and the walk use up to that many threads, started and joined
// within the call, where the band is large enough for them to pay; the result is the same bits.
BRELVIK_HIDDEN long double form_pvalue(const char *routine, long double lambda, long double s,
                                       int n, const Form &form, bool reflect_low = true,
                                       int threads = 1);

}  // namespace brelvik

#endif  // BRELVIK_FORMS_PVALUE_HPP
