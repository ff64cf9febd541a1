// The CUDA template blender: its host side (inputs it refuses, the fill table,
// the modes it does not blend, the weight set and the views it hands out, the
// blend rule over its host templates against the CPU blender), and where a
// CUDA device answers, the device blend against that rule.
//
// Host cases that need device images use GpuMat headers over host memory:
// the class only reads their shape and addresses on those paths, and never
// hands them to the device.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "Cuda/cuda_kernel_rules.h"
#include "CudaTemplateBlender/CudaTemplateBlenderImpl.h"
#include "TemplateBlender/TemplateBlenderBGR.h"
#include "rir/gpu_availability.h"
#include "synthcam/synth_camera.h"
#include "template_log_capture.h"
#include "template_test_util.h"

namespace {

using cor::CudaTemplateBlenderImpl;
using cv::cuda::GpuMat;
namespace rules = cor::cuda_rules;

using cor::testutil::LogCapture;
using cor::testutil::smallOffset;
const auto count = cor::testutil::occurrences;

// A device-image header over host memory (see the file comment).
GpuMat header(cv::Mat& m) { return GpuMat(m.rows, m.cols, m.type(), m.data, m.step); }

// A blender whose host templates come from init (no device here); with
// `devicesFromHost` its device members are headers over those host images.
struct Fixture {
  explicit Fixture(int lensType = 16, bool devicesFromHost = true) {
    b.setTemplateSize(64, 32);
    LogCapture quiet;
    b.init(smallOffset(lensType));
    if (!devicesFromHost) return;
    b.deviceLensMaps = rir::CUMat(header(b.lensMaps));
    b.deviceWeightSets.clear();
    for (cv::Mat& w : b.weightSets) b.deviceWeightSets.emplace_back(header(w));
  }
  CudaTemplateBlenderImpl b;
};

TEST(CudaTemplateBlender, HostImagesAreWrongInputs) {
  Fixture f;
  cv::Mat frame(480, 960, CV_8UC3, cv::Scalar(1, 2, 3));
  cv::Mat out(32, 64, CV_8UC3, cv::Scalar(9, 9, 9));
  const cv::Mat before = out.clone();
  GpuMat outHeader = header(out);
  {
    LogCapture log;
    EXPECT_EQ(f.b.blend(frame, outHeader, 0), -1);
    EXPECT_EQ(count(log.text(), "cor::CudaTemplateBlenderImpl::blendwrong input!"), 1u);
  }
  {
    LogCapture log;
    EXPECT_EQ(f.b.blendImage(frame, frame, outHeader), -1);
    EXPECT_EQ(count(log.text(), "cor::CudaTemplateBlenderImpl::blendImagewrong input!"), 1u);
  }
  EXPECT_EQ(cv::norm(out, before, cv::NORM_INF), 0);
}

TEST(CudaTemplateBlender, FillValueByTypeAndPlane) {
  const struct {
    int type, whiteLevelCode;
    cv::Scalar plane0, plane1, plane2;
  } cases[] = {
      {1, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {5, 0, {0, 128, 128, 0}, {128, 128, 128, 0}, {128, 128, 128, 0}},
      {10, 1, {0, 512, 512, 0}, {512, 512, 512, 0}, {512, 512, 512, 0}},
      {7, 2, {0, 2048, 2048, 0}, {2048, 2048, 2048, 0}, {2048, 2048, 2048, 0}},
      {13, 0, {4096, 4096, 4096, 0}, {4096, 4096, 4096, 0}, {4096, 4096, 4096, 0}},
      {15, 3, {1026, 1026, 1026, 0}, {1026, 1026, 1026, 0}, {1026, 1026, 1026, 0}},
      {6, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {16, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    CudaTemplateBlenderImpl b;
    b.setBlenderType(c.type);
    b.whiteLevelCode = c.whiteLevelCode;
    LogCapture quiet;  // white level codes 3 and 4 warn
    EXPECT_EQ(b.fillValue(0), c.plane0);
    EXPECT_EQ(b.fillValue(1), c.plane1);
    EXPECT_EQ(b.fillValue(2), c.plane2);
  }
}

TEST(CudaTemplateBlender, ModesWithoutADevicePathWriteNothing) {
  const struct {
    const char* name;
    int layout, mode, lensType, type;
  } cases[] = {{"cube faces", 1, 0, 16, 1},
               {"stereo left/right", 0, 9, 16, 1},
               {"stereo top/bottom", 0, 7, 16, 5},
               {"logo blend of lens type 27", 0, 0, 27, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.lensType);
    f.b.setBlenderType(c.type);
    f.b.setOutputLayout(c.layout);
    f.b.setBlendMode(c.mode);
    cv::Mat frame(480, 960, CV_8UC3, cv::Scalar(50, 60, 70));
    cv::Mat out(32, 64, CV_8UC3, cv::Scalar(9, 8, 7));
    const cv::Mat before = out.clone();
    GpuMat in = header(frame), o = header(out);
    LogCapture log;
    EXPECT_EQ(f.b.blend(in, o, 0), -1);
    EXPECT_EQ(count(log.text(), "not supported"), 1u);
    EXPECT_EQ(cv::norm(out, before, cv::NORM_INF), 0);
  }
}

TEST(CudaTemplateBlender, BlendsNeedTheirDeviceTemplates) {
  cv::Mat frame(480, 960, CV_8UC3), out(32, 64, CV_8UC3);
  GpuMat in = header(frame), o = header(out);
  {
    // No device: init keeps the host templates and uploads nothing.
    CudaTemplateBlenderImpl b;
    b.setTemplateSize(64, 32);
    LogCapture log;
    b.init(smallOffset());
    EXPECT_EQ(b.blend(in, o, 0), -1);
    EXPECT_TRUE(b.isInitialised());
    EXPECT_EQ(b.lensMaps.size(), cv::Size(64, 64));
    EXPECT_TRUE(b.deviceLensMaps.empty());
    EXPECT_EQ(count(log.text(), "nothing uploaded"), 1u);
    EXPECT_EQ(count(log.text(), "no templates on the device"), 1u);
  }
  {
    // Maps and weights on the device, but no coverage index (the CUDA
    // blender flag was off at init).
    Fixture f;
    LogCapture log;
    EXPECT_EQ(f.b.blend(in, o, 0), -1);
    EXPECT_EQ(count(log.text(), "no coverage index on the device"), 1u);
  }
}

TEST(CudaTemplateBlender, ColourAdjustmentBlendsThePlainPathWithOneWarning) {
  Fixture f;
  f.b.setBlenderType(1);
  f.b.setColorAdjust(true);
  EXPECT_FALSE(f.b.colorAdjustEnabled);  // the CPU rule: kept for types 0 and 13 only
  f.b.colorAdjustEnabled = true;
  cv::Mat frame(480, 960, CV_8UC3), out(32, 64, CV_8UC3);
  GpuMat in = header(frame), o = header(out);
  LogCapture log;
  f.b.blend(in, o, 0);
  f.b.blend(in, o, 0);
  // Past the mode check (not "not supported") and warned once.
  EXPECT_EQ(count(log.text(), "not supported"), 0u);
  EXPECT_EQ(count(log.text(), "colour adjustment has no device path"), 1u);
}

TEST(CudaTemplateBlender, WeightSetAndViews) {
  Fixture f(33);  // lens type 33 has two weight sets
  ASSERT_EQ(f.b.deviceWeightSets.size(), 2u);
  const int H = 32;
  GpuMat left, right;
  f.b.getLeftMap(left);
  f.b.getRightMap(right);
  EXPECT_EQ(left.data, f.b.lensMaps.data);
  EXPECT_EQ(right.data, f.b.lensMaps.ptr(H));
  EXPECT_EQ(cv::Size(left.cols, left.rows), cv::Size(64, H));
  EXPECT_EQ(left.step, f.b.lensMaps.step[0]);

  f.b.selectWeightSet(1);
  EXPECT_EQ(f.b.weightSetIndex, 1);
  f.b.getLeftAlpha(left);
  f.b.getRightAlpha(right);
  EXPECT_EQ(left.data, f.b.weightSets[1].data);
  EXPECT_EQ(right.data, f.b.weightSets[1].ptr(H));
  {
    LogCapture log;
    f.b.selectWeightSet(2);
    f.b.selectWeightSet(-1);
    EXPECT_EQ(count(log.text(), "selectWeightSetwrong input!"), 2u);
  }
  EXPECT_EQ(f.b.weightSetIndex, 1);
  std::vector<GpuMat> sets;
  f.b.getWeightSets(sets);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].data, f.b.weightSets[0].data);

  // A new device map is shared; the views keep the old lens rectangles.
  cv::Mat replacement(2 * H, 64, CV_32FC2, cv::Scalar(0.25, 0.75));
  f.b.setFisheye2SphereMap(header(replacement));
  f.b.getRightMap(right);
  EXPECT_EQ(right.data, replacement.ptr(H));
  EXPECT_EQ(f.b.copyLensMaps().data, replacement.data);
  // The host maps stay.
  EXPECT_NE(f.b.lensMaps.data, replacement.data);
}

// The blend rule of the device kernel, run on the host over the CUDA
// blender's own host templates.
cv::Mat ruleBlend(const CudaTemplateBlenderImpl& b, const cv::Mat& frame, cv::Size outSize,
                  const cv::Mat& rotation) {
  using P = rules::Px<uint8_t, 3>;
  cv::Mat directions;
  std::vector<cv::Mat> channels;
  const cv::Mat grid = b.directionMap.toMat();
  cv::split(grid, channels);
  channels.push_back(cv::Mat(grid.size(), CV_32F, cv::Scalar(1)));
  cv::merge(channels, directions);
  auto img = [](const cv::Mat& m, auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return rules::Img<T>(m.rows, m.cols, reinterpret_cast<T*>(m.data), m.step);
  };
  const rules::Img<P> images[2] = {img(frame, (P*)nullptr), img(frame, (P*)nullptr)};
  rules::BlendInputs<P> in;
  in.images = images;
  in.n = 2;
  in.map = img(b.lensMaps, (rules::Vec2*)nullptr);
  in.alpha = img(b.weightSets[0], (float*)nullptr);
  in.mask = img(b.coverageIndexSets[0], (uint8_t*)nullptr);
  in.directions = img(directions, (rules::Vec4*)nullptr);
  if (!rotation.empty()) in.rotation = img(rotation, (float*)nullptr);
  for (int k = 0; k < 3; ++k) in.maximum[k] = 255.f;
  in.W = b.templateWidth;
  in.H = b.templateHeight;
  in.inWidth = frame.cols;
  in.inHeight = frame.rows;
  cv::Mat out(outSize, CV_8UC3);
  for (int y = 0; y < out.rows; ++y)
    for (int x = 0; x < out.cols; ++x) {
      const P p = rules::alphaBlendAt<uint8_t, 3>(in, x, y, out.cols, out.rows);
      out.at<cv::Vec3b>(y, x) = cv::Vec3b(p.v[0], p.v[1], p.v[2]);
    }
  return out;
}

// One frame of the synthetic camera (its built-in scene) through the small
// two-lens offset.
cv::Mat cameraFrame() {
  synthcam::Options o;
  o.offset = smallOffset();
  o.sceneWidth = 1024;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  return cam ? cam->RenderFrame(0) : cv::Mat();
}

TEST(CudaTemplateBlender, BlendRuleOverItsTemplatesEqualsTheCpuBlender) {
  const cv::Mat frame = cameraFrame();
  ASSERT_FALSE(frame.empty());
  cv::Mat turn(3, 3, CV_32F);
  cv::Rodrigues(cv::Vec3f(0.1f, -0.2f, 0.35f), turn);
  for (const cv::Mat& rotation : {cv::Mat(), turn}) {
    SCOPED_TRACE(rotation.empty() ? "no rotation" : "turned");
    Fixture cuda(16, false);
    cor::TemplateBlenderBGR cpu;
    cpu.setTemplateSize(64, 32);
    LogCapture quiet;
    cpu.init(smallOffset());
    cpu.setRotationMatrix(rotation);
    for (cv::Size size : {cv::Size(64, 32), cv::Size(160, 80)}) {
      cv::Mat ref(size, CV_8UC3, cv::Scalar::all(0));
      ASSERT_EQ(cpu.blendImage(frame, ref), 0);
      ASSERT_GT(cv::mean(ref)[0], 20.0);  // the camera's scene, not an empty panorama
      const cv::Mat got = ruleBlend(cuda.b, frame, size, rotation);
      EXPECT_LE(cv::norm(got, ref, cv::NORM_INF), 1.0) << size;
    }
  }
}

class CudaTemplateBlenderDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rir::IsCudaAvailable())
      GTEST_SKIP() << "no CUDA device answers: the device blend is built, not run";
  }
};

