// atelier::SeeklineTracker: follows one subject through the previewed clip
// for the Seekline feature. It does not look at the decoded camera frames:
// it keeps a private copy of the preview's sphere model (the view the user
// sees, with the preview's stabiliser), its own offscreen renderer on the
// live renderer's GL context and its own frame source, renders every frame
// group it is given at the tracker's own picture size (400 x 400 in the
// preview), lets the subject-tracker facade update the subject's box and
// turns the box into the subject's direction on the sphere. After each
// traced frame its camera looks at that direction, so the subject stays
// near the picture's centre.
//
// Threads: one thread at a time, the live renderer's render thread (the
// offscreen renderer shares its context and is created, used and
// deinitialised there).
#pragma once

#include <array>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core.hpp>

#include "fcp/base_tracker.h"

struct AVFrame;

namespace cor {
class VideoSampleGroup;
}
namespace orxrender {
class HybridRender;
class MediaTextureGroup;
class OffscreenRender;
class SequenceSource;
class SphereRenderModel;
}  // namespace orxrender

namespace atelier {

// A decoded frame as a four-channel 8-bit image in the byte order R, G, B, A
// (libyuv's ...ToABGR converters): yuv420p, nv12 and nv21 with the BT.601
// limited-range matrix, yuvj420p and yuvj422p with the full-range one, rgba
// copied (in one block when its lines are not padded). Any other format logs
// "single PostProcessFrameExporterSample format not support: <name>" and
// answers false; the image then has the frame's size and no defined content.
bool AVFrameToCVMat(const std::shared_ptr<AVFrame>& frame, cv::Mat& image);

class SeeklineTracker : public fcp::BaseTracker {
 public:
  // What the preview reads after each traced frame.
  struct Result {
    double time = 0.0;       // the traced frame's time, as the facade passed it
    float score = 0.0f;      // the single-object tracker's score
    float distance = 0.0f;   // the tracker camera's distance
    std::array<float, 4> orientation{0.0f, 0.0f, 0.0f, 1.0f};  // (x, y, z, w): looks at the subject
    glm::vec3 direction{0.0f};  // unit-sphere direction of the subject (filtered)
    cv::Rect2d box{0, 0, 0, 0};  // the subject's box in pixels of the tracker's picture
  };

  SeeklineTracker() = default;
  // Releases what a caller left (on the thread that owns the context).
  ~SeeklineTracker() override;

  // Stores the live renderer and runs the facade's initialisation, which
  // ends in OnInit. True when it succeeded.
  bool Start(const fcp::BaseTracker::TrackerParam& param, const std::shared_ptr<orxrender::HybridRender>& render);
  // The offscreen side: a sphere model made from the live root model's
  // descriptor with the live model's stabiliser and camera pose, an
  // offscreen renderer of the picture size on the live renderer's context,
  // and a frame source. 0 on success; -1 without a live renderer, -2 when
  // its root model is not a sphere.
  int SetupPipeline();
  // Pushes the group into the tracker's frame source, applies a new frame
  // and renders and traces the source's current group.
  bool Track(const std::shared_ptr<cor::VideoSampleGroup>& group);
  // Renders the group offscreen into an RGBA frame of the picture size,
  // converts it to BGR and traces it at the group's sample time.
  bool RenderAndTrace(const std::shared_ptr<orxrender::MediaTextureGroup>& group);
  // The tracker's view of the group: BGR of the picture size, the image
  // RenderAndTrace traces; empty when it could not be rendered or read back.
  cv::Mat RenderView(const std::shared_ptr<orxrender::MediaTextureGroup>& group);
  Result GetResult() const { return result_; }
  // Deinitialises and drops the offscreen renderer and the frame source (and
  // the model they drew); a second call finds nothing.
  void Release();

  // fcp::BaseTracker.
  // Releases an earlier offscreen side, then sets it up again.
  int OnInit() override;
  // The box's anchor point to a direction through the tracker model, filtered,
  // stored with its look-at orientation; the camera then looks along it.
  void OnTraced(double time) override;

  // The anchor point of a box in a picture, normalised to 0..1: its
  // horizontal centre, and `fraction` of its height below its top for a
  // "person" (its top edge for any other class).
  static glm::vec2 AnchorPoint(const cv::Rect2d& box, const std::string& label, float fraction, int width,
                               int height);

  // The stored orientation of a direction (x, y, z, w): the look-at rotation
  // of orientationFromDirection as a quaternion, computed as the inverse of
  // the quaternion of its inverse.
  static std::array<float, 4> OrientationOf(const glm::vec3& direction);

  const std::shared_ptr<orxrender::SphereRenderModel>& GetTrackerModel() const { return model_; }
  const std::shared_ptr<orxrender::OffscreenRender>& GetOffscreenRender() const { return offscreen_; }
  const std::shared_ptr<orxrender::SequenceSource>& GetFrameSource() const { return source_; }
  const std::shared_ptr<orxrender::HybridRender>& GetLiveRender() const { return render_; }

 private:
  Result result_;
  std::shared_ptr<orxrender::HybridRender> render_;
  std::shared_ptr<orxrender::OffscreenRender> offscreen_;
  std::shared_ptr<orxrender::SequenceSource> source_;
  std::shared_ptr<orxrender::SphereRenderModel> model_;
};

}  // namespace atelier
