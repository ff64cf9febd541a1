// The batch export's data: the per-page records with their defaults, the page
// table, and the page flags of selections (the flag tables as data, then real
// selections of synthcam camera files and photos, ffmpeg files and photo
// groups through the metadata cache and the registry).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "extra_info/metadata.h"
#include "dialog_test_support.h"
#include "models/footage_type.h"
#include "models/hybrid_batch_export_params.h"
#include "models/source_group_manager.h"
#include "synthcam/synth_camera.h"
#include "widgets/batch_export_pages.h"

namespace atelier {
namespace {

using namespace BatchExportPages;

// Fields shared by the records are checked in one loop through base pointers, which the params
// object keeps owning. Fields outside that loop, some of them starting at a nonzero value, follow
// one by one through the typed accessors.
TEST(HybridBatchExportParams, NineRecordsWithTheirDefaults) {
  HybridBatchExportParams params;
  const BatchExportParamsBase* bases[] = {params.panoVideo().get(),      params.panoPhoto().get(),
                                          params.singleLensVideo().get(), params.singleLensPhoto().get(),
                                          params.vr180Video().get(),      params.vr180Photo().get(),
                                          params.wideAngleVideo().get(),  params.wideAnglePhoto().get(),
                                          params.farsightClip().get()};
  for (const BatchExportParamsBase* base : bases) {
    // ASSERT leaves the test at once, so a missing record is reported instead of being
    // dereferenced by the checks below it.
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->width, 0);
    EXPECT_EQ(base->height, 0);
    EXPECT_FALSE(base->stabilization || base->logoEnabled || base->enableDenoise || base->enableHuelift ||
                 base->enableSuperNight);
    EXPECT_TRUE(base->outputDir.isEmpty() && base->logoPath.isEmpty());
  }
  EXPECT_EQ(params.singleLensVideo()->dewarpType, 1);
  EXPECT_EQ(params.vr180Video()->stereoLayout, 1);
  EXPECT_EQ(params.vr180Photo()->stereoLayout, 1);
  EXPECT_FLOAT_EQ(params.panoVideo()->bitrateFactor, 1.0f);
  EXPECT_FLOAT_EQ(params.farsightClip()->bitrateFactor, 1.0f);
  EXPECT_EQ(params.singleLensVideo()->encodingFormat, 0);
  EXPECT_FALSE(params.singleLensVideo()->fpvStabilization);
  EXPECT_FALSE(params.panoPhoto()->allExposures);
  // Two records of one type, each the same on every call.
  EXPECT_NE(params.wideAngleVideo(), params.singleLensVideo());
  // Writing through one call and reading through another shows that the accessor hands out the
  // stored record, not a fresh copy: the 5 is still there on the next call. The single-lens record
  // has to stay at 1, which proves the two share no state although they have the same type.
  params.wideAngleVideo()->dewarpType = 5;
  EXPECT_EQ(params.wideAngleVideo()->dewarpType, 5);
  EXPECT_EQ(params.singleLensVideo()->dewarpType, 1);
}

// The order of the rows is part of what is tested, since titles are listed in table order whatever
// order the bits or files came in. A new page therefore needs its entry here at the same position
// as in kBatchPages.
TEST(BatchExportPages, TableInListOrder) {
  const std::pair<int32_t, const char*> expected[] = {
      {PanoVideos, "Panoramic Videos"},         {PanoPhotos, "Panoramic Photos"},
      {SingleLensVideos, "Single Lens Videos"}, {SingleLensPhotos, "Single Lens Photos"},
      {VR180Videos, "VR180 Videos"},            {VR180Photos, "VR180 Photos"},
      {WideAngleVideos, "Wide angle Videos"},   {WideAnglePhotos, "Wide angle Photos"},
      {AutoFramingClips, "Auto Framing Clips"}};
  // Has to be an ASSERT: the loop indexes expected with the length of kBatchPages, so a longer
  // table would read past the end of the array.
  ASSERT_EQ(kBatchPages.size(), std::size(expected));
  for (size_t i = 0; i < kBatchPages.size(); ++i) {
    EXPECT_EQ(kBatchPages[i].bit, expected[i].first);
    EXPECT_STREQ(kBatchPages[i].title, expected[i].second);
    // Compares addresses, not contents: the lookup must return the table's own row, so a pointer
    // to a copy would fail.
    EXPECT_EQ(batchPageRow(expected[i].first), &kBatchPages[i]);
  }
  // Flags that only qualify a page have no row of their own, and looking one up gives null.
  // Callers that pass such a bit must check the result before using it.
  EXPECT_EQ(batchPageRow(PanoPhotoMultiExposure), nullptr);
  // 0xffff sets the low sixteen bits, more than there are pages. Bits without a row add no title
  // and no empty entry, so exactly the nine titles come back.
  EXPECT_EQ(batchPageTitles(0xffff), (QStringList{"Panoramic Videos", "Panoramic Photos", "Single Lens Videos",
                                                   "Single Lens Photos", "VR180 Videos", "VR180 Photos",
                                                   "Wide angle Videos", "Wide angle Photos", "Auto Framing Clips"}));
  EXPECT_EQ(batchPageTitles(VR180Photos | VR180Dng | QuillStabTypeChoice), QStringList{"VR180 Photos"});
  EXPECT_TRUE(batchPageTitles(QuillStabTypeChoice | PanoDng).isEmpty());
  // Every page refuses an empty destination with its own message, the two
  // video pages included.
  EXPECT_STREQ(batchPageRow(PanoVideos)->emptyDestination, "Panoramic video destination directory can't be empty!");
  EXPECT_STREQ(batchPageRow(VR180Videos)->emptyDestination, "VR180 video destination directory can't be empty!");
  EXPECT_STREQ(batchPageRow(AutoFramingClips)->emptyDestination, "Auto Framing clips export destination can't be empty!");
}

// The expected flags are written as numbers, not as enum names, so renumbering a flag fails here
// even when the code stays consistent with itself.
TEST(BatchExportPages, FileKindFlags) {
  struct Case {
    FootageKind kind;
    int32_t flags;
  };
  // The last member, the camera family, is value-initialised in each case, so these rows say
  // nothing about how a family changes the flags of a single file.
  const auto f = [](bool video, int m, bool wide, bool dng) { return FootageKind{video, m, wide, dng, {}}; };
  // Wide angle takes precedence over the media type: a video of type 2 gives 0x4, but 0x1000 when
  // wide. A DNG photo keeps its page bit and gains a second one that depends on the page: type 0
  // gives 0x20 | 0x400 = 0x420, type 3 gives 0x2 | 0x200 = 0x202, and a wide one gives 0x2000 |
  // 0x800 = 0x2800. A photo of type 4 that is not wide belongs to no page and gives 0.
  const Case cases[] = {
      {f(true, 2, false, false), 0x4},     {f(true, 2, true, false), 0x1000},  {f(true, 0, false, false), 0x10},
      {f(true, 4, true, false), 0x1000},   {f(true, 1, false, false), 0x1},    {f(true, 3, false, false), 0x1},
      {f(false, 2, true, false), 0x2000},  {f(false, 2, false, false), 0x8},   {f(false, 0, false, false), 0x20},
      {f(false, 0, false, true), 0x420},   {f(false, 1, true, false), 0x2000}, {f(false, 4, true, true), 0x2800},
      {f(false, 3, true, true), 0x2800},   {f(false, 1, false, false), 0x2},   {f(false, 3, false, true), 0x202},
      {f(false, 4, false, false), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fileKindFlags(c.kind), c.flags)
        << c.kind.video << " m" << c.kind.mediaType << " wide " << c.kind.wideAngle << " dng " << c.kind.dng;
}

// A group is judged by its footage type together with the kind of one file, its first. The video
// and dng members stay false in all rows, so only media type, wide angle and family vary.
TEST(BatchExportPages, GroupKindFlags) {
  struct Case {
    int type;
    FootageKind first;
    int32_t flags;
  };
  const auto f = [](int m, bool wide, CameraFamily family) { return FootageKind{false, m, wide, false, family}; };
  // The footage type can add a bit to the page bit: HDR with type 1 gives 0x2 | 0x40 = 0x42, while
  // an interval group gives plain 0x2. The extra bit is not the same for each page: with type 0,
  // HDR gives 0x20 | 0x80 = 0xA0 but super night stays at 0x20. The family matters for HDR of type
  // 2: Quill gives 0x8, whereas Other gives 0x42, unlike a single photo of type 2, which gives
  // 0x8.
  const Case cases[] = {
      {FootageType::kPhotoHdr, f(1, false, CameraFamily::Other), 0x42},
      {FootageType::kPhotoSuperNight, f(3, false, CameraFamily::Other), 0x42},
      {FootageType::kPhotoInterval, f(1, false, CameraFamily::Other), 0x2},
      {FootageType::kPhotoHdr, f(0, false, CameraFamily::Other), 0xA0},
      {FootageType::kPhotoSuperNight, f(0, false, CameraFamily::Other), 0x20},
      {FootageType::kPhotoSuperNight, f(4, true, CameraFamily::Other), 0x2100},
      {FootageType::kPhotoBurst, f(4, true, CameraFamily::Other), 0x2000},
      {FootageType::kPhotoHdr, f(2, false, CameraFamily::Quill), 0x8},
      {FootageType::kPhotoBurst, f(2, false, CameraFamily::Quill), 0x8},
      {FootageType::kPhotoHdr, f(2, true, CameraFamily::HeronR), 0x2000},
      {FootageType::kPhotoHdr, f(2, false, CameraFamily::Other), 0x42},
  };
  for (const Case& c : cases)
    EXPECT_EQ(groupKindFlags(c.type, c.first), c.flags) << "type " << c.type << " m" << c.first.mediaType;
}

// Real selections through the metadata cache and the registry.
class BatchSelectionTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the costly rendering and encoding is shared.
  // The tests must treat these files as read-only and add their own under other names in dir_.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    synthcam::Options options;
    options.frames = 2;
    options.sceneWidth = 1024;
    video_ = new synthcam::ScratchCameraFile("batch-pages", options);
    std::string error;
    photo_ = testing::writeCameraPhoto(dir_->path(), "IMG_20260101_101010_00_001.jpg", error);
    ASSERT_FALSE(photo_.isEmpty()) << error;
    // Files that come from no camera.
    flatVideo_ = dir_->filePath("flat.mp4");
    plainPhoto_ = dir_->filePath("plain.jpg");
    // execute() blocks until ffmpeg exits and returns its exit code, or a negative value when it
    // cannot start or crashes, so these tests need ffmpeg on the search path. Half a second at 10
    // frames per second makes five frames.
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10",
                                           "-t", "0.5", "-pix_fmt", "yuv420p", flatVideo_}), 0);
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240",
                                           "-frames:v", "1", plainPhoto_}), 0);
  }
  static void TearDownTestSuite() {
    delete video_;
    // Deleting the QTemporaryDir removes the folder with everything the tests wrote into it.
    delete dir_;
  }
  // The registry belongs to the application and outlives each test. Without clearing it, groups
  // registered by one test would still resolve in the next.
  void TearDown() override { AtelierApplication::instance()->sourceGroupManager()->clear(); }

  static QTemporaryDir* dir_;
  static synthcam::ScratchCameraFile* video_;
  static QString photo_, flatVideo_, plainPhoto_;
};

