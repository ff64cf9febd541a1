// The live preview on real widgets and GL (an X display, Xvfb here): the
// project render delegate's commands, models, camera and listeners on a
// synthcam camera video (a renderer that has not started leaves its model to
// the calling thread, so the ticks run here), and the project previewer
// end to end in a shown engine widget: prepare, play, frames, seek, and the
// camera re-emit rule. Without a display the tests skip.
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/private/qt/OryolWidget.h"
#include "Core/private/qt/qtPlatform.h"
#include "Filters/FilterObject/FilterObject.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/SphereRenderModel.h"
#include "Renderer/HybridRender.h"
#include "Source/Asset.h"
#include "Source/RenderOffset.h"
#include "Source/Source.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "Util/CameraController.h"
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "llog_testing/log_capture.h"
#include "av_toolbox/media_sample.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/timeline/key_frame.h"
#include "models/timeline_settings.h"
#include "RenderModel/CompositeRenderModel.h"
#include "RenderModel/Features/StabilizerFeature.h"
#include "Input/InputEvent.h"
#include "Input/Key.h"
#include "sample_writer.h"
#include "utilities/presets.h"
#include "models/stitching_prefs.h"
#include "project/project_items.h"
#include "project/rendering/project_previewer.h"
#include "project/rendering/project_render_delegate.h"
#include "project/rendering/project_source.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

constexpr int kWaitMs = 30000;  // hang guard only

// An engine widget of 640 x 320 on the display; empty when it never shows.
std::unique_ptr<Oryol::OryolWidget> ShownWidget() {
  auto widget = std::make_unique<Oryol::OryolWidget>();
  widget->resize(640, 320);
  widget->show();
  if (!QTest::qWaitForWindowExposed(widget.get(), llog_testing::WaitLimitMs(5000))) return nullptr;
  return widget;
}

// The widget's picture as 8-bit BGR.
cv::Mat Bgr(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.bits()), size_t(rgb.bytesPerLine()));
  cv::Mat bgr;
  cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

class PreviewLiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    ASSERT_TRUE(dir_->isValid());
    video_ = dir_->filePath("shot.corv").toStdString();
    bool ok = false;
    atelier::testing::runTool({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", dir_->filePath("frames").toStdString(),
                               "--frames", "60", "--fps", "30", "--corv", video_},
                              ok);
    ASSERT_TRUE(ok);
    project_ = std::make_shared<ProjectSettings>();
    const QString name = QString::fromStdString(video_);
    auto group = std::make_shared<SourceGroup>();
    group->addPath(name);
    group->setProjectSettings(project_);
    AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(name, group);
  }
  static void TearDownTestSuite() {
    AtelierApplication::instance()->setCurrentPreview(PreviewFilePath());
    MetadataCache::instance().clear();
    project_.reset();
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display for the live preview";
    PreviewFilePath request;
    request.paths = QStringList{QString::fromStdString(video_)};
    request.name = request.paths.first();
    AtelierApplication::instance()->setCurrentPreview(request);
    AtelierApplication::instance()->setSelectedKeyFrames({});
    project_->stitchingPrefs()->color_enhancement = false;
  }

  static std::shared_ptr<orxrender::Asset> VideoAsset() {
    const auto meta = MetadataCache::instance().getMetadata(QString::fromStdString(video_), true);
    return meta ? meta->GetAsset() : nullptr;
  }
  // A frame group tagged as the project previewer tags it.
  static std::shared_ptr<cor::VideoSampleGroup> Group(cor::any asset, cor::any url) {
    auto sample = std::make_shared<cor::MediaSample>(std::shared_ptr<AVFrame>());
    auto meta = std::make_shared<cor::MediaSampleMeta>();
    meta->sampleTime = 0.0;
    meta->extras.emplace("asset", asset);
    meta->extras.emplace("url", url);
    sample->SetMeta(meta);
    return std::make_shared<cor::VideoSampleGroup>(std::vector<std::shared_ptr<cor::MediaSample>>{sample},
                                                   std::vector<std::shared_ptr<cor::MediaSample>>{});
  }
  void ShowVideo(ProjectRenderDelegate& delegate) {
    delegate.OnSequenceSourceChanged(nullptr, nullptr,
                                     Group(cor::any(VideoAsset()), cor::any(video_)));
  }

  static constexpr const char* kOffset =
      "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
  static QTemporaryDir* dir_;
  static std::string video_;
  static std::shared_ptr<ProjectSettings> project_;
};

QTemporaryDir* PreviewLiveTest::dir_ = nullptr;
std::string PreviewLiveTest::video_;
std::shared_ptr<ProjectSettings> PreviewLiveTest::project_;

TEST_F(PreviewLiveTest, DelegateBuildsTheModelOfThePanoViewMode) {
  auto render = std::make_shared<orxrender::HybridRender>();
  auto delegate = std::make_shared<ProjectRenderDelegate>(render);
  // Before a model: the default camera.
  const CameraTransform initial = delegate->GetCameraTransform();
  EXPECT_DOUBLE_EQ(initial.distance, 0.6);
  EXPECT_DOUBLE_EQ(initial.fov.value, 75.0);
  EXPECT_EQ(initial.fov.inDegrees, 1);

  // The first group switches: a panorama in mode 4 outside preview mode is
  // a flat stitched plane.
  ShowVideo(*delegate);
  EXPECT_EQ(delegate->url(), video_);
  EXPECT_EQ(delegate->panoViewMode(), 4);
  auto model = render->GetRootRenderModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetModelType().GetCategory(), 2);
  EXPECT_EQ(delegate->listenerRegistrations(), 1);

  struct Step {
    const char* what;
    std::function<void()> post;
    bool rebuilt;
    int category;
  };
  const std::vector<Step> steps = {
      {"4 to 3 rebuilds as a sphere", [&] { delegate->SetPanoViewMode(3); }, true, 1},
      {"3 to 1 only animates", [&] { delegate->SetPanoViewMode(1); }, false, 1},
      {"1 to 3 only animates", [&] { delegate->SetPanoViewMode(3); }, false, 1},
      {"15 is discarded", [&] { delegate->SetPreviewModeEnabled(true); }, false, 1},
      {"15 again", [&] { delegate->SetPreviewModeEnabled(false); }, false, 1},
      {"13 rebuilds", [&] { delegate->RequestOffsetUpdate(); }, true, 1},
      {"3 to 4 rebuilds as a plane", [&] { delegate->SetPanoViewMode(4); }, true, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const auto before = render->GetRootRenderModel();
    s.post();
    delegate->OnRenderTick();
    const auto after = render->GetRootRenderModel();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after != before, s.rebuilt);
    EXPECT_EQ(after->GetModelType().GetCategory(), s.category);
  }
  // The same asset and url again rebuild nothing and register nothing.
  const auto before = render->GetRootRenderModel();
  ShowVideo(*delegate);
  EXPECT_EQ(render->GetRootRenderModel(), before);
  EXPECT_EQ(delegate->listenerRegistrations(), 1);
  EXPECT_EQ(project_->stitchingPrefs()->listenerCount(), 1u);
  delegate.reset();
  render->StopMainLoop();
}

