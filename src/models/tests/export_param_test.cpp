// The export record's fillers on footage made for the test: a synthcam
// camera video, a synthcam camera photo, a plain ffmpeg JPEG and an
// auto-framed clip of the video; the trims it takes from a project and from
// a clip configuration; the padded render size; the photo-group kinds.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "knifebase/Process.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/persistent_export_param.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"

namespace atelier {
namespace {

// The footage is made once for the suite, because that takes runs of two external programs, and
// the tests share it through the static directory. MetadataCache is a singleton, so an entry
// cached by one test can still be there in the next.
class ExportRecord : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    const std::string frames = Path("frames");
    // One run writes both the video and the photo, with the same offset. The 30 fps given here is
    // the 30.0 the constructor test expects of the video.
    const knife::ProcessResult cam =
        knife::RunProcess({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", frames, "--frames", "30", "--fps", "30",
                           "--corv", Path("shot.corv"), "--corp", Path("photo.jpg")});
    ASSERT_TRUE(cam.Succeeded()) << cam.output;
    const knife::ProcessResult jpeg =
        knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360", "-frames:v",
                           "1", Path("plain.jpg")});
    ASSERT_TRUE(jpeg.Succeeded()) << jpeg.output;
  }
  static void TearDownTestSuite() {
    // The cache outlives the suite, so its entries for these files are dropped before the
    // directory is deleted.
    MetadataCache::instance().clear();
    dir_.reset();
  }
  // Dereferences dir_, so it can be called only between the suite's set-up and tear-down.
  static std::string Path(const std::string& name) {
    return dir_->filePath(QString::fromStdString(name)).toStdString();
  }
  static QString QPath(const std::string& name) { return QString::fromStdString(Path(name)); }

  // Given to synthcam and expected back from the video's record character for character, so its
  // number formatting matters.
  static constexpr const char* kOffset =
      "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
  static inline std::unique_ptr<QTemporaryDir> dir_;
};

// The defaults ask for a plain file with no range and no clip. The path doubles as the request's
// name.
PreviewFilePath Request(const QString& path, int type = PreviewKind::kFile, int64_t start = 0, int64_t end = 0,
                        int64_t clip = 0) {
  PreviewFilePath r;
  r.paths = QStringList{path};
  r.name = path;
  r.type = type;
  r.startMs = start;
  r.endMs = end;
  r.clipId = clip;
  return r;
}

