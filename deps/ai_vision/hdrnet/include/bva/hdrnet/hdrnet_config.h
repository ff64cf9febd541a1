// The neural HDR grid model: its description and its configuration, read by
// the render side's HDR handle.
#pragma once

#include <memory>
#include <vector>

#include "bva/util/mnn_pipeline.h"

namespace bva::hdrnet {

class HdrnetModelDescription : public util::ModelDescription {
 public:
  HdrnetModelDescription() {
    spec.name = "unknown";
    spec.inputNames = {"lowres_input:0"};
    spec.inputShapes = {{1, 3, 256, 256}};
    spec.outputNames = {"output_coefficients"};
    spec.flag = false;
  }
};

struct HdrnetConfig {
  util::SessionSetting setting{0, 0, 4};
  std::shared_ptr<util::ModelDescription> description = std::make_shared<HdrnetModelDescription>();
  std::vector<int> gridShape{3, 8, 16, 16};

  std::shared_ptr<util::ModelDescription> GetDescription() const { return description; }
  const std::vector<int>& GetGridShape() const { return gridShape; }
};

}  // namespace bva::hdrnet
