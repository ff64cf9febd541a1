// The library's stitch objects on real GL (Xvfb, Mesa): the double object's
// panorama of an equidistant two-lens frame made by ffmpeg's v360 filter
// against v360's own panorama of it, a synthetic-camera frame against its
// truth, the two-texture layout against the merged one, the one-lens
// object's polar range, the grid limit and the object table.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "DynamicStitchObjects.h"
#include "FisheyeMath.h"
#include "FisheyeSphereObjects.h"
#include "FisheyeStitchObjects.h"
#include "ObjectTable.h"
#include "RenderObject/Fisheye/tests/fisheye_test_kit.h"
#include "RenderObject/tests/object_kit.h"
#include "Source/FisheyeResolve.h"
#include "knifebase/Process.h"
#include "llog_testing/log_capture.h"
#include "synthcam/synth_camera.h"

namespace {

using namespace orxrender;
using orxrender_test::Frame;
using orxrender_test::MakeFrame;

constexpr double kPi = 3.14159265358979323846;

// Two equidistant lenses (a1 = 1) of `fov` degrees side by side in one
// w x h frame, circles of radius h/2 (ffmpeg's dual fisheye layout). The
// lens images' x axes point along the horizon here (roll 90), where the
// objects' lens frame has them pointing up.
std::shared_ptr<FisheyeModel> equidistantPair(int w, int h, float fov, int blend) {
  auto model = std::make_shared<FisheyeModel>();
  for (int i = 0; i < 2; i++) {
    FisheyeImageModel lens;
    lens.c1 = 1.0f;
    lens.fovDegrees = fov;
    lens.width = w;
    lens.height = h;
    lens.centerX = float(w) * (i == 0 ? 0.25f : 0.75f);
    lens.centerY = float(h) * 0.5f;
    lens.radius = float(h) * 0.5f;
    lens.maxRadius = fov * 0.5f;
    lens.roll = 90.0f;
    model->models.push_back(lens);
  }
  model->fisheyeParameter = blend;
  return model;
}

std::vector<uint8_t> readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An RGB picture through ffmpeg: `input` filter graph source or a raw file.
cv::Mat ffmpegRgb(const std::vector<std::string>& inputArgs, const std::string& filter, int w, int h,
                  const std::filesystem::path& out) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
  argv.insert(argv.end(), inputArgs.begin(), inputArgs.end());
  argv.insert(argv.end(), {"-frames:v", "1", "-vf", filter, "-pix_fmt", "rgb24", "-f", "rawvideo", out.string()});
  const knife::ProcessResult r = knife::RunProcess(argv);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::vector<uint8_t> bytes = readAll(out);
  if (bytes.size() != size_t(w) * size_t(h) * 3) return cv::Mat();
  cv::Mat rgb(h, w, CV_8UC3);
  std::memcpy(rgb.data, bytes.data(), bytes.size());
  return rgb;
}

// The default synthetic camera and its two-lens model.
struct Synthcam {
  std::optional<synthcam::SynthCamera> cam;
  std::shared_ptr<FisheyeModel> model;
};

Synthcam defaultSynthcam() {
  Synthcam c;
  synthcam::Options o;
  o.offset = synthcam::kDefaultOffset;
  std::string error;
  c.cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(c.cam) << error;
  c.model = ZedeVazurozaRer::Func::ResolveFisheyeModel(o.offset);
  EXPECT_TRUE(c.model && c.model->GetModelCount() == 2u);
  return c;
}

