// Distances of the upper boundaries from 1, each with its own relative accuracy:
//
//   d_j = 1 - b_j,   K_s(u, 1 - d_j) = lambda,   u = (j - 1)/n,
//
// for the p-value computed from its crossing terms. A boundary b_j close to 1 carries 1 - b_j
// only to the absolute accuracy of b_j, about 1e-19, and the root search of upper_bounds stops
// at an absolute 1e-16; but the probability that U_(j) lies above b_j is of the order of
// n (1 - b_j), so a p-value of 1e-21 needs 1 - b_j to many digits where it is 1e-24 (for s = 1
// it falls like e^(-n lambda)). The mirror image a_i = 1 - b_(n+1-i) of the lower boundary
// has the same need near 0.
//
// Method. Every entry with b_j >= 1/2 is recomputed in its distance d from 1:
//   - s = 2, -1, 1/2: the closed forms of upper_bounds, rationalised so that the distance is a
//     quotient of positive terms, for example d = k^2 / (n (k + n lambda + sqrt R)) for s = 2
//     (k = n + 1 - j, R = lambda (2 k (n - k) + n^2 lambda); divided through by n where R
//     overflows, so that d holds for every finite lambda);
//   - entry 1 (u = 0) for s >= 1: K_s(0, x) = ((1 - x)^(1-s) - 1)/(s (s - 1)) gives
//     d = (1 + lambda s (s - 1))^(-1/(s-1)), and d = e^-lambda for s = 1;
//   - for the brelvik_ interface at lambda below 2^-12, d = q - t with t from the series of K_s
//     about its minimum (near_minimum.cpp), where it converges;
//   - every other entry: the root in z = log d of K_s(u, 1 - e^z) = lambda, with K_s written in
//     d (1 - x never formed), by the safeguarded Newton search; where that search fails for
//     s > 1 because K_s overflows beside the root (lambda near LDBL_MAX), the closed form of the
//     dominant term, d = (q^s / (lambda s (s - 1)))^(1/(s-1)).
// Entries that the trivial count sets to 1 have distance 0; entries below 1/2 keep b_j, with
// d_j = 1 - b_j. The distances are accurate to a few units in their last place for the closed
// forms and to about |log d| ulps for the root search (checked against bisection in the
// tests). A root search that runs out of passes gives false.
#include <cmath>

#include "boundary/boundary.hpp"
#include "boundary/neighbour_search.hpp"
#include "divergence/distance_form.hpp"
#include "support/safeguarded_newton.hpp"
#include "support/shared_range.hpp"

