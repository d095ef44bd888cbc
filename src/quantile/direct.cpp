// The quantile solved directly at the sample size asked for: the lambda with
//
//   P(S >= lambda) = alpha,
//
// found by Brent's method on f(u) = log(P(S >= e^u) / alpha), u = log lambda, from a verified
// bracket, with no schedule of sample sizes.
//
// Why logarithms in both: the tail p-value falls like e^(-n lambda) for s = 1 and like a power
// of lambda for s > 1, so log p is close to linear in lambda or in log lambda, and the same
// steps serve every level from 1/2 down to the smallest extended number. The tail p-value keeps
// its relative accuracy that far down, so f has an absolute error of about 1e-15 wherever p is
// a number at all; log(p/alpha) rather than log p - log alpha keeps the sign of p - alpha
// exact.
//
// Cost. A p-value's cost grows with n and steeply with lambda (the band widens, and with it
// every step of the walk), so the solve at n should begin close to the root and evaluate above
// it only by little. Five evaluations at n are about the least that verifies a bracket of
// 1e-12 from a start good to 1e-3: the first at the prediction, the second at the root that
// the predicted slope gives, two interpolations (errors near 1e-8 and 1e-16) and one more on
// the far side of the root within the tolerance. The p-value hook that lets an evaluation stop
// once its crossing mass exceeds a bound is not used (the solve passes 0): a trial a share
// delta below the root has summed alpha only when less than about delta alpha of its crossing
// mass remains, and that mass is spread to the very ends of the walk: for s = 1 at n = 10^4
// and the 5% level, the order statistics above 0.999 n carry 13% of it and the top three 8%
// (brelvik_pvalue over [1, k] against [1, n]). At delta near 1e-3 the whole walk runs anyway,
// and the value that the next step needs would be lost.
//
// The start. The same form is solved at the smaller sizes m = n/8, n/16, n/32, ... (down to
// 40), from the smallest up. The smallest is solved from the form's rough guess; each other
// size from the prediction of the sizes below, to about 1e-6 and without a verified bracket:
// two trials and their secant, whose error is about the product of its distances from them.
// The prediction fits g(m) = log(m lambda_m) through the last three sizes (see predict()). The
// sizes below n cost about a third of an evaluation at n together.
//
// The bracket. The first trial at n is the prediction; the next goes to the root that the
// slope (the predicted one, then the secant of the last two trials) gives, and beyond it by
// 2% of the step, so that it lands across the root close to it; a trial that falls short moves
// the end, and the excess grows fourfold. Without a prediction (small n, n < 320) the same
// search starts at the form's guess, with steps that double in log lambda and an excess of
// 10%, at most a quarter in log lambda. No trial exceeds the largest value of S or the extended
// range, or goes below 1e-4000, where the p-value is P(S > 0) to thousands of digits.
//
// The solve. Brent's method (inverse quadratic interpolation, secant steps, bisection where
// they misbehave or a p-value is 0) never leaves the bracket. It stops when the bracket is at
// most 1e-12 relative wide, or no double lies strictly between its ends (below the normal
// double range), or no extended value does; at size n it also goes on, while it can, until
// |log(p/alpha)| <= 1e-11 at the end it returns, so that alpha is met to 1e-11 even where the
// p-value is steep in lambda. The result is the end of the bracket whose p-value is closer to
// alpha, an evaluated point.
//
// Accuracy: against the forms' 113-bit recursion (tests/quantile/forms_quantile_test.cpp),
// P(S >= q) equals alpha to 1e-10 relative for n <= 50, every side, s in {-1, 0, 0.5, 1, 2}
// and alpha from 0.3 to 1e-60, except where the extended spacing of q itself moves the p-value
// by more (a bounded S close to its largest value); alpha lies between the p-values at
// q (1 -/+ 2e-12). On closed forms (tests/quantile/direct_test.cpp) the final bracket holds the
// exact quantile. For alpha within 1e-15 or so of 1 the p-values near 1 carry their absolute
// rounding of 5e-20, so q is known only to 5e-20 / (1 - alpha) relative.
//
// Ends: where S is bounded and alpha is below the p-value at the extended number just below
// the largest value of S (the p-value 0 just above it), that largest value, with a message.
// NaN with a message when no positive lambda has a p-value as large as alpha (an atom of S at
// 0 larger than 1 - alpha; S = 0 for every sample, as for s < 1 and n = 1), when alpha is
// below the smallest p-value the form resolves (about 1e-4900), when the quantile lies beyond
// the extended range, and when a p-value is NaN (the boundary searches fail for |s| of a few
// hundred): the solve stops at the first NaN, whatever the size, and the p-value's own message
// (which names the size) is the only one.
#include <cfloat>
#include <cmath>

