// Photo groups into one picture on the fixtures of raw_image_utils_test.cpp:
// HDR JPEG brackets with and without rig turns, DNG brackets for preview and
// export (read back by exiftool, raw-identify and unprocessed_raw), night
// bursts of JPEGs and DNGs, the failures that give nothing, the groups of the
// real loader, and two groups merged on two threads at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "atelier_testing/test_support.h"
#include "mbb_hdr/BracketHdrMerger.h"
#include "models/footage_loader.h"
#include "models/footage_type.h"
#include "models/hdr_merge_errors.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/workspace_settings.h"
#include "photo_group_fixtures.h"
#include "rir/dng.h"
#include "utilities/raw_image_utils.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace atelier {
namespace {

namespace fs = std::filesystem;
using namespace photo_fixtures;

std::string Local(const QString& path) { return path.toLocal8Bit().toStdString(); }

cv::Mat PictureOf(const std::shared_ptr<AVFrame>& frame) {
  cv::Mat rgb(frame->height, frame->width, CV_8UC3, frame->data[0], frame->linesize[0]), bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

QStringList Bracket(const std::string& turn) {
  QStringList list;
  for (int i = 0; i < 3; ++i)
    list << QString::fromStdString(File("hdr_" + turn + "/IMG_" + turn + "_" + std::to_string(i) + ".jpg"));
  return list;
}

std::string Tool(const std::vector<std::string>& argv, bool expectOk = true) {
  bool ok = false;
  const std::string out = atelier::testing::runTool(argv, ok);
  if (expectOk) { EXPECT_TRUE(ok) << argv[0] << ": " << out; }
  return out;
}

class PhotoGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Folder().empty()) << "PHOTO_GROUP_FIXTURES is not set";
    scratch_ = (fs::temp_directory_path() / ("atelier_photo_groups_" + std::to_string(getpid()))).string();
    fs::create_directories(scratch_);
  }
  void TearDown() override { fs::remove_all(scratch_); }
  std::string scratch_;
};

// Three JPEG brackets give an RGB24 frame of their size. The merge's crop and
// largest alignment error decide: kept as merged, the crop scaled back to
// full size, or the uncropped merge with the warning and code 1 (the rig's
// turns here reach the first and the last).
TEST_F(PhotoGroups, JpegBracketsFollowTheCropRule) {
  for (const Turn& turn : Turns()) {
    SCOPED_TRACE(turn.name);
    const QStringList paths = Bracket(turn.name);
    // The merge on its own, with the offset of the files.
    std::vector<cv::Mat> brackets;
    for (const QString& path : paths) brackets.push_back(cv::imread(Local(path), cv::IMREAD_COLOR));
    rir::BracketHdrMerger merger;
    cv::Mat merged;
    ASSERT_EQ(merger.merge(brackets, merged, kOffset), 0);
    const bool moved = merger.maxProjErr > 8.0 || merged.cols * 0.95 > merger.cropWidth;
    const bool cropped = !moved && merged.cols * 0.99 > merger.cropWidth;
    // None of these turns crops (the cropped merge has its own test): the
    // frame is the merge itself.
    const cv::Mat expected = merged;

    int code = 0;
    atelier::testing::LogCapture log;
    const std::shared_ptr<AVFrame> frame = HDRFileProcessor::processHDRSequence(paths, &code);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->format, AV_PIX_FMT_RGB24);
    EXPECT_EQ(frame->width, kWidth);
    EXPECT_EQ(frame->height, kHeight);
    EXPECT_EQ(cv::norm(PictureOf(frame), expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(code, moved ? 1 : 0);
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "Too much movement for HDR Group merge~~"), moved ? 1u : 0u);
    // Which way each turn goes: a still or slightly turned rig keeps the
    // whole merge, a large turn is too much movement.
    EXPECT_EQ(moved, std::string(turn.name) == "large");
    EXPECT_FALSE(cropped);
  }
}

