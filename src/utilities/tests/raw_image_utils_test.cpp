// DNG utilities on DNGs written by tifffile from synthcam mosaics: the
// reader's mosaic and LibRaw's development (against dcraw_emu), lens masks
// and types of a rescaled offset, the CFA colour values, the simple
// development (neutral on a grey chart, turned as dcraw_emu turns), and the AI
// raw path without its files. Also the fixture maker of the photo groups.
#include <cstdio>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "atelier_testing/test_support.h"
#include "photo_group_fixtures.h"
#include "rir/dng.h"
#include "rir/dng_image_params.h"
#include "sample_writer.h"
#include "synthcam/synth_camera.h"
#include "utilities/raw_image_utils.h"

namespace atelier {
namespace {

namespace fs = std::filesystem;
using namespace photo_fixtures;

std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// The left lens above the right one.
cv::Mat Stacked(const cv::Mat& sideBySide) {
  cv::Mat stacked;
  cv::vconcat(sideBySide.colRange(0, sideBySide.cols / 2), sideBySide.colRange(sideBySide.cols / 2, sideBySide.cols),
              stacked);
  return stacked;
}

cv::Mat Frame(const synthcam::Options& options, int f) {
  std::string error;
  auto cam = synthcam::SynthCamera::Create(options, error);
  if (!cam) {
    ADD_FAILURE() << error;
    return cv::Mat();
  }
  return cam->RenderFrame(f);
}

synthcam::Options Camera() {
  synthcam::Options o;
  o.offset = kOffset;
  o.sceneWidth = 2048;
  o.fps = 30;
  return o;
}

// A camera photo: the JPEG of the picture with the sample writer's photo
// trailer (group kind and identity).
void Photo(const std::string& path, const cv::Mat& bgr, uint32_t kind, const std::string& identity) {
  ASSERT_TRUE(cv::imwrite(path, bgr, {cv::IMWRITE_JPEG_QUALITY, 95}));
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.offset = kOffset;
  o.lens_size = kHeight;
  o.extra_metadata["sub_media_type"] = Word(kind);
  o.extra_metadata["file_group_info_identify"] = identity;
  std::string error;
  ASSERT_EQ(corv_sample::AppendTrailer(path, o, false, error), 0) << error;
}

void Corrupt(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::resize_file(to, 300);
}

// Made once per run (the photo_group_fixtures test) for every test below.
TEST(Fixtures, DISABLED_Make) {
  ASSERT_FALSE(Folder().empty());
  fs::create_directories(Folder());
  const double gains[3] = {0.25, 1.0, 4.0};
  // HDR JPEG brackets with the rig turning between them, one folder each.
  std::vector<Turn> turns = Turns();
  turns.push_back(kCropTurn);
  for (const Turn& turn : turns) {
    for (int i = 0; i < 3; ++i) {
      synthcam::Options o = Camera();
      o.rotateDegPerSecond = turn.degrees * o.fps;
      o.rotateAxis = turn.axis;
      o.gains = {cv::Vec3d(gains[i], gains[i], gains[i])};
      const cv::Mat frame = Frame(o, i);
      fs::create_directories(File(std::string("hdr_") + turn.name));
      Photo(File(std::string("hdr_") + turn.name + "/IMG_" + turn.name + "_" + std::to_string(i) + ".jpg"), frame, 4,
            std::string("/DCIM/IMG_20240606_121212_00_") + turn.name + ".jpg");
    }
  }
  // A nine-frame noisy night burst.
  fs::create_directories(File("night"));
  for (int i = 0; i < 9; ++i) {
    synthcam::Options o = Camera();
    o.gains = {cv::Vec3d(0.35, 0.35, 0.35)};
    o.noise = 6.0;
    o.seed = 10 + i;
    Photo(File("night/IMG_night_" + std::to_string(i) + ".jpg"), Frame(o, 0), 10,
          "/DCIM/IMG_20240606_141414_00_300.jpg");
  }
  // DNG brackets, side by side and stacked, and a noisy night DNG burst of
  // ten with a corrupt tenth, a corrupt third, and a stranger of another size.
  const cv::Mat scene = Frame(Camera(), 0);
  for (int i = 0; i < 3; ++i) {
    const cv::Mat mosaic = Mosaic(scene, gains[i]);
    ASSERT_TRUE(WriteDng(File("bracket_" + std::to_string(i) + ".dng"), mosaic,
                         {std::string("offset=") + kOffset, "iso=" + std::to_string(100 * (i + 1))}));
    ASSERT_TRUE(WriteDng(File("stacked_" + std::to_string(i) + ".dng"), Stacked(mosaic),
                         {std::string("offset=") + kOffset}));
  }
  for (int i = 0; i < 10; ++i) {
    synthcam::Options o = Camera();
    o.noise = 8.0;
    o.seed = 40 + i;
    o.gains = {cv::Vec3d(0.5, 0.5, 0.5)};
    ASSERT_TRUE(WriteDng(File("burst_" + std::to_string(i) + ".dng"), Mosaic(Frame(o, 0), 1.0),
                         {std::string("offset=") + kOffset, "iso=" + std::to_string(1600 + i)}));
  }
  Corrupt(File("burst_9.dng"), File("burst_corrupt_last.dng"));
  Corrupt(File("burst_2.dng"), File("burst_corrupt_third.dng"));
  ASSERT_TRUE(WriteDng(File("burst_other_size.dng"), Mosaic(scene(cv::Rect(0, 0, 480, 240)), 1.0),
                       {std::string("offset=") + kOffset}));
  // A grey chart (eight patches) and a picture with a bright upper-left
  // corner in the orientations dcraw_emu turns.
  cv::Mat chart(64, 256, CV_8UC3);
  for (int p = 0; p < 8; ++p) chart.colRange(p * 32, p * 32 + 32).setTo(cv::Scalar::all(30 + p * 28));
  ASSERT_TRUE(WriteDng(File("grey_chart.dng"), Mosaic(chart, 1.0)));
  cv::Mat corner(96, 160, CV_8UC3, cv::Scalar::all(40));
  corner(cv::Rect(8, 8, 48, 24)).setTo(cv::Scalar::all(230));
  for (int orientation : {1, 2, 3, 4, 6, 8})
    ASSERT_TRUE(WriteDng(File("corner_" + std::to_string(orientation) + ".dng"), Mosaic(corner, 1.0),
                         {"orientation=" + std::to_string(orientation)}));
  // Not a DNG: a plain TIFF.
  ASSERT_TRUE(cv::imwrite(File("plain.tif"), chart));
}

std::string Tool(const std::vector<std::string>& argv) {
  bool ok = false;
  const std::string out = atelier::testing::runTool(argv, ok);
  EXPECT_TRUE(ok) << argv[0] << ": " << out;
  return out;
}

// dcraw_emu's development of a DNG (camera white balance, brightness 2, no
// automatic brightening) as BGR.
cv::Mat DcrawEmu(const std::string& dng, const std::string& scratch) {
  fs::copy_file(dng, scratch, fs::copy_options::overwrite_existing);
  Tool({"dcraw_emu", "-w", "-b", "2", "-W", scratch});
  return cv::imread(scratch + ".ppm", cv::IMREAD_COLOR);
}

class DngUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Folder().empty()) << "PHOTO_GROUP_FIXTURES is not set";
    scratch_ = (fs::temp_directory_path() / ("atelier_dng_utils_" + std::to_string(getpid()))).string();
    fs::create_directories(scratch_);
  }
  void TearDown() override { fs::remove_all(scratch_); }
  std::string scratch_;
};