TEST_F(PreviewLiveTest, DelegateCameraFovDistanceAndViewModes) {
  auto render = std::make_shared<orxrender::HybridRender>();
  auto delegate = std::make_shared<ProjectRenderDelegate>(render);
  ShowVideo(*delegate);
  delegate->SetPanoViewMode(0);
  delegate->OnRenderTick();
  ASSERT_NE(std::dynamic_pointer_cast<orxrender::SphereRenderModel>(render->GetRootRenderModel()), nullptr);

  CameraTransform pose;
  pose.pan = Angle::degrees(30.0);
  pose.tilt = Angle::degrees(-10.0);
  pose.roll = Angle::degrees(5.0);
  delegate->ApplyCameraTransform(pose, 1.2, 0.5);
  CameraTransform now = delegate->GetCameraTransform();
  EXPECT_NEAR(now.pan.value, 30.0 * M_PI / 180.0, 1e-5);
  EXPECT_NEAR(now.tilt.value, -10.0 * M_PI / 180.0, 1e-5);
  EXPECT_NEAR(now.roll.value, 5.0 * M_PI / 180.0, 1e-5);
  EXPECT_NEAR(now.fov.value, 1.2, 1e-6);
  EXPECT_NEAR(now.distance, 0.5, 1e-6);
  EXPECT_EQ(now.fov.inDegrees, 0);

  // (-1, -1) keeps fov and distance and levels the roll.
  delegate->SetFovAndDistance(-1, -1);
  now = delegate->GetCameraTransform();
  EXPECT_NEAR(now.fov.value, 1.2, 1e-6);
  EXPECT_NEAR(now.distance, 0.5, 1e-6);
  EXPECT_EQ(now.roll.value, 0.0);
  EXPECT_NEAR(now.pan.value, 30.0 * M_PI / 180.0, 1e-5);
  // A distance beyond the view mode's range (mode 0: up to 1.8) is clamped.
  delegate->SetFovAndDistance(1.0, 100.0);
  now = delegate->GetCameraTransform();
  EXPECT_NEAR(now.distance, 1.8, 1e-6);
  EXPECT_NEAR(now.fov.value, 1.0, 1e-6);

  // The asteroid view: 137 degrees at distance 1, looking straight down.
  const orxrender::SphereViewMode asteroid = ProjectRenderDelegate::AsteroidViewMode(false);
  EXPECT_NEAR(asteroid.GetFov(), 137.0 * M_PI / 180.0, 1e-5);
  EXPECT_NEAR(asteroid.GetPose().pitch, -M_PI / 2, 1e-6);
  EXPECT_FLOAT_EQ(asteroid.GetLimits().distanceMax, 1.0f);
  EXPECT_EQ(asteroid.GetType(), 2);
  EXPECT_NEAR(ProjectRenderDelegate::LogoSizeRadians(0.3f), 0.471239, 1e-6);
  delegate.reset();
  render->StopMainLoop();
}

TEST_F(PreviewLiveTest, DelegateColourFiltersCommandOrderAndForeignUrl) {
  auto render = std::make_shared<orxrender::HybridRender>();
  auto delegate = std::make_shared<ProjectRenderDelegate>(render);
  // Codes 9 and 14 before any footage: both run in the one tick; 14 finds no
  // asset.
  {
    atelier::testing::LogCapture log;
    delegate->OnAspectRatioChanged();
    delegate->OnProjectionTypeChanged();
    delegate->OnRenderTick();
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "Rendering asset is empty!"), 1);
  }
  // A url of another type counts as none: the asset switches, the url stays
  // empty, nothing throws.
  {
    atelier::testing::LogCapture log;
    delegate->OnSequenceSourceChanged(nullptr, nullptr, Group(cor::any(VideoAsset()), cor::any(int(7))));
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "the frame's url is not a byte string"), 1);
    EXPECT_EQ(delegate->asset(), VideoAsset());
    EXPECT_EQ(delegate->url(), "");
    EXPECT_EQ(delegate->listenerRegistrations(), 0);  // no metadata, no listener
  }
  ShowVideo(*delegate);
  auto hueliftCount = [&] {
    int n = 0;
    for (const auto& f : render->GetRootRenderModel()->GetFilters()) n += f->GetName() == "HueliftFilter";
    return n;
  };
  ASSERT_NE(render->GetRootRenderModel(), nullptr);
  EXPECT_EQ(hueliftCount(), 0);
  project_->stitchingPrefs()->color_enhancement = true;
  delegate->SetColorEnhancementEnabled(true);
  delegate->OnRenderTick();
  delegate->SetColorEnhancementEnabled(true);
  delegate->OnRenderTick();
  EXPECT_EQ(hueliftCount(), 2);
  project_->stitchingPrefs()->color_enhancement = false;
  delegate->SetColorEnhancementEnabled(false);
  delegate->OnRenderTick();
  EXPECT_EQ(hueliftCount(), 1);
  delegate.reset();
  render->StopMainLoop();
}