class StitchObjects : public orxrender_test::ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("cormedia_stitch_" + std::to_string(::getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    ObjectTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  RenderModelType typeOf(RenderModelType::Type kind, const std::shared_ptr<FisheyeModel>& model, int layout = 0,
                         int fisheyeIndex = 0, int slice = 100, int stack = 50, bool dynamicVertex = false) {
    RenderModelType type(kind);
    type.SetDynamicVertex(dynamicVertex);
    type.SetFisheyeModel(model);
    type.SetSlice(slice);
    type.SetStack(uint8_t(stack));
    type.SetImageLayout(ImageLayout(layout));
    type.SetFisheyeIndex(fisheyeIndex);
    return cormedia::WithMediaObjects(type);
  }
  template <class T>
  std::shared_ptr<T> create(const RenderModelType& type, int32_t initResult = 0) {
    std::unique_ptr<FisheyeRenderObject> made = FisheyeRenderObject::CreateObject(type, false);
    auto* typed = dynamic_cast<T*>(made.get());
    EXPECT_NE(typed, nullptr) << made->Name();
    if (!typed) return nullptr;
    made.release();
    return add(std::shared_ptr<T>(typed), initResult);
  }
  void bind(TextureRenderObject& o, const std::vector<std::shared_ptr<AVFrame>>& frames) {
    std::vector<std::shared_ptr<MediaTexture>> textures;
    for (const auto& f : frames) {
      textures.push_back(upload(f, false));
      held.push_back(textures.back());
    }
    ASSERT_TRUE(o.UpdateMediaTextures(frameOf(textures), 0.0));
  }
  std::filesystem::path dir;
};

// The panorama direction of pixel (r, c) of a w x h read-back shown top row
// first.
glm::vec3 directionOf(int r, int c, int w, int h) {
  const float u = (c + 0.5f) / float(w), v = 1.0f - (r + 0.5f) / float(h);
  return cormedia::PanoramaDirection(u, v, cormedia::PanoramaLongitude(u));
}

TEST_F(StitchObjects, DoublePanoramaEqualsFfmpegsOutsideTheBlendBand) {
  const int pw = 1024, ph = 512;  // panoramas
  const int fw = 1024, fh = 512;  // the two-lens frame
  const float fov = 200.0f;
  const int blend = 10;
  const std::string f = "ih_fov=200:iv_fov=200";
  const cv::Mat lenses = ffmpegRgb({"-f", "lavfi", "-i", "testsrc2=size=1024x512:rate=1"},
                                   "v360=input=e:output=dfisheye:h_fov=200:v_fov=200:w=1024:h=512", fw, fh,
                                   dir / "dfisheye.rgb");
  ASSERT_FALSE(lenses.empty());
  const cv::Mat truth = ffmpegRgb({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "1024x512", "-i", (dir / "dfisheye.rgb").string()},
                                  "v360=input=dfisheye:output=e:" + f + ":w=1024:h=512", pw, ph, dir / "e.rgb");
  ASSERT_FALSE(truth.empty());

  auto stitch = create<cormedia::DoubleFishEyeStitchObject>(
      typeOf(RenderModelType::PLANE_STITCHING, equidistantPair(fw, fh, fov, blend)));
  ASSERT_NE(stitch, nullptr);
  cv::Mat bgr;
  cv::cvtColor(lenses, bgr, cv::COLOR_RGB2BGR);
  const Frame frame = MakeFrame(bgr, "RGB");
  bind(*stitch, {frame.frame});
  const cv::Mat out = shown(drawPass(pw, ph));
  cv::Mat outRgb;
  cv::cvtColor(out, outRgb, cv::COLOR_RGBA2RGB);

  // Compared: pixels outside the blend band (and a margin of one grid cell),
  // below 80 degrees of latitude.
  cv::Mat mask(ph, pw, CV_8U, cv::Scalar(0));
  for (int r = 0; r < ph; r++) {
    for (int c = 0; c < pw; c++) {
      const glm::vec3 d = directionOf(r, c, pw, ph);
      const double fromMinusZ = std::acos(std::clamp(double(-d.z), -1.0, 1.0)) * 180.0 / kPi;
      const double latitude = std::asin(std::clamp(double(d.y), -1.0, 1.0)) * 180.0 / kPi;
      if (std::fabs(fromMinusZ - 90.0) > blend / 2.0 + 4.0 && std::fabs(latitude) < 80.0) mask.at<uint8_t>(r, c) = 255;
    }
  }
  // One fixed longitude shift between the two panoramas' origins.
  double best = 0.0;
  int bestShift = 0;
  for (int s = 0; s < pw; s += 4) {
    cv::Mat shifted = truth.clone();
    if (s > 0) cv::hconcat(truth(cv::Rect(s, 0, pw - s, ph)), truth(cv::Rect(0, 0, s, ph)), shifted);
    const double psnr = orxrender_test::RgbPsnr(cv::Mat(outRgb), shifted, mask);
    if (psnr > best) {
      best = psnr;
      bestShift = s;
    }
  }
  RecordProperty("shift", bestShift);
  std::cout << "best longitude shift " << bestShift << " columns, PSNR " << best << " dB\n";
  EXPECT_EQ(bestShift % (pw / 4), 0) << "the origins differ by a quarter turn";
  EXPECT_GE(best, 32.0);
}

// A synthetic-camera frame against the camera's own projection (its truth),
// outside the blend band; its halves as two textures equal the merged frame
// within one level away from the lens rims.
TEST_F(StitchObjects, SynthcamFrameGivesItsTruth) {
  const Synthcam sc = defaultSynthcam();
  ASSERT_TRUE(sc.cam && sc.model);
  const synthcam::SynthCamera& cam = *sc.cam;
  auto model = sc.model;
  const double blend = model->fisheyeParameter;
  ASSERT_GT(blend, 0.0);
  const int w = 2048, h = 1024;
  const cv::Mat bgr = cam.RenderFrame(0);
  const Frame f = MakeFrame(bgr, "RGB");
  auto stitch = create<cormedia::DoubleFishEyeStitchObject>(typeOf(RenderModelType::PLANE_STITCHING, model));
  ASSERT_NE(stitch, nullptr);
  EXPECT_EQ(stitch->TextureCount(), 1);
  bind(*stitch, {f.frame});
  const cv::Mat out = shown(drawPass(w, h));
  const orxrender_test::LensExpected e =
      orxrender_test::ExpectedOfLenses(cam, f.expected, w, h, blend, [&](int r, int c) {
        return orxrender_test::PanoramaDirection((c + 0.5) / w, 1.0 - (r + 0.5) / h);
      });
  EXPECT_GT(cv::countNonZero(e.mask), w * h / 2);
  const double psnr = orxrender_test::RgbPsnr(out, e.picture, e.mask);
  std::cout << "synthetic camera truth PSNR " << psnr << " dB\n";
  EXPECT_GE(psnr, 30.0);
  scene->RemoveChild(stitch);

  // The two-texture program narrows the band at the bottom whatever the
  // flag: the merged one is drawn with the flag set for the comparison.
  auto narrowed = std::make_shared<FisheyeModel>(*model);
  narrowed->fisheyeFlag1 = true;
  auto merged = create<cormedia::DoubleFishEyeStitchObject>(typeOf(RenderModelType::PLANE_STITCHING, narrowed));
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->FragmentBlock()[1], 1.0f);
  bind(*merged, {f.frame});
  const cv::Mat outNarrowed = shown(drawPass(w, h));
  scene->RemoveChild(merged);

  const int fw = bgr.cols / 2;
  const Frame left = MakeFrame(bgr(cv::Rect(0, 0, fw, bgr.rows)).clone(), "RGB");
  const Frame right = MakeFrame(bgr(cv::Rect(fw, 0, fw, bgr.rows)).clone(), "RGB");
  auto two = create<cormedia::DoubleFishEyeStitchObject>(
      typeOf(RenderModelType::PLANE_STITCHING, model, ImageLayout::RESPECTIVE_2_IMAGES));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->TextureCount(), 2);
  bind(*two, {left.frame, right.frame});
  const cv::Mat outTwo = shown(drawPass(w, h));
  cv::Mat inner(h, w, CV_8U, cv::Scalar(0));
  inner(cv::Rect(0, h / 20, w, h - h / 10)).setTo(255);
  EXPECT_LE(orxrender_test::MaxRgbDifference(outTwo, outNarrowed, inner), 1.0);
}

