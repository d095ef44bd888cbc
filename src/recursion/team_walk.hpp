// The Poisson walk on a team of threads: the same steps and sums as the walk alone, the counts
// of each step cut among the members, the same bits. The method is described at the top of
// team_walk.cpp.
#ifndef BRELVIK_RECURSION_TEAM_WALK_HPP
#define BRELVIK_RECURSION_TEAM_WALK_HPP

#include "internal.hpp"
#include "recursion/poisson_walk.hpp"

namespace brelvik {

// A step is cut among members only so far as each gets this many counts (see team_walk.cpp).
inline constexpr int kMinCountsPerMember = 56;

// How a team walk ended.
enum class TeamOutcome {
  kDone,       // *result is the walk's Q[n] (0 when the walk lost all its mass)
  kNoStorage,  // nothing computed: the team's working storage could not be obtained
  kInterrupted // the calling thread's interrupt fired (interrupted()): the walk stopped
};

struct StepSurvey;  // step_sequence.hpp
class WindowTrim;   // window_trim.hpp

// The walk of poisson_walk() on a team of up to `team` members (team >= 2; the calling thread is
// member 0), with or without a trim, over breakpoints that rise from 0 to 1 (survey.ordered), as
// the survey of its steps found them. spin: whether the waiters of the barrier may spin (the
// team has a core for each member). *team_used, when not null, receives the size of the team
// that started.
BRELVIK_HIDDEN TeamOutcome team_walk(int n, const Breakpoints &points, StepExp exponential,
                                     StepObserver *observer, long long *products,
                                     WindowTrim *trim, const StepSurvey &survey, int team,
                                     bool spin, const WalkTuning &tuning, int *team_used,
                                     long double *result);

}  // namespace brelvik

#endif  // BRELVIK_RECURSION_TEAM_WALK_HPP
