/*
 * Checks the converters that rewrite a lens offset text for a numbered mode. For the built-in
 * converter, texts from the offset builder are converted, parsed back and compared with circles
 * computed by hand; a second check draws the lens masks of both texts and compares pixels. The
 * command converter is run against a small echo program whose path the build passes in as a macro,
 * so its answer shows exactly which arguments arrived. Errors take three forms here: text copied
 * unchanged, empty text, or an exception.
 */
#include "Source/OffsetConverter.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "LensOffset/LensOffset.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/offset_builder.h"

namespace {

using orxrender::BasicOffsetConverter;
using orxrender_test::DualOffset;
using orxrender_test::SingleOffset;

struct Lens {
  float cx, cy, r;
  int w, h;
};

std::vector<Lens> Lenses(const std::string& text) {
  cor::LensOffset o;
  EXPECT_EQ(o.SetOffset(text), 0) << text;
  int n = 0;
  o.GetLensCount(n);
  std::vector<Lens> lenses(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Lens& l = lenses[static_cast<size_t>(i)];
    o.GetCenterAndRadiusOfLens(l.cx, l.cy, l.r, i);
    o.GetImageSizeOfLens(l.w, l.h, i);
  }
  return lenses;
}

// A mode without a table entry returns its input before the text matters, so even text that is no
// offset comes back as it was.
TEST(BasicOffsetConverter, ModesOutsideTheTableCopy) {
  BasicOffsetConverter* converter = BasicOffsetConverter::Default();
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(converter, BasicOffsetConverter::Default());
  for (const std::string& offset : {DualOffset(19, 3040), std::string("not an offset"), std::string()}) {
    for (int mode : {3, -1, 12, 23}) EXPECT_EQ(converter->Convert(offset, mode), offset);
  }
}

TEST(BasicOffsetConverter, SensorModesMoveTheCircles) {
  struct Case {
    int mode;
    int h0;
    float g;
    float shift[2][2];  // (x, y) of lens 0 and 1
    int width, height;
  };
  // Shifts are in whole-picture pixels after scaling by g. In mode 10 each 3040 half loses 80 on
  // every side and becomes 2880. Lens 1's half then starts at 2880 instead of 3040, so its x shift
  // is 80 + 160 = 240.
  const Case cases[] = {
      {10, 3040, 1.0f, {{80, 80}, {240, 80}}, 5760, 2880},
      {8, 1520, 1.0f, {{8, 8}, {24, 8}}, 3008, 1504},
      {8, 760, 2.0f, {{8, 8}, {24, 8}}, 3008, 1504},
      {0, 3456, 1.0f, {{0, 1579}, {1728, 1579}}, 3456, 3456},
      {22, 1520, 2.0f, {{160, 160}, {480, 160}}, 5440, 2720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string offset = DualOffset(41, c.h0, 1);
    const std::string converted = BasicOffsetConverter::Default()->Convert(offset, c.mode);
    const std::vector<Lens> before = Lenses(offset);
    const std::vector<Lens> after = Lenses(converted);
    ASSERT_EQ(after.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(after[i].cx, c.g * before[i].cx - c.shift[i][0], 2e-3);
      EXPECT_NEAR(after[i].cy, c.g * before[i].cy - c.shift[i][1], 2e-3);
      EXPECT_NEAR(after[i].r, c.g * before[i].r, 2e-3);
      EXPECT_EQ(after[i].w, c.width);
      EXPECT_EQ(after[i].h, c.height);
    }
    // The final token is cameraType × 256 + lensType, here 1 × 256 + 41 = 297, and must survive
    // the conversion.
    const std::string tail = "_" + std::to_string(c.width) + "_" + std::to_string(c.height) + "_297";
    EXPECT_EQ(converted.substr(converted.size() - tail.size()), tail);
  }

  // One lens: only the first image model, picture width 1 × 2880.
  const std::string one = SingleOffset(34, 3040, 3040);
  const std::vector<Lens> after = Lenses(BasicOffsetConverter::Default()->Convert(one, 10));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].w, 2880);
  EXPECT_NEAR(after[0].cx, Lenses(one)[0].cx - 80, 2e-3);
}

// Mode 10 is in the table, so here the text has to parse. A well-formed text can be refused as
// well, as the one with lens type 37 shows.
TEST(BasicOffsetConverter, InvalidOffsetGivesEmptyText) {
  orxrender_test::LogLines capture;
  for (const char* offset : {"", "2_1", "garbage"}) {
    EXPECT_EQ(BasicOffsetConverter::Default()->Convert(offset, 10), "") << offset;
  }
  EXPECT_EQ(BasicOffsetConverter::Default()->Convert(DualOffset(37, 3040), 10), "");
  capture.Take();
}

