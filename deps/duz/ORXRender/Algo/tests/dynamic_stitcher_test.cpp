// The dynamic stitcher over synthcam's 1920 x 960 frames as media samples in
// frame texture data: its maps against a seamless blender set up the same
// way by the test, the blender choice, the per-frame rules (cache, source
// time jumps), Steadix switching and the refusals, synchronously and on the
// worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Algo/CvUtil.h"
#include "Algo/DynamicStitcher.h"
#include "Media/FrameTextureData.h"
#include "SeamlessBlender/AsyncMapUpdater.h"
#include "SeamlessBlender/SeamlessBlender.h"
#include "Source/tests/log_lines.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"
#include "Stabilization/tests/stabilizer_fixtures.h"
#include "Util/TextureUtils.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "rir/gpu_availability.h"
#include "synthcam/synth_camera.h"
#include "maps/map_row_transform.h"
#include "steadix/fisheye_model.h"
#include "steadix/quaternion.h"
#include "steadix/steadixBase.h"
#include "steadix/steadixPro.h"
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace orxrender {
namespace {

using orxrender_test::LogLines;
using orxrender_test::Only;

constexpr char kOffset[] =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
constexpr int kMapW = 960;
constexpr int kMapH = 480;
constexpr double kBlendAngle = 0.10471999645233154;  // 6 degrees

cv::Mat& synthScene() {
  static cv::Mat scene;
  return scene;
}

const cv::Mat& synthFrame(int f = 0) {
  static std::vector<cv::Mat> frames;
  if (frames.empty()) {
    synthcam::Options o;
    o.offset = kOffset;
    o.frames = 3;
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    EXPECT_TRUE(cam) << error;
    for (int i = 0; i < 3; i++) frames.push_back(cam->RenderFrame(i));
    synthScene() = cam->Scene().clone();
  }
  return frames.at(f);
}

// The BGR picture as a decoded frame of a pixel format.
std::shared_ptr<AVFrame> frameOf(const cv::Mat& bgr, AVPixelFormat format) {
  const int w = bgr.cols, h = bgr.rows;
  std::shared_ptr<AVFrame> f = cor::NewVideoFrame(w, h, format, 32);
  EXPECT_TRUE(f);
  if (format == AV_PIX_FMT_RGBA || format == AV_PIX_FMT_RGB24) {
    cv::Mat packed;
    cv::cvtColor(bgr, packed, format == AV_PIX_FMT_RGBA ? cv::COLOR_BGR2RGBA : cv::COLOR_BGR2RGB);
    for (int r = 0; r < h; r++) std::memcpy(f->data[0] + r * f->linesize[0], packed.ptr(r), packed.cols * packed.elemSize());
    return f;
  }
  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  const uint8_t* y = i420.ptr();
  const uint8_t* u = y + w * h;
  const uint8_t* v = u + (w / 2) * (h / 2);
  for (int r = 0; r < h; r++) std::memcpy(f->data[0] + r * f->linesize[0], y + r * w, w);
  for (int r = 0; r < h / 2; r++) {
    if (format == AV_PIX_FMT_NV12) {
      uint8_t* row = f->data[1] + r * f->linesize[1];
      for (int c = 0; c < w / 2; c++) {
        row[2 * c] = u[r * (w / 2) + c];
        row[2 * c + 1] = v[r * (w / 2) + c];
      }
    } else {
      std::memcpy(f->data[1] + r * f->linesize[1], u + r * (w / 2), w / 2);
      std::memcpy(f->data[2] + r * f->linesize[2], v + r * (w / 2), w / 2);
    }
  }
  return f;
}

// Plane 0 of a frame, packed.
cv::Mat lumaOf(const AVFrame& f) {
  cv::Mat y(f.height, f.width, CV_8UC1);
  for (int r = 0; r < y.rows; r++) std::memcpy(y.ptr(r), f.data[0] + r * f.linesize[0], y.cols);
  return y;
}

std::shared_ptr<cor::MediaSample> sampleOf(const std::shared_ptr<AVFrame>& frame, double srcTime, int clip = 1,
                                           int serial = 0) {
  auto s = cor::NewMediaSampleWithFrame(frame);
  s->GetMeta()->clipIndex = clip;
  s->GetMeta()->serialId = serial;
  s->GetMeta()->srcTime = srcTime;
  return s;
}

FrameTextureData texturesOf(const std::vector<std::shared_ptr<cor::MediaSample>>& samples) {
  std::vector<TextureData> entries;
  for (const auto& s : samples) entries.push_back(TextureData{nullptr, s, 0});
  return FrameTextureData(entries);
}

// The blender the stitcher should build, set up by hand.
std::unique_ptr<cor::SeamlessBlender> handBlender(int type, int lensW, int lensH, bool split, bool shifted = false) {
  auto b = std::make_unique<cor::SeamlessBlender>(type, 0);
  if (split) b->setSplitInput(1);
  b->setSeamMode(4);
  b->setBeltScaleLevel(0);
  // The blend angle in degrees over 16: 6 degrees give 0.375 (to float
  // precision of the radian value).
  const float ratio = static_cast<float>(kBlendAngle * 57.29577951308232 * 0.0625);
  EXPECT_NEAR(ratio, 0.375f, 1e-5f);
  b->setBlendWidthScale(ratio);
  b->setPanoramaSize(kMapW, kMapH);
  b->setLensImageSize(lensW, lensH);
  if (shifted) {
    b->setShiftedBeltRange(true);
    b->setSmallestBlendAngle(0.0f);
  } else {
    b->setSmallestBlendAngle(1.0f);
  }
  b->setBeltImgAccuracyLevel(0);
  b->setDroneFlag(0);
  EXPECT_EQ(b->init(kOffset), 0);
  EXPECT_EQ(b->initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7), 0);
  return b;
}

bool sameBytes(const ImageCPUData& record, const void* bytes, size_t size) {
  return size_t(record.DataSize()) == size && std::memcmp(record.Data().Data(), bytes, size) == 0;
}

size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

TEST(DynamicStitcher, SynchronousMapsEqualTheBlendersAfterTheSameSetUp) {
  const cv::Mat& bgr = synthFrame();
  const AVPixelFormat formats[] = {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_RGBA,
                                   AV_PIX_FMT_RGB24};
  for (const AVPixelFormat format : formats) {
    SCOPED_TRACE(av_get_pix_fmt_name(format));
    DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
    const auto frame = frameOf(bgr, format);
    StitchInfo out;
    ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 40)}), 40, out));
    const bool packed = format == AV_PIX_FMT_RGBA || format == AV_PIX_FMT_RGB24;
    EXPECT_EQ(stitcher.GetBlenderType(), packed ? 0 : 4);
    // The same frame through a blender of the test's own set-up.
    auto b = handBlender(packed ? 0 : 4, bgr.cols, bgr.rows, false);
    if (packed) {
      cv::Mat back;
      cv::Mat rgb(bgr.rows, bgr.cols, format == AV_PIX_FMT_RGBA ? CV_8UC4 : CV_8UC3);
      for (int r = 0; r < rgb.rows; r++) std::memcpy(rgb.ptr(r), frame->data[0] + r * frame->linesize[0], rgb.cols * rgb.elemSize());
      cv::cvtColor(rgb, back, format == AV_PIX_FMT_RGBA ? cv::COLOR_RGBA2BGR : cv::COLOR_RGB2BGR);
      b->setFrame(back);
    } else {
      b->setFrame(lumaOf(*frame));
    }
    cv::Mat left, right;
    b->getLeftMap(left, 0);
    b->getRightMap(right, 0);
    std::vector<cv::Mat> alphas;
    b->getLeftTemplateAlpha(alphas, 0);
    const cv::Mat alpha = alphas.at(b->getAlphaIndex());
    ASSERT_EQ(left.size(), cv::Size(kMapW, kMapH));
    std::vector<float> merged(size_t(kMapW) * kMapH * 4);
    MergeUVMap(left, right, merged.data());
    ASSERT_TRUE(out.uvMap && out.alphaMap);
    EXPECT_EQ(out.uvMap->Width(), kMapW);
    EXPECT_EQ(out.uvMap->Height(), kMapH);
    EXPECT_EQ(out.uvMap->ColorFormat(), 17);
    EXPECT_EQ(out.uvMap->Extra(), 1);
    EXPECT_TRUE(sameBytes(*out.uvMap, merged.data(), merged.size() * 4));
    {
      const float* got = reinterpret_cast<const float*>(out.uvMap->Data().Data());
      size_t differ = 0;
      double worst = 0;
      for (size_t i = 0; i < merged.size(); i++) {
        if (got[i] != merged[i]) {
          differ++;
          worst = std::max(worst, double(std::abs(got[i] - merged[i])));
        }
      }
      EXPECT_EQ(differ, 0u) << "worst " << worst;
    }
    EXPECT_EQ(out.alphaMap->ColorFormat(), 16);
    EXPECT_EQ(out.alphaMap->Extra(), 2);
    const cv::Mat alphaCopy = alpha.clone();
    EXPECT_TRUE(sameBytes(*out.alphaMap, alphaCopy.data, alphaCopy.total() * 4))
        << out.alphaMap->Width() << "x" << out.alphaMap->Height() << " against " << alphaCopy.cols << "x"
        << alphaCopy.rows << ", index " << b->getAlphaIndex() << " of " << alphas.size() << ", difference "
        << cv::norm(cv::Mat(out.alphaMap->Height(), out.alphaMap->Width(), CV_32FC1,
                            const_cast<uint8_t*>(out.alphaMap->Data().Data())),
                    alphaCopy, cv::NORM_INF);

    // Through the maps: each lens remapped and blended by the alpha gives a
    // panorama; the two lens pictures agree in the blend zone.
    std::vector<cv::Mat> lc, rc;
    cv::split(left, lc);
    cv::split(right, rc);
    cv::Mat leftPano, rightPano;
    cv::remap(bgr, leftPano, lc[0] * float(bgr.cols - 1), lc[1] * float(bgr.rows - 1), cv::INTER_LINEAR);
    cv::remap(bgr, rightPano, rc[0] * float(bgr.cols - 1), rc[1] * float(bgr.rows - 1), cv::INTER_LINEAR);
    cv::Mat zone = (alpha > 0.05f) & (alpha < 0.95f);
    EXPECT_GT(cv::countNonZero(zone), 0);
    cv::Mat l8, r8;
    leftPano.copyTo(l8, zone);
    rightPano.copyTo(r8, zone);
    EXPECT_GT(cv::PSNR(l8, r8), 24.0) << "the lenses agree where they blend";
    // Blended by the alpha (the left lens's weight), the panorama is
    // synthcam's scene: panorama pixel (i, j) looks along longitude
    // 2 pi - 2 pi j / W and colatitude pi i / (H - 1).
    cv::Mat blended(kMapH, kMapW, CV_8UC3), truth(kMapH, kMapW, CV_8UC3);
    cv::Mat sceneX(kMapH, kMapW, CV_32FC1), sceneY(kMapH, kMapW, CV_32FC1);
    const cv::Mat& scene = synthScene();
    for (int i = 0; i < kMapH; i++) {
      for (int j = 0; j < kMapW; j++) {
        const float w = alpha.at<float>(i, j);
        const cv::Vec3b l = leftPano.at<cv::Vec3b>(i, j), r = rightPano.at<cv::Vec3b>(i, j);
        for (int k = 0; k < 3; k++) blended.at<cv::Vec3b>(i, j)[k] = cv::saturate_cast<uint8_t>(w * l[k] + (1 - w) * r[k]);
        sceneX.at<float>(i, j) = float(j) * scene.cols / kMapW;
        sceneY.at<float>(i, j) = float(i) * (scene.rows - 1) / (kMapH - 1);
      }
    }
    cv::remap(scene, truth, sceneX, sceneY, cv::INTER_LINEAR, cv::BORDER_WRAP);
    const double psnr = cv::PSNR(blended, truth);
    // 24.8 dB here: the two resamplings (scene to lens picture, lens picture
    // to panorama) of a finely textured scene; a panorama off by a pixel
    // or turned gives far less.
    EXPECT_GT(psnr, 22.0) << "the stitched panorama is synthcam's scene";
  }
}

