// The searches of neighbour_search.hpp: a boundary below 1/2 in x, a distance from 1 in
// z = log d, each by Newton steps from the chain's start and the full search where they do not
// settle.
//
// Why the start converges. In x, K_s(u, .) is convex and increasing on (u, 1) (its second
// derivative q^s (1 - x)^(-s-1) + u^s x^(-s-1) is positive), so a Newton step from a start above
// the root stays above it and approaches it monotonically, and one from below lands above it
// unless the slope there is nearly flat (a start close to u), which the bracket test catches.
// In z the start lies within O(1/n^3) of the root (O(1/n^2) after a cut), well inside the
// region where the error squares at each step. Elsewhere nothing is assumed: every step is checked, and an entry whose
// steps do not settle goes to the full search.
//
// Accuracy: the settled root carries the rounding of K_s alone, as the full search's does
// (tests/boundary/neighbour_search_test.cpp compares the two over s, n and lambda, and the
// existing tests compare the distances with bisection).
#include "boundary/neighbour_search.hpp"

#include "boundary/boundary.hpp"
#include "divergence/distance_form.hpp"
#include "divergence/divergence.hpp"

namespace brelvik {

long double boundary_from_neighbours(long double lambda, long double u, long double s, int n,
                                     RootChain *chain, bool *ok) {
  const Divergence divergence(lambda, u, s);
  const long double root = settled_newton(divergence, chain->start(u, 1), u, 1, kBoundaryFloor);
  if (!std::isnan(root)) {
    chain->record(root);
    return root;
  }
  const long double b = boundary_root(lambda, u, s, n, u, ok);
  chain->record(b);  // a start that falls outside the next bracket is not taken
  return b;
}

long double distance_from_neighbours(long double lambda, long double s, int n, int j,
                                     RootChain *chain, bool *ok) {
  const DivergenceAtLogDistance divergence(lambda, j, s, n);
  const long double z_hi = divergence.log_q();
  const long double z =
      settled_newton(divergence, chain->start(kDeepestLog, z_hi), kDeepestLog, z_hi, 0);
  if (!std::isnan(z)) {
    chain->record(z);
    return expl(z);
  }
  long double z_full;
  const long double d = searched_distance(lambda, s, n, j, ok, &z_full);
  if (std::isnan(z_full)) {
    chain->cut();
  } else {
    chain->record(z_full);
  }
  return d;
}

}  // namespace brelvik
