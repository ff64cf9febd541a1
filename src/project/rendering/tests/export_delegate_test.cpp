// The export render delegate on real footage (under X): single-lens and
// stereo camera files get their models, and synthcam camera files go through
// the project exporter and are read back with ffmpeg: stabilisation holds the
// panorama still, a reframed export is ffmpeg's flat view of the 360-degree
// export at the key frames' view, and the watermark of position 2 shows in
// the frame's right part.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <RenderModel/CompositeRenderModel.h>
#include <RenderModel/RenderModel.h>
#include <RenderModel/RenderModelType.h>
#include <RenderModel/SphereRenderModel.h>
#include <Renderer/OffscreenRender.h>
#include <Source/Asset.h>
#include <Stabilization/SequenceStabilizer.h>
#include <Stabilization/Stabilizer.h>
#include <Util/BaseCameraController.h>
#include <av_toolbox/frame_util.h>
#include <exporter/MediaUnit.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "knifebase/Process.h"
#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/key_frame.h"
#include "project/rendering/exporter_render_delegate.h"
#include "project/rendering/project_export_render.h"
#include "project/rendering/project_exporter.h"
#include "project_export_run.h"
#include "scratch_suite.h"
#include "utilities/helpers.h"
#include "utilities/presets.h"

namespace atelier {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The bytes of a text in hexadecimal (corv_sample's trailer values).
std::string Hex(const std::string& text) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

struct ExportDelegateUnits {
  // A unit of one grey frame of the given size, of clip 0 at the time.
  static std::shared_ptr<cor::MediaUnit> Grey(int width, int height, double timeMs) {
    auto frame = cor::NewVideoFrame(width, height, AV_PIX_FMT_YUV420P, 32);
    for (int p = 0; p < 3; ++p) {
      const int rows = p == 0 ? height : height / 2;
      for (int r = 0; r < rows; ++r)
        std::memset(frame->data[p] + r * frame->linesize[p], p == 0 ? 100 : 128, p == 0 ? width : width / 2);
    }
    auto sample = cor::NewMediaSampleWithFrame(frame);
    sample->GetMeta()->clipIndex = 0;
    sample->GetMeta()->srcTime = timeMs;
    sample->GetMeta()->sampleTime = timeMs;
    auto unit = std::make_shared<cor::MediaUnit>(cor::kMediaUnitVideo, static_cast<int64_t>(timeMs));
    unit->samples.push_back(sample);
    return unit;
  }
};

class ExportDelegate : public atelier::testing::ScratchSuite {
 protected:
  static constexpr const char* kOffset =
      "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
  static void SetUpTestSuite() {
    ScratchSuite::SetUpTestSuite();
    // A rig turning 30 degrees a second about its vertical axis, one second.
    const knife::ProcessResult cam =
        knife::RunProcess({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", Path("frames"), "--frames", "30", "--fps",
                           "30", "--rotate", "0,0,1,30", "--corv", Path("turning.corv")});
    Require(cam.Succeeded(), "synthcam made no camera file: " + cam.output);
    // A single-lens recording (one lens of type 30) and a stereo one (two
    // lenses of type 32, variant 4, in 180-degree mode).
    const std::vector<std::vector<std::string>> samples = {
        {CORV_SAMPLE, "video", Path("quill.corv"), "--seconds", "1", "--fps", "30", "--camera", "Corvana Quill",
         "--single-lens", "--meta", "offset=" + Hex("1_160.000_160.000_158.000_0.000_0.000_0.000_320_320_30")},
        {CORV_SAMPLE, "video", Path("zephyr.corv"), "--seconds", "1", "--fps", "30", "--camera", "Corvana ZEPHYR",
         "--meta", "zephyr_status_mode=01000000", "--meta",
         "offset=" + Hex("2_160.000_160.000_158.000_0.000_0.000_0.000_480.000_160.000_158.000_0.000_0.000_0.000_640_"
                         "320_1056")},
    };
    for (const auto& argv : samples) {
      const knife::ProcessResult r = knife::RunProcess(argv);
      Require(r.Succeeded(), "corv_sample made no " + argv[2] + ": " + r.output);
    }
    // A HeronR panorama (lens type 33) and a Heron bullet-time video.
    const std::vector<std::vector<std::string>> cameras = {
        {CORV_SAMPLE, "video", Path("heronr.corv"), "--seconds", "1", "--fps", "30", "--lens", "64", "--camera",
         "Corvana HeronR", "--meta",
         "offset=" + Hex("2_32.000_32.000_32.000_0.000_0.000_0.000_96.000_32.000_32.000_180.000_0.000_0.000_128_64_33")},
        {CORV_SAMPLE, "video", Path("heron_bullet.corv"), "--seconds", "1", "--fps", "30", "--lens", "64",
         "--camera", "Corvana Heron", "--meta", "sub_media_type=01000000", "--meta", "offset=" + Hex(kOffset)},
    };
    for (const auto& argv : cameras) {
      const knife::ProcessResult r = knife::RunProcess(argv);
      Require(r.Succeeded(), "corv_sample made no " + argv[2] + ": " + r.output);
    }
    // The watermark: an opaque red square.
    cv::Mat logo(128, 128, CV_8UC3, cv::Scalar(0, 0, 255));
    Require(cv::imwrite(Path("logo.png"), logo), "no logo picture");
  }

  static std::shared_ptr<ProjectSource> SourceOf(const std::string& file, int64_t endMs) {
    auto source = std::make_shared<ProjectSource>();
    if (!source->addVideoClip(std::vector<std::string>{file}, nullptr, 0, endMs, -1)) return nullptr;
    return source;
  }

  static std::shared_ptr<PersistentExportParam> Record(const std::string& file, int width, int height) {
    auto param = std::make_shared<PersistentExportParam>();
    param->filePath = QString::fromStdString(file);
    param->exportKind = PersistentExportParam::Video;
    param->setResolution(width, height);
    param->projectSettings = std::make_shared<ProjectSettings>();
    auto info = std::make_shared<cor::ExporterInfo>();
    info->width = width;
    info->height = height;
    info->fps = 30;
    info->bitrate = 12000000;
    info->softwareEncoder = true;
    info->softwareDecoder = true;
    param->exporterInfo = info;
    return param;
  }

  // Runs the export of the record's file to `out` through the project
  // exporter and its render; true when it finished.
  static bool Export(const std::shared_ptr<PersistentExportParam>& param, const std::string& out, int64_t endMs) {
    const auto source = SourceOf(param->filePath.toStdString(), endMs);
    if (!source) return false;
    param->endTime = static_cast<float>(endMs) / 1000.0f;
    param->exporterInfo->destFile = out;
    // One road for every export of a comparison: the render engine's, the
    // road that draws the logo.
    return testing::RunProjectExport(source, param, "gl");
  }

  // Frame k of a video as a BGR picture (ffmpeg's decoder, its own scaler).
  static cv::Mat FrameOf(const std::string& video, int k) {
    const std::string png = video + "." + std::to_string(k) + ".png";
    const knife::ProcessResult r = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", video, "-vf",
                                                      "select=eq(n\\," + std::to_string(k) + ")", "-frames:v", "1",
                                                      png});
    if (!r.Succeeded()) return cv::Mat();
    return cv::imread(png);
  }

};

