// The filters that drive an image-algorithm handle, on real GL, with steps
// of the test's own: an inversion of the downloaded pixels (alpha kept) and
// a plain copy. Frames are passes holding a picture, as the scene renderer
// hands them over; constant pictures keep results exact at any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <random>
#include <memory>

#include "Filters/ColorAdjustment/CartoonFilter.h"
#include "Filters/ColorAdjustment/ColorRestorationUnderWaterFilter.h"
#include "Filters/ColorAdjustment/HueliftFilter.h"
#include "Filters/FilterObject/FilterPrograms.h"
#include "Source/tests/log_lines.h"
#include "hdr_single_image/singleImageHdr.h"
#include "handle_frame_test.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

int32_t invert(const uint8_t* in, uint8_t* out, int width, int height) {
  for (size_t i = 0; i < size_t(width) * size_t(height) * 4; i++) out[i] = (i % 4 == 3) ? in[i] : uint8_t(255 - in[i]);
  return kStepOk;
}

int32_t copy(const uint8_t* in, uint8_t* out, int width, int height) {
  std::memcpy(out, in, size_t(width) * size_t(height) * 4);
  return kStepOk;
}

cv::Mat inverted(const cv::Mat& rgba) {
  cv::Mat out = rgba.clone();
  for (int y = 0; y < out.rows; y++) {
    for (int x = 0; x < out.cols; x++) {
      cv::Vec4b& p = out.at<cv::Vec4b>(y, x);
      for (int c = 0; c < 3; c++) p[c] = uint8_t(255 - p[c]);
    }
  }
  return out;
}

cv::Mat opaque(cv::Mat rgba) {
  for (int y = 0; y < rgba.rows; y++) {
    for (int x = 0; x < rgba.cols; x++) rgba.at<cv::Vec4b>(y, x)[3] = 255;
  }
  return rgba;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One filter kind of the handle filters, as the tests drive it.
struct Kind {
  const char* name;
  std::function<std::unique_ptr<FilterObject>(FrameStep)> make;
  bool processesOdd;
  bool opaque;
  // Its handle is initialised for every size, also those it does not
  // process (and then has no result to draw).
  bool initsAnySize;
};

std::vector<Kind> kinds() {
  return {
      {"Huelift",
       [](FrameStep step) {
         auto f = std::make_unique<HueliftFilter>();
         f->SetMode(2);
         f->Handle().SetEnhanceStep(std::move(step));
         return f;
       },
       false, false, false},
      {"Underwater",
       [](FrameStep step) {
         auto f = std::make_unique<ColorRestorationUnderWaterFilter>();
         f->Handle().SetStep(std::move(step));
         return f;
       },
       true, false, true},
      {"Cartoon",
       [](FrameStep step) {
         auto f = std::make_unique<CartoonFilter>();
         f->Handle().SetStep(std::move(step));
         return f;
       },
       false, true, false},
  };
}

using HandleFilterTest = HandleFrameTest;

TEST_F(HandleFilterTest, AFullHdFrameComesOutProcessedInTheSameFrame) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    const auto filter = kind.make(invert);
    for (unsigned seed : {1u, 2u}) {
      const cv::Mat picture = RampAndNoise(1920, 1080, seed);
      const cv::Mat expected = kind.opaque ? opaque(inverted(picture)) : inverted(picture);
      EXPECT_EQ(MaxLevelDifference(Frame(*filter, picture), expected, true), 0.0) << seed;
    }
  }
}

TEST_F(HandleFilterTest, SizeRulesDecideWhichFramesAreProcessed) {
  const cv::Vec4b first{200, 100, 50, 180};
  const cv::Vec4b second{20, 60, 240, 180};
  const cv::Vec4b invFirst{55, 155, 205, 180};
  const cv::Vec4b invSecond{235, 195, 15, 180};
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    {
      // An odd width after a processed frame: the previous result, or this
      // frame processed where odd sizes are allowed.
      const auto filter = kind.make(invert);
      Frame(*filter, Constant(1920, 1080, first));
      LogLines log;
      const cv::Mat out = Frame(*filter, Constant(1921, 1080, second));
      const auto lines = log.Take();
      EXPECT_TRUE(contains(lines, "W texture size is not align to 2. width: 1921 height:1080"));
      cv::Vec4b expected = kind.processesOdd ? invSecond : invFirst;
      if (kind.opaque) expected[3] = 255;
      EXPECT_EQ(MaxLevelDifference(out, Constant(1921, 1080, expected), true), 0.0);
    }
    {
      // Too narrow, and nothing processed before: the input is drawn.
      const auto filter = kind.make(invert);
      LogLines log;
      const cv::Mat out = Frame(*filter, Constant(127, 720, first));
      const auto lines = log.Take();
      EXPECT_TRUE(contains(lines, "W texture size too small. width:127 height:720"));
      cv::Vec4b expected = first;
      if (kind.opaque) expected[3] = 255;
      EXPECT_EQ(MaxLevelDifference(out, Constant(127, 720, expected), true), 0.0);
      // After a processed frame, a narrow one still is not processed: the
      // previous result is drawn, or the input where the handle was rebuilt
      // for the narrow size.
      Frame(*filter, Constant(256, 128, first));
      cv::Vec4b previous = kind.initsAnySize ? second : invFirst;
      if (kind.opaque) previous[3] = 255;
      EXPECT_EQ(MaxLevelDifference(Frame(*filter, Constant(127, 720, second)), Constant(127, 720, previous), true),
                0.0);
    }
  }
}

