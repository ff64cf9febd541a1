/*
 * Follows a subject in spherical footage by tracking it in a flat view drawn offscreen.
 * SetupPipeline builds a separate sphere model with the preview's lens, stabiliser and camera, so
 * the tracker can turn its own view. For each frame group, Track updates the source, RenderView
 * draws and reads back the picture, and Trace gets it with the sample time. OnTraced turns the
 * found box into a direction on the sphere, stores the result and aims the camera there for the
 * next picture.
 */
#include "project/rendering/seekline_tracker.h"

#include <cstring>

#include <glm/gtc/quaternion.hpp>
#include <libyuv.h>
#include <opencv2/imgproc.hpp>

#include "Base/MediaTextureGroup.h"
#include "RenderModel/RenderModelType.h"
#include "RenderModel/SphereRenderModel.h"
#include "RenderObject/SphericalRenderObject.h"
#include "Renderer/HybridRender.h"
#include "Renderer/OffscreenRender.h"
#include "Source/SequenceSource.h"
#include "Util/BaseCameraController.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "farsight/tracker/abstract_analyzer.h"
#include "llog/llog.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace atelier {

// Fills the image with bytes in the order R, G, B, A. libyuv's ABGR names the little-endian 32-bit
// word, so its output matches the plain copy of the RGBA case. The image is allocated before the
// format is known, so after a false result its contents mean nothing.
bool AVFrameToCVMat(const std::shared_ptr<AVFrame>& frame, cv::Mat& image) {
  if (!frame) return false;
  const AVFrame* f = frame.get();
  const int width = f->width, height = f->height;
  image.create(height, width, CV_8UC4);
  uint8_t* dst = image.ptr<uint8_t>();
  const int stride = width * 4;
  switch (f->format) {
    case AV_PIX_FMT_YUV420P:
      libyuv::I420ToABGR(f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2], dst,
                         stride, width, height);
      return true;
    // The YUVJ formats hold full-range values, so they take libyuv's J conversions; the plain ones
    // would stretch the contrast.
    case AV_PIX_FMT_YUVJ420P:
      libyuv::J420ToABGR(f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2], dst,
                         stride, width, height);
      return true;
    case AV_PIX_FMT_YUVJ422P:
      libyuv::J422ToABGR(f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2], dst,
                         stride, width, height);
      return true;
    case AV_PIX_FMT_NV12:
      libyuv::NV12ToABGR(f->data[0], f->linesize[0], f->data[1], f->linesize[1], dst, stride, width, height);
      return true;
    case AV_PIX_FMT_NV21:
      libyuv::NV21ToABGR(f->data[0], f->linesize[0], f->data[1], f->linesize[1], dst, stride, width, height);
      return true;
    case AV_PIX_FMT_RGBA:
      // Frame rows can be padded: 322 pixels fill 1288 bytes, but a row aligned to 32 bytes is
      // 1312 long. One block copy fits only when the frame has no padding.
      if (f->linesize[0] == stride) {
        std::memcpy(dst, f->data[0], size_t(stride) * size_t(height));
      } else {
        for (int row = 0; row < height; ++row)
          std::memcpy(dst + size_t(row) * size_t(stride), f->data[0] + ptrdiff_t(row) * f->linesize[0], size_t(stride));
      }
      return true;
    default: {
      // FFmpeg returns null for a format it does not know, and a null string must not go into the
      // log stream.
      const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format));
      LLOG(ERROR) << "single PostProcessFrameExporterSample format not support: " << (name ? name : "none");
      return false;
    }
  }
}

SeeklineTracker::~SeeklineTracker() { Release(); }

// The renderer is stored before Init because SetupPipeline reads everything it copies from it.
bool SeeklineTracker::Start(const fcp::BaseTracker::TrackerParam& param,
                            const std::shared_ptr<orxrender::HybridRender>& render) {
  render_ = render;
  return Init(param) == 0;
}

// Releasing first lets a second start take down the old renderer and source before new ones
// replace them.
int SeeklineTracker::OnInit() {
  Release();
  return SetupPipeline();
}

// Returns 0 when ready, -1 without a renderer and -2 when its root model is no sphere with a
// camera. Both checks come before anything is built.
int SeeklineTracker::SetupPipeline() {
  if (!render_) {
    LLOG(ERROR) << "subject tracking: no live renderer to follow";
    return -1;
  }
  const auto live = std::dynamic_pointer_cast<orxrender::SphereRenderModel>(render_->GetRootRenderModel());
  if (!live || !live->GetCameraController()) {
    LLOG(ERROR) << "subject tracking: the preview shows no sphere";
    return -2;
  }
  const orxrender::RenderModelType type = live->GetModelType();
  model_ = std::make_shared<orxrender::SphereRenderModel>(type);
  // The lens the preview shows in front.
  model_->SetFacing(live->GetFacing());
  // The preview's stabiliser; an unstabilised preview gives an unstabilised
  // tracker.
  const auto& object = live->GetRenderObject();
  if (const auto stabilizer = object ? object->GetStabilizer() : nullptr) {
    model_->SetStabilizer(stabilizer);
    model_->SetStabilizerEnabled(true);
  }
  const auto& from = live->GetCameraController();
  const auto& to = model_->GetCameraController();
  // The camera values pass through locals so that the two RunLocked calls do not nest, and the
  // four values are read in one locked run.
  float yaw = 0, pitch = 0, fov = 0, distance = 0;
  from->RunLocked([&] {
    yaw = from->GetYaw();
    pitch = from->GetPitch();
    fov = from->GetFov();
    distance = from->GetDistance();
  });
  to->RunLocked([&] {
    to->SetYaw(yaw);
    to->SetPitch(pitch);
    to->SetFov(fov);
    to->SetDistance(distance);
  });
  const TrackerParam& param = GetParam();
  offscreen_ = std::make_shared<orxrender::OffscreenRender>(param.viewWidth, param.viewHeight, false);
  offscreen_->Init(render_->appContextPtr(), nullptr);
  offscreen_->SetRootRenderModel(model_);
  source_ = std::make_shared<orxrender::SequenceSource>(false);
  source_->appContext = render_->appContextPtr();
  source_->Init();
  return 0;
}

