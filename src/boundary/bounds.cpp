// Band boundaries: for a value lambda of the statistic, the upper boundary
//
//   b_j = max { x in [u, 1] : K_s(u, x) <= lambda },   u = (j - 1)/n,   j = 2 ... n,
//
// the range in which U_(j) may lie, and the lower boundary by reflection,
// a_i = 1 - b_(n+1-i), which rests on K_s(u, x) = K_s(1 - u, 1 - x).
//
// Method. Boundaries with K_s(u, 1) <= lambda are 1; their number c is found in closed form from
// K_s(u, 1) = (1 - u^s)/(s(1 - s)) (s != 0) and -log u (s = 0), which is finite only for s < 1.
// s = 2, -1 and 1/2 have closed-form roots; every other boundary is the root of
// K_s(u, x) = lambda on [u, 1] by the safeguarded Newton search, or, for the brelvik_ interface
// at lambda below 2^-12, u + t from the series of K_s about its minimum (near_minimum.cpp).
//
// Entry 1 (u = 0) has rules of its own: for s < 1 the statistic is a supremum over
// U_(1) <= x < U_(n) only, so U_(1) is bounded as U_(2) is and b_1 = b_2; for s >= 1 it is the
// root of K_s(0, x) = lambda, in closed form for s = 2 (2 lambda/(1 + 2 lambda)) and s = 1
// (1 - e^-lambda).
//
// Three callers differ only in which steps round to double (the profiles); every such step is
// marked. The closed forms are accurate to a few ulps of 1 (checked against the root search in
// the tests); a boundary that rounding would push above 1 is set to 1.
#include <algorithm>
#include <cmath>

#include "boundary/boundary.hpp"
#include "boundary/neighbour_search.hpp"
#include "divergence/divergence.hpp"
#include "support/safeguarded_newton.hpp"
#include "support/shared_range.hpp"

namespace brelvik {

namespace {

// Left end of the entry-1 bracket and the accuracy of every root search: the double nearest
// 1e-16, widened.
constexpr long double kTiny = static_cast<long double>(1e-16);

// The level below which upper_bounds_for_distances searches every entry: 2^-40, some 10^7 times
// the rounding noise of K_s near its minimum.
constexpr long double kSearchEveryLevel = 0x1p-40L;

// Truncates v toward zero into 0 ... n (v NaN gives 0).
int count_within(long double v, int n) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<long double>(n)) return n;
  return static_cast<int>(v);
}

}  // namespace

// Where both ends of the bracket have one sign the boundary lies at the end the signs point
// to: x1 when K_s(u, x1) already exceeds lambda (as rounding noise makes K_s(u, u) do for tiny
// lambda and s near 0 or 1), 1 when K_s(u, .) stays below lambda (lambda within an ulp of
// K_s(u, 1), where the exact u of the count and the rounded u of the search disagree). Every
// bracketed search is rtsafe's own, on K_s(u, .) - lambda.
long double boundary_root(long double lambda, long double u, long double s, int n,
                          long double x1, bool *ok) {
  RootStatus status;
  const long double root =
      safeguarded_newton(Divergence(lambda, u, s), x1, 1.0L, kTiny, &status);
  if (status == RootStatus::kExhausted && s >= 0 && s < 1) {
    // For 0 <= s < 1, fnKs at x = 1 forms 0 * log 0 (s = 0) and gives the search a NaN end, which
    // can leave it without convergence where lambda nears the largest K_s (a root close to 1).
    // Plain bisection on [x1, last extended number below 1] then finds the largest x with
    // K_s(u, x) <= lambda to the last bit (its distance from 1 is found in its own terms,
    // near_one.cpp). Only a search that has failed comes here, so every other boundary stands.
    long double lo = x1, hi = nextafterl(1.0L, 0.0L);
    if (fnKs(hi, lambda, u, s, n) <= 0) return hi;
    if (fnKs(lo, lambda, u, s, n) <= 0) {
      for (;;) {
        const long double mid = lo + (hi - lo) / 2;
        if (!(mid > lo && mid < hi)) return lo;
        (fnKs(mid, lambda, u, s, n) <= 0 ? lo : hi) = mid;
      }
    }
  }
  return boundary_from_search(root, status, x1, ok);
}

