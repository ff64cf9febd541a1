// The thumbnail service's footage roads beyond plain camera videos: a Heron
// bullet-time video drawn from image layout 1, a raw (DNG) photo developed
// and drawn flat, and photo groups named by their group path (an interval
// series of JPEG or of DNG pictures gives its first member's picture, an
// HDR group without a merged picture ends in a failure, never a hang).
// Real worker thread, GL under X (Xvfb); fixtures from our sample writer,
// ffmpeg and the linear DNG script.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <cstdio>
#include <opencv2/core.hpp>

#include "atelier_testing/test_support.h"
#include "models/footage_type.h"
#include "sample_writer.h"
#include "utilities/offset_helper.h"
#include "Source/Asset.h"
#include "Base/CorvanaCamera.h"
#include "thumbnail_fixtures.h"
#include "thumbnail_service_fixture.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using namespace thumbnail_testing;

// The linear DNG of the script: red on the left half, blue added below.
std::string linearDng(const std::string& name) {
  return fixture(name, [](const std::string& out) {
    bool ok = false;
    testing::runTool({"/usr/bin/python3", MAKE_LINEAR_DNG, out, "64", "48"}, ok);
    return ok;
  });
}

std::string solidJpeg(const std::string& name, const char* colour) {
  return fixture(name, [colour](const std::string& out) {
    return ffmpeg({"-f", "lavfi", "-i", std::string("color=c=") + colour + ":size=320x240", "-frames:v", "1", out});
  });
}

// The mean colour (B, G, R) of a rectangle of the picture, given in shares of
// its width and height.
cv::Scalar meanOf(const cv::Mat& bgr, double x0, double y0, double x1, double y1) {
  const cv::Rect r(int(x0 * bgr.cols), int(y0 * bgr.rows), int((x1 - x0) * bgr.cols), int((y1 - y0) * bgr.rows));
  return cv::mean(bgr(r));
}

class ThumbnailPathsTest : public ThumbnailServiceTest {
 protected:
  // Runs one request; the picture (empty on failure) and whether the
  // service reported the failure.
  cv::Mat request(const std::string& path, int w, int h, bool& failed) {
    QObject owner;
    Deliveries spy;
    QSignalSpy failures(&service(), &AsyncThumbnailService::thumbnailFailed);
    if (!service().isRunning()) { EXPECT_TRUE(service().startIfEnabled()); }
    service().addTask(task(path, w, h, 0, 0, &owner));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() + failures.count() >= 1; }, llog_testing::WaitLimitMs(120000)));
    failed = failures.count() > 0;
    const auto image = service().takeThumbnail(QString::fromStdString(path), 0, w, h, 0);
    return image ? bgrOf(*image) : cv::Mat();
  }
};

TEST_F(ThumbnailPathsTest, AHeronBulletTimeVideoIsDrawnFromLayoutOne) {
  const std::string video = fixture("heron_bullet.corv", [](const std::string& out) {
    bool ok = false;
    testing::runTool({CORV_SAMPLE, "video", out, "--seconds", "1", "--fps", "30", "--lens", "64", "--camera",
                      "Corvana Heron", "--meta", "sub_media_type=01000000"},
                     ok);
    return ok;
  });
  const std::string plain = fixture("heron_plain.corv", [](const std::string& out) {
    bool ok = false;
    testing::runTool({CORV_SAMPLE, "video", out, "--seconds", "1", "--fps", "30", "--lens", "64", "--camera",
                      "Corvana Heron"},
                     ok);
    return ok;
  });
  ASSERT_FALSE(video.empty() || plain.empty());
  ASSERT_TRUE(MetadataCache::instance().getMetadata(QString::fromStdString(video), true)->IsBulletTime());
  struct Case {
    std::string path;
    int viewKind, layout;
  };
  const std::vector<Case> cases = {{video, 1, 1}, {plain, 0, 0}};
  for (const Case& c : cases) addGroup(QString::fromStdString(c.path), {QString::fromStdString(c.path)}, 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    bool failed = true;
    const cv::Mat picture = request(cases[i].path, 320, 160, failed);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(picture.empty());
    ASSERT_TRUE(waitModels(i + 1));
    const ModelRecord chosen = models()[i];
    EXPECT_EQ(chosen.viewKind, cases[i].viewKind);
    EXPECT_EQ(chosen.imageLayout, cases[i].layout);
  }
}

TEST_F(ThumbnailPathsTest, ARawPhotoIsDevelopedAndDrawnFlat) {
  const std::string dng = linearDng("raw/linear.dng");
  ASSERT_FALSE(dng.empty());
  ASSERT_TRUE(MetadataCache::instance().getMetadata(QString::fromStdString(dng), true)->IsDng());
  addGroup(QString::fromStdString(dng), {QString::fromStdString(dng)}, FootageType::kPhotoRaw);
  bool failed = true;
  const cv::Mat picture = request(dng, 320, 240, failed);
  ASSERT_FALSE(failed);
  ASSERT_EQ(picture.size(), cv::Size(320, 240));
  ASSERT_TRUE(waitModels(1));
  EXPECT_EQ(models()[0].type, orxrender::RenderModelType::PLANE);
  EXPECT_EQ(models()[0].imageLayout, 0);
  // Red on the upper left, blue on the lower right, dark on the upper right.
  const cv::Scalar upperLeft = meanOf(picture, 0.1, 0.1, 0.4, 0.4), lowerRight = meanOf(picture, 0.6, 0.6, 0.9, 0.9),
                   upperRight = meanOf(picture, 0.6, 0.1, 0.9, 0.4);
  EXPECT_GT(upperLeft[2], upperLeft[0] + 100) << upperLeft;
  EXPECT_GT(lowerRight[0], lowerRight[2] + 100) << lowerRight;
  for (int k = 0; k < 3; ++k) EXPECT_LT(upperRight[k], 100) << upperRight;
}

