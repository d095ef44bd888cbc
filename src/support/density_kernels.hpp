// The two kernels of Loader's saddle-point form of Poisson and binomial probabilities, which
// keep such a probability accurate where its factorials and powers would overflow or cancel:
//
//   log(e^-y y^m / m!) = -se(m) - log(2 pi m)/2 - bd0(m, y).
#ifndef BRELVIK_SUPPORT_DENSITY_KERNELS_HPP
#define BRELVIK_SUPPORT_DENSITY_KERNELS_HPP

#include "internal.hpp"

namespace brelvik {

// log(2 pi) to extended precision.
inline constexpr long double kLogTwoPi = 1.83787706640934548356065947281123527L;

// The Stirling error se(m) = log m! - ((m + 1/2) log m - m + log(2 pi)/2) for an integer m >= 1.
BRELVIK_HIDDEN long double stirling_error(long double m);

// The deviance bd0(m, y) = m log(m/y) + y - m >= 0 for m >= 1 and y > 0.
BRELVIK_HIDDEN long double deviance(long double m, long double y);

}  // namespace brelvik

#endif  // BRELVIK_SUPPORT_DENSITY_KERNELS_HPP