// Feeds the render a first grey unit of the footage's size; the delegate
// has built its model.
void FirstFrame(ProjectExportRender& render, const CorvaMetaData& metadata,
                std::shared_ptr<ExporterRenderDelegate>& delegate) {
  ASSERT_TRUE(render.UpdateSample(
      ExportDelegateUnits::Grey(metadata.GetDisplaySize().width, metadata.GetDisplaySize().height, 0)));
  delegate = std::dynamic_pointer_cast<ExporterRenderDelegate>(render.renderDelegate());
  ASSERT_NE(delegate, nullptr);
  ASSERT_TRUE(delegate->modelBuilt());
}

double Psnr(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  diff.convertTo(diff, CV_32F);
  diff = diff.mul(diff);
  const cv::Scalar m = cv::mean(diff);
  const double mse = (m[0] + m[1] + m[2]) / 3.0;
  return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

// A single-lens recording is dewarped into a sphere: the camera looks at the
// lens centre with the project's view, its fov converted for the output's
// aspect (or 51 degrees at 4:3 for "Ultra Wide+"), within the view's limits.
TEST_F(ExportDelegate, SingleLensFootageIsDewarpedIntoASphere) {
  const std::string quill = Path("quill.corv");
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(quill), true);
  ASSERT_NE(metadata, nullptr);
  ASSERT_EQ(metadata->GetMediaType()->GetCode(), 2);
  struct Case {
    const char* what;
    int aspectType;
    int dewarp;  // -1: the project's own
  };
  for (const Case& c : std::vector<Case>{{"16:9", 7, -1}, {"2:1", 3, -1}, {"Ultra Wide+", 7, 4}}) {
    SCOPED_TRACE(c.what);
    const std::pair<int, int> ratio = aspectRatioOf(c.aspectType);
    const int height = 360;
    const int width = height * ratio.first / ratio.second / 4 * 4;
    auto param = Record(quill, width, height);
    param->aspectType = c.aspectType;
    if (c.dewarp >= 0) {
      auto holder = std::make_shared<PovDewarpType>();
      holder->setType(c.dewarp);
      ASSERT_EQ(holder->type(), c.dewarp) << "the dewarp type is offered";
      param->projectSettings->stitchingPrefs()->setDewarpType(holder);
    }
    ProjectExportRender render(SourceOf(quill, 1000), param, nullptr);
    render.setRoad("gl");  // the render engine's delegate is what these tests read
    std::shared_ptr<ExporterRenderDelegate> delegate;
    ASSERT_NO_FATAL_FAILURE(FirstFrame(render, *metadata, delegate));
    auto sphere =
        std::dynamic_pointer_cast<orxrender::SphereRenderModel>(render.offscreenRender()->GetRootRenderModel());
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->GetModelType().GetType(), orxrender::RenderModelType::SPHERE_FISHEYE_DEWARP);
    EXPECT_TRUE(sphere->GetModelType().GetDynamicVertex());
    const ViewParams view = metadata->GetDefaultViewParam(param->projectSettings);
    const double fov = c.dewarp == 4 ? 2.0 * std::atan(std::tan(0.89011794 / 2.0) * 3.0 / 4.0)
                                     : 2.0 * std::atan(std::tan(view.fov / 2.0) * ratio.second / ratio.first);
    EXPECT_NEAR(util::Helpers::convertFov(static_cast<float>(c.dewarp == 4 ? 0.89011794 : view.fov),
                                          c.dewarp == 4 ? std::make_pair(4, 3) : ratio),
                fov, 1e-4)
        << "the conversion is the vertical fov of the aspect";
    orxrender::BaseCameraController& controller = *sphere->GetCameraController();
    controller.RunLocked([&] {
      EXPECT_NEAR(controller.GetFov(), fov, 1e-4);
      EXPECT_NEAR(controller.GetDistance(), view.distance, 1e-5);
      EXPECT_NEAR(controller.GetYaw(), 0.0, 1e-6);
      EXPECT_NEAR(controller.GetPitch(), 0.0, 1e-6);
    });
    // The lens picture reaches the frame.
    std::shared_ptr<cor::MediaSample> out;
    ASSERT_EQ(render.RenderMediaSample(cor::MediaPosition(0, 0, 0, 0), out, 0, cor::RenderHint{}), nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetFrame()->width, width);
    // The models go before the renderer's context does.
    sphere.reset();
    delegate.reset();
    render.ClipFinished();
  }
}

