#pragma once
// Which resource was created under which name and label. Only shared
// locators are found again by name; every id is indexed.
#include "Core/Containers/Array.h"
#include "Core/Containers/Map.h"
#include "Gfx/ResourceId.h"

namespace Oryol {

class ResourceRegistry {
 public:
  struct Entry {
    Entry() = default;
    Entry(const Locator& loc, const Id& i, ResourceLabel l) : locator(loc), id(i), label(l) {}
    Locator locator;
    Id id;
    ResourceLabel label = ResourceLabels::Invalid;
  };

  void Setup(int32 reserveSize);
  void Discard();
  bool IsValid() const { return isValid; }

  void Add(const Locator& loc, const Id& id, ResourceLabel label);
  Id Lookup(const Locator& loc) const;
  // Removes the label's entries (all for ResourceLabels::All; shared shaders
  // only then) and returns their ids in descending entry order.
  Array<Id> Remove(ResourceLabel label);

  int32 GetNumResources() const { return entries.Size(); }
  Id GetIdByIndex(int32 index) const { return entries[index].id; }
  bool Contains(const Id& id) const { return idIndexMap.Contains(id); }
  ResourceLabel GetLabel(const Id& id) const;
  // For consistency checks.
  int32 NumLocatorIndexEntries() const { return locatorIndexMap.Size(); }
  int32 NumIdIndexEntries() const { return idIndexMap.Size(); }

 private:
  bool isValid = false;
  Array<Entry> entries;
  Map<Locator, int32> locatorIndexMap;
  Map<Id, int32> idIndexMap;
};

}  // namespace Oryol
