// The walk of a batch of orientation queries through a time-ordered store.
//
// The times of a batch are walked in order with one moving index. Each gets
// the interpolation of two neighbouring orientations, the last interval's
// included. A time up to kFurthestExtrapolation before the first stored time
// or past the last gets the motion of the first or last interval carried on
// to it (a frame's read-out that starts before the gyro record or ends after
// it is turned as the record moves, not frozen at its end); further out, the
// orientation at that bound. The exporter's gyro processor answers its
// batches this way, and a store of another kind that must give the same
// orientations walks its batches through this too.
#pragma once

#include <deque>
#include <vector>

namespace cor::Stabilizer {

// How far (s) the motion of the record's first or last interval is carried on
// past its ends: a frame at the slowest common rate (24 a second), longer
// than any read-out.
inline constexpr double kFurthestExtrapolation = 1.0 / 24.0;

struct BatchLookupStep {
  enum Kind { kFirst, kBetween, kLast };
  Kind kind = kLast;
  int index = 0;          // kBetween: interpolate stored[index] toward stored[index + 1]
  double fraction = 0.0;  // kBetween: by this much; below 0 or above 1 outside the record
};

// One step a query time, in order (the times are expected ascending). `stored`
// holds the store's times, `orientations` how many orientations it holds (the
// two may differ in a loaded store: its record ends at the last time that
// holds an orientation; a store of one orientation gives it to every time,
// kFirst).
// Returns how many steps the walk took (every time's). An empty store gives
// no steps and returns 0.
int WalkBatchLookup(const std::deque<double>& stored, int orientations, const std::vector<double>& times,
                    std::vector<BatchLookupStep>& steps);

}  // namespace cor::Stabilizer
