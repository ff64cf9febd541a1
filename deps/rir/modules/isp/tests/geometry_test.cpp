/*
 * Checks image turns by orientation code, the split and merge of Bayer planes and of pixel phases,
 * and the Bayer resize, against references built from OpenCV or from a picture whose colours are
 * known. The turn tests rest on expectedTurn, which gives the reference picture for a code, and on
 * same, which demands equal size, type and pixels. The Bayer tests sample a colour picture with
 * each pattern in testing_raw::kPatterns, so a shifted pattern shows up as wrong colours. Refusal
 * tests check the status code and, where an output is prefilled, that it keeps its value.
 */
#include <gtest/gtest.h>

#include <string>

#include <opencv2/imgproc.hpp>

#include "isp/demosaic.h"
#include "isp/geometry.h"
#include "raw_fixtures.h"

namespace rir::isp {
namespace {

// Size and type are compared first because cv::norm throws when they differ; the short circuit
// turns a mismatch into a plain false.
bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Unequal sides make a quarter turn change the shape, and random content keeps a flip from looking
// like the original.
cv::Mat asymmetric(int type) {
  cv::Mat m(3, 5, type);
  cv::randu(m, 0, CV_MAT_DEPTH(type) == CV_8U ? 255 : 65535);
  return m;
}

// The composition of OpenCV's rotations and flips that each code stands for.
cv::Mat expectedTurn(const cv::Mat& in, int code) {
  // The copy is the answer for code 0 and for codes outside 1..7, which fall to the default
  // branch.
  cv::Mat out = in.clone();
  switch (code) {
    case 1: cv::rotate(in, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case 2: cv::rotate(in, out, cv::ROTATE_180); break;
    case 3: cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE); break;
    case 4: cv::flip(in, out, 0); break;
    // A counterclockwise turn followed by a flip of the rows is the transpose: the pixel at row 0,
    // column 4 ends at row 4, column 0. Code 7 mirrors about the other diagonal.
    case 5: cv::rotate(in, out, cv::ROTATE_90_COUNTERCLOCKWISE); cv::flip(out, out, 0); break;
    case 6: cv::flip(in, out, 1); break;
    case 7: cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE); cv::flip(out, out, 0); break;
    default: break;
  }
  return out;
}

TEST(IspRotateToNormal, EveryCodeMatchesOpenCv) {
  struct Case {
    int code;
    bool tested;   // no "not tested" warning
    bool unknown;  // "unknown orientation code"
  };
  // Code 8 must log both phrases and code 9 only the "not tested" one. Both still return 0 and
  // leave the picture as it was.
  const Case cases[] = {{0, true, false}, {1, false, false}, {2, true, false},
                        {3, false, false}, {4, false, false}, {5, false, false},
                        {6, false, false}, {7, false, false}, {8, false, true},
                        {9, false, false}};
  for (int type : {CV_8UC3, CV_16UC3}) {
    const cv::Mat in = asymmetric(type);
    for (const Case& c : cases) {
      SCOPED_TRACE("code " + std::to_string(c.code) + " type " + std::to_string(type));
      cv::Mat img = in.clone();
      // Both streams are captured before the call and joined afterwards, so the check holds
      // whichever one the logger writes to.
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const Status st = RotateToNormal(img, c.code);
      const std::string log = testing::internal::GetCapturedStdout() +
                              testing::internal::GetCapturedStderr();
      EXPECT_EQ(st.code, 0);
      EXPECT_TRUE(same(img, expectedTurn(in, c.code)));
      EXPECT_EQ(log.find("not tested orientation code") == std::string::npos, c.tested);
      EXPECT_EQ(log.find("unknown orientation code") != std::string::npos, c.unknown);
    }
  }
}

// A composed code does what OpenCV's turns of its two codes do one after
// the other; the clockwise angles are OpenCV's clockwise rotations.
TEST(IspRotateToNormal, ComposedCodesAreTheirTwoTurnsInOrder) {
  const cv::Mat in = asymmetric(CV_8UC3);
  for (int first = 0; first < 8; ++first)
    for (int then = 0; then < 8; ++then) {
      SCOPED_TRACE("codes " + std::to_string(first) + " then " + std::to_string(then));
      // The order of the arguments matters: 1 then 4 is a counterclockwise turn with its rows
      // flipped, code 5, while 4 then 1 gives code 7. Comparing pictures avoids a second table of
      // codes here.
      EXPECT_TRUE(same(expectedTurn(in, ComposeTurnCodes(first, then)), expectedTurn(expectedTurn(in, first), then)));
    }
  // An operand outside 0..7, on either side, makes the result 8, the code for no valid turn.
  EXPECT_EQ(ComposeTurnCodes(8, 0), 8);
  EXPECT_EQ(ComposeTurnCodes(0, -1), 8);
  cv::Mat turned;
  cv::rotate(in, turned, cv::ROTATE_90_CLOCKWISE);
  // Angles count modulo 360, so -270 and 450 are both 90. An angle that is not a multiple of 90,
  // such as 45 below, gives 8.
  for (int degrees : {90, -270, 450}) EXPECT_TRUE(same(expectedTurn(in, TurnCodeOfClockwiseDegrees(degrees)), turned));
  cv::rotate(in, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
  for (int degrees : {270, -90}) EXPECT_TRUE(same(expectedTurn(in, TurnCodeOfClockwiseDegrees(degrees)), turned));
  cv::rotate(in, turned, cv::ROTATE_180);
  EXPECT_TRUE(same(expectedTurn(in, TurnCodeOfClockwiseDegrees(180)), turned));
  for (int degrees : {0, 360, -720}) EXPECT_EQ(TurnCodeOfClockwiseDegrees(degrees), 0);
  EXPECT_EQ(TurnCodeOfClockwiseDegrees(45), 8);
}

// The code found from where a turned picture's rightward and downward
// neighbours come from in its input (OpenCV's turns of each code) is the
// code; steps of no turn give 8.
TEST(IspRotateToNormal, TheCodeOfAStepPairIsTheTurnThatMakesIt) {
  cv::Mat in(3, 5, CV_32SC1);
  // Each pixel stores its own index, row * 5 + column, so a value found after a turn tells where
  // it came from: 7 is column 2, row 1.
  for (int i = 0; i < in.rows * in.cols; ++i) in.at<int32_t>(i / in.cols, i % in.cols) = i;
  const auto placeOf = [&](int32_t value) { return cv::Point(value % in.cols, value / in.cols); };
  for (int code = 0; code < 8; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const cv::Mat out = expectedTurn(in, code);
    // Row 1, column 1 has a right and a lower neighbour in both the 3 x 5 and the 5 x 3 result.
    // For code 1 the three values are 8, 13 and 7, so a step right comes from one row down and a
    // step down from one column left.
    const cv::Point at = placeOf(out.at<int32_t>(1, 1));
    EXPECT_EQ(TurnCodeOfAxes(placeOf(out.at<int32_t>(1, 2)) - at, placeOf(out.at<int32_t>(2, 1)) - at), code);
  }
  // Parallel steps span no picture, and steps of two pixels are not unit steps, so neither pair is
  // a turn.
  EXPECT_EQ(TurnCodeOfAxes({1, 0}, {1, 0}), 8);
  EXPECT_EQ(TurnCodeOfAxes({2, 0}, {0, 2}), 8);
}

TEST(IspRotateToNormal, QuarterTurnsReadColumns) {
  cv::Mat in = (cv::Mat_<uint8_t>(4, 2) << 1, 2, 3, 4, 5, 6, 7, 8);
  cv::Mat ccw = in.clone(), cw = in.clone();
  RotateToNormal(ccw, 1);
  RotateToNormal(cw, 3);
  ASSERT_EQ(ccw.size(), cv::Size(4, 2));
  // Counterclockwise, the right column read downwards becomes the top row; clockwise, it is the
  // left column read upwards.
  EXPECT_TRUE(same(ccw.row(0), (cv::Mat_<uint8_t>(1, 4) << 2, 4, 6, 8)));
  EXPECT_TRUE(same(cw.row(0), (cv::Mat_<uint8_t>(1, 4) << 7, 5, 3, 1)));
  DngImageParams params;
  params.orientation = 2;
  cv::Mat half = in.clone();
  EXPECT_EQ(RotateToNormal(half, params).code, 0);
  EXPECT_TRUE(same(half, expectedTurn(in, 2)));
}

TEST(IspRotateToNormal, RefusesEmptyAndDeviceArrays) {
  cv::Mat empty;
  EXPECT_EQ(RotateToNormal(empty, 1).code, -10);
  EXPECT_TRUE(empty.empty());
  cv::UMat dev(4, 4, CV_8UC3, cv::Scalar::all(3));
  EXPECT_EQ(RotateToNormal(dev, 1).code, -3);
  EXPECT_EQ(dev.size(), cv::Size(4, 4));
}

TEST(IspRawPlanes, SplitThenMergeIsIdentity) {
  for (const testing_raw::Pattern& p : testing_raw::kPatterns) {
    cv::Mat bgr(10, 14, CV_16UC3);
    cv::randu(bgr, 0, 65535);
    const cv::Mat raw = testing_raw::sampleBayer(bgr, p);
    std::vector<cv::Mat> planes;
    ASSERT_EQ(SplitRawPlanes(raw, planes).code, 0);
    ASSERT_EQ(planes.size(), 4u);
    // Each plane holds one colour of the pattern.
    for (int i = 0; i < 4; ++i) {
      // Plane i starts at row i / 2, column i % 2 of each 2 x 2 block. The pattern numbers red as
      // 0 while the picture is stored blue first, hence the index 2 - colour below.
      const int colour = p.block[i / 2][i % 2];
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
          ASSERT_EQ(planes[i].at<uint16_t>(y, x),
                    bgr.at<cv::Vec3w>(2 * y + i / 2, 2 * x + i % 2)[2 - colour]);
        }
      }
    }
    cv::Mat back;
    ASSERT_EQ(MergeRawPlanes(planes, back).code, 0);
    EXPECT_TRUE(same(back, raw));
  }
  cv::Mat odd(5, 5, CV_16UC1);
  cv::randu(odd, 0, 65535);
  std::vector<cv::Mat> planes;
  SplitRawPlanes(odd, planes);
  cv::Mat back;
  MergeRawPlanes(planes, back);
  // A 5 x 5 input gives 2 x 2 planes, so the merge returns 4 x 4 and the last row and column are
  // gone.
  EXPECT_TRUE(same(back, odd(cv::Rect(0, 0, 4, 4)).clone()));
}

