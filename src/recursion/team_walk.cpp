// The Poisson walk on a team of threads (team_walk.hpp).
//
// The sums of one step are independent of each other, so a team of threads can share them: the
// admissible counts of each step are cut into contiguous blocks, one per member, and the members
// cross a barrier between steps. Every sum is formed exactly as on one thread (block() with the
// same terms in the same order, stopped by the same rule), so Q, every mass an observer is shown
// and the result are the same bits whatever the team and however the counts are cut.
//
// What changes is where the values live. Q is kept in three arrays, read from one and written
// to the next, in turn: a sum of one block reads entries below the block, which the member below
// would otherwise be replacing, and the third keeps the Q of the step before for member 0 (see
// below). Each member keeps its own bound on Q (BlockBound): the prefix maxima over its own
// block, started from a carry, a power of two above every kept entry below the block, which it
// takes from what the members published about the step before (the largest exponent of each
// block); below its block the carry itself bounds Q. That bound is at least the single walk's, so
// a sum may stop a few terms later, with the same value.
//
// The observer. Member 0 (the calling thread, with the top block) is the only one to call it, in
// the order of the single walk. An observer that uses the masses above C_m through terms of one
// count each (AboveTerms: the crossing probability) has those terms formed ahead during the step,
// as many as the sum of two steps before used and a few more, in runs of at least kAheadRun
// (member 0 first: the usual twenty or so are all its own); at the start of the next step,
// after the barrier, member 0 hands them to the observer's sum, which forms any further term
// itself from the Q that the step read (still intact in its array: the step after writes the
// third), then shows the masses below. Each term depends on its count alone, so the sum is the
// bits of the single walk's, however many were formed ahead and by whom. Another observer is
// called by member 0 alone: above() of a step before its sums, below() of it after the barrier
// that ends it. The masses below come from a copy of the masses at or below F_m that the members
// owning them make before they clear those entries.
//
// Nothing is locked: between two barriers each member writes only its own block of the new Q,
// its own copy of the masses below, its own terms ahead, its own published record and (the
// member with the lowest block) the entries below every block, while everyone reads only the
// older arrays of Q and the records of the step before. The records, the copies and the terms
// ahead alternate between two sets. The barrier is the records themselves (StampBarrier): a
// member ends its step by writing its record and the stamp beside it, and waits until it has
// seen every other member's stamp, which leaves their records in its cache for the next step.
//
// Time, not bits, decides the rest: the blocks are sized from the time per count that each
// member measured in the steps before and its time for other work (member 0's observer, every
// member's terms ahead), so that every member should reach the barrier together; a step is cut
// only so far as each member gets kMinCountsPerMember counts; and a team whose members wait
// longer than they work (the system gives their cores to other work) shrinks, down to the
// calling thread alone, for the rest of the walk (see Member::adapt).
//
// A member is an object whose step has named phases, in this order: cut (its block of the
// counts, from the records of the step before), bound (its bound on Q), sweep (its sums), terms
// ahead (its run of the crossing terms), publish (its record and its stamp; member 0 first
// decides the size of the team for the next step: adapt), wait (the barrier), and, for member 0
// with an observer, the step before shown to the observer at the start of the next (show).
//
// A trimmed walk (window_trim.hpp) has one more phase after the barrier, trim: the cut of the
// window after the step, which the single walk makes on the Q the step wrote, is made by member 0
// on the array the step wrote while the others wait for it (no one reads that array before the
// next step), so that the floor, the cleared entries and the account are those of the walk alone.
//
// The host's interrupt is asked by member 0 alone (the calling thread, on which the host's hook
// may be called), once per breakpoint, as the single walk asks it; the answer reaches the others
// as the size of the team for the next step, 0, with which every member stops after the barrier.
#include "recursion/team_walk.hpp"

#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "recursion/step_sequence.hpp"
#include "recursion/walk_sums.hpp"
#include "recursion/window_trim.hpp"
#include "support/interrupt.hpp"
#include "support/threads.hpp"

