// The planar forward warp (Y, U, V planes or Y and interleaved UV) and the
// panorama interpolation's refusals of inputs it cannot work on.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "frame_fixtures.h"
#include "frame_interp/frame_interp.h"

namespace {

// The planes of a BGR picture in I420: Y, U, V.
std::vector<cv::Mat> I420(const cv::Mat& bgr) {
  cv::Mat yuv;
  cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV_I420);
  const int h = bgr.rows;
  // I420 packs two chroma rows into each full-width row, so h / 4 rows of width w become h / 2
  // rows of w / 2. For 240 x 320, rows 240 to 299 hold U and turn into 120 x 160; V follows in
  // rows 300 to 359. The height must divide by 4, or the quarter splits a row pair. Each clone
  // gives the plane its own memory, independent of yuv.
  return {yuv.rowRange(0, h).clone(), yuv.rowRange(h, h + h / 4).reshape(1, h / 2).clone(),
          yuv.rowRange(h + h / 4, h + h / 2).reshape(1, h / 2).clone()};
}

// The same frame as NV12 planes: Y and interleaved UV (two channels).
std::vector<cv::Mat> Nv12(const std::vector<cv::Mat>& i420) {
  cv::Mat uv;
  cv::merge(std::vector<cv::Mat>{i420[1], i420[2]}, uv);
  return {i420[0], uv};
}

// Without WARP_INVERSE_MAP the matrix maps source to destination, so a positive dx moves the
// content right and output column x reads source column x - dx. Fractional shifts are interpolated
// linearly. The uncovered edge is filled by reflection, which is not real motion, so comparisons
// have to leave out a margin.
cv::Mat Shifted(const cv::Mat& img, double dx) {
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, 0);
  cv::Mat out;
  cv::warpAffine(img, out, m, img.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
  return out;
}

// Only the first channel's mean is returned, so the callers pass single-channel planes. The margin
// is cut from all four sides and must stay below half of either dimension.
double MeanDifference(const cv::Mat& a, const cv::Mat& b, int margin) {
  const cv::Rect inner(margin, margin, a.cols - 2 * margin, a.rows - 2 * margin);
  cv::Mat d;
  cv::absdiff(a(inner), b(inner), d);
  return cv::mean(d)[0];
}

TEST(PlanarInterpolation, IdenticalFramesAndATranslation) {
  const cv::Mat bgr = rir::test::smoothTexture(240, 320, 5, 3.0);
  const std::vector<cv::Mat> p0 = I420(bgr);
  rir::FrameInterp fi;
  std::vector<cv::Mat> out;
  // The result is one flat list, frame after frame with Y, U, V in turn: plane k of frame i sits
  // at 3 * i + k, so three frames give nine planes.
  fi.frameInterpolationPlanar(p0, p0, 1.0f, 3, out, 2);
  ASSERT_EQ(out.size(), 9u);
  for (int i = 0; i < 3; i++) {
    for (int k = 0; k < 3; k++) EXPECT_EQ(cv::norm(out[size_t(3 * i + k)], p0[size_t(k)], cv::NORM_INF), 0.0);
  }
  // The texture moved by 8 pixels: Y moves by t * 8, U and V by t * 4.
  const double d = 8.0;
  const std::vector<cv::Mat> p1 = I420(Shifted(bgr, d));
  for (int n : {1, 3}) {
    fi.frameInterpolationPlanar(p0, p1, 1.0f, n, out, 2);
    // out still held planes from the previous call. An exact count of 3 * n shows that the list is
    // replaced, not appended to.
    ASSERT_EQ(out.size(), size_t(3 * n));
    for (int i = 1; i <= n; i++) {
      const double t = double(i) / (n + 1);  // n = 1: t = 0.5
      // The truth is shifted as BGR and then converted, so its chroma is subsampled the same way
      // as the inputs. For n = 3 the luma shifts are 2, 4 and 6 pixels.
      const std::vector<cv::Mat> truth = I420(Shifted(bgr, t * d));
      EXPECT_LT(MeanDifference(out[size_t(3 * (i - 1))], truth[0], 24), 3.0) << n << " " << i;
      // A margin of 12 in the half-size chroma covers the same picture area as 24 in Y.
      EXPECT_LT(MeanDifference(out[size_t(3 * (i - 1) + 1)], truth[1], 12), 2.0) << n << " " << i;
      EXPECT_LT(MeanDifference(out[size_t(3 * (i - 1) + 2)], truth[2], 12), 2.0) << n << " " << i;
      // Against not moving at all, the shift is clearly seen.
      EXPECT_GT(MeanDifference(p0[0], truth[0], 24), 2 * MeanDifference(out[size_t(3 * (i - 1))], truth[0], 24));
    }
  }
  // Half scale for the flow.
  fi.frameInterpolationPlanar(p0, p1, 0.5f, 1, out, 2);
  ASSERT_EQ(out.size(), 3u);
  // One frame lies halfway, so the expected shift is 4 pixels. The limit is 4.0 here, against 3.0
  // with the flow at full scale.
  EXPECT_LT(MeanDifference(out[0], I420(Shifted(bgr, d / 2))[0], 24), 4.0);
}