TEST(DynamicStitcher, TwoLensFilesGiveTheMergedLayout) {
  // Each lens in its own 960 x 960 picture.
  const cv::Mat& bgr = synthFrame();
  const cv::Mat leftLens = bgr(cv::Rect(0, 0, 960, 960)).clone(), rightLens = bgr(cv::Rect(960, 0, 960, 960)).clone();
  DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
  StitchInfo out;
  ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frameOf(leftLens, AV_PIX_FMT_NV12), 0),
                                          sampleOf(frameOf(rightLens, AV_PIX_FMT_NV12), 0)}),
                              0, out));
  ASSERT_TRUE(out.uvMap);
  const float* uv = reinterpret_cast<const float*>(out.uvMap->Data().Data());
  double leftMax = 0, rightMin = 1;
  for (size_t i = 0; i < size_t(kMapW) * kMapH; i++) {
    if (uv[4 * i] > 0) leftMax = std::max(leftMax, double(uv[4 * i]));
    if (uv[4 * i + 2] > 0) rightMin = std::min(rightMin, double(uv[4 * i + 2]));
  }
  EXPECT_LE(leftMax, 0.5) << "the left lens in the left half";
  EXPECT_GE(rightMin, 0.5) << "the right lens in the right half";
}

TEST(DynamicStitcher, BlenderChoiceAndRebuilds) {
  const cv::Mat& bgr = synthFrame();
  StitchInfo out;
  {
    // Template type: blender type 4 whatever the frames, and no async.
    DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
    stitcher.SetDynamicStitchType(3);
    stitcher.SetAsync(true);
    LogLines log;
    EXPECT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_RGBA), 0)}), 0, out));
    EXPECT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_NV12), 40)}), 40, out));
    const auto lines = log.Take();
    EXPECT_EQ(stitcher.GetBlenderType(), 4);
    EXPECT_EQ(countPrefix(lines, "I use sync stitch for template stitch type"), 1u);
    EXPECT_EQ(countPrefix(lines, "I re-init blender"), 0u);
  }
  {
    // nv12 then yuv420p: one rebuild; a steady stream none.
    DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
    LogLines log;
    EXPECT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_NV12), 0)}), 0, out));
    EXPECT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_NV12), 40)}), 40, out));
    EXPECT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_YUV420P), 80)}), 80, out));
    EXPECT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_YUV420P), 120)}), 120, out));
    const auto lines = log.Take();
    EXPECT_EQ(countPrefix(lines, "I re-init blender"), 1u);
    EXPECT_EQ(countPrefix(lines, "I blender type: 4"), 2u);
    EXPECT_EQ(countPrefix(lines, "I use sync stitch mode"), 1u);
  }
  {
    // Refused formats, with their V lines; the output stays as it was.
    DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
    StitchInfo untouched;
    LogLines log;
    EXPECT_FALSE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_YUV444P), 0)}), 0, untouched));
    auto hw = cor::NewAVFrame();
    hw->format = AV_PIX_FMT_VAAPI;
    hw->width = 1920;
    hw->height = 960;
    EXPECT_FALSE(stitcher.Stitch(texturesOf({sampleOf(hw, 40)}), 40, untouched));
    EXPECT_FALSE(stitcher.Stitch(FrameTextureData(), 80, untouched));
    const auto lines = log.Take();
    EXPECT_EQ(countPrefix(lines, "V hwframe have software format not support: yuv444p"), 1u);
    EXPECT_EQ(countPrefix(lines, "V hwframe format not support: vaapi"), 1u);
    EXPECT_EQ(countPrefix(lines, "V empty frame list"), 1u);
    EXPECT_FALSE(untouched.uvMap);
  }
}