// A stereo recording gets the two-eye panorama composite: one sub-model per
// eye, for the stacked and the side-by-side layouts.
TEST_F(ExportDelegate, StereoFootageGetsOnePanoramaPerEye) {
  const std::string zephyr = Path("zephyr.corv");
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(zephyr), true);
  ASSERT_NE(metadata, nullptr);
  ASSERT_EQ(metadata->GetMediaType()->GetCode(), 0);
  for (int layout : {16, 1}) {
    SCOPED_TRACE(layout);
    auto param = Record(zephyr, 640, 640);
    param->stereoLayout = layout;
    ProjectExportRender render(SourceOf(zephyr, 1000), param, nullptr);
    render.setRoad("gl");  // the render engine's delegate is what these tests read
    std::shared_ptr<ExporterRenderDelegate> delegate;
    ASSERT_NO_FATAL_FAILURE(FirstFrame(render, *metadata, delegate));
    auto* composite = render.offscreenRender()->GetRootRenderModel()->AsCompositeRenderModel();
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->GetSetup().subModels.size(), 2u);
    for (const auto& sub : composite->GetSetup().subModels) EXPECT_NE(sub.model, nullptr);
    std::shared_ptr<cor::MediaSample> out;
    ASSERT_EQ(render.RenderMediaSample(cor::MediaPosition(0, 0, 0, 0), out, 0, cor::RenderHint{}), nullptr);
    ASSERT_NE(out, nullptr);
    delegate.reset();
    render.ClipFinished();
  }
}


