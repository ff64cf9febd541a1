// The re-identification model's description: empty until a version tag
// fills it.
#pragma once

#include "bva/util/mnn_pipeline.h"

namespace bva {

class RoiReIDModelDescription : public util::ModelDescription {
 public:
  RoiReIDModelDescription() { spec.flag = false; }
};

}  // namespace bva