QTemporaryDir* BatchSelectionTest::dir_ = nullptr;
synthcam::ScratchCameraFile* BatchSelectionTest::video_ = nullptr;
QString BatchSelectionTest::photo_, BatchSelectionTest::flatVideo_, BatchSelectionTest::plainPhoto_;

TEST_F(BatchSelectionTest, PageFlagsOfSelections) {
  const QString video = QString::fromStdString(video_->Path());
  QStringList hdr;
  for (int i = 0; i < 3; ++i) {
    hdr << dir_->filePath(QString("IMG_hdr_%1.jpg").arg(i));
    // QFile::copy never overwrites, so these names must not exist in dir_ yet. All three members
    // have the same content, which gives the group one kind throughout.
    QFile::copy(photo_, hdr.last());
  }
  // No file of this name exists on disk; it is only a registry key, so the selection has to be
  // resolved through the registered group.
  const QString hdrKey = dir_->filePath("HDR_20260101_101010_00");
  ASSERT_NE(testing::registerFootage(hdrKey, hdr, FootageType::kPhotoHdr, dir_->path()), nullptr);
  const QString intervalKey = dir_->filePath("INT_20260101_101010_00");
  // The same three files under a second key, with another footage type. Any difference between the
  // two groups' flags thus comes from the type alone.
  ASSERT_NE(testing::registerFootage(intervalKey, hdr, FootageType::kPhotoInterval, dir_->path()), nullptr);
  // Neither registered nor created on disk, so it stands for a selection entry that resolves to
  // nothing.
  const QString emptyKey = dir_->filePath("EMPTY_20260101_101010_00");
  ASSERT_NE(AtelierApplication::instance()->sourceGroupManager(), nullptr);
  struct Case {
    QStringList selection;
    int32_t flags;
    QStringList titles;
  };
  // The flags of the entries are combined with OR: the interval group (0x2) and the video (0x1)
  // give 0x8003. Bit 0x8000 is in each row, even for the empty selection, and yields no title.
  // Files without camera metadata add nothing and do not disturb the others.
  const Case cases[] = {
      {{video}, 0x8001, {"Panoramic Videos"}},
      {{photo_}, 0x8002, {"Panoramic Photos"}},
      {{photo_, video}, 0x8003, {"Panoramic Videos", "Panoramic Photos"}},
      {{flatVideo_}, 0x8000, {}},
      {{plainPhoto_}, 0x8000, {}},
      {{plainPhoto_, video, flatVideo_}, 0x8001, {"Panoramic Videos"}},
      {{hdrKey}, 0x8042, {"Panoramic Photos"}},
      {{intervalKey, video}, 0x8003, {"Panoramic Videos", "Panoramic Photos"}},
      {{emptyKey}, 0x8000, {}},
      {{}, 0x8000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection.join(", ").toStdString());
    const int32_t flags = pageFlagsForFiles(c.selection);
    // EXPECT_EQ prints both values in decimal; the streamed hex value makes the single bits
    // readable.
    EXPECT_EQ(flags, c.flags) << std::hex << flags;
    EXPECT_EQ(batchPageTitles(flags), c.titles);
  }
}