TEST(DynamicStitcher, OpenCLOnPoclTakesTheSvmBlender) {
  if (!rir::isOpencl2Avaliable()) GTEST_SKIP() << "no OpenCL 2 device (PoCL) here";
  const cv::Mat& bgr = synthFrame();
  DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 2);
  StitchInfo out;
  stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_NV12), 0)}), 0, out);
  EXPECT_EQ(stitcher.GetBlenderType(), 17);
  // Packed RGB stays on the CPU.
  DynamicStitcher rgb(kOffset, kMapW, kMapH, kBlendAngle, 2);
  rgb.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_RGB24), 0)}), 0, out);
  EXPECT_EQ(rgb.GetBlenderType(), 0);
}

TEST(DynamicStitcher, RepeatedFramesAndSourceTimeJumps) {
  const cv::Mat& bgr = synthFrame();
  const auto frame = frameOf(bgr, AV_PIX_FMT_NV12);
  DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
  StitchInfo first, again;
  ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 1000)}), 1000, first));
  // The same frame identity: the cached maps, the very same records.
  ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 1000.0005)}), 1000, again));
  EXPECT_EQ(again.uvMap, first.uvMap);
  EXPECT_EQ(again.alphaMap, first.alphaMap);
  // Another serial is another frame.
  ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 1000, 1, 7)}), 1000, again));
  EXPECT_NE(again.uvMap, first.uvMap);
  LogLines log;
  StitchInfo out;
  EXPECT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 3000)}), 3000, out));   // 2000 ms: kept
  EXPECT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 5001)}), 5001, out));   // 2001 ms: reset
  EXPECT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 2000)}), 2000, out));   // back 3001 ms: reset
  const auto warnings = Only(log.Take(), 'W');
  ASSERT_EQ(warnings.size(), 2u) << testing::PrintToString(warnings);
  EXPECT_EQ(warnings[0], "W frame not continious, reset stitcher, previous frame src time: 3000ms, current: 5001");
}

