// The sample camera files' own offset, as the render engine reads it: a video
// and a photo of two lens sizes resolve to a two-lens fisheye model of lens
// type 16 whose circles are the files' two halves, and a stitched picture is
// granted where one is asked for (no fall-back to the plain picture).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CameraModel/FisheyeModel.h"
#include "Source/FisheyeResolve.h"
#include "Source/ImageAsset.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "RenderModel/RenderModelType.h"
#include "sample_writer.h"

namespace {

namespace fs = std::filesystem;
using orxrender::RenderModelType;

TEST(SampleOffset, TheRenderEngineResolvesTheSampleFilesOffsets) {
  const fs::path dir = fs::temp_directory_path() / ("corv_sample_offset_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    bool video;
    int lensSize;
  };
  for (const Case c : {Case{true, 320}, Case{false, 320}, Case{true, 64}}) {
    SCOPED_TRACE(std::string(c.video ? "video " : "photo ") + std::to_string(c.lensSize));
    const std::string path = (dir / (std::to_string(c.lensSize) + (c.video ? ".corv" : ".corp"))).string();
    corv_sample::SampleOptions o;
    o.lens_size = c.lensSize;
    std::string error;
    ASSERT_EQ(c.video ? corv_sample::MakeVideo(path, o, error) : corv_sample::MakePhoto(path, o, error), 0) << error;

    std::unique_ptr<orxrender::Asset> asset;
    if (c.video) {
      auto v = std::make_unique<orxrender::VideoAsset>(path, orxrender::kNoNetworkId);
      ASSERT_TRUE(v->Parse(orxrender::MediaInfo | orxrender::ExtraMetadata));
      asset = std::move(v);
    } else {
      auto i = std::make_unique<orxrender::ImageAsset>(path, orxrender::kNoNetworkId);
      ASSERT_TRUE(i->Parse(orxrender::ExtraMetadata | orxrender::Exif));
      asset = std::move(i);
    }
    const std::string offset = asset->GetOffset();
    ASSERT_FALSE(offset.empty());
    const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset);
    ASSERT_NE(model, nullptr) << offset;
    EXPECT_EQ(model->lensType, 16);
    ASSERT_EQ(model->GetModelCount(), 2u);
    const double r = c.lensSize / 2.0;
    for (size_t lens = 0; lens < 2; ++lens) {
      SCOPED_TRACE(lens);
      const orxrender::FisheyeImageModel& m = model->GetModel(lens);
      EXPECT_DOUBLE_EQ(m.radius, r);
      EXPECT_DOUBLE_EQ(m.centerX, r + lens * c.lensSize);
      EXPECT_DOUBLE_EQ(m.centerY, r);
      EXPECT_EQ(m.width, 2 * c.lensSize);
      EXPECT_EQ(m.height, c.lensSize);
    }
    const RenderModelType type = orxrender::Source::ResolveRenderModelTypeForAsset(
        asset.get(), RenderModelType(RenderModelType::PLANE_STITCHING));
    EXPECT_NE(type.GetType(), RenderModelType::PLANE) << offset;
    EXPECT_EQ(type.GetCategory(), 2) << offset;
  }
  fs::remove_all(dir);
}

}  // namespace