// A HeronR panorama with the drone kit is stabilised as the project's selfie
// choice says (the selfie sensor axes), and the file keeps its own answer;
// without the kit the file's answer holds.
TEST_F(ExportDelegate, AHeronRPanoramaWithTheDroneKitTakesTheProjectsSelfieChoice) {
  const std::string heronr = Path("heronr.corv");
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(heronr), true);
  ASSERT_NE(metadata, nullptr);
  ASSERT_NE(metadata->GetMediaType(), nullptr);
  ASSERT_EQ(metadata->GetMediaType()->GetCode(), 1);
  struct Case {
    bool kit, selfie;
    int gyroType;
  };
  for (const Case& c : {Case{false, true, 17}, Case{true, false, 17}, Case{true, true, 19}}) {
    SCOPED_TRACE(std::to_string(c.kit) + " " + std::to_string(c.selfie));
    auto param = Record(heronr, 256, 128);
    param->projectSettings->stitchingPrefs()->skykit = c.kit;
    param->projectSettings->stitchingPrefs()->is_selfie = c.selfie;
    ProjectExportRender render(SourceOf(heronr, 1000), param, nullptr);
    render.setRoad("gl");  // the render engine's delegate is what these tests read
    std::shared_ptr<ExporterRenderDelegate> delegate;
    ASSERT_NO_FATAL_FAILURE(FirstFrame(render, *metadata, delegate));
    ASSERT_NE(delegate->stabilizer(), nullptr);
    const auto* sequence = delegate->stabilizer()->AsSequenceStabilizer();
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GyroType(), c.gyroType);
    ASSERT_NE(delegate->asset(), nullptr);
    EXPECT_FALSE(delegate->asset()->IsSelfie());
    delegate.reset();
    render.ClipFinished();
  }
}

// Stabilisation kind 1 of the record (FPV) switches the single-lens
// recording's stabiliser to the free-footage type; kind 0 keeps its own.
TEST_F(ExportDelegate, TheFpvKindSwitchesTheStabiliserToFreeFootage) {
  const std::string quill = Path("quill.corv");
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(quill), true);
  ASSERT_NE(metadata, nullptr);
  for (int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    auto param = Record(quill, 640, 360);
    param->aspectType = 7;
    param->stabilization = true;
    param->stabType = kind;
    ProjectExportRender render(SourceOf(quill, 1000), param, nullptr);
    render.setRoad("gl");  // the render engine's delegate is what these tests read
    std::shared_ptr<ExporterRenderDelegate> delegate;
    ASSERT_NO_FATAL_FAILURE(FirstFrame(render, *metadata, delegate));
    ASSERT_NE(delegate->stabilizer(), nullptr);
    auto* sequence = delegate->stabilizer()->AsSequenceStabilizer();
    ASSERT_NE(sequence, nullptr);
    if (kind == 1)
      EXPECT_EQ(sequence->GetStabType(), orxrender::kFreeFootage);
    else
      EXPECT_NE(sequence->GetStabType(), orxrender::kFreeFootage);
    delegate.reset();
    render.ClipFinished();
  }
}