TEST_F(PreviewLiveTest, CameraTransformIsReEmittedForOnePlainSelectedKeyFrameWhilePaused) {
  auto source = std::make_shared<ProjectSource>();
  auto previewer = std::make_shared<ProjectPreviewer>(source, nullptr);
  const CameraTransform initial = previewer->GetCameraTransform();
  EXPECT_DOUBLE_EQ(initial.distance, 0.6);
  EXPECT_DOUBLE_EQ(initial.fov.value, 75.0);
  struct Case {
    QSet<QString> selected;
    bool emitted;
  };
  const std::vector<Case> cases = {
      {{}, false}, {{"a", "b"}, false}, {{"a-1"}, false}, {{"a"}, true}};
  for (const Case& c : cases) {
    AtelierApplication::instance()->setSelectedKeyFrames(c.selected);
    QSignalSpy spy(previewer.get(), &ProjectPreviewer::cameraTransformChanged);
    previewer->OnCameraTransformChanged(CameraTransform{}, 0);
    EXPECT_EQ(spy.count(), c.emitted ? 1 : 0) << c.selected.values().join(",").toStdString();
  }
}

// Single-lens and stereo camera files (corv_sample, lenses of 320 pixels)
// shown through the delegate, each in a group of the fixture's project.
class PreviewFootageTest : public PreviewLiveTest {
 protected:
  static std::string Sample(const std::string& name, const std::string& camera, bool singleLens,
                            const std::string& offset, bool stereoMode) {
    corv_sample::SampleOptions o;
    o.camera = camera;
    o.single_lens = singleLens;
    o.offset = offset;
    if (stereoMode) o.extra_metadata["zephyr_status_mode"] = std::string("\x01\x00\x00\x00", 4);
    const std::string path = dir_->filePath(QString::fromStdString(name)).toStdString();
    std::string error;
    if (corv_sample::MakeVideo(path, o, error) != 0) return std::string();
    return path;
  }
  // Makes the file the current preview of the project's group and shows its
  // first frame group.
  static void Show(ProjectRenderDelegate& delegate, const std::string& path) {
    const QString name = QString::fromStdString(path);
    if (!AtelierApplication::instance()->sourceGroupManager()->getSourceGroup(name)) {
      auto group = std::make_shared<SourceGroup>();
      group->addPath(name);
      group->setProjectSettings(project_);
      AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(name, group);
    }
    PreviewFilePath request;
    request.paths = QStringList{name};
    request.name = name;
    AtelierApplication::instance()->setCurrentPreview(request);
    const auto meta = MetadataCache::instance().getMetadata(name, true);
    // As the import links them: the file's metadata knows its group.
    meta->SetSourceGroup(AtelierApplication::instance()->sourceGroupManager()->getSourceGroup(name));
    delegate.OnSequenceSourceChanged(nullptr, nullptr, Group(cor::any(meta->GetAsset()), cor::any(path)));
  }
  void TearDown() override {
    project_->stitchingPrefs()->setDewarpType(nullptr);
    project_->stitchingPrefs()->stabilization = false;
    project_->stitchingPrefs()->under_water_correction = false;
    project_->timelineSettings()->aspect_type = 3;
    project_->timelineSettings()->view = TimelineSettings::ViewBlock();
    project_->clearKeyFrames();
  }
  static constexpr const char* kQuillOffset = "1_160.000_160.000_158.000_0.000_0.000_0.000_320_320_30";
  static constexpr const char* kStereoOffset =
      "2_160.000_160.000_158.000_0.000_0.000_0.000_480.000_160.000_158.000_0.000_0.000_0.000_640_320_1056";
};

// A single-lens recording is dewarped into a sphere whose camera takes the
// project's view, its fov converted for the output's aspect: the timeline's
// 2:1, then 16:9 after an aspect change, and 4:3 for "Ultra Wide+".
TEST_F(PreviewFootageTest, SingleLensFootageIsDewarpedWithTheOutputAspect) {
  const std::string quill = Sample("quill.corv", "Corvana Quill", true, kQuillOffset, false);
  ASSERT_FALSE(quill.empty());
  auto render = std::make_shared<orxrender::HybridRender>();
  auto delegate = std::make_shared<ProjectRenderDelegate>(render);
  Show(*delegate, quill);
  const auto sphere = std::dynamic_pointer_cast<orxrender::SphereRenderModel>(render->GetRootRenderModel());
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->GetModelType().GetType(), orxrender::RenderModelType::SPHERE_FISHEYE_DEWARP);
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(quill), true);
  ASSERT_FALSE(metadata->IsWideAngle());
  const auto expectCamera = [&](std::pair<int, int> aspect) {
    EXPECT_EQ(delegate->ResolveOutputAspect(), aspect);
    const ViewParams view = metadata->GetDefaultViewParam(project_);
    const double fov = 2.0 * std::atan(std::tan(view.fov / 2.0) * aspect.second / aspect.first);
    const CameraTransform now = delegate->GetCameraTransform();
    EXPECT_NEAR(now.fov.toRadians(), fov, 1e-4) << aspect.first << ":" << aspect.second;
    EXPECT_NEAR(now.distance, view.distance, 1e-5);
    EXPECT_NEAR(now.pan.toRadians(), 0.0, 1e-6);
  };
  expectCamera({2, 1});
  project_->timelineSettings()->aspect_type = 7;
  delegate->OnAspectRatioChanged();
  delegate->OnRenderTick();
  expectCamera({16, 9});
  // "Ultra Wide+" dewarps at 4:3 whatever the timeline says.
  auto holder = std::make_shared<PovDewarpType>();
  holder->setType(4);
  project_->stitchingPrefs()->setDewarpType(holder);
  EXPECT_EQ(delegate->ResolveOutputAspect(), std::make_pair(4, 3));
  EXPECT_EQ(ProjectRenderDelegate::OutputAspectOf(*metadata, *project_), std::make_pair(4, 3));
  delegate.reset();
  render->StopMainLoop();
}

