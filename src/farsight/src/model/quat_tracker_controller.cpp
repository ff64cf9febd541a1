/*
 * Answers which orientation a set of tracks has at a given time. The constructor takes its own
 * copy of each track and smooths the orientations once; a lookup then finds the first track
 * covering the time, picks the states on either side of it and interpolates between them. Lookups
 * only read these copies, so later changes to the caller's objects do not show here.
 */
#include "farsight/model/quat_tracker_controller.h"

#include <algorithm>
#include <cmath>

#include "smoothing/trajectory_smoothing.h"

namespace atelier {
namespace {

// States store x, y, z, w, while this glm constructor takes w first.
glm::quat toGlm(const std::array<float, 4>& o) { return glm::quat(o[3], o[0], o[1], o[2]); }

}  // namespace

glm::quat slerpShorter(const glm::quat& a, const glm::quat& b, float fraction) {
  glm::quat to = b;
  float cosine = glm::dot(a, b);
  // q and -q are the same rotation, so negating b when the dot product is negative makes the blend
  // take the shorter way round.
  if (cosine < 0.0f) {
    to = -b;
    cosine = -cosine;
  }
  // For nearly equal inputs sin(angle) goes to zero and the weights below would divide by it;
  // rounding can also push the cosine past 1, where acos gives NaN. A linear blend is close enough
  // here.
  if (cosine > 0.9999999f) {
    return glm::quat(a.w + fraction * (to.w - a.w), a.x + fraction * (to.x - a.x), a.y + fraction * (to.y - a.y),
                     a.z + fraction * (to.z - a.z));
  }
  const float angle = std::acos(cosine);
  const float s = std::sin(angle);
  const float wa = std::sin((1.0f - fraction) * angle) / s;
  const float wb = std::sin(fraction * angle) / s;
  return glm::quat(wa * a.w + wb * to.w, wa * a.x + wb * to.x, wa * a.y + wb * to.y, wa * a.z + wb * to.z);
}

QuatTrackerController::QuatTrackerController(std::vector<std::shared_ptr<DetectedObject>> sequences) {
  sequences_.reserve(sequences.size());
  for (const auto& given : sequences) {
    if (!given) continue;
    auto copy = std::make_shared<DetectedObject>(*given);
    std::vector<Quaternion> working;
    working.reserve(copy->ss.size());
    for (auto& state : copy->ss) {
      // Copying the track copied only the pointers to its states, so each state is cloned before
      // smoothing writes to it. A null state becomes a default one, which keeps the indices of ss
      // and working equal.
      state = std::make_shared<ObjectState>(state ? *state : ObjectState{});
      working.push_back({state->o[0], state->o[1], state->o[2], state->o[3]});
    }
    SmoothQuaternions(working, QuatTrackerController::kSmoothingHalfWindow);
    for (size_t i = 0; i < working.size(); ++i)
      copy->ss[i]->o = {working[i].x, working[i].y, working[i].z, working[i].w};
    sequences_.push_back(std::move(copy));
  }
}

bool QuatTrackerController::neighbours(int64_t time, const ObjectState*& earlier, const ObjectState*& later) const {
  const auto covering = std::find_if(sequences_.begin(), sequences_.end(),
                                     [time](const auto& s) { return s->st <= time && time <= s->et; });
  if (covering == sequences_.end() || (*covering)->ss.empty()) return false;
  const auto& states = (*covering)->ss;
  // The binary search needs the states in ascending t. With states at 0 and 100, time 25 gives
  // those two as neighbours and a fraction of 0.25; a time outside the states takes the nearest
  // end state twice.
  const auto found = std::lower_bound(states.begin(), states.end(), time,
                                      [](const std::shared_ptr<ObjectState>& s, int64_t t) { return s->t < t; });
  if (found == states.end()) {
    earlier = later = states.back().get();
  } else if (found == states.begin()) {
    earlier = later = states.front().get();
  } else {
    earlier = std::prev(found)->get();
    later = found->get();
  }
  return true;
}

glm::quat QuatTrackerController::rotationAt(int64_t time) {
  const ObjectState* earlier = nullptr;
  const ObjectState* later = nullptr;
  if (!neighbours(time, earlier, later)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  // Also catches the clamped ends, where both pointers are one state and the fraction would divide
  // by zero.
  if (earlier->t == later->t) return toGlm(later->o);
  const float fraction = static_cast<float>(time - earlier->t) / static_cast<float>(later->t - earlier->t);
  return slerpShorter(toGlm(earlier->o), toGlm(later->o), fraction);
}

glm::mat4 QuatTrackerController::rotationMatrixAt(int64_t time) {
  const ObjectState* earlier = nullptr;
  const ObjectState* later = nullptr;
  if (!neighbours(time, earlier, later)) return glm::mat4(1.0f);
  return glm::mat4_cast(rotationAt(time));
}

}  // namespace atelier