// A Heron bullet-time video is stitched from image layout 1 without dynamic
// vertices; another camera file from layout 0.
TEST_F(ExportDelegate, HeronBulletTimeIsStitchedFromLayoutOne) {
  struct Case {
    const char* file;
    int layout;
    bool heronBulletTime;
  };
  for (const Case& c : {Case{"heron_bullet.corv", 1, true}, Case{"turning.corv", 0, false}}) {
    SCOPED_TRACE(c.file);
    const std::string file = Path(c.file);
    const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(file), true);
    ASSERT_NE(metadata, nullptr);
    auto param = Record(file, 512, 256);
    ProjectExportRender render(SourceOf(file, 1000), param, nullptr);
    render.setRoad("gl");  // the render engine's delegate is what these tests read
    std::shared_ptr<ExporterRenderDelegate> delegate;
    ASSERT_NO_FATAL_FAILURE(FirstFrame(render, *metadata, delegate));
    const orxrender::RenderModelType type = render.offscreenRender()->GetRootRenderModel()->GetModelType();
    EXPECT_EQ(type.GetImageLayout(), c.layout);
    if (c.heronBulletTime) { EXPECT_FALSE(type.GetDynamicVertex()); }
    delegate.reset();
    render.ClipFinished();
  }
}

// A recording of one file per lens comes as frame groups of two samples
// that report image layout 2 (the two-file reader marks them so): the
// panorama is stitched from two textures, layout 2; a group of one picture
// of both lenses keeps layout 0.
TEST_F(ExportDelegate, TwoLensStreamsAreStitchedFromLayoutTwo) {
  const std::string file = Path("turning.corv");
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(file), true);
  ASSERT_NE(metadata, nullptr);
  const int width = metadata->GetDisplaySize().width;
  const int height = metadata->GetDisplaySize().height;
  for (const bool twoStreams : {true, false}) {
    SCOPED_TRACE(twoStreams ? "two streams" : "one picture");
    std::shared_ptr<cor::MediaUnit> unit;
    if (twoStreams) {
      unit = ExportDelegateUnits::Grey(width / 2, height, 0);
      unit->samples.push_back(ExportDelegateUnits::Grey(width / 2, height, 0)->samples.front());
      for (const auto& sample : unit->samples) sample->GetMeta()->imageLayout = 2;
    } else {
      unit = ExportDelegateUnits::Grey(width, height, 0);
    }
    auto param = Record(file, 512, 256);
    ProjectExportRender render(SourceOf(file, 1000), param, nullptr);
    render.setRoad("gl");  // the render engine's delegate is what these tests read
    ASSERT_TRUE(render.UpdateSample(unit));
    const auto delegate = std::dynamic_pointer_cast<ExporterRenderDelegate>(render.renderDelegate());
    ASSERT_NE(delegate, nullptr);
    ASSERT_TRUE(delegate->modelBuilt());
    EXPECT_EQ(delegate->twoStreams(), twoStreams);
    const orxrender::RenderModelType type = render.offscreenRender()->GetRootRenderModel()->GetModelType();
    EXPECT_EQ(type.GetType(), orxrender::RenderModelType::PLANE_STITCHING);
    EXPECT_EQ(type.GetImageLayout(), twoStreams ? 2 : 0);
    std::shared_ptr<cor::MediaSample> out;
    ASSERT_EQ(render.RenderMediaSample(cor::MediaPosition(0, 0, 0, 0), out, 0, cor::RenderHint{}), nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetFrame()->width, 512);
    render.ClipFinished();
  }
}

// The project's dynamic stitching and image fusion choose stitch objects
// the engine does not have: the export still builds its stitched model and
// renders (it ended the program before).
TEST_F(ExportDelegate, DynamicStitchingSettingsStillRender) {
  const std::string corv = Path("turning.corv");
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(corv), true);
  ASSERT_NE(metadata, nullptr);
  for (const auto& [dynamic, fusion] : std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(std::to_string(dynamic) + " " + std::to_string(fusion));
    auto param = Record(corv, 960, 480);
    param->dynamicStitching = dynamic;
    param->imageFusion = fusion;
    ProjectExportRender render(SourceOf(corv, 1000), param, nullptr);
    render.setRoad("gl");  // the render engine's delegate is what these tests read
    std::shared_ptr<ExporterRenderDelegate> delegate;
    ASSERT_NO_FATAL_FAILURE(FirstFrame(render, *metadata, delegate));
    EXPECT_EQ(render.offscreenRender()->GetRootRenderModel()->GetModelType().GetType(),
              orxrender::RenderModelType::PLANE_STITCHING);
    EXPECT_NE(render.offscreenRender()->GetRootRenderModel()->GetModelType().GetDynamicStitchType(), 0);
    std::shared_ptr<cor::MediaSample> out;
    ASSERT_EQ(render.RenderMediaSample(cor::MediaPosition(0, 0, 0, 0), out, 0, cor::RenderHint{}), nullptr);
    EXPECT_NE(out, nullptr);
    delegate.reset();
    render.ClipFinished();
  }
}