// A camera's raw photo (the script's DNG with a two-lens trailer of a
// Heron2) is stitched from the lens layout of the camera's raw picture.
TEST_F(ThumbnailPathsTest, ACameraRawPhotoIsStitchedFromItsRawLensLayout) {
  const std::string dng = fixture("raw/camera.dng", [](const std::string& out) {
    bool ok = false;
    testing::runTool({"/usr/bin/python3", MAKE_LINEAR_DNG, out, "128", "64"}, ok);
    corv_sample::SampleOptions o;
    o.camera = "Corvana Heron2";
    o.lens_size = 64;
    o.write_gyro = false;
    o.offset = "2_32.000_32.000_32.000_0.000_0.000_0.000_96.000_32.000_32.000_180.000_0.000_0.000_128_64_528";
    std::string error;
    return ok && corv_sample::AppendTrailer(out, o, false, error) == 0;
  });
  ASSERT_FALSE(dng.empty());
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(dng), true);
  ASSERT_TRUE(metadata->IsDng());
  ASSERT_TRUE(metadata->HasOffset());
  // The raw picture's lens layout, as the offset adjustment of a raw photo
  // gives it: not the camera's stored one.
  const std::string raw = OffsetHelper::adjustOffsetForAccessory(metadata->GetStoredOffset(), metadata->GetAsset(), true);
  ASSERT_NE(raw, metadata->GetStoredOffset());
  addGroup(QString::fromStdString(dng), {QString::fromStdString(dng)}, FootageType::kPhotoRaw);
  bool failed = true;
  const cv::Mat picture = request(dng, 400, 200, failed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(picture.size(), cv::Size(400, 200));
  ASSERT_TRUE(waitModels(1));
  EXPECT_EQ(models()[0].type, orxrender::RenderModelType::PLANE_STITCHING);
  EXPECT_EQ(models()[0].offset, raw);
}

TEST_F(ThumbnailPathsTest, PhotoGroupsByTheirGroupPath) {
  const std::string red = solidJpeg("groups/red.jpg", "red"), blue = solidJpeg("groups/blue.jpg", "blue");
  const std::string dngA = linearDng("groups/raw_a.dng"), dngB = linearDng("groups/raw_b.dng");
  ASSERT_FALSE(red.empty() || blue.empty() || dngA.empty() || dngB.empty());
  const auto q = [](const std::string& s) { return QString::fromStdString(s); };
  struct Case {
    const char* what;
    std::string key;  // the group path, not a file
    QStringList files;
    int footageType;
    bool picture;
    const char* logged;  // or ""
  };
  const std::vector<Case> cases = {
      {"an interval series of JPEG pictures", "/groups/interval-jpeg", {q(red), q(blue)}, FootageType::kPhotoInterval,
       true, ""},
      {"a burst of DNG pictures", "/groups/burst-dng", {q(dngA), q(dngB)}, FootageType::kPhotoBurst, true, ""},
      {"an HDR group of two brackets, one short of a merge", "/groups/hdr-dng", {q(dngA), q(dngB)},
       FootageType::kPhotoHdr, false, "a raw bracket needs three files, not 2"},
      {"an unknown group", "/groups/none", {}, FootageType::kPhotoInterval, false, "source group is empty for: "},
  };
  for (const Case& c : cases)
    if (!c.files.isEmpty()) addGroup(q(c.key), c.files, c.footageType);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::LogCapture log;
    bool failed = false;
    const cv::Mat picture = request(c.key, 320, 240, failed);
    const std::string lines = log.text();
    EXPECT_EQ(failed, !c.picture);
    ASSERT_EQ(picture.empty(), !c.picture);
    if (*c.logged) {
      EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
    }
    if (!c.picture) continue;
    // The first member's picture: red (JPEG) or the raw's red upper left.
    const cv::Scalar upperLeft = meanOf(picture, 0.1, 0.1, 0.4, 0.4);
    EXPECT_GT(upperLeft[2], upperLeft[0] + 100) << upperLeft;
    const cv::Scalar lowerRight = meanOf(picture, 0.6, 0.6, 0.9, 0.9);
    if (c.footageType == FootageType::kPhotoInterval) {
      EXPECT_GT(lowerRight[2], lowerRight[0] + 100) << "all red, not the blue second member " << lowerRight;
    } else {
      EXPECT_GT(lowerRight[0], lowerRight[2] + 100) << lowerRight;
    }
  }
}

}  // namespace
}  // namespace atelier
