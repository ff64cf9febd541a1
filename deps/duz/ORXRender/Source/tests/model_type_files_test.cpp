// The render model type of real files the test makes: a synthetic camera
// recording (two lenses, an offset in its trailer), an equirectangular MP4
// written by our muxer with its 360-degree boxes, and a plain MP4.
#include <gtest/gtest.h>

#include <filesystem>

#include "Source/FisheyeResolve.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/media_fixtures.h"
#include "Source/tests/model_type_lines.h"

namespace orxrender_test {
namespace {

namespace fs = std::filesystem;
using namespace orxrender;

constexpr int64_t kNoNetworkId = -2147483648LL;

// The tests share one directory and the plain clip in it, made once for the suite. They only read
// that clip and write their own results under other names.
class ModelTypeOfFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test runs that overlap in time out of each other's directory.
    dir_ = (fs::temp_directory_path() / ("orxrender_model_type_" + std::to_string(getpid()))).string();
    fs::create_directories(dir_);
    // The picture is twice as wide as high, the usual shape of an equirectangular frame. The last
    // test still expects PLANE for it, so the shape alone must not make a file count as spherical.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x160:rate=30", "-t", "0.5", "-c:v", "libx264",
                        "-pix_fmt", "yuv420p", Path("plain.mov")}));
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string Path(const std::string& name) { return dir_ + "/" + name; }
  static std::string dir_;
};
std::string ModelTypeOfFiles::dir_;

TEST_F(ModelTypeOfFiles, ASyntheticCameraRecordingStitchesWithItsOffsetsModel) {
  const std::string corv = Path("shot.corv");
  const std::vector<std::string> argv = {SYNTHCAM_PROGRAM, "--offset", kOffset,  "--out", Path("shots"),
                                        "--frames",       "2",        "--fps",   "30",   "--corv",
                                        corv};
  ASSERT_TRUE(RunTool(argv).Succeeded());
  VideoAsset asset(corv, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata | MediaInfo));
  const std::string offset = Source::ResolveRenderOffsetForAsset(&asset, ZedeVazurozaRer::ShellFlags());
  ASSERT_FALSE(offset.empty());
  // The expected lens model is derived from the asset's own render offset, so the test checks that
  // the two routes agree and holds no fixed lens numbers.
  const auto expected = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset);
  ASSERT_TRUE(expected);
  // Capture starts after the offset and the expected model are resolved, so it holds only what the
  // two calls below write.
  LogLines log;
  // The default request ends on the sphere and PLANE_AUTO on the plane; both must carry the same
  // lens model.
  const RenderModelType sphere = Source::ResolveRenderModelTypeForAsset(&asset, RenderModelType());
  const RenderModelType plane =
      Source::ResolveRenderModelTypeForAsset(&asset, RenderModelType(RenderModelType::PLANE_AUTO));
  EXPECT_EQ(ModelTypeLines(log.Take()), std::vector<std::string>{});
  EXPECT_EQ(sphere.GetType(), RenderModelType::SPHERE_STITCHING);
  EXPECT_EQ(plane.GetType(), RenderModelType::PLANE_STITCHING);
  for (const RenderModelType* t : {&sphere, &plane}) {
    // Stops the test before the next line dereferences a missing model.
    ASSERT_TRUE(t->GetFisheyeModel());
    EXPECT_TRUE(IsSameFisheyeModel(*t->GetFisheyeModel(), *expected));
  }
}

TEST_F(ModelTypeOfFiles, AnEquirectangularMp4IsDrawnOnTheSphereWithoutALensModel) {
  // The video is copied from the plain clip without re-encoding, so the pictures are the same and
  // the panorama boxes alone account for the different result from the plain test.
  ASSERT_TRUE(Remux(Path("plain.mov"), Path("equi.mp4"), 0, "equirectangular", "mono"));
  VideoAsset asset(Path("equi.mp4"), kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata | MediaInfo));
  LogLines log;
  const RenderModelType sphere = Source::ResolveRenderModelTypeForAsset(&asset, RenderModelType());
  const RenderModelType plane =
      Source::ResolveRenderModelTypeForAsset(&asset, RenderModelType(RenderModelType::PLANE_AUTO));
  EXPECT_EQ(ModelTypeLines(log.Take()), std::vector<std::string>{});
  EXPECT_EQ(sphere.GetType(), RenderModelType::SPHERE_EQUIRECTANGULAR);
  EXPECT_EQ(plane.GetType(), RenderModelType::PLANE_EQUIRECTANGULAR);
  EXPECT_FALSE(sphere.GetFisheyeModel());
  EXPECT_FALSE(plane.GetFisheyeModel());
}

TEST_F(ModelTypeOfFiles, APlainMp4IsAFlatPicture) {
  VideoAsset asset(Path("plain.mov"), kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata | MediaInfo));
  LogLines log;
  const RenderModelType t = Source::ResolveRenderModelTypeForAsset(&asset, RenderModelType());
  // The request was the default type, yet the line names PLANE_AUTO: a file without lens or
  // panorama data passes through that type on its way down to PLANE. The vector comparison also
  // requires this to be the only such line.
  EXPECT_EQ(ModelTypeLines(log.Take()), std::vector<std::string>{"E asset does not fits PLANE_AUTO, down-grade to PLANE"});
  EXPECT_EQ(t.GetType(), RenderModelType::PLANE);
}

}  // namespace
}  // namespace orxrender_test
