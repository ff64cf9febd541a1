#pragma once
// Ready-to-use render models: one model for a render model type, and the VR
// composites that show a clip once per eye (two stitched spheres, two
// single-lens spheres or flat panoramas, two spheres of an equirectangular
// image or of a stereo one). The models are only constructed here; the
// renderer that receives one initialises it on its render thread.
#include <cstdint>
#include <memory>

#include "RenderModel/CompositeRenderModel.h"
#include "RenderModel/RenderModelType.h"

namespace orxrender {

class FisheyeModel;

class RenderModelFactory {
 public:
  // Category 1: a sphere model, 2: a plane stitching model, else a plane model.
  static std::shared_ptr<RenderModel> CreateRenderModel(const RenderModelType& type);
  static std::shared_ptr<CompositeRenderModel> CreateFisheye2DVRSphere(const std::shared_ptr<FisheyeModel>& model,
                                                                       ImageLayout fisheyeLayout, bool dynamicVertex);
  static std::shared_ptr<CompositeRenderModel> CreateFisheye3DVRSphere(const std::shared_ptr<FisheyeModel>& model,
                                                                       ImageLayout fisheyeLayout, bool dynamicVertex,
                                                                       bool swapEyes);
  static std::shared_ptr<CompositeRenderModel> CreateFisheye3DVRPanorama(const std::shared_ptr<FisheyeModel>& model,
                                                                         ImageLayout fisheyeLayout, bool dynamicVertex,
                                                                         int32_t outputEquiType,
                                                                         ImageLayout outputLayout, bool swapEyes);
  static std::shared_ptr<CompositeRenderModel> CreateEqui2DVRSphere(int32_t inputEquiType);
  static std::shared_ptr<CompositeRenderModel> CreateEqui3DVRSphere(int32_t inputEquiType, ImageLayout inputLayout);
};

}  // namespace orxrender