// Wide-angle footage (lens type 34) keeps the default view's fov on its
// camera (no aspect conversion, also after an aspect change), takes its
// own 1:1 frame as the output aspect, and gets the underwater restoration
// filter on and off.
TEST_F(PreviewFootageTest, WideAngleFootageKeepsItsViewAndTakesTheUnderwaterFilter) {
  const std::string wide =
      Sample("wide.corv", "Corvana HeronR", true, "1_160.000_160.000_158.000_0.000_0.000_0.000_320_320_34", false);
  ASSERT_FALSE(wide.empty());
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(wide), true);
  ASSERT_TRUE(metadata->IsWideAngle());
  auto render = std::make_shared<orxrender::HybridRender>();
  auto delegate = std::make_shared<ProjectRenderDelegate>(render);
  Show(*delegate, wide);
  const auto sphere = std::dynamic_pointer_cast<orxrender::SphereRenderModel>(render->GetRootRenderModel());
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->GetModelType().GetType(), orxrender::RenderModelType::SPHERE_FISHEYE_DEWARP);
  EXPECT_EQ(delegate->ResolveOutputAspect(), std::make_pair(1, 1));
  const ViewParams view = metadata->GetDefaultViewParam(project_);
  EXPECT_NEAR(delegate->GetCameraTransform().fov.toRadians(), view.fov, 1e-5);
  project_->timelineSettings()->aspect_type = 7;
  delegate->OnAspectRatioChanged();
  delegate->OnRenderTick();
  EXPECT_NEAR(delegate->GetCameraTransform().fov.toRadians(), view.fov, 1e-5);

  const auto underwater = [&] {
    int n = 0;
    for (const auto& f : render->GetRootRenderModel()->GetFilters()) n += f->GetName() == "ColorRestorationUnderWaterFilter";
    return n;
  };
  EXPECT_EQ(underwater(), 0);
  project_->stitchingPrefs()->under_water_correction = true;
  delegate->SetUnderWaterCorrectionEnabled(true);
  delegate->OnRenderTick();
  EXPECT_EQ(underwater(), 1);
  project_->stitchingPrefs()->under_water_correction = false;
  delegate->SetUnderWaterCorrectionEnabled(false);
  delegate->OnRenderTick();
  EXPECT_EQ(underwater(), 0);
  delegate.reset();
  render->StopMainLoop();
}

// A wide-angle lens behind an accessory: the stabiliser's source offset is
// the render offset through that accessory (waterproof shell 1, diving case
// above water 2, under water 3); without one it keeps the file's own.
TEST_F(PreviewFootageTest, AWideAngleLensBehindAnAccessoryStabilisesOnItsOffset) {
  const std::string wide = Sample("wide_accessory.corv", "Corvana HeronR", true,
                                  "1_160.000_160.000_158.000_0.000_0.000_0.000_320_320_34", false);
  ASSERT_FALSE(wide.empty());
  for (int accessory : {0, 3, 2, 1}) {
    SCOPED_TRACE(accessory);
    project_->stitchingPrefs()->accessory = accessory;
    auto render = std::make_shared<orxrender::HybridRender>();
    auto delegate = std::make_shared<ProjectRenderDelegate>(render);
    Show(*delegate, wide);
    ASSERT_NE(delegate->stabilizer(), nullptr);
    auto* sequence = delegate->stabilizer()->AsSequenceStabilizer();
    ASSERT_NE(sequence, nullptr);
    if (accessory == 0) {
      EXPECT_EQ(sequence->GetSourceOffset(), delegate->asset()->GetOffset());
    } else {
      ZedeVazurozaRer::ShellFlags shell;
      shell.divingCaseInWater = accessory == 3;
      shell.divingCaseInAir = accessory == 2;
      shell.waterproofCaseV2 = accessory == 1;
      const std::string expected = orxrender::Source::ResolveRenderOffsetForAsset(delegate->asset().get(), shell);
      // (The offset rewrites change only two-lens texts: this one-lens
      // offset reads the same through every accessory.)
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(sequence->GetSourceOffset(), expected);
    }
    delegate.reset();
    render->StopMainLoop();
  }
  project_->stitchingPrefs()->accessory = 0;
}

// Footage held turned by 90 degrees either way swaps the output aspect; a
// half turn keeps it (camera posture 1: 270 degrees, 2: 180, 3: 90).
TEST_F(PreviewFootageTest, FootageTurnedAQuarterSwapsTheOutputAspect) {
  project_->timelineSettings()->aspect_type = 7;
  for (const auto& [posture, aspect] : std::vector<std::pair<int, std::pair<int, int>>>{
           {0, {16, 9}}, {1, {9, 16}}, {2, {16, 9}}, {3, {9, 16}}}) {
    SCOPED_TRACE(posture);
    corv_sample::SampleOptions o;
    o.camera = "Corvana Heron2";
    o.lens_size = 64;
    o.extra_metadata["cam_posture"] = std::string(1, char(posture)) + std::string(3, '\0');
    const QString path = dir_->filePath(QString("posture%1.corv").arg(posture));
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(path.toStdString(), o, error), 0) << error;
    const auto metadata = MetadataCache::instance().getMetadata(path, true);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(ProjectRenderDelegate::OutputAspectOf(*metadata, *project_), aspect);
  }
}

// A stereo recording shows both eyes' panoramas; stabilisation reaches the
// stabiliser features of both sub-models.
TEST_F(PreviewFootageTest, StereoFootageShowsBothEyesAndStabilisesEach) {
  const std::string zephyr = Sample("zephyr.corv", "Corvana ZEPHYR", false, kStereoOffset, true);
  ASSERT_FALSE(zephyr.empty());
  ASSERT_EQ(MetadataCache::instance().getMetadata(QString::fromStdString(zephyr), true)->GetMediaType()->GetCode(), 0);
  auto render = std::make_shared<orxrender::HybridRender>();
  auto delegate = std::make_shared<ProjectRenderDelegate>(render);
  Show(*delegate, zephyr);
  auto* composite = render->GetRootRenderModel() ? render->GetRootRenderModel()->AsCompositeRenderModel() : nullptr;
  ASSERT_NE(composite, nullptr);
  ASSERT_EQ(composite->GetSetup().subModels.size(), 2u);
  const auto enabledFeatures = [&] {
    int n = 0;
    for (const auto& sub : composite->GetSetup().subModels) {
      auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(sub.model.get());
      n += feature && feature->IsStabilizerEnabled();
    }
    return n;
  };
  EXPECT_EQ(enabledFeatures(), 0);
  ASSERT_NE(delegate->stabilizer(), nullptr) << "the sample carries gyro data";
  project_->stitchingPrefs()->stabilization = true;
  delegate->SetStabilizationEnabled(true);
  delegate->OnRenderTick();
  EXPECT_EQ(enabledFeatures(), 2);
  delegate.reset();
  render->StopMainLoop();
}

