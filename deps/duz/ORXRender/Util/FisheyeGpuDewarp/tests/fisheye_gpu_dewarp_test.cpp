// The GPU dewarp on real GL with frames of the synthetic camera and a UV
// look-up map computed here from the camera's projection: each weight map
// selects one lens, the read-back (GL order) equals the lens through the map
// at the render size reduced by the 5 x 5 box, the render size is raised to
// a larger output size, and the life cycle's checks.
#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeStitchObject.h"
#include "Util/FisheyeGpuDewarp/FisheyeGpuDewarp.h"
#include "Util/FisheyeGpuDewarp/tests/dewarp_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

unsigned glError() {
  QOpenGLContext* c = QOpenGLContext::currentContext();
  return c ? c->functions()->glGetError() : 0u;
}

// A picture in map order (row 0 the map's first row, column c its column
// c) as the dewarp reads it back: the columns half a turn on and mirrored
// (the plane stitching's orientation: the map's first lens in the middle),
// the rows as the map's (the target's bottom row, read back first, holds the
// map's first row). The same again gives the map order back.
cv::Mat DewarpOrder(const cv::Mat& m) {
  cv::Mat turned, f;
  cv::hconcat(m.colRange(m.cols / 2, m.cols), m.colRange(0, m.cols / 2), turned);
  cv::flip(turned, f, 1);
  return f;
}

// A high percentile of the largest RGB difference per pixel.
double HighRgbDifference(const cv::Mat& a, const cv::Mat& b, double fraction) {
  std::vector<int> d;
  for (int r = 0; r < a.rows; r++) {
    for (int c = 0; c < a.cols; c++) {
      const cv::Vec4b p = a.at<cv::Vec4b>(r, c), q = b.at<cv::Vec4b>(r, c);
      d.push_back(std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])}));
    }
  }
  std::sort(d.begin(), d.end());
  return d.empty() ? 0.0 : d[size_t(double(d.size() - 1) * fraction)];
}

// A frame without the chequer's hard edges (nearest taps on a hard edge
// fall either side of it for half a pixel's shift).
cv::Mat BlurredFrame(const synthcam::SynthCamera& cam) {
  cv::Mat bgr = cam.RenderFrame(0);
  cv::GaussianBlur(bgr, bgr, cv::Size(0, 0), 2.0);
  return bgr;
}

class FisheyeGpuDewarpTest : public DewarpTest {};

// Lens index 1 (weight 1.0) shows the map's first lens, lens index 0 its
// second, each alone; at 5 : 1 the read-back is the lens through the map at
// 1000 x 500 averaged over 5 x 5 pixels (cv::blur sampled at the output
// grid), in the dewarp's order.
TEST_F(FisheyeGpuDewarpTest, EachWeightMapShowsOneLensReducedByTheBox) {
  DewarpCamera cam = MakeDewarpCamera();
  ASSERT_TRUE(cam.cam);
  const int W = 200, H = 100;
  const cv::Mat uv = StitchUvMap(*cam.cam, W, H);
  const Frame f = MakeFrame(BlurredFrame(*cam.cam), "RGB");
  FisheyeGpuDewarp dewarp(W, H, 1000, 500, W, H);
  ASSERT_TRUE(dewarp.Init(ctx, 0));
  EXPECT_TRUE(dewarp.IsInited());
  const auto frame = texturesOf({f.frame}, 0.0, false);
  cv::Mat shownLens[2];
  for (int index : {1, 0}) {
    SCOPED_TRACE(index);
    const std::shared_ptr<ImageCPUData> out = dewarp.Dewarp(frame, MapRecord(uv), index);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Width(), W);
    EXPECT_EQ(out->Height(), H);
    EXPECT_EQ(out->ColorFormat(), 13);
    EXPECT_EQ(out->Extra(), 0);
    ASSERT_EQ(out->DataSize(), W * H * 4);
    const cv::Mat got = RgbaOf(*out);
    const cv::Mat expected =
        DewarpOrder(ScaleDownLike(LensThroughMap(f.expected, uv, index == 1, 1000, 500), W, H));
    EXPECT_LE(MaxRgbDifference(got, expected), 3.0);
    shownLens[index] = got;
  }
  // The two lenses differ (each call shows one of them only).
  EXPECT_GT(MaxRgbDifference(shownLens[0], shownLens[1]), 50.0);
  EXPECT_TRUE(dewarp.Release());
  EXPECT_EQ(glError(), 0u);
}