TEST_F(HandleFilterTest, OnlyDirectCopyIsAccepted) {
  HueliftFilter huelift;
  ColorRestorationUnderWaterFilter underwater;
  CartoonFilter cartoon;
  struct Case {
    const char* name;
    std::function<void(int32_t)> set;
    std::function<int32_t()> get;
  };
  const Case cases[] = {
      {"Huelift", [&](int32_t m) { huelift.SetCopyMode(m); }, [&] { return huelift.GetCopyMode(); }},
      {"Underwater", [&](int32_t m) { underwater.SetCopyMode(m); }, [&] { return underwater.GetCopyMode(); }},
      {"Cartoon", [&](int32_t m) { cartoon.SetCopyMode(m); }, [&] { return cartoon.GetCopyMode(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.get(), 1);
    LogLines log;
    c.set(2);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"E Windows/Linux only supports DIRECTLY_COPY mode."});
    EXPECT_EQ(c.get(), 1);
    LogLines quiet;
    c.set(1);
    EXPECT_TRUE(quiet.Take().empty());
  }
}

TEST_F(HandleFilterTest, AModeChangeRebuildsTheEnhancementHandleOnceAtTheNextValidFrame) {
  HueliftFilter filter;
  filter.Handle().SetEnhanceStep(invert);
  filter.Handle().SetDenoiseStep(copy);
  filter.SetMode(2);
  const cv::Mat picture = RampAndNoise(256, 128, 4);
  {
    LogLines log;
    EXPECT_EQ(MaxLevelDifference(Frame(filter, picture), inverted(picture), true), 0.0);
    // The line names the first of the single-image HDR module's types.
    const int first = int(rir::singleImageHdr::GetComputeTypes(rir::singleImageHdr::V1).front());
    EXPECT_TRUE(contains(log.Take(), "I accType:5 copyMode:1 computeType:" + std::to_string(first) +
                                         " version:1 HueliftMode:2"));
  }
  EXPECT_EQ(filter.Handle().InitCount(), 1);
  filter.SetMode(3);
  EXPECT_EQ(filter.GetMode(), 2) << "the handle keeps its mode until the rebuild";
  Frame(filter, Constant(127, 720, {1, 2, 3, 4}));
  EXPECT_EQ(filter.Handle().InitCount(), 1) << "a frame that is not processed rebuilds nothing";
  EXPECT_EQ(filter.GetMode(), 2);
  EXPECT_EQ(MaxLevelDifference(Frame(filter, picture), picture, true), 0.0) << "denoise only: the copy step";
  EXPECT_EQ(filter.Handle().InitCount(), 2);
  EXPECT_EQ(filter.GetMode(), 3);
  Frame(filter, picture);
  EXPECT_EQ(filter.Handle().InitCount(), 2) << "same size, mode and version: nothing to rebuild";
  filter.version = 2;
  Frame(filter, picture);
  EXPECT_EQ(filter.Handle().InitCount(), 3) << "a new version alone rebuilds";
  // Mode none is refused; the filter goes on drawing the last result.
  filter.SetMode(0);
  LogLines log;
  EXPECT_EQ(MaxLevelDifference(Frame(filter, inverted(picture)), picture, true), 0.0);
  const auto lines = log.Take();
  EXPECT_TRUE(contains(lines, "E mode_ != HueliftMode::NONE failed"));
  EXPECT_TRUE(contains(lines, "E initResult failed"));
}

