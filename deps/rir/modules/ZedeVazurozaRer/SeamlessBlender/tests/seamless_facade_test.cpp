// The seamless blender facade: the type codes, a facade without a back end,
// and the device probes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../src/seamless_probe_rules.h"
#include "SeamlessBlender/SeamlessBlender.h"
#include "rir/gpu_availability.h"

namespace {

// Counts newline characters, so a last line without one is not counted.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// Codes whose back end this build creates, and the line each logs first.
struct Built {
  int code;
  const char* announce;  // nullptr: none
};
// What the facade is expected to create in this very build: code 18 depends on a header being
// found, codes 1, 5 and 10 on CUDA. A new back end needs a row here as well as its code in `named`
// below.
const std::vector<Built> kBuilt = {
    {0, nullptr}, {2, nullptr}, {4, nullptr}, {7, nullptr}, {9, nullptr}, {11, nullptr},
    {13, nullptr}, {15, nullptr},
    {17, "seamless blender type opecl2 svm"},
#if __has_include("seamless_blender/seamless_blender_vulkan.h")
    {18, "seamless blender type vulkan"},
#endif
#if COR_WITH_CUDA
    {1, nullptr}, {5, nullptr}, {10, nullptr},
#endif
};

// Null means that the facade must come up without a back end for this code. The pointer goes into
// kBuilt, which lives as long as the program.
const Built* BuiltRow(int code) {
  for (const auto& b : kBuilt)
    if (b.code == code) return &b;
  return nullptr;
}

// The type table and the back ends are checked apart, since a code can be named without being
// built: without CUDA, typeOf(1) still gives a row while the facade of type 1 has no back end.
// Both loops run one code past the named range at either end.
TEST(SeamlessFacade, TypeCodes) {
  // The table itself: the codes that name a back end, and the class each makes.
  const std::set<int> named = {0, 1, 2, 4, 5, 7, 9, 10, 11, 13, 15, 17, 18};
  for (int code = -1; code <= 19; ++code) {
    const cor::SeamlessBlenderType* row = cor::SeamlessBlender::typeOf(code);
    EXPECT_EQ(row != nullptr, named.count(code) == 1) << code;
  }
  for (int code : {1, 5, 10})
    EXPECT_STREQ(cor::SeamlessBlender::typeOf(code)->className, "cor::CudaSeamlessBlenderImpl");
  EXPECT_STREQ(cor::SeamlessBlender::typeOf(0)->className, "cor::SeamlessBlenderBGR");
  EXPECT_STREQ(cor::SeamlessBlender::typeOf(4)->className, "cor::SeamlessBlenderNV12");
  EXPECT_STREQ(cor::SeamlessBlender::typeOf(9)->className, "cor::SeamlessBlenderYUV420P");
  EXPECT_STREQ(cor::SeamlessBlender::typeOf(13)->className, "cor::SeamlessBlenderRaw");
  EXPECT_STREQ(cor::SeamlessBlender::typeOf(2)->className, "cor::OpenclSeamlessBlenderBGR");
  EXPECT_STREQ(cor::SeamlessBlender::typeOf(15)->className, "cor::OpenclSeamlessBlenderRaw");

  for (int code = -1; code <= 19; ++code) {
    // Only the constructor runs inside the capture, so the line counts below are those of creating
    // the back end.
    testing::internal::CaptureStdout();
    cor::SeamlessBlender facade(code, 7);
    const std::string log = testing::internal::GetCapturedStdout();
    const Built* built = BuiltRow(code);
    EXPECT_EQ(facade.hasBackEnd(), built != nullptr) << code;
    // The facade keeps both codes it was given even when it made no back end, −1 included.
    EXPECT_EQ(facade.blenderType(), code);
    EXPECT_EQ(facade.layoutCode(), 7);
    if (built) {
      EXPECT_EQ(facade.backEnd()->blenderType(), code);
      if (built->announce) {
        EXPECT_NE(log.find(built->announce), std::string::npos) << log;
        EXPECT_EQ(Lines(log), 1) << log;
      } else {
        // A back end without an announcement may log lines of its own; only the refusal is ruled
        // out.
        EXPECT_EQ(log.find("not support blender type"), std::string::npos) << log;
      }
    } else {
      EXPECT_NE(log.find(" V "), std::string::npos) << log;
      EXPECT_NE(log.find("not support blender type"), std::string::npos) << log;
      EXPECT_EQ(Lines(log), 1) << code << ": " << log;
    }
  }
}

TEST(SeamlessFacade, BeltSizeIsTheBackEndsWorkingBelt) {
  cor::SeamlessBlender f(4, 0);
  ASSERT_TRUE(f.hasBackEnd());
  int w = 0, h = 0;
  ASSERT_EQ(f.getBeltSize(w, h), 0);
  EXPECT_EQ(w, 180);  // the full belt until a belt setter runs
  EXPECT_EQ(h, 3240);
  // Levels 0, 1 and 2 give a third, a half and the whole of the 180 × 3240 belt; a blend width of
  // 6 at level 0 halves the width once more, to 30, and leaves the height at 1080.
  const struct {
    float blendWidth;
    int level, width, height;
  } cases[] = {{16.f, 0, 60, 1080}, {16.f, 1, 90, 1620}, {16.f, 2, 180, 3240}, {6.f, 0, 30, 1080}};
  // One facade goes through all the cases, so each must replace the size left by the one before:
  // the last comes down from 180 × 3240 to 30 × 1080.
  for (const auto& k : cases) {
    EXPECT_EQ(f.setBlendWidth(k.blendWidth), 0);
    EXPECT_EQ(f.setBeltScaleLevel(k.level), 0);
    ASSERT_EQ(f.getBeltSize(w, h), 0);
    EXPECT_EQ(w, k.width) << k.blendWidth << " " << k.level;
    EXPECT_EQ(h, k.height) << k.blendWidth << " " << k.level;
  }
  EXPECT_EQ(f.setShiftedBeltRange(true), 0);
  EXPECT_EQ(f.takePendingIndex(), 0);  // the interface's first pending index
  // Taking the index uses it up; −1 says that none is pending.
  EXPECT_EQ(f.takePendingIndex(), -1);
}

TEST(SeamlessFacade, WithoutBackEndEveryOperationRefuses) {
  // The constructor reports the unsupported type on standard output; that line is swallowed here,
  // as the loop below looks only at standard error.
  testing::internal::CaptureStdout();
  cor::SeamlessBlender f(3, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(f.hasBackEnd());
  cv::Mat img(8, 8, CV_8UC1, cv::Scalar(5)), out;
  std::vector<cv::Mat> list{img, img};
  // Marker values: getBeltSize must refuse without writing to them, which is checked after the
  // loop.
  int w = 11, h = 12;
  const uint32_t spare = 7;
  // The calls are wrapped so that each can run inside its own capture. They share `w`, `h` and
  // `out` by reference, so one check at the end covers them all. An operation added to the facade
  // belongs in this list.
  const std::vector<std::function<int()>> calls = {
      [&] { return f.setShiftedBeltRange(true); },
      [&] { return f.getBeltSize(w, h); },
      [&] { return f.setBeltScaleLevel(0); },
      [&] { return f.setBlendWidth(16.f); },
      [&] { return f.setRawLevel(4); },
      [&] { return f.setCl2SvmParams(rir::oclGlShareInfo{}); },
      [&] { return f.init("2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528"); },
      [&] { return f.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7); },
      [&] { return f.setSpareValue(spare); },
      [&] { return f.takePendingIndex(); },
      [&] { return f.getAlphaIndex(); },
      [&] { return f.getLeftMap(out, 0); },
      [&] { return f.getFlow(out, out); },
      [&] { return f.setImage(img); },
      [&] { return f.setImage(img, img, true); },
      [&] { return f.blendImage(img, out); },
      [&] { return f.blendImageWithNotSetImage(img, out); },
      [&] { return f.blendFrame(img, img, out); },
      [&] { return f.setFrame(list); },
      [&] { return f.setFrame(std::vector<cor::ClImageSource>{}); },
      [&] { return f.setFrame(std::vector<std::vector<cv::Mat>>{{img}, {img}}); },
      [&] { return f.calcFisheyeColorAdjustMap(out, 4, 4); },
  };
  // Each refusal is −1 with exactly one line on standard error; the index in a failure message is
  // the call's position in the list.
  for (size_t i = 0; i < calls.size(); ++i) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(calls[i](), -1) << "call " << i;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no back end for blender type 3"), std::string::npos) << i << ": " << log;
    EXPECT_EQ(Lines(log), 1) << log;
  }
  EXPECT_EQ(w, 11);
  EXPECT_EQ(h, 12);
  EXPECT_TRUE(out.empty());
}

