// The crossing probability of a band, summed from the masses that each step of the Poisson walk
// drops. See crossing_mass.cpp for the method.
#ifndef BRELVIK_RECURSION_CROSSING_MASS_HPP
#define BRELVIK_RECURSION_CROSSING_MASS_HPP

#include "internal.hpp"
#include "recursion/poisson_walk.hpp"
#include "recursion/window_trim.hpp"

namespace brelvik {

// Sum of nonnegative terms with the rounding error of each addition carried along
// (Neumaier's form: the larger of the two operands first, so the error term is exact).
struct CompensatedSum {
  long double value = 0, carry = 0;
  void add(long double term) {
    const long double next = value + term;
    carry += value >= term ? (value - next) + term : (term - next) + value;
    value = next;
  }
  long double total() const { return value + carry; }
};

// How the crossing terms of the masses above C_m are weighted (see crossing_mass.cpp): each by an
// exponential of its own, or the first of a step so and each later one by the ratio of
// neighbouring weights, (n - k) / y, which costs a multiplication and a division in place of an
// exponential and a deviance (the crossing probability moves by about 1e-18 relative).
enum class CrossingWeights { kEach, kRatios };

// The observer of a walk (with the extended exponential) that carries every dropped mass to the
// end of the walk: total() is then P(some U_(i) leaves (lower_i, upper_i]) under the uniform law.
class CrossingMass final : public StepObserver, public AboveTerms {
 public:
  // log_part holds n + 1 entries of working storage (2 n + 3 weighted by ratios: see
  // crossing_storage), which the object fills and reads.
  CrossingMass(int n, long double *log_part, CrossingWeights weights = CrossingWeights::kEach);
  void above(const PoissonStep &step, MassesAbove &masses) override;
  void below(const PoissonStep &step, const long double *mass) override;
  AboveTerms *above_terms() override { return this; }
  void counts(const PoissonStep &step, int *first, int *last) const override;
  Term term(const PoissonStep &step, int k, long double mass) const override;
  int add(const PoissonStep &step, Source &terms) override;
  long double total() const { return sum_.total(); }

 private:
  // mass times w_k, the probability of going on from count k after the step to exactly n points,
  // divided by the Poisson probability of n points.
  long double weighted(int k, long double y, long double mass) const;
  // rho_k, the ratio below which the terms past count k of a step fall (crossing_mass.cpp).
  long double fall_past(const PoissonStep &step, int k) const;

  int n_;
  CrossingWeights weights_;
  long double se_n_;      // the Stirling error of n
  long double *log_part_; // log_part_[m] = se(n) - se(m) + log(n/m)/2, m = 1 ... n
  long double *inverse_;  // weighted by ratios: inverse_[i] = 1 / i, i = 1 ... n + 1
  CompensatedSum sum_;   // crossing mass so far
  bool pending_ = false; // the step's masses above, summed in above(), added after those below
  long double above_ = 0;
};

// The working storage of a CrossingMass of n counts with the weights named, from malloc: n + 1
// entries, and n + 2 more weighted by ratios.
BRELVIK_HIDDEN long double *crossing_storage(int n, CrossingWeights weights);

// The crossing probability 1 - P(lower_i < U_(i) <= upper_i for all i) of the walk with the
// extended exponential and a CrossingMass observer; nonnegative terms only, so its relative
// accuracy holds down to about 1e-4900. n >= 0. When coverage is not null it receives the walk's
// own coverage Q[n] n! e^n / n^n: the two add up to 1 up to rounding. It differs from
// cover_prob's value by rounding only, this walk taking the extended exponential. NaN (with a
// message) when working storage cannot be obtained.
BRELVIK_HIDDEN long double crossing_prob_unchecked(
    int n, const Breakpoints &points, long double *coverage,
    const WalkThreads &threads = WalkThreads{},
    CrossingWeights weights = CrossingWeights::kEach);

// crossing_prob_unchecked on a walk whose window is trimmed (window_trim.cpp): the counts whose
// paths cannot matter any more leave it. The result is below the untrimmed one by at most
// account->dropped_bound(result) in exact arithmetic, a relative 1e-17 or less for n up to 10^6
// whatever the size of the result; only the breakpoints of lower boundaries bound the count
// from above, so the trim serves bands whose upper boundaries bind little or not at all (the
// one-sided high form, the ranges that end early). When account is not null it receives the
// trim's account. share is the part of the mass in play one step may drop (the library's is
// kTrimShare; the tests take larger ones to see the bound at work). The walk may run on a team
// (threads), with the same bits. NaN (with a message) when working storage cannot be obtained.
BRELVIK_HIDDEN long double crossing_prob_trimmed(
    const char *routine, int n, const Breakpoints &points, TrimAccount *account,
    long double share = kTrimShare, const WalkThreads &threads = WalkThreads{},
    CrossingWeights weights = CrossingWeights::kEach);

}  // namespace brelvik

#endif  // BRELVIK_RECURSION_CROSSING_MASS_HPP