TEST(IspRawPlanes, RefusesWrongInputs) {
  std::vector<cv::Mat> planes;
  EXPECT_EQ(SplitRawPlanes(cv::Mat(4, 4, CV_8UC1), planes).code, -10);
  // The third plane is one column wider than the rest, which is enough to refuse the merge.
  planes = {cv::Mat(2, 2, CV_16UC1), cv::Mat(2, 2, CV_16UC1), cv::Mat(2, 3, CV_16UC1),
            cv::Mat(2, 2, CV_16UC1)};
  cv::Mat out(1, 1, CV_16UC1, cv::Scalar(7));
  EXPECT_EQ(MergeRawPlanes(planes, out).code, -10);
  EXPECT_EQ(out.at<uint16_t>(0, 0), 7);
}

TEST(IspPhases, SplitThenMergeIsIdentity) {
  const int steps[][2] = {{1, 1}, {2, 2}, {3, 2}, {2, 3}, {3, 5}};
  for (int ch : {1, 3}) {
    cv::Mat src(31, 23, CV_8UC(ch));
    cv::randu(src, 0, 256);
    for (const auto& s : steps) {
      const int a = s[0], b = s[1];
      SCOPED_TRACE(std::to_string(a) + "x" + std::to_string(b));
      std::vector<cv::Mat> ph;
      SplitPhases(src, a, b, ph);
      ASSERT_EQ(ph.size(), size_t(a * b));
      ASSERT_EQ(ph[0].size(), cv::Size(23 / a, 31 / b));
      for (int j = 0; j < b; ++j) {
        for (int k = 0; k < a; ++k) {
          for (int y = 0; y < ph[0].rows; ++y) {
            // Phase k + j * a holds the pixels at column offset k and row offset j. Steps of 3 and
            // 5 on the 23 x 31 image give 15 phases of 7 x 6 pixels, covering 21 x 30.
            const uint8_t* d = ph[k + j * a].ptr<uint8_t>(y);
            const uint8_t* r = src.ptr<uint8_t>(y * b + j);
            for (int x = 0; x < ph[0].cols; ++x) {
              for (int l = 0; l < ch; ++l) ASSERT_EQ(d[x * ch + l], r[(x * a + k) * ch + l]);
            }
          }
        }
      }
      // Starting from zeros lets the last check tell untouched pixels from written ones.
      cv::Mat dst(src.size(), src.type(), cv::Scalar::all(0));
      MergePhases(dst, a, b, ph, 0);
      const cv::Rect covered(0, 0, (23 / a) * a, (31 / b) * b);
      EXPECT_TRUE(same(dst(covered).clone(), src(covered).clone()));
      // Rows and columns past the last full group are left alone.
      cv::Mat outside = dst.clone();
      outside(covered).setTo(cv::Scalar::all(0));
      EXPECT_EQ(cv::countNonZero(outside.reshape(1)), 0);
    }
  }
}

