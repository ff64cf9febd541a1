#include "exporter/road/PanoramaRoad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <opencv2/imgproc.hpp>

#include "Util/BaseCameraController.h"
#include "Util/ScreenSphere.h"
#include "av_toolbox/frame_util.h"

namespace cor {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

// The planes of a planar 4:2:0 frame as matrices over its buffers.
cv::Mat PlaneOf(const AVFrame& frame, int plane) {
  const int w = plane ? (frame.width + 1) / 2 : frame.width;
  const int h = plane ? (frame.height + 1) / 2 : frame.height;
  return cv::Mat(h, w, CV_8UC1, frame.data[plane], static_cast<size_t>(frame.linesize[plane]));
}

}  // namespace

glm::mat4 ViewTransformOf(const PanoramaView& view) {
  orxrender::BaseCameraController camera(1);
  camera.SetPose(orxrender::CameraPose(view.yaw, view.pitch, view.roll, view.distance));
  return camera.GetViewTransform();
}

void EquirectangularPoint(float dx, float dy, float dz, int w, int h, float& x, float& y) {
  // The sphere's mesh puts texture point (phi / 2 pi, theta / pi) at the
  // direction of polar angle theta from +y and azimuth phi from +z towards
  // -x.
  float phi = std::atan2(-dx, dz);
  if (phi < 0.0f) phi += kTwoPi;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float theta = std::acos(std::clamp(dy / length, -1.0f, 1.0f));
  x = phi / kTwoPi * float(w) - 0.5f;
  y = theta / kPi * float(h) - 0.5f;
}

PanoramaRoad::PanoramaRoad(int width, int height) : width_(width), height_(height) {}

PanoramaRoad::~PanoramaRoad() = default;

void PanoramaRoad::SetView(const PanoramaView* view) {
  flat_ = view != nullptr;
  if (view) view_ = *view;
}

void PanoramaRoad::BuildPlan(int srcWidth, int srcHeight) {
  const glm::mat4 transform = ViewTransformOf(view_);
  const float aspect = float(width_) / float(height_);
  for (int p = 0; p < 2; ++p) {
    const int w = p ? width_ / 2 : width_, h = p ? height_ / 2 : height_;
    const int sw = p ? (srcWidth + 1) / 2 : srcWidth, sh = p ? (srcHeight + 1) / 2 : srcHeight;
    cv::Mat mx(h, w, CV_32FC1), my(h, w, CV_32FC1);
    // The rows whose rays missed the sphere, gathered by row band.
    std::vector<std::vector<int>> missedRows(static_cast<size_t>(h));
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& rows) {
      for (int y = rows.start; y < rows.end; ++y) {
        float* rx = mx.ptr<float>(y);
        float* ry = my.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
          const glm::vec2 screen((float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h));
          glm::vec3 d;
          if (!orxrender::ScreenPointToViewDirection(screen, d, transform, view_.fov, aspect)) {
            missedRows[size_t(y)].push_back(y * w + x);
            rx[x] = 0.0f, ry[x] = 0.0f;
            continue;
          }
          EquirectangularPoint(d.x, d.y, d.z, sw, sh, rx[x], ry[x]);
          // The rows stop at the poles; the columns wrap around.
          ry[x] = std::clamp(ry[x], 0.0f, float(sh - 1));
        }
      }
    });
    PlanePlan& plan = planes_[p];
    plan.missed.clear();
    for (const auto& row : missedRows) plan.missed.insert(plan.missed.end(), row.begin(), row.end());
    cv::convertMaps(mx, my, plan.xy, plan.fraction, CV_16SC2);
  }
  planned_ = true;
  planWidth_ = srcWidth, planHeight_ = srcHeight;
  planView_ = view_;
  ++plansBuilt_;
}

bool PanoramaRoad::Draw(const AVFrame& frame, std::shared_ptr<AVFrame>& picture, std::string& error) {
  if (frame.format != AV_PIX_FMT_YUV420P && frame.format != AV_PIX_FMT_YUVJ420P) {
    error = "the CPU road takes planar 4:2:0 frames";
    return false;
  }
  if (frame.width < 2 || frame.height < 2 || !frame.data[0] || !frame.data[1] || !frame.data[2]) {
    error = "an empty frame";
    return false;
  }
  constexpr size_t kPool = 8;
  std::shared_ptr<AVFrame> out =
      TakePooledVideoFrame(pool_, width_, height_, static_cast<int32_t>(frame.format), kPool, nullptr);
  if (!out) {
    error = "cannot allocate a " + std::to_string(width_) + " x " + std::to_string(height_) + " picture";
    return false;
  }
  out->color_range = frame.color_range;
  out->colorspace = frame.colorspace;
  out->color_primaries = frame.color_primaries;
  out->color_trc = frame.color_trc;
  out->chroma_location = frame.chroma_location;
  if (!flat_) {
    // The whole panorama: the frame as it is, or resampled to the export's
    // size (an area average where it shrinks, as the renderer's filtering
    // box does).
    for (int p = 0; p < 3; ++p) {
      const cv::Mat src = PlaneOf(frame, p);
      cv::Mat dst = PlaneOf(*out, p);
      if (src.size() == dst.size()) {
        src.copyTo(dst);
      } else {
        const bool shrinks = dst.cols < src.cols && dst.rows < src.rows;
        cv::resize(src, dst, dst.size(), 0.0, 0.0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
      }
    }
    picture = std::move(out);
    return true;
  }
  if (!planned_ || planWidth_ != frame.width || planHeight_ != frame.height || planView_ != view_)
    BuildPlan(frame.width, frame.height);
  const bool full = frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P;
  for (int p = 0; p < 3; ++p) {
    const PlanePlan& plan = planes_[p ? 1 : 0];
    const cv::Mat src = PlaneOf(frame, p);
    cv::Mat dst = PlaneOf(*out, p);
    cv::remap(src, dst, plan.xy, plan.fraction, cv::INTER_LINEAR, cv::BORDER_WRAP);
    // What no ray of the view meets is black.
    const uint8_t black = p ? 128 : (full ? 0 : 16);
    for (int i : plan.missed) dst.ptr<uint8_t>(i / dst.cols)[i % dst.cols] = black;
  }
  picture = std::move(out);
  return true;
}

}  // namespace cor
