/*
 * Keeps a dense array of resource entries plus two maps that lead from an id or a shared locator
 * to an array index. Setup must come before Discard, and the two may alternate. Add fills the
 * array and the maps together, and Remove has to keep all three in step because erasing an entry
 * moves another one.
 */
#include "Gfx/Resource/ResourceRegistry.h"

#include "Core/Assertion.h"

namespace Oryol {

void ResourceRegistry::Setup(int32 reserveSize) {
  o_assert(!isValid);
  isValid = true;
  entries.Reserve(reserveSize);
  locatorIndexMap.Reserve(reserveSize);
  idIndexMap.Reserve(reserveSize);
}

void ResourceRegistry::Discard() {
  o_assert(isValid);
  entries.Clear();
  locatorIndexMap.Clear();
  idIndexMap.Clear();
  isValid = false;
}

void ResourceRegistry::Add(const Locator& loc, const Id& id, ResourceLabel label) {
  // Ids must be unique, since each leads to exactly one entry.
  o_assert(!this->idIndexMap.Contains(id));
  const int32 index = entries.Size();
  entries.Add(Entry(loc, id, label));
  if (loc.IsShared()) locatorIndexMap.Add(loc, index);
  idIndexMap.Add(id, index);
}

Id ResourceRegistry::Lookup(const Locator& loc) const {
  // Unshared locators are not put in the map, so the search can be skipped; creating with one
  // therefore makes a new resource each time.
  if (!loc.IsShared()) return Id::InvalidId();
  const int32 i = locatorIndexMap.FindIndex(loc);
  if (i == InvalidIndex) return Id::InvalidId();
  return entries[locatorIndexMap.ValueAtIndex(i)].id;
}

ResourceLabel ResourceRegistry::GetLabel(const Id& id) const {
  const int32 i = idIndexMap.FindIndex(id);
  return (i == InvalidIndex) ? ResourceLabels::Invalid : entries[idIndexMap.ValueAtIndex(i)].label;
}

Array<Id> ResourceRegistry::Remove(ResourceLabel label) {
  Array<Id> removed;
  removed.SetAllocStrategy(16, 65536);
  removed.Reserve(entries.Size() < 256 ? entries.Size() : 256);
  // Walking downwards suits the swap-erase: the entry moved into the gap comes from a higher index
  // and has already been examined, so none is skipped.
  for (int32 index = entries.Size() - 1; index >= 0; index--) {
    const Entry& e = entries[index];
    const bool sharedShader = e.locator.IsShared() && e.id.Type == GfxResourceType::Shader;
    if (!(label == ResourceLabels::All || (e.label == label && !sharedShader))) continue;
    // Copied because e refers into the array and the erase below changes what is stored there.
    const Id id = e.id;
    const Locator loc = e.locator;
    removed.Add(id);
    const int32 last = entries.Size() - 1;
    entries.EraseSwapBack(index);
    idIndexMap.Erase(id);
    if (loc.IsShared()) locatorIndexMap.Erase(loc);
    // With four entries, removing index 1 moves entry 3 there, so the stored index 3 must become 1
    // in the id map and, if the moved entry is shared, in the locator map.
    if (index != last) {
      // The last entry moved into the freed position: repoint its indices.
      for (int32 i = 0; i < idIndexMap.Size(); i++) {
        if (idIndexMap.ValueAtIndex(i) == last) {
          idIndexMap.ValueAtIndex(i) = index;
          break;
        }
      }
      for (int32 i = 0; i < locatorIndexMap.Size(); i++) {
        if (locatorIndexMap.ValueAtIndex(i) == last) {
          locatorIndexMap.ValueAtIndex(i) = index;
          break;
        }
      }
    }
  }
  return removed;
}

}  // namespace Oryol