// Mode 0 gives the mosaic the fixture wrote, mode 1 dcraw_emu's development;
// the reader's codes for a file that is no DNG, a missing and a cut file.
TEST_F(DngUtilities, DecodeDngGivesTheMosaicOrTheRenderedPicture) {
  const std::string dng = File("bracket_1.dng");
  cv::Mat written(kHeight, kWidth, CV_16UC1);
  {
    std::ifstream in(dng + ".mosaic", std::ios::binary);
    in.read(reinterpret_cast<char*>(written.data), static_cast<std::streamsize>(written.total() * 2));
    ASSERT_TRUE(in);
  }
  std::unique_ptr<rir::Dng> negative;
  cv::Mat image;
  int width = 0, height = 0;
  ASSERT_EQ(DngUtility::decodeDng(negative, dng, image, 0, width, height), 0);
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  ASSERT_EQ(image.type(), CV_16UC1);
  EXPECT_EQ(cv::norm(image, written, cv::NORM_INF), 0.0);
  EXPECT_EQ(negative->GetImageParams().offset, kOffset);

  ASSERT_EQ(DngUtility::decodeDng(negative, dng, image, 1, width, height), 0);
  const cv::Mat reference = DcrawEmu(dng, scratch_ + "/copy.dng");
  ASSERT_FALSE(reference.empty());
  ASSERT_EQ(image.type(), CV_8UC3);
  EXPECT_EQ(width, reference.cols);
  EXPECT_EQ(height, reference.rows);
  EXPECT_EQ(cv::norm(image, reference, cv::NORM_INF), 0.0);
  // readRawImage is the rendered form.
  cv::Mat read;
  ASSERT_EQ(DngUtility::readRawImage(dng, read, width, height), 0);
  EXPECT_EQ(cv::norm(read, reference, cv::NORM_INF), 0.0);

  Corrupt(dng, scratch_ + "/cut.dng");
  struct Bad {
    std::string path;
    int32_t code;
  };
  for (const Bad& bad : {Bad{File("plain.tif"), rir::kDngErrorBadFormat}, Bad{scratch_ + "/none.dng", rir::kDngErrorReadFile},
                         Bad{scratch_ + "/cut.dng", rir::kDngErrorReadFile}}) {
    SCOPED_TRACE(bad.path);
    for (int mode : {0, 1}) {
      std::unique_ptr<rir::Dng> other;
      EXPECT_EQ(DngUtility::decodeDng(other, bad.path, image, mode, width, height), bad.code);
      EXPECT_NE(other, nullptr);  // the negative stays with the caller
    }
    EXPECT_EQ(DngUtility::readRawImage(bad.path, read, width, height), bad.code);
  }
}

