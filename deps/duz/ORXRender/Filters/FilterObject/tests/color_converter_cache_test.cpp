// The colour-converter cache over media textures of frames that the
// loaders filled from ffmpeg-made pictures.
#include <gtest/gtest.h>

#include "Filters/FilterObject/ColorConverterCache.h"
#include "Media/TextureLoader/TextureLoader.h"
#include "filter_test_kit.h"
#include "texture_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

class ColorConverterCacheTest : public FilterTest {
 protected:
  std::shared_ptr<MediaTexture> part(const char* pixFmt, int index) {
    if (loaders_.empty()) loaders_ = MemoryLoaders(ctx);
    const auto frame = LoadedFrame(loaders_, SampleOf(TestsrcFrame(pixFmt, 64, 48, 64, index)));
    if (!frame) return nullptr;
    frames_.push_back(frame);
    return std::make_shared<MediaTexture>(gfx, 64, 48, frame, Oryol::Id::InvalidId());
  }
  // One frame of the scene renderer's conversion step.
  std::vector<std::shared_ptr<ColorConverter>> convert(ColorConverterCache& cache,
                                                        const std::vector<std::shared_ptr<MediaTexture>>& parts) {
    std::vector<std::shared_ptr<ColorConverter>> used;
    for (const auto& p : parts) used.push_back(cache.Take(p.get()));
    cache.Clear();
    for (const auto& c : used) {
      if (c) cache.PutBack(c);
    }
    return used;
  }

  std::vector<std::shared_ptr<TextureLoader>> loaders_;
  std::vector<std::shared_ptr<TextureFrame>> frames_;
};

TEST_F(ColorConverterCacheTest, TwoPartsOfOneFormatKeepTheirTwoConverters) {
  ColorConverterCache cache(ctx);
  const auto left = part("nv12", 0), right = part("nv12", 1);
  ASSERT_TRUE(left && right);
  const auto first = convert(cache, {left, right});
  ASSERT_EQ(first.size(), 2u);
  ASSERT_TRUE(first[0] && first[1]);
  EXPECT_NE(first[0], first[1]);
  EXPECT_EQ(cache.Size(), 2u);
  // The next frame (new frames, the same format) takes the same two back.
  const auto second = convert(cache, {part("nv12", 2), part("nv12", 3)});
  EXPECT_EQ(second, first);
  EXPECT_EQ(cache.Size(), 2u);
}

TEST_F(ColorConverterCacheTest, AFormatChangeReleasesTheOldConvertersAtTheEndOfThatFrame) {
  ColorConverterCache cache(ctx);
  auto used = convert(cache, {part("nv12", 0), part("nv12", 1)});
  std::weak_ptr<ColorConverter> oldA = used[0], oldB = used[1];
  used.clear();
  // Planar YUV parts: other converters; the NV12 ones go with the frame.
  const auto yuv = convert(cache, {part("yuv420p", 0)});
  ASSERT_TRUE(yuv[0]);
  EXPECT_TRUE(oldA.expired());
  EXPECT_TRUE(oldB.expired());
  EXPECT_EQ(cache.Size(), 1u);
  // RGB parts need none: the cache ends empty.
  const auto rgb = convert(cache, {part("rgba", 0)});
  EXPECT_EQ(rgb[0], nullptr);
  EXPECT_EQ(cache.Size(), 0u);
}

TEST_F(ColorConverterCacheTest, APartWithoutFactoryGivesNull) {
  ColorConverterCache cache(ctx);
  convert(cache, {part("nv12", 0)});
  ASSERT_EQ(cache.Size(), 1u);
  // A given texture (no frame) and an RGB frame: no factory, the kept NV12
  // converter is not theirs.
  gfx->PushResourceLabel();
  const Oryol::Id texture = MakeTexture(Constant(4, 4, cv::Vec4b(1, 1, 1, 1)));
  MediaTexture given(gfx, 4, 4, texture, gfx->PopResourceLabel());
  EXPECT_EQ(cache.Take(&given), nullptr);
  EXPECT_EQ(cache.Take(part("rgb24", 0).get()), nullptr);
  EXPECT_EQ(cache.Size(), 1u);
}

}  // namespace
}  // namespace orxrender_test