// Gives false before the pipeline is set up, after Release and for a null group. Without a new
// frame, the group the source already holds is traced.
bool SeeklineTracker::Track(const std::shared_ptr<cor::VideoSampleGroup>& group) {
  if (!source_ || !offscreen_ || !group) return false;
  source_->PushFrameGroup(group);
  if (source_->HasNewFrame()) source_->Update();
  const auto current = source_->GetFrameGroup();
  if (!current) return false;
  return RenderAndTrace(current);
}

bool SeeklineTracker::RenderAndTrace(const std::shared_ptr<orxrender::MediaTextureGroup>& group) {
  const cv::Mat image = RenderView(group);
  if (image.empty()) return false;
  return Trace(group->GetSampleTime(), image);
}

// An empty picture stands for any failure here, and RenderAndTrace then skips the trace.
cv::Mat SeeklineTracker::RenderView(const std::shared_ptr<orxrender::MediaTextureGroup>& group) {
  if (!offscreen_ || !group) return {};
  offscreen_->UpdateFrameGroup(group);
  const TrackerParam& param = GetParam();
  const std::shared_ptr<AVFrame> frame = cor::NewVideoFrame(param.viewWidth, param.viewHeight, AV_PIX_FMT_RGBA, 32);
  if (!frame) return {};
  if (!offscreen_->RenderToSample(cor::NewMediaSampleWithFrame(frame))) {
    LLOG(ERROR) << "subject tracking: the tracker's view could not be read back";
    return {};
  }
  cv::Mat image;
  if (!AVFrameToCVMat(frame, image)) return {};
  if (image.type() == CV_8UC4) cv::cvtColor(image, image, cv::COLOR_RGBA2BGR);
  return image;
}

// Can run repeatedly, as both OnInit and the destructor call it. The live renderer is kept, since
// OnInit needs it to build the pipeline again.
void SeeklineTracker::Release() {
  if (offscreen_) {
    offscreen_->Deinit();
    offscreen_.reset();
  }
  if (source_) {
    source_->Deinit();
    source_.reset();
  }
  model_.reset();
}

// Gives the followed point as fractions of the view. For a box at (100, 50) of 80 x 200 in a 640 x
// 360 view and fraction 0.2, a person gives (140 / 640, 90 / 360) = (0.219, 0.25). Other labels
// use the top edge, 50 / 360 = 0.139.
glm::vec2 SeeklineTracker::AnchorPoint(const cv::Rect2d& box, const std::string& label, float fraction, int width,
                                       int height) {
  const double f = label == bva::kLabelPerson ? double(fraction) : 0.0;
  return glm::vec2(float((box.x + 0.5 * box.width) / width), float((box.y + f * box.height) / height));
}

// Returns x, y, z, w. The matrix is inverted and then the quaternion too, by its conjugate over
// its squared length, so for a pure rotation the result is that of orientationFromDirection
// itself.
std::array<float, 4> SeeklineTracker::OrientationOf(const glm::vec3& direction) {
  const glm::quat q = glm::quat_cast(glm::inverse(orientationFromDirection(direction)));
  const float norm = glm::dot(q, q);
  // Written as a negation so that NaN, too, ends in the identity rotation.
  if (!(norm > 0.0f)) return {0.0f, 0.0f, 0.0f, 1.0f};
  return {-q.x / norm, -q.y / norm, -q.z / norm, q.w / norm};
}

void SeeklineTracker::OnTraced(double time) {
  if (!model_) return;
  const TrackerParam& param = GetParam();
  const glm::vec2 anchor = AnchorPoint(GetRect(), GetLabel(), param.headRatio, param.viewWidth, param.viewHeight);
  glm::vec3 direction(0.0f);
  const auto& controller = model_->GetCameraController();
  bool hit = false;
  // The anchor was measured in the picture drawn with the present camera, so it must be turned
  // into a direction before LookAt moves that camera.
  controller->RunLocked([&] { hit = model_->PointToDirection(anchor, direction); });
  // On a miss the last result and the camera stay as they were.
  if (!hit) {
    LLOG(WARNING) << "subject tracking: the anchor (" << anchor.x << ", " << anchor.y << ") misses the sphere";
    return;
  }
  // The smoothed direction goes to both the result and the camera, so the two agree.
  cv::Point3f point(direction.x, direction.y, direction.z);
  SmoothPoint(point);
  direction = glm::vec3(point.x, point.y, point.z);
  float distance = 0.0f;
  controller->RunLocked([&] { distance = controller->GetDistance(); });
  result_.distance = distance;
  result_.time = time;
  result_.score = GetTracker() ? GetTracker()->score() : 0.0f;
  result_.orientation = OrientationOf(direction);
  result_.direction = direction;
  result_.box = GetRect();
  controller->RunLocked([&] { controller->LookAt(direction); });
}

}  // namespace atelier