namespace brelvik {

namespace {

// A step is cut among members only so far as each gets this many counts (and so has
// sums enough to pay for the barrier). Measured on one p-value (s = 1, n lambda = 6) for n from
// 1000 to 2 10^4 on 2, 4 and 8 threads: 56 as fast as 64 or faster at every size (8 threads
// at n = 3 10^4: 4 % faster, the band of some 480 counts then giving all 8 members a block).
// (kMinCountsPerMember, team_walk.hpp.)
// A member's prefix maxima are formed again only when its block starts more than this many counts
// below them (the cut moves each boundary by a cache line or so from one step to the next).
constexpr int kLooseCounts = 16;

// The bound of a member: its own prefix maxima over its block [a, b), started from the carry,
// and the carry below a.
struct BlockBound {
  const long double *local;  // local[j - a]: above Q[a ... j], for a <= j < b
  int a;
  int split;                 // from here on local is at least below (it is nondecreasing)
  long double below;         // above every entry of Q[first ... a - 1]
  long double operator()(int j) const { return j >= split ? local[j - a] : below; }
};

// The bound of a member whose prefix maxima local[0 ...] cover a ... b - 1, with the carry
// `below` under them: max(local, below), which is below up to the first entry of local that
// reaches it and local from there (local is nondecreasing), found by bisection.
BlockBound make_bound(const long double *local, int a, int b, long double below) {
  int lo = a, hi = b;  // the first j in [a, b) with local[j - a] >= below, or b
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (local[mid - a] >= below) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return BlockBound{local, a, lo, below};
}

// The sums of a member's block [a, b) of counts, from the top down, into out[a ... b - 1]. Apart
// from the member's loop, whose many live values would leave the sums fewer registers.
[[gnu::noinline]] void sweep_block(Walk &walk, int a, int b, long double *out, int lo, int hi,
                             const BlockBound &bound) {
  int hint = 0;
  for (int k = b - 1; k >= a; k -= kSums) {
    const int end = block(walk, k, std::min(kSums, k - a + 1), out + k, lo, hi, hint, bound);
    hint = end - kRows;
  }
}

// What a member publishes about its block of a step, for the step after it.
struct BlockRecord {
  int a = 0, b = 0;                // the block [a, b) of counts it wrote (a = b: none)
  int lo = INT_MAX, hi = INT_MIN;  // the nonzero kept entries (above F_m) among them
  std::uint16_t top = 1;           // 1 + the largest biased exponent among those, at least 1
  // For the cut of the next step, each smoothed over the last steps (0 before the member has
  // measured it): the member's counts per tick of its sweep, its time per term ahead and
  // (member 0) its observer's time per step, in ticks (see ticks()).
  double rate = 0;
  double term_ticks = 0;
  double observer_ticks = 0;
  // Member 0, with an observer whose masses above are terms: how many terms its latest sum used.
  int used = 0;
};

// A member's record with the stamp of the step that wrote it, alone on a cache line: the others
// wait on the stamp (StampBarrier) and so find the record in their caches once they pass.
struct alignas(64) RecordSlot {
  BlockRecord record;
  std::atomic<std::uint32_t> stamp{0};
};
static_assert(sizeof(RecordSlot) == 64, "a record and its stamp on one line");

// The records of one set, as the members read them: before[i] is member i's.
struct RecordSet {
  const RecordSlot *slots;
  const BlockRecord &operator[](int i) const { return slots[i].record; }
};

// The block [a, b) of member `member` for a step whose sums are for the counts bottom < k < c,
// among `active` members (member 0 the top block, member active - 1 the lowest; members at or
// above active have none). The blocks are sized so that every active member should take the same
// time, from the times per count that they measured in the steps before (a member that has none
// yet is taken at the mean of the others) and their times for other work, which make their
// blocks smaller. Every member computes the cut from the same records, in the same order, so the
// blocks of a step tile the counts exactly.
template <typename Before, typename Extra>
void block_of(int member, int active, int bottom, int c, const Before &before,
              const Extra &extra_ticks, int *a, int *b) {
  const int range = std::max(0, c - 1 - bottom);
  if (member >= active) {
    *a = *b = c;
    return;
  }
  if (active == 1) {
    *a = bottom + 1;
    *b = c;
    return;
  }
  double known = 0;
  int measured = 0;
  for (int i = 0; i < active; ++i) {
    if (before[i].rate > 0) {
      known += before[i].rate;
      ++measured;
    }
  }
  const double mean = measured > 0 ? known / measured : 1.0;
  auto rate = [&](int i) { return before[i].rate > 0 ? before[i].rate : mean; };
  // Every member's time is tau: member i takes r_i (tau - e_i) counts, r_i its rate and e_i its
  // other work (counted as at most the whole range).
  auto extra = [&](int i) { return std::min(extra_ticks(i) * rate(i), 1.0 * range); };
  double rates = 0, others = 0;
  for (int i = 0; i < active; ++i) {
    rates += rate(i);
    others += extra(i);
  }
  const double tau = (range + others) / rates;
  // The blocks from the lowest (member active - 1) up, by rounding the running total.
  double total = 0;
  int start = bottom + 1;
  for (int i = active - 1; i >= 0; --i) {
    const double size = std::max(0.0, tau * rate(i) - extra(i));
    total += size;
    int end = i == 0 ? c : bottom + 1 + static_cast<int>(std::clamp(total + 0.5, 0.0, 1.0 * range));
    if (i != 0) end = std::min(c, (end + 2) & ~3);  // on a cache line boundary (4 entries a line)
    if (i == member) {
      *a = start;
      *b = std::max(start, end);
      return;
    }
    start = std::max(start, end);
  }
}

// A team shrinks when waiting costs it more than working. Member 0 adds up, over the steps on
// which more than one member has counts, its time at the barrier and its time at work; a window
// closes once it has lasted kWindowTime (counted from kWindowSteps such steps on), and when
// member 0 waited longer than it worked in kStalledWindows windows in a row, the team halves, its
// barrier stops spinning, and the members that leave give their cores back; the halving goes on
// while the waits do, down to the calling thread alone, and the team never grows again. A team
// whose members all have their cores waits a few per cent of its time (the shares of a step are
// cut to take the same time); one whose members are taken off their cores waits a scheduler slice
// at a step of microseconds. The first kWarmSteps such steps (the members starting, their caches
// filling) are not counted. The cut of the counts, and so nothing of the result, depends on it.
constexpr int kWindowSteps = 16;
constexpr std::chrono::milliseconds kWindowTime{4};
constexpr int kStalledWindows = 2;
constexpr int kWarmSteps = 64;
// The clock of the cut: the processor's time-stamp counter, whose readings cost less than half
// of steady_clock's (some 8 ns against 20 here, and a member takes several a step). Only ratios of
// its intervals size the blocks, and a counter that disagrees between cores (a thread moved in
// the middle of an interval) only gives a poor cut, never other bits. Member 0's waits and work,
// which decide whether the team shrinks, are compared on it too; steady_clock times the windows.
inline double ticks() { return static_cast<double>(__rdtsc()); }
// The steady clock in ticks of a nanosecond, for a team whose tuning asks for it.
inline double steady_ticks() {
  return std::chrono::duration<double, std::nano>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The weight of the latest step in the smoothed times that size the blocks.
constexpr double kSmoothing = 0.125;

// A smoothed time and its sample of this step; a sample more than twice the running value (the
// system interrupted the work) counts as twice.
void smooth(double *value, double sample) {
  sample = std::max(sample, 0.0);  // cores whose counters disagree
  *value = *value > 0 ? *value + kSmoothing * (std::min(sample, 2 * *value) - *value) : sample;
}
// The most terms above C_m that the team forms ahead for one step (a sum that needs more forms
// the rest itself).
constexpr int kAheadMax = 1024;
// The shortest run of terms ahead that a member forms. The masses above C_m read the top entries
// of Q, which member 0 wrote in the step before: another member pays for moving those lines to
// its core, and for the first mass of its run (a block of three sums, Poisson terms built
// further than its sweep needed), some 400 ns a step in all, about what a run of four terms costs
// member 0. Measured at n = 3 10^4 and 10^5, s = 1 and 2, on 8 threads: runs of at least 20
// (member 0 alone, for the usual twenty terms or so) made a step 10 % faster than equal runs on
// every member, and 32 as fast; the runs are split only for the longer sums of wide gaps.
constexpr int kAheadRun = 32;
// How far below the highest nonzero entry of Q a member asks for the lines that its terms ahead
// read, before it forms them (a mass above C_m settles within a few tens of terms).
constexpr int kAheadReach = 32;

// A bound on every entry of Q: a power of two above the largest kept entry of every block.
struct FlatBound {
  long double value;
  long double operator()(int) const { return value; }
};

// What the members share.
struct Team {
  int n;
  Breakpoints points;
  StepExp exponential;
  StepObserver *observer;
  int window;
  long double *q[3];     // Q[-kPad ... n + 3] each; q[i] points at index 0
  long double *side[2];  // the masses at or below F_m of a step, when observed
  AboveTerms *split;     // the observer's masses above as terms, or null
  AboveTerms::Term *ahead[2];  // the terms above C_m of a step formed ahead, kAheadMax each
  int terms_ahead;       // at most this many ahead (tests), or 0
  int ahead_run;         // the shortest run of terms ahead of one member
  bool equal_blocks, no_prefetch, steady_clock;  // refinements switched off (WalkTuning)
  long double *locals;   // each member's prefix maxima, window + 2 entries
  long double *terms;    // each member's Poisson terms
  long double *pairs;    // and their pairs of doubles (Walk::t_split), at the same offsets
  size_t terms_first, terms_other;  // member 0's and the others' room for terms
  RecordSlot *records;   // records[i * team + member]: the two sets, in turn
  RecordSlot *stamps;    // null: the stamps beside the records; else (tuning) these slots' stamps
  StampBarrier *barrier;
  int team = 1;
  // The team after the barrier that ends a step (0: the walk stops, interrupted), which member 0
  // writes during the step into the set the step writes (as the records). Atomic because a
  // member that leaves the team reads it after its last barrier, with no barrier between that
  // read and member 0's writes two steps later; on a cache line of its own, as the fields above
  // are read at every step.
  alignas(64) std::atomic<int> team_next[2] = {0, 0};
  alignas(64) std::atomic<long long> products{0};
  bool counting;
  long double result = 0;
  bool stopped = false;  // member 0: the walk was interrupted
  int min_counts;        // counts per member below which a step is not cut further
  long long shrink_at;   // the step at which member 0 shrinks the team (tests), or -1
  int shrink_to;         // the size it shrinks to then (0: half)
  // A trimmed walk: the trim (member 0's alone), where the binding constraints end, and the
  // floor that member 0 lays after a step, which the others take from it once its stamp shows
  // the generation of that trim.
  WindowTrim *trim = nullptr;
  Binding binding;
  int floor = 0, ceiling = INT_MAX;
  alignas(64) std::atomic<std::uint32_t> trim_stamp{0};
};

// One member of the team and its step, phase by phase.
class Member {
 public:
  Member(Team &team, int w);
  void run();

 private:
  bool cut();           // the step's support and the member's block; false: Q is all 0
  void bound();         // the member's bound on Q over its block
  void sweep();         // its sums (and member 0's observer's masses above, without terms)
  void terms_ahead();   // its run of the crossing terms of the step
  void publish();       // its record and stamp, after member 0 has sized the next team
  int adapt();          // member 0: the team for the next step
  void wait();          // the barrier
  bool next_team();     // after the barrier: false when this member leaves the walk
  void show_pending();  // member 0: the observer's view of the step before
  bool trim();          // a trimmed walk after the barrier: false when the walk may end
  double now() const { return tw_.steady_clock ? steady_ticks() : ticks(); }
  // The slots whose stamps end the step: the records' own, or (tuning) lines apart from them.
  RecordSlot *stamps() const {
    return (tw_.stamps != nullptr ? tw_.stamps : tw_.records) + static_cast<size_t>(nxt_) * tw_.team;
  }

  Team &tw_;
  const int w_;
  const StepSequence *steps_ = nullptr;
  Walk walk_;
  long long counted_ = 0;
  long double *const local_;
  // The lowest index of each array of Q that may hold a nonzero value.
  int low_[3];
  int cur_ = 0;     // the set of records (and copies) that describes Q before the step
  int qc_ = 0;      // the array that holds Q before the step
  int members_;     // the team now
  int writers_;     // the members that wrote records[cur_]
  long long steps_done_ = 0;
  // A trimmed walk: the lowest and the highest count that may hold mass (lay_on_floor), the
  // highest whose sum the step forms, and the trims laid so far.
  int floor_ = 0, highest_ = 0, ceiling_ = INT_MAX;
  std::uint32_t trims_ = 0;

  // The step and what its phases find.
  PoissonStep s_{};
  StepPlace place_{};
  RecordSet before_{nullptr};
  int lo_ = 0, hi_ = 0;     // the support of Q before the step
  std::uint16_t top_ = 1;   // above every kept entry of Q
  int bottom_ = 0;          // the sums are for counts above bottom_
  int active_ = 1;          // members with counts
  int first_ = 0, count_ = 0, share_ = 0;  // the terms ahead: counts first_ ..., share_ each
  int a_ = 0, b_ = 0;       // the member's block
  int nxt_ = 0, qn_ = 0;    // the set and the array the step writes
  BlockRecord mine_;
  BlockBound bound_{nullptr, 0, 0, 0};

  // The member's prefix maxima: valid over local_a_ ... local_b_ - 1 when local_valid_.
  bool local_valid_ = false;
  int local_a_ = 0, local_b_ = 0;
  // Smoothed times of a count of the member's sweep, of a term ahead and (member 0) of the
  // observer per step (see BlockRecord), in ticks.
  double count_ticks_ = 0, term_ticks_ = 0, observer_ticks_ = 0;

  // Member 0 with an observer: the step whose masses below (and, with terms, above) are still to
  // be shown, with what its terms above need: the counts formed ahead from ahead_first_, and for
  // the others the array of Q before that step, its support and a bound on it.
  PoissonStep pending_{};
  bool has_pending_ = false;
  int ahead_first_ = 0, ahead_count_ = 0, pending_q_ = 0, pending_lo_ = 0, pending_hi_ = 0;
  long double pending_bound_ = 0;
  int used_ = 0;  // terms the latest sum above used

  // Member 0: the waits and the work of the steps on which the team shares the counts (see
  // kWindowSteps).
  double step_from_ = 0;  // when the step's work began
  double waited_ = 0, worked_ = 0;
  int shared_steps_ = 0, stalled_windows_ = 0;
  std::chrono::steady_clock::time_point window_start_{};
};

Member::Member(Team &team, int w)
    : tw_(team),
      w_(w),
      local_(team.locals + static_cast<size_t>(w) * (team.window + 2)),
      low_{0, team.n + 8, team.n + 8},
      members_(team.team),
      writers_(team.team) {
  const size_t terms_at = w == 0 ? 0 : team.terms_first + (w - 1) * team.terms_other;
  walk_.t = team.terms + terms_at;
  walk_.t_split = reinterpret_cast<double *>(team.pairs + terms_at);
  walk_.products = team.counting ? &counted_ : nullptr;
}

void Member::run() {
  StepSequence steps(tw_.n, tw_.points, tw_.exponential);
  steps_ = &steps;
  bool alive = true, stays = true;
  step_from_ = now();
  while (stays && steps.next(&s_, &place_)) {
    if (tw_.trim != nullptr) {
      lay_on_floor(&s_, floor_, &highest_, ceiling_, w_ == 0 ? &tw_.trim->account() : nullptr);
    }
    before_ = RecordSet{tw_.records + static_cast<size_t>(cur_) * tw_.team};
    if (has_pending_) show_pending();
    if (!cut()) {
      alive = false;
      break;
    }
    walk_.begin(tw_.q[qc_], s_.x, s_.w);
    const bool observes = w_ == 0 && tw_.observer != nullptr && tw_.split == nullptr;
    if (a_ < b_ || observes) {
      bound();
      sweep();
    } else {
      local_valid_ = false;
    }
    terms_ahead();
    publish();
    wait();
    stays = next_team();
    if (stays && tw_.trim != nullptr && !trim()) {
      alive = false;
      break;
    }
  }
  if (has_pending_ && !tw_.stopped) show_pending();
  if (w_ == 0 && tw_.trim != nullptr && tw_.trim->account().stopped) {
    // The steps a stopped walk did not take, as the walk without the trim would have taken them.
    tw_.trim->account().full += steps.remaining_full();
  }
  if (tw_.counting) tw_.products.fetch_add(counted_, std::memory_order_relaxed);
  if (w_ == 0) tw_.result = alive ? tw_.q[qc_][tw_.n] : 0.0L;
}

bool Member::cut() {
  lo_ = INT_MAX;
  hi_ = INT_MIN;
  top_ = 1;
  for (int i = 0; i < writers_; ++i) {
    lo_ = std::min(lo_, before_[i].lo);
    hi_ = std::max(hi_, before_[i].hi);
    if (before_[i].a < before_[i].b) top_ = std::max(top_, before_[i].top);
  }
  // A trimmed walk's floor: the entries below it are 0, as the single walk's reads from there.
  lo_ = std::max(lo_, s_.f_prev + 1);
  if (hi_ < lo_) return false;  // every entry is 0: so is every later value (as fast_step)
  bottom_ = tw_.observer != nullptr ? s_.f_prev : s_.f;
  // A trimmed walk's ceiling: no sum above it (see window_trim.cpp).
  const int top = ceiling_ < s_.c ? ceiling_ + 1 : s_.c;
  const int range = std::max(0, top - 1 - bottom_);
  active_ = std::clamp(range / tw_.min_counts, 1, members_);
  // The terms above C_m, formed ahead of the sum that member 0 makes of them at the start of the
  // next step: as many as the sum of two steps before used (the gaps of the lower and the upper
  // boundaries alternate, and with them the length of the sum) and a few more, in equal runs of
  // at least ahead_run among the active members from member 0 on, each mass against a bound on
  // the whole of Q (which only makes its sum stop later, with the same value).
  first_ = count_ = share_ = 0;
  if (tw_.split != nullptr) {
    int last;
    tw_.split->counts(s_, &first_, &last);
    const int want = std::min(kAheadMax, before_[0].used + before_[0].used / 16 + 2);
    const int upto = std::min(last, first_ + (tw_.terms_ahead > 0 ? tw_.terms_ahead : want) - 1);
    count_ = std::max(0, upto - first_ + 1);
    share_ = std::max((count_ + active_ - 1) / active_, tw_.ahead_run);
  }
  auto extra_ticks = [&](int i) {
    const int terms = std::clamp(count_ - i * share_, 0, share_);
    return (i == 0 ? before_[0].observer_ticks : 0.0) + terms * before_[i].term_ticks;
  };
  a_ = b_ = top;
  if (tw_.equal_blocks) {
    struct Equal {
      BlockRecord operator[](int) const { return BlockRecord{.rate = 1}; }
    };
    block_of(w_, active_, bottom_, top, Equal{}, [](int) { return 0.0; }, &a_, &b_);
  } else {
    block_of(w_, active_, bottom_, top, before_, extra_ticks, &a_, &b_);
  }
  nxt_ = 1 - cur_;
  qn_ = qc_ == 2 ? 0 : qc_ + 1;
  // The entries of Q that the sweep reads first were written in the step before, some by other
  // members (the cut moves by a line or so from step to step): asked for all at once here, their
  // transfers overlap one another and the setup below instead of stalling the sweep one line at a
  // time as it meets them.
  const long double *const q = tw_.q[qc_];
  if (!tw_.no_prefetch) {
    for (int j = (b_ - 1) & ~3; j >= a_; j -= 4) __builtin_prefetch(q + j);
  }
  if (!tw_.no_prefetch && w_ < active_ && w_ > 0 &&
      std::clamp(count_ - w_ * share_, 0, share_) > 0) {
    // The same for the top entries that the member's terms ahead read, which member 0 wrote.
    for (int j = hi_ & ~3; j >= std::max(lo_, hi_ - kAheadReach); j -= 4) __builtin_prefetch(q + j);
  }
  mine_ = BlockRecord{};
  mine_.a = a_;
  mine_.b = b_;
  return true;
}

// The member's bound (see BlockBound): its own prefix maxima from local_a_ up, which the step
// before left (over the block it wrote) or which are formed here, extended over entries above
// them that the block now also covers; below local_a_, the carry. A block that starts a little
// below local_a_ keeps them: the carry covers the blocks that began below local_a_ in the step
// before, the one that ended there among them, so it bounds the few counts of the block under
// local_a_ too.
void Member::bound() {
  const long double *const q = tw_.q[qc_];
  if (!local_valid_ || a_ < local_a_ - kLooseCounts || b_ - local_a_ > tw_.window + 2) {
    local_a_ = local_b_ = a_;
    local_valid_ = true;
  }
  if (b_ > local_b_) {
    std::uint16_t running = 1;
    if (local_b_ > local_a_) {
      std::memcpy(&running,
                  reinterpret_cast<const char *>(local_ + (local_b_ - 1 - local_a_)) +
                      kExponentOffset,
                  sizeof running);
    }
    for (int j = local_b_; j < b_; ++j) {
      bool nonzero;
      running = std::max<std::uint16_t>(running, biased_exponent(q + j, &nonzero) + 1);
      std::memcpy(reinterpret_cast<char *>(local_ + (j - local_a_)) + kExponentOffset, &running,
                  sizeof running);
    }
    local_b_ = b_;
  }
  std::uint16_t carry = 1;
  for (int i = 0; i < writers_; ++i) {
    if (before_[i].a < before_[i].b && before_[i].a < local_a_) {
      carry = std::max(carry, before_[i].top);
    }
  }
  bound_ = make_bound(local_, local_a_, local_b_, power_of_exponent(carry));
}

void Member::sweep() {
  if (w_ == 0 && tw_.observer != nullptr && tw_.split == nullptr) {
    BlockMasses<BlockBound> masses(walk_, lo_, hi_, bound_);
    const double asked = now();
    tw_.observer->above(s_, masses);
    smooth(&observer_ticks_, now() - asked);
  }
  long double *const out = tw_.q[qn_];
  const double swept_from = now();
  sweep_block(walk_, a_, b_, out, lo_, hi_, bound_);
  if (b_ - a_ >= 8) smooth(&count_ticks_, (now() - swept_from) / (b_ - a_));
  if (tw_.observer != nullptr) {  // the masses at or below F_m leave Q for the copy
    for (int j = a_; j < std::min(b_, std::min(s_.f, s_.c - 1) + 1); ++j) {
      tw_.side[nxt_][j] = out[j];
      out[j] = 0;
    }
  }
  // What the block wrote, for the others and for this member's next bound: the support and the
  // largest exponent of its kept entries (above F_m), and their prefix maxima from a (the entries
  // at or below F_m are 0 in the new Q).
  std::uint16_t running = 1;
  for (int j = a_; j < b_; ++j) {
    if (j > s_.f) {
      bool nonzero;
      const std::uint16_t e = biased_exponent(out + j, &nonzero);
      if (nonzero) {
        mine_.lo = std::min(mine_.lo, j);
        mine_.hi = j;
      }
      running = std::max<std::uint16_t>(running, e + 1);
    }
    std::memcpy(reinterpret_cast<char *>(local_ + (j - a_)) + kExponentOffset, &running,
                sizeof running);
  }
  mine_.top = running;
  local_a_ = a_;
  local_b_ = b_;
  local_valid_ = a_ < b_;
}

void Member::terms_ahead() {
  const int terms = std::clamp(count_ - w_ * share_, 0, share_);
  if (w_ >= active_ || terms == 0) return;
  const double from_time = now();
  const FlatBound bound{power_of_exponent(top_)};
  BlockMasses<FlatBound> masses(walk_, lo_, hi_, bound);
  const int from = first_ + w_ * share_, to = from + terms;
  for (int k = from; k < to; ++k) tw_.ahead[nxt_][k - first_] = tw_.split->term(s_, k, masses(k));
  smooth(&term_ticks_, (now() - from_time) / (to - from));
}

int Member::adapt() {
  if (place_.first && interrupted()) {  // the host's interrupt, on the calling thread only
    tw_.stopped = true;
    return 0;
  }
  if (steps_done_ == tw_.shrink_at && members_ > 1) {
    return tw_.shrink_to > 0 ? std::min(tw_.shrink_to, members_) : (members_ + 1) / 2;
  }
  if (active_ < 2 || members_ < 2 || ++shared_steps_ <= kWarmSteps) return members_;
  if (shared_steps_ == kWarmSteps + 1) {  // the first counted step: the first window opens
    window_start_ = std::chrono::steady_clock::now();
    waited_ = worked_ = 0;
  }
  if ((shared_steps_ - kWarmSteps) % kWindowSteps != 0) return members_;
  const auto now = std::chrono::steady_clock::now();
  if (now - window_start_ < kWindowTime) return members_;
  stalled_windows_ = waited_ > worked_ ? stalled_windows_ + 1 : 0;
  window_start_ = now;
  waited_ = worked_ = 0;
  if (stalled_windows_ < kStalledWindows) return members_;
  stalled_windows_ = 0;
  tw_.barrier->stop_spinning();
  return (members_ + 1) / 2;
}

void Member::publish() {
  if (w_ == active_ - 1) {  // the lowest block: clear what the array holds below every block
    long double *const out = tw_.q[qn_];
    for (int j = std::max(0, low_[qn_]); j <= bottom_; ++j) out[j] = 0;
  }
  low_[qn_] = s_.f + 1;
  mine_.rate = count_ticks_ > 0 ? 1 / count_ticks_ : 0;
  mine_.term_ticks = term_ticks_;
  mine_.observer_ticks = observer_ticks_;
  mine_.used = used_;
  if (w_ == 0) {
    const int next = adapt();
    // Stored only when it changes, so that the others keep the line in their caches.
    if (tw_.team_next[nxt_].load(std::memory_order_relaxed) != next) {
      tw_.team_next[nxt_].store(next, std::memory_order_relaxed);
    }
  }
  // The record, then the stamp that ends the step (steps_done_ + 1: generations start at 1, the
  // stamps at 0; the count of steps stays far below 2^32).
  RecordSlot *const set = tw_.records + static_cast<size_t>(nxt_) * tw_.team;
  set[w_].record = mine_;
  tw_.barrier->post(stamps()[w_].stamp, static_cast<std::uint32_t>(steps_done_ + 1));
}

void Member::wait() {
  RecordSlot *const set = stamps();
  auto stamp_of = [set](int i) -> std::atomic<std::uint32_t> & { return set[i].stamp; };
  const auto generation = static_cast<std::uint32_t>(steps_done_ + 1);
  if (w_ != 0) {
    tw_.barrier->wait(w_, members_, generation, stamp_of);
    return;
  }
  const double arrived = now();
  tw_.barrier->wait(w_, members_, generation, stamp_of);
  const double passed = now();
  if (active_ > 1) {
    worked_ += arrived - step_from_;
    waited_ += passed - arrived;
  }
  step_from_ = passed;
}

bool Member::next_team() {
  if (w_ == 0 && tw_.observer != nullptr) {
    pending_ = s_;
    has_pending_ = true;
    ahead_first_ = first_;
    ahead_count_ = count_;
    pending_q_ = qc_;
    pending_lo_ = lo_;
    pending_hi_ = hi_;
    pending_bound_ = power_of_exponent(top_);
  }
  cur_ = nxt_;
  qc_ = qn_;
  writers_ = members_;
  ++steps_done_;
  const int next = tw_.team_next[cur_].load(std::memory_order_relaxed);
  if (next == members_) return true;
  members_ = next;  // the barrier made member 0's change visible to every member
  return w_ < members_;
}

// The trim after the step that the barrier ended, as the single walk makes it
// (WindowTrim::after_step), on the array that the step wrote, which no member writes or reads until
// the next step: every member decides from the same steps whether the walk may end; member 0
// alone makes the trim (the cut, the entries it clears, the floor and the next step's ceiling),
// and the others, which wait for its stamp meanwhile, take the floor and the ceiling from it.
bool Member::trim() {
  const Ahead ahead = binds_ahead(tw_.binding, place_);
  if (!ahead.upper && !ahead.lower) {
    if (w_ == 0) tw_.trim->account().stopped = true;
    return false;
  }
  if (ahead.upper && ahead.lower) return true;  // the trim has nothing to do: no wait
  ++trims_;
  auto stamp_of = [this](int) -> std::atomic<std::uint32_t> & { return tw_.trim_stamp; };
  if (w_ == 0) {
    PoissonStep next;
    const bool more = steps_->peek(&next);
    tw_.floor = floor_;
    tw_.ceiling = ceiling_;
    tw_.trim->after_step(tw_.binding, place_, s_, more ? &next : nullptr, tw_.q[qc_], &tw_.floor,
                         &tw_.ceiling);
    tw_.barrier->post(tw_.trim_stamp, trims_);
    tw_.barrier->wait(0, 1, trims_, stamp_of);  // wakes the members that sleep on it
  } else {
    tw_.barrier->wait(w_, 1, trims_, stamp_of);
  }
  floor_ = tw_.floor;
  ceiling_ = tw_.ceiling;
  return true;
}

// Member 0: shows the observer the pending step, in the order of the walk alone: its masses above
// (from the terms formed ahead, then any others from the array of Q that the step read, which no
// member has written since), then those below, copied into side[cur_].
void Member::show_pending() {
  const double asked = now();
  AboveTerms *const split = tw_.split;
  if (split != nullptr) {
    // Terms written by other members: their lines are asked for all at once.
    if (!tw_.no_prefetch) {
      for (int i = 0; i < ahead_count_; i += 2) __builtin_prefetch(tw_.ahead[cur_] + i);
    }
    struct Terms final : AboveTerms::Source {
      AboveTerms &split;
      const PoissonStep &step;
      const AboveTerms::Term *ahead;
      int first, count;
      BlockMasses<FlatBound> masses;
      Terms(AboveTerms &split, const PoissonStep &step, const AboveTerms::Term *ahead, int first,
            int count, Walk &walk, int lo, int hi, const FlatBound &bound)
          : split(split), step(step), ahead(ahead), first(first), count(count),
            masses(walk, lo, hi, bound) {}
      AboveTerms::Term operator()(int k) override {
        if (k >= first && k - first < count) return ahead[k - first];
        return split.term(step, k, masses(k));
      }
    };
    walk_.begin(tw_.q[pending_q_], pending_.x, pending_.w);
    const FlatBound bound{pending_bound_};
    Terms source(*split, pending_, tw_.ahead[cur_], ahead_first_, ahead_count_, walk_, pending_lo_,
                 pending_hi_, bound);
    used_ = split->add(pending_, source);
  }
  tw_.observer->below(pending_, tw_.side[cur_]);
  has_pending_ = false;
  if (split != nullptr) smooth(&observer_ticks_, now() - asked);
}

}  // namespace

TeamOutcome team_walk(int n, const Breakpoints &points, StepExp exponential,
                      StepObserver *observer, long long *products, WindowTrim *trim,
                      const StepSurvey &survey, int threads, bool spin, const WalkTuning &tuning,
                      int *team_used, long double *result) {
  const int window = survey.window;
  // Each array of Q starts on a cache line (and its count 0 with it, after the kPad = 4 zero
  // entries of 16 bytes), so that blocks cut on multiples of four counts share no line.
  static_assert(kPad * sizeof(long double) == 64, "count 0 starts a cache line");
  const size_t entries = (kPad + static_cast<size_t>(n) + 4 + 3) & ~size_t{3};
  AboveTerms *const split = observer != nullptr ? observer->above_terms() : nullptr;
  // Member 0 forms any mass above C_m (up to count n); the others, with terms ahead, the masses
  // of at most kAheadMax counts from C_m, whose longest sum is at most the window plus that.
  const size_t terms_first = static_cast<size_t>(observer != nullptr ? n + 4 : window) + 2;
  const size_t terms_other =
      static_cast<size_t>(window) + 2 + (split != nullptr ? kAheadMax + 8 : 0);
  const size_t local = static_cast<size_t>(window) + 2;
  const size_t sides = observer != nullptr ? 2 * (static_cast<size_t>(n) + 4) : 0;
  const size_t total = 3 * entries + sides + threads * local +
                       2 * (terms_first + (threads - 1) * terms_other);
  const size_t bytes = (total * sizeof(long double) + 63) & ~size_t{63};
  long double *heap = static_cast<long double *>(std::aligned_alloc(64, bytes));
  AboveTerms::Term *ahead =
      split != nullptr ? new (std::nothrow) AboveTerms::Term[2 * kAheadMax] : nullptr;
  RecordSlot *records = new (std::nothrow) RecordSlot[2 * static_cast<size_t>(threads)];
  RecordSlot *stamps = tuning.stamps_apart
                           ? new (std::nothrow) RecordSlot[2 * static_cast<size_t>(threads)]
                           : nullptr;
  StampBarrier barrier(spin);
  auto release = [&] {
    std::free(heap);
    delete[] records;
    delete[] stamps;
    delete[] ahead;
  };
  if (heap == nullptr || records == nullptr || (split != nullptr && ahead == nullptr) ||
      (tuning.stamps_apart && stamps == nullptr)) {
    release();
    return TeamOutcome::kNoStorage;
  }
  Team tw;
  tw.n = n;
  tw.points = points;
  tw.exponential = exponential;
  tw.observer = observer;
  tw.window = window;
  for (size_t j = 0; j < 3 * entries; ++j) heap[j] = 0;
  tw.q[0] = heap + kPad;
  tw.q[1] = heap + entries + kPad;
  tw.q[2] = heap + 2 * entries + kPad;
  tw.q[0][0] = 1;
  tw.split = split;
  tw.ahead[0] = ahead;
  tw.ahead[1] = ahead != nullptr ? ahead + kAheadMax : nullptr;
  tw.terms_ahead = tuning.terms_ahead;
  tw.ahead_run = tuning.ahead_run > 0 ? tuning.ahead_run : kAheadRun;
  tw.equal_blocks = tuning.equal_blocks;
  tw.no_prefetch = tuning.no_prefetch;
  tw.steady_clock = tuning.steady_clock;
  long double *rest = heap + 3 * entries;
  tw.side[0] = observer != nullptr ? rest : nullptr;
  tw.side[1] = observer != nullptr ? rest + static_cast<size_t>(n) + 4 : nullptr;
  rest += sides;
  tw.locals = rest;
  for (size_t j = 0; j < threads * local; ++j) {
    std::memcpy(rest + j, &kIntegerBit, sizeof kIntegerBit);  // only exponents are written
  }
  rest += threads * local;
  tw.terms = rest;
  tw.pairs = rest + terms_first + (threads - 1) * terms_other;
  tw.terms_first = terms_first;
  tw.terms_other = terms_other;
  tw.records = records;
  tw.stamps = stamps;
  tw.counting = products != nullptr;
  tw.min_counts = tuning.min_counts > 0 ? tuning.min_counts : kMinCountsPerMember;
  tw.shrink_at = tuning.shrink_at;
  tw.shrink_to = tuning.shrink_to;
  tw.barrier = &barrier;
  tw.trim = trim;
  tw.binding = survey.binding;
  auto ready = [&](int team) {
    tw.team = team;
    tw.team_next[0].store(team, std::memory_order_relaxed);
    tw.team_next[1].store(team, std::memory_order_relaxed);
    // Q before the first step is 1 at count 0: the record of a block [0, 1).
    records[0].record.a = 0;
    records[0].record.b = 1;
    records[0].record.lo = records[0].record.hi = 0;
    records[0].record.top = 16383 + 1;
  };
  auto body = [&](int w, int) {
    Member member(tw, w);
    member.run();
  };
  const int team = run_team(threads, ready, body);
  if (team_used != nullptr) *team_used = team;
  if (products != nullptr) *products = tw.products.load();
  *result = tw.result;
  release();
  return tw.stopped ? TeamOutcome::kInterrupted : TeamOutcome::kDone;
}

}  // namespace brelvik
