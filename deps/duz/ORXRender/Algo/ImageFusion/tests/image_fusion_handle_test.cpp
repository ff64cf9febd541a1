// Image fusion on real GL with frames of the synthetic camera (the right
// lens 20 % darker) and UV maps computed here from the camera's projection:
// the identity pair and the float maps, the maps against the fusion module
// run directly on the same panoramas, the seam step of the stitched
// panorama, the debug traces and images, the compute-type request, the
// failures that leave the result alone and a UV map of another size; both
// dynamic-stitch objects with fusion on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <opencv2/imgcodecs.hpp>

#include "Algo/ImageFusion/ImageFusion.h"
#include "Algo/ImageFusion/ImageFusionImpl.h"
#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeRenderObject.h"
#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeStitchObject.h"
#include "Source/tests/log_lines.h"
#include "Util/FisheyeGpuDewarp/FisheyeGpuDewarp.h"
#include "Util/FisheyeGpuDewarp/tests/dewarp_test_kit.h"
#include "rir/image_fusion2.h"
#include "llog_testing/scratch_folder.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr int kW = 200, kH = 100;

unsigned glError() {
  QOpenGLContext* c = QOpenGLContext::currentContext();
  return c ? c->functions()->glGetError() : 0u;
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// A float map record (format 17) as a CV_32FC4 matrix.
cv::Mat floatsOf(const ImageCPUData& map) {
  return cv::Mat(map.Height(), map.Width(), CV_32FC4, const_cast<uint8_t*>(map.Data().Data())).clone();
}

// A ratio map (BGR) in the order FloatMapFromFusionMap writes it.
cv::Mat rgbaOfRatio(const cv::Mat& ratio) {
  std::vector<cv::Mat> ch;
  cv::split(ratio, ch);
  cv::Mat out;
  cv::merge(std::vector<cv::Mat>{ch[2], ch[1], ch[0], cv::Mat::zeros(ratio.size(), CV_32F)}, out);
  return out;
}

// A back end of the test's own: its status and maps, whatever the input.
class FixedBackend : public rir::ImageFusionBase {
 public:
  FixedBackend(rir::Status s, cv::Mat l, cv::Mat r) : status(std::move(s)), left(std::move(l)), right(std::move(r)) {}
  rir::Status Init(int32_t, int32_t) override { return {}; }
  rir::Status GetRatioMap(cv::InputArray, cv::InputArray, cv::OutputArray l, cv::OutputArray r) override {
    calls++;
    if (!left.empty()) left.copyTo(l);
    if (!right.empty()) right.copyTo(r);
    return status;
  }
  rir::Status status;
  cv::Mat left, right;
  int calls = 0;
};

class ImageFusionHandle : public DewarpTest {
 protected:
  void SetUp() override {
    DewarpTest::SetUp();
    cam = MakeDewarpCamera({cv::Vec3d(1, 1, 1), cv::Vec3d(0.8, 0.8, 0.8)});
    ASSERT_TRUE(cam.cam);
    uv = StitchUvMap(*cam.cam, kW, kH);
    bgr = cam.cam->RenderFrame(0);
    cv::GaussianBlur(bgr, bgr, cv::Size(0, 0), 2.0);
    f = MakeFrame(bgr, "RGB");
  }
  // The two panoramas as the handle makes them (BGR): its own dewarpers'.
  std::pair<cv::Mat, cv::Mat> panoramas(const std::shared_ptr<FrameTextureData>& frame, const cv::Mat& map) {
    FisheyeGpuDewarp left(map.cols, map.rows, 1000, 500, map.cols, map.rows),
        right(map.cols, map.rows, 1000, 500, map.cols, map.rows);
    left.Init(ctx, 0);
    right.Init(ctx, 0);
    cv::Mat l, r;
    cv::cvtColor(RgbaOf(*left.Dewarp(frame, MapRecord(map), 1)), l, cv::COLOR_RGBA2BGR);
    cv::cvtColor(RgbaOf(*right.Dewarp(frame, MapRecord(map), 0)), r, cv::COLOR_RGBA2BGR);
    left.Release();
    right.Release();
    return {l, r};
  }
  std::unique_ptr<ImageFusion> handle(int request = 0) {
    auto h = std::make_unique<ImageFusion>(request);
    h->SetAppContext(ctx);
    return h;
  }

  DewarpCamera cam;
  cv::Mat uv, bgr;
  Frame f;
};

// The identity pair: 1 x 1, (1, 1, 1, 0), roles 3 and 4. A hand-made ratio
// map: per texel channels 2, 1, 0 and 0.0; another type is a failed check.
TEST(ImageFusionMaps, IdentityAndTheFloatMap) {
  ImageFusionResult r;
  r.SetIdentity();
  for (const auto& [map, role] : {std::pair{r.leftMap, 3}, std::pair{r.rightMap, 4}}) {
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Width(), 1);
    EXPECT_EQ(map->Height(), 1);
    EXPECT_EQ(map->ColorFormat(), 17);
    EXPECT_EQ(map->Extra(), role);
    ASSERT_EQ(map->DataSize(), 16);
    const float* t = reinterpret_cast<const float*>(map->Data().Data());
    EXPECT_EQ(std::vector<float>(t, t + 4), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}));
  }
  cv::Mat m(2, 3, CV_32FC3);
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 3; x++) m.at<cv::Vec3f>(y, x) = cv::Vec3f(float(x + 0.25), float(y + 0.5), float(10 * y + x));
  }
  std::vector<float> out(2 * 3 * 4, -1.0f);
  FloatMapFromFusionMap(m, out.data());
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 3; x++) {
      const float* t = &out[size_t(y * 3 + x) * 4];
      EXPECT_EQ(t[0], float(10 * y + x));
      EXPECT_EQ(t[1], float(y + 0.5));
      EXPECT_EQ(t[2], float(x + 0.25));
      EXPECT_EQ(t[3], 0.0f);
    }
  }
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(FloatMapFromFusionMap(cv::Mat(2, 2, CV_32FC4, cv::Scalar(1)), out.data()),
               "CHECK_EQ\\(map.type\\(\\), CV_32FC3\\) failed.*orxrender::FloatMapFromFusionMap");
}

