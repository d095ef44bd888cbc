// The crossing probability from the first-passage decomposition of the Poisson walk:
//
//   P(cross) = P(some U_(i) leaves (lower_i, upper_i]),
//
// summed from nonnegative terms only, so that its relative accuracy holds however small it is
// (1 - coverage has an absolute error of about 1e-19 that swamps every value below 1e-15 or so).
//
// Method. With the n points taken as a Poisson process N of rate n, each step of the walk
// (poisson_walk.cpp, with the extended exponential: the double one would cost 1e-16 relative per
// step) moves the count probabilities Q over a gap and keeps the admissible counts
// F_m < k < C_m. Before the constraint the step holds, at count k, the mass
// R[k] = e^-x sum_j x^(k-j)/(k-j)! Q[j]; the counts it drops are those left at or below F_m (the
// upper boundary crossed: too few points below it) and those at C_m or above (the lower boundary
// crossed, at the breakpoint or anywhere inside the gap). Such a path crosses for the first time
// there, and
//
//   P(cross, N(1) = n) = sum over steps, over dropped k, of R[k] P(N(1) - N(t_m) = n - k).
//
// With the coverage term Q[n], the steps' masses make up P(N(1) = n) exactly. Multiplied by
// n! e^n / n^n each product is a probability under the uniform law itself, so every term is
// formed as R[k] exp(log w_k) with
//
//   log w_k = log[n! e^n / n^n  e^-y y^m / m!],   m = n - k,  y = n (1 - t_m),
//           = se(n) - se(m) + log(n/m)/2 - bd0(m, y),
//
// se the Stirling error and bd0 the deviance (support/density_kernels.cpp); nothing overflows
// for any n, and a term underflows only where it is far below any probability the format holds.
//
// Counts at or above C_m run up to n. Each R[k + 1] is at most R[k] x/(k + 2 - C_(m-1)) and
// w_(k+1) = w_k (n - k)/y, so the terms past k fall faster than a geometric series of ratio
// rho_k = x (n - k) / (y (k + 2 - C_(m-1))) once rho_k < 1; the sum stops when that bound on the
// rest is below 2^-71 of the step's sum: about x_m + 30 counts per step. The masses themselves
// are the walk's, each bit for bit its full sum.
//
// Weights by ratios (CrossingWeights::kRatios, the entry layer's p-value). The same terms, with
// the weight of the first count above C_m formed as above and each later one from it by
// w_(k+1) = w_k (n - k) / y, and the ratio rho_k by multiplications (1/y once a step, 1/i from
// a table): one exponential and one deviance a step in place of one a count, at a cost of a
// few ulps in the terms above C_m; and the sum over them may stop below 2^-71 of everything
// summed so far rather than of the step's part alone, which leaves out at most (2n + 1) 2^-71
// of the result. The two weightings agree to about 1e-18 relative on every band of the walk's
// tests (tests/common/walk_checks.hpp).
//
// Accuracy: see Pval_tail (kept/pval_tail.cpp), which measures it.
#include "recursion/crossing_mass.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "support/density_kernels.hpp"