// A missing second JPEG: one line, the others merge. Brackets of two sizes:
// the merger fails, the group gives null. No bracket at all: null.
TEST_F(PhotoGroups, UnreadableAndMismatchedJpegBrackets) {
  QStringList paths = Bracket("still");
  paths[1] = QString::fromStdString(scratch_ + "/missing.jpg");
  {
    atelier::testing::LogCapture log;
    int code = 0;
    EXPECT_NE(HDRFileProcessor::processHDRSequence(paths, &code), nullptr);
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "failed to read one of HDR sequence"), 1u) << log.text();
  }
  const cv::Mat small = cv::imread(Local(paths[0]));
  cv::Mat half;
  cv::resize(small, half, cv::Size(), 0.5, 0.5);
  ASSERT_TRUE(cv::imwrite(scratch_ + "/half.jpg", half));
  paths[1] = QString::fromStdString(scratch_ + "/half.jpg");
  {
    atelier::testing::LogCapture log;
    int code = 0;
    EXPECT_EQ(HDRFileProcessor::processHDRSequence(paths, &code), nullptr);
    EXPECT_NE(log.text().find("Failed to runHDR on sequence: " + Local(paths[0])), std::string::npos) << log.text();
  }
  atelier::testing::LogCapture log;
  int code = 0;
  EXPECT_EQ(HDRFileProcessor::processHDRSequence({QString::fromStdString(scratch_ + "/none.jpg")}, &code), nullptr);
  EXPECT_NE(log.text().find("failed to load jpeg sequence for HDR"), std::string::npos) << log.text();
  EXPECT_EQ(HDRFileProcessor::processHDRSequence({}, &code), nullptr);
}

// Two DNG brackets merge to nothing (the export says so); three give a
// side-by-side preview of stacked lenses and an export DNG with the first
// file's tags and a mosaic of the raw's size.
TEST_F(PhotoGroups, DngBracketsForPreviewAndExport) {
  const QStringList two = Series("bracket", 2, ".dng");
  int code = 0;
  EXPECT_EQ(HDRFileProcessor::processHDRSequence(two, &code), nullptr);
  EXPECT_TRUE(HDRFileProcessor::mergeRawBracketsForPreview(two).empty());
  {
    atelier::testing::LogCapture log;
    EXPECT_EQ(HDRFileProcessor::mergeRawBracketsForExport(two), nullptr);
    EXPECT_NE(log.text().find("a raw bracket needs three files, not 2"), std::string::npos) << log.text();
  }

  const cv::Mat preview = HDRFileProcessor::mergeRawBracketsForPreview(Series("stacked", 3, ".dng"));
  ASSERT_EQ(preview.type(), CV_8UC3);
  EXPECT_EQ(preview.cols, kWidth);
  EXPECT_EQ(preview.rows, kHeight);
  const std::shared_ptr<AVFrame> frame = HDRFileProcessor::processHDRSequence(Series("bracket", 3, ".dng"), &code);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, kWidth);
  EXPECT_EQ(frame->height, kHeight);
  EXPECT_EQ(code, 0);

  const QStringList three = Series("bracket", 3, ".dng");
  const std::shared_ptr<rir::Dng> merged = HDRFileProcessor::mergeRawBracketsForExport(three);
  ASSERT_NE(merged, nullptr);
  merged->ClearOpcodeLists();
  const std::string out = scratch_ + "/merged.dng";
  ASSERT_EQ(merged->Write(out), 0);
  auto first = atelier::testing::exifToolTags(Local(three[0]));
  auto written = atelier::testing::exifToolTags(out);
  for (const char* tag : {"IFD0:Make", "IFD0:Model", "IFD0:UniqueCameraModel", "ExifIFD:ISO", "ExifIFD:ExposureTime",
                          "IFD0:AsShotNeutral", "ExifIFD:UserComment"}) {
    SCOPED_TRACE(tag);
    ASSERT_EQ(first.count(tag), 1u);
    EXPECT_EQ(written[tag], first[tag]);
  }
  const std::string identify = Tool({"raw-identify", "-v", out});
  EXPECT_NE(identify.find("Full size:    " + std::to_string(kWidth) + " x " + std::to_string(kHeight)),
            std::string::npos)
      << identify;
  EXPECT_NE(identify.find("Filter pattern: RGGB"), std::string::npos) << identify;
  fs::copy_file(out, scratch_ + "/mosaic.dng");
  Tool({"unprocessed_raw", scratch_ + "/mosaic.dng"});
  const cv::Mat mosaic = cv::imread(scratch_ + "/mosaic.dng.pgm", cv::IMREAD_UNCHANGED);
  ASSERT_EQ(mosaic.type(), CV_16UC1);
  EXPECT_EQ(mosaic.size(), cv::Size(kWidth, kHeight));
  EXPECT_EQ(cv::norm(mosaic, merged->GetRawImage(), cv::NORM_INF), 0.0);
  // An unreadable bracket: nothing.
  QStringList broken = three;
  broken[1] = QString::fromStdString(File("burst_corrupt_third.dng"));
  EXPECT_EQ(HDRFileProcessor::mergeRawBracketsForExport(broken), nullptr);
  EXPECT_TRUE(HDRFileProcessor::mergeRawBracketsForPreview(broken).empty());
  // The preview's merge names the bracket that does not read with the
  // reader's cause: a damaged one, and one cut to half its bytes (a copy
  // that stopped).
  const std::string cut = scratch_ + "/bracket_cut.dng";
  {
    std::ifstream in(Local(three[1]), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  for (const std::string& bad : {File("burst_corrupt_third.dng"), cut}) {
    SCOPED_TRACE(bad);
    rir::Dng reader;
    ASSERT_NE(reader.Read(bad), 0);
    ASSERT_FALSE(reader.GetReadError().empty());
    QStringList group = three;
    group[1] = QString::fromStdString(bad);
    std::string failure;
    EXPECT_EQ(HDRFileProcessor::processHDRSequence(group, &code, &failure), nullptr);
    EXPECT_EQ(failure, bad + ": " + reader.GetReadError());
  }
}

// Nine JPEGs give a frame; eight, the merger's refusal and null.
TEST_F(PhotoGroups, NightJpegBursts) {
  QStringList nine;
  for (int i = 0; i < 9; ++i) nine << QString::fromStdString(File("night/IMG_night_" + std::to_string(i) + ".jpg"));
  const std::shared_ptr<AVFrame> frame = HDRFileProcessor::processSuperNightSequence(nine);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->format, AV_PIX_FMT_RGB24);
  EXPECT_EQ(frame->width, kWidth);
  EXPECT_EQ(frame->height, kHeight);
  atelier::testing::LogCapture log;
  EXPECT_EQ(HDRFileProcessor::processSuperNightSequence(nine.mid(0, 8)), nullptr);
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "super night processor failed: rir -10"), 1u) << log.text();
}