// One lens of 200 degrees, index 1, full turn: white where the polar angle
// from +z is below 100 degrees, black beyond; span pi starts at pi/2.
TEST_F(StitchObjects, SingleLensShowsItsPolarRangeOnly) {
  const int w = 512, h = 256;
  auto model = equidistantPair(1024, 512, 200.0f, 10);
  cv::Mat white(512, 1024, CV_8UC3, cv::Scalar(255, 255, 255));
  const Frame f = MakeFrame(white, "RGB");
  auto single = create<cormedia::SingleFisheyeStitchObject>(
      typeOf(RenderModelType::PLANE_FISHEYE_DEWARP, model, 0, 1));
  ASSERT_NE(single, nullptr);
  EXPECT_FLOAT_EQ(single->Span(), float(2 * kPi));
  EXPECT_EQ(single->FisheyeIndex(), 1);
  EXPECT_FLOAT_EQ(single->FragmentBlock()[0], 0.0f);
  EXPECT_NEAR(single->FragmentBlock()[1], float(100.0 * kPi / 180.0), 1e-6f);
  bind(*single, {f.frame});
  const cv::Mat out = shown(drawPass(w, h));
  int wrong = 0, checked = 0;
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const float u = (c + 0.5f) / w, v = 1.0f - (r + 0.5f) / h;
      const glm::vec3 d = cormedia::PanoramaDirection(u, v, cormedia::SingleLongitude(u, float(2 * kPi)));
      const double polar = std::atan2(std::hypot(d.x, d.y), d.z) * 180.0 / kPi;
      if (std::fabs(polar - 100.0) < 2.0) continue;  // the grid's interpolation at the edge
      checked++;
      const cv::Vec4b px = out.at<cv::Vec4b>(r, c);
      const bool black = px[0] < 8 && px[1] < 8 && px[2] < 8;
      wrong += (polar > 100.0) != black ? 1 : 0;
    }
  }
  EXPECT_GT(checked, w * h / 2);
  EXPECT_EQ(wrong, 0);

  // The half-turn output: span pi, one of the table's rows.
  RenderModelType half = typeOf(RenderModelType::PLANE_FISHEYE_DEWARP, model, 0, 0);
  half.SetOutputEquiType(1);
  auto halfObject = create<cormedia::SingleFisheyeStitchObject>(half);
  ASSERT_NE(halfObject, nullptr);
  EXPECT_FLOAT_EQ(halfObject->Span(), float(kPi));
  EXPECT_FLOAT_EQ(halfObject->VertexBlock()[1][3][0], float(kPi));
  EXPECT_FLOAT_EQ(halfObject->VertexBlock()[1][3][1], float(kPi / 2));
}