// The converted circles are the old ones carried by the window of each lens:
// scale g, then the crop shift, in each lens's half of the picture.
TEST(BasicOffsetConverter, LensMasksFollowTheWarp) {
  for (const auto& [mode, h0] : {std::pair{10, 3040}, std::pair{8, 760}, std::pair{22, 1520}}) {
    SCOPED_TRACE(mode);
    // A radius of 0.42 keeps the whole circle inside each crop. In mode 22 the scaled radius is
    // 1276.8 against a half-width of 1360; the builder's default of 0.46 would give 1398.4 and be
    // cut off.
    const std::string offset = DualOffset(41, h0, 1, 0.42f * static_cast<float>(h0));
    const std::string converted = BasicOffsetConverter::Default()->Convert(offset, mode);
    cor::LensOffset before, after;
    // Success codes differ within this class: SetOffset answers 0, MakeLensMask answers 1.
    ASSERT_EQ(before.SetOffset(offset), 0);
    ASSERT_EQ(after.SetOffset(converted), 0);
    cv::Mat oldMask, newMask;
    ASSERT_EQ(before.MakeLensMask(oldMask), 1);
    ASSERT_EQ(after.MakeLensMask(newMask), 1);
    const int w = newMask.cols / 2;
    const int h = newMask.rows;
    const double g = static_cast<double>(mode == 8 ? 1520 : 3040) / h0;
    // The crop is measured inside one lens's half after scaling, so both lenses share it, unlike
    // the whole-picture shifts of the test above.
    const double cropX = mode == 10 ? 80 : mode == 8 ? 8 : 160;
    const double cropY = cropX;
    for (int lens = 0; lens < 2; ++lens) {
      const cv::Mat oldHalf = oldMask(cv::Rect(lens * h0, 0, h0, h0));
      const cv::Mat warp = (cv::Mat_<double>(2, 3) << g, 0, -cropX, 0, g, -cropY);
      cv::Mat expected;
      // Nearest-neighbour sampling keeps blended grey values off the circle's edge, where they
      // would count as differences.
      cv::warpAffine(oldHalf, expected, warp, cv::Size(w, h), cv::INTER_NEAREST, cv::BORDER_CONSTANT, 0);
      const cv::Mat got = newMask(cv::Rect(lens * w, 0, w, h));
      cv::Mat diff;
      cv::absdiff(got, expected, diff);
      const double area = cv::countNonZero(got);
      ASSERT_GT(area, 0);
      // Only pixels on the circle's edge may differ.
      EXPECT_LT(cv::countNonZero(diff), 0.01 * area) << "lens " << lens;
    }
  }
}

#ifndef OFFSET_ECHO_PROGRAM
#error "the echo program's path is given by the build"
#endif

// The echo program exits with 2 unless it gets exactly two arguments, so a text split at blanks or
// run by a shell would not come back. Leading blanks belong to the offset and stay; the trailing
// ones the program adds are removed.
TEST(CmdOffsetConverter, PassesArgumentsLiterallyAndTrims) {
  orxrender::CmdOffsetConverter converter(OFFSET_ECHO_PROGRAM);
  for (const std::string& offset :
       {std::string("2_1.000_3"), std::string("a b \"c\" 'd'"), std::string("x; rm -rf nothing"),
        std::string("$(echo hi) `id` $HOME"), std::string("  lead")}) {
    EXPECT_EQ(converter.Convert(offset, -1), offset + "|-1");
    EXPECT_EQ(converter.Convert(offset, 10), offset + "|10");
  }
}

// In both modes the program has already written a complete answer, which must still be dropped
// because of how it ended, with one error line each.
TEST(CmdOffsetConverter, FailuresGiveNoOffset) {
  orxrender::CmdOffsetConverter converter(OFFSET_ECHO_PROGRAM);
  for (int mode : {77, 78}) {
    orxrender_test::LogLines capture;
    EXPECT_EQ(converter.Convert("2_1", mode), "") << mode;
    EXPECT_EQ(orxrender_test::Only(capture.Take(), 'E').size(), 1u) << mode;
  }
  // A program that cannot be started raises an exception, whereas one that runs and fails gives
  // empty text.
  orxrender::CmdOffsetConverter missing("/nonexistent/offset-program");
  try {
    missing.Convert("2_1", 1);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "popen() failed!");
  }
}

}  // namespace