// A burst of ten DNGs with a corrupt tenth stacks the first nine; a corrupt
// third stops the stacking; a frame of another size fails the stacker's add
// with its status; the export keeps the first file's metadata.
TEST_F(PhotoGroups, NightDngBursts) {
  QStringList ten = Series("burst", 9, ".dng");
  ten << QString::fromStdString(File("burst_corrupt_last.dng"));
  const cv::Mat preview = HDRFileProcessor::processSuperNightRawStackingForPreview(ten);
  ASSERT_EQ(preview.type(), CV_8UC3);
  EXPECT_EQ(preview.size(), cv::Size(kWidth, kHeight));
  const std::shared_ptr<AVFrame> frame = HDRFileProcessor::processSuperNightSequence(ten);
  ASSERT_NE(frame, nullptr);
  const std::shared_ptr<rir::Dng> stacked = HDRFileProcessor::processSuperNightRawStackingForExport(ten);
  ASSERT_NE(stacked, nullptr);
  EXPECT_EQ(stacked->GetRawImage().size(), cv::Size(kWidth, kHeight));
  stacked->ClearOpcodeLists();
  const std::string out = scratch_ + "/stacked.dng";
  ASSERT_EQ(stacked->Write(out), 0);
  auto first = atelier::testing::exifToolTags(Local(ten[0]));
  auto written = atelier::testing::exifToolTags(out);
  for (const char* tag : {"IFD0:Make", "ExifIFD:ISO", "ExifIFD:UserComment", "IFD0:AsShotNeutral"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(written[tag], first[tag]);
  }
  EXPECT_FALSE(HDRFileProcessor::renderStackedDngForPreview(stacked).empty());
  EXPECT_TRUE(HDRFileProcessor::renderStackedDngForPreview(nullptr).empty());

  QStringList third = Series("burst", 5, ".dng");
  third[2] = QString::fromStdString(File("burst_corrupt_third.dng"));
  {
    atelier::testing::LogCapture log;
    EXPECT_TRUE(HDRFileProcessor::processSuperNightRawStackingForPreview(third).empty());
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "failed to read one of HDR sequence"), 1u) << log.text();
  }
  EXPECT_EQ(HDRFileProcessor::processSuperNightRawStackingForExport(third), nullptr);
  EXPECT_EQ(HDRFileProcessor::processSuperNightSequence(third), nullptr);

  QStringList stranger = Series("burst", 4, ".dng");
  stranger[1] = QString::fromStdString(File("burst_other_size.dng"));
  {
    atelier::testing::LogCapture log;
    EXPECT_TRUE(HDRFileProcessor::processSuperNightRawStackingForPreview(stranger).empty());
    EXPECT_NE(log.text().find("night raw stacking failed in AddImage: rir -"), std::string::npos) << log.text();
  }
  atelier::testing::LogCapture log;
  EXPECT_EQ(HDRFileProcessor::processSuperNightRawStackingForExport(stranger), nullptr);
  EXPECT_NE(log.text().find("night raw stacking failed in AddImage: rir -"), std::string::npos) << log.text();
  EXPECT_EQ(HDRFileProcessor::processSuperNightRawStackingForExport({QString::fromStdString(File("burst_0.dng"))}),
            nullptr);
}