TEST_F(StitchObjects, GridsBeyondSixteenBitIndicesAreRefused) {
  auto model = equidistantPair(1024, 512, 200.0f, 10);
  llog_testing::LogCapture capture;
  auto stitch = create<cormedia::DoubleFishEyeStitchObject>(
      typeOf(RenderModelType::PLANE_STITCHING, model, 0, 0, 400, 200), -1);
  EXPECT_NE(stitch, nullptr);
  EXPECT_NE(capture.text().find("more than 16-bit indices address"), std::string::npos) << capture.text();
}

TEST_F(StitchObjects, TheTableBuildsTheLibrarysObjects) {
  auto model = equidistantPair(1024, 512, 200.0f, 10);
  const struct {
    RenderModelType::Type type;
    bool table;
    const char* name;
  } cases[] = {
      {RenderModelType::PLANE_STITCHING, true, "DoubleFishEyeStitchObject"},
      {RenderModelType::PLANE_FISHEYE_DEWARP, true, "SingleFisheyeStitchObject"},
      {RenderModelType::PLANE_STITCHING, false, "DynamicVertexDoubleFisheyeStitchObject"},
      {RenderModelType::SPHERE_STITCHING, true, "DoubleFisheyeRenderObject"},
      {RenderModelType::SPHERE_FISHEYE_DEWARP, true, "SingleFisheyeRenderObject"},
      {RenderModelType::SPHERE_STITCHING, false, "DynamicVertexDoubleFisheyeRenderObject"},
  };
  for (const auto& c : cases) {
    RenderModelType type(c.type);
    type.SetFisheyeModel(model);
    if (c.table) type = cormedia::WithMediaObjects(type);
    const RenderModelType copy = type;  // the table travels with the type
    EXPECT_EQ(copy.GetObjectTable() != nullptr, c.table);
    EXPECT_EQ(FisheyeRenderObject::CreateObject(copy, false)->Name(), c.name);
  }
}

// The stitching sphere through a perspective camera against ffmpeg's flat
// view of the stitched panorama (v360 input=e output=flat), looking along the
// first lens's axis.
TEST_F(StitchObjects, SphereThroughACameraMatchesFfmpegsFlatView) {
  const Synthcam sc = defaultSynthcam();
  ASSERT_TRUE(sc.cam && sc.model);
  const synthcam::SynthCamera& cam = *sc.cam;
  auto model = sc.model;
  const Frame f = MakeFrame(cam.RenderFrame(0), "RGB");
  const int pw = 2048, ph = 1024;
  auto stitch = create<cormedia::DoubleFishEyeStitchObject>(typeOf(RenderModelType::PLANE_STITCHING, model));
  ASSERT_NE(stitch, nullptr);
  bind(*stitch, {f.frame});
  cv::Mat panorama;
  cv::cvtColor(shown(drawPass(pw, ph)), panorama, cv::COLOR_RGBA2RGB);
  scene->RemoveChild(stitch);
  {
    std::ofstream out(dir / "e.rgb", std::ios::binary);
    out.write(reinterpret_cast<const char*>(panorama.data), std::streamsize(panorama.total() * 3));
  }
  const int w = 640, h = 480;
  const double vfov = 2.0 * std::atan(std::tan(45.0 * kPi / 180.0) * h / w) * 180.0 / kPi;
  const cv::Mat truth = ffmpegRgb({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "2048x1024", "-i", (dir / "e.rgb").string()},
                                  "v360=input=e:output=flat:h_fov=90:v_fov=" + std::to_string(vfov) + ":w=640:h=480",
                                  w, h, dir / "flat.rgb");
  ASSERT_FALSE(truth.empty());

  auto sphere = create<cormedia::DoubleFisheyeRenderObject>(typeOf(RenderModelType::SPHERE_STITCHING, model));
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->UploadedFragmentBlock(), sphere->FragmentBlockA());
  bind(*sphere, {f.frame});
  auto view = orxrender_test::Pinhole(float(vfov), w, h, glm::quat(1, 0, 0, 0));
  cv::Mat out;
  cv::cvtColor(shown(drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), view.get())), out, cv::COLOR_RGBA2RGB);
  const cv::Mat all(h, w, CV_8U, cv::Scalar(255));
  const double psnr = orxrender_test::RgbPsnr(out, truth, all);
  std::cout << "sphere against ffmpeg's flat view PSNR " << psnr << " dB\n";
  EXPECT_GE(psnr, 32.0);

  // Layout 2 uploads block B, whose .x is the bottom-narrowing flag.
  auto narrowed = std::make_shared<FisheyeModel>(*model);
  narrowed->fisheyeFlag1 = true;
  auto two = create<cormedia::DoubleFisheyeRenderObject>(
      typeOf(RenderModelType::SPHERE_STITCHING, narrowed, ImageLayout::RESPECTIVE_2_IMAGES));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->TextureCount(), 2);
  EXPECT_EQ(two->UploadedFragmentBlock(), two->FragmentBlockB());
  EXPECT_EQ(two->FragmentBlockB()[0], 1.0f);
  EXPECT_EQ(two->FragmentBlockB()[1], float(model->fisheyeParameter));
}