#include "quantile/quantile.hpp"
#include "support/brent_step.hpp"

namespace brelvik {

namespace {

// The bracket at size n: relative width.
constexpr long double kTolerance = 1e-12L;
// At the smaller sizes of the start: their quantiles predict the next size to about 1e-4 at
// best, so more digits would buy nothing.
constexpr long double kStartTolerance = 1e-6L;
// |log(p/alpha)| at the returned lambda, at size n.
constexpr long double kLevelAgreement = 1e-11L;
// Sizes of the start: n/8, n/16, n/32, ... while at least kSmallestStart. The largest of them
// costs about 8^-1.5 = 1/23 of an evaluation at n per evaluation, all of them together about a
// third of one evaluation at n.
constexpr int kFirstDivisor = 8;
constexpr int kSmallestStart = 40;
// Error allowed for a prediction from one smaller size (g moves by up to about 0.05 from m to
// 2m), and the bounds on any allowed error, in log lambda.
constexpr long double kOneSizeSpread = 0.25L;
constexpr long double kLeastSpread = 1e-6L;
constexpr long double kMostSpread = 2.0L;
// The difference between the extrapolations through two and three sizes, times this, is the
// error allowed for the latter.
constexpr long double kSpreadSafety = 2.0L;
// A step to the root that the slope predicts goes beyond it by this share of its length (plus
// its square, for the curvature of f, at most the share again), and by at most kMostBeyond in
// log lambda, so that the trial lands across the root but not far: the share and the bound
// grow fourfold each time a step falls short of the root without being held back by the
// largest step.
constexpr long double kOvershoot = 0.02L;
constexpr long double kBlindOvershoot = 0.1L;  // when the slope comes from the last two trials
constexpr long double kMostBeyond = 0.25L;
// The smallest trial lambda.
constexpr long double kTinyLambda = 1e-4000L;
// Without a prediction: the first step in log lambda, and a bound on the trials of a search.
constexpr long double kFirstStep = 0.7L;
constexpr int kMostTrials = 300;

struct Trial {
  long double lambda = kNaN, u = kNaN, p = kNaN, f = kNaN;  // u = log lambda, f = log(p/alpha)
};

// What the sizes below predict for the next one: the root in log lambda, the error allowed
// for, and the slope df/du at the root.
struct Prediction {
  long double u, spread, slope;
};

// A solved size.
struct Solved {
  int size;
  long double u, slope;
};

// The outcome of a bracket search or a solve at one size.
enum class Step { kBracket, kExact, kLargest, kUnattained, kFailed };

class Solver {
 public:
  Solver(const char *routine, long double alpha, const TailPvalue &tail, int n,
         DirectProgress progress, void *ctx)
      : routine_(routine), alpha_(alpha), log_alpha_(logl(alpha)), tail_(tail), n_(n),
        progress_(progress), ctx_(ctx) {}

  // Solves at `size` from the prediction (none when null) to the relative tolerance. On
  // kBracket and kExact, lo and hi hold the final bracket (equal on kExact); on kLargest, lo
  // holds the trial whose p-value still exceeds alpha next to the largest value; on
  // kUnattained, hi holds the trial at the smallest lambda, whose p-value is below alpha.
  // slope receives df/du near the root. A first trial, when given, replaces the evaluation at
  // the prediction.
  Step solve(int size, const Prediction *prediction, long double tolerance, Trial *lo,
             Trial *hi, long double *slope, const Trial *first = nullptr);