// Code 17 applies the timeline's stored view: fov in degrees, distance in
// 1/800, roll, pan and tilt with their units.
TEST_F(PreviewFootageTest, TheStoredTimelineViewMovesTheCamera) {
  TimelineSettings::ViewBlock block;
  block.values = {90, 400, 0, 0};
  block.pairs = {{{1, 10}, {1, 30}, {1, -20}}};
  const CameraTransform stored = ProjectRenderDelegate::storedTimelineView(block);
  EXPECT_NEAR(stored.fov.toRadians(), M_PI / 2, 1e-9);
  EXPECT_DOUBLE_EQ(stored.distance, 0.5);
  EXPECT_NEAR(stored.roll.toRadians(), 10.0 * M_PI / 180.0, 1e-9);
  EXPECT_NEAR(stored.pan.toRadians(), 30.0 * M_PI / 180.0, 1e-9);
  EXPECT_NEAR(stored.tilt.toRadians(), -20.0 * M_PI / 180.0, 1e-9);

  auto render = std::make_shared<orxrender::HybridRender>();
  auto delegate = std::make_shared<ProjectRenderDelegate>(render);
  Show(*delegate, video_);
  delegate->SetPanoViewMode(0);
  delegate->OnRenderTick();
  project_->timelineSettings()->view = block;
  delegate->ApplyProjectView();
  delegate->OnRenderTick();
  const CameraTransform now = delegate->GetCameraTransform();
  EXPECT_NEAR(now.fov.toRadians(), M_PI / 2, 1e-5);
  EXPECT_NEAR(now.distance, 0.5, 1e-5);
  EXPECT_NEAR(now.pan.toRadians(), 30.0 * M_PI / 180.0, 1e-5);
  EXPECT_NEAR(now.tilt.toRadians(), -20.0 * M_PI / 180.0, 1e-5);
  EXPECT_NEAR(now.roll.toRadians(), 10.0 * M_PI / 180.0, 1e-5);

  // Underwater restoration serves wide-angle footage only: the panorama's
  // filters stay as they were.
  const size_t filters = render->GetRootRenderModel()->GetFilters().size();
  project_->stitchingPrefs()->under_water_correction = true;
  delegate->SetUnderWaterCorrectionEnabled(true);
  delegate->OnRenderTick();
  EXPECT_EQ(render->GetRootRenderModel()->GetFilters().size(), filters);
  delegate.reset();
  render->StopMainLoop();
}

// The stitched sphere's descriptor: the current file's lenses, the merged
// lens layout of a 2:1 frame, and dynamic stitching as the project's
// preferences choose it. The rig's lenses (type 16, a Kestrel S) take a
// fixed mesh unless dynamic stitching asks for per-vertex timing.
TEST_F(PreviewFootageTest, TheSphereDescriptorCarriesTheLensesAndTheStitchingChoices) {
  auto render = std::make_shared<orxrender::HybridRender>();
  auto delegate = std::make_shared<ProjectRenderDelegate>(render);
  Show(*delegate, video_);
  delegate->SetPanoViewMode(0);
  delegate->OnRenderTick();
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(video_), true);
  auto prefs = project_->stitchingPrefs();
  struct Case {
    bool dynamic, fusion;
    int stitchType;
    bool dynamicVertex;
  };
  for (const Case& c : std::vector<Case>{{true, false, 2, true}, {false, true, 3, false}, {false, false, 0, false}}) {
    SCOPED_TRACE(std::to_string(c.dynamic) + " " + std::to_string(c.fusion));
    prefs->dynamic_stitching = c.dynamic;
    prefs->image_fusion = c.fusion;
    const orxrender::RenderModelType type = delegate->BuildSphereModelType(metadata);
    EXPECT_EQ(type.GetType(), orxrender::RenderModelType::SPHERE_STITCHING);
    ASSERT_NE(type.GetFisheyeModel(), nullptr);
    EXPECT_EQ(type.GetFisheyeModel()->GetModelCount(), 2u);
    EXPECT_EQ(type.GetDynamicVertex(), c.dynamicVertex);
    EXPECT_EQ(type.GetImageLayout(), orxrender::ImageLayout::HORIZONTAL_MERGED);
    EXPECT_EQ(type.GetDynamicStitchType(), c.stitchType);
    // The preview stitches in the background, with the CPU Steadix path.
    EXPECT_EQ(type.GetAsync(), c.stitchType != 0);
    EXPECT_EQ((type.GetHwaccelFlags() & 2) != 0, c.stitchType == 0);
  }
  prefs->dynamic_stitching = true;
  prefs->image_fusion = true;
  // The installed model was built from such a descriptor (the preferences'
  // dynamic stitching on).
  EXPECT_TRUE(render->GetRootRenderModel()->GetModelType().GetDynamicVertex());
  EXPECT_EQ(render->GetRootRenderModel()->GetModelType().GetDynamicStitchType(), 2);
  delegate.reset();
  render->StopMainLoop();
}

// Wide-angle footage at "Ultra Wide+" (dewarp 4): the stabiliser's render
// field of view is 51 degrees converted for 4:3, except for a static
// time-lapse group (footage type 8), which skips that step and keeps the
// view's.
TEST_F(PreviewFootageTest, AStaticTimeLapseKeepsTheViewsFovForTheStabiliser) {
  auto holder = std::make_shared<PovDewarpType>();
  holder->setType(4);
  project_->stitchingPrefs()->setDewarpType(holder);
  for (int footageType : {0, 8}) {
    SCOPED_TRACE(footageType);
    const std::string wide = Sample("wide_type" + std::to_string(footageType) + ".corv", "Corvana HeronR", true,
                                    "1_160.000_160.000_158.000_0.000_0.000_0.000_320_320_34", false);
    ASSERT_FALSE(wide.empty());
    const QString name = QString::fromStdString(wide);
    auto group = std::make_shared<SourceGroup>();
    group->addPath(name);
    group->setFootageType(footageType);
    group->setProjectSettings(project_);
    AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(name, group);
    auto render = std::make_shared<orxrender::HybridRender>();
    auto delegate = std::make_shared<ProjectRenderDelegate>(render);
    Show(*delegate, wide);
    delegate->UpdateSphereParamForWideAngle();
    const auto metadata = MetadataCache::instance().getMetadata(name, true);
    ASSERT_TRUE(metadata->IsWideAngle());
    ASSERT_NE(delegate->stabilizer(), nullptr);
    auto* sequence = delegate->stabilizer()->AsSequenceStabilizer();
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(delegate->ResolveOutputAspect(), std::make_pair(4, 3));
    const double ultraWide = 2.0 * std::atan(std::tan(0.89011794 / 2.0) * 3.0 / 4.0);
    const double view = metadata->GetDefaultViewParam(project_).fov;
    ASSERT_GT(std::abs(ultraWide - view), 1e-3);
    EXPECT_NEAR(sequence->GetRenderVerticalFov(), footageType == 8 ? view : ultraWide, 1e-4);
    delegate.reset();
    render->StopMainLoop();
  }
}