// Request 0: "compute type set to CPU" and the CPU; any other request:
// automatic (which for "mgp" is the CPU as well).
TEST(ImageFusionMaps, TheComputeTypeRequest) {
  for (const auto& [request, text, type] :
       {std::tuple{0, "I compute type set to CPU", 1}, std::tuple{15, "I compute type set to auto", 0}}) {
    LogLines log;
    ImageFusion fusion(request);
    const std::vector<std::string> lines = log.Take();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], text);
    EXPECT_EQ(lines[1].rfind("I image fusion created: ", 0), 0u) << lines[1];
    EXPECT_EQ(fusion.Impl().ComputeType(), type);
    EXPECT_EQ(fusion.Impl().ComputeTypeRequest(), request);
    EXPECT_EQ(fusion.Impl().Module(), nullptr);
  }
  // Process before SetAppContext is a failed check.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  ImageFusion early(0);
  ImageFusionResult result;
  EXPECT_DEATH(early.Process(nullptr, nullptr, result), "appContext_");
}

// The handle's maps are the module's own on the same two panoramas (the
// right one the darker lens): "mgp" on the CPU, run here directly.
TEST_F(ImageFusionHandle, TheMapsAreTheModulesOnTheSamePanoramas) {
  const auto frame = texturesOf({f.frame}, 0.0, false);
  auto fusion = handle();
  ImageFusionResult result;
  result.SetIdentity();
  ASSERT_TRUE(fusion->Process(frame, MapRecord(uv), result));
  ASSERT_NE(fusion->Impl().Module(), nullptr);
  EXPECT_EQ(fusion->Impl().Module()->computeType(), rir::kComputeCpu);
  const auto [left, right] = panoramas(frame, uv);
  // The right panorama is the darker lens.
  EXPECT_LT(cv::mean(right)[1], cv::mean(left)[1]);
  rir::ImageFusion2 module(rir::kComputeCpu, rir::MGP);
  ASSERT_TRUE(module.Init(kW, kH).ok());
  cv::Mat lm, rm;
  ASSERT_TRUE(module.GetRatioMap(left, right, lm, rm).ok());
  for (const auto& [map, ratio, role] : {std::tuple{result.leftMap, lm, 3}, std::tuple{result.rightMap, rm, 4}}) {
    SCOPED_TRACE(role);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Width(), kW);
    EXPECT_EQ(map->Height(), kH);
    EXPECT_EQ(map->ColorFormat(), 17);
    EXPECT_EQ(map->Extra(), role);
    EXPECT_LE(cv::norm(floatsOf(*map), rgbaOfRatio(ratio), cv::NORM_INF), 1e-6);
  }
  // The maps are not the identity: they even the lenses out.
  EXPECT_GT(cv::norm(lm, cv::Mat(lm.size(), CV_32FC3, cv::Scalar(1, 1, 1)), cv::NORM_INF), 0.01);
  EXPECT_EQ(glError(), 0u);
}