TEST(DynamicStitcher, APhotoOfTwoSamplesIsStitchedAsVideo) {
  const cv::Mat& bgr = synthFrame();
  const cv::Mat leftLens = bgr(cv::Rect(0, 0, 960, 960)).clone(), rightLens = bgr(cv::Rect(960, 0, 960, 960)).clone();
  DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
  stitcher.SetDynamicStitchType(1);
  StitchInfo out;
  LogLines log;
  for (double t : {0.0, 5000.0}) {
    EXPECT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frameOf(leftLens, AV_PIX_FMT_NV12), t),
                                            sampleOf(frameOf(rightLens, AV_PIX_FMT_NV12), t)}),
                                t, out));
  }
  // The video rule of source times applies.
  EXPECT_EQ(Only(log.Take(), 'W').size(), 1u);
}

TEST(DynamicStitcher, ColourAdjustMapIsCachedPerSize) {
  const cv::Mat& bgr = synthFrame();
  DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
  StitchInfo out;
  ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_NV12), 0)}), 0, out));
  const auto map = stitcher.GetColorAdjustMap(480, 240);
  ASSERT_TRUE(map);
  EXPECT_EQ(stitcher.GetColorAdjustMap(480, 240), map);
  EXPECT_EQ(map->ColorFormat(), 16);
  EXPECT_EQ(map->Extra(), 0);
  auto b = handBlender(4, bgr.cols, bgr.rows, false);
  cv::Mat gain;
  b->calcFisheyeColorAdjustMap(gain, 480, 240);
  ASSERT_EQ(gain.type(), CV_32FC1);
  EXPECT_TRUE(sameBytes(*map, gain.clone().data, gain.total() * 4));
  const auto other = stitcher.GetColorAdjustMap(240, 120);
  ASSERT_TRUE(other);
  EXPECT_NE(other, map);
  EXPECT_EQ(other->Width(), 240);
}

std::shared_ptr<SequenceStabilizer> turningStabilizer() {
  auto s = std::make_shared<SequenceStabilizer>(orxrender_test::Gyro(orxrender_test::TurningRecords(2000)), 0, 10, 0);
  EXPECT_TRUE(s->LoadData());
  return s;
}

// The turning fixture's gyro clock: its first frame is stamped 1000 ms on the
// record's clock, and it has no gyro delay, so the frame at source time s was
// taken at 1000 + s ms of the record.
constexpr double kFixtureFirstFrameMs = 1000.0;
double recordSecondsOf(double sourceTime) { return (kFixtureFirstFrameMs + sourceTime) / 1000.0; }

