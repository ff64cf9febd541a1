#pragma once
// The input module object of an engine instance (created with the context,
// set up by its owner).
#include "Core/Types.h"

namespace Oryol {

namespace _priv {
class inputMgr;
}

class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  bool IsValid() const { return state != nullptr; }

 private:
  int32 config[4] = {4, 32, 16, 0};
  _priv::inputMgr* state = nullptr;
  void* reserved = nullptr;
};

}  // namespace Oryol