namespace {

// The s = 2 forms for lambda near the top of the extended range (above about LDBL_MAX / (2 n^2)):
// their products overflow and the arithmetic gives inf - inf or inf / inf. The root there is
// 1 - k^2 / (2 n^2 lambda) + ..., which is 1 to far less than an ulp, and for finite lambda >= 0 a
// NaN arises in no other way.
inline long double overflow_is_one(long double b) { return std::isnan(b) ? 1.0L : b; }

// s = 2: upper root (u + lambda + sqrt(lambda^2 + 2 lambda u (1 - u))) / (1 + 2 lambda) of
// (u - x)^2 / (2x(1 - x)) = lambda, written in k = n + 1 - j and n.
long double upper_s2(long double lambda, int n, int k, Profile profile) {
  const double nd = n, kd = k;
  const double two_n = nd + nd;             // double precision
  const double two_nk = two_n * kd;         // double precision
  const double two_kk = (kd + kd) * kd;     // double precision
  const long double n2 = static_cast<long double>(n) * n;  // exact
  const long double r = lambda * two_nk + n2 * lambda * lambda - two_kk * lambda;
  const long double root = profile == Profile::kPval ? static_cast<long double>(std::sqrt(static_cast<double>(r)))
                                                     : sqrtl(r);
  return overflow_is_one(1 - ((k + n * lambda) - root) / (n + two_n * lambda));
}

// s = -1: upper root u + sqrt(2 lambda u (1 - u)) of (u - x)^2 / (2u(1 - u)) = lambda; the
// radicand is 2 lambda k (n - k) (1 + 2 lambda)^2 expanded.
long double upper_sm1(long double lambda, int n, int k, Profile profile) {
  const long double four_n = 4.0L * n;  // exact
  const long double kk = k;
  const long double four_l = 4 * lambda;
  const long double b =
      (((((n + four_n * lambda) - (four_l * lambda) * kk) - four_l * kk) - kk) +
       (four_n * lambda) * lambda) *
      ((lambda + lambda) * kk);
  const long double two_l1 = (lambda + lambda) + 1;
  const long double root = profile == Profile::kPofS_n
                               ? static_cast<long double>(std::sqrt(static_cast<double>(b)))
                               : sqrtl(b);
  return 1 - (kk * two_l1 - root) / (two_l1 * n);
}

// s = 1/2: upper root of 4(1 - sqrt(ux) - sqrt((1 - u)(1 - x))) = lambda, as 1 - w^2 with
// w = ((4 - lambda) sqrt(q) - sqrt((8 lambda - lambda^2)(1 - q))) / 4 and q = 1 - u = k/n.
long double upper_shalf(long double lambda, int n, int k, Profile profile) {
  const double q = static_cast<double>(k) / static_cast<double>(n);  // double precision
  const double one_minus_q = 1.0 - q;                                 // double precision
  const long double rad = (lambda * 8 - lambda * lambda) * one_minus_q;
  long double root_q, root_rad;
  if (profile == Profile::kPofS_n) {
    root_q = std::sqrt(q);
    root_rad = std::sqrt(static_cast<double>(rad));
  } else {
    root_q = sqrtl(static_cast<long double>(q));
    root_rad = sqrtl(rad);
  }
  const long double w = ((4 - lambda) * root_q - root_rad) * 0.25L;
  return 1 - w * w;
}

// s = 2, entry 1: the root 2 lambda/(1 + 2 lambda) of lambda = x/(2(1 - x)), in the arrangement
// of the other entries with k = n (the radicand is n^2 lambda^2 up to rounding); the square root
// is extended in every profile.
long double upper_s2_first(long double lambda, int n) {
  const double nd = n;
  const double two_n = nd + nd;
  const double n_two_n = nd * two_n;
  const long double n2 = static_cast<long double>(n) * n;
  const long double r1 = n2 * lambda * lambda + lambda * n_two_n - lambda * n_two_n;
  return overflow_is_one(1 - ((n * lambda + n) - sqrtl(r1)) / (n + two_n * lambda));
}

// A closed form may round past 1 (s = -1 with a double square root gives 1 + 2.7e-17 at
// lambda = 1/3); a boundary is a probability.
inline long double at_most_one(long double b) { return b > 1 ? 1.0L : b; }

}  // namespace

int trivial_count(long double lambda, long double s, int n, Profile profile) {
  if (!(s < 1)) return 0;  // K_s(u, 1) is infinite for s >= 1
  // No divergence is negative. Without this, a negative lambda with s < 0 can make the base of
  // the power 0 or negative, which the test below reads as "every boundary is 1".
  if (!(lambda >= 0)) return 0;
  if (s == 0) return count_within((1 - expl(-lambda)) * n, n);
  long double one_minus_s, inv_s;
  if (profile == Profile::kPval) {
    const double sd = static_cast<double>(s);
    one_minus_s = 1.0 - sd;  // double precision
    inv_s = 1.0 / sd;        // double precision
  } else {
    one_minus_s = 1 - s;
    inv_s = 1 / s;
  }
  // u >= P exactly when K_s(u, 1) <= lambda. A base of 0 or below means lambda is at least
  // 1/(s(1 - s)), the largest K_s(u, 1) takes: every boundary is 1.
  const long double base = 1 - (lambda * s) * one_minus_s;
  if (!(base > 0)) return n;
  const long double p = powl(base, inv_s);
  return count_within(n - p * n, n);
}

