#pragma once
// How graphics resources are named and grouped: the resource id handle,
// resource states, labels, locators, the loader interface and the records
// that the queries answer.
#include "Core/RefCounted.h"
#include "Core/String/StringAtom.h"
#include "Core/Types.h"
#include "Gfx/GfxTypes.h"

namespace Oryol {

// 64 bits: slot index (low 16), type (16), unique stamp (high 32).
class Id {
 public:
  using SlotIndexT = uint16;
  using TypeT = uint16;
  using UniqueStampT = uint32;
  static constexpr SlotIndexT InvalidSlotIndex = 0xFFFF;
  static constexpr TypeT InvalidType = 0xFFFF;
  static constexpr UniqueStampT InvalidUniqueStamp = 0xFFFFFFFF;

  union {
    struct {
      SlotIndexT SlotIndex;
      TypeT Type;
      UniqueStampT UniqueStamp;
    };
    uint64 Value;
  };

  Id() : Value(~uint64(0)) {}
  Id(UniqueStampT stamp, SlotIndexT slot, TypeT type) : SlotIndex(slot), Type(type), UniqueStamp(stamp) {}
  static Id InvalidId() { return Id(); }

  bool IsValid() const { return UniqueStamp != InvalidUniqueStamp; }
  void Invalidate() { Value = ~uint64(0); }
  bool operator==(const Id& rhs) const { return Value == rhs.Value; }
  bool operator!=(const Id& rhs) const { return Value != rhs.Value; }
  bool operator<(const Id& rhs) const { return Value < rhs.Value; }
  bool operator>(const Id& rhs) const { return Value > rhs.Value; }
  bool operator<=(const Id& rhs) const { return Value <= rhs.Value; }
  bool operator>=(const Id& rhs) const { return Value >= rhs.Value; }
};

class ResourceState {
 public:
  enum Code : int32 {
    Initial = 0,
    Setup = 1,
    Pending = 2,
    Valid = 3,
    Failed = 4,
    NumStates = 5,
    InvalidState = 6,
  };
  static const char* ToString(Code c);
};

using ResourceLabel = uint32;
struct ResourceLabels {
  // Destroy-by-label with this label takes every registered resource.
  static constexpr ResourceLabel All = 0xFFFFFFFE;
  // Pushed at set-up: resources created without a user label carry it.
  static constexpr ResourceLabel Default = 0xFFFFFFFD;
  static constexpr ResourceLabel Invalid = 0xFFFFFFFF;
};

// A resource's name: shared unless its signature is NonSharedSignature.
class Locator {
 public:
  static constexpr uint32 DefaultSignature = 0xFFFFFFFE;
  static constexpr uint32 NonSharedSignature = 0xFFFFFFFF;

  Locator() = default;  // non-shared, no name
  Locator(const char* location) : location(location), signature(DefaultSignature) {}
  Locator(const StringAtom& location) : location(location), signature(DefaultSignature) {}
  Locator(const StringAtom& location, uint32 signature) : location(location), signature(signature) {}
  Locator(const char* location, uint32 signature) : location(location), signature(signature) {}
  static Locator NonShared() { return Locator(); }
  static Locator NonShared(const StringAtom& location) { return Locator(location, NonSharedSignature); }

  bool operator==(const Locator& rhs) const { return signature == rhs.signature && location == rhs.location; }
  bool operator!=(const Locator& rhs) const { return !operator==(rhs); }
  // Name atom first, then signature.
  bool operator<(const Locator& rhs) const {
    if (location == rhs.location) return signature < rhs.signature;
    return location < rhs.location;
  }

  bool IsShared() const { return signature != NonSharedSignature; }
  bool HasValidLocation() const { return location.IsValid(); }
  const StringAtom& Location() const { return location; }
  uint32 Signature() const { return signature; }

 private:
  StringAtom location;
  uint32 signature = NonSharedSignature;
};

class ResourceInfo {
 public:
  int32 State = ResourceState::InvalidState;
  int32 StateAge = 0;  // frames since the last state change
};

class ResourcePoolInfo {
 public:
  int32 NumSlotsByState[ResourceState::NumStates] = {};
  uint16 ResourceType = GfxResourceType::InvalidResourceType;
  int32 NumSlots = 0;
  int32 NumUsedSlots = 0;
  int32 NumFreeSlots = 0;
};

// Creates one resource asynchronously (no loader type exists in this
// system; the container keeps the hook).
class ResourceLoader : public RefCounted {
 public:
  ~ResourceLoader() override = default;
  virtual class Locator Locator() const = 0;
  virtual Id Start() = 0;
  virtual ResourceState::Code Continue() = 0;
  virtual void Cancel() = 0;
};

}  // namespace Oryol