// The mask and lens type of the offset text rescaled to the asked size.
TEST_F(DngUtilities, LensMaskAndTypeFollowTheRescaledOffset) {
  rir::DngImageParams params;
  EXPECT_TRUE(DngUtility::lensMaskForSize(params, kWidth, kHeight).empty());
  EXPECT_EQ(DngUtility::lensTypeForSize(params, kWidth, kHeight), -1);
  params.offset = "not an offset";
  EXPECT_TRUE(DngUtility::lensMaskForSize(params, kWidth, kHeight).empty());
  EXPECT_EQ(DngUtility::lensTypeForSize(params, kWidth, kHeight), -1);
  params.offset = kOffset;
  for (const cv::Size size : {cv::Size(kWidth, kHeight), cv::Size(kWidth / 2, kHeight / 2), cv::Size(1920, 960)}) {
    SCOPED_TRACE(size);
    std::string scaled;
    cor::ScaleOffsetToSize(kOffset, scaled, kWidth, kHeight, size.width, size.height, size.width, size.height, 0, 0);
    cor::LensOffset lens;
    ASSERT_EQ(lens.SetOffset(scaled), 0);
    cv::Mat expected;
    ASSERT_EQ(lens.MakeLensMask(expected), 1);
    const cv::Mat mask = DngUtility::lensMaskForSize(params, size.width, size.height);
    ASSERT_EQ(mask.type(), CV_8UC1);
    ASSERT_EQ(mask.size(), expected.size());
    EXPECT_EQ(cv::norm(mask, expected, cv::NORM_INF), 0.0);
    // Inside both circles, outside in the corners.
    EXPECT_EQ(mask.at<uint8_t>(mask.rows / 2, mask.cols / 4), 1);
    EXPECT_EQ(mask.at<uint8_t>(mask.rows / 2, 3 * mask.cols / 4), 1);
    EXPECT_EQ(mask.at<uint8_t>(0, 0), 0);
    int type = 0;
    ASSERT_EQ(lens.GetLensType(type, 0), 1);
    EXPECT_EQ(DngUtility::lensTypeForSize(params, size.width, size.height), type);
  }
}

