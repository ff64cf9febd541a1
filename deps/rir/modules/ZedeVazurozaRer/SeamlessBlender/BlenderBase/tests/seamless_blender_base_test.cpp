// The seamless blender interface: common state, belt sizes and the default
// bodies of operations a back end does not supply.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SeamlessBlender/SeamlessBlenderBase.h"

namespace {

// Tests the base class through a minimal subclass that supplies only a rotation setter and an init
// returning 0, so the checks exercise inherited behaviour. The first tests call setters and read
// the derived belt sizes, flags and lens lists back through getters. The default bodies are then
// run from a table that pairs each call with its result and its printed text. The last test
// follows an OpenCL reference count while image sources are copied, moved and destroyed.
class BareBlender : public cor::SeamlessBlenderBase {
 public:
  void setRotationMatrix(cv::InputArray) override {}
  int init(const std::string&) override { return 0; }
};

constexpr char kOffset[] =
    "2_960.000_960.000_960.000_0.000_0.000_0.000_960.000_2880.000_960.000_0.000_0.000_180.000_"
    "3840_1920_528";

TEST(SeamlessBase, BeltSizes) {
  BareBlender b;
  EXPECT_EQ(b.beltWidth(), 180);  // full size until a belt setter runs
  EXPECT_EQ(b.beltHeight(), 3240);
  // Blend width 16 keeps the full belt at 180 by 3240 but selects a third of it, 60 by 1080.
  b.setBlendWidth(16.f);
  EXPECT_EQ(b.beltWidth(), 60);
  EXPECT_EQ(b.beltHeight(), 1080);
  // Level 0 gives a third of the full size, level 1 half and level 2 all of it; 7 gives the same
  // as 2.
  const struct {
    int level, width, height;
  } levels[] = {{0, 60, 1080}, {1, 90, 1620}, {2, 180, 3240}, {7, 180, 3240}};
  for (const auto& k : levels) {
    // One blender runs through all the levels, so each size must come from the full belt and not
    // from the previous level's result.
    b.setBeltScaleLevel(k.level);
    EXPECT_EQ(b.beltWidth(), k.width) << k.level;
    EXPECT_EQ(b.beltHeight(), k.height) << k.level;
  }
  BareBlender six;
  // Blend width 6 halves the full width to 90, and the belt is a third of that, 30; the heights
  // stay as they were for 16.
  six.setBlendWidth(6.f);
  EXPECT_EQ(six.fullBeltWidth(), 90);
  EXPECT_EQ(six.beltWidth(), 30);
  EXPECT_EQ(six.fullBeltHeight(), 3240);
  EXPECT_EQ(six.beltHeight(), 1080);
}

TEST(SeamlessBase, CommonSetters) {
  BareBlender b;
  b.setBlendWidthScale(-0.5f);
  EXPECT_EQ(b.blendWidthScale(), 0.f);
  b.setBlendWidthScale(3.f);
  EXPECT_EQ(b.blendWidthScale(), 1.f);
  b.setBlendWidthScale(0.25f);
  EXPECT_EQ(b.blendWidthScale(), 0.25f);

  // The order matters because the blender is reused: type 9 follows a stored true from type 13 and
  // must still read back false.
  const struct {
    int type;
    bool stored;
  } colour[] = {{4, false}, {0, true}, {13, true}, {9, false}};
  for (const auto& k : colour) {
    b.setBlenderType(k.type);
    b.setColorAdjust(true);
    EXPECT_EQ(b.colorAdjust(), k.stored) << k.type;
  }

  b.setLensImageSize(1920, 1920);
  EXPECT_EQ(b.lensCount(), 2);
  EXPECT_EQ(b.inputImageWidths(), (std::vector<int>{1920, 1920}));
  EXPECT_EQ(b.inputImageHeights(), (std::vector<int>{1920, 1920}));

  // Taking the index consumes it: the first call yields 0 and later ones -1.
  EXPECT_EQ(b.takePendingIndex(), 0);
  EXPECT_EQ(b.takePendingIndex(), -1);
  EXPECT_EQ(b.takePendingIndex(), -1);
}

TEST(SeamlessBase, OffsetIsParsed) {
  BareBlender b;
  EXPECT_TRUE(b.setOffset(kOffset));
  EXPECT_EQ(b.lensCount(), 2);
  EXPECT_EQ(b.lensTypes(), (std::vector<int>{16, 16}));
  BareBlender bad;
  EXPECT_FALSE(bad.setOffset("2_960.000_garbage"));
  EXPECT_FALSE(bad.setOffset(""));
}

TEST(SeamlessBase, DefaultBodiesSayWhatIsNotSupported) {
  BareBlender b;
  cv::Mat img(4, 4, CV_8UC1, cv::Scalar(1)), out;
  const struct {
    const char* text;  // the line written, or nullptr for none
    int expected;      // the result, or 99 for operations without one
    // The lambdas capture b, img and out by reference, so these must outlive the table.
    std::function<int()> call;
  } cases[] = {
      {"not supported function:cor::SeamlessBlenderBase::getFlow", 99,
       [&] { b.getFlow(out, out); return 99; }},
      {"not supported function:cor::SeamlessBlenderBase::getAlphaIndex", -1,
       [&] { return b.getAlphaIndex(); }},
      {"not supported function:cor::SeamlessBlenderBase::getLeftMap", 99,
       [&] { b.getLeftMap(out, 1); return 99; }},
      {"not supported function\n", 99, [&] { b.setFisheye2SphereMap(img); return 99; }},
      {"not supported function\n", 99, [&] { b.resetDynamicStitcher(); return 99; }},
      {"not supported blendImage type", 0, [&] { return b.blendImage(std::vector<cv::Mat>{img}); }},
      {"not supported blendImage type", 0, [&] { return b.blendImage(img, out); }},
      {"not supported blendImage type", 0, [&] { return b.blendImageWithNotSetImage(img, out); }},
      {"not supported\n", -1, [&] { return b.blendImage(img, img, out, true); }},
      {"not supported\n", -1, [&] { return b.blendImage(img, out, false); }},
      {"not supported blendFrame type", 0, [&] { return b.blendFrame(img, img, out); }},
      {"not supported blendFrame type", 0,
       [&] { return b.blendFrame(std::vector<std::vector<cv::Mat>>{{img}, {img}}); }},
      {"not supported\n", -1, [&] { return b.setImage(img, img, true); }},
      {"not supported\n", 0, [&] { return b.setImage(img); }},
      {"not supported\n", 0, [&] { return b.setFrame(img, img); }},
      {nullptr, -1, [&] { return b.setFrame(std::vector<cor::ClImageSource>{}); }},
      {nullptr, 99, [&] { b.setLogoImage(img); return 99; }},
  };
  for (const auto& k : cases) {
    testing::internal::CaptureStdout();
    const int result = k.call();
    // Capture ends before the expectations run, so their failure messages are not swallowed.
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, k.expected) << (k.text ? k.text : "(silent)");
    if (k.text) {
      // This is a substring search, so the entries ending in a newline also prove that no function
      // name follows the text.
      EXPECT_NE(log.find(k.text), std::string::npos) << log;
      // Exactly one newline means that a default body reports once, even if it forwards to another
      // overload.
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    } else {
      EXPECT_TRUE(log.empty()) << log;
    }
  }
  EXPECT_TRUE(out.empty());  // no default body touches its outputs
}

