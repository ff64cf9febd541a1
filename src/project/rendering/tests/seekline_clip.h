// The Seekline tests' clip: synthetic camera frames (synthcam) of a scene
// that holds one textured figure (the vision tests' figure texture), while
// the camera turns about the vertical axis, so that the figure moves through
// the view along a known path; the frames as YUV 4:2:0 frame groups, and
// the figure's direction in the sphere model's view frame at every frame.
#pragma once

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "CameraModel/FisheyeImageModel.h"
#include "Core/private/qt/OryolWidget.h"
#include "RenderModel/RenderModelType.h"
#include "RenderModel/SphereRenderModel.h"
#include "Renderer/HybridRender.h"
#include "Source/SequenceSource.h"
#include "Source/FisheyeResolve.h"
#include "av_toolbox/media_sample.h"
#include "figure_scene.h"
#include "synthcam/synth_camera.h"
#include "utilities/frame_conversion.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace seekline_testing {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// A camera of 1920 x 960 (two lenses of type 16 back to back).
constexpr const char* kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
constexpr int kFrames = 45;
constexpr double kFps = 30.0;
constexpr double kTurnDegPerSecond = 24.0;  // the rig's turn about the vertical axis
constexpr double kLiveFovDeg = 75.0;
constexpr int kSceneWidth = 4096;
// The figure in the scene: its box in scene pixels (11.4 pixels a degree).
constexpr double kFigureWidth = 100, kFigureHeight = 250;

// Render frame to the synthetic camera's world (the stitched sphere's
// lenses): Rz(180) times the fisheye base rotation.
inline glm::dmat3 RenderToCameraWorld() {
  return glm::dmat3(glm::rotate(glm::dmat4(1.0), kPi, glm::dvec3(0, 0, 1))) *
         glm::dmat3(glm::dmat4(orxrender::FisheyeBaseRotation()));
}

inline orxrender::RenderModelType SphereType() {
  return orxrender::RenderModelType::MakeSphereStitching(ZedeVazurozaRer::Func::ResolveFisheyeModel(kOffset), true,
                                                         orxrender::ImageLayout(), 0);
}

// The clip: the scene with the figure, the camera's frames as YUV 4:2:0
// groups, and the truth that places the figure in the view.
struct Clip {
  glm::dmat3 facing;  // the sphere model's content turn (no stabiliser)
  glm::dvec3 start;   // render direction the live camera looks along at frame 0
  cv::Rect2d figure;  // scene pixels
  std::optional<synthcam::SynthCamera> camera;
  std::vector<std::shared_ptr<cor::VideoSampleGroup>> groups;

  // The render-frame direction of a scene pixel at frame f.
  glm::dvec3 ViewDirection(double x, double y, int f) const {
    const cv::Vec3d w = synthcam::SceneDirection(x, y, kSceneWidth, kSceneWidth / 2);
    const cv::Vec3d r = camera->RigRotation(f, 0) * w;
    return facing * glm::transpose(RenderToCameraWorld()) * glm::dvec3(r[0], r[1], r[2]);
  }
  // The figure's top centre (the anchor of a box of another class than
  // "person").
  glm::dvec3 FigureTop(int f) const { return ViewDirection(figure.x + figure.width / 2, figure.y, f); }
  glm::dvec3 FigureCentre(int f) const {
    return ViewDirection(figure.x + figure.width / 2, figure.y + figure.height / 2, f);
  }
};

inline std::shared_ptr<cor::VideoSampleGroup> GroupOf(const cv::Mat& bgr, double timeMs) {
  const auto frame = util::FrameConversion::matToFrame(bgr, AV_PIX_FMT_YUV420P);
  if (!frame) return nullptr;
  auto sample = cor::NewMediaSampleWithFrame(frame);
  auto meta = std::make_shared<cor::MediaSampleMeta>();
  meta->sampleTime = timeMs;
  meta->srcTime = timeMs;
  sample->SetMeta(meta);
  return std::make_shared<cor::VideoSampleGroup>(std::vector<std::shared_ptr<cor::MediaSample>>{sample},
                                                 std::vector<std::shared_ptr<cor::MediaSample>>{});
}

