// Internal interface of the distribution entry points: the band they measure (boundary/band.hpp)
// and the recursion that measures it (recursion/recursion.hpp).
#ifndef BRELVIK_DISTRIBUTION_HPP
#define BRELVIK_DISTRIBUTION_HPP

#include "boundary/band.hpp"
#include "internal.hpp"
#include "recursion/recursion.hpp"

#endif  // BRELVIK_DISTRIBUTION_HPP
