#pragma once
// Which lens of a dual-lens picture faces forward (0 or 1).
#include <cstdint>

namespace orxrender {

class FacingControlFeature {
 public:
  virtual void SetFacing(int facing) = 0;
  virtual int GetFacing() = 0;
  virtual ~FacingControlFeature() = default;
};

}  // namespace orxrender