// The Steadix map of both lenses (lens 0 above lens 1) of a frame, computed
// by a Steadix renderer of the test's own: the conjugate orientation at the
// frame's time on the record's clock (seconds).
cv::Mat steadixMapOf(SequenceStabilizer& stabiliser, double recordSeconds) {
  SequenceStabilizer* stabilizer = &stabiliser;
  const double t = recordSeconds;
  const steadix::Quatf q = steadix::GetQuaternionAt(*stabilizer->GetGyroStabilizer(), t);
  const steadix::Quatf base{0, 0, 0, -1};
  const steadix::Quatf o = steadix::QuatMul(base, q);
  // The base on the left, then w negated: the conjugate of q.
  const steadix::Quatf ow{o.x, o.y, o.z, -o.w};
  EXPECT_NEAR(ow.x, -q.x, 1e-6);
  EXPECT_NEAR(ow.w, q.w, 1e-6);
  std::vector<std::shared_ptr<steadix::FisheyeModel>> models;
  steadix::ParseFisheyeModels(kOffset, models);
  EXPECT_EQ(models.size(), 2u);
  if (models.size() != 2) return cv::Mat();
  models[1]->halfTurn = 1;
  auto render = steadix::CreateRenderPro(2, 1);
  const float axes[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  render->InitLenses(models, axes, 256, 0.95f);
  render->SetSharedResource(stabilizer->GetGyroStabilizer());
  cv::Mat expected(2 * kMapH, kMapW, CV_32FC2);
  for (int lens = 0; lens < 2; lens++) {
    cv::Mat rows = expected.rowRange(lens * kMapH, (lens + 1) * kMapH);
    render->ComputeMaps(rows, &ow.x, &base.x, lens, t, stabilizer->GetSweepTimeMs() / 1000.0, true);
  }
  return expected;
}

// Away from the blend zone the UV map of a frame is the Steadix map of the
// frame's gyro time with the conjugate orientation, in the side-by-side
// layout (within float rounding of the two side-by-side conversions, the
// blender's own and the map-row transform: 1e-5 of the lens picture).
bool matchesSteadixAwayFromTheSeam(const StitchInfo& out, SequenceStabilizer& stabiliser, double sourceTime,
                                   std::string& counts) {
  cv::Mat expected = steadixMapOf(stabiliser, recordSecondsOf(sourceTime));
  if (expected.empty()) return false;
  cor::parallelTransformMapRows(expected, 4);
  const float* uv = reinterpret_cast<const float*>(out.uvMap->Data().Data());
  const float* a = reinterpret_cast<const float*>(out.alphaMap->Data().Data());
  size_t compared = 0;
  double worst = 0;
  for (int r = 0; r < kMapH; r++) {
    for (int c = 0; c < kMapW; c++) {
      const size_t i = size_t(r) * kMapW + c;
      // Well inside the left lens's part: no alpha below 1 within 60 columns
      // (the flow's belt reaches beyond the blend).
      bool inside = true;
      for (int d = -60; d <= 60 && inside; d += 4) inside = a[size_t(r) * kMapW + (c + d + kMapW) % kMapW] == 1.0f;
      if (!inside) continue;
      compared++;
      const cv::Vec2f e = expected.at<cv::Vec2f>(r, c);
      worst = std::max({worst, double(std::abs(uv[4 * i] - e[0])), double(std::abs(uv[4 * i + 1] - e[1]))});
    }
  }
  counts = std::to_string(compared) + " compared, worst " + std::to_string(worst);
  return compared > 100000 && worst < 1e-5;
}

TEST(DynamicStitcher, SteadixSwitchesWithTheVertexFlagAndTheStabiliser) {
  const cv::Mat& bgr = synthFrame();
  const auto frame = frameOf(bgr, AV_PIX_FMT_NV12);
  DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
  const auto stabilizer = turningStabilizer();
  ASSERT_TRUE(stabilizer->GetGyroStabilizer());
  StitchInfo out;
  LogLines log;
  stitcher.SetStabilizer(stabilizer);
  stitcher.SetDynamicVertex(true);
  ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 1000)}), 1000, out));
  EXPECT_TRUE(stitcher.IsSteadixOn());
  EXPECT_EQ(stitcher.GetSteadixPlatform(), 1);
  std::string counts;
  const bool steadixMapUsed = matchesSteadixAwayFromTheSeam(out, *stabilizer, 1000, counts);
  stitcher.SetDynamicVertex(false);
  ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 1040)}), 1040, out));
  EXPECT_FALSE(stitcher.IsSteadixOn());
  stitcher.SetDynamicVertex(true);
  ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 1080)}), 1080, out));
  EXPECT_TRUE(stitcher.IsSteadixOn());
  // A stabiliser of another kind: off, and said on every frame.
  const auto single = std::make_shared<SingleGyroStabilizer>(RawGyroItem{}, nullptr, kOffset);
  stitcher.SetStabilizer(single);
  stitcher.SetStabilizer(single);
  ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 1120)}), 1120, out));
  EXPECT_FALSE(stitcher.IsSteadixOn());
  const auto lines = log.Take();
  EXPECT_TRUE(steadixMapUsed) << counts << " " << testing::PrintToString(lines);
  EXPECT_EQ(countPrefix(lines, "I steadix ON"), 2u);
  EXPECT_EQ(countPrefix(lines, "I steadix turn to OFF"), 2u);
  EXPECT_EQ(countPrefix(lines, "I steadix platform type: 1"), 2u);
  EXPECT_EQ(countPrefix(lines, "V Not sequence stabilizer, steadix will disable"), 2u);
}

// With a read-out (a rolling shutter) the Steadix map turns each row by the
// gyro over the frame's read-out, so the time it is asked at matters: it is
// the frame's time on the gyro record's clock. Frames of the first second sit
// before the record's start on the media time line (the record starts at the
// first frame's stamp), where a lookup holds still and the rows go unturned.
TEST(DynamicStitcher, TheRollingShutterMapReadsTheGyroAtTheFramesTimeOnTheRecordsClock) {
  const cv::Mat& bgr = synthFrame();
  const auto frame = frameOf(bgr, AV_PIX_FMT_NV12);
  const auto stabilizer = turningStabilizer();
  ASSERT_EQ(stabilizer->GetGyroTimestamp(0.0), 0.0) << "the fixture has no gyro delay";
  stabilizer->SetSweepTimeMs(23.51f);
  for (const bool async : {false, true}) {
    DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
    stitcher.SetAsync(async);
    stitcher.SetStabilizer(stabilizer);
    stitcher.SetDynamicVertex(true);
    for (const double sourceTime : {200.0, 2500.0}) {
      SCOPED_TRACE(testing::Message() << (async ? "asynchronous" : "synchronous") << ", frame at " << sourceTime << " ms");
      StitchInfo out;
      ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, sourceTime)}), sourceTime, out));
      std::string counts;
      EXPECT_TRUE(matchesSteadixAwayFromTheSeam(out, *stabilizer, sourceTime, counts)) << counts;
    }
  }
  // The read-out shows in the map: the frame's rows turned against the same
  // frame read out at once, by more than a tenth of a lens pixel.
  const cv::Mat swept = steadixMapOf(*stabilizer, recordSecondsOf(200));
  stabilizer->SetSweepTimeMs(0.0f);
  const cv::Mat atOnce = steadixMapOf(*stabilizer, recordSecondsOf(200));
  ASSERT_FALSE(swept.empty() || atOnce.empty());
  double apart = 0;
  for (int r = 0; r < swept.rows; r++)
    for (int c = 0; c < swept.cols; c++) apart = std::max(apart, cv::norm(swept.at<cv::Vec2f>(r, c) - atOnce.at<cv::Vec2f>(r, c)));
  EXPECT_GT(apart * bgr.cols / 2, 0.1) << "largest move " << apart;
}

