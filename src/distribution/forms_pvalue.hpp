// Internal interface of the forms' p-value, for the quantile that solves on it.
#ifndef BRELVIK_FORMS_PVALUE_HPP
#define BRELVIK_FORMS_PVALUE_HPP

#include "boundary/boundary.hpp"
#include "entry/entry.hpp"
#include "forms.hpp"
#include "internal.hpp"
#include "recursion/window_trim.hpp"

namespace brelvik {

// P(S > lambda) for the resolved form, lambda >= 0 finite, s finite, 0 <= n <= kMaxSampleSize:
// at lambda = 0 the probability P(S > 0) that some counted deviation is positive. Clamped into
// [0, 1], and 0 below kSmallestPvalue. NaN after a message naming routine when working storage
// cannot be obtained or a boundary search does not converge. The low form is walked as the
// reflected high form unless reflect_low is false (the tests compare the two walks). Every form
// but the two-sided one over every order statistic runs the trimmed walk
// (recursion/window_trim.cpp) with the share trim_share, kTrimShare for the library; 0 runs the
// walk without the trim (the tests and the benchmark compare the two). When account is not null
// it receives the trim's account (all zero without a trim), whose dropped_bound(p) bounds what
// the trim can have cost p (before the clamping). threads > 1 lets the band's root searches and
// the walk of the two-sided form over every order statistic use up to that many threads, started
// and joined within the call, where the band is large enough for them to pay (the trimmed walk
// runs on the calling thread); the result is the same bits. Under EdgeRules::kEntry (the
// brelvik_ interface) s passes the entry layer's tolerance first (entry.hpp); kKept (Pval_tail)
// takes s as it is and keeps the kept interface's rules at the edges (boundary.hpp).
BRELVIK_HIDDEN long double form_pvalue(const char *routine, long double lambda, long double s,
                                       int n, const Form &form, bool reflect_low = true,
                                       long double trim_share = kTrimShare,
                                       TrimAccount *account = nullptr, int threads = 1,
                                       EdgeRules rules = EdgeRules::kEntry);

}  // namespace brelvik

#endif  // BRELVIK_FORMS_PVALUE_HPP