using testing::camera;
using testing::cameraFile;
using extra_info::MetadataValue;
using Metadata = testing::TrailerKeys;

// Selections with VR180, wide-angle and Quill footage (and a stereo photo
// named .dng, of which only the kind matters): pages, options and the Quill
// stabilisation choice from the real metadata.
TEST_F(BatchSelectionTest, PageFlagsOfOtherCameras) {
  Metadata vr180 = camera("Corvana ZEPHYR", 3);
  vr180["zephyr_status_mode"] = MetadataValue(int32_t(1));
  Metadata plainQuill = camera("Corvana Quill", 3);
  plainQuill["sub_media_type"] = MetadataValue(int32_t(0));
  const QString stereoVideo = cameraFile(dir_->filePath("VID_vr180.mp4"), 320, 160, 2, 30, vr180);
  const QString stereoPhoto = cameraFile(dir_->filePath("IMG_vr180.jpg"), 320, 160, 0, 30, vr180);
  // Still a JPEG inside, because cameraFile picks the encoder from the frame count and not from
  // the extension. The name alone separates it from stereoPhoto, so it accounts for the VR180Dng
  // bit below.
  const QString stereoDng = cameraFile(dir_->filePath("IMG_vr180.dng"), 320, 160, 0, 30, vr180);
  const QString wideVideo = cameraFile(dir_->filePath("VID_wide.mp4"), 640, 480, 2, 30, camera("Corvana HeronR", 34));
  const QString widePhoto = cameraFile(dir_->filePath("IMG_wide.jpg"), 4352, 2448, 0, 30, camera("Corvana HeronR", 34));
  const QString quill30 = cameraFile(dir_->filePath("VID_quill30.mp4"), 320, 320, 2, 30, plainQuill);
  // Shares metadata and picture size with quill30; only the frame rate differs, 120 against 30,
  // which puts the two on either side of the 90 fps limit.
  const QString quill120 = cameraFile(dir_->filePath("VID_quill120.mp4"), 320, 320, 2, 120, plainQuill);
  for (const QString& made : {stereoVideo, stereoPhoto, stereoDng, wideVideo, widePhoto, quill30, quill120})
    ASSERT_FALSE(made.isEmpty());
  struct Case {
    QStringList selection;
    int32_t flags;
  };
  // Flag names are used here because the numbers are pinned by the tables above. The last row
  // shows that pages of different cameras add up in one selection.
  const Case cases[] = {
      {{stereoVideo}, VR180Videos | QuillStabTypeChoice},
      {{stereoPhoto, stereoDng}, VR180Photos | VR180Dng | QuillStabTypeChoice},
      {{wideVideo}, WideAngleVideos | QuillStabTypeChoice},
      {{widePhoto}, WideAnglePhotos | QuillStabTypeChoice},
      {{quill30}, SingleLensVideos | QuillStabTypeChoice},
      // One Quill video above 90 fps takes the choice away, whatever else.
      {{quill120}, SingleLensVideos},
      {{quill30, quill120}, SingleLensVideos},
      {{stereoVideo, wideVideo, quill30}, VR180Videos | WideAngleVideos | SingleLensVideos | QuillStabTypeChoice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection.join(", ").toStdString());
    const int32_t flags = pageFlagsForFiles(c.selection);
    EXPECT_EQ(flags, c.flags) << std::hex << flags;
  }
}

}  // namespace
}  // namespace atelier
