// The analysis renderers under X (Xvfb) on synthcam camera files: the flat
// panorama against the camera's scene resized by OpenCV, merged and from the
// two lens files; the stabiliser feature; the spherical view against
// ffmpeg's v360 filter; a render without a new frame; two sizes.
#include <gtest/gtest.h>

#include <Engine/Offscreen/OffscreenEnv.h>
#include <RenderModel/Features/StabilizerFeature.h>
#include <RenderModel/RenderModel.h>
#include <Source/VideoAsset.h>
#include <Stabilization/SequenceStabilizer.h>
#include <Stabilization/Stabilizer.h>
#include <av_toolbox/frame_util.h>
#include <av_toolbox/media_sample.h>
#include <exporter/MediaUnit.h>
#include <exporter/video/VideoReader.h>

#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "farsight/rendering/render_base.h"
#include "farsight/tracker/abstract_analyzer.h"
#include "farsight_fixtures.h"
#include "project/stabilizer_cache.h"
#include "utilities/frame_conversion.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace atelier {
namespace {

using namespace farsight_testing;

// Length of the generated clips; firstUnit reads just the first unit of each, so short ones do.
constexpr int kFrames = 3;

// Decodes the first unit of a clip, choosing the reader by the number of paths: two are read as a
// pair of lens files, otherwise the first alone. Needs at least one path. A nonzero return from
// Init or ReadNextUnit is a failure and gives null, which callers check.
std::shared_ptr<cor::MediaUnit> firstUnit(const std::vector<std::string>& paths) {
  std::shared_ptr<cor::VideoReader> reader;
  if (paths.size() == 2)
    reader = std::make_shared<cor::CoupleVideoReader>(paths[0], paths[1], 0, 1000, nullptr, false);
  else
    reader = std::make_shared<cor::SingleVideoReader>(paths[0], 0, 1000, nullptr, false);
  cor::VideoReaderOptions options;
  options.softwareDecoder = true;
  if (reader->Init(&options)) return nullptr;
  std::shared_ptr<cor::MediaUnit> unit;
  if (reader->ReadNextUnit(unit)) return nullptr;
  return unit;
}

// In decibels, higher meaning closer. With 8-bit pixels 24 dB is a root mean square error of about
// 16 levels and 28 dB about 10. Both pictures must have the same size and type.
double psnr(const cv::Mat& a, const cv::Mat& b) { return cv::PSNR(a, b); }

// Holds the one offscreen environment that a test's renderers share. The renderers are locals of
// the test body, so they are gone before TearDown lets go of it.
class AnalysisRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here also keeps the test body from running; TearDown still runs and resets a null
    // pointer.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY) for OpenGL";
    env_ = std::make_shared<Oryol::OffscreenEnv>();
    ASSERT_TRUE(env_->IsValid());
  }
  void TearDown() override { env_.reset(); }

  // The panorama of the first frame of the clip, BGR.
  cv::Mat panorama(const std::vector<std::string>& paths, int width, int height) {
    const auto unit = firstUnit(paths);
    // EXPECT and an early return, because the fatal ASSERT macros work only in functions returning
    // void.
    EXPECT_NE(unit, nullptr);
    if (!unit) return {};
    EXPECT_EQ(unit->samples.size(), paths.size());
    FlatRender render;
    RenderBase::Config config;
    config.offset = cameraOffset();
    config.width = width;
    config.height = height;
    // Has to agree with the unit, which carries one sample per file.
    config.dual_file = paths.size() == 2;
    EXPECT_TRUE(render.init(config, env_));
    const auto frame = cor::NewVideoFrame(width, height, AV_PIX_FMT_YUV420P, 32);
    const auto sample = cor::NewMediaSampleWithFrame(frame);
    EXPECT_TRUE(render.renderToSample(unit, sample));
    EXPECT_EQ(render.renderModel()->GetModelType().GetImageLayout(), paths.size() == 2 ? 2 : 0);
    const auto mat = util::FrameConversion::frameToMat(sample->GetFrame());
    // The clone gives the caller pixels of its own, since the sample ends with this method. A
    // failed conversion gives an empty picture, which the caller's size check catches.
    return mat ? mat->clone() : cv::Mat();
  }

  std::shared_ptr<Oryol::OffscreenEnv> env_;
};