TEST(DynamicStitcher, AnOffsetOfNoTwoLensesLeavesSteadixOffWithOneLine) {
  const cv::Mat& bgr = synthFrame();
  const auto frame = frameOf(bgr, AV_PIX_FMT_NV12);
  for (const std::string& offset : {std::string(""), std::string("1_480.000_480.000_480.000_0.000_0.000_0.000_1920_960_528")}) {
    SCOPED_TRACE(offset);
    // Asynchronous: the render thread switches Steadix before the worker
    // meets the blender (which refuses this offset too).
    DynamicStitcher stitcher(offset, kMapW, kMapH, kBlendAngle, 0);
    stitcher.SetAsync(true);
    stitcher.SetStabilizer(turningStabilizer());
    stitcher.SetDynamicVertex(true);
    StitchInfo out;
    LogLines log;
    for (double t : {1000.0, 1040.0}) stitcher.Stitch(texturesOf({sampleOf(frame, t)}), t, out);
    EXPECT_FALSE(stitcher.IsSteadixOn());
    const auto lines = log.Take();
    EXPECT_EQ(countPrefix(lines, "E steadix stays off: the lens offset"), 1u) << testing::PrintToString(Only(lines, 'E'));
    EXPECT_EQ(countPrefix(lines, "I steadix ON"), 0u);
  }
}

TEST(DynamicStitcher, ABlenderThatDoesNotSetUpRefusesItsFormatOnce) {
  // An offset the blender cannot use: the computation is refused with one E
  // line per frame format, never stitched with an unready blender.
  const cv::Mat& bgr = synthFrame();
  DynamicStitcher stitcher("2_not_an_offset", kMapW, kMapH, kBlendAngle, 0);
  StitchInfo out;
  LogLines log;
  EXPECT_FALSE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_NV12), 0)}), 0, out));
  EXPECT_FALSE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_NV12), 40)}), 40, out));
  EXPECT_FALSE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_RGBA), 80)}), 80, out));
  EXPECT_FALSE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_RGBA), 120)}), 120, out));
  const auto errors = Only(log.Take(), 'E');
  EXPECT_EQ(countPrefix(errors, "E blender type 4 for nv12"), 1u) << testing::PrintToString(errors);
  EXPECT_EQ(countPrefix(errors, "E blender type 0 for rgba"), 1u) << testing::PrintToString(errors);
  EXPECT_FALSE(out.uvMap);
}

TEST(DynamicStitcher, AsynchronousModeMatchesTheSynchronousMaps) {
  const cv::Mat& bgr = synthFrame();
  const auto frame = frameOf(bgr, AV_PIX_FMT_NV12);
  DynamicStitcher sync(kOffset, kMapW, kMapH, kBlendAngle, 0);
  DynamicStitcher async(kOffset, kMapW, kMapH, kBlendAngle, 0);
  async.SetAsync(true);
  StitchInfo a, b;
  LogLines log;
  // The first call blocks until the worker's first result.
  ASSERT_TRUE(async.Stitch(texturesOf({sampleOf(frame, 0)}), 0, a));
  ASSERT_TRUE(sync.Stitch(texturesOf({sampleOf(frame, 0)}), 0, b));
  EXPECT_EQ(countPrefix(log.Take(), "I use async stitch mode"), 1u);
  ASSERT_TRUE(a.uvMap && b.uvMap);
  EXPECT_TRUE(sameBytes(*a.uvMap, b.uvMap->Data().Data(), size_t(b.uvMap->DataSize())));
  EXPECT_TRUE(sameBytes(*a.alphaMap, b.alphaMap->Data().Data(), size_t(b.alphaMap->DataSize())));
  // The colour map comes from the worker's blender.
  const auto map = async.GetColorAdjustMap(240, 120);
  ASSERT_TRUE(map);
  EXPECT_EQ(async.GetColorAdjustMap(240, 120), map);
}