TEST(PlanarInterpolation, InterleavedChromaGivesTheSamePlanes) {
  const cv::Mat bgr = rir::test::smoothTexture(240, 320, 7, 3.0);
  const std::vector<cv::Mat> a0 = I420(bgr), a1 = I420(Shifted(bgr, 6));
  // Two objects keep any state of the first run out of the second, so equal planes come from the
  // inputs alone.
  rir::FrameInterp planar, interleaved;
  std::vector<cv::Mat> out2, out3;
  planar.frameInterpolationPlanar(a0, a1, 1.0f, 2, out2, 2);
  interleaved.frameInterpolationPlanar(Nv12(a0), Nv12(a1), 1.0f, 2, out3, 3);
  ASSERT_EQ(out2.size(), 6u);
  ASSERT_EQ(out3.size(), 4u);
  for (int i = 0; i < 2; i++) {
    // Type 3 returns two planes per frame and type 2 three, hence the different strides: frame 1
    // has its Y at index 2 here and at index 3 there. The planes must match exactly, with no
    // tolerance.
    EXPECT_EQ(cv::norm(out3[size_t(2 * i)], out2[size_t(3 * i)], cv::NORM_INF), 0.0);
    std::vector<cv::Mat> uv;
    cv::split(out3[size_t(2 * i + 1)], uv);
    EXPECT_EQ(cv::norm(uv[0], out2[size_t(3 * i + 1)], cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(uv[1], out2[size_t(3 * i + 2)], cv::NORM_INF), 0.0);
  }
  // NV12's UV as one plane of Y's width comes back in that layout.
  std::vector<cv::Mat> flat0 = Nv12(a0), flat1 = Nv12(a1);
  // Keeping the row count while going to one channel turns 120 x 160 pairs into 120 x 320 bytes.
  // Only the header changes; U and V stay interleaved in the same memory.
  flat0[1] = flat0[1].reshape(1, flat0[1].rows);
  flat1[1] = flat1[1].reshape(1, flat1[1].rows);
  std::vector<cv::Mat> out4;
  interleaved.frameInterpolationPlanar(flat0, flat1, 1.0f, 2, out4, 3);
  ASSERT_EQ(out4.size(), 4u);
  EXPECT_EQ(out4[1].type(), CV_8UC1);
  EXPECT_EQ(cv::norm(out4[1], out3[1].reshape(1, out3[1].rows), cv::NORM_INF), 0.0);
}

TEST(PlanarInterpolation, PlanesThatDoNotFitAreRefused) {
  const std::vector<cv::Mat> good = I420(rir::test::smoothTexture(120, 160, 9));
  const cv::Mat y = good[0], u = good[1], v = good[2];
  struct Case {
    const char* name;
    std::vector<cv::Mat> planes;
    int type;
    // Whether the refusal must print something. The unsupported type 4 is expected to stay silent,
    // yet it too must leave the output alone.
    bool line;
  };
  const Case cases[] = {
      {"two planes for type 2", {y, u}, 2, true},
      {"chroma of full size", {y, y, y}, 2, true},
      {"three-channel Y", {cv::Mat(120, 160, CV_8UC3), u, v}, 2, true},
      {"three planes for type 3", {y, u, v}, 3, true},
      {"empty", {}, 2, true},
      {"another type", {y, u, v}, 4, false},
  };
  for (const Case& c : cases) {
    rir::FrameInterp fi;
    // The old contents serve as a marker. A successful type 3 call for one frame would also return
    // two planes, so the size alone could not reveal a write; the pixel value 7 does.
    std::vector<cv::Mat> out(2, cv::Mat(3, 3, CV_8UC1, cv::Scalar(7)));
    testing::internal::CaptureStdout();
    fi.frameInterpolationPlanar(c.planes, c.planes, 1.0f, 1, out, c.type);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(!printed.empty(), c.line) << c.name;
    ASSERT_EQ(out.size(), 2u) << c.name;
    EXPECT_EQ(out[0].at<uchar>(1, 1), 7) << c.name;
  }
  // Frames of different sizes.
  const std::vector<cv::Mat> other = I420(rir::test::smoothTexture(80, 160, 9));
  // Here the planes of each frame fit together, but the frames have 120 and 80 rows. The list
  // starts empty and must remain so.
  rir::FrameInterp fi;
  std::vector<cv::Mat> out;
  testing::internal::CaptureStdout();
  fi.frameInterpolationPlanar(good, other, 1.0f, 1, out, 2);
  EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
  EXPECT_TRUE(out.empty());
}

TEST(PanoramaInterpolation, InterleavedChromaEqualsPlanar) {
  const cv::Mat bgr0 = rir::test::smoothTexture(240, 480, 11, 3.0), bgr1 = Shifted(bgr0, 5);
  // Builds the single-channel picture of h * 3 / 2 rows that panoImageInterp takes, unlike the
  // plane lists used above.
  auto packed = [](const cv::Mat& bgr, bool nv12) {
    cv::Mat yuv;
    cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV_I420);
    if (!nv12) return yuv;
    // NV12 made from the I420 chroma by interleaving U and V.
    const int h = bgr.rows, w = bgr.cols;
    cv::Mat out(h * 3 / 2, w, CV_8UC1);
    yuv.rowRange(0, h).copyTo(out.rowRange(0, h));
    const cv::Mat u = yuv.rowRange(h, h + h / 4).reshape(1, h / 2), v = yuv.rowRange(h + h / 4, h * 3 / 2).reshape(1, h / 2);
    cv::Mat uv;
    cv::merge(std::vector<cv::Mat>{u, v}, uv);
    // As one channel, the merged chroma has h / 2 rows of w bytes, exactly the size and type of
    // the target rows. That match makes copyTo write into out instead of allocating a new matrix.
    uv.reshape(1, h / 2).copyTo(out.rowRange(h, h * 3 / 2));
    return out;
  };
  rir::FrameInterp a, b;
  std::vector<cv::Mat> outI420, outNv12;
  a.panoImageInterp(packed(bgr0, false), packed(bgr1, false), 1, outI420, 2);
  b.panoImageInterp(packed(bgr0, true), packed(bgr1, true), 1, outNv12, 3);
  ASSERT_EQ(outI420.size(), 1u);
  ASSERT_EQ(outNv12.size(), 1u);
  cv::Mat rgbI420, rgbNv12;
  // The two layouts order their chroma bytes differently, so the results are compared after
  // conversion to RGB, where they must be identical.
  cv::cvtColor(outI420[0], rgbI420, cv::COLOR_YUV2RGB_I420);
  cv::cvtColor(outNv12[0], rgbNv12, cv::COLOR_YUV2RGB_NV12);
  EXPECT_EQ(cv::norm(rgbI420, rgbNv12, cv::NORM_INF), 0.0);
}