// Output size equal to the render size: every pixel still the mean of its
// 5 x 5 taps (not the picture as drawn). An output larger than the render
// size raises the render size to it, and every pixel read back is drawn.
TEST_F(FisheyeGpuDewarpTest, OutputSizesAtAndAboveTheRenderSize) {
  DewarpCamera cam = MakeDewarpCamera();
  ASSERT_TRUE(cam.cam);
  const int W = 200, H = 100;
  const cv::Mat uv = StitchUvMap(*cam.cam, W, H);
  const Frame f = MakeFrame(BlurredFrame(*cam.cam), "RGB");
  const auto frame = texturesOf({f.frame}, 0.0, false);
  struct Case {
    int ow, oh, rw, rh;
  };
  for (const Case& c : {Case{400, 200, 400, 200}, Case{600, 300, 400, 200}}) {
    SCOPED_TRACE(::testing::Message() << c.ow << "x" << c.oh << " into " << c.rw << "x" << c.rh);
    FisheyeGpuDewarp dewarp(c.ow, c.oh, c.rw, c.rh, W, H);
    EXPECT_EQ(dewarp.RenderWidth(), std::max(c.ow, c.rw));
    EXPECT_EQ(dewarp.RenderHeight(), std::max(c.oh, c.rh));
    ASSERT_TRUE(dewarp.Init(ctx, 0));
    const cv::Mat got = RgbaOf(*dewarp.Dewarp(frame, MapRecord(uv), 1));
    ASSERT_EQ(got.cols, c.ow);
    const cv::Mat drawn = DewarpOrder(LensThroughMap(f.expected, uv, true, dewarp.RenderWidth(), dewarp.RenderHeight()));
    // The taps run from the bottom row of the target up: the drawn
    // picture's rows reversed for the reduction.
    cv::Mat up, reduced, expected;
    cv::flip(drawn, up, 0);
    reduced = ScaleDownLike(up, c.ow, c.oh);
    cv::flip(reduced, expected, 0);
    // Hard edges (the lens rim against the map's outside value) move by a
    // tap: a bound on the 99th percentile, and on the PSNR.
    EXPECT_LE(HighRgbDifference(got, expected, 0.99), 3.0);
    EXPECT_GE(RgbPsnr(got, expected, cv::Mat(c.oh, c.ow, CV_8U, cv::Scalar(255))), 40.0);
    // The taps reach into the next pixel: not the drawn picture itself.
    EXPECT_GT(MaxRgbDifference(got, drawn), 20.0);
    EXPECT_TRUE(dewarp.Release());
  }
  EXPECT_EQ(glError(), 0u);
}

// Two textures per frame (one per lens) give the same panoramas as the
// merged frame.
TEST_F(FisheyeGpuDewarpTest, TwoTexturesGiveTheMergedFramesPanoramas) {
  DewarpCamera cam = MakeDewarpCamera();
  ASSERT_TRUE(cam.cam);
  const int W = 200, H = 100;
  const cv::Mat uv = StitchUvMap(*cam.cam, W, H);
  const cv::Mat bgr = cam.cam->RenderFrame(0);
  const Frame merged = MakeFrame(bgr, "RGB");
  const int fw = bgr.cols / 2;
  const Frame left = MakeFrame(bgr(cv::Rect(0, 0, fw, bgr.rows)).clone(), "RGB");
  const Frame right = MakeFrame(bgr(cv::Rect(fw, 0, fw, bgr.rows)).clone(), "RGB");
  FisheyeGpuDewarp one(W, H, 1000, 500, W, H), two(W, H, 1000, 500, W, H);
  ASSERT_TRUE(one.Init(ctx, 0));
  ASSERT_TRUE(two.Init(ctx, 1));
  EXPECT_EQ(two.StitchObject()->TextureCount(), 2);
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    const cv::Mat a = RgbaOf(*one.Dewarp(texturesOf({merged.frame}, 0.0, false), MapRecord(uv), index));
    const cv::Mat b = RgbaOf(*two.Dewarp(texturesOf({left.frame, right.frame}, 0.0, false), MapRecord(uv), index));
    EXPECT_LE(MaxRgbDifference(a, b), 3.0);
  }
  EXPECT_TRUE(one.Release());
  EXPECT_TRUE(two.Release());
}

// Release twice: the second finds no label and answers true. A dewarper
// never initialised is destroyed without a check; an initialised one
// destroyed without Release stops the program.
TEST_F(FisheyeGpuDewarpTest, ReleaseTwiceAndTheDestructorCheck) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  {
    FisheyeGpuDewarp never(20, 10, 100, 50, 20, 10);
    EXPECT_FALSE(never.IsInited());
  }
  FisheyeGpuDewarp dewarp(20, 10, 100, 50, 20, 10);
  ASSERT_TRUE(dewarp.Init(ctx, 0));
  EXPECT_NE(dewarp.Label(), Oryol::ResourceLabels::Invalid);
  ASSERT_NE(dewarp.WeightMap(0), nullptr);
  EXPECT_EQ(dewarp.WeightMap(0)->ColorFormat(), 16);
  EXPECT_EQ(dewarp.WeightMap(1)->Extra(), 2);
  EXPECT_EQ(reinterpret_cast<const float*>(dewarp.WeightMap(0)->Data().Data())[199], 0.0f);
  EXPECT_EQ(reinterpret_cast<const float*>(dewarp.WeightMap(1)->Data().Data())[199], 1.0f);
  EXPECT_TRUE(dewarp.Release());
  EXPECT_FALSE(dewarp.IsInited());
  EXPECT_EQ(dewarp.Label(), Oryol::ResourceLabels::Invalid);
  EXPECT_TRUE(dewarp.Release());
  EXPECT_DEATH(
      {
        FisheyeGpuDewarp leaked(20, 10, 100, 50, 20, 10);
        leaked.Init(ctx, 0);
      },
      "!inited_");
  EXPECT_EQ(glError(), 0u);
}

}  // namespace
}  // namespace orxrender_test
