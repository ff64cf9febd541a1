// Image fusion of the dynamic-stitch render objects: per frame both lenses
// dewarped on the GPU into panoramas of the UV look-up map's size (two
// FisheyeGpuDewarp), read back, turned into one ratio map per lens by the
// fusion module (rir::ImageFusion2, "mgp") and handed back as float maps
// (four 32-bit floats per texel) that the objects upload as the textures
// "leftFusionMap" and "rightFusionMap". While fusion is off they use the
// identity pair (ImageFusionResult::SetIdentity).
//
// Render thread only (the thread of the GL context given by SetAppContext):
// the dewarpers hold GL resources.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace Oryol {
class AppContext;
}
namespace rir {
class ImageFusion2;
}

namespace orxrender {

class FrameTextureData;
class ImageCPUData;
class ImageFusionImpl;

// What fusion hands the render objects: the left lens's map, then the
// right lens's (format 17, roles 3 and 4).
struct ImageFusionResult {
  std::shared_ptr<ImageCPUData> leftMap;
  std::shared_ptr<ImageCPUData> rightMap;

  // Both 1 x 1 with the only texel (1.0, 1.0, 1.0, 0.0): every colour stays
  // as it is.
  void SetIdentity();
  static ImageFusionResult Identity();
};

// Per texel of a CV_32FC3 ratio map (BGR order) four floats: channels 2, 1,
// 0, then 0.0 (RGBA order, alpha 0); rows taken as contiguous. Any other
// type is a failed check.
void FloatMapFromFusionMap(const cv::Mat& map, float* destination);

class ImageFusion {
 public:
  // A non-zero request asks for the module's automatic choice, 0 for the CPU.
  explicit ImageFusion(int computeTypeRequest);
  ~ImageFusion();
  ImageFusion(const ImageFusion&) = delete;
  ImageFusion& operator=(const ImageFusion&) = delete;

  // Before the first Process.
  void SetAppContext(Oryol::AppContext* context);
  // A level above 9 switches the performance traces on (a lower level later
  // does not switch them off); above 10 with a directory, both panoramas are
  // written to the directory text followed by "fusion_ipnut_left.png" and
  // "fusion_ipnut_right.png" on every frame.
  void SetDebugOptions(int level, const std::string& directory);
  // The maps of the frame for the stitch's UV look-up map. False, with an E
  // line, when the module fails or gives maps that are not CV_32FC3 of the
  // UV map's size; the result is then left as it was.
  bool Process(const std::shared_ptr<FrameTextureData>& frame, const std::shared_ptr<ImageCPUData>& uvMap,
               ImageFusionResult& result);

  // How the fusion module is made (compute type, algorithm); the module's
  // own constructor unless set. For tests of the module's failures.
  using ModuleFactory = std::function<std::unique_ptr<rir::ImageFusion2>(int32_t computeType, int32_t algorithm)>;
  void SetModuleFactory(ModuleFactory factory);

  const ImageFusionImpl& Impl() const { return *impl_; }

 private:
  ImageFusionImpl* impl_;
};

}  // namespace orxrender