TEST_F(AnalysisRender, FlatPanoramaIsTheScene) {
  const cv::Mat scene = cameraScene();
  ASSERT_FALSE(scene.empty());
  cv::Mat expected;
  // Area averaging takes in all the source pixels under each target pixel, so the shrunk reference
  // has no aliasing to lower the score.
  cv::resize(scene, expected, cv::Size(640, 320), 0, 0, cv::INTER_AREA);
  const std::vector<std::vector<std::string>> inputs = {{cameraClip(kFrames)}, twoFileClip(kFrames)};
  for (const auto& paths : inputs) {
    SCOPED_TRACE(paths.size() == 2 ? "two files" : "merged");
    for (const auto& p : paths) ASSERT_FALSE(p.empty());
    const cv::Mat got = panorama(paths, 640, 320);
    // Checked first, as PSNR cannot compare pictures of different sizes.
    ASSERT_EQ(got.size(), cv::Size(640, 320));
    // Kept for looking at by eye: flat_1.png from the merged file, flat_2.png from the two lens
    // files.
    cv::imwrite(std::string(FARSIGHT_FIXTURES) + "/flat_" + std::to_string(paths.size()) + ".png", got);
    cv::imwrite(std::string(FARSIGHT_FIXTURES) + "/flat_expected.png", expected);
    // The renders reach about 26.6 dB (the poles and the lens seam blur
    // the most), merged and from two files alike.
    std::printf("panorama PSNR %.2f\n", psnr(got, expected));
    EXPECT_GT(psnr(got, expected), 24.0);
  }
}

TEST_F(AnalysisRender, StabiliserSwitchesItsFeatureOn) {
  const std::string clip = cameraClip(kFrames);
  auto asset = std::make_shared<orxrender::VideoAsset>(clip, orxrender::kNoNetworkId);
  ASSERT_TRUE(asset->Parse(0x1021D));
  // The asset goes in as a plain pointer; the shared pointer above keeps it alive to the end of
  // the test.
  const auto stabilizer = std::dynamic_pointer_cast<orxrender::SequenceStabilizer>(
      StabilizerCache::createStabilizer(asset.get()));
  ASSERT_NE(stabilizer, nullptr);
  // Each turn makes a new renderer, so the second cannot inherit the state of the first. The
  // feature must be there in both and switched on only where the config has a stabiliser.
  for (const bool with : {false, true}) {
    FlatRender render;
    RenderBase::Config config;
    config.offset = cameraOffset();
    if (with) config.stabilizer = stabilizer;
    ASSERT_TRUE(render.init(config, env_));
    auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(render.renderModel().get());
    ASSERT_NE(feature, nullptr);
    EXPECT_EQ(feature->IsStabilizerEnabled(), with);
  }
}

