// The raw denoiser model's description.
#pragma once

#include "bva/util/mnn_pipeline.h"

namespace bva::denoiser {

class RawDenoiserModelDescription : public util::ModelDescription {
 public:
  RawDenoiserModelDescription() {
    spec.name = "unknown";
    spec.inputNames = {"Placeholder"};
    spec.inputShapes = {{1, 4, 1024, 1520}};
    spec.outputNames = {"sub"};
    spec.outputShapes = {{1, 4, 1024, 1520}};
    spec.flag = false;
  }
};

}  // namespace bva::denoiser