// A frame of two textures (one per lens) gives dewarpers for two textures
// and about the maps of the merged frame.
TEST_F(ImageFusionHandle, AFrameOfTwoTexturesFusesAsTheMergedFrame) {
  const int fw = bgr.cols / 2;
  const Frame left = MakeFrame(bgr(cv::Rect(0, 0, fw, bgr.rows)).clone(), "RGB");
  const Frame right = MakeFrame(bgr(cv::Rect(fw, 0, fw, bgr.rows)).clone(), "RGB");
  auto merged = handle(), split = handle();
  ImageFusionResult a, b;
  ASSERT_TRUE(merged->Process(texturesOf({f.frame}, 0.0, false), MapRecord(uv), a));
  ASSERT_TRUE(split->Process(texturesOf({left.frame, right.frame}, 0.0, false), MapRecord(uv), b));
  EXPECT_EQ(merged->Impl().LeftDewarper()->StitchObject()->TextureCount(), 1);
  EXPECT_EQ(split->Impl().LeftDewarper()->StitchObject()->TextureCount(), 2);
  EXPECT_EQ(split->Impl().RightDewarper()->StitchObject()->TextureCount(), 2);
  const double d = cv::norm(floatsOf(*a.leftMap), floatsOf(*b.leftMap), cv::NORM_INF) +
                   cv::norm(floatsOf(*a.rightMap), floatsOf(*b.rightMap), cv::NORM_INF);
  EXPECT_LE(d, 0.01);
}

