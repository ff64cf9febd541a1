// The Seekline subject tracker: the box's anchor point, the directions of
// the plane and sphere models, the look-at orientation, the frame
// conversion against ffmpeg's own RGBA of the same frames, and on GL (an X
// display; the cases skip without one) the offscreen pipeline on the live
// renderer's context and a tracking run over synthetic camera frames whose
// scene holds one textured figure while the camera turns, so that the
// figure moves through the view along a known path; with the vision
// tests' generated models and without model files.
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/imgproc.hpp>

#include "CameraModel/FisheyeImageModel.h"
#include "Core/private/qt/OryolWidget.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/RenderModelType.h"
#include "RenderModel/SphereRenderModel.h"
#include "RenderObject/SphericalRenderObject.h"
#include "Renderer/HybridRender.h"
#include "Renderer/OffscreenRender.h"
#include "Source/FisheyeResolve.h"
#include "Source/SequenceSource.h"
#include "Util/BaseCameraController.h"
#include "Util/ScreenSphere.h"
#include "atelier_testing/test_support.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "bva_test_models.h"
#include "farsight/tracker/abstract_analyzer.h"
#include "figure_scene.h"
#include "llog_testing/log_capture.h"
#include "project/rendering/seekline_tracker.h"
#include "seekline_clip.h"
#include "synthcam/synth_camera.h"
#include "utilities/frame_conversion.h"
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include "llog_testing/scratch_folder.h"
}