  // The root at a smaller size of the start, to the tolerance in u, without a verified
  // bracket: the secant through two trials from the prediction, with its error estimated as
  // the product of its distances from them (f''/f' is of order 1 in u). Falls back on solve()
  // where the secant misbehaves.
  Step estimate(int size, const Prediction &prediction, long double tolerance, Solved *out);

  int evaluations_at_n = 0, evaluations_below_n = 0;

 private:
  bool evaluate(int size, long double lambda, Trial *t);
  Step bracket(int size, const Prediction *prediction, long double largest, Trial *lo,
               Trial *hi, long double *slope, const Trial *first);
  Step refine(int size, long double tolerance, Trial *lo, Trial *hi, long double *slope);

  const char *routine_;
  long double alpha_, log_alpha_;
  const TailPvalue &tail_;
  int n_;
  DirectProgress progress_;
  void *ctx_;
  int evaluation_ = 0;
};

bool Solver::evaluate(int size, long double lambda, Trial *t) {
  ++evaluation_;
  if (size == n_) {
    ++evaluations_at_n;
  } else {
    ++evaluations_below_n;
  }
  if (progress_ != nullptr) progress_(ctx_, evaluation_, size, lambda);
  const long double p = tail_.pvalue(tail_.form, size, lambda, 0);
  // A NaN has come with the p-value's own message, which names the size: one line in all.
  if (std::isnan(p)) return false;
  if (!(p >= 0 && p <= 1)) {
    report(routine_, "no quantile: the p-value at lambda=%Lg, n=%d is %Lg", lambda, size, p);
    return false;
  }
  t->lambda = lambda;
  t->u = logl(lambda);
  t->p = p;
  // log(p/alpha) keeps the sign of p - alpha to the last bit (log p - log alpha would decide it
  // to 700 ulp of 1 at p near 1e-300); the difference serves where p/alpha could overflow.
  if (p == 0) {
    t->f = -INFINITY;
  } else {
    t->f = alpha_ >= LDBL_MIN ? logl(p / alpha_) : logl(p) - log_alpha_;
  }
  return true;
}

// Whether the bracket [lo, hi] (0 < lo < hi) is narrow enough: relative width, no double
// strictly inside (where doubles are subnormal), no extended value strictly inside.
bool narrow(long double lo, long double hi, long double tolerance) {
  if (hi - lo <= tolerance * lo) return true;
  if (nextafterl(lo, INFINITY) >= hi) return true;
  if (hi < DBL_MIN) {
    const double d = static_cast<double>(lo);
    const double above = static_cast<long double>(d) > lo ? d : nextafter(d, INFINITY);
    return static_cast<long double>(above) >= hi;
  }
  return false;
}

Step Solver::bracket(int size, const Prediction *prediction, long double largest, Trial *lo,
                     Trial *hi, long double *slope, const Trial *first) {
  // No trial beyond the largest value of S, nor beyond the extended range.
  const long double top = fminl(largest, LDBL_MAX);
  const long double u_top = logl(top);
  const long double u_bottom = logl(kTinyLambda);
  long double u0;
  if (prediction != nullptr) {
    u0 = prediction->u;
  } else {
    const long double g = tail_.guess(tail_.form, size, alpha_);
    u0 = std::isfinite(g) && g > 0 ? logl(g) : -logl(static_cast<long double>(size));
  }
  // Strictly below the largest value, where the p-value is positive.
  const long double gap = prediction != nullptr ? prediction->spread : 1e-3L;
  if (!(u0 < u_top - gap)) u0 = u_top - gap;
  if (!(u0 > u_bottom)) u0 = u_bottom;

  Trial t;
  if (first != nullptr) {
    t = *first;
  } else if (!evaluate(size, expl(u0), &t)) {
    return Step::kFailed;
  }
  long double share = prediction != nullptr ? kOvershoot : kBlindOvershoot;
  long double beyond = kMostBeyond;
  long double most = prediction != nullptr ? 4 * prediction->spread : kFirstStep;
  const long double known_slope = prediction != nullptr ? prediction->slope : kNaN;
  Trial previous;
  bool have_previous = false;
  for (int trial = 0; trial < kMostTrials; ++trial) {
    if (t.f == 0) {
      *lo = *hi = t;
      return Step::kExact;
    }
    const bool below = t.f > 0;  // p > alpha: lambda lies below the root
    if (below && t.lambda >= largest) {  // a p-value above alpha at the largest value
      *lo = *hi = t;
      return Step::kLargest;
    }
    if (below && t.lambda >= top) {
      report(routine_, "no quantile: the p-value at n=%d is %Lg at lambda=%Lg, the largest "
             "extended number, above alpha=%Lg", size, t.p, t.lambda, alpha_);
      return Step::kFailed;
    }
    if (!below && t.lambda <= kTinyLambda) {
      *hi = t;
      return Step::kUnattained;
    }
    // The slope from the last two trials where both are numbers, else the known one.
    long double sigma = known_slope;
    if (have_previous && std::isfinite(previous.f) && std::isfinite(t.f) && previous.u != t.u) {
      const long double secant = (t.f - previous.f) / (t.u - previous.u);
      if (secant < 0) sigma = secant;
    }
    long double step = most;  // in u, upwards when below
    if (std::isfinite(t.f) && std::isfinite(sigma) && sigma < 0) {
      const long double to_root = fabsl(t.f / sigma);
      step = fminl(to_root + fminl(to_root * (share + fminl(to_root, share)), beyond), most);
    }
    const bool held_back = step == most;
    long double lambda;
    if (below) {
      const long double u = t.u + step;
      lambda = u >= u_top ? top : expl(u);
      if (!(lambda > t.lambda)) lambda = nextafterl(t.lambda, INFINITY);
      if (lambda > top) lambda = top;
    } else {
      const long double u = t.u - step;
      lambda = u <= u_bottom ? kTinyLambda : expl(u);
      if (!(lambda < t.lambda)) lambda = nextafterl(t.lambda, 0);
    }
    previous = t;
    have_previous = true;
    if (!evaluate(size, lambda, &t)) return Step::kFailed;
    if (t.f != 0 && (t.f > 0) != below) {  // crossed: a bracket
      *lo = below ? previous : t;
      *hi = below ? t : previous;
      if (std::isfinite(lo->f) && std::isfinite(hi->f)) {
        *slope = (hi->f - lo->f) / (hi->u - lo->u);
      }
      return Step::kBracket;
    }
    if (!held_back) {
      share = fminl(4 * share, 1);
      beyond *= 4;
    }
    most *= 2;
  }
  report(routine_, "no quantile: no bracket of the root found at n=%d", size);
  return Step::kFailed;
}

// Brent's method on [lo, hi] (f(lo) > 0 > f(hi)), in u: b is the end whose f is the smaller in
// magnitude, c the other end of the bracket, a the previous b. At size n it narrows beyond the
// tolerance, while it can, until |f(b)| <= kLevelAgreement.
Step Solver::refine(int size, long double tolerance, Trial *lo, Trial *hi, long double *slope) {
  Trial a = *lo, b = *hi, c = *hi;
  long double d = 0, e = 0;
  for (int pass = 0; pass < kMostTrials; ++pass) {
    if ((b.f > 0 && c.f > 0) || (b.f < 0 && c.f < 0)) {
      c = a;
      d = b.u - a.u;
      e = d;
    }
    if (fabsl(c.f) < fabsl(b.f)) {
      a = b;
      b = c;
      c = a;
    }
    const long double low = fminl(b.lambda, c.lambda), high = fmaxl(b.lambda, c.lambda);
    if (b.f == 0) {
      *lo = *hi = b;
      return Step::kExact;
    }
    if (narrow(low, high, tolerance)) {
      if (size != n_ || fabsl(b.f) <= kLevelAgreement || nextafterl(low, INFINITY) >= high) {
        *lo = b.f > 0 ? b : c;
        *hi = b.f > 0 ? c : b;
        return Step::kBracket;
      }
      tolerance *= 1e-3L;  // the p-value is steep here: narrow on until alpha is met
    }
    // Steps below this size (in u, about the relative change of lambda) go this far instead.
    const long double tol1 = 0.45L * tolerance;
    const long double xm = (c.u - b.u) * 0.5L;
    const bool numbers = std::isfinite(a.f) && std::isfinite(b.f) && std::isfinite(c.f);
    if (numbers && fabsl(e) >= tol1 && fabsl(a.f) > fabsl(b.f)) {
      const BrentCandidate k = brent_candidate(a.u, a.f, b.u, b.f, c.u, c.f, xm, tol1, e);
      if (2 * k.p < fminl(k.min1, k.min2)) {
        e = d;
        d = k.p / k.q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    const long double u = fabsl(d) > tol1 ? b.u + d : b.u + (xm > 0 ? tol1 : -tol1);
    long double lambda = expl(u);
    // Strictly inside the bracket as an extended number, wherever rounding puts u.
    if (!(lambda > low && lambda < high)) lambda = low + (high - low) / 2;
    if (!(lambda > low && lambda < high)) lambda = nextafterl(low, INFINITY);
    if (!evaluate(size, lambda, &b)) return Step::kFailed;
    // The slope at the root, from points far enough apart that rounding in f does not matter.
    if (std::isfinite(a.f) && std::isfinite(b.f) && fabsl(a.u - b.u) > 1e-7L) {
      const long double secant = (a.f - b.f) / (a.u - b.u);
      if (secant < 0) *slope = secant;
    }
  }
  report(routine_, "no quantile: the root search did not converge at n=%d", size);
  return Step::kFailed;
}

Step Solver::solve(int size, const Prediction *prediction, long double tolerance, Trial *lo,
                   Trial *hi, long double *slope, const Trial *first) {
  *slope = prediction != nullptr ? prediction->slope : kNaN;
  const long double largest = tail_.largest(tail_.form, size);
  Step step = bracket(size, prediction, largest, lo, hi, slope, first);
  if (step == Step::kBracket) step = refine(size, tolerance, lo, hi, slope);
  // An upper end at the largest value of S, where the p-value is 0: alpha may lie below every
  // positive p-value, which the extended number just below the largest value tells at once.
  if (step == Step::kBracket && hi->p == 0 && hi->lambda == largest) {
    const long double below = nextafterl(largest, 0);
    if (below > lo->lambda) {
      Trial t;
      if (!evaluate(size, below, &t)) return Step::kFailed;
      if (t.f == 0) {
        *lo = *hi = t;
        return Step::kExact;
      }
      if (t.f > 0) {
        *lo = t;
      } else {
        *hi = t;
        step = refine(size, tolerance, lo, hi, slope);
      }
    }
  }
  // Below the p-value 0 at the next extended number lies a p-value that alpha does not reach:
  // alpha is below every positive p-value (the statistic's largest value, or a p-value too
  // small for the format).
  if (step == Step::kBracket && hi->p == 0 && nextafterl(lo->lambda, INFINITY) >= hi->lambda &&
      lo->f > kLevelAgreement) {
    return Step::kLargest;
  }
  return step;
}

Step Solver::estimate(int size, const Prediction &prediction, long double tolerance,
                      Solved *out) {
  const long double u_top = logl(fminl(tail_.largest(tail_.form, size), LDBL_MAX));
  auto inside = [&](long double u) { return u < u_top - prediction.spread; };
  long double u = prediction.u;
  Trial start;  // the trial at the prediction, which a fallback to solve() reuses
  bool have_start = false;
  if (inside(u) && std::isfinite(prediction.slope) && prediction.slope < 0) {
    if (!evaluate(size, expl(u), &start)) return Step::kFailed;
    have_start = true;
    Trial previous = start;
    long double sigma = prediction.slope;
    for (int trial = 0; trial < 4 && std::isfinite(previous.f); ++trial) {
      if (previous.f == 0) {
        *out = Solved{size, previous.u, sigma};
        return Step::kExact;
      }
      long double step = -previous.f / sigma;
      if (fabsl(step) > 4 * prediction.spread + kOneSizeSpread) break;
      u = previous.u + step;
      if (!inside(u)) break;
      Trial t;
      if (!evaluate(size, expl(u), &t)) return Step::kFailed;
      if (t.f == 0) {
        *out = Solved{size, t.u, sigma};
        return Step::kExact;
      }
      if (!std::isfinite(t.f) || t.u == previous.u) break;
      const long double secant = (t.f - previous.f) / (t.u - previous.u);
      if (!(secant < 0)) break;
      sigma = secant;
      const long double root = t.u - t.f / secant;
      if (fabsl(root - t.u) * fabsl(root - previous.u) <= tolerance) {
        *out = Solved{size, root, secant};
        return Step::kBracket;
      }
      previous = t;
    }
  }
  Trial lo, hi;
  long double slope;
  const Step step =
      solve(size, &prediction, tolerance, &lo, &hi, &slope, have_start ? &start : nullptr);
  if (step == Step::kBracket || step == Step::kExact) {
    *out = Solved{size, fabsl(lo.f) <= fabsl(hi.f) ? lo.u : hi.u, slope};
  }
  return step;
}

// The prediction for size n from the sizes solved so far (ascending sizes). g(m) =
// log(m lambda_m) is fitted exactly through the last three sizes as a + b w + c/m, w =
// log log m (n lambda grows like log log n for s = 1; the 1/m term takes the lattice effects of
// small sizes, and for s = 2 most of the approach to the limit), or as a + b w through two;
// measured on the quantiles at the 5% and 1e-10 levels for n up to 20480 and s = -1 ... 2,
// the fit through n/8, n/16 and n/32 predicts lambda_n to 7e-4 for s = 1 at n = 10^4 and to
// 1e-6 for s = 2. The slope is extrapolated linearly in w.
Prediction predict(const Solved *solved, int count, int n) {
  auto w = [](int m) { return logl(logl(static_cast<long double>(m))); };
  auto g = [&](int i) { return solved[i].u + logl(static_cast<long double>(solved[i].size)); };
  const int last = count - 1;
  const long double wn = w(n);
  long double best = g(last), spread = kOneSizeSpread;
  long double slope = solved[last].slope;
  if (count >= 2) {
    const long double w1 = w(solved[last - 1].size), w2 = w(solved[last].size);
    const long double linear = g(last) + (g(last) - g(last - 1)) / (w2 - w1) * (wn - w2);
    best = linear;
    spread = kSpreadSafety * fabsl(linear - g(last));
    if (count >= 3) {
      // a + b w + c/m through three sizes: Cramer's rule on the 3 x 3 system.
      long double rows[3][4];
      for (int k = 0; k < 3; ++k) {
        const int i = last - 2 + k;
        rows[k][0] = 1;
        rows[k][1] = w(solved[i].size);
        rows[k][2] = 1 / static_cast<long double>(solved[i].size);
        rows[k][3] = g(i);
      }
      auto det = [&](int c0, int c1, int c2) {
        return rows[0][c0] * (rows[1][c1] * rows[2][c2] - rows[2][c1] * rows[1][c2]) -
               rows[1][c0] * (rows[0][c1] * rows[2][c2] - rows[2][c1] * rows[0][c2]) +
               rows[2][c0] * (rows[0][c1] * rows[1][c2] - rows[1][c1] * rows[0][c2]);
      };
      const long double d = det(0, 1, 2);
      if (d != 0 && std::isfinite(d)) {
        const long double a = det(3, 1, 2) / d, b = det(0, 3, 2) / d, c = det(0, 1, 3) / d;
        const long double fitted = a + b * wn + c / static_cast<long double>(n);
        if (std::isfinite(fitted)) {
          spread = kSpreadSafety * fabsl(fitted - linear);
          best = fitted;
        }
      }
    }
    if (std::isfinite(solved[last - 1].slope) && std::isfinite(slope)) {
      const long double extrapolated =
          slope + (slope - solved[last - 1].slope) / (w2 - w1) * (wn - w2);
      if (extrapolated < 0) slope = extrapolated;
    }
  }
  spread = fminl(fmaxl(spread, kLeastSpread), kMostSpread);
  return Prediction{best - logl(static_cast<long double>(n)), spread, slope};
}

}  // namespace

long double direct_quantile(const char *routine, long double alpha, int n, const TailPvalue &tail,
                            DirectProgress progress, void *ctx, DirectRecord *record) {
  DirectRecord local;
  DirectRecord &out = record != nullptr ? *record : local;
  out = DirectRecord{};
  const long double largest = tail.largest(tail.form, n);
  // S = 0 for every sample: P(S >= lambda) is 1 at lambda <= 0 and 0 above, and no lambda
  // attains an alpha in (0, 1).
  if (!(largest > 0)) {
    out.end = DirectEnd::kUnattained;
    return report_nan(routine, "no quantile: S is 0 for every sample at n=%d, so no lambda has "
                      "P(S >= lambda) = alpha=%Lg", n, alpha);
  }
  Solver solver(routine, alpha, tail, n, progress, ctx);
  auto finish = [&](DirectEnd end, const Trial &lo, const Trial &hi) {
    out.end = end;
    out.evaluations = solver.evaluations_at_n;
    out.start_evaluations = solver.evaluations_below_n;
    out.lower = lo.lambda;
    out.upper = hi.lambda;
    out.p_lower = lo.p;
    out.p_upper = hi.p;
  };

  // The sizes of the start, largest first.
  constexpr int kMostSizes = 32;
  int sizes[kMostSizes];
  int count = 0;
  for (int m = n / kFirstDivisor; m >= kSmallestStart && m >= tail.smallest_size &&
                                  count < kMostSizes;
       m /= 2) {
    sizes[count++] = m;
  }
  Solved solved[kMostSizes];
  int solved_count = 0;
  Trial lo, hi;
  long double slope;
  for (int i = count - 1; i >= 0; --i) {
    Step step;
    Solved level;
    if (solved_count > 0) {
      step = solver.estimate(sizes[i], predict(solved, solved_count, sizes[i]), kStartTolerance,
                             &level);
    } else {
      step = solver.solve(sizes[i], nullptr, kStartTolerance, &lo, &hi, &slope);
      level = Solved{sizes[i], fabsl(lo.f) <= fabsl(hi.f) ? lo.u : hi.u, slope};
    }
    if (step == Step::kFailed) {
      finish(DirectEnd::kFailed, Trial{}, Trial{});
      return kNaN;
    }
    // A size whose level lies at an end of its distribution predicts nothing regular: the
    // sizes above start afresh.
    if (step != Step::kBracket && step != Step::kExact) {
      solved_count = 0;
      continue;
    }
    solved[solved_count++] = level;
    ++out.start_sizes;
  }

  Prediction prediction;
  if (solved_count > 0) prediction = predict(solved, solved_count, n);
  const Step step = solver.solve(n, solved_count > 0 ? &prediction : nullptr, kTolerance, &lo,
                                 &hi, &slope);
  switch (step) {
    case Step::kExact:
      finish(DirectEnd::kConverged, lo, hi);
      return lo.lambda;
    case Step::kBracket:
      finish(DirectEnd::kConverged, lo, hi);
      return fabsl(lo.f) <= fabsl(hi.f) ? lo.lambda : hi.lambda;
    case Step::kLargest: {
      finish(DirectEnd::kLargest, lo, hi);
      // The p-value falls to 0 at the largest value of S (to rounding): that value is the
      // quantile. Anywhere else it has left the range that the p-value resolves.
      if (std::isfinite(largest) && fabsl(hi.lambda - largest) <= kTolerance * largest) {
        report(routine, "alpha=%Lg is below every positive p-value at n=%d (%Lg at lambda="
               "%.21Lg): the largest value of the statistic, %.21Lg, is returned", alpha, n,
               lo.p, lo.lambda, largest);
        return largest;
      }
      out.end = DirectEnd::kFailed;
      return report_nan(routine, "no quantile: alpha=%Lg is below the smallest p-value resolved "
                        "at n=%d (%Lg at lambda=%.21Lg, 0 above)", alpha, n, lo.p, lo.lambda);
    }
    case Step::kUnattained:
      finish(DirectEnd::kUnattained, Trial{}, hi);
      return report_nan(routine, "no quantile: alpha=%Lg exceeds every p-value of a positive "
                        "lambda at n=%d (%Lg at lambda=%Lg)", alpha, n, hi.p, hi.lambda);
    case Step::kFailed:
      break;
  }
  finish(DirectEnd::kFailed, Trial{}, Trial{});
  return kNaN;
}

}  // namespace brelvik