// The turning rig's panoramas: plain, stabilised, with the watermark at
// positions 2 and 3, and reframed along two key frames; made once for the tests
// below (960 x 480 from the 1920 x 960 camera file, 30 frames).
class CameraExports : public ExportDelegate {
 protected:
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 480;
  static constexpr int kViewWidth = 640;
  static constexpr int kViewHeight = 360;

  static void SetUpTestSuite() {
    ExportDelegate::SetUpTestSuite();
    const std::string corv = Path("turning.corv");
    auto plain = Record(corv, kWidth, kHeight);
    Require(Export(plain, Path("plain.mp4"), 1000), "the plain export did not finish");
    auto stabilised = Record(corv, kWidth, kHeight);
    stabilised->stabilization = true;
    Require(Export(stabilised, Path("stabilised.mp4"), 1000), "the stabilised export did not finish");
    for (int position : {2, 3}) {
      auto marked = Record(corv, kWidth, kHeight);
      marked->logoEnabled = true;
      marked->logoLocation = position;
      marked->logoPath = QString::fromStdString(Path("logo.png"));
      marked->logoSize = 0.6f;
      Require(Export(marked, Path("marked" + std::to_string(position) + ".mp4"), 1000),
              "the watermarked export did not finish");
    }
    reframed_ = Record(corv, kViewWidth, kViewHeight);
    reframed_->wideroamMode = true;
    reframed_->projectSettings->addKeyFrame(KeyFrame("start", 0, View(0.0, 0.0, 80.0)));
    reframed_->projectSettings->addKeyFrame(KeyFrame("end", 1000, View(60.0, 20.0, 60.0)));
    Require(Export(reframed_, Path("reframed.mp4"), 1000), "the reframed export did not finish");
  }
  static void TearDownTestSuite() {
    reframed_.reset();
    ExportDelegate::TearDownTestSuite();
  }
  // A perspective view (distance 0) of pan, tilt and fov in degrees.
  static CameraTransform View(double pan, double tilt, double fov) {
    CameraTransform view;
    view.pan = Angle::degrees(pan);
    view.tilt = Angle::degrees(tilt);
    view.roll = Angle::degrees(0.0);
    view.fov = Angle::degrees(fov);
    view.distance = 0.0;
    return view;
  }
  static cv::Mat Gray(const cv::Mat& bgr) {
    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    gray.convertTo(gray, CV_32F);
    return gray;
  }
  static double Shift(const std::string& video, int a, int b) {
    const cv::Mat first = FrameOf(video, a), second = FrameOf(video, b);
    if (first.empty() || second.empty()) return -1.0;
    // The band around the horizon, where the turn is a plain shift.
    const cv::Rect band(0, kHeight / 4, kWidth, kHeight / 2);
    return cv::phaseCorrelate(Gray(first(band)), Gray(second(band))).x;
  }

  static inline std::shared_ptr<PersistentExportParam> reframed_;
};

// The rig turns 30 degrees a second: over ten frames the plain panorama
// moves by about 10 degrees (26.7 columns of 960); stabilised it holds
// still, below a fifth of that.
TEST_F(CameraExports, StabilisationHoldsThePanoramaStill) {
  const double plain = Shift(Path("plain.mp4"), 10, 20);
  const double stabilised = Shift(Path("stabilised.mp4"), 10, 20);
  EXPECT_NEAR(std::abs(plain), 26.7, 4.0);
  EXPECT_LT(std::abs(stabilised), 0.2 * std::abs(plain)) << "plain " << plain << ", stabilised " << stabilised;
}

