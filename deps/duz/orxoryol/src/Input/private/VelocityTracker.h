#pragma once
// Pointer velocity from the recent history of its positions, by one of
// several strategies chosen by name. Positions in pixels, times in
// microseconds, velocities in pixels per second.
#include <glm/vec2.hpp>
#include <map>
#include <memory>

#include "Core/Types.h"

namespace Oryol {

class InputEvent;

namespace _priv {

// Up to 32 pointer ids; positions that go with a set are stored in the
// order of its slots. Knows its earliest and latest inserted id.
class pointerIdSet {
 public:
  static constexpr int32 MaxIds = 32;

  void clear();
  bool isEmpty() const { return count_ == 0; }
  int32 count() const { return count_; }
  // Adding a present id does nothing; a 33rd id is fatal.
  void add(int64 id);
  void remove(int64 id);
  bool contains(int64 id) const { return slotOf(id) >= 0; }
  // Slot of an id, -1 when absent.
  int32 slotOf(int64 id) const;
  // Slot of an id that must be present (fatal otherwise).
  int32 indexOf(int64 id) const;
  // Earliest / latest inserted id; fatal on an empty set.
  int64 first() const;
  int64 last() const;
  // The ids in insertion order.
  int32 idsInOrder(int64* out) const;
  bool slotUsed(int32 slot) const { return slots_[slot].used; }
  int64 slotId(int32 slot) const { return slots_[slot].id; }

 private:
  struct slot {
    int64 id = 0;
    bool used = false;
    uint64 order = 0;
  };
  slot slots_[MaxIds];
  int32 count_ = 0;
  uint64 nextOrder_ = 1;
};

struct VelocityEstimator {
  static constexpr int32 MaxDegree = 4;
  int64 time = 0;
  float32 xCoeff[MaxDegree + 1] = {};
  float32 yCoeff[MaxDegree + 1] = {};
  uint32 degree = 0;
  float32 confidence = 0.0f;
};

// The last 20 movements, newest at index (a ring without allocation).
struct movementHistory {
  static constexpr int32 HistorySize = 20;
  struct movement {
    int64 eventTime = 0;
    pointerIdSet ids;
    glm::vec2 positions[pointerIdSet::MaxIds];
    const glm::vec2& position(int64 id) const { return positions[ids.indexOf(id)]; }
  };
  // Newest index 0 and the newest movement's ids emptied.
  void clear();
  // Removes the ids from the newest movement.
  void clearPointers(const pointerIdSet& ids);
  void add(int64 eventTime, const pointerIdSet& ids, const glm::vec2* positions);
  const movement& at(int32 i) const { return movements[i]; }
  const movement& newest() const { return movements[index]; }

  int32 index = 0;
  movement movements[HistorySize];
};

class VelocityTrackerStrategy {
 public:
  virtual ~VelocityTrackerStrategy() = default;
  virtual void clear() = 0;
  virtual void clearPointers(const pointerIdSet& ids) = 0;
  // positions[slot] for every used slot of ids.
  virtual void addMovement(int64 eventTime, const pointerIdSet& ids, const glm::vec2* positions) = 0;
  virtual bool getEstimator(int64 id, VelocityEstimator* out) const = 0;
};

// Strategies that estimate from the ring of recent movements.
class movementHistoryStrategy : public VelocityTrackerStrategy {
 public:
  void clear() override { history_.clear(); }
  void clearPointers(const pointerIdSet& ids) override { history_.clearPointers(ids); }
  void addMovement(int64 eventTime, const pointerIdSet& ids, const glm::vec2* positions) override {
    history_.add(eventTime, ids, positions);
  }

 protected:
  movementHistory history_;
};

class LeastSquaresVelocityTrackerStrategy : public movementHistoryStrategy {
 public:
  enum Weighting : int32 { WeightingNone = 0, WeightingDelta = 1, WeightingCentral = 2, WeightingRecent = 3 };
  static constexpr int32 HistorySize = movementHistory::HistorySize;

  LeastSquaresVelocityTrackerStrategy(int32 degree, int32 weighting = WeightingNone);
  bool getEstimator(int64 id, VelocityEstimator* out) const override;

 private:
  float32 chooseWeight(int32 index) const;

  int32 degree_;
  int32 weighting_;
};

class IntegratingVelocityTrackerStrategy : public VelocityTrackerStrategy {
 public:
  explicit IntegratingVelocityTrackerStrategy(int32 degree);
  void clear() override;
  void clearPointers(const pointerIdSet& ids) override;
  void addMovement(int64 eventTime, const pointerIdSet& ids, const glm::vec2* positions) override;
  bool getEstimator(int64 id, VelocityEstimator* out) const override;

 private:
  struct state {
    int64 updateTime = 0;
    int32 degree = 0;
    float32 xpos = 0, xvel = 0, xaccel = 0;
    float32 ypos = 0, yvel = 0, yaccel = 0;
  };
  void initState(state& s, int64 time, float32 x, float32 y) const;
  void updateState(state& s, int64 time, float32 x, float32 y) const;

  int32 degree_;
  pointerIdSet ids_;
  std::map<int64, state> states_;
};

class LegacyVelocityTrackerStrategy : public movementHistoryStrategy {
 public:
  static constexpr int32 HistorySize = movementHistory::HistorySize;
  bool getEstimator(int64 id, VelocityEstimator* out) const override;
};

class VelocityTracker {
 public:
  // An unknown strategy name is fatal.
  explicit VelocityTracker(const char* strategy);
  ~VelocityTracker();

  // Replaces the strategy; false (strategy kept) for an unknown name.
  bool configureStrategy(const char* strategy);
  void clear();
  void clearPointers(const pointerIdSet& ids);
  void addMovement(int64 eventTime, const pointerIdSet& ids, const glm::vec2* positions);
  // Panning started restarts the tracker; panning started, panning and
  // panning ended add pointer 0 at TouchPosition[0]; other events are ignored.
  void addMovement(const InputEvent& event);
  bool getVelocity(int64 id, float32* vx, float32* vy) const;
  bool getEstimator(int64 id, VelocityEstimator* out) const;
  int64 activePointerId() const { return activePointerId_; }

  static std::unique_ptr<VelocityTrackerStrategy> createStrategy(const char* name);

 private:
  int64 lastEventTime_ = 0;
  pointerIdSet currentPointerIds_;
  int64 activePointerId_ = -1;
  std::unique_ptr<VelocityTrackerStrategy> strategy_;
};

}  // namespace _priv
}  // namespace Oryol