// A raw photo (a linear DNG of our script with a camera trailer) is stitched
// from lenses that carry the DNG marker 10; a video's lenses do not.
TEST_F(PreviewFootageTest, ARawPhotosLensesCarryTheDngMarker) {
  const std::string dng = dir_->filePath("raw.dng").toStdString();
  bool ok = false;
  atelier::testing::runTool({"/usr/bin/python3", MAKE_LINEAR_DNG, dng, "128", "64"}, ok);
  ASSERT_TRUE(ok);
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 64;
  o.offset = "2_32.000_32.000_32.000_0.000_0.000_0.000_96.000_32.000_32.000_180.000_0.000_0.000_128_64_528";
  std::string error;
  ASSERT_EQ(corv_sample::AppendTrailer(dng, o, false, error), 0) << error;
  auto render = std::make_shared<orxrender::HybridRender>();
  auto delegate = std::make_shared<ProjectRenderDelegate>(render);
  const auto raw = MetadataCache::instance().getMetadata(QString::fromStdString(dng), true);
  ASSERT_NE(raw, nullptr);
  ASSERT_TRUE(raw->IsDng());
  ASSERT_TRUE(raw->HasOffset());
  const orxrender::RenderModelType rawType = delegate->BuildSphereModelType(raw);
  ASSERT_NE(rawType.GetFisheyeModel(), nullptr);
  EXPECT_EQ(rawType.GetFisheyeModel()->fisheyeParameter, 10);
  const auto video = MetadataCache::instance().getMetadata(QString::fromStdString(video_), true);
  const orxrender::RenderModelType videoType = delegate->BuildSphereModelType(video);
  ASSERT_NE(videoType.GetFisheyeModel(), nullptr);
  EXPECT_NE(videoType.GetFisheyeModel()->fisheyeParameter, 10);
  delegate.reset();
  render->StopMainLoop();
}

// A drag in reframe preview starts an animation toward the key frames; it
// is re-targeted when the key-frame presence arms it (render tick) and when
// play starts it, each time with the key frames as they are then.
TEST_F(PreviewFootageTest, TheDragAnimationIsRetargetedOnKeyFramePresenceAndPlay) {
  const auto keyFramesAt = [&](double panDegrees) {
    project_->clearKeyFrames();
    CameraTransform view;
    view.pan = Angle::degrees(panDegrees);
    view.tilt = Angle::degrees(0.0);
    view.fov = Angle::degrees(90.0);
    view.distance = 0.0;
    project_->addKeyFrame(KeyFrame("a", 1000, view));
    project_->addKeyFrame(KeyFrame("b", 9000, view));
  };
  struct Case {
    const char* what;
    bool playingBeforeTheDrag;
    double panAtTick, panAtPlay;  // key frames when the tick and the play come
    double expected;              // degrees, the animation's target
  };
  for (const Case& c : std::vector<Case>{{"armed by the tick while playing", true, 90.0, 90.0, 90.0},
                                         {"re-targeted by play", false, 90.0, -90.0, -90.0}}) {
    SCOPED_TRACE(c.what);
    keyFramesAt(0.0);
    auto render = std::make_shared<orxrender::HybridRender>();
    auto delegate = std::make_shared<ProjectRenderDelegate>(render);
    Show(*delegate, video_);
    delegate->SetPanoViewMode(0);
    delegate->SetPreviewModeEnabled(true);
    delegate->SetPlaying(c.playingBeforeTheDrag);
    delegate->OnRenderTick();
    auto controller = std::dynamic_pointer_cast<orxrender::CameraController>(
        std::dynamic_pointer_cast<orxrender::SphereRenderModel>(render->GetRootRenderModel())->GetCameraController());
    ASSERT_NE(controller, nullptr);
    controller->Activate();
    Oryol::InputEvent drag;
    drag.Type = Oryol::InputEvent::KeyDown;
    drag.KeyCode = Oryol::Key::Down;  // a step back: a user move of the view
    controller->OnInputEvent(drag);
    const auto animation = delegate->dragAnimation();
    ASSERT_NE(animation, nullptr) << "a user turn in reframe preview starts the animation";
    keyFramesAt(c.panAtTick);
    delegate->OnRenderTick();
    if (!c.playingBeforeTheDrag) {
      keyFramesAt(c.panAtPlay);
      delegate->SetPlaying(true);
    }
    // 1.5 s on: three quarters of the way from the user's view to the target.
    auto group = Group(cor::any(VideoAsset()), cor::any(video_));
    group->samples.front()->GetMeta()->sampleTime = 1500.0;
    delegate->OnSequenceSourceChanged(nullptr, nullptr, group);
    DragAnimation::Pose pose;
    ASSERT_TRUE(animation->GetPose(pose));
    EXPECT_NEAR(pose.pan.toRadians() * 180.0 / M_PI, 0.75 * c.expected, 5.0);
    delegate.reset();
    render->StopMainLoop();
  }
}

// The stitched picture against the scene: the lens circles of a 640 x 320
// camera frame hold about a quarter of the scene's detail.
constexpr double kPanoPsnrFloor = 20.0;
// What stabilisation leaves of a turning camera's shift between two times.
constexpr double kStabilisedShiftFraction = 0.2;