TEST_F(CudaTemplateBlenderDevice, BlendEqualsTheRuleOnTheDevice) {
  const cv::Mat frame = cameraFrame();
  ASSERT_FALSE(frame.empty());
  CudaTemplateBlenderImpl b;
  b.setTemplateSize(64, 32);
  b.setBlenderType(1);
  b.init(smallOffset());
  ASSERT_FALSE(b.deviceLensMaps.empty());
  rir::CUMat in(frame), out(80, 160, CV_8UC3);
  GpuMat o = out.toGpuMat();
  ASSERT_EQ(b.blendImage(in.toGpuMat(), o), 0);
  // The device may contract the float arithmetic differently: one level.
  EXPECT_LE(cv::norm(out.download(), ruleBlend(b, frame, cv::Size(160, 80), cv::Mat()),
                     cv::NORM_INF),
            1.0);
  // Two lens images given apart, and the getters' views of the uploads.
  cv::Mat twice(80, 160, CV_8UC3, cv::Scalar::all(0));
  rir::CUMat out2(twice);
  GpuMat o2 = out2.toGpuMat();
  ASSERT_EQ(b.blendImage(in.toGpuMat(), in.toGpuMat(), o2), 0);
  EXPECT_EQ(cv::norm(out2.download(), out.download(), cv::NORM_INF), 0);
  GpuMat left;
  b.getLeftAlpha(left);
  rir::CUMat leftView(left);
  EXPECT_EQ(cv::norm(leftView.download(), b.weightSets[0](b.lensRects[0]), cv::NORM_INF), 0);
  // A turned panorama.
  cv::Mat turn(3, 3, CV_32F);
  cv::Rodrigues(cv::Vec3f(0.1f, -0.2f, 0.35f), turn);
  b.setRotationMatrix(turn);
  ASSERT_EQ(b.blendImage(in.toGpuMat(), o), 0);
  EXPECT_LE(cv::norm(out.download(), ruleBlend(b, frame, cv::Size(160, 80), turn), cv::NORM_INF),
            1.0);
  b.setRotationMatrix(cv::Mat());
  ASSERT_EQ(b.blendImage(in.toGpuMat(), o), 0);
  // Three planes, each holding both lenses, blend with their plane index:
  // each equals its channel of the BGR panorama.
  std::vector<cv::Mat> channels, blended;
  cv::split(frame, channels);
  cv::split(out.download(), blended);
  std::vector<rir::CUMat> planeMats, outMats;
  std::vector<GpuMat> planes, outs;
  for (int i = 0; i < 3; ++i) {
    planeMats.emplace_back(channels[i]);
    outMats.emplace_back(80, 160, CV_8UC1);
  }
  for (int i = 0; i < 3; ++i) {
    planes.push_back(planeMats[i].toGpuMat());
    outs.push_back(outMats[i].toGpuMat());
  }
  ASSERT_EQ(b.blendImage(planes, outs), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_LE(cv::norm(outMats[i].download(), blended[i], cv::NORM_INF), 1.0) << "plane " << i;
  // A shared map handed over for the stabiliser is converted in place.
  cv::Mat host = b.lensMaps.clone();
  rir::CUMat shared(host);
  b.setMapsUnfolded(0);
  b.setFisheye2SphereMapForSteadix(shared.toGpuMat());
  cv::Mat expected = host.clone();
  for (int y = 0; y < expected.rows; ++y)
    for (int x = 0; x < expected.cols; ++x) {
      cv::Vec2f& e = expected.at<cv::Vec2f>(y, x);
      const rules::Vec2 v = rules::sideBySideAt(rules::Vec2{e[0], e[1]}, y, expected.rows);
      e = cv::Vec2f(v.x, v.y);
    }
  EXPECT_EQ(cv::norm(shared.download(), expected, cv::NORM_INF), 0);
  // With the CUDA blender flag off, init uploads no coverage index.
  b.setCudaAsBlenderFlag(0);
  b.init(smallOffset());
  EXPECT_EQ(b.blendImage(in.toGpuMat(), o), -1);
}

}  // namespace