// The first position of each colour in the four layouts; an unknown layout
// reads as red everywhere.
TEST_F(DngUtilities, CfaValuesToRgbPicksTheFirstPositionOfEachColour) {
  const float values[4] = {10, 20, 30, 40};
  struct Case {
    int32_t code;
    std::array<float, 3> rgb;
  };
  for (const Case& c : {Case{0, {20, 10, 30}}, Case{1, {10, 20, 40}}, Case{2, {40, 20, 10}}, Case{3, {30, 10, 20}},
                        Case{7, {10, 0, 0}}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(DngUtility::cfaValuesToRgb(c.code, values), c.rgb);
  }
}

// The simple development of a grey chart is neutral in Lab.
TEST_F(DngUtilities, SimpleDevelopmentOfAGreyChartIsNeutral) {
  const cv::Mat bgr = DngUtility::loadDngAsSimpleRgb(File("grey_chart.dng"));
  ASSERT_EQ(bgr.type(), CV_8UC3);
  ASSERT_EQ(bgr.size(), cv::Size(256, 64));
  cv::Mat lab;
  cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
  for (int p = 0; p < 8; ++p) {
    const cv::Scalar mean = cv::mean(lab(cv::Rect(p * 32 + 8, 16, 16, 32)));
    SCOPED_TRACE(p);
    EXPECT_LT(std::abs(mean[1] - 128.0), 4.0);
    EXPECT_LT(std::abs(mean[2] - 128.0), 4.0);
  }
  EXPECT_TRUE(DngUtility::loadDngAsSimpleRgb(File("plain.tif")).empty());
  EXPECT_TRUE(DngUtility::loadDngAsSimpleRgb(scratch_ + "/none.dng").empty());
}

// The bright corner's centre, as fractions of the width and height.
cv::Point2d BrightCentre(const cv::Mat& bgr) {
  cv::Mat grey, bright;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  double lo = 0, hi = 0;
  cv::minMaxLoc(grey, &lo, &hi);
  cv::threshold(grey, bright, (lo + hi) / 2, 255, cv::THRESH_BINARY);
  const cv::Moments m = cv::moments(bright, true);
  return {m.m10 / m.m00 / bgr.cols, m.m01 / m.m00 / bgr.rows};
}

// TIFF orientations turn the picture as dcraw_emu turns it.
TEST_F(DngUtilities, SimpleDevelopmentTurnsAsDcrawEmu) {
  for (int orientation : {1, 2, 3, 4, 6, 8}) {
    SCOPED_TRACE(orientation);
    const std::string dng = File("corner_" + std::to_string(orientation) + ".dng");
    const cv::Mat ours = DngUtility::loadDngAsSimpleRgb(dng);
    const cv::Mat reference = DcrawEmu(dng, scratch_ + "/corner.dng");
    ASSERT_FALSE(ours.empty());
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(ours.size(), reference.size());
    const cv::Point2d a = BrightCentre(ours), b = BrightCentre(reference);
    EXPECT_NEAR(a.x, b.x, 0.03);
    EXPECT_NEAR(a.y, b.y, 0.03);
  }
}

// A raw wider than high stands portrait after a turn that swaps its sides
// (orientations 5 to 8): the side-by-side frame of a photo group and the
// HDR and night previews show it upright and whole, as dcraw_emu develops
// it, never split as two stacked lenses.
TEST_F(DngUtilities, APictureStandingPortraitAfterItsTurnIsNotSplit) {
  cv::Mat corner(256, 384, CV_8UC3, cv::Scalar::all(40));
  corner(cv::Rect(16, 16, 96, 48)).setTo(cv::Scalar::all(230));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
      const std::string dng = scratch_ + "/turned_" + std::to_string(orientation) + "_" + std::to_string(i) + ".dng";
      ASSERT_TRUE(WriteDng(dng, Mosaic(corner, 1.0), {"orientation=" + std::to_string(orientation)}));
      paths << QString::fromStdString(dng);
    }
    const cv::Mat reference = DcrawEmu(paths[0].toStdString(), scratch_ + "/reference.dng");
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(reference.size(), orientation >= 5 ? cv::Size(256, 384) : cv::Size(384, 256));
    cv::Mat rgb;
    ASSERT_TRUE(DngUtility::loadDngFileSideBySide(paths[0].toStdString(), rgb));
    const cv::Mat previews[] = {rgb, HDRFileProcessor::mergeRawBracketsForPreview(paths),
                                HDRFileProcessor::processSuperNightRawStackingForPreview(paths)};
    const char* names[] = {"side-by-side frame", "HDR preview", "night preview"};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(names[k]);
      ASSERT_EQ(previews[k].size(), reference.size());
      const cv::Point2d a = BrightCentre(previews[k]), b = BrightCentre(reference);
      EXPECT_NEAR(a.x, b.x, 0.03);
      EXPECT_NEAR(a.y, b.y, 0.03);
    }
    std::printf("orientation %d: side-by-side frame %d x %d, HDR preview %d x %d, night preview %d x %d\n",
                orientation, previews[0].cols, previews[0].rows, previews[1].cols, previews[1].rows, previews[2].cols,
                previews[2].rows);
  }
}

// Without its model or its colour table the AI raw path says which file is
// missing; with files that are not what they should be, the pipeline's
// failure is logged. Nothing comes back either way.
TEST_F(DngUtilities, AiRawNeedsItsFiles) {
  const std::string dng = File("bracket_1.dng");
  const std::string model = scratch_ + "/raw_denoise.mnn", lut = scratch_ + "/wide.ilut";
  {
    atelier::testing::LogCapture log;
    EXPECT_TRUE(DngUtility::processAiRaw(dng, lut, model).empty());
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "the AI raw file is missing: " + model), 1u) << log.text();
  }
  ASSERT_TRUE(atelier::testing::writeFile(QString::fromStdString(model), "not a model"));
  {
    atelier::testing::LogCapture log;
    EXPECT_TRUE(DngUtility::processAiRaw(dng, lut, model).empty());
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "the AI raw file is missing: " + lut), 1u) << log.text();
  }
  ASSERT_TRUE(atelier::testing::writeFile(QString::fromStdString(lut), "not a table"));
  atelier::testing::LogCapture log;
  EXPECT_TRUE(DngUtility::processAiRaw(dng, lut, model).empty());
  EXPECT_NE(log.text().find("AI raw failed on " + dng), std::string::npos) << log.text();
}

}  // namespace
}  // namespace atelier
