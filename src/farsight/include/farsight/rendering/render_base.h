// The small images the auto-framing analysis looks at, rendered off screen
// from decoded camera frames: the stitched equirectangular panorama
// (FlatRender) or a perspective view of the stitched sphere in a chosen
// direction (SphericalRender). All renderers of one analysis share the
// off-screen OpenGL environment of their owner and run on its thread.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

namespace Oryol {
class OffscreenEnv;
}
namespace cor {
class MediaSample;
class VideoSampleGroup;
struct MediaUnit;
}  // namespace cor
namespace orxrender {
class OffscreenRender;
class RenderModel;
class SequenceSource;
class SequenceStabilizer;
}  // namespace orxrender

namespace atelier {

class RenderBase {
 public:
  struct Config {
    std::string offset;
    int32_t width = 640;
    int32_t height = 320;
    bool dual_file = false;  // one file per lens
    std::shared_ptr<orxrender::SequenceStabilizer> stabilizer;
  };

  RenderBase() = default;
  RenderBase(const RenderBase&) = delete;
  RenderBase& operator=(const RenderBase&) = delete;
  virtual ~RenderBase();

  // Makes the group the frame the next render shows.
  virtual void updateFrame(const std::shared_ptr<cor::VideoSampleGroup>& group);
  // Renders the current frame into a height x width image of four 8-bit
  // channels (RGBA); empty when the render could not be read back.
  virtual cv::Mat renderToImage();
  // Makes the unit's video samples the current frame and renders into
  // `sample`; when the source has no new frame the sample stays as it was.
  // False when nothing was rendered.
  virtual bool renderToSample(const std::shared_ptr<cor::MediaUnit>& unit,
                              const std::shared_ptr<cor::MediaSample>& sample);

  // The panorama renderer's set-up (plane stitching model, opaque black
  // clear colour). False when the environment or the offset is unusable.
  bool init(const Config& config, const std::shared_ptr<Oryol::OffscreenEnv>& env);

  const std::shared_ptr<orxrender::RenderModel>& renderModel() const { return render_model_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 protected:
  bool initCommon(const Config& config, const std::shared_ptr<Oryol::OffscreenEnv>& env);
  void createSource();

  std::shared_ptr<orxrender::OffscreenRender> offscreen_render_;
  std::shared_ptr<Oryol::OffscreenEnv> offscreen_env_;
  std::shared_ptr<orxrender::SequenceSource> source_;
  std::string offset_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool dual_file_ = false;
  std::shared_ptr<orxrender::SequenceStabilizer> stabilizer_;
  std::shared_ptr<orxrender::RenderModel> render_model_;
};

// The equirectangular panorama.
class FlatRender : public RenderBase {};

// A perspective view of the sphere.
class SphericalRender : public RenderBase {
 public:
  bool init(const Config& config, const std::shared_ptr<Oryol::OffscreenEnv>& env);
  // Takes a rotation (the inverse of a look-at rotation of
  // orientationFromDirection) and turns the view camera to look along the
  // look-at rotation's direction.
  void setViewOrientation(const glm::mat4& rotation);
  // Field of view (radians) and distance of the view camera.
  void setCamera(float fov, float distance);
};

}  // namespace atelier
