// Two refusals on real GL: a buffer copy of the wrong size touches neither
// the caller's memory nor the texture, and a look whose look-up image is
// missing says which one and draws its input unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Algo/AccelerationBuffer.h"
#include "Filters/ColorAdjustment/MissEtikateFilter.h"
#include "Filters/FilterObject/FilterObjectFactory.h"
#include "Filters/FilterObject/LookFilters.h"
#include "Source/tests/log_lines.h"
#include "filter_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr int kW = 24;
constexpr int kH = 16;
constexpr int kBytes = kW * kH * 4;

using SupportGLTest = FilterTest;

TEST_F(SupportGLTest, BufferCopiesOfAnotherSizeAreRefused) {
  const cv::Mat picture = RampAndNoise(kW, kH, 3);
  // Download: a short destination is not written past, nor written at all.
  auto read = std::make_shared<AccelerationBuffer>(kW, kH, BufferUsage::CPU_READ_GPU, 13);
  ASSERT_TRUE(read->Init(ctx));
  const Target target = PictureTarget(picture);
  Oryol::Id unused, source = target.pass;
  ASSERT_TRUE(read->CopyFromGPU(unused, source, true));
  for (const int size : {kBytes - 4, kBytes / 2, 0, kBytes + 4, -1}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> short_(size_t(std::max(0, size)) + 16, 0xAB);
    LogLines log;
    EXPECT_FALSE(read->DownloadData(short_.data(), size));
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("E download of " + std::to_string(size) + " bytes refused", 0), 0u) << lines[0];
    EXPECT_TRUE(std::all_of(short_.begin(), short_.end(), [](uint8_t b) { return b == 0xAB; }));
  }
  cv::Mat down(kH, kW, CV_8UC4);
  EXPECT_TRUE(read->DownloadData(down.data, kBytes));
  EXPECT_EQ(MaxLevelDifference(down, picture, true), 0.0);

  // Upload: a short source is refused and the texture keeps its image.
  auto write = std::make_shared<AccelerationBuffer>(kW, kH, BufferUsage::CPU_WRITE_GPU, 13);
  ASSERT_TRUE(write->Init(ctx));
  ASSERT_TRUE(write->UploadData(picture.data, kBytes));
  const std::vector<uint8_t> half(kBytes / 2, 0);
  LogLines log;
  EXPECT_FALSE(write->UploadData(half.data(), int(half.size())));
  const auto lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("E upload of " + std::to_string(kBytes / 2) + " bytes refused", 0), 0u) << lines[0];
  const Target shown = MakeTarget(kW, kH);
  Oryol::PooledPass pass = PassOf(shown);
  OriginFilter copy;
  copy.SetAppContext(ctx);
  copy.SetInputTexture(write->GetOryolID());
  copy.Render({0, 0, float(kW), float(kH)}, {&pass});
  EXPECT_EQ(MaxLevelDifference(ReadTarget(gfx, shown), picture, true), 0.0);
}

TEST_F(SupportGLTest, AMissingLookupImageIsNamedAndTheInputDrawn) {
  // The asset folder has no "lookup_miss_etikate.png".
  ASSERT_FALSE(std::filesystem::exists(GetFilterAssetFolder() + "lookup_miss_etikate.png"));
  const cv::Mat input = RampAndNoise(kW, kH, 4);
  MissEtikateFilter look;
  LogLines log;
  const cv::Mat out = RunFilter(look, input);
  const auto errors = Only(log.Take(), 'E');
  const std::string path = GetFilterAssetFolder() + "lookup_miss_etikate.png";
  const auto named = std::count_if(errors.begin(), errors.end(),
                                   [&](const std::string& l) { return l.find(path) != std::string::npos; });
  EXPECT_EQ(named, 1) << testing::PrintToString(errors);
  EXPECT_EQ(MaxLevelDifference(out, input, true), 0.0);
  EXPECT_EQ(look.WhatIsMissing(), path);
  // Once the image is there, the look draws it again.
  cv::Mat tiles(512, 512, CV_8UC4, cv::Scalar(10, 200, 30, 255));
  WriteAsset("lookup_miss_etikate.png", tiles);
  LookupFilter filter;
  filter.SetLookupImageName("lookup_miss_etikate.png");
  const cv::Mat looked = RunFilter(filter, input);
  EXPECT_EQ(filter.WhatIsMissing(), "");
  EXPECT_EQ(looked.at<cv::Vec4b>(5, 5)[0], 10);
  EXPECT_EQ(looked.at<cv::Vec4b>(5, 5)[1], 200);
}

}  // namespace
}  // namespace orxrender_test