namespace brelvik {

namespace {

// The part of a step's upper tail that may be left out, relative to what it has summed.
constexpr long double kTailShare = LDBL_EPSILON / 256;
// The range in which a weight formed by ratios is carried on (CrossingWeights::kRatios).
constexpr long double kRatioLow = LDBL_MIN * 0x1p64L;
constexpr long double kRatioHigh = LDBL_MAX * 0x1p-64L;

}  // namespace

long double *crossing_storage(int n, CrossingWeights weights) {
  const size_t entries = static_cast<size_t>(n) + 1 +
                         (weights == CrossingWeights::kRatios ? static_cast<size_t>(n) + 2 : 0);
  return static_cast<long double *>(std::malloc(entries * sizeof(long double)));
}

CrossingMass::CrossingMass(int n, long double *log_part, CrossingWeights weights)
    : n_(n),
      weights_(weights),
      se_n_(stirling_error(n)),
      log_part_(log_part),
      inverse_(weights == CrossingWeights::kRatios ? log_part + n + 1 : nullptr) {
  if (inverse_ != nullptr) {
    for (int i = 1; i <= n + 1; ++i) inverse_[i] = 1.0L / i;
  }
  // The part of log w_k that depends on m alone, formed once for each m: the walk asks for each
  // m at about x + 30 steps.
  for (int m = 1; m <= n; ++m) {
    const long double mm = m;
    log_part_[m] = se_n_ - stirling_error(mm) + 0.5L * logl(n / mm);
  }
}

long double CrossingMass::weighted(int k, long double y, long double mass) const {
  // A zero mass stays what it is: w_k is finite and not NaN for 0 <= y <= n.
  if (mass == 0 && y >= 0 && y <= n_) return mass;
  const long double m = n_ - k;
  long double log_w;
  if (y == 0) {
    log_w = m == 0 ? se_n_ + 0.5L * (kLogTwoPi + logl(n_)) : -INFINITY;
  } else if (m == 0) {
    log_w = se_n_ + 0.5L * (kLogTwoPi + logl(n_)) - y;
  } else {
    log_w = log_part_[n_ - k] - deviance(m, y);
  }
  return mass * expl(log_w);
}

void CrossingMass::counts(const PoissonStep &step, int *first, int *last) const {
  *first = n_ + 1;
  *last = n_;
  if (step.f_prev + 1 > step.c_prev - 1) return;  // no count holds mass before the step
  const int from = std::max(step.c, step.f_prev + 1);
  if (from > n_) return;
  *first = step.y == 0 ? n_ : from;  // t = 1: only k = n has a weight
}

AboveTerms::Term CrossingMass::term(const PoissonStep &step, int k, long double mass) const {
  // The ratio bounds the fall of the terms past k (see the top of this file). With weights by
  // ratios the term is the mass itself, which add() weights and bounds in turn.
  if (weights_ == CrossingWeights::kRatios) return Term{mass, 0};
  return Term{weighted(k, step.y, mass), fall_past(step, k)};
}

long double CrossingMass::fall_past(const PoissonStep &step, int k) const {
  return step.x * (n_ - k) / (step.y * (k + 2 - step.c_prev));
}

int CrossingMass::add(const PoissonStep &step, Source &terms) {
  pending_ = false;
  int first, last;
  counts(step, &first, &last);
  if (first > last) return 0;
  pending_ = true;
  if (step.y == 0) {
    const long double value = terms(n_).value;
    above_ = weights_ == CrossingWeights::kEach ? value : weighted(n_, 0, value);
    return 1;
  }
  CompensatedSum part;
  int k = first;
  if (weights_ == CrossingWeights::kEach) {
    for (; k <= last; ++k) {
      const Term t = terms(k);
      part.add(t.value);
      if (t.ratio < 1 && t.value * t.ratio <= kTailShare * part.total() * (1 - t.ratio)) break;
    }
  } else {
    // w_(k+1) = w_k (n - k) / y: the first weight is formed as weighted() forms every one, the
    // others from it, each by two more multiplications (about 3 k ulps after k counts, some
    // twenty counts a step). A weight that leaves the normal range (one that underflows where
    // the later ones rise again, or one that a tiny y sends to infinity) is formed on its own
    // again, and a zero mass stays zero, as in weighted(). The ratio that bounds the rest is
    // formed by multiplications too, and the rest may stop below 2^-71 of the crossing mass
    // summed so far, this step's included: the steps together leave out at most (2n + 1) 2^-71
    // of the result, 1e-16 relative at n = 10^5.
    const long double inverse_y = 1 / step.y, x_over_y = step.x * inverse_y;
    const long double before = sum_.total();
    long double weight = weighted(k, step.y, 1);
    for (; k <= last; ++k) {
      const long double mass = terms(k).value;
      const long double value = mass == 0 ? mass : mass * weight;
      part.add(value);
      // (k + 2 - C_(m-1) lies in 2 ... n + 1 on breakpoints that rise; the division serves any
      // other.)
      const int i = k + 2 - step.c_prev;
      const long double ratio =
          i >= 1 && i <= n_ + 1 ? x_over_y * (n_ - k) * inverse_[i] : fall_past(step, k);
      if (ratio < 1 && value * ratio <= kTailShare * (before + part.total()) * (1 - ratio)) break;
      if (k == last) break;
      weight = weight * (n_ - k) * inverse_y;
      if (!(weight >= kRatioLow && weight <= kRatioHigh)) weight = weighted(k + 1, step.y, 1);
    }
  }
  above_ = part.total();
  return std::min(k, last) - first + 1;
}

void CrossingMass::above(const PoissonStep &step, MassesAbove &masses) {
  struct Direct final : Source {
    const CrossingMass &self;
    const PoissonStep &step;
    MassesAbove &masses;
    Direct(const CrossingMass &self, const PoissonStep &step, MassesAbove &masses)
        : self(self), step(step), masses(masses) {}
    Term operator()(int k) override { return self.term(step, k, masses(k)); }
  } direct(*this, step, masses);
  add(step, direct);
}

void CrossingMass::below(const PoissonStep &step, const long double *mass) {
  if (step.f_prev + 1 > step.c_prev - 1) return;
  // Too few points below an upper boundary: f_prev < k <= f (below c, which above() takes when
  // the range is empty).
  for (int k = step.f_prev + 1; k <= std::min(step.f, step.c - 1); ++k) {
    sum_.add(weighted(k, step.y, mass[k]));
  }
  if (pending_) sum_.add(above_);
  pending_ = false;
}

long double crossing_prob_unchecked(int n, const Breakpoints &points, long double *coverage,
                                    const WalkThreads &threads, CrossingWeights weights) {
  if (n == 0) {
    if (coverage != nullptr) *coverage = 1;
    return 0;
  }
  long double *log_part = crossing_storage(n, weights);
  if (log_part == nullptr) {
    return report_nan("Pval_tail", "cannot obtain working storage for n=%d", n);
  }
  CrossingMass crossing(n, log_part, weights);
  const long double q =
      poisson_walk("Pval_tail", n, points, StepExp::kExtended, &crossing, nullptr, nullptr, threads);
  std::free(log_part);
  if (coverage != nullptr) *coverage = q * final_factor(n);
  if (std::isnan(q)) return kNaN;
  return crossing.total();
}

long double crossing_prob_trimmed(const char *routine, int n, const Breakpoints &points,
                                  TrimAccount *account, long double share,
                                  const WalkThreads &threads, CrossingWeights weights) {
  if (account != nullptr) *account = TrimAccount{};
  if (n == 0) return 0;
  long double *log_part = crossing_storage(n, weights);
  if (log_part == nullptr) {
    return report_nan(routine, "cannot obtain working storage for n=%d", n);
  }
  CrossingMass crossing(n, log_part, weights);
  WindowTrim trim(n, share);
  const long double q =
      poisson_walk(routine, n, points, StepExp::kExtended, &crossing, nullptr, &trim, threads);
  std::free(log_part);
  if (account != nullptr) *account = trim.account();
  if (std::isnan(q)) return kNaN;
  return crossing.total();
}

}  // namespace brelvik