namespace brelvik {

namespace {

// Lowest log-distance of the first search: e^-11000, about 1e-4777.
constexpr long double kLowestLog = -11000.0L;
// Lowest log-distance of all, kDeepestLog (neighbour_search.hpp): a p-value of 1e-4900
// (e^-11283) has crossing terms of about n d, so a root below it lies beyond anything the
// p-value carries, and b_j = 1 there. The roots below kLowestLog are searched again on
// [kDeepestLog, kLowestLog] (rather than on one bracket from kDeepestLog), so that the search of
// every other root takes the same steps as before and gives the same bits.
// Accuracy of the search in z. Two Newton steps from there reach the rounding level of z (the
// error squares at each); a finer value would let the search land on f = 0 exactly, which
// rtsafe answers by bisecting the whole bracket again.
constexpr long double kLogAccuracy = 1e-12L;
constexpr int kPolishSteps = 2;
// log(2^64): from lambda s (s - 1) = 2^64 on, d_j has the closed form of the far term alone.
constexpr long double kFarDominates = 64 * 0.693147180559945309417232121458176568L;

// Newton steps from a root z of the divergence that is good to kLogAccuracy; a step that would
// leave [z_lo, z_hi] is not taken.
long double polished(const DivergenceAtLogDistance &divergence, long double z, long double z_lo,
                     long double z_hi) {
  for (int step = 0; step < kPolishSteps; ++step) {
    long double f, df;
    divergence.both(z, &f, &df);
    if (f == 0 || !(df != 0)) break;
    const long double next = z - f / df;
    if (!(next >= z_lo && next <= z_hi)) break;
    z = next;
  }
  return z;
}

}  // namespace

// The bracket runs from a z at which K_s exceeds lambda (bounds below) to z = log q, where
// x = u and K_s = 0.
long double searched_distance(long double lambda, long double s, int n, int j, bool *ok,
                              long double *z_root) {
  *z_root = kNaN;
  const long double q = static_cast<long double>(n + 1 - j) / n;
  long double z_hi = logl(q);
  long double z_lo = kLowestLog;
  if (s > 1) {
    // K_s >= (q^s d^(1-s) - 1)/(s (s - 1)), which exceeds lambda below this z.
    z_lo = (s * z_hi - log1pl(lambda * s * (s - 1))) / (s - 1) - 1;
  } else if (s == 1) {
    // K_1 >= q (log q - z) - 1/e.
    z_lo = z_hi - (lambda + 1) / q - 1;
  }
  if (!(z_lo > kLowestLog)) z_lo = kLowestLog;
  RootStatus status;
  const DivergenceAtLogDistance divergence(lambda, j, s, n);
  long double z = safeguarded_newton(divergence, z_lo, z_hi, kLogAccuracy, &status);
  if (status == RootStatus::kBelow && z_lo == kLowestLog) {
    // K_s still above lambda at e^-11000: the root lies deeper, in the far tail.
    z_hi = kLowestLog;
    z_lo = kDeepestLog;
    z = safeguarded_newton(divergence, z_lo, z_hi, kLogAccuracy, &status);
  }
  switch (status) {
    case RootStatus::kConverged:
      *z_root = polished(divergence, z, z_lo, z_hi);
      return expl(*z_root);
    case RootStatus::kAbove:
      return q;  // K_s(u, u) already above lambda (lambda within rounding of 0): b_j = u
    case RootStatus::kBelow:
      return 0;  // the root lies below e^-11400: b_j = 1 to every purpose
    case RootStatus::kExhausted:
      break;
  }
  // Left of the root K_s leaves the extended range when lambda is within a factor of about
  // e^(s-1) of LDBL_MAX: an infinite f and slope leave rtsafe no step. There the far term
  // q^s d^(1-s) = lambda s (s - 1) + 1 - u^s (1 - d)^(1-s) dominates so completely (the rest is
  // at most 1 in magnitude) that d has a closed form, exact to 2^-64 relative once
  // lambda s (s - 1) >= 2^64. Taken only where the search has failed, so that its results
  // stand wherever it succeeds.
  if (s > 1 && logl(lambda) + logl(s * (s - 1)) >= kFarDominates) {
    return expl((s * z_hi - logl(lambda) - logl(s * (s - 1))) / (s - 1));
  }
  *ok = false;
  return kNaN;
}

namespace {

// The distance of entry j >= 2 from 1, rationalised closed form or search: the full search, or
// with a chain (the band of the brelvik_ p-value) the search from the entries before it.
long double distance(long double lambda, long double s, int n, int j, EdgeRules rules,
                     RootChain *chain, bool *ok) {
  const long double nn = n, k = n + 1 - j;
  if (s == 2) {
    const long double r = lambda * (2 * k * (nn - k) + nn * nn * lambda);
    if (!std::isinf(r) || rules == EdgeRules::kKept) {
      return k * k / (nn * (k + nn * lambda + sqrtl(r)));
    }
    // From lambda of about sqrt(LDBL_MAX) / n on, R overflows (and d, about k^2 / (2 n^2
    // lambda), would come out 0): the same quotient divided through by n, with q = k/n,
    // d = q^2 / (q + lambda + sqrt(lambda) sqrt(2 q (1 - q) + lambda)), has no term beyond
    // lambda itself. Taken only where R overflows, so that every other result stands.
    const long double q = k / nn;
    return q * q / (q + lambda + sqrtl(lambda) * sqrtl(2 * q * (1 - q) + lambda));
  }
  if (s == -1) {
    const long double num = k * (k - 2 * lambda * (nn - k));
    const long double d = num / (nn * (k + sqrtl(2 * lambda * k * (nn - k))));
    return d > 0 ? d : 0.0L;
  }
  if (s == 0.5L) {
    const long double q = k / nn, u = (nn - k) / nn;
    const long double w = (16 * q - lambda * (8 - lambda)) /
                          (4 * ((4 - lambda) * sqrtl(q) + sqrtl(lambda * (8 - lambda) * u)));
    return w > 0 ? w * w : 0.0L;
  }
  long double t;
  if (rules == EdgeRules::kEntry && offset_near_minimum(lambda, (nn - k) / nn, k / nn, s, &t)) {
    if (chain != nullptr) chain->cut();
    return k / nn - t;  // x = u + t, d = q - t
  }
  if (chain != nullptr) return distance_from_neighbours(lambda, s, n, j, chain, ok);
  long double z;
  return searched_distance(lambda, s, n, j, ok, &z);
}

// The distance of entry 1 (u = 0) from 1 for s >= 1, in closed form.
long double first_distance(long double lambda, long double s) {
  if (s == 1) return expl(-lambda);
  if (s == 2) return 1 / (1 + 2 * lambda);
  const long double scaled = lambda * s * (s - 1);
  // log(1 + scaled) is log(scaled) to the last bit long before scaled overflows; the logarithm
  // of each factor keeps d (about lambda^(-1/(s-1)), far inside the range) beyond that point.
  const long double log_scaled =
      std::isinf(scaled) ? logl(lambda) + logl(s * (s - 1)) : log1pl(scaled);
  return expl(-log_scaled / (s - 1));
}

}  // namespace

bool distances_to_one(long double lambda, long double s, int n, int count, long double *upper,
                      long double *dist, int threads, EdgeRules rules, SearchStart start) {
  const int c = count;
  // First the distances that take a search into dist: each from j alone (so in any order, on
  // any thread), or from the entries before it within its chunk (each chunk on one thread);
  // then, from the top down, the rest and the order of the whole.
  const auto searches = [&](int from, int to, RootChain *chain) {
    bool block_ok = true;
    for (int j = from; j <= to; ++j) {
      if (upper[j] >= 0.5L) {
        dist[j] = distance(lambda, s, n, j, rules, chain, &block_ok);
      } else if (chain != nullptr) {
        chain->cut();
      }
    }
    return block_ok;
  };
  bool ok = share_searches(2, n - c, threads, kSearchesPerMember, start, searches);
  for (int j = n; j >= 1; --j) {
    long double d;
    if (j > n - c) {
      d = 0;  // K_s(u, 1) <= lambda: exactly 1
    } else if (!(upper[j] >= 0.5L)) {
      d = 1 - upper[j];
    } else if (j >= 2) {
      d = dist[j];  // searched above
    } else if (s < 1) {
      d = n >= 2 ? dist[2] : 0.0L;  // b_1 = b_2, as upper_bounds sets it
    } else {
      d = first_distance(lambda, s);
    }
    // The distances fall with j; rounding must not reorder two boundaries within an ulp.
    bool recomputed = upper[j] >= 0.5L;
    if (j < n && d < dist[j + 1]) {
      d = dist[j + 1];
      recomputed = true;
    }
    dist[j] = d;
    if (recomputed) upper[j] = 1 - d;
  }
  return ok;
}

}  // namespace brelvik