namespace atelier {
namespace {

using namespace seekline_testing;

constexpr int kWaitMs = 60000;  // hang guard only

double AngleDeg(const glm::dvec3& a, const glm::dvec3& b) {
  const double c = glm::dot(glm::normalize(a), glm::normalize(b));
  return std::acos(std::clamp(c, -1.0, 1.0)) / kDeg;
}

TEST(SeeklineTrackerGeometry, TheAnchorIsTheTopCentreOrAPersonsHead) {
  const struct {
    cv::Rect2d box;
    const char* label;
    glm::vec2 anchor;
  } kCases[] = {{{180, 100, 40, 120}, "person", {0.5f, 0.34f}},
                {{180, 100, 40, 120}, "unknown", {0.5f, 0.25f}},
                {{180, 100, 40, 120}, "car", {0.5f, 0.25f}},
                {{0, 0, 400, 400}, "person", {0.5f, 0.3f}}};
  for (const auto& c : kCases) {
    const glm::vec2 a = SeeklineTracker::AnchorPoint(c.box, c.label, 0.3f, 400, 400);
    EXPECT_NEAR(a.x, c.anchor.x, 1e-6) << c.label;
    EXPECT_NEAR(a.y, c.anchor.y, 1e-6) << c.label;
  }
}

// The plane model's picture is the whole sphere: (u, v) is the direction
// (-sin 2 pi u sin pi v, cos pi v, cos 2 pi u sin pi v).
TEST(SeeklineTrackerGeometry, ThePlaneModelsPointsAreEquirectangular) {
  orxrender::PlaneStitchingRenderModel plane(orxrender::RenderModelType(orxrender::RenderModelType::PLANE_EQUIRECTANGULAR));
  const glm::vec2 kPoints[] = {{0.5f, 0.5f}, {0.0f, 0.25f}, {0.25f, 0.5f}, {0.8f, 0.9f}, {0.125f, 0.0f}};
  for (const glm::vec2& p : kPoints) {
    glm::vec3 d;
    ASSERT_TRUE(plane.PointToDirection(p, d));
    const double u = p.x, v = p.y;
    EXPECT_NEAR(d.x, -std::sin(2 * kPi * u) * std::sin(kPi * v), 1e-5) << p.x << "," << p.y;
    EXPECT_NEAR(d.y, std::cos(kPi * v), 1e-5);
    EXPECT_NEAR(d.z, std::cos(2 * kPi * u) * std::sin(kPi * v), 1e-5);
  }
}

// The sphere model turns a point into the direction of the camera's
// screen-point ray: its view transform, field of view and aspect.
TEST(SeeklineTrackerGeometry, TheSphereModelsPointsAreTheCamerasRays) {
  const auto type = orxrender::RenderModelType::MakeSphereStitching(
      ZedeVazurozaRer::Func::ResolveFisheyeModel(synthcam::kDefaultOffset), true, orxrender::ImageLayout(), 0);
  orxrender::SphereRenderModel sphere(type);
  auto& view = *sphere.GetCameraController();
  view.SetYaw(float(30 * kDeg));
  view.SetPitch(float(-10 * kDeg));
  view.SetFov(float(75 * kDeg));
  view.SetDistance(0.0f);
  const glm::vec2 kPoints[] = {{0.5f, 0.5f}, {0.1f, 0.2f}, {0.9f, 0.7f}};
  for (const glm::vec2& p : kPoints) {
    glm::vec3 got, want;
    ASSERT_TRUE(sphere.PointToDirection(p, got));
    ASSERT_TRUE(orxrender::ScreenPointToViewDirection(p, want, view.GetViewTransform(), view.GetFov(),
                                                      view.GetAspect()));
    EXPECT_NEAR(glm::length(got - want), 0.0f, 1e-6f);
  }
  // The centre looks along the camera's yaw and pitch.
  glm::vec3 centre;
  ASSERT_TRUE(sphere.PointToDirection({0.5f, 0.5f}, centre));
  const glm::vec3 forward = glm::mat3(orientationFromDirection(centre)) * glm::vec3(0, 0, -1);
  EXPECT_NEAR(glm::length(forward - glm::normalize(centre)), 0.0f, 1e-5f);
  EXPECT_NEAR(std::atan2(-centre.x, -centre.z), 30 * kDeg, 1e-4);
  EXPECT_NEAR(std::asin(centre.y / glm::length(centre)), -10 * kDeg, 1e-4);
}

// The look-at rotation in its two written forms, and the stored
// orientation: the rotation itself as a quaternion.
TEST(SeeklineTrackerGeometry, TheOrientationLooksAtTheDirection) {
  const std::array<float, 4> ahead = SeeklineTracker::OrientationOf({0, 0, -1});
  EXPECT_EQ(ahead, (std::array<float, 4>{0, 0, 0, 1}));
  const glm::vec3 kDirections[] = {{0, 0, -1}, {1, 0, 0}, {0.3f, 0.4f, -0.866f}, {-0.5f, -0.2f, 0.84f},
                                   {0.1f, 0.95f, 0.2f}, {2.0f, -1.0f, 0.5f}};
  for (const glm::vec3& d : kDirections) {
    SCOPED_TRACE(d.x);
    const glm::mat4 m = orientationFromDirection(d);
    const float yaw = std::atan2(-d.x, -d.z), pitch = std::asin(d.y / glm::length(d));
    const glm::mat4 rotated = glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0, 1, 0)) *
                              glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1, 0, 0));
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const glm::mat4 columns(glm::vec4(cy, 0, -sy, 0), glm::vec4(sy * sp, cp, cy * sp, 0),
                            glm::vec4(sy * cp, -sp, cy * cp, 0), glm::vec4(0, 0, 0, 1));
    for (int c = 0; c < 4; c++) {
      for (int r = 0; r < 4; r++) {
        EXPECT_NEAR(m[c][r], rotated[c][r], 1e-6f) << c << r;
        EXPECT_NEAR(m[c][r], columns[c][r], 1e-6f) << c << r;
      }
    }
    // It turns the forward axis into the direction.
    EXPECT_NEAR(glm::length(glm::vec3(m * glm::vec4(0, 0, -1, 0)) - glm::normalize(d)), 0.0f, 1e-5f);
    const glm::quat q = glm::quat_cast(m);
    const std::array<float, 4> o = SeeklineTracker::OrientationOf(d);
    const float sign = (o[3] * q.w + o[0] * q.x + o[1] * q.y + o[2] * q.z) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(o[0], sign * q.x, 1e-5f);
    EXPECT_NEAR(o[1], sign * q.y, 1e-5f);
    EXPECT_NEAR(o[2], sign * q.z, 1e-5f);
    EXPECT_NEAR(o[3], sign * q.w, 1e-5f);
  }
}

// ---------------------------------------------------------------------------
// The frame conversion.

