#pragma once
// The common part of every resource slot: owning id, state, the frame of the
// last state change and the set-up record the resource was created from.
#include "Gfx/ResourceId.h"

namespace Oryol {
namespace _priv {

template <class SETUP>
class resourceBase {
 public:
  Id id;
  ResourceState::Code State = ResourceState::Initial;
  int32 StateFrame = 0;
  SETUP Setup;
};

// Back-end fields and set-up record back to their defaults; the id and state
// stay for the pool to clear.
template <class T>
void resetSlot(T& slot) {
  const Id id = slot.id;
  const ResourceState::Code state = slot.State;
  const int32 frame = slot.StateFrame;
  slot = T();
  slot.id = id;
  slot.State = state;
  slot.StateFrame = frame;
}

}  // namespace _priv
}  // namespace Oryol