// At rest (stabilisation off, read-out 0) the dynamic-vertex objects draw
// what the plain ones draw.
TEST_F(StitchObjects, DynamicVertexEqualsPlainAtRest) {
  const Synthcam sc = defaultSynthcam();
  ASSERT_TRUE(sc.cam && sc.model);
  const synthcam::SynthCamera& cam = *sc.cam;
  auto model = sc.model;
  model->fisheyeFlag1 = true;  // the dynamic double classes always narrow the bottom band
  const Frame f = MakeFrame(cam.RenderFrame(0), "RGB");
  const int w = 1024, h = 512;
  // Within 60 degrees of the horizon, by PSNR: the two grids split their
  // cells along opposite diagonals, so the interpolated lens coordinates
  // differ by a fraction of a texel and sharp edges move by up to a pixel.
  cv::Mat inner(h, w, CV_8U, cv::Scalar(0));
  inner(cv::Rect(0, h / 6, w, h - h / 3)).setTo(255);
  const struct {
    RenderModelType::Type kind;
    int index;
    const char* name;
    bool sphere;
  } cases[] = {{RenderModelType::PLANE_STITCHING, 0, "DynamicVertexDoubleFisheyeStitchObject", false},
               {RenderModelType::PLANE_FISHEYE_DEWARP, 0, "DynamicVertexSingleFisheyeStitchObject", false},
               {RenderModelType::PLANE_FISHEYE_DEWARP, 1, "DynamicVertexSingleFisheyeStitchObject", false},
               {RenderModelType::SPHERE_STITCHING, 0, "DynamicVertexDoubleFisheyeRenderObject", true},
               {RenderModelType::SPHERE_FISHEYE_DEWARP, 0, "DynamicVertexSingleFisheyeRenderObject", true}};
  // The spheres through a perspective camera turned off the lens axis.
  auto view = orxrender_test::Pinhole(70.0f, w, h, orxrender_test::YawPitch(30.0, 10.0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FisheyeRenderObject> plainMade =
        FisheyeRenderObject::CreateObject(typeOf(c.kind, model, 0, c.index), false);
    std::shared_ptr<TextureRenderObject> plain = add(std::shared_ptr<TextureRenderObject>(plainMade.release()));
    bind(*plain, {f.frame});
    const cv::Mat a = shown(drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), c.sphere ? view.get() : nullptr));
    scene->RemoveChild(plain);
    std::unique_ptr<FisheyeRenderObject> dynMade =
        FisheyeRenderObject::CreateObject(typeOf(c.kind, model, 0, c.index, 100, 50, true), false);
    EXPECT_EQ(dynMade->Name(), c.name);
    std::shared_ptr<TextureRenderObject> dyn = add(std::shared_ptr<TextureRenderObject>(dynMade.release()));
    bind(*dyn, {f.frame});
    const cv::Mat b = shown(drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), c.sphere ? view.get() : nullptr));
    scene->RemoveChild(dyn);
    const cv::Scalar mean = cv::mean(a, inner);
    EXPECT_GT(mean[0] + mean[1] + mean[2], 100.0) << "a picture, not an empty pass";
    const double psnr = orxrender_test::RgbPsnr(a, b, inner);
    std::cout << c.name << " against the plain object PSNR " << psnr << " dB\n";
    EXPECT_GE(psnr, 40.0);

  }
}

}  // namespace
