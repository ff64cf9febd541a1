// A fixed-capacity ring of timed orientation pairs, guarded by a mutex: a
// writer pushes the newest entries, a reader asks for the pair at any time
// between the oldest and the newest one (spherically interpolated).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace orxrender {

struct GyroDataEntry {
  int64_t timestamp = 0;  // ms, gyro time base
  glm::quat orientationA = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);  // smoothed
  glm::quat orientationB = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);  // raw camera orientation
};

class CircularQueue {
 public:
  // Holds at most capacity - 1 entries. The slots are made with the first
  // push: a stabiliser that never renders (a footage listed, not played)
  // holds none.
  CircularQueue(std::string name, int capacity);

  // Once full, each push drops the oldest entry.
  void Push(const GyroDataEntry& entry);
  // Oldest first, under one lock.
  void PushAll(const std::vector<GyroDataEntry>& entries);
  // The pair at time t (ms): the stored entry at either end, else the two
  // neighbours slerped at t, stamped with t truncated. Outside the stored
  // range (or on an empty queue) the previous answer comes back.
  GyroDataEntry GetGyroData(double t);
  int GetCapacity() const { return static_cast<int>(capacity_); }
  // New slot count. When the stored entries no longer fit where they lie
  // (storage shorter than an index, or a wrapped ring), the newest entries
  // that fit are kept, oldest first from slot 0.
  void Resize(int capacity);

 private:
  size_t Next(size_t i) const { return i + 1 == capacity_ ? 0 : i + 1; }
  size_t Newest() const { return tail_ == 0 ? capacity_ - 1 : tail_ - 1; }
  void PushLocked(const GyroDataEntry& entry);

  std::string name_;
  std::mutex mutex_;
  size_t capacity_;
  // Empty until the first push, then capacity_ slots.
  std::vector<GyroDataEntry> slots_;
  GyroDataEntry last_;
  size_t head_ = 0;
  size_t tail_ = 0;
};

}  // namespace orxrender