TEST(PanoramaInterpolation, PanoramasOutsideTheLimitsAreRefused) {
  const cv::Mat good = rir::test::smoothTexture(120, 240, 13);
  struct Case {
    const char* name;
    cv::Mat a, b;
    int type;
  };
  // The size cases sit just below the limits: 99 columns against 100, and 39 rows against 40. For
  // I420 the limit concerns the picture height, not the matrix rows: 57 rows hold a picture of 57
  // * 2 / 3 = 38.
  const Case cases[] = {
      {"different sizes", good, rir::test::smoothTexture(100, 240, 13), 0},
      {"different types", good, cv::Mat(120, 240, CV_8UC4, cv::Scalar::all(9)), 0},
      {"narrower than the margin", rir::test::smoothTexture(60, 99, 13), rir::test::smoothTexture(60, 99, 14), 0},
      {"too short for the pole disks", rir::test::smoothTexture(39, 240, 13), rir::test::smoothTexture(39, 240, 14), 0},
      {"I420 too short", cv::Mat(57, 240, CV_8UC1, cv::Scalar(9)), cv::Mat(57, 240, CV_8UC1, cv::Scalar(9)), 2},
      {"empty", cv::Mat(), cv::Mat(), 4},
  };
  for (const Case& c : cases) {
    rir::FrameInterp fi;
    std::vector<cv::Mat> out(1, cv::Mat(2, 2, CV_8UC1, cv::Scalar(7)));
    testing::internal::CaptureStdout();
    // A refusal is reported by a printed line, not an exception. Two frames are requested while
    // out holds one, so a replaced list would also show in its size.
    EXPECT_NO_THROW(fi.panoImageInterp(c.a, c.b, 2, out, c.type)) << c.name;
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty()) << c.name;
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].at<uchar>(1, 1), 7) << c.name;
  }
  // The smallest that fits: 40 rows, 100 columns.
  rir::FrameInterp fi;
  std::vector<cv::Mat> out;
  // Both calls use seed 1, so the frames are identical; only acceptance and output size matter.
  // cv::Size takes the width first, hence 100, 40.
  fi.panoImageInterp(rir::test::smoothTexture(40, 100, 1), rir::test::smoothTexture(40, 100, 1), 1, out, 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), cv::Size(100, 40));
}

}  // namespace
