/*
 * Gives each policy its allowed rates as the tail of the rate table, from the policy's first entry
 * on, or no rates when the policy names no first entry.
 */
#include "models/timeline/video_play_rate.h"

#include <algorithm>

namespace play_rate {

// An entry not in the table gives an empty list.
std::vector<RateEntry> VideoPlayRate::tableFrom(const RateEntry& first) {
  const auto& table = rateTable();
  auto it = std::find(table.begin(), table.end(), first);
  return std::vector<RateEntry>(it, table.end());
}

#define PLAY_RATE_DEFINE_POLICY(Name, Base, First, Current)                   \
  std::vector<RateEntry> Name::allowedRates() const {                         \
    const RateEntry& (*first)() = First;                                      \
    return first ? tableFrom(first()) : std::vector<RateEntry>();             \
  }
PLAY_RATE_POLICIES(PLAY_RATE_DEFINE_POLICY)
#undef PLAY_RATE_DEFINE_POLICY

}  // namespace play_rate