TEST(DynamicStitcher, AsynchronousStabilisedFramesFollowEveryFrame) {
  const cv::Mat& bgr = synthFrame();
  const auto frame = frameOf(bgr, AV_PIX_FMT_NV12);
  DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
  stitcher.SetAsync(true);
  stitcher.SetAsyncInterval(3);
  stitcher.SetDynamicVertex(true);
  const auto stabilizer = turningStabilizer();
  stitcher.SetStabilizer(stabilizer);
  // Interval 3: frames 0 and 3 go to the worker; every frame gets its own
  // stabilised maps with the newest flows applied on this thread.
  for (int i = 0; i < 6; i++) {
    StitchInfo out;
    const double t = 1000 + 40 * i;
    ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, t)}), t, out)) << i;
    std::string counts;
    EXPECT_TRUE(matchesSteadixAwayFromTheSeam(out, *stabilizer, t, counts)) << i << ": " << counts;
  }
  // Steadix off while the newest result carries only flows: no maps (the
  // textures are kept) until a result with finished maps arrives. (How many
  // frames are refused depends on the worker: it may finish its next frame
  // before the first call looks.)
  stitcher.SetDynamicVertex(false);
  StitchInfo out;
  int i = 6;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 60));
  for (; std::chrono::steady_clock::now() < deadline; i++) {
    const double t = 1000 + 40 * i;
    StitchInfo attempt;
    if (stitcher.Stitch(texturesOf({sampleOf(frame, t)}), t, attempt)) {
      out = attempt;
      break;
    }
    EXPECT_FALSE(attempt.uvMap) << "a refused frame came with maps";
    std::this_thread::yield();
  }
  ASSERT_TRUE(out.uvMap) << "finished maps arrived";
  EXPECT_FALSE(stitcher.IsSteadixOn());
}

// Many frames on the worker with colour-map requests and Steadix switched
// on and off from the render thread (run under -DSANITIZE=thread too).
TEST(DynamicStitcher, ManyAsynchronousFramesWithColourMapsAndSteadixToggles) {
  const cv::Mat& bgr = synthFrame();
  const auto frame = frameOf(bgr, AV_PIX_FMT_NV12);
  DynamicStitcher stitcher(kOffset, 240, 120, kBlendAngle, 0);
  stitcher.SetAsync(true);
  const auto stabilizer = turningStabilizer();
  int stitched = 0;
  for (int i = 0; i < 300; i++) {
    stitcher.SetStabilizer(i % 50 < 25 ? std::shared_ptr<Stabilizer>(stabilizer) : nullptr);
    stitcher.SetDynamicVertex(i % 20 < 15);
    StitchInfo out;
    const double t = 1000 + 33.3 * i;
    if (stitcher.Stitch(texturesOf({sampleOf(frame, t)}), t, out)) {
      stitched++;
      ASSERT_TRUE(out.uvMap && out.alphaMap);
      EXPECT_EQ(out.uvMap->Width(), 240);
    }
    if (i % 30 == 7) {
      const auto map = stitcher.GetColorAdjustMap(64 + i % 2, 32);
      ASSERT_TRUE(map);
      EXPECT_EQ(map->Width(), 64 + i % 2);
    }
  }
  EXPECT_GT(stitched, 50);
}

TEST(DynamicStitcher, TheShiftedBeltAndTwoLensFilesReachTheBlender) {
  const cv::Mat& bgr = synthFrame();
  struct Case {
    bool shifted, split;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string(c.shifted ? "shifted belt" : "") + (c.split ? "two lens files" : ""));
    DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
    stitcher.SetShiftedBelt(c.shifted);
    std::vector<std::shared_ptr<cor::MediaSample>> samples;
    std::vector<cv::Mat> lumas;
    const std::vector<cv::Mat> pictures =
        c.split ? std::vector<cv::Mat>{bgr(cv::Rect(0, 0, 960, 960)).clone(), bgr(cv::Rect(960, 0, 960, 960)).clone()}
                : std::vector<cv::Mat>{bgr};
    for (const cv::Mat& p : pictures) {
      const auto f = frameOf(p, AV_PIX_FMT_NV12);
      samples.push_back(sampleOf(f, 0));
      lumas.push_back(lumaOf(*f));
    }
    StitchInfo out;
    ASSERT_TRUE(stitcher.Stitch(texturesOf(samples), 0, out));
    auto b = handBlender(4, pictures[0].cols, pictures[0].rows, c.split, c.shifted);
    if (c.split) {
      b->setFrame(lumas[0], lumas[1]);
    } else {
      b->setFrame(lumas[0]);
    }
    cv::Mat left, right;
    b->getLeftMap(left, 0);
    b->getRightMap(right, 0);
    if (c.split) {
      left = ConvertTo2FisheyeMergedMap(left, true);
      right = ConvertTo2FisheyeMergedMap(right, false);
    }
    std::vector<float> merged(size_t(kMapW) * kMapH * 4);
    MergeUVMap(left, right, merged.data());
    EXPECT_TRUE(sameBytes(*out.uvMap, merged.data(), merged.size() * 4));
  }
}

// The lens orientation Steadix uses: Ry(b + 90)·Rz(a)·Rx(c) of the offset's
// angles (a, b, c), times Rz(180) for the rear lens.
TEST(DynamicStitcher, TheLensOrientationOfTheSteadixModels) {
  std::vector<std::shared_ptr<steadix::FisheyeModel>> models;
  steadix::ParseFisheyeModels(
      "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_1.500_-2.000_181.000_1920_960_528", models);
  ASSERT_EQ(models.size(), 2u);
  const double k = 0.017453292;
  auto rx = [](double t) { return cv::Matx33d(1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)); };
  auto ry = [](double t) { return cv::Matx33d(std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)); };
  auto rz = [](double t) { return cv::Matx33d(std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1); };
  const steadix::FisheyeModel& m = *models[1];
  const double a = m.angles[0], b = m.angles[1], c = m.angles[2];
  EXPECT_FLOAT_EQ(a, 1.5f);
  EXPECT_FLOAT_EQ(b, -2.0f);
  EXPECT_FLOAT_EQ(c, 181.0f);
  for (const int half : {0, 1}) {
    models[1]->halfTurn = uint8_t(half);
    cv::Matx33d expected = ry((b + 90) * k) * rz(a * k) * rx(c * k);
    if (half) expected = expected * rz(3.1415927);
    const glm::mat4 got = m.RotateMatrix();
    for (int r = 0; r < 3; r++) {
      for (int col = 0; col < 3; col++) EXPECT_NEAR(got[col][r], expected(r, col), 1e-5) << r << "," << col << " " << half;
    }
  }
}