// Two independent routes to one picture: the renderer draws the view from the camera clip, while
// ffmpeg draws it from the scene saved as a flat panorama. An error in direction, handedness or
// field of view shows as a low PSNR.
TEST_F(AnalysisRender, SphericalViewIsV360) {
  const cv::Mat scene = cameraScene();
  const std::string chart = std::string(FARSIGHT_FIXTURES) + "/scene.png";
  ASSERT_TRUE(cv::imwrite(chart, scene));
  const auto unit = firstUnit({cameraClip(kFrames)});
  ASSERT_NE(unit, nullptr);
  SphericalRender render;
  RenderBase::Config config;
  config.offset = cameraOffset();
  ASSERT_TRUE(render.init(config, env_));
  // The saliency analyzer's field of view; the camera at the sphere's
  // centre (distance 0), where the view is the perspective that v360 makes.
  const float vfov = 1.2653637f;
  render.setCamera(vfov, 0.0f);
  struct View {
    float longitude, colatitude;
  };
  // Longitude and colatitude in radians: one view level along +z, across the panorama's left and
  // right edge, one above the equator and one below it.
  for (const View v : {View{0.0f, 1.5707963f}, View{1.2f, 1.3f}, View{-2.0f, 1.9f}}) {
    SCOPED_TRACE(std::to_string(v.longitude) + " " + std::to_string(v.colatitude));
    const glm::vec3 d = directionFromAngles(v.longitude, v.colatitude);
    // The same inverse the saliency analyzer hands to its renderer, so its convention is tested
    // too.
    render.setViewOrientation(glm::inverse(orientationFromDirection(d)));
    render.updateFrame(std::make_shared<cor::VideoSampleGroup>(unit->samples,
                                                              std::vector<std::shared_ptr<cor::MediaSample>>{}));
    const cv::Mat rgba = render.renderToImage();
    ASSERT_EQ(rgba.size(), cv::Size(640, 320));
    cv::Mat got;
    // The renderer gives RGBA and imread gives BGR, so the channels are brought into line before
    // comparing.
    cv::cvtColor(rgba, got, cv::COLOR_RGBA2BGR);
    // The scene's column u looks along longitude 2πu (its left edge along
    // (0, 0, 1)); v360's yaw turns right from the centre column and its
    // pitch up from the equator, in degrees.
    double yaw = v.longitude * 180.0 / M_PI - 180.0;
    while (yaw < -180.0) yaw += 360.0;
    while (yaw > 180.0) yaw -= 360.0;
    // Longitude 1.2 and colatitude 1.3 give yaw 68.75 - 180 = -111.25 and pitch 90 - 74.48 = 15.52
    // degrees. Longitude -2.0 gives -294.59, which the loop above brings to 65.41.
    const double pitch = 90.0 - v.colatitude * 180.0 / M_PI;
    // The picture is twice as wide as tall, so the tangent of half the angle doubles, not the
    // angle: 72.5 degrees tall becomes about 111.4 wide.
    const double hfov = 2.0 * std::atan(std::tan(vfov / 2.0) * 2.0) * 180.0 / M_PI;
    // The longitude in the name keeps the views' pictures from overwriting each other.
    const std::string out = std::string(FARSIGHT_FIXTURES) + "/v360_" + std::to_string(v.longitude) + ".png";
    ASSERT_TRUE(ffmpeg({"-i", chart, "-vf",
                        "v360=input=e:output=flat:yaw=" + std::to_string(yaw) + ":pitch=" + std::to_string(pitch) +
                            ":h_fov=" + std::to_string(hfov) + ":v_fov=" + std::to_string(vfov * 180.0 / M_PI) +
                            ":w=640:h=320:interp=linear",
                        "-frames:v", "1", "-update", "1", out}));
    const cv::Mat expected = cv::imread(out);
    cv::imwrite(out + ".got.png", got);
    // The views reach about 31 dB.
    std::printf("view PSNR %.2f\n", psnr(got, expected));
    EXPECT_GT(psnr(got, expected), 28.0);
  }
}

TEST_F(AnalysisRender, NoNewFrameLeavesTheSample) {
  FlatRender render;
  RenderBase::Config config;
  config.offset = cameraOffset();
  ASSERT_TRUE(render.init(config, env_));
  const auto frame = cor::NewVideoFrame(640, 320, AV_PIX_FMT_YUV420P, 32);
  // A known value through the whole luma plane, row padding included, so that a write by the
  // renderer would show.
  std::memset(frame->data[0], 77, static_cast<size_t>(frame->linesize[0]) * 320);
  const auto sample = cor::NewMediaSampleWithFrame(frame);
  // A video unit without samples stands for a turn with no new frame.
  auto empty = std::make_shared<cor::MediaUnit>(cor::kMediaUnitVideo, 0);
  EXPECT_FALSE(render.renderToSample(empty, sample));
  // Steps of 37 rows and 41 columns spread 144 checks over the luma plane without reading every
  // pixel.
  for (int row = 0; row < 320; row += 37)
    for (int col = 0; col < 640; col += 41) ASSERT_EQ(frame->data[0][row * frame->linesize[0] + col], 77);
}

// Two renderers in one environment must not take over each other's target size.
TEST_F(AnalysisRender, TwoSizesKeepTheirOwn) {
  const auto unit = firstUnit({cameraClip(kFrames)});
  ASSERT_NE(unit, nullptr);
  const auto group =
      std::make_shared<cor::VideoSampleGroup>(unit->samples, std::vector<std::shared_ptr<cor::MediaSample>>{});
  FlatRender small, large;
  RenderBase::Config config;
  config.offset = cameraOffset();
  // small is set up before the config is given a size, so it has the default 640 x 320.
  ASSERT_TRUE(small.init(config, env_));
  config.width = 832;
  config.height = 416;
  ASSERT_TRUE(large.init(config, env_));
  small.updateFrame(group);
  large.updateFrame(group);
  // Drawing alternates, and the second round comes after the other size was drawn and without
  // another updateFrame, so each renderer must have kept both its frame and its size.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(small.renderToImage().size(), cv::Size(640, 320));
    const cv::Mat l = large.renderToImage();
    EXPECT_EQ(l.size(), cv::Size(832, 416));
    EXPECT_EQ(l.type(), CV_8UC4);
  }
}

}  // namespace
}  // namespace atelier
