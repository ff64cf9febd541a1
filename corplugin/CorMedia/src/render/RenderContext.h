#pragma once
// The rendering context of the active file: the off-screen environment (made
// once, kept for the life of the hub), an off-screen renderer of the file's
// output size, the frame source and the render model chosen by
// RenderChoices.h, with the file's stabiliser wired in. Used only on the
// render worker thread, which owns the environment's OpenGL context.
#include <memory>
#include <string>

#include "CorMedia/MediaSourceHub.h"

namespace Oryol {
class OffscreenEnv;
}
namespace cor {
class MediaSample;
class VideoSampleGroup;
}  // namespace cor
namespace orxrender {
class OffscreenRender;
class RenderModel;
class Source;
}  // namespace orxrender

namespace cormedia {

class FileObject;

class RenderContext {
 public:
  RenderContext();
  ~RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  // Builds the context for the file (the environment when there is none
  // yet). False when there is no valid environment (no window or no GL):
  // the context then stays empty and frames are not rendered.
  bool build(const std::shared_ptr<FileObject>& file);
  // The source and renderer go; the environment stays.
  void release();
  // Also the environment, on the thread that made it.
  void releaseAll();

  // The task's frame group into the source, the settings that changed since
  // the last frame applied, the frame rendered and read into the sample's
  // frame record. False when nothing was rendered into the sample.
  bool render(const std::shared_ptr<cor::VideoSampleGroup>& group, const std::shared_ptr<cor::MediaSample>& sample);

  bool empty() const { return !offscreenRender; }
  std::shared_ptr<orxrender::RenderModel> model() const;

 private:
  void applyAccessory();
  void applyStabilization(orxrender::RenderModel* model, bool requireVideo);
  void applyDirection();
  void applyStereoLayout();
  std::shared_ptr<orxrender::RenderModel> stereoModel(int32_t projectionLayout, bool wireStabilizer);
  void setRootModel(const std::shared_ptr<orxrender::RenderModel>& root);
  std::string cropOffset() const;
  MediaSettings requested() const;

  std::shared_ptr<Oryol::OffscreenEnv> offscreenEnv;
  std::shared_ptr<orxrender::OffscreenRender> offscreenRender;
  std::shared_ptr<orxrender::Source> frameSource;
  std::shared_ptr<FileObject> file;
  int32_t imageLayout = 0;
  // The model draws with the library's fisheye objects: decoded planes are
  // turned into RGBA textures first.
  bool rgbInput = false;
};

}  // namespace cormedia