inline const Clip& TheClip() {
  static const Clip* clip = [] {
    auto* c = new Clip;
    orxrender::SphereRenderModel model(SphereType());
    c->facing = glm::dmat3(glm::mat3(model.GetModelMatrix()));
    // The figure starts 20 degrees to the left of the view's centre, on the
    // horizon; the rig's turn carries it to the right.
    c->start = glm::dvec3(0, 0, -1);
    const glm::dvec3 content = glm::transpose(c->facing) *
                               glm::dvec3(glm::rotate(glm::dmat4(1.0), 20 * kDeg, glm::dvec3(0, 1, 0)) *
                                          glm::dvec4(c->start, 0.0));
    const glm::dvec3 w = RenderToCameraWorld() * content;
    const cv::Point2d centre =
        synthcam::SceneCoordinates(cv::Vec3d(w.x, w.y, w.z), kSceneWidth, kSceneWidth / 2);
    c->figure = cv::Rect2d(centre.x - kFigureWidth / 2, centre.y - kFigureHeight / 2, kFigureWidth, kFigureHeight);
    // The scene: the vision tests' figure over their quiet background, at the
    // scene's size (the figure's texture scaled to the box).
    const cv::Rect2d box = c->figure;
    bva::testing::FigureScene scene(
        {{cv::Scalar(40, 40, 210), bva::testing::Walk(box, box, 0, 1), 3}}, cv::Size(kSceneWidth, kSceneWidth / 2));
    synthcam::Options o;
    o.offset = kOffset;
    o.frames = kFrames;
    o.fps = kFps;
    o.rotateAxis = cv::Vec3d(0, 0, 1);
    o.rotateDegPerSecond = kTurnDegPerSecond;
    o.scene = scene.Render(0);
    std::string error;
    c->camera = synthcam::SynthCamera::Create(o, error);
    if (!c->camera) {
      ADD_FAILURE() << error;
      return c;
    }
    for (int f = 0; f < kFrames; f++) c->groups.push_back(GroupOf(c->camera->RenderFrame(f), f * 1000.0 / kFps));
    return c;
  }();
  return *clip;
}

// The figure's size in a square picture of 400 pixels seen by the pinhole
// of the live field of view at its centre.
inline cv::Size2d FigureSizeInView() {
  const double pixelsPerTan = 200.0 / std::tan(kLiveFovDeg * kDeg / 2);
  const double figureDeg = 360.0 / kSceneWidth;
  return {2 * pixelsPerTan * std::tan(kFigureWidth / 2 * figureDeg * kDeg),
          pixelsPerTan * std::tan(kFigureHeight * figureDeg * kDeg)};
}

// The live renderer showing the sphere model over clip frame 0 in a shown
// engine widget of 400 x 400, started; the renderer owns the model (it dies
// on the render thread). Null when the window never shows.
inline std::unique_ptr<Oryol::OryolWidget> ShowLive(orxrender::HybridRender& render,
                                                    std::shared_ptr<orxrender::SphereRenderModel> live,
                                                    std::shared_ptr<orxrender::SequenceSource>& source) {
  source = std::make_shared<orxrender::SequenceSource>(false);
  source->PushFrameGroup(TheClip().groups[0]);
  render.SetSource(source);
  render.SetRootRenderModel(live);
  live.reset();
  auto widget = std::make_unique<Oryol::OryolWidget>();
  widget->resize(400, 400);
  widget->setRenderer(&render);
  widget->show();
  if (!QTest::qWaitForWindowExposed(widget.get(), llog_testing::WaitLimitMs(5000))) return nullptr;
  render.Start();
  return widget;
}

// Runs fn on the renderer's thread and waits for it (a hang guard only).
inline bool OnRenderThread(orxrender::HybridRender& render, const std::function<void()>& fn) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  render.PostTask([fn, done] {
    fn();
    *done = true;
  });
  render.RequestRedraw();
  return QTest::qWaitFor([&] { return done->load(); }, llog_testing::WaitLimitMs(60000));
}

}  // namespace seekline_testing
}  // namespace atelier
