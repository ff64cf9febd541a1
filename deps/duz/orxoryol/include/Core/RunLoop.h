#pragma once
// Per-frame callbacks. Additions and removals made during Run take effect
// at the start and end of a run, so callbacks may change the loop freely.
#include "Core/Containers/Map.h"
#include "Core/Containers/Set.h"
#include "Core/Types.h"

namespace Oryol {

class RunLoop {
 public:
  using Id = int32;
  static constexpr Id InvalidId = 0;

  struct item {
    Closure func;
    bool valid = false;
  };

  // Registers a callback; it is first called in the next Run. Ids start at 1.
  Id Add(Closure func);
  // Removes a callback after the current run; an id must not be removed
  // twice before the next Run (fatal duplicate).
  void Remove(Id id);
  // True for active callbacks and those pending addition.
  bool Has(Id id) const;
  void Run();

 private:
  void remove();
  void add();

  Id lastId = 0;
  Map<Id, item> callbacks;
  Map<Id, item> toAdd;
  Set<Id> toRemove;
};

}  // namespace Oryol
