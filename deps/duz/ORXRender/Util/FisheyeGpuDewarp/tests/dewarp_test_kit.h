#pragma once
// Helpers of the GPU dewarp and image-fusion GL tests: a synthetic camera
// and its fisheye model, the UV look-up map of a stitch computed from the
// camera's own projection (per map texel both lenses' coordinates in the
// merged frame), map records of matrices, frames as texture data, and the
// CPU picture of one lens through the map with the reduction of the
// scale-down program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Media/FrameTextureData.h"
#include "RenderObject/Fisheye/tests/fisheye_test_kit.h"
#include "RenderObject/tests/object_kit.h"
#include "Source/FisheyeResolve.h"
#include "Util/TextureUtils.h"
#include "av_toolbox/media_sample.h"
#include "program_blocks.h"
#include "synthcam/synth_camera.h"

namespace orxrender_test {

struct DewarpCamera {
  std::optional<synthcam::SynthCamera> cam;
  std::shared_ptr<orxrender::FisheyeModel> model;
};

// synthcam's camera of the offset (its default unless given); `gains` per
// lens (R, G, B) when given.
inline DewarpCamera MakeDewarpCamera(const std::vector<cv::Vec3d>& gains = {}, const std::string& offset = "") {
  DewarpCamera c;
  synthcam::Options o;
  if (!offset.empty()) o.offset = offset;
  o.frames = 3;
  o.gains = gains;
  std::string error;
  c.cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(c.cam) << error;
  c.model = ZedeVazurozaRer::Func::ResolveFisheyeModel(o.offset);
  EXPECT_TRUE(c.model && c.model->GetModelCount() == 2u);
  return c;
}

// A matrix as a map record (16 one float, 17 four floats) of a role.
inline std::shared_ptr<orxrender::ImageCPUData> MapRecord(const cv::Mat& m, int role = 1) {
  const cv::Mat c = m.isContinuous() ? m : m.clone();
  knife::ReadOnlyBufferRef data(c.ptr(), int(c.total() * c.elemSize()));
  return std::make_shared<orxrender::ImageCPUData>(data, c.cols, c.rows, c.channels() == 4 ? 17 : 16, role);
}

// The UV look-up map (CV_32FC4) of a W x H stitch: texel (i, j) looks along
// polar angle pi j / (H - 1), azimuth 2 pi i / W of the map's frame (the
// render frame turned half about +y); per texel lens 0's (x, y) and lens
// 1's (x, y) in the merged frame (0..1), from the camera's projection.
inline cv::Mat StitchUvMap(const synthcam::SynthCamera& cam, int W, int H) {
  const double pi = 3.14159265358979323846;
  cv::Mat uv(H, W, CV_32FC4);
  const glm::dmat3 world = RenderToCameraWorld();
  const double fullW = cam.Truth().width, fullH = cam.Truth().height;
  for (int j = 0; j < H; j++) {
    for (int i = 0; i < W; i++) {
      const double t = pi * j / (H - 1), p = 2 * pi * i / W;
      const glm::dvec3 d(std::sin(t) * std::sin(p), std::cos(t), -std::sin(t) * std::cos(p));
      const glm::dvec3 wd = world * d;
      cv::Vec4f lens(0.25f, 0.5f, 0.75f, 0.5f);
      for (int l = 0; l < 2; l++) {
        const auto px = cam.Project(l, {wd.x, wd.y, wd.z}, 0);
        if (px) {
          lens[2 * l] = float((px->x + 0.5) / fullW);
          lens[2 * l + 1] = float((px->y + 0.5) / fullH);
        }
      }
      uv.at<cv::Vec4f>(j, i) = lens;
    }
  }
  return uv;
}

// The alpha map (CV_32FC1) of the same stitch: the first lens's weight,
// ramping linearly over `blendDegrees` around 90 degrees from its axis (-z
// of the render frame).
inline cv::Mat StitchAlphaMap(int W, int H, double blendDegrees) {
  const double pi = 3.14159265358979323846;
  cv::Mat alpha(H, W, CV_32FC1);
  for (int j = 0; j < H; j++) {
    for (int i = 0; i < W; i++) {
      const double t = pi * j / (H - 1), p = 2 * pi * i / W;
      const glm::dvec3 d(std::sin(t) * std::sin(p), std::cos(t), -std::sin(t) * std::cos(p));
      alpha.at<float>(j, i) = float(std::clamp((90 - AngleFromMinusZ(d) + blendDegrees / 2) / blendDegrees, 0.0, 1.0));
    }
  }
  return alpha;
}

// One lens (`first`: the map's first lens, channels 0 and 1; else its
// second) of an RGBA frame through the UV map at the render size, as the
// dewarp draws it: shown row r, column c reads the map at texel
// (W (c + 0.5) / rw, (H - 1) (r + 0.5) / rh), x wrapping, then the frame
// there (bilinear, edges replicated).
inline cv::Mat LensThroughMap(const cv::Mat& frameRgba, const cv::Mat& uv, bool first, int rw, int rh) {
  cv::Mat frame;
  frameRgba.convertTo(frame, CV_32FC4);
  cv::Mat wrapped;
  cv::copyMakeBorder(uv, wrapped, 0, 0, 0, 1, cv::BORDER_WRAP);
  cv::Mat out(rh, rw, CV_8UC4);
  const int W = uv.cols, H = uv.rows;
  for (int r = 0; r < rh; r++) {
    for (int c = 0; c < rw; c++) {
      const cv::Vec4d l = Bilinear(wrapped, W * (c + 0.5) / rw, (H - 1) * (r + 0.5) / rh);
      const cv::Vec4d p = first ? SampleAt(frame, l[0], l[1]) : SampleAt(frame, l[2], l[3]);
      out.at<cv::Vec4b>(r, c) = cv::Vec4b(cv::saturate_cast<uint8_t>(p[0]), cv::saturate_cast<uint8_t>(p[1]),
                                          cv::saturate_cast<uint8_t>(p[2]), 255);
    }
  }
  return out;
}

// The scale-down program's reduction of a picture (nearest fetches, its
// 5 x 5 tap grid per output pixel), alpha 255; rows as given.
inline cv::Mat ScaleDownLike(const cv::Mat& in, int ow, int oh) {
  const int pw = in.cols, ph = in.rows;
  const float s = float(pw) / float(ow * 5);
  const int sW = int(float(pw) / s), sH = int(float(ph) / s);
  cv::Mat out(oh, ow, CV_8UC4);
  for (int r = 0; r < oh; r++) {
    for (int c = 0; c < ow; c++) {
      cv::Vec4d sum(0, 0, 0, 0);
      const double u = (c + 0.5) / ow, v = (r + 0.5) / oh;
      for (int i = 0; i < 5; i++) {
        for (int j = 0; j < 5; j++) {
          const double x = (u + double(i) / sW - 0.5 / ow + 0.5 / pw) * pw;
          const double y = (v + double(j) / sH - 0.5 / oh + 0.5 / ph) * ph;
          const cv::Vec4b p = in.at<cv::Vec4b>(std::clamp(int(std::floor(y)), 0, ph - 1),
                                               std::clamp(int(std::floor(x)), 0, pw - 1));
          sum += cv::Vec4d(p[0], p[1], p[2], p[3]);
        }
      }
      out.at<cv::Vec4b>(r, c) = cv::Vec4b(cv::saturate_cast<uint8_t>(sum[0] / 25), cv::saturate_cast<uint8_t>(sum[1] / 25),
                                          cv::saturate_cast<uint8_t>(sum[2] / 25), 255);
    }
  }
  return out;
}

// An image record of format 13 as an RGBA matrix (rows as stored).
inline cv::Mat RgbaOf(const orxrender::ImageCPUData& image) {
  return cv::Mat(image.Height(), image.Width(), CV_8UC4, const_cast<uint8_t*>(image.Data().Data())).clone();
}

// The dewarp tests' fixture: the object tests' context, scene and loaders.
class DewarpTest : public ObjectTest {};

}  // namespace orxrender_test
