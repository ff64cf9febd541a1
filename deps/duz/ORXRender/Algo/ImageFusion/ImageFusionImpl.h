// The state behind ImageFusion (see ImageFusion.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Algo/ImageFusion/ImageFusion.h"

namespace Oryol {
class Gfx;
}

namespace orxrender {

class FisheyeGpuDewarp;

class ImageFusionImpl {
 public:
  explicit ImageFusionImpl(int32_t computeTypeRequest);
  ~ImageFusionImpl();

  // Dewarpers and module for a UV map of width x height; made again when
  // the size is another than theirs.
  void SureInit(int32_t width, int32_t height, bool twoTextures);
  bool Process(const std::shared_ptr<FrameTextureData>& frame, const std::shared_ptr<ImageCPUData>& uvMap,
               ImageFusionResult& result);

  int32_t ComputeTypeRequest() const { return computeTypeRequest_; }
  int32_t ComputeType() const { return computeType_; }
  bool PerformanceTrace() const { return performanceTrace_; }
  int32_t DebugLevel() const { return debugLevel_; }
  const std::string& DebugDirectory() const { return debugDirectory_; }
  const rir::ImageFusion2* Module() const { return module_.get(); }
  const FisheyeGpuDewarp* LeftDewarper() const { return leftDewarper_.get(); }
  const FisheyeGpuDewarp* RightDewarper() const { return rightDewarper_.get(); }
  // How often the dewarpers and module were made.
  int32_t Generations() const { return generations_; }

 private:
  friend class ImageFusion;
  void releaseDewarpers();

  int32_t computeTypeRequest_ = 0;
  int32_t computeType_ = 0;
  std::unique_ptr<rir::ImageFusion2> module_;
  std::unique_ptr<FisheyeGpuDewarp> leftDewarper_;
  std::unique_ptr<FisheyeGpuDewarp> rightDewarper_;
  Oryol::Gfx* gfx_ = nullptr;
  Oryol::AppContext* appContext_ = nullptr;
  bool performanceTrace_ = false;
  int32_t debugLevel_ = 0;
  std::string debugDirectory_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t generations_ = 0;
  ImageFusion::ModuleFactory moduleFactory_;
};

}  // namespace orxrender
