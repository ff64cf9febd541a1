#include "Core/RunLoop.h"

namespace Oryol {

RunLoop::Id RunLoop::Add(Closure func) {
  const Id id = ++lastId;
  item it;
  it.func = std::move(func);
  it.valid = false;
  toAdd.Add(id, std::move(it));
  return id;
}

void RunLoop::Remove(Id id) { toRemove.Add(id); }

bool RunLoop::Has(Id id) const { return callbacks.Contains(id) || toAdd.Contains(id); }

void RunLoop::remove() {
  for (const Id id : toRemove) {
    if (callbacks.Contains(id)) {
      callbacks.Erase(id);
    } else if (toAdd.Contains(id)) {
      toAdd.Erase(id);
    }
  }
  toRemove.Clear();
}

void RunLoop::add() {
  for (auto& kvp : toAdd) {
    kvp.value.valid = true;
    callbacks.Add(kvp.key, std::move(kvp.value));
  }
  toAdd.Clear();
}

void RunLoop::Run() {
  remove();
  add();
  // Callbacks may add or remove during the run; those changes wait in
  // toAdd/toRemove, so this iteration stays valid.
  for (int32 i = 0; i < callbacks.Size(); i++) {
    item& it = callbacks.ValueAtIndex(i);
    if (it.valid && it.func) {
      Closure f = it.func;  // the callback may not outlive a reallocation
      f();
    }
  }
  remove();
  add();
}

}  // namespace Oryol