TEST(SeamlessFacade, CudaProbePicksTheFirstUsableDevice) {
  using cor::seamless_probe::CudaDeviceFacts;
  // Facts are given as ok, major version, name; the remaining fields stay 0, since the choice does
  // not look at them.
  const struct {
    std::vector<CudaDeviceFacts> devices;
    int chosen;
  } cases[] = {
      {{}, -1},
      {{{true, 0, "old"}, {true, 7, "new"}}, 1},  // major version 0 is skipped
      {{{false, 8, "mute"}, {true, 1, "first"}, {true, 9, "later"}}, 1},
      {{{true, 0, "a"}, {false, 5, "b"}}, -1},
  };
  for (const auto& k : cases) {
    int asked = 0;
    const int got = cor::seamless_probe::firstUsableCudaDevice(
        static_cast<int>(k.devices.size()), [&](int i) {
          ++asked;
          return k.devices[i];
        });
    EXPECT_EQ(got, k.chosen);
    // The search must stop at the first usable device: in the third case device 1 is chosen after
    // two questions and device 2 is never asked. When none is usable, every device has been asked
    // once.
    EXPECT_EQ(asked, k.chosen < 0 ? static_cast<int>(k.devices.size()) : k.chosen + 1);
  }
  // Sizes go in as bytes and come out shifted: 8 · 2^30 bytes print as 8192M, 48 · 2^10 as 48K.
  // The `ull` is needed because 8 << 30 does not fit an int.
  CudaDeviceFacts f{true, 8, "Card", 8ull << 30, 48 << 10, 1024};
  EXPECT_EQ(cor::seamless_probe::cudaDeviceInfoLine(f),
            "\n CUDA Device Info:\n Name:              Card\n TotalGlobalMem:    8192M"
            "\n SharedMemPerBlock: 48K\n MaxThreadsPerBlock: 1024");
  // Without a device that answers, the probe says no.
  if (!rir::IsCudaAvailable()) {
    // Checked in this direction only: where a device does answer, the probe must also succeed in
    // making it current before it says yes.
    EXPECT_FALSE(cor::SeamlessBlender::isCudaAvailable());
  }
}

// The result depends on the machine, so the probe's own log decides which answer is the right one.
TEST(SeamlessFacade, OpenclProbeWantsAGpu) {
  testing::internal::CaptureStdout();
  const bool available = cor::SeamlessBlender::isOpenclAvailable();
  const std::string log = testing::internal::GetCapturedStdout();
  // Without OpenCL the probe has to say no, and the context and device lines are not looked for.
  if (log.find(" have OpenCL ? :0") != std::string::npos) {
    EXPECT_FALSE(available);
    return;
  }
  ASSERT_NE(log.find(" have OpenCL ? :1"), std::string::npos) << log;
  // PoCL offers a CPU device only: no GPU context.
  if (log.find("Failed creating the context...\n") != std::string::npos) {
    EXPECT_FALSE(available);
  } else {
    // The answer and the log must agree both ways: yes exactly when a GPU was named.
    EXPECT_EQ(available, log.find("GPU name:") != std::string::npos) << log;
  }
}

}  // namespace