std::string ScratchDir() {
  static const std::string dir = [] {
    const std::string d = llog_testing::ScratchTempDir() + "seekline_tracker_" + std::to_string(::getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A frame of the format laid out from ffmpeg's packed raw bytes, with
// 32-byte aligned lines.
std::shared_ptr<AVFrame> FrameOfRaw(const std::vector<uint8_t>& raw, AVPixelFormat format, int w, int h) {
  std::shared_ptr<AVFrame> frame = cor::NewVideoFrame(w, h, format, 32);
  if (!frame) return nullptr;
  uint8_t* planes[4] = {};
  int lines[4] = {};
  if (av_image_fill_arrays(planes, lines, raw.data(), format, w, h, 1) < 0) return nullptr;
  if (size_t(av_image_get_buffer_size(format, w, h, 1)) != raw.size()) return nullptr;
  av_image_copy(frame->data, frame->linesize, const_cast<const uint8_t**>(planes), lines, format, w, h);
  return frame;
}

TEST(SeeklineFrameConversion, TheYuvFormatsEqualFfmpegsRgbaOfTheSameFrames) {
  const int w = 320, h = 240;
  const char* kFormats[] = {"yuv420p", "yuvj420p", "yuvj422p", "nv12", "nv21"};
  for (const char* name : kFormats) {
    SCOPED_TRACE(name);
    const std::string raw = ScratchDir() + "/" + name + ".raw", rgba = ScratchDir() + "/" + name + ".rgba";
    ASSERT_TRUE(testing::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=1", "-frames:v", "1",
                                    "-pix_fmt", name, "-f", "rawvideo", raw}));
    // The semi-planar frames go through their planar twin (a copy of the
    // samples), which ffmpeg converts without filtering the chroma, as
    // libyuv does.
    const std::string chain = std::string(name).rfind("nv", 0) == 0 ? "format=yuv420p,format=rgba" : "format=rgba";
    ASSERT_TRUE(testing::runFfmpeg(
        {"-f", "rawvideo", "-pix_fmt", name, "-s", "320x240", "-i", raw, "-vf", chain, "-f", "rawvideo", rgba}));
    const AVPixelFormat format = av_get_pix_fmt(name);
    const auto frame = FrameOfRaw(ReadBytes(raw), format, w, h);
    ASSERT_NE(frame, nullptr);
    std::vector<uint8_t> expected = ReadBytes(rgba);
    ASSERT_EQ(expected.size(), size_t(w) * h * 4);
    cv::Mat image;
    ASSERT_TRUE(AVFrameToCVMat(frame, image));
    ASSERT_EQ(image.type(), CV_8UC4);
    ASSERT_EQ(image.size(), cv::Size(w, h));
    const cv::Mat want(h, w, CV_8UC4, expected.data());
    cv::Mat diff;
    cv::absdiff(image, want, diff);
    double worst = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    const int off = cv::countNonZero(diff.reshape(1) > 2);
    std::printf("%s: largest difference %.0f levels, %d of %d samples above 2\n", name, worst, off, w * h * 4);
    // libyuv's fixed-point coefficients and ffmpeg's tables meet within 2
    // levels but for a few samples, never more than 3 apart.
    EXPECT_LE(worst, 3.0);
    EXPECT_LE(off, w * h * 4 / 1000);
    const cv::Scalar mean = cv::mean(diff);
    for (int c = 0; c < 3; c++) EXPECT_LT(mean[c], 1.0) << "channel " << c;
    // Alpha is opaque.
    std::vector<cv::Mat> channels;
    cv::split(image, channels);
    EXPECT_EQ(cv::countNonZero(channels[3] != 255), 0);
  }
}

TEST(SeeklineFrameConversion, SizesPaddedRgbaAndRefusedFormats) {
  // An NV12 frame keeps its size.
  {
    const auto nv12 = cor::NewVideoFrame(1920, 960, AV_PIX_FMT_NV12, 32);
    ASSERT_NE(nv12, nullptr);
    cv::Mat image;
    ASSERT_TRUE(AVFrameToCVMat(nv12, image));
    EXPECT_EQ(image.size(), cv::Size(1920, 960));
    EXPECT_EQ(image.type(), CV_8UC4);
  }
  // RGBA with lines padded to 7712 bytes is copied row by row, 7680 bytes a row.
  {
    const int w = 1920, h = 8, line = 7712;
    std::vector<uint8_t> bytes(size_t(line) * h);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t((i * 7 + i / line * 13) & 0xff);
    std::shared_ptr<AVFrame> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = w;
    frame->height = h;
    frame->data[0] = bytes.data();
    frame->linesize[0] = line;
    cv::Mat image;
    ASSERT_TRUE(AVFrameToCVMat(frame, image));
    ASSERT_TRUE(image.isContinuous());
    for (int r = 0; r < h; r++)
      EXPECT_EQ(std::memcmp(image.ptr(r), bytes.data() + size_t(r) * line, size_t(w) * 4), 0) << "row " << r;
    frame->data[0] = nullptr;
    // Unpadded: one block.
    std::vector<uint8_t> packed(size_t(w) * 4 * h, 77);
    frame->data[0] = packed.data();
    frame->linesize[0] = w * 4;
    ASSERT_TRUE(AVFrameToCVMat(frame, image));
    EXPECT_EQ(std::memcmp(image.data, packed.data(), packed.size()), 0);
    frame->data[0] = nullptr;
  }
  // Any other format is refused with its name.
  {
    const auto yuv444 = cor::NewVideoFrame(64, 32, AV_PIX_FMT_YUV444P, 32);
    ASSERT_NE(yuv444, nullptr);
    cv::Mat image;
    llog_testing::LogCapture log;
    EXPECT_FALSE(AVFrameToCVMat(yuv444, image));
    EXPECT_EQ(image.size(), cv::Size(64, 32));
    EXPECT_NE(log.text().find("single PostProcessFrameExporterSample format not support: yuv444p"), std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find(" E seekline_tracker.cpp:"), std::string::npos) << log.text();
  }
}

// ---------------------------------------------------------------------------
// On GL: the live renderer in a shown engine widget.

class SeeklineTrackerGl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display for the live renderer";
    ASSERT_EQ(TheClip().groups.size(), size_t(kFrames));
    render = std::make_shared<orxrender::HybridRender>();
    render->SetFrameCallback([this] { frames++; });
    live = std::make_shared<orxrender::SphereRenderModel>(SphereType());
    liveModel = live.get();
    auto& view = *live->GetCameraController();
    const glm::dvec3 d = TheClip().start;
    view.SetYaw(float(std::atan2(-d.x, -d.z)));
    view.SetPitch(float(std::asin(d.y)));
    view.SetFov(float(kLiveFovDeg * kDeg));
    view.SetDistance(0.0f);
    widget = ShowLive(*render, std::move(live), source);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(WaitFrames(3));
  }
  void TearDown() override {
    if (render) {
      if (tracker) OnRenderThread([&] { tracker.reset(); });
      if (widget) widget->removeRenderer();
      render->StopMainLoop();
      render.reset();
    }
    widget.reset();
  }
  bool WaitFrames(int n) {
    const int target = frames + n;
    return QTest::qWaitFor([&] { return frames >= target; }, llog_testing::WaitLimitMs(kWaitMs));
  }
  // Runs fn on the render thread and waits for it.
  bool OnRenderThread(const std::function<void()>& fn) { return seekline_testing::OnRenderThread(*render, fn); }
  cv::Mat GrabBgr() {
    const QImage img = widget->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    cv::Mat rgb(img.height(), img.width(), CV_8UC3, const_cast<uchar*>(img.bits()), size_t(img.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
  }
  static fcp::BaseTracker::TrackerParam Param(bool models) {
    fcp::BaseTracker::TrackerParam p;
    p.reidModelPath = bva::testing::ModelPath(models ? "reid.mnn" : "missing_reid.mnn");
    p.detectModelPath = bva::testing::ModelPath(models ? "detector.mnn" : "missing_detector.mnn");
    p.minFov = float(35 * kDeg);
    p.maxFov = float(150 * kDeg);
    p.initFov = float(kLiveFovDeg * kDeg);
    p.viewWidth = 400;
    p.viewHeight = 400;
    p.headRatio = 0.3f;
    return p;
  }
  // The tracker's view of group 0 (the last set-up's pipeline).
  cv::Mat TrackerView() {
    cv::Mat view;
    EXPECT_TRUE(OnRenderThread([&] {
      auto& s = *tracker->GetFrameSource();
      s.PushFrameGroup(TheClip().groups[0]);
      if (s.HasNewFrame()) s.Update();
      view = tracker->RenderView(s.GetFrameGroup());
    }));
    return view;
  }

  std::shared_ptr<orxrender::HybridRender> render;
  std::shared_ptr<orxrender::SphereRenderModel> live;
  orxrender::SphereRenderModel* liveModel = nullptr;  // owned by the renderer
  std::shared_ptr<orxrender::SequenceSource> source;
  std::unique_ptr<Oryol::OryolWidget> widget;
  std::shared_ptr<SeeklineTracker> tracker;
  std::atomic<int> frames{0};
};

double Psnr(const cv::Mat& a, const cv::Mat& b) { return cv::PSNR(a, b); }

// The tracker renders the view the user sees at its own size, whatever the
// window's, from a copy of the live model's camera, without a stabiliser
// when the preview has none; a second set-up replaces the offscreen side,
// and releasing twice is harmless.
TEST_F(SeeklineTrackerGl, TheTrackersViewIsThePreviewsAtItsOwnSize) {
  const cv::Mat shown = GrabBgr();
  ASSERT_EQ(shown.size(), cv::Size(400, 400));
  tracker = std::make_shared<SeeklineTracker>();
  bool started = false;
  ASSERT_TRUE(OnRenderThread([&] { started = tracker->Start(Param(false), render); }));
  ASSERT_TRUE(started);
  EXPECT_EQ(tracker->GetLiveRender(), render);
  ASSERT_NE(tracker->GetTrackerModel(), nullptr);
  ASSERT_NE(tracker->GetOffscreenRender(), nullptr);
  ASSERT_NE(tracker->GetFrameSource(), nullptr);
  EXPECT_NE(tracker->GetTrackerModel().get(), liveModel);
  {
    const auto& a = *liveModel->GetCameraController();
    const auto& b = *tracker->GetTrackerModel()->GetCameraController();
    EXPECT_FLOAT_EQ(b.GetYaw(), a.GetYaw());
    EXPECT_FLOAT_EQ(b.GetPitch(), a.GetPitch());
    EXPECT_FLOAT_EQ(b.GetFov(), a.GetFov());
    EXPECT_FLOAT_EQ(b.GetDistance(), a.GetDistance());
    EXPECT_EQ(tracker->GetTrackerModel()->GetFacing(), liveModel->GetFacing());
  }
  const cv::Mat first = TrackerView();
  ASSERT_EQ(first.size(), cv::Size(400, 400));
  ASSERT_EQ(first.type(), CV_8UC3);
  EXPECT_GE(Psnr(first, shown), 30.0);
  // No stabiliser in the preview: none in the tracker.
  EXPECT_FALSE(tracker->GetTrackerModel()->IsStabilizerEnabled());
  ASSERT_NE(tracker->GetTrackerModel()->GetRenderObject(), nullptr);
  EXPECT_EQ(tracker->GetTrackerModel()->GetRenderObject()->GetStabilizer(), nullptr);

  // Another window size: still the tracker's size and the same view.
  widget->resize(640, 320);
  ASSERT_TRUE(WaitFrames(3));
  std::weak_ptr<orxrender::OffscreenRender> oldRender = tracker->GetOffscreenRender();
  std::weak_ptr<orxrender::SequenceSource> oldSource = tracker->GetFrameSource();
  // A second set-up releases the old renderer and source first (the old
  // renderer's destructor insists on a deinitialised renderer).
  int again = -1;
  ASSERT_TRUE(OnRenderThread([&] { again = tracker->Init(Param(false)); }));
  EXPECT_EQ(again, 0);
  EXPECT_TRUE(oldRender.expired());
  EXPECT_TRUE(oldSource.expired());
  const cv::Mat second = TrackerView();
  ASSERT_EQ(second.size(), cv::Size(400, 400));
  EXPECT_GE(Psnr(second, shown), 30.0);

  ASSERT_TRUE(OnRenderThread([&] {
    tracker->Release();
    tracker->Release();
  }));
  EXPECT_EQ(tracker->GetOffscreenRender(), nullptr);
  EXPECT_EQ(tracker->GetFrameSource(), nullptr);
  EXPECT_EQ(tracker->GetTrackerModel(), nullptr);
  bool traced = true;
  ASSERT_TRUE(OnRenderThread([&] { traced = tracker->Track(TheClip().groups[1]); }));
  EXPECT_FALSE(traced);
}

// Without a sphere on the live renderer the tracker cannot start.
TEST_F(SeeklineTrackerGl, ATrackerWithoutALiveSphereDoesNotStart) {
  tracker = std::make_shared<SeeklineTracker>();
  bool started = true;
  llog_testing::LogCapture log;
  ASSERT_TRUE(OnRenderThread([&] { started = tracker->Start(Param(false), nullptr); }));
  EXPECT_FALSE(started);
  ASSERT_TRUE(OnRenderThread([&] {
    render->SetRootRenderModel(std::make_shared<orxrender::PlaneStitchingRenderModel>(
        orxrender::RenderModelType(orxrender::RenderModelType::PLANE_EQUIRECTANGULAR)));
    started = tracker->Start(Param(false), render);
  }));
  EXPECT_FALSE(started);
  EXPECT_EQ(tracker->GetOffscreenRender(), nullptr);
  const std::string text = log.text();
  EXPECT_NE(text.find("subject tracking: no live renderer to follow"), std::string::npos) << text;
  EXPECT_NE(text.find("subject tracking: the preview shows no sphere"), std::string::npos) << text;
}

// A box drawn around the figure is followed while the camera turns: the
// traced directions keep to the figure's known top centre and the
// tracker's camera keeps the figure at the picture's centre. At 24 degrees
// a second the direction filter's lag settles near 5 degrees.
constexpr double kFollowDeg = 7.0;
constexpr double kCentreShare = 0.1;  // of the picture's side
class SeeklineTracking : public SeeklineTrackerGl, public ::testing::WithParamInterface<bool> {};

TEST_P(SeeklineTracking, TheFigureIsFollowedAlongItsPath) {
  const bool models = GetParam();
  const Clip& clip = TheClip();
  // The live camera looks at the figure's top centre; the user's box is
  // the figure's, measured in the first picture of the tracker.
  ASSERT_TRUE(OnRenderThread([&] {
    const glm::dvec3 top = clip.FigureTop(0);
    liveModel->GetCameraController()->RunLocked(
        [&] { liveModel->GetCameraController()->LookAt(glm::vec3(glm::normalize(top))); });
  }));
  tracker = std::make_shared<SeeklineTracker>();
  fcp::BaseTracker::TrackerParam p = Param(models);
  // The figure's box in the tracker's picture: its top centre at the
  // picture's centre, its size by the pinhole of the live field of view.
  const double bw = FigureSizeInView().width, bh = FigureSizeInView().height;
  p.centerX = 0.5;
  p.centerY = (200.0 + bh / 2) / 400.0;
  p.widthRatio = bw / 400.0;
  p.heightRatio = bh / 400.0;
  bool started = false;
  std::string startLog;
  {
    llog_testing::LogCapture log;
    EXPECT_TRUE(OnRenderThread([&] { started = tracker->Start(p, render); }));
    startLog = log.text();
  }
  ASSERT_TRUE(started);
  EXPECT_EQ(startLog.find("did not load") == std::string::npos, models) << startLog;
  int traced = 0;
  double worstAngle = 0, worstCentre = 0;
  for (int f = 0; f < kFrames; f++) {
    SCOPED_TRACE(f);
    bool ok = false;
    SeeklineTracker::Result r;
    ASSERT_TRUE(OnRenderThread([&] {
      ok = tracker->Track(clip.groups[size_t(f)]);
      r = tracker->GetResult();
    }));
    if (!ok) continue;
    traced++;
    EXPECT_NEAR(r.time, f * 1000.0 / kFps, 1e-6);
    // The frame that starts the tracker has no score yet.
    if (f == 0) {
      EXPECT_EQ(r.score, 0.0f);
    } else {
      EXPECT_GT(r.score, 0.0f);
    }
    EXPECT_FLOAT_EQ(r.distance, 0.0f);
    const double angle = AngleDeg(glm::dvec3(r.direction), clip.FigureTop(f));
    worstAngle = std::max(worstAngle, angle);
    EXPECT_LT(angle, kFollowDeg);
    // The box's anchor in the picture it was found in: near the centre.
    const glm::vec2 anchor = SeeklineTracker::AnchorPoint(r.box, tracker->GetLabel(), 0.3f, 400, 400);
    const double off = std::hypot(anchor.x - 0.5, anchor.y - 0.5);
    worstCentre = std::max(worstCentre, off);
    EXPECT_LT(off, kCentreShare);
    // The stored orientation looks along the direction.
    const glm::quat q(r.orientation[3], r.orientation[0], r.orientation[1], r.orientation[2]);
    const glm::vec3 forward = glm::mat3_cast(q) * glm::vec3(0, 0, -1);
    EXPECT_LT(AngleDeg(glm::dvec3(forward), glm::dvec3(r.direction)), 0.01);
  }
  EXPECT_EQ(traced, kFrames);
  std::printf("traced %d of %d frames; worst angle %.2f degrees, worst anchor offset %.3f\n", traced, kFrames,
              worstAngle, worstCentre);
  // The figure really moved: its known path spans the turn.
  EXPECT_GT(AngleDeg(clip.FigureTop(0), clip.FigureTop(kFrames - 1)), 0.8 * kTurnDegPerSecond * (kFrames - 1) / kFps);
  ASSERT_TRUE(OnRenderThread([&] { tracker->Release(); }));
}

INSTANTIATE_TEST_SUITE_P(ModelsAndNone, SeeklineTracking, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithGeneratedModels" : "WithoutModelFiles");
                         });

}  // namespace
}  // namespace atelier