TEST(IspPhases, MergeThreshold) {
  cv::Mat dst(2, 2, CV_8UC1, cv::Scalar(100));
  std::vector<cv::Mat> ph = {(cv::Mat_<uint8_t>(1, 1) << 108), (cv::Mat_<uint8_t>(1, 1) << 111),
                             (cv::Mat_<uint8_t>(1, 1) << 90), (cv::Mat_<uint8_t>(1, 1) << 89)};
  MergePhases(dst, 2, 2, ph, 10);
  // A pixel is replaced only when it differs by more than the threshold: 108 and 90 are 8 and 10
  // away from 100 and are dropped, 111 and 89 are 11 away and are written.
  EXPECT_TRUE(same(dst, (cv::Mat_<uint8_t>(2, 2) << 100, 111, 100, 89)));
  MergePhases(dst, 2, 2, ph, 0);
  EXPECT_TRUE(same(dst, (cv::Mat_<uint8_t>(2, 2) << 108, 111, 90, 89)));
  // Sub-images that do not fit leave the destination alone.
  cv::Mat small(1, 1, CV_8UC1, cv::Scalar(5));
  MergePhases(small, 2, 2, ph, 0);
  EXPECT_EQ(small.at<uint8_t>(0, 0), 5);
  std::vector<cv::Mat> none;
  SplitPhases(dst, 0, 2, none);
  EXPECT_TRUE(none.empty());
}

