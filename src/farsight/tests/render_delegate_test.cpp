// The auto-framing render delegate's camera: the export form over an
// offscreen renderer that is not started (the models need no GL until they
// draw), its sphere camera checked against a controller of its own over the
// same sequence, a plane root model, and the screenshot requests it ignores.
#include <gtest/gtest.h>

#include <RenderModel/PlaneRenderModels.h>
#include <RenderModel/RenderModelType.h>
#include <RenderModel/SphereRenderModel.h>
#include <Renderer/OffscreenRender.h>
#include <Util/BaseCameraController.h>
#include <av_toolbox/media_sample.h>

#include <QFileInfo>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "atelier_testing/test_support.h"
#include "farsight/model/quat_tracker_controller.h"
#include "farsight/rendering/farsight_render_delegate.h"
#include "farsight/tracker/abstract_analyzer.h"

namespace atelier {
namespace {

// A frame group whose first sample is at `ms`.
std::shared_ptr<cor::VideoSampleGroup> groupAt(int64_t ms) {
  auto sample = std::make_shared<cor::MediaSample>(std::shared_ptr<AVFrame>());
  auto meta = std::make_shared<cor::MediaSampleMeta>();
  meta->sampleTime = static_cast<double>(ms);
  sample->SetMeta(meta);
  return std::make_shared<cor::VideoSampleGroup>(std::vector<std::shared_ptr<cor::MediaSample>>{sample},
                                                 std::vector<std::shared_ptr<cor::MediaSample>>{});
}

// A subject seen from 12 s to 41 s, turning from 30 to 120 degrees of
// longitude on the equator.
std::shared_ptr<DetectedObject> turningSubject() {
  auto sequence = std::make_shared<DetectedObject>();
  sequence->ti = 1;
  sequence->st = 12000;
  sequence->et = 41000;
  for (int64_t t = 12000; t <= 41000; t += 1000) {
    auto state = std::make_shared<ObjectState>();
    state->t = t;
    const double lon = (30.0 + 90.0 * (t - 12000) / 29000.0) * M_PI / 180.0;
    state->o = orientationFromAngles(static_cast<float>(lon), static_cast<float>(M_PI / 2));
    sequence->ss.push_back(state);
  }
  sequence->tsc = static_cast<int32_t>(sequence->ss.size());
  return sequence;
}

// 1 when the two rotations are the same (either sign of the quaternion).
float sameRotation(const glm::quat& a, const glm::quat& b) { return std::abs(glm::dot(glm::normalize(a), glm::normalize(b))); }

class FarSightDelegate : public ::testing::Test {
 protected:
  void SetUp() override {
    sequence_ = turningSubject();
    renderer_ = std::make_shared<orxrender::OffscreenRender>(64, 32, false);
    sphere_ = std::make_shared<orxrender::SphereRenderModel>(
        orxrender::RenderModelType(orxrender::RenderModelType::SPHERE_EQUIRECTANGULAR));
    renderer_->SetRootRenderModel(sphere_);
  }
  void TearDown() override { renderer_->SetRootRenderModel(nullptr); }

  glm::quat camera() const { return sphere_->GetCameraController()->GetOrientation(); }

  std::shared_ptr<DetectedObject> sequence_;
  std::shared_ptr<orxrender::OffscreenRender> renderer_;
  std::shared_ptr<orxrender::SphereRenderModel> sphere_;
};

TEST_F(FarSightDelegate, TheExportCameraLooksAlongTheInverseOfTheSubjectOrientation) {
  FarSightRenderDelegate delegate(renderer_, sequence_, nullptr);
  QuatTrackerController reference({sequence_});
  struct Case {
    int64_t ms;
    bool covered;
  } cases[] = {{20000, true}, {12000, true}, {40500, true}, {5000, false}, {45000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    delegate.OnSequenceSourceChanged(nullptr, nullptr, groupAt(c.ms));
    EXPECT_EQ(delegate.currentSampleTime(), c.ms);
    const glm::mat4 m = reference.rotationMatrixAt(c.ms);
    EXPECT_GT(sameRotation(camera(), glm::quat_cast(glm::mat3(glm::inverse(m)))), 0.9999f);
    EXPECT_EQ(delegate.trackRotationMatrixAt(c.ms), m);
    if (!c.covered) EXPECT_GT(sameRotation(camera(), glm::quat(1, 0, 0, 0)), 0.9999f);
    else EXPECT_LT(sameRotation(camera(), glm::quat(1, 0, 0, 0)), 0.99f);
  }
}

TEST_F(FarSightDelegate, AModelOfAnotherKindLeavesTheCamera) {
  FarSightRenderDelegate delegate(renderer_, sequence_, nullptr);
  delegate.OnSequenceSourceChanged(nullptr, nullptr, groupAt(20000));
  const glm::quat before = camera();
  auto plane = std::make_shared<orxrender::PlaneRenderModel>(
      orxrender::RenderModelType(orxrender::RenderModelType::PLANE_EQUIRECTANGULAR));
  renderer_->SetRootRenderModel(plane);
  delegate.OnSequenceSourceChanged(nullptr, nullptr, groupAt(30000));
  EXPECT_EQ(camera(), before);
  // Without any renderer nothing moves either.
  FarSightRenderDelegate thumbnail(std::shared_ptr<orxrender::HybridRender>(), sequence_);
  thumbnail.updateCameraFromTrack();
  EXPECT_EQ(camera(), before);
}

TEST_F(FarSightDelegate, ScreenshotsWithoutALiveRendererOrPathDoNothing) {
  const QString path = testing::testHome() + "/shot.png";
  FarSightRenderDelegate exportForm(renderer_, sequence_, nullptr);
  exportForm.TakeScreenShot(path);
  FarSightRenderDelegate previewForm(std::shared_ptr<orxrender::HybridRender>(), sequence_);
  previewForm.TakeScreenShot(path);
  previewForm.TakeScreenShot(QString());
  EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
}  // namespace atelier
