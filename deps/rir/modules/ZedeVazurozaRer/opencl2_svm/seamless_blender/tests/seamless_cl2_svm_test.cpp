// The shared-memory OpenCL seamless blender against the CPU blender on
// synthetic camera frames: fisheye-to-line maps after init and after a
// rotated map, belts, the map update on equal belts, and the refusals.
#include <gtest/gtest.h>

#include <functional>

#include <opencv2/imgproc.hpp>

#include "rir/gpu_availability.h"
#include "seamless_blender/seamless_blender_cl2_svm.h"
#include "seamless_test_util.h"

namespace cor {
namespace {

using seamtest::LogCapture;
using seamtest::Probe;

class SvmProbe : public SeamlessBlenderCl2Svm {
 public:
  using SeamlessBlenderCl2Svm::cl_sources_;
  using SeamlessBlenderCl2Svm::fish2SphereMap_;
  using SeamlessBlenderCl2Svm::leftBelt_;
  using SeamlessBlenderCl2Svm::leftFish2LineMap_;
  using SeamlessBlenderCl2Svm::ocl_session_;
  using SeamlessBlenderCl2Svm::rightBelt_;
  using SeamlessBlenderCl2Svm::rightFish2LineMap_;
  using SeamlessBlenderCl2Svm::src_image_tex;
};


// Both blenders set up alike for the dynamic seam (seam mode 4).
void setUp(SeamlessBlenderImpl& b) {
  seamtest::configure(b, 4);
  b.setBlenderType(17);
}

struct Scene {
  cv::Mat frame;
  Scene() {
    synthcam::Options o;
    o.scene = seamtest::smoothScene();
    o.parallaxRadius = 6.0;
    o.parallaxAngle = 2.5;
    frame = seamtest::renderFrame(o);
  }
};
const Scene& scene() {
  static const Scene s;
  return s;
}

class SvmBlender : public ::testing::Test {
 protected:
  void SetUp() override {
    // OpenCL must really run: a silent CPU fallback cannot pass.
    ASSERT_TRUE(rir::IsOpencl2Available()) << "no OpenCL 2 device";
    setUp(cpu);
    setUp(svm);
    ASSERT_EQ(cpu.init(seamtest::smallOffset()), 0);
    ASSERT_EQ(svm.init(seamtest::smallOffset()), 0);
    ASSERT_TRUE(svm.oclReady());
    ASSERT_NE(svm.ocl_session_, nullptr);
    ASSERT_NE(svm.ocl_session_->context, nullptr);
    cpu.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
    svm.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  }
  void expectMapsEqual(const char* when) {
    EXPECT_LE(cv::norm(svm.leftFish2LineMap_, cpu.leftFish2LineMap_, cv::NORM_INF), 1e-5) << when;
    EXPECT_LE(cv::norm(svm.rightFish2LineMap_, cpu.rightFish2LineMap_, cv::NORM_INF), 1e-5)
        << when;
  }
  Probe cpu;
  SvmProbe svm;
};

TEST_F(SvmBlender, FisheyeToLineMapsEqualTheCpuBlenders) {
  expectMapsEqual("after init");
  ASSERT_EQ(svm.setFrame(cv::InputArray(scene().frame)), 0);
  ASSERT_EQ(cpu.setFrame(cv::InputArray(scene().frame)), 0);
  // A turned map between frames: the device derives the maps anew.
  const cv::Mat turned = seamtest::turnedMap(cpu.fish2SphereMap_, 37);
  cpu.setFisheye2SphereMap(turned.clone());
  svm.setFisheye2SphereMap(turned.clone());
  EXPECT_GT(cv::countNonZero(svm.leftFish2LineMap_.reshape(1)), 1000);
  expectMapsEqual("after a turned map");
  EXPECT_EQ(svm.setFrame(cv::InputArray(scene().frame)), 0);
}

// The kernel samples the source through OpenCL's linear sampler, which reads
// normalised u at texel u·w − 0.5 (the CPU reads u·w) and rounds where the CPU
// truncates. Against OpenCV's bilinear remap in the sampler's convention the
// belts are within 2 levels (1 of rounding, 1 of OpenCV's 1/32-texel fixed
// point). Against the CPU belts, half a texel away, the mean difference stays
// below one level on the smooth scene. Entries without source are left out: the CPU writes 0,
// the sampler reads the edge.
TEST_F(SvmBlender, BeltsFollowTheSamplerAndTheCpuBelts) {
  ASSERT_EQ(svm.setFrame(cv::InputArray(scene().frame)), 0);
  cv::Mat belts[2];
  seamtest::mappedBelts(svm, belts[0], belts[1]);
  const cv::Mat g = seamtest::grey(scene().frame);
  for (int side = 0; side < 2; ++side) {
    const cv::Mat& a = belts[side];
    const cv::Mat& m = side == 0 ? svm.leftFish2LineMap_ : svm.rightFish2LineMap_;
    const cv::Mat valid = seamtest::withSource(m);
    std::vector<cv::Mat> planes;
    cv::split(m, planes);
    cv::Mat mx = planes[0] * g.cols - 0.5, my = planes[1] * g.rows - 0.5, ref, d;
    cv::remap(g, ref, mx, my, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    double worst = 0;
    cv::absdiff(a, ref, d);
    cv::minMaxLoc(d, nullptr, &worst, nullptr, nullptr, valid);
    EXPECT_LE(worst, 2.0) << "side " << side;
    // Against the CPU belt: the half-texel shift shows only where the image
    // is steep (the lens circle's rim): under 2 % of the pixels differ by more
    // than 2 levels here; the test allows 3 %.
    cv::absdiff(a, seamtest::cpuBelt(g, m), d);
    const cv::Mat far = (d > 2) & valid;
    EXPECT_LE(cv::countNonZero(far), cv::countNonZero(valid) * 3 / 100) << "side " << side;
    EXPECT_LT(cv::mean(d, valid)[0], 1.0) << "side " << side;
    EXPECT_GT(cv::countNonZero(valid), static_cast<int>(a.total() / 4));
  }
}

// With the blender's own belts in the CPU blender, the seam flows and the
// rewritten lens maps are the CPU blender's.
TEST_F(SvmBlender, MapUpdateOnEqualBeltsIsTheCpuUpdate) {
  ASSERT_EQ(svm.setFrame(cv::InputArray(scene().frame)), 0);
  seamtest::expectCpuTailOnGpuBelts(cpu, svm);
}

TEST_F(SvmBlender, ImageFormsAndSources) {
  // A BGR frame is taken as grey; one source image serves both lenses.
  ASSERT_EQ(svm.setFrame(cv::InputArray(scene().frame)), 0);
  ASSERT_EQ(svm.src_image_tex.size(), 1u);
  const cv::Mat belt = svm.leftBelt_.clone();
  ASSERT_EQ(svm.setFrame(cv::InputArray(seamtest::grey(scene().frame))), 0);
  EXPECT_LE(cv::norm(belt, svm.leftBelt_, cv::NORM_INF), 0.0);
  // A frame of another size makes new sources.
  cv::Mat half;
  cv::resize(scene().frame, half, cv::Size(480, 240), 0, 0, cv::INTER_AREA);
  ASSERT_EQ(svm.setFrame(cv::InputArray(half)), 0);
  ASSERT_EQ(svm.src_image_tex.size(), 1u);
  EXPECT_EQ(svm.src_image_tex[0]->width, 480);
  // The two-image form makes two sources.
  const cv::Mat g = seamtest::grey(scene().frame);
  ASSERT_EQ(svm.setFrame(g, g), 0);
  EXPECT_EQ(svm.src_image_tex.size(), 2u);
  EXPECT_EQ(svm.cl_sources_.size(), 2u);
}

TEST_F(SvmBlender, Refusals) {
  struct Case {
    const char* what;
    std::function<int()> call;
    const char* line;
  };
  const cv::Mat bgra(480, 960, CV_8UC4, cv::Scalar::all(90));
  const std::vector<uint8_t> bytes(16, 1);
  const Case cases[] = {
      {"four channels", [&] { return svm.setFrame(cv::InputArray(bgra)); }, "invalid input image channel:4"},
      {"four channels, two images", [&] { return svm.setFrame(bgra, bgra); },
       "invalid input image channel:4"},
      {"a list of bytes", [&] { return svm.setFrame(cv::InputArray(bytes)); },
       "setFrame invalid input"},
      {"empty OpenGL list", [&] { return svm.setFrame(std::vector<ClImageSource>{}); },
       "no sources"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_NE(log.text().find(c.line), std::string::npos) << c.what << ": " << log.text();
  }
  for (int n : {0, 3}) {
    const rir::Status s = svm.InitSrcImageTex(960, 480, n);
    EXPECT_EQ(s.code, -10) << n;
    EXPECT_TRUE(svm.src_image_tex.empty());
    EXPECT_TRUE(svm.cl_sources_.empty());
  }
}

// The render engine's OpenGL form: without OpenGL sharing (a zero record, and
// no cl_khr_gl_sharing here) the texture cannot become an OpenCL image; the
// frame is refused and later OpenGL frames too, the failure logged once.
TEST_F(SvmBlender, OpenGlFormWithoutSharing) {
  ClImageSource texture;
  texture.kind = 0;
  texture.glTexture = 5;
  texture.glTarget = 0xDE1;
  const cv::Mat before = svm.fish2SphereMap_.clone();
  {
    LogCapture log;
    EXPECT_EQ(svm.setFrame(std::vector<ClImageSource>{texture}), -1);
    EXPECT_EQ(seamtest::countOf(log.text(), "gl texture to cl err:"), 1u) << log.text();
  }
  {
    LogCapture log;
    texture.glTexture = 6;
    EXPECT_EQ(svm.setFrame(std::vector<ClImageSource>{texture, texture}), -1);
    EXPECT_EQ(seamtest::countOf(log.text(), "gl texture to cl err:"), 0u) << log.text();
  }
  // The failed mapping left the lens maps alone.
  EXPECT_EQ(cv::norm(before, svm.fish2SphereMap_, cv::NORM_INF), 0.0);
  // An empty list stays refused after earlier OpenGL frames.
  EXPECT_EQ(svm.setFrame(std::vector<ClImageSource>{}), -1);
  // An image frame takes the sources over.
  EXPECT_EQ(svm.setFrame(cv::InputArray(scene().frame)), 0);
}

// A list of three textures: at most two are read, every import is tried once.
TEST_F(SvmBlender, OpenGlListOfThree) {
  ClImageSource texture;
  texture.glTexture = 7;
  texture.glTarget = 0xDE1;
  LogCapture log;
  EXPECT_EQ(svm.setFrame(std::vector<ClImageSource>(3, texture)), -1);
  EXPECT_EQ(seamtest::countOf(log.text(), "gl texture to cl err:"), 3u) << log.text();
}

// Images over shared virtual memory where the runtime has them; elsewhere
// device images, said once.
TEST(SvmBlenderImages, DeviceImageFallbackIsLoggedOnce) {
  ASSERT_TRUE(rir::IsOpencl2Available()) << "no OpenCL 2 device";
  LogCapture log;
  SvmProbe svm;
  setUp(svm);
  ASSERT_EQ(svm.init(seamtest::smallOffset()), 0);
  svm.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  ASSERT_EQ(svm.setFrame(cv::InputArray(scene().frame)), 0);
  const size_t lines = seamtest::countOf(log.text(), "shared virtual memory images are not available");
  EXPECT_EQ(lines, svm.usesSvmImages() ? 0u : 1u) << log.text();
}

}  // namespace
}  // namespace cor