// Positions 2 and 3 put the watermark on the horizon a quarter turn either
// side of the frame's centre, on opposite halves; it is red on the scene
// and the other half stays as it was. The logo follows the model's own
// turn (the lenses' facing and the stabiliser), so for this rig +x (2)
// lands in the left half and -x (3) in the right one.
TEST_F(CameraExports, TheWatermarkSitsOnTheHorizonAtItsPosition) {
  const cv::Mat plain = FrameOf(Path("plain.mp4"), 5);
  ASSERT_FALSE(plain.empty());
  struct Case {
    const char* file;
    double column;  // expected centre column
  };
  for (const Case& c : std::vector<Case>{{"marked2.mp4", kWidth / 4.0}, {"marked3.mp4", 3.0 * kWidth / 4.0}}) {
    SCOPED_TRACE(c.file);
    const cv::Mat marked = FrameOf(Path(c.file), 5);
    ASSERT_EQ(marked.size(), plain.size());
    cv::Mat diff, changed;
    cv::absdiff(plain, marked, diff);
    cv::cvtColor(diff, changed, cv::COLOR_BGR2GRAY);
    changed = changed > 40;
    const cv::Moments m = cv::moments(changed, true);
    ASSERT_GT(m.m00, 500.0) << "the logo covers a patch";
    EXPECT_NEAR(m.m10 / m.m00, c.column, 12.0);
    EXPECT_NEAR(m.m01 / m.m00, kHeight / 2.0, 12.0);
    const bool leftHalf = c.column < kWidth / 2.0;
    const int other = cv::countNonZero(changed(cv::Rect(leftHalf ? kWidth / 2 : 0, 0, kWidth / 2, kHeight)));
    EXPECT_LT(other, m.m00 / 50 + 10) << "the other half is unchanged";
    const cv::Scalar inLogo = cv::mean(marked, changed);
    EXPECT_GT(inLogo[2], 150.0) << "red where the picture changed";
    EXPECT_LT(inLogo[1], 100.0);
  }
}

// A reframed frame k is ffmpeg's flat view of the 360-degree frame k at the
// key frames' view for that time (pan, tilt and vertical fov interpolated by
// the project), above 24 dB; the same view turned by 90 degrees scores at
// least 3 dB less.
TEST_F(CameraExports, ReframedFramesAreTheFlatViewOfThePanoramaAtTheKeyFrames) {
  const auto project = reframed_->projectSettings;
  ASSERT_NE(project, nullptr);
  for (int k : {0, 15, 27}) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const int64_t time = static_cast<int64_t>(std::lround(k * 1000.0 / 30.0));
    const CameraTransform view = project->transformAt(project->playedTrimStart() + time);
    // The camera's pan turns about +y (to the left for a positive pan),
    // ffmpeg's yaw to the right: the same view has the opposite sign.
    const double yaw = -view.pan.toRadians() * 180.0 / kPi;
    const double pitch = view.tilt.toRadians() * 180.0 / kPi;
    const double vfov = view.fov.toRadians() * 180.0 / kPi;
    const double hfov = 2.0 * std::atan(std::tan(view.fov.toRadians() / 2.0) * kViewWidth / kViewHeight) * 180.0 / kPi;
    const cv::Mat got = FrameOf(Path("reframed.mp4"), k);
    ASSERT_EQ(got.size(), cv::Size(kViewWidth, kViewHeight));
    FrameOf(Path("plain.mp4"), k);  // writes plain.mp4.<k>.png
    const std::string pano = Path("plain.mp4") + "." + std::to_string(k) + ".png";
    const auto flat = [&](double y) {
      const std::string out = Path("v360_" + std::to_string(k) + "_" + std::to_string(int(y)) + ".png");
      char filter[256];
      std::snprintf(filter, sizeof(filter), "v360=input=e:output=flat:yaw=%.4f:pitch=%.4f:h_fov=%.4f:v_fov=%.4f:w=%d:h=%d",
                    y, pitch, hfov, vfov, kViewWidth, kViewHeight);
      EXPECT_TRUE(knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", pano, "-vf", filter, out}).Succeeded());
      return cv::imread(out);
    };
    const cv::Mat same = flat(yaw);
    ASSERT_EQ(same.size(), got.size());
    const double psnr = Psnr(got, same);
    EXPECT_GT(psnr, 24.0) << "yaw " << yaw << " pitch " << pitch << " fov " << vfov;
    EXPECT_GT(psnr, Psnr(got, flat(yaw + 90.0)) + 3.0);
  }
}

}  // namespace
}  // namespace atelier