TEST(DynamicStitcher, AsynchronousIntervalAndInvalidResults) {
  const cv::Mat& bgr = synthFrame();
  const auto nv12 = frameOf(bgr, AV_PIX_FMT_NV12);
  {
    // Interval 3: the worker only ever sees frames 0, 3, 6, ... Each frame
    // jumps 3000 ms, so every frame the worker stitches after the first says
    // which it was.
    DynamicStitcher stitcher(kOffset, 240, 120, kBlendAngle, 0);
    stitcher.SetAsync(true);
    stitcher.SetAsyncInterval(3);
    LogLines log;
    for (int i = 0; i < 10; i++) {
      StitchInfo out;
      EXPECT_TRUE(stitcher.Stitch(texturesOf({sampleOf(nv12, 3000.0 * i)}), 3000.0 * i, out)) << i;
    }
    // The worker finishes what it holds before the stitcher goes.
    StitchInfo out;
    stitcher.GetColorAdjustMap(8, 8);
    const auto warnings = Only(log.Take(), 'W');
    EXPECT_FALSE(warnings.empty());
    for (const std::string& w : warnings) {
      const double current = std::stod(w.substr(w.rfind(' ') + 1));
      EXPECT_EQ(std::fmod(current, 9000.0), 0.0) << w;
    }
  }
  {
    // A refused frame makes the worker's result invalid: false until a
    // valid result replaces it.
    DynamicStitcher stitcher(kOffset, 240, 120, kBlendAngle, 0);
    stitcher.SetAsync(true);
    StitchInfo out;
    EXPECT_FALSE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_YUV444P), 0)}), 0, out));
    EXPECT_FALSE(out.uvMap);
    bool valid = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 60));
    for (int i = 1; !valid && std::chrono::steady_clock::now() < deadline; i++) {
      valid = stitcher.Stitch(texturesOf({sampleOf(nv12, 40.0 * i)}), 40.0 * i, out);
      if (!valid) std::this_thread::yield();
    }
    EXPECT_TRUE(valid);
    EXPECT_TRUE(out.uvMap);
  }
}

TEST(DynamicStitcher, CudaIsChosenOnlyWhereADeviceAnswers) {
  // CUDA asked for: without a device the NV12 frames stay on the CPU blender.
  const cv::Mat& bgr = synthFrame();
  DynamicStitcher stitcher(kOffset, 240, 120, kBlendAngle, 1);
  StitchInfo out;
  ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frameOf(bgr, AV_PIX_FMT_NV12), 0)}), 0, out));
  if (!CheckCudaAvailable()) {
    EXPECT_EQ(stitcher.GetBlenderType(), 4);
    GTEST_SKIP() << "no CUDA device here: the CUDA blender (type 5) and its CUDA-frame path are built but never run";
  }
}

TEST(DynamicStitcher, AsynchronousSteadixMapsAreTheUpdatersHalvesWithTheWorkersFlows) {
  const cv::Mat& bgr = synthFrame();
  const auto frame = frameOf(bgr, AV_PIX_FMT_NV12);
  const auto stabilizer = turningStabilizer();
  DynamicStitcher stitcher(kOffset, kMapW, kMapH, kBlendAngle, 0);
  stitcher.SetAsync(true);
  stitcher.SetStabilizer(stabilizer);
  stitcher.SetDynamicVertex(true);
  StitchInfo out;
  // The first call waits for the worker's flows of this very frame.
  ASSERT_TRUE(stitcher.Stitch(texturesOf({sampleOf(frame, 1000)}), 1000, out));
  // The same computation run directly: the blender's flows over the
  // frame's Steadix map, applied by a CPU map updater to the map's halves.
  const cv::Mat steadixMap = steadixMapOf(*stabilizer, recordSecondsOf(1000));
  auto b = handBlender(4, bgr.cols, bgr.rows, false);
  b->setFisheye2SphereMapForSteadix(steadixMap.clone());
  b->setFrame(lumaOf(*frame));
  cv::Mat leftFlow, rightFlow;
  b->getFlow(leftFlow, rightFlow);
  cor::AsyncMapUpdater updater(0);
  ASSERT_EQ(updater.init(*b), 0);
  cv::Mat halves = steadixMap.clone();
  cor::parallelTransformMapRows(halves, 4);
  cv::Mat left = halves.rowRange(0, kMapH), right = halves.rowRange(kMapH, 2 * kMapH);
  ASSERT_EQ(updater.setFlows(leftFlow.clone(), rightFlow.clone()), 0);
  ASSERT_EQ(updater.updateMaps(left, right), 0);
  std::vector<float> merged(size_t(kMapW) * kMapH * 4);
  MergeUVMap(left, right, merged.data());
  EXPECT_TRUE(sameBytes(*out.uvMap, merged.data(), merged.size() * 4));
}

}  // namespace
}  // namespace orxrender
