// The walk of a batch of orientation queries through a time-ordered store.
//
// The times of a batch are walked in order with one moving index. Each gets
// the first stored orientation (a time before the first stored time), the
// interpolation of two neighbouring orientations, or the last stored
// orientation; once a time has fallen into the store's last interval or
// beyond it, every later time takes the last orientation. The exporter's
// gyro processor answers its batches this way, and a store of another kind
// that must give the same orientations walks its batches through this too.
#pragma once

#include <deque>
#include <vector>

namespace cor::Stabilizer {

struct BatchLookupStep {
  enum Kind { kFirst, kBetween, kLast };
  Kind kind = kLast;
  int index = 0;          // kBetween: interpolate stored[index] toward stored[index + 1]
  double fraction = 0.0;  // kBetween: by this much, within [0, 1]
};

// One step a query time, in order (the times are expected ascending). `stored`
// holds the store's times, `orientations` how many orientations it holds (the
// two may differ in a loaded store). Returns how many steps the walk itself
// took: the steps after those are the last orientation, filled in because the
// walk had stopped. An empty store gives no steps and returns 0.
int WalkBatchLookup(const std::deque<double>& stored, int orientations, const std::vector<double>& times,
                    std::vector<BatchLookupStep>& steps);

}  // namespace cor::Stabilizer