// Through the real loader: an HDR group's picture is the merge, a night
// group's the stack; a group that moved too much is noted for the player.
TEST_F(PhotoGroups, LoadedGroupsGiveTheirMergedPictures) {
  WorkspaceSettings::instance().setProjectLocation(QString::fromStdString(scratch_ + "/projects"));
  WorkspaceSettings::instance().setAccessoryAutoDetection(false);
  QStringList chosen = Bracket("still") + Bracket("large");
  for (int i = 0; i < 9; ++i) chosen << QString::fromStdString(File("night/IMG_night_" + std::to_string(i) + ".jpg"));
  auto registry = std::make_shared<SourceGroupManager>();
  FootageLoader loader(chosen, registry);
  loader.LoadFootagesAsync();
  std::map<int, std::vector<std::shared_ptr<SourceGroup>>> byType;
  for (const auto& unit : loader.loadedGroups()) byType[unit->footageType()].push_back(unit);
  ASSERT_EQ(byType[FootageType::kPhotoHdr].size(), 2u);
  ASSERT_EQ(byType[FootageType::kPhotoSuperNight].size(), 1u);
  util::clearHdrMergeErrors(util::hdrMergeErrors());
  for (const auto& group : byType[FootageType::kPhotoHdr]) {
    SCOPED_TRACE(group->groupPath().toStdString());
    int code = 0;
    const auto expected = HDRFileProcessor::processHDRSequence(group->paths(), &code);
    ASSERT_NE(expected, nullptr);
    const auto frame = group->processedFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(group->processedFrame(), frame);
    EXPECT_EQ(cv::norm(PictureOf(frame), PictureOf(expected), cv::NORM_INF), 0.0);
    EXPECT_EQ(util::hasHdrMergeError(util::hdrMergeErrors(), group->groupPath()), code != 0);
  }
  const auto night = byType[FootageType::kPhotoSuperNight][0];
  const auto expected = HDRFileProcessor::processSuperNightSequence(night->paths());
  ASSERT_NE(expected, nullptr);
  const auto frame = night->processedFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(cv::norm(PictureOf(frame), PictureOf(expected), cv::NORM_INF), 0.0);
}

// Thumbnails, previews and exports merge groups on their own threads: two
// groups at once give what each gives alone.
TEST_F(PhotoGroups, TwoGroupsMergeOnTwoThreadsAtOnce) {
  int code = 0;
  const auto hdrAlone = HDRFileProcessor::processHDRSequence(Bracket("small"), &code);
  const auto rawAlone = HDRFileProcessor::mergeRawBracketsForPreview(Series("bracket", 3, ".dng"));
  ASSERT_NE(hdrAlone, nullptr);
  ASSERT_FALSE(rawAlone.empty());
  std::shared_ptr<AVFrame> hdr;
  cv::Mat raw;
  std::thread a([&] {
    int c = 0;
    hdr = HDRFileProcessor::processHDRSequence(Bracket("small"), &c);
  });
  std::thread b([&] { raw = HDRFileProcessor::mergeRawBracketsForPreview(Series("bracket", 3, ".dng")); });
  a.join();
  b.join();
  ASSERT_NE(hdr, nullptr);
  EXPECT_EQ(cv::norm(PictureOf(hdr), PictureOf(hdrAlone), cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(raw, rawAlone, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace atelier
