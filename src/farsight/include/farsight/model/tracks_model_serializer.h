// The tracks model of a footage file: its tracked subject sequences, each a
// time range of the source video with one orientation per analysed frame.
// Plain structures, shared through shared pointers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace atelier {

// One analysed frame of a sequence.
struct ObjectState {
  int64_t t = 0;                                // source time, ms
  std::array<float, 4> o{0.0f, 0.0f, 0.0f, 1.0f};  // unit quaternion x, y, z, w
};

// One tracked subject sequence: one auto-framed clip of the footage.
struct DetectedObject {
  int32_t ti = 0;  // sequence id = the clip id
  std::string tn;  // the subject's kind name
  int32_t tsc = 0;  // frames over which the subject was tracked
  int64_t st = 0;   // time of the first state, ms
  int64_t et = 0;   // time of the last state, ms
  std::vector<std::shared_ptr<ObjectState>> ss;  // ascending t
};

}  // namespace atelier