TEST_F(ExportRecord, TheVideoDialogsConstructorReadsTheMetadata) {
  struct Case {
    const char* what;
    std::string file;
    int type;
    bool defaultLogo;
    bool spherical, logoEnabled;
    double frameRate;
  };
  // The logo does not simply follow the spherical flag: the auto-framed clip is not spherical and
  // still gets the default logo, while the flat photo asks for it and gets none. Photos and the
  // missing file keep a frame rate of 0.
  const std::vector<Case> cases = {
      {"camera video", "shot.corv", PreviewKind::kFile, true, true, true, 30.0},
      {"camera video, no default logo", "shot.corv", PreviewKind::kFile, false, true, false, 30.0},
      {"auto-framed clip", "shot.corv", PreviewKind::kFarsightClip, true, false, true, 30.0},
      {"camera photo", "photo.jpg", PreviewKind::kFile, true, true, true, 0.0},
      {"flat photo", "plain.jpg", PreviewKind::kFile, true, false, false, 0.0},
      {"missing file", "none.corv", PreviewKind::kFile, true, false, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = QPath(c.file);
    // The range 1000 to 1800 and clip 7 go into every row, so they must be copied whatever the
    // file is, even when it is missing.
    PersistentExportParam p(Request(path, c.type, 1000, 1800, 7), c.defaultLogo, "/logos/nadir.png", 0.3f);
    EXPECT_EQ(p.filePath, path);
    EXPECT_EQ(p.spherical, c.spherical);
    EXPECT_EQ(p.logoEnabled, c.logoEnabled);
    EXPECT_EQ(p.logoPath, "/logos/nadir.png");
    // The setting is a fraction of a quarter turn in radians: 0.3 becomes about 0.471.
    EXPECT_FLOAT_EQ(p.logoSize, 0.3f * float(M_PI) / 2.0f);
    EXPECT_DOUBLE_EQ(p.frameRate, c.frameRate);
    EXPECT_EQ(p.clipId, 7);
    EXPECT_EQ(p.clipStart, 1000);
    EXPECT_EQ(p.clipEnd, 1800);
    // No 3A records and no sweep time in these files: level 3, no denoise.
    EXPECT_DOUBLE_EQ(p.denoiseLevel, 3.0);
    EXPECT_FALSE(p.enableDenoise);
    // This lookup has to follow the constructor, since the assertion below takes its answer as the
    // entry the constructor cached.
    const auto meta = MetadataCache::instance().getMetadata(path, false);
    if (c.file != "none.corv") {
      ASSERT_NE(meta, nullptr) << "the constructor caches the entry";
      EXPECT_EQ(p.offset.toStdString(), meta->GetStoredOffset());
    }
    // The comparison above would also hold if both offsets were empty; this one ties the video to
    // the literal offset.
    if (c.file == "shot.corv") {
      EXPECT_EQ(p.offset.toStdString(), kOffset);
    }
    // The same denoise answers through setFilePath on a default record.
    PersistentExportParam q;
    q.setFilePath(path);
    EXPECT_EQ(q.filePath, path);
    EXPECT_DOUBLE_EQ(q.denoiseLevel, 3.0);
    EXPECT_FALSE(q.enableDenoise);
    EXPECT_DOUBLE_EQ(q.frameRate, 0.0) << "setFilePath does not take the frame rate";
  }
  // Other logo size settings scale by a quarter turn.
  for (float setting : {0.0f, 0.5f, 1.0f}) {
    // The default logo is off here, so the size is set even for a record that shows no logo: 0.5
    // gives about 0.785.
    PersistentExportParam p(Request(QPath("plain.jpg")), false, QString(), setting);
    EXPECT_FLOAT_EQ(p.logoSize, setting * float(M_PI_2)) << setting;
  }
}

TEST_F(ExportRecord, DefaultsAndPaddedSize) {
  PersistentExportParam p;
  EXPECT_TRUE(p.spherical);
  EXPECT_FALSE(p.withdrawn);
  EXPECT_FALSE(p.videoOutput);
  EXPECT_EQ(p.stereoLayout, 64);
  EXPECT_DOUBLE_EQ(p.hdrStrength, 0.3);
  EXPECT_DOUBLE_EQ(p.denoiseLevel, 3.0);
  EXPECT_EQ(p.bitrate, 0);
  EXPECT_EQ(p.exportKind, PersistentExportParam::SingleImage);
  // Without project settings the answer is false instead of a null dereference; the range test
  // below covers the true case.
  EXPECT_FALSE(p.motionBlur()) << "no settings stored";
  struct Size {
    int w, h, pw, ph;
  };
  // Padding adds 192 to the width and to the height, as in 1080 + 192 = 1272. A zero size is
  // padded like the others, and resolution() keeps returning the unpadded numbers.
  for (const Size& s : std::vector<Size>{{3840, 1920, 4032, 2112}, {0, 0, 192, 192}, {1920, 1080, 2112, 1272}}) {
    p.setResolution(s.w, s.h);
    EXPECT_EQ(p.resolution(), std::make_pair(s.w, s.h));
    EXPECT_EQ(p.paddedRenderSize(), std::make_pair(s.pw, s.ph));
  }
  // A 64-bit bit rate stays whole.
  p.bitrate = int64_t(3) * 1000 * 1000 * 1000;
  // The value lies above the 32-bit signed maximum of 2147483647, so a narrower field could not
  // hold it.
  EXPECT_EQ(p.bitrate, 3000000000LL);
  p.setAiEffects(true, false, true);
  EXPECT_TRUE(p.enableSuperNight);
  EXPECT_FALSE(p.enableHuelift);
  EXPECT_TRUE(p.enableDenoise);
  // Each setter gets the opposite of what setAiEffects left, so one that did nothing would fail
  // below.
  p.setEnableHuelift(true);
  p.setEnableDenoise(false);
  p.setEnableSuperNight(false);
  EXPECT_TRUE(p.enableHuelift);
  EXPECT_FALSE(p.enableDenoise);
  EXPECT_FALSE(p.enableSuperNight);
}

TEST_F(ExportRecord, TheRangeComesFromTheProjectOrTheClipConfiguration) {
  auto project = std::make_shared<ProjectSettings>();
  project->timelineSettings()->trim_start = 1234;
  project->timelineSettings()->trim_end = 5678;
  project->stitchingPrefs()->setMotionBlur(true);
  project->farsightSettings()->setClips({{7, 1000, 4000}});
  auto config = std::make_shared<FarsightSettings::FarsightClipConfig>();
  config->id = 7;
  config->trim_start = 250;
  config->trim_end = 1500;
  project->farsightSettings()->updateClipConfig(config);
  struct Case {
    const char* what;
    int kind;
    int64_t clipId;
    float start, end;
  };
  // Trims are in milliseconds, the record's times in seconds. A clip's configured trims count from
  // the clip's start: 1000 + 250 gives 1.25 s and 1000 + 1500 gives 2.5 s. The first row carries
  // clip id 7 and still takes the project's trims, so the kind decides, not the id. Clip 8 has no
  // configuration and falls back to 1000 and 4000.
  const std::vector<Case> cases = {
      {"video: the project's trims", PersistentExportParam::Video, 7, 1.234f, 5.678f},
      {"photo: the same", PersistentExportParam::SingleImage, 0, 1.234f, 5.678f},
      {"clip 7: its start plus the configured trims", PersistentExportParam::AutoFramingClip, 7, 1.25f, 2.5f},
      {"unknown clip: the clip's own range", PersistentExportParam::AutoFramingClip, 8, 1.0f, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PersistentExportParam p;
    // The kind, clip id and clip range must be set before setProjectSettings, which works out
    // startTime and endTime from them.
    p.exportKind = c.kind;
    p.clipId = c.clipId;
    p.clipStart = 1000;
    p.clipEnd = 4000;
    p.setProjectSettings(project);
    EXPECT_EQ(p.projectSettings, project);
    EXPECT_FLOAT_EQ(p.startTime, c.start);
    EXPECT_FLOAT_EQ(p.endTime, c.end);
    EXPECT_TRUE(p.motionBlur());
  }
  // 1.234 s is the float nearest 1234 / 1000 (computed in double).
  PersistentExportParam p;
  p.setProjectSettings(project);
  // EXPECT_FLOAT_EQ in the table tolerates 4 units in the last place; this comparison tolerates
  // none.
  EXPECT_EQ(p.startTime, static_cast<float>(1.234));
}

TEST_F(ExportRecord, PhotoGroupKindsByFootageType) {
  struct Case {
    int footageType;
    bool allExposures;
    bool dng;  // the metadata's file: a DNG (a .dng path), else the JPEG
    int kind;  // -1: unchanged
    const char* dest;  // nullptr: unchanged
  };
  // For types 4 and 10 the flag chooses between keeping the exposures apart and merging them.
  // Merging is the one outcome that renames the destination: the group path's name loses its
  // "_001", gains "_merged" and moves to outputDir.
  const std::vector<Case> cases = {
      {4, true, false, PersistentExportParam::GroupAllExposures, nullptr},
      {4, false, false, PersistentExportParam::GroupMerged, "/out/IMG_20210101_120000_merged.jpg"},
      {10, true, false, PersistentExportParam::GroupAllExposures, nullptr},
      {10, false, false, PersistentExportParam::GroupMerged, "/out/IMG_20210101_120000_merged.jpg"},
      {5, false, false, PersistentExportParam::IntervalSequence, nullptr},
      {7, true, false, PersistentExportParam::BurstSequence, nullptr},
      {0, false, false, -1, nullptr},
      {3, false, false, -1, nullptr},
      {1000, false, false, -1, nullptr},
  };
  const auto jpeg = MetadataCache::instance().getMetadata(QPath("photo.jpg"), true);
  ASSERT_NE(jpeg, nullptr);
  ASSERT_FALSE(jpeg->IsDng());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.footageType);
    auto group = std::make_shared<SourceGroup>();
    group->setFootageType(c.footageType);
    group->setGroupPath("/in/IMG_20210101_120000_001.jpg");
    PersistentExportParam p;
    // No row that expects a change expects this kind, and no row produces this destination name,
    // so an unwanted write or a missing one shows.
    p.exportKind = PersistentExportParam::SingleImage;
    p.outputDir = "/out";
    p.destFile = "/out/untouched.jpg";
    p.applyPhotoGroupKind(group, jpeg, c.allExposures);
    EXPECT_EQ(p.exportKind, c.kind < 0 ? int(PersistentExportParam::SingleImage) : c.kind);
    EXPECT_EQ(p.destFile, c.dest ? QString(c.dest) : QString("/out/untouched.jpg"));
  }
  // No group: nothing changes.
  PersistentExportParam p;
  // The metadata is valid here, so the null group alone has to stop the change.
  p.applyPhotoGroupKind(nullptr, jpeg, false);
  EXPECT_EQ(p.exportKind, PersistentExportParam::SingleImage);
}

}  // namespace
}  // namespace atelier