TEST_F(PreviewLiveTest, ProjectPreviewerPlaysAndSeeksInAShownWidget) {
  auto widget = ShownWidget();
  ASSERT_TRUE(widget);
  auto source = std::make_shared<ProjectSource>();
  PreviewFilePath request = AtelierApplication::instance()->currentPreview();
  source->addItem(std::make_shared<VideoClipItem>(request), -1);
  {
    auto previewer = std::make_shared<ProjectPreviewer>(source, widget.get());
    std::atomic<int> callbacks{0};
    previewer->AddFrameCallback([&] { callbacks++; });
    QSignalSpy started(previewer.get(), &PreviewerBase::playPrepareStarted);
    QSignalSpy finished(previewer.get(), &PreviewerBase::playPrepareFinished);
    QSignalSpy seeked(previewer.get(), &PreviewerBase::playSeeked);
    previewer->Start();
    ASSERT_TRUE(previewer->renderStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
    EXPECT_EQ(started.count(), 1);
    previewer->Play();
    EXPECT_TRUE(previewer->IsPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return callbacks.load() >= 2; }, llog_testing::WaitLimitMs(kWaitMs)));
    // The delegate follows the footage of the frames.
    ASSERT_NE(previewer->projectDelegate(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return previewer->projectDelegate()->url() == video_; }, llog_testing::WaitLimitMs(kWaitMs)));
    previewer->Pause();
    EXPECT_FALSE(previewer->IsPlaying());
    previewer->SeekTo(1000);
    // A step while the seek is pending does nothing.
    previewer->StepForward(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seeked.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs)));
    EXPECT_NEAR(previewer->GetCurrentTime(), 1000.0, 40.0);
    // Pano view mode 4: the stitched panorama of the whole widget is the
    // scene synthcam rendered the lenses from.
    ASSERT_EQ(previewer->projectDelegate()->panoViewMode(), 4);
    const cv::Mat picture = Bgr(widget->grabFramebuffer());
    const cv::Mat scene = cv::imread(dir_->filePath("frames/scene.png").toStdString());
    ASSERT_FALSE(scene.empty());
    cv::Mat expected;
    cv::resize(scene, expected, picture.size(), 0, 0, cv::INTER_AREA);
    const double psnr = cv::PSNR(picture, expected);
    // The scene half a turn round, and a flat grey: what a wrong or empty
    // picture would score.
    cv::Mat turned;
    cv::hconcat(expected.colRange(expected.cols / 2, expected.cols), expected.colRange(0, expected.cols / 2), turned);
    const double turnedPsnr = cv::PSNR(picture, turned);
    const double greyPsnr = cv::PSNR(cv::Mat(expected.size(), CV_8UC3, cv::Scalar::all(128)), expected);
    std::printf("pano mode 4 against the scene: PSNR %.2f dB (half a turn off %.2f, grey %.2f)\n", psnr, turnedPsnr,
                greyPsnr);
    EXPECT_GT(psnr, kPanoPsnrFloor);
    EXPECT_GT(psnr, turnedPsnr + 3.0);

    // The window reads the camera (for a key frame) on the GUI thread while
    // the render thread replaces the model: mode 3's sphere reports its
    // camera in radians, mode 4's plane the default camera. The GUI thread
    // gets the camera the render thread published and never touches the
    // root model, which the renderer logs.
    {
      llog_testing::LogCapture log;
      const auto delegate = previewer->projectDelegate();
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        delegate->SetPanoViewMode(3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return previewer->GetCameraTransform().fov.inDegrees == 0; }, llog_testing::WaitLimitMs(kWaitMs)));
        delegate->SetPanoViewMode(4);
        EXPECT_TRUE(QTest::qWaitFor([&] { return previewer->GetCameraTransform().fov.inDegrees == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
      }
      EXPECT_DOUBLE_EQ(previewer->GetCameraTransform().fov.value, 75.0);
      EXPECT_EQ(log.text().find("get render model outside render thread"), std::string::npos);
    }

    // Two screenshots in a row: the first is taken under its own name (the
    // renderer drops the second while the first is pending, or takes it
    // after); the 2:1 picture of mode 4 carries the panorama fields.
    const QString first = dir_->filePath("first.jpg"), second = dir_->filePath("second.jpg");
    previewer->TakeScreenShot(first);
    previewer->TakeScreenShot(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(first).size() > 0; }, llog_testing::WaitLimitMs(kWaitMs)));
    bool ok = false;
    const std::string probed = atelier::testing::runTool(
        {"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", first.toStdString()}, ok);
    EXPECT_EQ(probed, "640,320");
    const std::string tags = atelier::testing::runTool({"exiv2", "-pa", first.toStdString()}, ok);
    EXPECT_NE(tags.find("Xmp.GPano.ProjectionType"), std::string::npos) << tags;
    EXPECT_NE(tags.find("equirectangular"), std::string::npos) << tags;
    previewer->Stop();
    previewer->Release();
  }
}

// The widget's picture once it has changed from `before` and stays the same
// for two grabs in a row.
cv::Mat SettledGrab(Oryol::OryolWidget& widget, const cv::Mat& before) {
  cv::Mat last, now;
  const bool settled = QTest::qWaitFor(
      [&] {
        now = Bgr(widget.grabFramebuffer());
        // Not the black of a widget before its first frame.
        const bool same = !last.empty() && cv::norm(now, last, cv::NORM_INF) == 0 && cv::mean(now)[1] > 10.0 &&
                          (before.empty() || cv::norm(now, before, cv::NORM_INF) > 0);
        last = now.clone();
        return same;
      },llog_testing::WaitLimitMs(kWaitMs));
  EXPECT_TRUE(settled);
  return now;
}