// Debug level 10 with a directory: the traces, no images; level 11: both
// panoramas as PNG files named by the directory text followed directly by
// the file name, on every frame.
TEST_F(ImageFusionHandle, DebugTracesAndImages) {
  const auto frame = texturesOf({f.frame}, 0.0, false);
  const std::string folder = llog_testing::ScratchTempDir() + "fusion_debug_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string prefix = folder + "/frame_";  // no trailing separator: glued
  const std::string leftFile = prefix + "fusion_ipnut_left.png", rightFile = prefix + "fusion_ipnut_right.png";
  auto fusion = handle();
  fusion->SetDebugOptions(10, prefix);
  EXPECT_TRUE(fusion->Impl().PerformanceTrace());
  ImageFusionResult result;
  {
    LogLines log;
    ASSERT_TRUE(fusion->Process(frame, MapRecord(uv), result));
    const std::vector<std::string> lines = log.Take();
    for (const char* text : {"I [fusion] performance trace ==>", "I [fusion]    until preapre left right pano bgr image: ",
                             "I [fusion]    until getRatioMap: ", "I [fusion] performance trace ==<< total: "}) {
      EXPECT_TRUE(contains(lines, text)) << text << "\n" << ::testing::PrintToString(lines);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(leftFile));
  EXPECT_FALSE(std::filesystem::exists(rightFile));
  // A lower level later keeps the traces on.
  fusion->SetDebugOptions(11, prefix);
  ASSERT_TRUE(fusion->Process(frame, MapRecord(uv), result));
  const auto [left, right] = panoramas(frame, uv);
  ASSERT_TRUE(std::filesystem::exists(leftFile));
  EXPECT_EQ(cv::norm(cv::imread(leftFile), left, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(cv::imread(rightFile), right, cv::NORM_INF), 0.0);
  fusion->SetDebugOptions(0, prefix);
  EXPECT_TRUE(fusion->Impl().PerformanceTrace());
  std::filesystem::remove_all(folder);
}

// A module that fails, or maps that are not CV_32FC3 of the UV map's size:
// false with an E line, and the result as it was.
TEST_F(ImageFusionHandle, AFailedFusionLeavesTheResultAlone) {
  const auto frame = texturesOf({f.frame}, 0.0, false);
  const cv::Mat good(kH, kW, CV_32FC3, cv::Scalar(1.1, 1.0, 0.9));
  struct Case {
    const char* what;
    rir::Status status;
    cv::Mat left, right;
  };
  const std::vector<Case> cases = {
      {"the module fails", rir::Status(rir::kException, "out of memory"), cv::Mat(), cv::Mat()},
      {"the module fails with maps", rir::Status(rir::kInvalidParam), good, good},
      {"four channels", rir::Status(), good, cv::Mat(kH, kW, CV_32FC4, cv::Scalar(1))},
      {"another size", rir::Status(), cv::Mat(kH / 2, kW / 2, CV_32FC3, cv::Scalar(1)), good},
      {"one channel", rir::Status(), cv::Mat(kH, kW, CV_32FC1, cv::Scalar(1)), good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto fusion = handle(15);
    auto backend = std::make_shared<FixedBackend>(c.status, c.left, c.right);
    fusion->SetModuleFactory([&](int32_t, int32_t) { return std::make_unique<rir::ImageFusion2>(backend); });
    ImageFusionResult result;
    result.SetIdentity();
    const ImageFusionResult before = result;
    LogLines log;
    EXPECT_FALSE(fusion->Process(frame, MapRecord(uv), result));
    const std::vector<std::string> errors = Only(log.Take(), 'E');
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("E image fusion: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("the fusion maps stay"), std::string::npos);
    EXPECT_EQ(backend->calls, 1);
    EXPECT_EQ(result.leftMap, before.leftMap);
    EXPECT_EQ(result.rightMap, before.rightMap);
  }
  // The same fixed back end with good maps: true.
  auto fusion = handle();
  auto backend = std::make_shared<FixedBackend>(rir::Status(), good, good);
  fusion->SetModuleFactory([&](int32_t, int32_t) { return std::make_unique<rir::ImageFusion2>(backend); });
  ImageFusionResult result;
  ASSERT_TRUE(fusion->Process(frame, MapRecord(uv), result));
  EXPECT_LE(cv::norm(floatsOf(*result.leftMap), rgbaOfRatio(good), cv::NORM_INF), 1e-7);
}

// A UV map of another size than the first makes dewarpers and module for
// the new size; the maps have it.
TEST_F(ImageFusionHandle, AUvMapOfAnotherSizeRebuildsForIt) {
  const auto frame = texturesOf({f.frame}, 0.0, false);
  auto fusion = handle();
  ImageFusionResult result;
  ASSERT_TRUE(fusion->Process(frame, MapRecord(uv), result));
  ASSERT_TRUE(fusion->Process(frame, MapRecord(uv), result));
  EXPECT_EQ(fusion->Impl().Generations(), 1);
  const cv::Mat small = StitchUvMap(*cam.cam, kW / 2, kH / 2);
  ASSERT_TRUE(fusion->Process(frame, MapRecord(small), result));
  EXPECT_EQ(fusion->Impl().Generations(), 2);
  ASSERT_NE(fusion->Impl().LeftDewarper(), nullptr);
  EXPECT_EQ(fusion->Impl().LeftDewarper()->OutputWidth(), kW / 2);
  EXPECT_EQ(fusion->Impl().RightDewarper()->OutputHeight(), kH / 2);
  EXPECT_EQ(result.leftMap->Width(), kW / 2);
  EXPECT_EQ(result.rightMap->Height(), kH / 2);
  const auto [left, right] = panoramas(frame, small);
  rir::ImageFusion2 module(rir::kComputeCpu, rir::MGP);
  module.Init(kW / 2, kH / 2);
  cv::Mat lm, rm;
  ASSERT_TRUE(module.GetRatioMap(left, right, lm, rm).ok());
  EXPECT_LE(cv::norm(floatsOf(*result.rightMap), rgbaOfRatio(rm), cv::NORM_INF), 1e-6);
  EXPECT_EQ(glError(), 0u);
}

// In an object with fusion on, a fusion that fails keeps the last maps (the
// identity at first) while the stitch maps of the frame are still drawn.
TEST_F(ImageFusionHandle, AnObjectKeepsItsLastFusionMapsWhenAFusionFails) {
  RenderModelType type(RenderModelType::PLANE_STITCHING);
  type.SetFisheyeModel(cam.model);
  type.SetMapWidth(kW);
  type.SetMapHeight(kH);
  auto o = std::make_shared<DynamicStitchDoubleFisheyeStitchObject>(FisheyeRenderObject::MakeParams(type, false),
                                                                    "panorama", true);
  o->SetFixedFilteringBoxSize(-1.0f);
  o->SetImageFusionEnable(true);
  add(o, 0);
  const std::shared_ptr<ImageFusion>& fusion = o->GetMaps().GetImageFusion();
  ASSERT_NE(fusion, nullptr);
  const cv::Mat gains(kH, kW, CV_32FC3, cv::Scalar(1.2, 1.1, 0.9));
  auto backend = std::make_shared<FixedBackend>(rir::Status(rir::kException, "no memory"), gains, gains);
  fusion->SetModuleFactory([&](int32_t, int32_t) { return std::make_unique<rir::ImageFusion2>(backend); });
  o->SetStitchInfo({MapRecord(uv), MapRecord(StitchAlphaMap(kW, kH, 6.0), 2)});
  const auto frame = [&] { return texturesOf({f.frame}, 0.0, false); };
  // Failing from the first frame: the identity pair, the stitch drawn.
  {
    LogLines log;
    EXPECT_TRUE(o->UpdateMediaTextures(frame(), 0.0));
    EXPECT_TRUE(contains(Only(log.Take(), 'E'), "image fusion: the ratio maps failed"));
  }
  EXPECT_EQ(o->GetMaps().FusionFailureCount(), 1);
  EXPECT_EQ(o->GetMaps().FusionMapWidth(), 1u);
  const cv::Mat identity = shown(drawPass(512, 256));
  // Good maps, then a failure: the good maps stay.
  backend->status = rir::Status();
  ASSERT_TRUE(o->UpdateMediaTextures(frame(), 0.0));
  EXPECT_EQ(o->GetMaps().FusionMapWidth(), uint32_t(kW));
  const std::shared_ptr<ImageCPUData> good = o->GetMaps().GetFusionResult().leftMap;
  const cv::Mat fused = shown(drawPass(512, 256));
  EXPECT_GT(MaxRgbDifference(fused, identity), 10.0);
  backend->status = rir::Status(rir::kInvalidParam);
  EXPECT_TRUE(o->UpdateMediaTextures(frame(), 0.0));
  EXPECT_EQ(o->GetMaps().FusionFailureCount(), 2);
  EXPECT_EQ(o->GetMaps().FusionProcessCount(), 3);
  EXPECT_EQ(o->GetMaps().GetFusionResult().leftMap, good);
  EXPECT_EQ(MaxRgbDifference(shown(drawPass(512, 256)), fused), 0.0);
  EXPECT_EQ(glError(), 0u);
}

// The mean brightness step across the seam band of the stitched panorama:
// pixels 3 to 8 degrees either side of the seam, within 60 degrees of the
// equator.
double seamStep(const cv::Mat& shownRgba) {
  const int w = shownRgba.cols, h = shownRgba.rows;
  double sum[2] = {0, 0};
  int count[2] = {0, 0};
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const glm::dvec3 d = PanoramaDirection((c + 0.5) / w, 1.0 - (r + 0.5) / h);
      if (std::abs(d.y) > std::sin(60.0 * kObjectPi / 180)) continue;
      const double off = AngleFromMinusZ(d) - 90.0;
      if (std::abs(off) < 3.0 || std::abs(off) > 8.0) continue;
      const cv::Vec4b p = shownRgba.at<cv::Vec4b>(r, c);
      const int side = off < 0 ? 0 : 1;
      sum[side] += (p[0] + p[1] + p[2]) / 3.0;
      count[side]++;
    }
  }
  return std::abs(sum[0] / std::max(count[0], 1) - sum[1] / std::max(count[1], 1));
}

// The stitched panorama with fusion on has a smaller brightness step across
// the seam than with the identity maps.
TEST_F(ImageFusionHandle, FusionEvensTheLensesOutAcrossTheSeam) {
  const cv::Mat alpha = StitchAlphaMap(kW, kH, 6.0);
  RenderModelType type(RenderModelType::PLANE_STITCHING);
  type.SetFisheyeModel(cam.model);
  type.SetMapWidth(kW);
  type.SetMapHeight(kH);
  const FisheyeObjectParams params = FisheyeRenderObject::MakeParams(type, false);
  const int w = 1024, h = 512;
  double step[2] = {0, 0};
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    auto o = std::make_shared<DynamicStitchDoubleFisheyeStitchObject>(params, "panorama", true);
    o->SetFixedFilteringBoxSize(-1.0f);
    o->SetImageFusionEnable(on);
    add(o, 0);
    EXPECT_EQ(o->GetMaps().GetImageFusion() != nullptr, on);
    o->SetStitchInfo({MapRecord(uv), MapRecord(alpha, 2)});
    ASSERT_TRUE(o->UpdateMediaTextures(texturesOf({f.frame}, 0.0, false), 0.0));
    EXPECT_EQ(o->GetMaps().FusionMapWidth(), on ? uint32_t(kW) : 1u);
    step[on] = seamStep(shown(drawPass(w, h)));
    scene->RemoveChild(o);
  }
  std::cout << "seam step: identity " << step[0] << ", fusion " << step[1] << "\n";
  EXPECT_GT(step[0], 10.0);
  EXPECT_LT(step[1], step[0]);
  EXPECT_EQ(glError(), 0u);
}

class ImageFusionObjectsGL : public DewarpTest {};

// Both dynamic-stitch objects with fusion on and their own stitcher
// (synchronous template type): one fusion handle each, made at set-up with
// the stitcher's debug options; a fusion after every successful stitch and
// none after a failed one; the fusion textures at the UV map's size.
TEST_F(ImageFusionObjectsGL, BothObjectsFuseAfterEverySuccessfulStitch) {
  const std::string offset =
      "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
  DewarpCamera cam = MakeDewarpCamera({cv::Vec3d(1, 1, 1), cv::Vec3d(0.8, 0.8, 0.8)}, offset);
  ASSERT_TRUE(cam.cam);
  const int W = 480, H = 240;
  const Frame f = MakeFrame(cam.cam->RenderFrame(0), "RGB");
  for (auto kind : {RenderModelType::PLANE_STITCHING, RenderModelType::SPHERE_STITCHING}) {
    SCOPED_TRACE(int(kind));
    RenderModelType type(kind);
    type.SetFisheyeModel(cam.model);
    type.SetDynamicVertex(false);
    type.SetDynamicStitchType(3);
    type.SetMapWidth(W);
    type.SetMapHeight(H);
    type.SetImageFusion(true);
    type.SetStitchOptions(3, "");
    std::unique_ptr<FisheyeRenderObject> made = FisheyeRenderObject::CreateObject(type, false);
    ASSERT_NE(made, nullptr);
    made->SetFixedFilteringBoxSize(-1.0f);
    std::shared_ptr<FisheyeRenderObject> object(made.release());
    add(object, 0);
    auto* stitch = dynamic_cast<DynamicStitchDoubleFisheyeStitchObject*>(object.get());
    auto* sphere = dynamic_cast<DynamicStatichDoubleFisheyeRenderObject*>(object.get());
    ASSERT_TRUE(stitch != nullptr || sphere != nullptr);
    const DynamicStitchMaps& maps = stitch ? stitch->GetMaps() : sphere->GetMaps();
    ASSERT_NE(maps.GetImageFusion(), nullptr);
    EXPECT_EQ(maps.GetImageFusion()->Impl().DebugLevel(), 3);
    EXPECT_EQ(maps.FusionProcessCount(), 0);
    // A stitched frame: one fusion, maps at the UV map's size.
    ASSERT_TRUE(object->UpdateMediaTextures(texturesOf({f.frame}, 0.0, true), 0.0));
    EXPECT_EQ(maps.FusionProcessCount(), 1);
    EXPECT_EQ(maps.FusionFailureCount(), 0);
    EXPECT_EQ(maps.FusionMapWidth(), uint32_t(W));
    EXPECT_EQ(maps.FusionMapHeight(), uint32_t(H));
    EXPECT_EQ(maps.GetFusionResult().leftMap->Extra(), 3);
    // Without its decoded sample the stitcher has no maps: no fusion.
    EXPECT_FALSE(object->UpdateMediaTextures(texturesOf({f.frame}, 200.0, false), 200.0));
    EXPECT_EQ(maps.FusionProcessCount(), 1);
    ASSERT_TRUE(object->UpdateMediaTextures(texturesOf({f.frame}, 33.3, true), 33.3));
    EXPECT_EQ(maps.FusionProcessCount(), 2);
    drawPass(256, 128);
    scene->RemoveChild(object);
  }
  EXPECT_EQ(glError(), 0u);
}

}  // namespace
}  // namespace orxrender_test