bool upper_bounds(long double lambda, long double s, int n, long double *upper,
                  Profile profile) {
  return upper_bounds_with_count(lambda, s, n, trivial_count(lambda, s, n, profile), upper,
                                 profile);
}

namespace {

// Entries from ... to of the upper boundaries (2 <= from, to <= n - c): each is found on its
// own, from j alone, so entries may be computed in any order and on any thread; or, with a
// chain, from the entries before it in from ... to (one chunk, neighbour_search.hpp).
void upper_entries(long double lambda, long double s, int n, int from, int to,
                   long double *upper, Profile profile, EdgeRules rules, RootChain *chain,
                   bool *ok) {
  for (int j = from; j <= to; ++j) {
    const int k = n + 1 - j;
    long double b;
    if (s == 2) {
      b = at_most_one(upper_s2(lambda, n, k, profile));
    } else if (s == -1) {
      b = at_most_one(upper_sm1(lambda, n, k, profile));
    } else if (s == 0.5L) {
      b = at_most_one(upper_shalf(lambda, n, k, profile));
    } else {
      // u in double precision, passed both as the divergence's u and as the bracket's left end.
      const long double u = (static_cast<double>(j) - 1.0) / static_cast<double>(n);
      long double t;
      if (rules == EdgeRules::kEntry && offset_near_minimum(lambda, u, 1 - u, s, &t)) {
        b = at_most_one(u + t);
        if (chain != nullptr) chain->cut();
      } else if (chain != nullptr) {
        b = boundary_from_neighbours(lambda, u, s, n, chain, ok);
      } else {
        b = boundary_root(lambda, u, s, n, u, ok);
      }
    }
    upper[j] = b;
  }
}

// upper_bounds_with_count, with the root searches of the entries past last_searched left out
// and those entries set to 1.
bool fill_upper(long double lambda, long double s, int n, int count, long double *upper,
                Profile profile, int threads, int last_searched, EdgeRules rules,
                SearchStart start) {
  const bool below_one = s < 1;
  const int c = count;
  for (int j = n - c + 1; j <= n; ++j) upper[j] = 1;

  // The closed forms cost too little to share; the root searches are shared out in blocks.
  const bool searched = s != 2 && s != -1 && s != 0.5L;
  const int last = searched ? std::min(n - c, last_searched) : n - c;
  for (int j = std::max(last + 1, 2); j <= n - c; ++j) upper[j] = 1;
  const auto entries = [&](int from, int to, RootChain *chain) {
    bool block_ok = true;
    upper_entries(lambda, s, n, from, to, upper, profile, rules, chain, &block_ok);
    return block_ok;
  };
  bool ok = share_searches(2, last, searched ? threads : 1, kSearchesPerMember,
                           searched ? start : SearchStart::kOwn, entries);

  if (n < 1) return ok;
  if (below_one) {
    // For n = 1 entry 2 would stand for u = 1, whose boundary is 1; the supremum over
    // U_(1) <= x < U_(1) is empty and the coverage is 1.
    upper[1] = n >= 2 ? upper[2] : 1.0L;
  } else if (s == 2) {
    upper[1] = at_most_one(upper_s2_first(lambda, n));
  } else if (s == 1) {
    upper[1] = 1 - expl(-lambda);
  } else {
    upper[1] = boundary_root(lambda, 0, s, n, kTiny, &ok);
  }
  return ok;
}

}  // namespace

bool upper_bounds_with_count(long double lambda, long double s, int n, int count,
                             long double *upper, Profile profile, int threads, EdgeRules rules) {
  return fill_upper(lambda, s, n, count, upper, profile, threads, n, rules, SearchStart::kOwn);
}

bool upper_bounds_for_distances(long double lambda, long double s, int n, int count,
                                long double *upper, Profile profile, int threads,
                                EdgeRules rules, SearchStart start) {
  // The last j with u = (j - 1)/n below 1/2, that is 2 (j - 1) < n. The double quotient of the
  // search rounds the same way: (j - 1)/n is at least 1/(2n) from 1/2, far more than its ulp.
  // Below kSearchEveryLevel every entry is searched: the root then lies so near u that
  // the rounding noise of K_s (about 1e-19) decides where the search ends.
  const int last_below_half = lambda >= kSearchEveryLevel ? (n + 1) / 2 : n;
  return fill_upper(lambda, s, n, count, upper, profile, threads, last_below_half, rules,
                    start);
}

void lower_bounds(const long double *upper, int n, long double *lower) {
  for (int i = 1; i <= n; ++i) lower[i] = 1 - upper[n + 1 - i];
}

}  // namespace brelvik