// Modules asked for a compute type without a back end (6, opengl) do not
// open: the input is drawn, and the failure is logged once per rebuild (the
// cartoon handle rebuilds at every frame until its module opens).
TEST_F(HandleFilterTest, AModuleThatDoesNotOpenLeavesTheInputDrawnAndIsLogged) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<FilterObject>()> make;
    std::vector<std::pair<std::string, size_t>> prefixes;  // line start, count over three frames
  };
  const Case cases[] = {
      {"Huelift",
       [] {
         auto f = std::make_unique<HueliftFilter>();
         f->Handle().openComputeType_ = 6;
         return f;
       },
       {{"E HDR open failed. errorNo:-3 errorString:", 1}, {"E denoise open failed. errorNo:-3 errorString:", 1},
        {"E initResult failed", 1}}},
      {"Underwater",
       [] {
         auto f = std::make_unique<ColorRestorationUnderWaterFilter>();
         f->Handle().SetComputeTypes({6});
         return f;
       },
       {{"E UnderwaterCorrection2 Open failed. Width:256 Height:128 ComputeType:opengl", 1}}},
      {"Cartoon",
       [] {
         auto f = std::make_unique<CartoonFilter>();
         f->Handle().SetComputeTypes({6});
         return f;
       },
       {{"E Cartoon open failed. errorInfo:", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto filter = c.make();
    const cv::Mat picture = opaque(RampAndNoise(256, 128, 5));
    LogLines log;
    for (int frame = 0; frame < 3; frame++) {
      EXPECT_EQ(MaxLevelDifference(Frame(*filter, picture), picture, true), 0.0) << frame;
      EXPECT_NE(filter->WhatIsMissing(), "") << frame;
    }
    const auto lines = log.Take();
    for (const auto& [prefix, count] : c.prefixes) {
      const size_t n = size_t(std::count_if(lines.begin(), lines.end(),
                                            [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
      EXPECT_EQ(n, count) << prefix << "\n" << ::testing::PrintToString(lines);
    }
  }
}

TEST_F(HandleFilterTest, AFailingStepKeepsThePreviousResult) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    int calls = 0;
    bool fail = false;
    // Busy twice per frame (repeated at once), then the verdict.
    const auto filter = kind.make([&](const uint8_t* in, uint8_t* out, int w, int h) {
      if (++calls % 3 != 0) return kStepBusy;
      return fail ? int32_t(-1) : invert(in, out, w, h);
    });
    cv::Vec4b expected{55, 155, 205, 180};
    if (kind.opaque) expected[3] = 255;
    Frame(*filter, Constant(256, 128, {200, 100, 50, 180}));
    EXPECT_EQ(calls, 3);
    fail = true;
    EXPECT_EQ(MaxLevelDifference(Frame(*filter, Constant(256, 128, {20, 60, 240, 180})), Constant(256, 128, expected),
                                 true),
              0.0);
    EXPECT_EQ(calls, 6);
  }
}

// The colour-matrix program, which no filter selects, drawn by a filter of
// the test's own.
class ColorControlProbe : public FilterObject {
 public:
  std::string GetName() const override { return "ColorControlProbe"; }
  std::string GetTypeTag() const override { return "ColorControlProbe"; }
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; }
  void ApplyUniforms() override {
    ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParams", params.data(), 12);
  }
  Oryol::ShaderSetup GetShaderSetup() override { return ColorControlProgram::Setup(); }
  std::vector<float> params = std::vector<float>(48, 0.0f);
};

TEST_F(HandleFilterTest, ColorControlAppliesTheProductOfItsThreeMatrices) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> u(-0.25, 0.25);
  ColorControlProbe probe;
  cv::Matx44d product = cv::Matx44d::eye();
  for (int m = 0; m < 3; m++) {
    cv::Matx44d matrix;
    for (int col = 0; col < 4; col++) {
      for (int row = 0; row < 4; row++) {
        matrix(row, col) = (row == col ? 1.0 : 0.0) + u(rng);
        probe.params[size_t((m * 4 + col) * 4 + row)] = float(matrix(row, col));
      }
    }
    product = product * matrix;
  }
  const cv::Mat picture = RampAndNoise(64, 32, 22);
  cv::Mat expected = picture.clone();
  expected.forEach<cv::Vec4b>([&](cv::Vec4b& p, const int*) {
    const cv::Vec4d c = product * cv::Vec4d(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0);
    for (int i = 0; i < 4; i++) p[i] = uint8_t(std::lround(std::clamp(c[i], 0.0, 1.0) * 255.0));
  });
  EXPECT_LE(MaxLevelDifference(RunFilter(probe, picture), expected, true), 1.0);
}

}  // namespace
}  // namespace orxrender_test