TEST(SeamlessBase, ClImageSourceCopiesKeepBalancedReferences) {
  cl_platform_id platform = nullptr;
  cl_uint count = 0;
  try {
    if (rir::clGetPlatformIDs(1, &platform, &count) != CL_SUCCESS || count == 0)
      GTEST_SKIP() << "no OpenCL platform on this machine";
  } catch (const rir::CLException&) {
    GTEST_SKIP() << "no OpenCL runtime on this machine";
  }
  cl_device_id device = nullptr;
  ASSERT_EQ(rir::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr), CL_SUCCESS);
  cl_int err = 0;
  cl_context ctx = rir::clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
  ASSERT_EQ(err, CL_SUCCESS);
  cl_mem mem = rir::clCreateBuffer(ctx, CL_MEM_READ_WRITE, 64, nullptr, &err);
  ASSERT_EQ(err, CL_SUCCESS);
  // The count goes from 1 to 2 here.
  rir::clRetainMemObject(mem);  // our own reference, so the count stays readable
  auto refs = [&] {
    cl_uint n = 0;
    rir::clGetMemObjectInfo(mem, CL_MEM_REFERENCE_COUNT, sizeof n, &n, nullptr);
    return n;
  };
  {
    cor::ClImageSource a;
    a.kind = 0;
    a.clImage = mem;  // takes the creation reference
    {
      // The two list elements each retain the buffer, 2 + 2 = 4; the initializer's temporaries
      // have already released theirs.
      std::vector<cor::ClImageSource> list{a, a};
      EXPECT_EQ(refs(), 4u);
      // A move hands the reference over, so the count stays at 4 and the emptied element must not
      // release it later.
      cor::ClImageSource moved = std::move(list[0]);
      EXPECT_EQ(refs(), 4u);
    }
    // Leaving the block drops the references of list[1] and moved, 4 - 2 = 2.
    EXPECT_EQ(refs(), 2u);
    cor::ClImageSource owned;
    owned.kind = 1;  // kind 1 belongs to its image object: never released here
    owned.clImage = mem;
  }
  // Only a released its reference, 2 - 1 = 1; had owned released one too, the buffer would be gone
  // before this query.
  EXPECT_EQ(refs(), 1u);
  rir::clReleaseMemObject(mem);
  rir::clReleaseContext(ctx);
}

}  // namespace
