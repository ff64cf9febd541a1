// ProjectRenderDelegate: the preview's screenshots, their picture size for
// each kind of footage and the snapshot request on the render thread.
#include "project/rendering/project_render_delegate.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "Renderer/HybridRender.h"
#include "Renderer/HybridRenderCapturer.h"
#include "meta_data/media_type.h"
#include "models/timeline_settings.h"
#include "project/rendering/preview_screenshot.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "utilities/presets.h"

#include "project_render_delegate_parts.h"

namespace atelier {

// ---- screenshots

std::pair<int, int> ProjectRenderDelegate::ResolveVideoScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata) {
  // Fills in the default aspect type and leaves the decision to the longer overload.
  return ResolveVideoScreenShotSize(metadata, kDefaultAspectType);
}

std::pair<int, int> ProjectRenderDelegate::ResolveVideoScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata,
                                                                      int aspectType) {
  // Metadata is used without a test, so the caller must pass a valid one; ResolveScreenShotSize
  // returns early on null before it gets here.
  const DisplaySize display = metadata->GetDisplaySize();
  const auto asset = metadata->GetAsset();
  const bool quill = metadata->GetCamera() == &orxrender::kQuillCamera;
  // This must stay ahead of the next test, which catches all footage of this camera and would size
  // a high-rate clip by aspect ratio instead of by its display size.
  if (quill && isHighRateVideo(metadata)) return {display.width, display.height};
  if (metadata->IsBulletTime() || quill)
    return getAspectRatioResolution(metadata->GetCamera(), aspectType, metadata->IsVideo(), false);
  // The asset's own dimensions are preferred, with the display size as a fallback when there is no
  // asset.
  const int width = asset ? asset->GetWidth() : display.width;
  const int height = asset ? asset->GetHeight() : display.height;
  // A square file of a dual-lens recording holds half of the picture width, so the width is
  // doubled: 2880 x 2880 gives 5760 x 2880. A dual-lens name with another shape keeps its size.
  if (isDualLensVideoName(asset ? asset->GetPath() : std::string()) && height == width) return {2 * height, height};
  return {width, height};
}

std::pair<int, int> ProjectRenderDelegate::ResolveScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata,
                                                                 uint32_t projection, int captureMode) {
  return ResolveScreenShotSize(metadata, projection, kDefaultAspectType, captureMode);
}

std::pair<int, int> ProjectRenderDelegate::ResolveScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata,
                                                                 const std::shared_ptr<ProjectSettings>& project,
                                                                 int captureMode) {
  const auto prefs = project ? project->stitchingPrefs() : nullptr;
  const auto timeline = project ? project->timelineSettings() : nullptr;
  // Without preferences the projection is 64, which has none of the bits tested for kZephyrCamera
  // below and so leads to its 2:1 size.
  return ResolveScreenShotSize(metadata, prefs ? prefs->projection : 64u,
                               timeline ? timeline->aspect_type : kDefaultAspectType, captureMode);
}

std::pair<int, int> ProjectRenderDelegate::ResolveScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata,
                                                                 uint32_t projection, int aspectType,
                                                                 int captureMode) {
  // A size of zero is the failure signal: TakeScreenShot reports it instead of requesting a
  // picture.
  if (!metadata) return {0, 0};
  const DisplaySize display = metadata->GetDisplaySize();
  const auto type = metadata->GetMediaType();
  const orxrender::CorvanaCamera* camera = metadata->GetCamera();
  // The tests run from special to general and the first match wins. Capture mode 1 outranks
  // footage type and camera, and passes true for the video argument even for a photo.
  if (captureMode == 1) return getAspectRatioResolution(camera, aspectType, true, true);
  if (type && type->GetCode() == 4) return {display.width, display.height};
  if (camera == &orxrender::kHeronRCamera && metadata->IsWideAngle()) return {display.width, display.height};
  if (camera == &orxrender::kZephyrCamera) {
    // With a 3840 x 1920 display size, projection 4 gives an upright 1920 x 3840, projection 16 a
    // square 3840 x 3840, and projection 64 gives 3840 x 1920. The 0xC bits win if both groups are
    // set.
    if (projection & 0xC) return {display.height, display.width};
    if (projection & 0x30) return {display.width, display.width};
    return {2 * display.height, display.height};
  }
  if (metadata->IsVideo()) return ResolveVideoScreenShotSize(metadata, aspectType);
  // A raw photo with an offset keeps its display size even from kQuillCamera, whose other photos
  // are sized by aspect ratio on the next line.
  if (metadata->IsDng() && metadata->HasOffset()) return {display.width, display.height};
  if (camera == &orxrender::kQuillCamera) return getAspectRatioResolution(camera, aspectType, false, false);
  return {display.width, display.height};
}

void ProjectRenderDelegate::TakeScreenShot(QString path) {
  // Results are reported by path, so a request without one is dropped without a report. The
  // failures below do report, which tells whoever waits for that path.
  if (path.isEmpty()) return;
  if (!render_ || !asset())
    return PreviewScreenShots::instance().report(path, false, QStringLiteral("nothing is previewed"));
  const std::shared_ptr<CorvaMetaData> metadata = GetMetaData(url());
  const auto [width, height] = ResolveScreenShotSize(metadata, currentProject(), captureMode_.load());
  if (width <= 0 || height <= 0)
    return PreviewScreenShots::instance().report(path, false, QStringLiteral("the previewed file gives no picture size"));
  // The request keeps its own file name: a later request never renames it.
  const int mode = panoViewMode_;
  // Path and view mode are captured by value, so the callback does not depend on this function's
  // locals, and a view mode changed after the request does not affect how its frame is saved.
  orxrender::SnapShotRequest request(width, height, [path, mode](const std::shared_ptr<AVFrame>& frame) {
    savePreviewScreenShot(frame, path, mode);
  });
  render_->SnapShot(request);
}

}  // namespace atelier