// A smooth colour scene.
cv::Mat smoothScene(cv::Size size) {
  // The three ramps stay between 8000 and 38000, so nothing clips, and they have no edges that
  // would add demosaicing error to the comparison.
  cv::Mat bgr(size, CV_16UC3);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const double u = double(x) / size.width, v = double(y) / size.height;
      bgr.at<cv::Vec3w>(y, x) = cv::Vec3w(cv::saturate_cast<uint16_t>(8000 + 30000 * u),
                                          cv::saturate_cast<uint16_t>(12000 + 20000 * v),
                                          cv::saturate_cast<uint16_t>(30000 - 15000 * u * v));
    }
  }
  return bgr;
}

TEST(IspRawResize, KeepsThePattern) {
  const cv::Size in(400, 300), target(201, 151);
  const cv::Mat scene = smoothScene(in);
  for (const testing_raw::Pattern& p : testing_raw::kPatterns) {
    SCOPED_TRACE(p.rawType);
    const cv::Mat raw = testing_raw::sampleBayer(scene, p);
    cv::Mat small;
    ASSERT_EQ(RawResize(raw, small, target).code, 0);
    ASSERT_EQ(small.size(), cv::Size(200, 150));  // odd targets lose a row and a column
    ASSERT_EQ(small.type(), CV_16UC1);
    cv::Mat demosaiced, expected;
    // Demosaicing with the input's own pattern code is the real test: a resize that shifted the
    // pattern by a pixel would swap colours and ruin the PSNR.
    cv::cvtColor(small, demosaiced, p.opencvCode);
    cv::resize(scene, expected, small.size(), 0, 0, cv::INTER_AREA);
    const cv::Rect inner(4, 4, 192, 142);
    const double psnr = cv::PSNR(demosaiced(inner), expected(inner), 65535.0);
    // 45 dB against a peak of 65535 allows a root mean square error of about 370 levels.
    EXPECT_GT(psnr, 45.0);
  }
}

TEST(IspRawResize, InPlaceAndRefusals) {
  cv::Mat raw = testing_raw::sampleBayer(smoothScene({64, 48}), testing_raw::kPatterns[1]);
  const cv::Mat copy = raw.clone();
  cv::Mat out;
  // The separate output is made from the copy, since the next call overwrites raw with its own
  // smaller result.
  ASSERT_EQ(RawResize(copy, out, {32, 24}).code, 0);
  ASSERT_EQ(RawResize(raw, raw, {32, 24}).code, 0);
  EXPECT_TRUE(same(raw, out));

  cv::Mat untouched(2, 2, CV_16UC1, cv::Scalar(9));
  EXPECT_EQ(RawResize(cv::Mat(8, 8, CV_16UC3), untouched, {4, 4}).code, -10);
  EXPECT_EQ(RawResize(cv::Mat(), untouched, {4, 4}).code, -10);
  // A target one pixel wide cannot hold a 2 x 2 block of the pattern.
  EXPECT_EQ(RawResize(copy, untouched, {1, 4}).code, -10);
  EXPECT_EQ(untouched.at<uint16_t>(0, 0), 9);
  cv::UMat dev(8, 8, CV_16UC1);
  EXPECT_EQ(RawResize(dev, untouched, {4, 4}).code, -3);
  EXPECT_EQ(geometry::RawResizeCPU(cv::Mat(8, 8, CV_8UC1), untouched, {4, 4}).code, -10);
}

}  // namespace
}  // namespace rir::isp
