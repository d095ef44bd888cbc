// The sums of one step of the single walk (walk_sums.hpp).
#include "recursion/walk_sums.hpp"

namespace brelvik {

void bound_maxima(Walk &walk, int first, int c, int *lo, int *hi) {
  auto set_exponent = [&](int j, std::uint16_t e) {
    std::memcpy(reinterpret_cast<char *>(walk.pm + j) + kExponentOffset, &e, sizeof e);
  };
  for (int j = first - kPad; j < first; ++j) set_exponent(j, 1);
  *lo = c;
  *hi = first - 1;
  std::uint16_t running = 1;
  for (int j = first; j < c; ++j) {
    bool nonzero;
    const std::uint16_t exponent = biased_exponent(walk.q + j, &nonzero);  // the sign dropped
    if (nonzero) {
      if (*lo == c) *lo = j;
      *hi = j;
    }
    running = std::max<std::uint16_t>(running, exponent + 1);
    set_exponent(j, running);
  }
}

namespace {

// A dropped mass term by term over its full range, the counts f_prev < j < c_prev that may hold
// mass: terms l = max(0, k - c_prev + 1) ... k - f_prev - 1.
long double plain_mass(Walk &walk, int k, int c_prev, int f_prev) {
  walk.build_terms(k - f_prev);
  long double sum = 0;
  const int first = std::max(0, k - c_prev + 1);
  for (int l = first; l <= k - f_prev - 1; ++l) sum += walk.t[l] * walk.q[k - l];
  if (walk.products != nullptr && k - f_prev > first) *walk.products += k - f_prev - first;
  return sum * walk.w;
}

// The masses at counts k >= c, each summed term by term.
class PlainMasses final : public MassesAbove {
 public:
  PlainMasses(Walk &walk, int c_prev, int f_prev)
      : walk_(walk), c_prev_(c_prev), f_prev_(f_prev) {}
  long double operator()(int k) override { return plain_mass(walk_, k, c_prev_, f_prev_); }

 private:
  Walk &walk_;
  int c_prev_, f_prev_;
};

// One step over nonnegative terms: the admissible counts are f < k < c, the sums read Q down to
// index f_prev + 1; an observer also gets the dropped counts, down to f_prev + 1. False when
// every entry the step reads is 0: every later value is then 0 too.
bool fast_step(Walk &walk, const PoissonStep &step, StepObserver *observer) {
  const int c = step.c, f = step.f, f_prev = step.f_prev;
  // The entries above the ceiling are 0 and stay 0 (see window_trim.cpp): no sum is formed there.
  const int top = walk.ceiling < c ? walk.ceiling + 1 : c;
  int lo, hi;
  bound_maxima(walk, f_prev + 1, top, &lo, &hi);
  if (hi < lo) return false;

  walk.start_terms();
  if (observer != nullptr) {
    const PrefixBound bound{walk.pm};
    BlockMasses<PrefixBound> masses(walk, lo, hi, bound);
    observer->above(step, masses);
  }
  const int bottom = observer != nullptr ? f_prev : f;  // the sums are for counts above bottom
  int hint = 0;
  for (int k = top - 1; k > bottom; k -= kSums) {
    const int end = block(walk, k, std::min(kSums, k - bottom), walk.q + k, lo, hi, hint,
                          PrefixBound{walk.pm});
    hint = end - kRows;
  }
  return true;
}

// One step term by term over every full range (in place, counts from the top down).
void plain_step(Walk &walk, const PoissonStep &step, StepObserver *observer) {
  const int c = step.c, f = step.f, f_prev = step.f_prev;
  // No test for the end of a sum here, so no check_from: x may be anything (even -inf).
  walk.clear_terms();
  walk.build_terms(c - f_prev);
  if (observer != nullptr) {
    PlainMasses masses(walk, step.c_prev, f_prev);
    observer->above(step, masses);
  }
  for (int k = c - 1; k > f; --k) {
    long double sum = 0;
    for (int l = 0; l <= k - f_prev - 1; ++l) sum += walk.t[l] * walk.q[k - l];
    if (walk.products != nullptr && k - f_prev > 0) *walk.products += k - f_prev;
    walk.q[k] = sum * walk.w;
  }
  if (observer == nullptr) return;
  for (int k = std::min(f, c - 1); k > f_prev; --k) walk.q[k] = plain_mass(walk, k, step.c_prev, f_prev);
}

}  // namespace

bool walk_step(Walk &walk, bool ordered, const PoissonStep &s, StepObserver *observer) {
  walk.x = s.x;
  walk.w = s.w;
  if (ordered) {
    if (!fast_step(walk, s, observer)) return false;
  } else {
    plain_step(walk, s, observer);
  }
  if (observer != nullptr) observer->below(s, walk.q);
  for (int j = s.f_prev + 1; j <= s.f; ++j) walk.q[j] = 0;
  return true;
}

}  // namespace brelvik
