// The raw denoiser model's description and the denoiser's configuration.
#pragma once

#include <memory>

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

// What a raw denoiser and its pre- and post-processing copy by value (the
// description is shared between the copies).
struct RawDenoiserConfig {
  // CFA pattern of the input raw: 0 RGGB, 1 BGGR, 2 GRBG, 3 GBRG.
  int bayerPattern = 2;
  // Tile layout: 0 Vellum (four blended corners), 1 wide (transposed, two
  // blended strips), 2 panorama (three strips cut without blending).
  int processType = 2;
  // Levels of the four CFA planes, in plane order: cell positions (0,0),
  // (0,1), (1,1), (1,0) of the network's RGGB pattern.
  float blackLevel[4] = {1026.f, 1026.f, 1026.f, 1026.f};
  float whiteLevel[4] = {16383.f, 16383.f, 16383.f, 16383.f};
  // Carried unchanged; nothing here depends on it.
  int option = 2;
  util::SessionSetting setting{0, 0, 4};
  std::shared_ptr<util::ModelDescription> description = std::make_shared<RawDenoiserModelDescription>();

  std::shared_ptr<util::ModelDescription>& GetDescription() { return description; }
};

}  // namespace bva::denoiser
