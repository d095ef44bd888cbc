// A range of independent items shared among a team started for the call: items first ... last,
// each computed from its own index alone (so in any order and on any thread), cut into
// contiguous blocks of sizes that differ by at most one, one block per member.
//
// The team is only as large as the work pays for: at most `threads` members, at most
// kMaxRangeTeam, and no more than the range holds blocks of `per_member` items. A team of one
// is the calling thread alone, with nothing started. Each item is computed the same way
// whichever member computes it, so the results do not depend on the team.
#ifndef BRELVIK_SUPPORT_SHARED_RANGE_HPP
#define BRELVIK_SUPPORT_SHARED_RANGE_HPP

#include <algorithm>

#include "internal.hpp"
#include "support/threads.hpp"

namespace brelvik {

inline constexpr int kMaxRangeTeam = 64;

// The number of members share_range gives the range first ... last: 1 for an empty range or
// threads <= 1, otherwise min(threads, items / per_member, kMaxRangeTeam), at least 1.
inline int range_team(int first, int last, int threads, int per_member) {
  if (last < first || threads <= 1) return 1;
  const long long items = static_cast<long long>(last) - first + 1;
  const long long blocks = per_member > 1 ? items / per_member : items;
  const long long team = std::min<long long>({threads, blocks, kMaxRangeTeam});
  return team > 1 ? static_cast<int>(team) : 1;
}

// Calls block(from, to) for contiguous blocks that together cover first ... last once each, on
// a team of range_team(first, last, threads, per_member) threads at most (fewer when the system
// refuses some: the blocks are then cut for the team that runs). block returns false when an
// item of its block failed; the result is true when every block returned true. An empty range
// calls nothing and gives true.
template <typename Block>
bool share_range(int first, int last, int threads, int per_member, Block &&block) {
  if (last < first) return true;
  const int team = range_team(first, last, threads, per_member);
  if (team == 1) return block(first, last);
  const long long items = static_cast<long long>(last) - first + 1;
  bool block_ok[kMaxRangeTeam];
  auto member = [&](int worker, int size) {
    const int from = first + static_cast<int>(items * worker / size);
    const int to = first + static_cast<int>(items * (worker + 1) / size) - 1;
    block_ok[worker] = block(from, to);
  };
  const int ran = run_team(team, member);
  bool ok = true;
  for (int worker = 0; worker < ran; ++worker) ok = ok && block_ok[worker];
  return ok;
}

}  // namespace brelvik

#endif  // BRELVIK_SUPPORT_SHARED_RANGE_HPP