// The horizontal shift of the panorama between two project times (ms).
double PanoShift(const std::string& video, int64_t from, int64_t to) {
  auto widget = ShownWidget();
  if (!widget) {
    ADD_FAILURE() << "the widget did not show";
    return 0.0;
  }
  auto source = std::make_shared<ProjectSource>();
  PreviewFilePath request;
  request.paths = QStringList{QString::fromStdString(video)};
  request.name = request.paths.first();
  AtelierApplication::instance()->setCurrentPreview(request);
  source->addItem(std::make_shared<VideoClipItem>(request), -1);
  auto previewer = std::make_shared<ProjectPreviewer>(source, widget.get());
  QSignalSpy finished(previewer.get(), &PreviewerBase::playPrepareFinished);
  QSignalSpy seeked(previewer.get(), &PreviewerBase::playSeeked);
  previewer->Start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  previewer->SeekTo(from);
  EXPECT_TRUE(QTest::qWaitFor([&] { return seeked.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  const cv::Mat first = SettledGrab(*widget, cv::Mat());
  previewer->SeekTo(to);
  EXPECT_TRUE(QTest::qWaitFor([&] { return seeked.count() == 2; }, llog_testing::WaitLimitMs(kWaitMs)));
  const cv::Mat second = SettledGrab(*widget, first);
  previewer->Stop();
  previewer->Release();
  previewer.reset();
  cv::Mat a, b;
  cv::cvtColor(first, a, cv::COLOR_BGR2GRAY);
  cv::cvtColor(second, b, cv::COLOR_BGR2GRAY);
  a.convertTo(a, CV_32F);
  b.convertTo(b, CV_32F);
  return std::abs(cv::phaseCorrelate(a, b).x);
}

TEST_F(PreviewLiveTest, StabilisationHoldsATurningCameraStill) {
  // A camera turning about the vertical (synthcam's z) at 30 degrees a second: half a
  // second turns the 640-pixel panorama by about 27 pixels.
  const std::string turning = dir_->filePath("turning.corv").toStdString();
  bool ok = false;
  atelier::testing::runTool({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", dir_->filePath("turning").toStdString(),
                             "--frames", "45", "--fps", "30", "--rotate", "0,0,1,30", "--corv", turning},
                            ok);
  ASSERT_TRUE(ok);
  auto project = std::make_shared<ProjectSettings>();
  auto group = std::make_shared<SourceGroup>();
  group->addPath(QString::fromStdString(turning));
  group->setProjectSettings(project);
  AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(QString::fromStdString(turning), group);

  project->stitchingPrefs()->stabilization = false;
  const double unstabilised = PanoShift(turning, 500, 1000);
  project->stitchingPrefs()->stabilization = true;
  const double stabilised = PanoShift(turning, 500, 1000);
  std::printf("shift over 500 ms: %.2f px unstabilised, %.2f px stabilised\n", unstabilised, stabilised);
  EXPECT_GT(unstabilised, 15.0);
  EXPECT_LT(stabilised, kStabilisedShiftFraction * unstabilised);
}

// Perspective view (mode 3) after the switch from the panorama: once the
// view-mode animation has reached the preset's 90 degrees at distance 0, the
// picture is ffmpeg's flat view of the scene at that vertical field of view
// (and not the view of the scene's far side).
constexpr double kFlatPsnrFloor = 20.0;

TEST_F(PreviewLiveTest, PerspectiveViewIsTheFlatViewOfTheScene) {
  auto widget = ShownWidget();
  ASSERT_TRUE(widget);
  auto source = std::make_shared<ProjectSource>();
  source->addItem(std::make_shared<VideoClipItem>(AtelierApplication::instance()->currentPreview()), -1);
  auto previewer = std::make_shared<ProjectPreviewer>(source, widget.get());
  QSignalSpy finished(previewer.get(), &PreviewerBase::playPrepareFinished);
  previewer->Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  const auto delegate = previewer->projectDelegate();
  ASSERT_NE(delegate, nullptr);
  // The camera's changes and the render thread's presented frames reach the
  // GUI thread as queued signals, in the order they were sent: the camera
  // reaches its end before the frame drawn with it is presented, and on a
  // loaded software renderer that frame can take longer than the grabs take.
  int presents = 0;
  int presentsAtArrival = -1;
  QObject::connect(widget.get(), &Oryol::OryolWidget::contentUpdate, widget.get(), [&] { ++presents; });
  QObject::connect(delegate.get(), &ProjectRenderDelegate::cameraTransformChanged, previewer.get(),
                   [&](const CameraTransform& t) {
                     if (presentsAtArrival < 0 && std::abs(t.fov.value - M_PI / 2) < 1e-3 && t.distance < 1e-3)
                       presentsAtArrival = presents;
                   });
  delegate->SetCameraReportEnabled(true);
  previewer->Play();
  delegate->SetPanoViewMode(3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return presentsAtArrival >= 0; }, llog_testing::WaitLimitMs(kWaitMs)));
  previewer->Pause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return presents > presentsAtArrival; }, llog_testing::WaitLimitMs(kWaitMs)));
  const cv::Mat picture = SettledGrab(*widget, cv::Mat());
  auto flatView = [&](const std::string& options) {
    const QString flat = dir_->filePath("flat.png");
    bool ok = false;
    atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-i", dir_->filePath("frames/scene.png").toStdString(),
                               "-vf", "v360=input=e:output=flat:" + options + ":w=640:h=320", flat.toStdString()},
                              ok);
    EXPECT_TRUE(ok);
    return cv::imread(flat.toStdString());
  };
  // A 2:1 picture of 90 degrees vertically is 126.87 degrees wide.
  const double psnr = cv::PSNR(picture, flatView("v_fov=90:h_fov=126.8699"));
  const double farSide = cv::PSNR(picture, flatView("v_fov=90:h_fov=126.8699:yaw=180"));
  std::printf("mode 3 against ffmpeg's flat view: PSNR %.2f dB (far side %.2f)\n", psnr, farSide);
  EXPECT_GT(psnr, kFlatPsnrFloor);
  EXPECT_GT(psnr, farSide + 3.0);
  previewer->Stop();
  previewer->Release();
}

TEST_F(PreviewLiveTest, StartGivesUpWhenTheRenderThreadNeverStarts) {
  // A widget that is never shown: the renderer's thread waits for its
  // display, so Start stops waiting after its limit and prepares nothing.
  auto widget = std::make_unique<Oryol::OryolWidget>();
  auto previewer = std::make_shared<ProjectPreviewer>(std::make_shared<ProjectSource>(), widget.get());
  QSignalSpy failed(previewer.get(), &PreviewerBase::playPreparedError);
  QSignalSpy started(previewer.get(), &PreviewerBase::playPrepareStarted);
  atelier::testing::LogCapture log;
  previewer->Start();
  EXPECT_FALSE(previewer->renderStarted());
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "the render thread did not start within " + std::to_string(PreviewerBase::kRenderStartTimeoutMs) + " ms"), 1);
  ASSERT_EQ(failed.count(), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(started.count(), 0);
  EXPECT_EQ(previewer->player(), nullptr);
  previewer->Release();
}

}  // namespace
}  // namespace atelier
