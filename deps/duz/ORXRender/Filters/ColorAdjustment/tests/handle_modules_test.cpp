// The handle filters with their real image modules, on 1920 x 1080 frames
// rendered into a pass: each result against the module run directly on the
// same frame (BGRA, as the handles tell the modules), the buffer table, the
// retry rule, and the neural HDR grid of the generated grid model against
// its closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Algo/HDRProHandle.h"
#include "Filters/ColorAdjustment/CartoonFilter.h"
#include "Filters/ColorAdjustment/ColorRestorationUnderWaterFilter.h"
#include "Filters/ColorAdjustment/HueliftFilter.h"
#include "Filters/FilterObject/LookFilters.h"
#include "Source/tests/log_lines.h"
#include "Util/TextureUtils.h"
#include "bva_test_models.h"
#include "handle_frame_test.h"
#include "hdr_single_image/singleImageHdr.h"
#include "rir/cartoon_style.h"
#include "rir/sequenceDenoise.h"
#include "rir/underwater_correction.h"

namespace orxrender_test {
namespace {

using namespace orxrender;
namespace fs = std::filesystem;

// Frame size shared by the tests that compare with a module. Both sides are even, and the Mats
// that the direct module runs write into are allocated as kH rows by kW columns, in that order.
constexpr int kW = 1920;
constexpr int kH = 1080;

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Matches only at the start of a line, since rfind with position 0 looks nowhere else. It serves
// lines whose tail is an error text that the test doesn't pin down, where contains needs the whole
// line, level letter included.
bool containsPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Pictures and read-back targets are RGBA here, while the modules run directly are set to BGRA.
// Only red and blue trade places; alpha stays the fourth channel, so a result turned back with
// toRgba can be compared level by level.
cv::Mat toBgra(const cv::Mat& rgba) {
  cv::Mat out;
  cv::cvtColor(rgba, out, cv::COLOR_RGBA2BGRA);
  return out;
}

cv::Mat toRgba(const cv::Mat& bgra) {
  cv::Mat out;
  cv::cvtColor(bgra, out, cv::COLOR_BGRA2RGBA);
  return out;
}

// A module call repeated while it answers -20 (the handles' rule).
template <typename Call>
rir::Status untilNotBusy(Call call) {
  // The first answer other than busy is returned, whether success or error, so callers still check
  // ok(). The call is repeated with the same output object, and the results of interest are those
  // of the last repeat.
  rir::Status s = call();
  while (s.code == rir::kEagain) s = call();
  return s;
}

// Means are in levels from 0 to 255. The fourth value of the Scalar, alpha, is dropped.
cv::Vec3d meanRgb(const cv::Mat& rgba) {
  const cv::Scalar m = cv::mean(rgba);
  return {m[0], m[1], m[2]};
}

// Adds two ways round a filter: Feed runs a handle alone for one frame, and Draw makes a texture
// the handle holds readable. Tests use them for states that a filter's own drawing would hide,
// such as a handle in copy mode 2.
class HandleModulesTest : public HandleFrameTest {
 protected:
  // The texture drawn with a plain copy into a target of its size.
  cv::Mat Draw(const Oryol::Id& texture, int width, int height) {
    // Target and pass have the texture's own size, so the copy needs no scaling and the levels
    // read back can be compared exactly. Unlike Frame and Feed, this doesn't commit an engine
    // frame.
    const Target out = MakeTarget(width, height);
    Oryol::PooledPass pass = PassOf(out);
    OriginFilter copy;
    copy.SetAppContext(ctx);
    copy.SetInputTexture(texture);
    copy.Render({0, 0, float(width), float(height)}, {&pass});
    return ReadTarget(gfx, out);
  }
  // One frame through a handle that is driven directly (Init done by the
  // caller): the picture in a pass, then Process.
  template <typename Handle>
  bool Feed(Handle& handle, const cv::Mat& picture) {
    const Target in = PictureTarget(picture);
    Oryol::PooledPass pass = PassOf(in);
    // The answer is kept before the commit, which ends the engine frame after each picture just as
    // Frame does. Whether true also means a result exists depends on the handle: in copy mode 2
    // the first frame answers true without one.
    const bool ok = handle.Process(gfx, in.texture, {&pass});
    gfx->CommitFrame(false);
    return ok;
  }
};

// ---------------------------------------------------------------- Huelift

TEST_F(HandleModulesTest, HueliftModesEqualTheModulesRunDirectly) {
  // The filter and both direct runs get these two frames in the same order, each from new objects.
  // A module that carries something over from one frame to the next would otherwise give different
  // bytes for the second frame.
  const std::vector<cv::Mat> frames = {SmoothImage(kW, kH, 3), SmoothImage(kW, kH, 4)};
  for (int version : {1, 2}) {
    for (int mode : {1, 2, 3}) {
      SCOPED_TRACE("version " + std::to_string(version) + " mode " + std::to_string(mode));
      std::vector<cv::Mat> outs;
      std::vector<std::string> lines;
      int handleType = -1;
      {
        HueliftFilter filter;
        filter.version = version;
        filter.SetMode(mode);
        for (size_t i = 0; i < frames.size(); i++) {
          LogLines log;
          outs.push_back(Frame(filter, frames[i]));
          // The settings line is expected in the first frame's log, where the handle is set up.
          // Later logs are taken and dropped.
          if (i == 0) lines = log.Take();
          else log.Take();
        }
        // Read inside this block because the filter, and its handle with it, ends at the closing
        // brace.
        handleType = filter.Handle().ComputeType();
      }
      // The same modules, opened the same way, on the same frames; twice,
      // to see whether the modules repeat themselves bit for bit.
      std::vector<cv::Mat> expected[2];
      int hdrType = -1;
      // Mode 1 runs both steps, mode 2 only the enhancement and mode 3 only the denoiser. For mode
      // 2, for example, enhance is true and denoise is false.
      const bool enhance = mode != 3, denoise = mode != 2;
      for (int run = 0; run < 2; run++) {
        rir::singleImageHdr hdr;
        rir::sequenceDenoise denoiser;
        if (enhance) {
          ASSERT_TRUE(hdr.open(rir::kComputeAuto, rir::singleImageHdr::AlgVer(version)).ok());
          hdr.setPixelFormat(rir::kPixelBGRA32);
          hdrType = int(hdr.computeType());
        }
        if (denoise) {
          ASSERT_TRUE(denoiser.open(rir::kComputeAuto).ok());
          denoiser.setPixelFormat(rir::kPixelBGRA32);
        }
        for (const cv::Mat& frame : frames) {
          // One Mat is passed along the chain: the frame in BGRA, then the enhanced image, then
          // the denoised one. In mode 1 the denoiser therefore sees the enhanced picture; swapping
          // the two blocks would compare the filter with another order of steps.
          cv::Mat e = toBgra(frame);
          if (enhance) {
            cv::Mat enhanced(kH, kW, CV_8UC4);
            ASSERT_TRUE(untilNotBusy([&] { return hdr.hdrVideoFrame(e, enhanced); }).ok());
            e = enhanced;
          }
          if (denoise) {
            std::vector<cv::Mat> results;
            ASSERT_TRUE(untilNotBusy([&] { return denoiser.denoiseVideoFrame(e, results); }).ok());
            // The denoiser can answer success and still hand back no image, and front() on an
            // empty vector is undefined, so this has to stop the test before the next line.
            ASSERT_FALSE(results.empty());
            e = results.front();
          }
          expected[run].push_back(toRgba(e));
        }
      }
      for (size_t i = 0; i < frames.size(); i++) {
        // Both modules repeat themselves bit for bit, and the handle gives
        // their bytes exactly, in every mode.
        EXPECT_EQ(MaxLevelDifference(expected[0][i], expected[1][i], true), 0.0) << "frame " << i;
        EXPECT_EQ(MaxLevelDifference(outs[i], expected[0][i], true), 0.0) << "frame " << i;
        // Equality with the module alone would also hold if both handed the frame back unchanged,
        // so an effect is asked for as well.
        EXPECT_GT(MaxLevelDifference(outs[i], frames[i]), 0.0) << "frame " << i;
      }
      // The handle reports the first enhancement type in mode 3 too, although no enhancement runs
      // there. The type of the directly opened module is compared only when one was opened;
      // otherwise hdrType is still -1.
      const int first = int(rir::singleImageHdr::GetComputeTypes(rir::singleImageHdr::AlgVer(version)).front());
      EXPECT_EQ(handleType, first);
      if (enhance) { EXPECT_EQ(hdrType, first); }
      EXPECT_TRUE(contains(lines, "I accType:5 copyMode:1 computeType:" + std::to_string(first) +
                                      " version:" + std::to_string(version) + " HueliftMode:" + std::to_string(mode)))
          << ::testing::PrintToString(lines);
    }
  }
}

TEST_F(HandleModulesTest, HueliftModeTwoUploadsOnceIntoTheSharedBuffer) {
  HueliftFilter filter;
  filter.SetMode(2);
  Frame(filter, SmoothImage(kW, kH, 5));
  const HueliftHandle& h = filter.Handle();
  ASSERT_NE(h.FinalResultBuffer(), nullptr);
  // With enhancement alone there is no later step, so its buffer is itself the final one, and one
  // upload per frame is enough.
  EXPECT_EQ(h.FinalResultBuffer(), h.HdrBuffer());
  // The black image of Init, then one upload for the frame.
  EXPECT_EQ(h.UploadCount(), 2);
  Frame(filter, SmoothImage(kW, kH, 6));
  // Size and mode are unchanged, so the buffers aren't set up again and no second black image is
  // counted: 2 goes to 3 with the new frame's single upload.
  EXPECT_EQ(h.UploadCount(), 3);
}

// BuffersFor is called on the class, without a handle or a frame, so types that can't be started
// on this machine can be checked as well.
TEST_F(HandleModulesTest, HueliftBufferTableByModeAndAccelerationType) {
  using B = HueliftHandle::Buffers;
  struct Row {
    HueliftMode mode;
    int32_t accType;
    B buffers;
  };
  // Read by column: the first number is 4 in the modes with HDR unless the type is 5, the second
  // is 1 exactly in the modes with DENOISE, and the last flag is true only for type 5 with HDR.
  // For example, HDR_DENOISE gives {0, 1, true, true} with type 5 and {4, 1, true, false} with
  // type 4.
  const Row rows[] = {
      {HueliftMode::HDR, 5, {1, 0, true, true}},          {HueliftMode::HDR, 4, {4, 0, false, false}},
      {HueliftMode::HDR, 2, {4, 0, false, false}},        {HueliftMode::HDR, 1, {4, 0, false, false}},
      {HueliftMode::DENOISE, 5, {0, 1, true, false}},     {HueliftMode::DENOISE, 4, {0, 1, true, false}},
      {HueliftMode::HDR_DENOISE, 5, {0, 1, true, true}},  {HueliftMode::HDR_DENOISE, 4, {4, 1, true, false}},
      {HueliftMode::HDR_DENOISE, 2, {4, 1, true, false}}, {HueliftMode::HDR_DENOISE, 1, {4, 1, true, false}},
  };
  for (const Row& r : rows) {
    const B got = HueliftHandle::BuffersFor(r.mode, r.accType);
    EXPECT_TRUE(got == r.buffers) << "mode " << int(r.mode) << " accType " << r.accType;
  }
  // Acceleration types from compute types: only metal and a sharing OpenCL
  // leave the host path.
  EXPECT_EQ(AccelerationTypeFor(rir::kComputeVulkan), 5);
  EXPECT_EQ(AccelerationTypeFor(rir::kComputeCpu), 5);
  EXPECT_EQ(AccelerationTypeFor(rir::kComputeCuda), 5);
  EXPECT_EQ(AccelerationTypeFor(rir::kComputeMetal), 2);
  EXPECT_EQ(AccelerationTypeFor(rir::kComputeOpenCL, true, true), 4);
  // Both flags have to be true for OpenCL to give 4; losing the second one alone already brings it
  // back to 5.
  EXPECT_EQ(AccelerationTypeFor(rir::kComputeOpenCL, true, false), 5);
  EXPECT_EQ(AccelerationTypeFor(rir::kComputeOpenCL, false, false), 5);
}

TEST_F(HandleModulesTest, ADenoiserSuccessWithoutAnImageIsAnError) {
  HueliftFilter filter;
  filter.SetMode(3);
  filter.Handle().SetDenoiseCall([](const uint8_t*, int, int, std::vector<cv::Mat>& out) {
    out.clear();
    return int32_t(0);
  });
  const cv::Mat picture = SmoothImage(kW, kH, 7);
  LogLines log;
  const cv::Mat out = Frame(filter, picture);
  const auto lines = log.Take();
  EXPECT_TRUE(containsPrefix(lines, "E Something error. errorCode:0 errorString:")) << ::testing::PrintToString(lines);
  EXPECT_FALSE(filter.Handle().HasResult());
  // With no result from this frame or an earlier one, the filter draws its input, alpha included,
  // and WhatIsMissing has something to say.
  EXPECT_EQ(MaxLevelDifference(out, picture, true), 0.0);
  EXPECT_NE(filter.WhatIsMissing(), "");
}

TEST_F(HandleModulesTest, ABusyModuleIsRepeatedWithinOneProcessAndAnotherCodeFails) {
  struct Case {
    std::vector<int32_t> answers;
    int calls;
    bool processed;
  };
  // Answers are given in order. The first case is called four times, three busy answers and then
  // 0; the second stops at -7 after two calls; the third fails at once, because -3 isn't the busy
  // code.
  const Case cases[] = {{{-20, -20, -20, 0}, 4, true}, {{-20, -7}, 2, false}, {{-3}, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    HueliftFilter filter;
    filter.SetMode(2);
    int calls = 0;
    filter.Handle().SetEnhanceStep([&](const uint8_t* in, uint8_t* out, int w, int h) {
      // The output is filled at every call, also at those that answer busy or fail, so HasResult
      // can only follow the returned code and not the bytes.
      std::copy(in, in + FrameBytes(w, h), out);
      // The index stops at the last answer. A handle that called too often would get that answer
      // again and show up in the count, instead of reading past the end of the list.
      return c.answers[size_t(std::min<int>(calls++, int(c.answers.size()) - 1))];
    });
    Frame(filter, SmoothImage(kW, kH, 8));
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(filter.Handle().HasResult(), c.processed);
  }
}

// ------------------------------------------------------------- underwater

TEST_F(HandleModulesTest, UnderwaterFrameComesOutRedderAsTheModuleRunDirectly) {
  // Blue-green water with some structure.
  cv::Mat picture = SmoothImage(kW, kH, 9, 0.1);
  // Red ends up in 10 to 61, green in 90 to 217 and blue in 110 to 237, so nothing overflows a
  // byte and red has room to rise. A pixel of 200, 100, 50 becomes 50, 140, 135.
  for (int y = 0; y < picture.rows; y++) {
    for (int x = 0; x < picture.cols; x++) {
      cv::Vec4b& p = picture.at<cv::Vec4b>(y, x);
      p = cv::Vec4b(uint8_t(p[0] / 5 + 10), uint8_t(p[1] / 2 + 90), uint8_t(p[2] / 2 + 110), 255);
    }
  }
  ColorRestorationUnderWaterFilter filter;
  const cv::Mat out = Frame(filter, picture);
  rir::UnderwaterCorrection2 direct;
  // Unlike the cartoon module, this one is opened for a fixed frame size. It takes the first
  // compute type of its list, and the exact comparison below relies on the filter's handle giving
  // the same bytes as that type.
  ASSERT_TRUE(direct.Open(kW, kH, rir::ComputeType(rir::UnderwaterCorrection2::GetComputeTypes().front())).ok());
  direct.SetPixelFormat(rir::kPixelBGRA32);
  cv::Mat expected(kH, kW, CV_8UC4);
  ASSERT_TRUE(untilNotBusy([&] { return direct.ProcessVideoFrame(toBgra(picture), expected); }).ok());
  EXPECT_EQ(MaxLevelDifference(out, toRgba(expected)), 0.0);
  // The direction of the effect: red rises against green and blue, in the
  // result the filter drew (so the channels reached the module in order).
  const cv::Vec3d before = meanRgb(picture), after = meanRgb(out);
  EXPECT_GT(after[0] - before[0], 10.0) << before << after;
  // The ratios rule out a plain gain in brightness: red 20 and green 80 raised to 40 and 160 would
  // pass the check on red alone, yet the ratio stays at 0.25.
  EXPECT_GT(after[0] / after[1], before[0] / before[1]);
  EXPECT_GT(after[0] / after[2], before[0] / before[2]);
  EXPECT_EQ(filter.WhatIsMissing(), "");
}

// Sizes the module refuses with its real compute type: the graphics side
// holds no texture of them either (both end at the same side here), so the
// handle makes no buffers, the module logs its refusal, no frame runs, and a
// size that fits afterwards works again.
TEST_F(HandleModulesTest, UnderwaterRefusedSizeLogsTheOpenFailureAndMakesNoBuffers) {
  const std::string type = rir::ComputeTypeName(rir::UnderwaterCorrection2::GetComputeTypes().front());
  const int side = int(MaxTextureSide());
  ASSERT_GT(side, 0);
  ColorRestorationUnderWaterHandle handle;
  // No filter stands in front of the handle here, so the test sets the copy mode itself before
  // Init.
  handle.copyMode_ = 1;
  // One side at a time goes 2 past the limit, and the other is 2. With a limit of 16384, the sizes
  // are 16386 x 2 and 2 x 16386, so width and height are each shown to be checked.
  for (const cv::Size size : {cv::Size(side + 2, 2), cv::Size(2, side + 2)}) {
    SCOPED_TRACE(::testing::PrintToString(size));
    LogLines log;
    // Init answers true even for a refused size, so its return value doesn't tell whether frames
    // can run. The null result buffer and StepOpen do.
    EXPECT_TRUE(handle.Init(ctx, size.width, size.height));
    const auto lines = log.Take();
    const std::string w = std::to_string(size.width), h = std::to_string(size.height);
    EXPECT_TRUE(contains(lines, "E frame size refused. Width:" + w + " Height:" + h +
                                    " MaxTextureSize:" + std::to_string(side)))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(contains(lines, "E UnderwaterCorrection2 Open failed. Width:" + w + " Height:" + h +
                                    " ComputeType:" + type))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(handle.ResultBuffer(), nullptr);
    EXPECT_FALSE(handle.StepOpen());
  }
  // The fixture's teardown fails the test on any GL error: none of the
  // refused size's textures was attempted.
  // Processing after the refusal runs nothing; a size that fits works again.
  const cv::Mat picture = SmoothImage(256, 128, 3);
  // Feed's answer is left unchecked on purpose; what counts is that no result appears while the
  // step is closed.
  Feed(handle, picture);
  EXPECT_FALSE(handle.HasResult());
  ASSERT_TRUE(handle.Init(ctx, 256, 128));
  EXPECT_TRUE(handle.StepOpen());
  Feed(handle, picture);
  EXPECT_TRUE(handle.HasResult());
}

// The cartoon module opens without a size and Huelift checks the size before
// it opens anything: a size no texture holds is the refusal alone, Init
// answers false and makes no buffers until a size that fits.
TEST_F(HandleModulesTest, CartoonAndHueliftRefuseASizeNoTextureHolds) {
  const int side = int(MaxTextureSide());
  ASSERT_GT(side, 0);
  CartoonHandle cartoon;
  cartoon.copyMode_ = 1;
  HueliftHandle huelift;
  huelift.copyMode_ = 1;
  // The two Init signatures differ, so each case wraps its handle in functions of the same shape.
  // They hold references to the handles above, which keep their state from the refused Init to the
  // fitting one.
  const struct {
    const char* name;
    std::function<bool(int, int)> init;
    std::function<bool()> hasBuffer;
    const char* openLine;
  } cases[] = {
      {"cartoon", [&](int w, int h) { return cartoon.Init(ctx, w, h); },
       [&] { return cartoon.ResultBuffer() != nullptr; }, "E Cartoon open failed."},
      {"huelift", [&](int w, int h) { return huelift.Init(ctx, w, h, 1); },
       [&] { return huelift.FinalResultBuffer() != nullptr; }, "E HDR open failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogLines log;
    // In contrast to the underwater handle, these two answer false for a size that is too large.
    EXPECT_FALSE(c.init(side + 2, 2));
    const auto lines = log.Take();
    EXPECT_TRUE(contains(lines, "E frame size refused. Width:" + std::to_string(side + 2) +
                                    " Height:2 MaxTextureSize:" + std::to_string(side)))
        << ::testing::PrintToString(lines);
    const std::string openLine = c.openLine;
    // No line may start with the module's open failure: the size has to be turned down before, or
    // without, a failed open.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(openLine, 0) == 0; }),
              0)
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(c.hasBuffer());
    // The same handle is used again, so a refusal must leave nothing behind that blocks a size
    // that fits.
    EXPECT_TRUE(c.init(256, 128));
    EXPECT_TRUE(c.hasBuffer());
  }
}

// ---------------------------------------------------------------- cartoon

TEST_F(HandleModulesTest, CartoonEqualsTheModuleRunDirectlyAndIsOpaque) {
  const std::vector<cv::Mat> frames = {RampAndNoise(kW, kH, 10), RampAndNoise(kW, kH, 11)};
  CartoonFilter filter;
  rir::CartoonStyle direct;
  // One direct module serves both frames, as the filter's handle does, and it is opened with the
  // first type of its list.
  ASSERT_TRUE(direct.open(rir::CartoonStyle::GetComputeTypes().front()).ok());
  direct.setPixelFormat(rir::kPixelBGRA32);
  for (size_t i = 0; i < frames.size(); i++) {
    const cv::Mat out = Frame(filter, frames[i]);
    cv::Mat expected(kH, kW, CV_8UC4);
    const cv::Mat in = toBgra(frames[i]);
    ASSERT_TRUE(untilNotBusy([&] { return direct.CartoonFrame(in, &expected); }).ok());
    EXPECT_EQ(MaxLevelDifference(out, toRgba(expected)), 0.0) << i;
    EXPECT_GT(MaxLevelDifference(out, frames[i]), 20.0) << i;
    cv::Mat alpha;
    cv::extractChannel(out, alpha, 3);
    // The comparison yields a mask that is non-zero wherever alpha isn't 255, so a count of 0
    // means every pixel is opaque.
    EXPECT_EQ(cv::countNonZero(alpha != 255), 0) << i;
  }
}

TEST_F(HandleModulesTest, CartoonCopyModeTwoShowsTheFrameBefore) {
  const cv::Mat a = RampAndNoise(kW, kH, 12), b = RampAndNoise(kW, kH, 13);
  CartoonHandle handle;
  // CartoonFilter refuses copy mode 2 and stays at 1, so this mode can only be reached by setting
  // it on the handle, before Init.
  handle.copyMode_ = 2;
  ASSERT_TRUE(handle.Init(ctx, kW, kH));
  rir::CartoonStyle direct;
  ASSERT_TRUE(direct.open(rir::CartoonStyle::GetComputeTypes().front()).ok());
  direct.setPixelFormat(rir::kPixelBGRA32);
  EXPECT_TRUE(Feed(handle, a));
  // The first frame only filled the pool: black.
  EXPECT_FALSE(handle.HasResult());
  // countNonZero takes a single channel, so the four are laid side by side first. Alpha is counted
  // too: the buffer has to be zero in all four channels.
  EXPECT_EQ(cv::countNonZero(Draw(handle.ResultBuffer()->GetOryolID(), kW, kH).reshape(1)), 0);
  EXPECT_TRUE(Feed(handle, b));
  cv::Mat expected(kH, kW, CV_8UC4);
  // The direct module gets picture a although b was fed last: in this mode the handle's result is
  // one frame behind.
  ASSERT_TRUE(untilNotBusy([&] { return direct.CartoonFrame(toBgra(a), &expected); }).ok());
  const cv::Mat shown = Draw(handle.ResultBuffer()->GetOryolID(), kW, kH);
  EXPECT_EQ(MaxLevelDifference(shown, toRgba(expected)), 0.0);
}

// -------------------------------------------------------------- neural HDR

class HDRProModelTest : public HandleModulesTest {
 protected:
  void SetUp() override {
    // The base comes first because the guide folder is made under assetDir. The folder name keeps
    // its closing slash, as the handle joins folder and file name with nothing in between.
    HandleModulesTest::SetUp();
    guideDir = assetDir + "/guide/";
    fs::create_directories(guideDir);
    // Number of floats in each guide file, in the order of kGuideFiles. The values rise by 0.01
    // within a file and start one higher in the next: the third value of file index 2 is 0.03 + 2
    // = 2.03. The closed form doesn't use them.
    const size_t counts[6] = {9, 3, 48, 48, 3, 1};
    for (int i = 0; i < 6; i++) {
      std::vector<float> v(counts[i]);
      for (size_t k = 0; k < v.size(); k++) v[k] = 0.01f * float(k + 1) + float(i);
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before a handle reads it.
      std::ofstream(guideDir + HDRProHandle::kGuideFiles[i], std::ios::binary)
          .write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    }
    weights = bva::testing::ReadFloats(bva::testing::ModelPath("hdr_grid_weights.bin"), 6144 * 3);
    bias = bva::testing::ReadFloats(bva::testing::ModelPath("hdr_grid_bias.bin"), 6144);
    // A fatal failure in SetUp keeps the test body from running, so closedForm never indexes into
    // weights or bias that are too short.
    ASSERT_EQ(weights.size(), 6144u * 3u) << "the generated hdr grid model (BVA_MODELS)";
    ASSERT_EQ(bias.size(), 6144u);
  }
  // The grid the generated model gives for a frame: W mean + b of the
  // 256 x 256 nearest-resized frame's RGB / 255.
  std::vector<double> closedForm(const cv::Mat& rgba) const {
    // The mean has to come from the reduced picture. Nearest resizing keeps 65536 of the 2073600
    // pixels, and their mean generally isn't that of the full frame.
    cv::Mat small;
    cv::resize(rgba, small, cv::Size(256, 256), 0, 0, cv::INTER_NEAREST);
    const cv::Scalar m = cv::mean(small);
    std::vector<double> g(6144);
    // Each grid value has its own bias and three weights stored next to each other. With bias 0.1,
    // weights 0.2, 0.4, 0.6 and a mean of 51, 102, 255, the value is 0.1 + 0.04 + 0.16 + 0.6 =
    // 0.9.
    for (size_t k = 0; k < g.size(); k++) {
      g[k] = double(bias[k]);
      for (int c = 0; c < 3; c++) g[k] += double(weights[k * 3 + size_t(c)]) * m[c] / 255.0;
    }
    return g;
  }
  static double maxDiff(const std::vector<float>& got, const std::vector<double>& want) {
    // A grid of the wrong length, an empty one included, counts as a huge difference, so the
    // caller's bound fails and nothing is read past the end.
    if (got.size() != want.size()) return 1e9;
    double d = 0;
    for (size_t k = 0; k < got.size(); k++) d = std::max(d, std::abs(double(got[k]) - want[k]));
    return d;
  }
  std::string guideDir;
  std::vector<float> weights, bias;
};

TEST_F(HDRProModelTest, TheGridEqualsTheClosedFormOfTheFramesMean) {
  HDRProHandle handle;
  handle.copyMode_ = 1;
  handle.SetPaths(bva::testing::ModelPath("hdr_grid.mnn"), guideDir);  // the ".onnx" of the same stem
  // Paths come first, then InitMNN loads the guide files and the model, then Init prepares for the
  // frame size; only after that can frames be fed.
  ASSERT_TRUE(handle.InitMNN());
  // The grid has 6144 floats of 4 bytes, 24576 bytes in all, and 8192 is a third of that.
  EXPECT_EQ(handle.GetGridPartBytes(), 8192);
  ASSERT_TRUE(handle.Init(ctx, kW, kH));
  for (unsigned seed : {14u, 15u}) {
    const cv::Mat picture = SmoothImage(kW, kH, seed);
    ASSERT_TRUE(Feed(handle, picture));
    EXPECT_LT(maxDiff(handle.Grid(), closedForm(picture)), 1e-5) << seed;
  }
}

TEST_F(HDRProModelTest, CopyModeTwoKeepsTheFrameWhoseGridWasComputed) {
  HDRProHandle handle;
  handle.copyMode_ = 2;
  handle.SetPaths(bva::testing::ModelPath("hdr_grid.onnx"), guideDir);
  ASSERT_TRUE(handle.InitMNN());
  ASSERT_TRUE(handle.Init(ctx, kW, kH));
  const cv::Mat a = SmoothImage(kW, kH, 16), b = SmoothImage(kW, kH, 17);
  ASSERT_TRUE(Feed(handle, a));
  // The first frame is accepted but has no grid yet; it only becomes available with the second.
  EXPECT_FALSE(handle.HasGrid());
  ASSERT_TRUE(Feed(handle, b));
  EXPECT_LT(maxDiff(handle.Grid(), closedForm(a)), 1e-5);
  // The render texture has to lag together with the grid. If it already showed b, the grid
  // computed from a would be paired with the wrong picture.
  EXPECT_EQ(MaxLevelDifference(Draw(handle.GetRenderTexture(), kW, kH), a, true), 0.0);
}

TEST_F(HDRProModelTest, AnOutputOfAnotherSizeFailsEveryFrame) {
  HDRProHandle handle;
  handle.copyMode_ = 1;
  handle.SetPaths(bva::testing::ModelPath("hdr_grid_6000.onnx"), guideDir);
  ASSERT_TRUE(handle.InitMNN());
  ASSERT_TRUE(handle.Init(ctx, kW, kH));
  // Loading and Init both succeed with this model, since the output size is judged when a frame is
  // processed. The second round shows that the failure is reported again for each frame.
  for (int frame = 0; frame < 2; frame++) {
    LogLines log;
    EXPECT_FALSE(Feed(handle, SmoothImage(kW, kH, 18)));
    const auto lines = log.Take();
    EXPECT_TRUE(contains(lines, "E grid size error.")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(contains(lines, "E HDR process error. errorNo:54")) << ::testing::PrintToString(lines);
  }
  EXPECT_FALSE(handle.HasGrid());
}

TEST_F(HDRProModelTest, AGuideFolderWithoutItsSeparatorFails) {
  HDRProHandle handle;
  std::string folder = guideDir;
  // Without the slash, the folder and the first file name run together into a path that doesn't
  // exist, and the log line shows exactly that joined path.
  folder.pop_back();
  handle.SetPaths(bva::testing::ModelPath("hdr_grid.onnx"), folder);
  LogLines log;
  EXPECT_FALSE(handle.InitMNN());
  const auto lines = log.Take();
  EXPECT_TRUE(contains(lines, "E Load Guide Bin File failed. path:" + folder + HDRProHandle::kGuideFiles[0]))
      << ::testing::PrintToString(lines);
}

TEST_F(HDRProModelTest, AMissingModelSwitchesTheEffectOffUntilAnExistingOneIsSet) {
  HDRProHandle handle;
  handle.copyMode_ = 1;
  const std::string missing = assetDir + "/no_such_grid.mnn";
  handle.SetPaths(missing, guideDir);
  LogLines log;
  EXPECT_FALSE(handle.InitMNN());
  const auto lines = log.Take();
  EXPECT_TRUE(contains(lines, "E MNNPipeline open failed. << gridModelFile:" + missing + " errorCode:20"))
      << ::testing::PrintToString(lines);
  // Init still answers true without a model, so only Process tells that the effect is off.
  ASSERT_TRUE(handle.Init(ctx, kW, kH));
  const cv::Mat picture = SmoothImage(kW, kH, 19);
  EXPECT_FALSE(Feed(handle, picture));
  EXPECT_FALSE(handle.HasGrid());
  handle.SetPaths(bva::testing::ModelPath("hdr_grid.onnx"), guideDir);
  // A new path takes effect through another InitMNN. Init isn't repeated, as what it prepared for
  // this frame size stays usable.
  ASSERT_TRUE(handle.InitMNN());
  EXPECT_TRUE(Feed(handle, picture));
  EXPECT_LT(maxDiff(handle.Grid(), closedForm(picture)), 1e-5);
}

}  // namespace
}  // namespace orxrender_test

namespace orxrender_test {
namespace {

using namespace orxrender;

// Acceleration types that cannot arise here (a metal start gives 2) stop
// the program in Init (their buffers have no OpenGL kind here).
using HandleModulesDeathTest = HandleModulesTest;

TEST_F(HandleModulesDeathTest, AccelerationTypesOfOtherPlatformsAreFailedChecks) {
  // In this style the child process starts the test program anew and runs this test up to the
  // death check, instead of carrying on from a fork of a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ColorRestorationUnderWaterHandle h;
        h.copyMode_ = 1;
        h.SetComputeTypes({rir::kComputeMetal});
        h.Init(ctx, 256, 128);
      },
      "accType:2 is not implemented");
  EXPECT_DEATH(
      {
        CartoonHandle h;
        h.copyMode_ = 1;
        h.SetComputeTypes({rir::kComputeMetal});
        h.Init(ctx, 256, 128);
      },
      "accType:2 is not implemented");
  // The handle gets its mode directly, with no filter to set it, and a step that just answers 0.
  // The expected message ties the stop to the acceleration type, so an exit for another reason
  // wouldn't pass.
  EXPECT_DEATH(
      {
        HueliftHandle h;
        h.copyMode_ = 1;
        h.mode_ = HueliftMode::HDR;
        h.SetComputeTypes({rir::kComputeMetal});
        h.SetEnhanceStep([](const uint8_t*, uint8_t*, int, int) { return int32_t(0); });
        h.Init(ctx, 256, 128, 2);
      },
      "accType:2 is not implemented");
}

}  // namespace
}  // namespace orxrender_test
