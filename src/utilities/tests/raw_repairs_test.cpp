// Raw roads repaired: DNGs in each TIFF orientation developed upright and not
// mirrored on the single-DNG, raw HDR and night roads (against dcraw_emu's
// development of the same file); lossless-JPEG DNGs (our own fixture
// writer's, read by LibRaw's unprocessed_raw as the truth) reading to the
// raw of their uncompressed twins on every road; a JPEG HDR group without a
// lens offset; the crop of the HDR merge; the night JPEG burst's order.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/calib3d.hpp>

#include "atelier_testing/pictures.h"
#include "atelier_testing/test_support.h"
#include "mbb_hdr/BracketHdrMerger.h"
#include "photo_group_fixtures.h"
#include "rir/dng.h"
#include "rir/superNight.h"
#include "upright_truth.h"
#include "utilities/raw_image_utils.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace atelier {
namespace {

namespace fs = std::filesystem;
using namespace photo_fixtures;

cv::Mat PictureOf(const std::shared_ptr<AVFrame>& frame) {
  cv::Mat rgb(frame->height, frame->width, CV_8UC3, frame->data[0], frame->linesize[0]), bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

// A square scene no turn or mirror maps onto itself: a smooth ramp, a
// bright block near the top left and a dark one lower right of the centre.
cv::Mat MarkedScene(int size) {
  cv::Mat bgr(size, size, CV_8UC3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      bgr.at<cv::Vec3b>(y, x) = cv::Vec3b::all(static_cast<uint8_t>(70 + 40 * x / size + 20 * y / size));
  bgr(cv::Rect(size / 8, size / 10, size / 3, size / 6)).setTo(cv::Scalar::all(230));
  bgr(cv::Rect(size * 5 / 8, size / 2, size / 5, size / 3)).setTo(cv::Scalar::all(15));
  return bgr;
}

constexpr int kScene = 256;

class RawRepairs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string((fs::temp_directory_path() / ("atelier_raw_repairs_" + std::to_string(getpid()))).string());
    fs::create_directories(*dir_);
    const cv::Mat scene = MarkedScene(kScene);
    for (int value = 1; value <= 8; ++value)
      ASSERT_TRUE(WriteDng(Path("oriented_" + std::to_string(value) + ".dng"), Mosaic(scene, 1.0),
                           {"orientation=" + std::to_string(value)}));
    // Brackets and a noisy burst, each file once uncompressed and once as
    // lossless JPEG.
    const double gains[3] = {0.25, 1.0, 4.0};
    for (int i = 0; i < 3; ++i) {
      cv::Mat noisy = scene.clone();
      cv::Mat noise(noisy.size(), CV_8UC3);
      cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(4));
      cv::add(noisy, noise, noisy);
      for (const char* kind : {"plain", "lossless"}) {
        const std::string compression = std::string("compression=") + (kind[0] == 'p' ? "1" : "7");
        ASSERT_TRUE(WriteDng(Path(std::string("bracket_") + kind + "_" + std::to_string(i) + ".dng"),
                             Mosaic(scene, gains[i]), {compression}));
        ASSERT_TRUE(WriteDng(Path(std::string("burst_") + kind + "_" + std::to_string(i) + ".dng"),
                             Mosaic(noisy, 0.5), {compression}));
      }
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static std::string Path(const std::string& name) { return *dir_ + "/" + name; }
  static QStringList Group(const std::string& name, const char* kind) {
    QStringList list;
    for (int i = 0; i < 3; ++i) list << QString::fromStdString(Path(name + "_" + kind + "_" + std::to_string(i) + ".dng"));
    return list;
  }
  static std::string* dir_;
};
std::string* RawRepairs::dir_ = nullptr;

std::string Scores(const rir::testing::UprightMatch& m) {
  std::string s;
  for (double v : m.score) s += std::to_string(v) + " ";
  return s;
}

// Every road that develops a DNG, for one file.
struct Road {
  const char* name;
  cv::Mat (*develop)(const std::string& dng);
};
const Road kRoads[] = {
    {"single DNG", [](const std::string& dng) { return DngUtility::loadDngAsSimpleRgb(dng); }},
    {"raw HDR preview",
     [](const std::string& dng) {
       const QString p = QString::fromStdString(dng);
       return HDRFileProcessor::mergeRawBracketsForPreview({p, p, p});
     }},
    {"night DNG stack",
     [](const std::string& dng) {
       const QString p = QString::fromStdString(dng);
       return HDRFileProcessor::processSuperNightRawStackingForPreview({p, p, p});
     }},
};

TEST_F(RawRepairs, EveryTiffOrientationStandsAsLibRawDevelopsIt) {
  for (int value = 1; value <= 8; ++value) {
    const std::string dng = Path("oriented_" + std::to_string(value) + ".dng");
    const cv::Mat truth = rir::testing::DcrawEmuDevelopment(dng, Path("truth.dng"));
    ASSERT_FALSE(truth.empty());
    for (const Road& road : kRoads) {
      SCOPED_TRACE(std::string(road.name) + ", TIFF orientation " + std::to_string(value));
      const cv::Mat ours = road.develop(dng);
      ASSERT_FALSE(ours.empty());
      EXPECT_EQ(ours.size(), truth.size());
      const rir::testing::UprightMatch m = rir::testing::MatchUpright(ours, truth);
      EXPECT_EQ(m.best, 0) << Scores(m);
      EXPECT_GT(m.score[0], 0.8) << Scores(m);
    }
  }
}

// LibRaw's reading of the stored samples (no scaling, no black subtracted).
cv::Mat UnprocessedRaw(const std::string& dng, const std::string& scratch) {
  fs::copy_file(dng, scratch, fs::copy_options::overwrite_existing);
  bool ok = false;
  const std::string out = atelier::testing::runTool({"unprocessed_raw", scratch}, ok);
  EXPECT_TRUE(ok) << out;
  return cv::imread(scratch + ".pgm", cv::IMREAD_UNCHANGED);
}

TEST_F(RawRepairs, LosslessJpegDngsReadAsTheirUncompressedTwins) {
  // The file itself: our reader and LibRaw give the mosaic that was written.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string lossless = Path("bracket_lossless_" + std::to_string(i) + ".dng");
    rir::Dng a, b;
    ASSERT_EQ(a.Read(lossless), 0);
    ASSERT_EQ(b.Read(Path("bracket_plain_" + std::to_string(i) + ".dng")), 0);
    const cv::Mat ra = a.GetRawImage(), rb = b.GetRawImage();
    ASSERT_EQ(ra.type(), CV_16UC1);
    ASSERT_EQ(ra.size(), rb.size());
    EXPECT_EQ(cv::norm(ra, rb, cv::NORM_INF), 0.0);
    const cv::Mat libraw = UnprocessedRaw(lossless, Path("libraw.dng"));
    ASSERT_EQ(libraw.size(), ra.size());
    EXPECT_EQ(cv::norm(libraw, ra, cv::NORM_INF), 0.0);
    const rir::DngImageParams pa = a.GetImageParams(), pb = b.GetImageParams();
    EXPECT_EQ(pa.whiteLevel, pb.whiteLevel);
    EXPECT_EQ(pa.blackLevel[0], pb.blackLevel[0]);
    EXPECT_EQ(pa.bayerPattern, pb.bayerPattern);
  }
  // The roads: single development, HDR and night previews and exports.
  struct Case {
    const char* road;
    std::function<cv::Mat(const char* kind)> run;
  };
  const auto rawOf = [](const std::shared_ptr<rir::Dng>& dng) { return dng ? dng->GetRawImage() : cv::Mat(); };
  const std::vector<Case> cases = {
      {"single DNG", [&](const char* kind) { return DngUtility::loadDngAsSimpleRgb(Group("bracket", kind)[1].toStdString()); }},
      {"HDR preview", [&](const char* kind) { return HDRFileProcessor::mergeRawBracketsForPreview(Group("bracket", kind)); }},
      {"HDR export", [&](const char* kind) { return rawOf(HDRFileProcessor::mergeRawBracketsForExport(Group("bracket", kind))); }},
      {"night preview",
       [&](const char* kind) { return HDRFileProcessor::processSuperNightRawStackingForPreview(Group("burst", kind)); }},
      {"night export",
       [&](const char* kind) { return rawOf(HDRFileProcessor::processSuperNightRawStackingForExport(Group("burst", kind))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    const cv::Mat plain = c.run("plain"), lossless = c.run("lossless");
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(lossless.size(), plain.size());
    ASSERT_EQ(lossless.type(), plain.type());
    EXPECT_EQ(cv::norm(lossless, plain, cv::NORM_INF), 0.0);
  }
  // Written again, the exported negative is an uncompressed DNG LibRaw reads
  // to the merged raw.
  const std::shared_ptr<rir::Dng> merged = HDRFileProcessor::mergeRawBracketsForExport(Group("bracket", "lossless"));
  ASSERT_NE(merged, nullptr);
  const std::string written = Path("merged.dng");
  merged->Write(written);
  const cv::Mat back = UnprocessedRaw(written, Path("merged_copy.dng"));
  ASSERT_EQ(back.size(), merged->GetRawImage().size());
  EXPECT_EQ(cv::norm(back, merged->GetRawImage(), cv::NORM_INF), 0.0);
}

// JPEG brackets with no camera metadata at all: no offset to align by. The
// group merges as it is, with a warning that says why, and no movement code.
TEST_F(RawRepairs, JpegBracketsWithoutALensOffsetMergeUnaligned) {
  QStringList paths;
  std::vector<cv::Mat> brackets;
  const double gains[3] = {0.4, 1.0, 1.8};
  cv::Mat scene;
  cv::resize(MarkedScene(kScene), scene, cv::Size(kWidth, kHeight));
  for (int i = 0; i < 3; ++i) {
    cv::Mat b;
    scene.convertTo(b, CV_8UC3, gains[i]);
    const std::string path = Path("plain_bracket_" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(cv::imwrite(path, b));
    paths << QString::fromStdString(path);
    brackets.push_back(cv::imread(path, cv::IMREAD_COLOR));
  }
  rir::BracketHdrMerger merger;
  cv::Mat expected;
  ASSERT_EQ(merger.merge(brackets, expected, ""), 0);

  int code = 0;
  atelier::testing::LogCapture log;
  const std::shared_ptr<AVFrame> frame = HDRFileProcessor::processHDRSequence(paths, &code);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(cv::norm(PictureOf(frame), expected, cv::NORM_INF), 0.0);
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "Too much movement for HDR Group merge~~"), 0u) << log.text();
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "no lens offset in the metadata of"), 1u) << log.text();
}

// Brackets whose rig turned a little: the common crop lies between 95 % and
// 99 % of the width, and the frame is that crop filling the whole picture.
TEST_F(RawRepairs, AnHdrMergeCroppedBetween95And99PercentFillsTheFrame) {
  ASSERT_FALSE(Folder().empty()) << "PHOTO_GROUP_FIXTURES is not set";
  QStringList paths;
  std::vector<cv::Mat> brackets;
  for (int i = 0; i < 3; ++i) {
    const std::string path = File(std::string("hdr_") + kCropTurn.name + "/IMG_" + kCropTurn.name + "_" +
                                  std::to_string(i) + ".jpg");
    paths << QString::fromStdString(path);
    brackets.push_back(cv::imread(path, cv::IMREAD_COLOR));
  }
  rir::BracketHdrMerger merger;
  cv::Mat merged;
  ASSERT_EQ(merger.merge(brackets, merged, kOffset), 0);
  const double fraction = double(merger.cropWidth) / merged.cols;
  ASSERT_GE(fraction, 0.95);
  ASSERT_LT(fraction, 0.99);
  ASSERT_LE(merger.maxProjErr, 8.0);

  int code = 0;
  const std::shared_ptr<AVFrame> frame = HDRFileProcessor::processHDRSequence(paths, &code);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(code, 0);
  const cv::Mat picture = PictureOf(frame);
  ASSERT_EQ(picture.size(), merged.size());
  // The crop's centre stays put relative to the crop and its content grows by
  // width / crop width.
  const cv::Mat a = atelier::testing::similarityBetween(merged, picture);
  ASSERT_FALSE(a.empty());
  const double scale = std::hypot(a.at<double>(0, 0), a.at<double>(1, 0));
  EXPECT_NEAR(scale, 1.0 / fraction, 0.004) << "crop " << merger.cropX << "," << merger.cropY << " "
                                            << merger.cropWidth << "x" << merger.cropHeight;
  const double cx = merger.cropX + merger.cropWidth / 2.0, cy = merger.cropY + merger.cropHeight / 2.0;
  const double mx = a.at<double>(0, 0) * cx + a.at<double>(0, 1) * cy + a.at<double>(0, 2);
  const double my = a.at<double>(1, 0) * cx + a.at<double>(1, 1) * cy + a.at<double>(1, 2);
  EXPECT_NEAR(mx, merged.cols / 2.0, 3.0);
  EXPECT_NEAR(my, merged.rows / 2.0, 3.0);
}

// The night merger takes the ninth frame first and the first frame last.
TEST_F(RawRepairs, TheNightJpegBurstReachesTheMergerNinthFirst) {
  ASSERT_FALSE(Folder().empty()) << "PHOTO_GROUP_FIXTURES is not set";
  QStringList nine;
  std::vector<cv::Mat> frames;
  for (int i = 0; i < 9; ++i) {
    const std::string path = File("night/IMG_night_" + std::to_string(i) + ".jpg");
    nine << QString::fromStdString(path);
    frames.push_back(cv::imread(path, cv::IMREAD_COLOR));
  }
  const auto mergeOf = [](std::vector<cv::Mat> list) {
    rir::superNight night;
    cv::Mat out;
    EXPECT_TRUE(night.run(list, out).ok());
    return out;
  };
  std::vector<cv::Mat> reordered = frames;
  std::swap(reordered.front(), reordered.back());
  const cv::Mat expected = mergeOf(reordered), asRead = mergeOf(frames);
  ASSERT_GT(cv::norm(expected, asRead, cv::NORM_INF), 0.0) << "the burst's order must show in the merge";
  const std::shared_ptr<AVFrame> frame = HDRFileProcessor::processSuperNightSequence(nine);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(cv::norm(PictureOf(frame), expected, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace atelier
