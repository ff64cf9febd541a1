// Choosing and making a clip's enhancement component.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "component_test_rig.h"
#include "exporter/component/ImageEnhancementFactory.h"
#include "test_enhancement.h"

namespace cor::testing_support {
namespace {

// Covers how a clip gets an enhancement component: which kind its flags select, whether the clip
// is long enough, and how the chosen kind is made and initialised. The flags map to at most one
// kind, which is looked up in a table of factory functions filled by the caller. A made component
// receives the mapper and the delivery callback and is initialised before it is handed back.
// Having no flag set is a normal outcome without an error, whereas a missing factory or a failed
// initialisation returns an error and leaves the output pointer empty.
TEST(ImageEnhancementChoice, FirstFlagInOrder) {
  struct Case {
    bool hdr, denoise, superNight, cartoon, underwater;
    std::optional<ImageEnhancementKind> kind;
  };
  const Case cases[] = {
      {false, false, false, false, false, std::nullopt},
      {true, false, true, true, true, ImageEnhancementKind::kDenoise},
      {false, true, true, false, false, ImageEnhancementKind::kDenoise},
      {false, false, true, true, true, ImageEnhancementKind::kSuperNight},
      {false, false, false, true, true, ImageEnhancementKind::kCartoon},
      {false, false, false, false, true, ImageEnhancementKind::kUnderwater},
  };
  for (const auto& c : cases) {
    FrameRenderInfo info;
    info.hdr = c.hdr;
    info.denoise = c.denoise;
    info.superNight = c.superNight;
    info.cartoon = c.cartoon;
    info.underwater = c.underwater;
    EXPECT_EQ(ChooseImageEnhancement(info), c.kind);
  }
}

TEST(ImageEnhancementChoice, OnlyClipsOfMoreThanTenFrames) {
  FrameRenderInfo denoise;
  denoise.denoise = true;
  EXPECT_FALSE(ClipUsesImageEnhancement(30.0, 300, false, denoise));  // 10 frames
  // 334 ms at 30 fps is 10.02 frames, just past the limit; 333 ms would be 9.99. Below, 167 ms
  // reaches the same 334 once doubled.
  EXPECT_TRUE(ClipUsesImageEnhancement(30.0, 334, false, denoise));
  EXPECT_TRUE(ClipUsesImageEnhancement(30.0, 167, true, denoise));    // doubled by the replay
  // Length alone is not enough: 5000 ms without a flag is still refused.
  EXPECT_FALSE(ClipUsesImageEnhancement(30.0, 5000, false, FrameRenderInfo{}));
}

TEST(ImageEnhancementFactory, MakesGivesAndInitialises) {
  ImageEnhancementFactories factories;
  std::shared_ptr<TestEnhancement> made;
  std::vector<std::string> kindsAsked;
  factories.Set(ImageEnhancementKind::kSuperNight, [&](const FrameRenderInfo& info) {
    kindsAsked.push_back("night " + std::to_string(info.superNightParam));
    // The test keeps its own reference to the object, so it can check that the very same one comes
    // back and look at what was done to it.
    made = std::make_shared<TestEnhancement>(1);
    return made;
  });
  auto mapper = std::make_shared<BgrFrameMapper>();
  std::vector<int64_t> delivered;
  FrameRenderInfo info;
  info.superNight = true;
  std::shared_ptr<ImageEnhancement> out;
  ASSERT_EQ(CreateImageEnhancement(info, factories, mapper,
                                   [&](const std::shared_ptr<MediaUnit>& u) {
                                     delivered.push_back(u->timeMs);
                                     // A null error tells the enhancement that the unit was
                                     // accepted.
                                     return std::shared_ptr<Error>();
                                   },
                                   out),
            nullptr);
  ASSERT_EQ(out, made);
  // The parameter was never set here, so this also pins its default of 3. Both sides use
  // to_string, which keeps the formatting equal.
  EXPECT_EQ(kindsAsked, std::vector<std::string>({"night " + std::to_string(3.0f)}));
  EXPECT_EQ(made->initCalls, 1);
  EXPECT_EQ(made->Mapper(), mapper);
  // The test enhancement holds one unit back and delivers the rest at the end.
  for (int64_t t : {0, 33, 66}) ASSERT_EQ(out->SendUnit(CodeVideoUnit(1, t)), nullptr);
  // After three sends the unit at 66 is still held; SendEOF releases it, so a caller that skips
  // SendEOF loses the last picture.
  EXPECT_EQ(delivered, std::vector<int64_t>({0, 33}));
  ASSERT_EQ(out->SendEOF(), nullptr);
  EXPECT_EQ(delivered, std::vector<int64_t>({0, 33, 66}));

  // No flag: nothing made, no error.
  std::shared_ptr<ImageEnhancement> none;
  // The null callback does not matter here, since no component is made to receive it.
  EXPECT_EQ(CreateImageEnhancement(FrameRenderInfo{}, factories, mapper, nullptr, none), nullptr);
  EXPECT_FALSE(none);
}

TEST(ImageEnhancementFactory, MissingKindOrFailedInitFails) {
  ImageEnhancementFactories factories;
  FrameRenderInfo info;
  info.hdr = true;
  info.cartoon = true;
  std::shared_ptr<ImageEnhancement> out;
  auto err = CreateImageEnhancement(info, factories, nullptr, nullptr, out);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err->domain, "RenderExporter");
  // hdr outranks cartoon, so the error names denoise as the kind that has no factory.
  EXPECT_EQ(err->desc, "no denoise enhancement is available");
  EXPECT_FALSE(out);

  factories.Set(ImageEnhancementKind::kDenoise, [](const FrameRenderInfo&) {
    auto e = std::make_shared<TestEnhancement>();
    // Set before the object is returned, because CreateImageEnhancement runs the initialisation
    // itself.
    e->initError = ImageEnhancement::MakeStatusError(rir::Status(-11, "no device", "denoise"));
    return e;
  });
  err = CreateImageEnhancement(info, factories, nullptr, nullptr, out);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, -11);
  EXPECT_STREQ(err->domain, "rir.aError");
  // The factory did make an object, but after the failed initialisation the caller gets only the
  // error, with its code and domain unchanged.
  EXPECT_FALSE(out);
}

}  // namespace
}  // namespace cor::testing_support
