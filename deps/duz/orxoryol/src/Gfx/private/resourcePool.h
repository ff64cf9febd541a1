#pragma once
// A fixed pool of resource slotArray of one type. Ids carry the slot index and a
// unique stamp that is never reused within the pool's life, so a stale id
// never matches a reused slot.
#include "Core/Assertion.h"
#include "Core/Containers/Array.h"
#include "Core/Containers/Queue.h"
#include "Core/Log.h"
#include "Gfx/ResourceId.h"

namespace Oryol {
namespace _priv {

template <class RESOURCE, class SETUP>
class ResourcePool {
 public:
  void Setup(GfxResourceType::Code type, int32 poolSize) {
    o_assert(!valid);
    o_assert((poolSize > 0) && (poolSize <= 0xFFFF));
    resourceType = type;
    slotArray.SetFixedCapacity(poolSize);
    freeSlots.SetFixedCapacity(poolSize);
    lastAllocSlot = 0;
    for (int32 i = 0; i < poolSize; i++) slotArray.Add(RESOURCE());
    for (int32 i = 0; i < poolSize; i++) freeSlots.Enqueue(static_cast<uint16>(i));
    valid = true;
  }

  void Discard() {
    o_assert(valid);
    valid = false;
    lastAllocSlot = 0;
    slotArray.Clear();
    while (!freeSlots.Empty()) freeSlots.Dequeue();
  }

  bool IsValid() const { return valid; }
  void Update() { frameCounter++; }
  int32 FrameCounter() const { return frameCounter; }
  GfxResourceType::Code Type() const { return resourceType; }
  int32 NumSlots() const { return slotArray.Size(); }

  // The next id; the invalid id (with a warning) when every slot is in use.
  Id AllocId() {
    o_assert(valid);
    if (freeSlots.Empty()) {
      Log::Warn("ResourcePool::AllocId(): pool full (type: '%d', size: '%d')\n", int(resourceType), slotArray.Size());
      return Id::InvalidId();
    }
    const uint16 slotIndex = freeSlots.Dequeue();
    if (slotIndex > lastAllocSlot) lastAllocSlot = slotIndex;
    return Id(uniqueCounter++, slotIndex, resourceType);
  }

  RESOURCE& Assign(const Id& id, const SETUP& setup, ResourceState::Code state) {
    o_assert(id.IsValid() && id.Type == resourceType && id.SlotIndex < slotArray.Size());
    RESOURCE& res = slotArray[id.SlotIndex];
    res.id = id;
    res.State = state;
    res.StateFrame = frameCounter;
    res.Setup = setup;
    return res;
  }

  void UpdateState(const Id& id, ResourceState::Code state) {
    RESOURCE* res = slot(id);
    if (res && res->id == id) {
      res->State = state;
      res->StateFrame = frameCounter;
    } else {
      Log::Warn("ResourcePool::UpdateState(): id not in pool (type: '%d', slot: '%d')\n", int(id.Type),
                int(id.SlotIndex));
    }
  }

  void Unassign(const Id& id) {
    RESOURCE* res = slot(id);
    if (!res || res->id != id) {
      Log::Warn("ResourcePool::Unassign(): id not in pool (type: '%d', slot: '%d')\n", int(id.Type),
                int(id.SlotIndex));
      return;
    }
    res->id = Id::InvalidId();
    res->State = ResourceState::Initial;
    res->StateFrame = 0;
    while (lastAllocSlot > 0 && !slotArray[lastAllocSlot].id.IsValid()) lastAllocSlot--;
    freeSlots.Enqueue(id.SlotIndex);
  }

  // The slot when the id is valid, the slot holds exactly it and it is Valid.
  RESOURCE* Lookup(const Id& id) {
    if (!id.IsValid() || id.Type != resourceType || id.SlotIndex >= slotArray.Size()) return nullptr;
    RESOURCE& res = slotArray[id.SlotIndex];
    return (res.id == id && res.State == ResourceState::Valid) ? &res : nullptr;
  }

  // The slot at the id's index whatever it holds; null when out of range.
  RESOURCE* slot(const Id& id) {
    if (!valid || id.SlotIndex >= slotArray.Size()) return nullptr;
    return &slotArray[id.SlotIndex];
  }

  int32 QueryFreeSlots() const { return freeSlots.Size(); }

  ResourceInfo QueryState(const Id& id) {
    ResourceInfo info;
    RESOURCE* res = slot(id);
    if (res && id.IsValid() && res->id == id) {
      info.State = res->State;
      info.StateAge = frameCounter - res->StateFrame;
    }
    return info;
  }

  ResourcePoolInfo QueryPoolInfo() const {
    ResourcePoolInfo info;
    for (int32 i = 0; i < slotArray.Size(); i++) {
      const RESOURCE& res = slotArray[i];
      const int32 s = res.id.IsValid() ? res.State : ResourceState::Initial;
      if (s >= 0 && s < ResourceState::NumStates) info.NumSlotsByState[s]++;
    }
    info.ResourceType = resourceType;
    info.NumSlots = slotArray.Size();
    info.NumFreeSlots = freeSlots.Size();
    info.NumUsedSlots = info.NumSlots - info.NumFreeSlots;
    return info;
  }

 private:
  uint16 lastAllocSlot = 0;
  bool valid = false;
  int32 frameCounter = 0;
  uint32 uniqueCounter = 0;
  GfxResourceType::Code resourceType = GfxResourceType::InvalidResourceType;
  Array<RESOURCE> slotArray;
  Queue<uint16> freeSlots;
};

}  // namespace _priv
}  // namespace Oryol
