// The single-fisheye view of a photo export: a Corvana HeronR raw photo
// (a linear DNG of our script and its JPEG companion, both with the sample
// writer's trailer of one wide-angle lens) takes its view from its lens
// record, by the project's dewarp type and the record's stabilisation; other
// cameras keep their presets. Checked against the closed form of the lens
// record's fallback angle and the dewarp types' distances.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "RenderModel/SphereRenderModel.h"
#include "Source/ImageAsset.h"
#include "Util/BaseCameraController.h"
#include "atelier_testing/test_support.h"
#include "export_job_outcome.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_type.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "project/rendering/project_source.h"
#include "project/rendering/view_param.h"
#include "sample_writer.h"
#include "wide_angle_trailer.h"
#include "utilities/presets.h"

namespace atelier {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

// A dewarp holder that takes every type the view rules name.
class AnyDewarpType : public DewarpType {
 public:
  std::vector<int> supportedTypes() const override { return {0, 1, 2, 3, 4, 5}; }
  std::shared_ptr<DewarpType> clone() const override { return std::make_shared<AnyDewarpType>(*this); }
};

class PhotoLensView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    const std::string dng = Path("wide.dng"), jpg = Path("wide.jpg");
    bool ok = false;
    const std::string made = testing::runTool({"/usr/bin/python3", MAKE_LINEAR_DNG, dng, "320", "240"}, ok);
    if (!ok) failure_ = "no DNG: " + made;
    const std::string picture = testing::runTool(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", jpg}, ok);
    if (!ok && failure_.empty()) failure_ = "no companion picture: " + picture;
    const corv_sample::SampleOptions o = WideTrailer();
    std::string error;
    for (const std::string& file : {dng, jpg})
      if (failure_.empty() && corv_sample::AppendTrailer(file, o, false, error) != 0) failure_ = file + ": " + error;
  }
  static void TearDownTestSuite() {
    MetadataCache::instance().clear();
    dir_.reset();
  }
  void SetUp() override { ASSERT_TRUE(failure_.empty()) << failure_; }
  static std::string Path(const std::string& name) {
    return dir_->filePath(QString::fromStdString(name)).toStdString();
  }

  static std::shared_ptr<PersistentExportParam> Record(const std::string& source, int dewarpType,
                                                       bool stabilization) {
    auto p = std::make_shared<PersistentExportParam>();
    p->setFilePath(QString::fromStdString(source));
    p->exportKind = PersistentExportParam::SingleImage;
    p->setResolution(640, 360);
    p->stabilization = stabilization;
    p->projectSettings = std::make_shared<ProjectSettings>();
    auto dewarp = std::make_shared<AnyDewarpType>();
    dewarp->setType(dewarpType);
    p->projectSettings->stitchingPrefs()->setDewarpType(dewarp);
    return p;
  }

  // A wide-angle camera JPEG of the test pattern through an ffmpeg filter,
  // with the camera trailer (and its extra fields) appended, tagged with the
  // Exif Orientation by exiftool unless it is 1; empty when it was made, else
  // why not.
  static std::string MakeWideJpeg(const std::string& path, const std::string& filter,
                                  const std::map<std::string, std::string>& extra, int orientation) {
    bool ok = false;
    const std::string made = testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc2=size=320x240", "-vf", filter, "-frames:v", "1", "-q:v", "2",
                                               path},
                                              ok);
    if (!ok) return "no picture: " + made;
    corv_sample::SampleOptions o = WideTrailer();
    for (const auto& [key, value] : extra) o.extra_metadata[key] = value;
    std::string error;
    if (corv_sample::AppendTrailer(path, o, false, error) != 0) return path + ": " + error;
    if (orientation == 1) return {};
    const std::string tagged = testing::runTool(
        {"exiftool", "-q", "-overwrite_original", "-n", "-IFD0:Orientation=" + std::to_string(orientation), path}, ok);
    return ok ? std::string() : "not tagged: " + tagged;
  }
  static corv_sample::SampleOptions WideTrailer() { return testing::WideAngleTrailer(); }
  static std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

  static inline std::unique_ptr<QTemporaryDir> dir_;
  static inline std::string failure_;
  std::shared_ptr<SourceGroupManager> registry_ = std::make_shared<SourceGroupManager>();
};

TEST_F(PhotoLensView, AHeronRRawPhotoTakesItsViewFromItsLensRecord) {
  const QString dng = QString::fromStdString(Path("wide.dng"));
  const auto metadata = MetadataCache::instance().getMetadata(dng, true);
  ASSERT_NE(metadata, nullptr);
  ASSERT_TRUE(metadata->IsDng());
  ASSERT_TRUE(metadata->IsWideAngle());
  ASSERT_NE(metadata->GetMediaType(), nullptr);
  ASSERT_EQ(metadata->GetMediaType()->GetCode(), 2) << "a single-fisheye picture";
  ASSERT_NE(metadata->GetWideAngleViewParam(), nullptr);
  // The view table beside the program lists pictures of 3840 x 2160 only:
  // for this smaller one the lens record answers its fallback horizontal
  // angle, narrowed to the picture's aspect.
  const double width = metadata->GetDisplaySize().width, height = metadata->GetDisplaySize().height;
  ASSERT_GT(width * height, 0.0);
  const double verticalFov = 2.0 * std::atan(std::tan(kFallbackHorizontalFov * kDegree / 2.0) * height / width);
  struct Case {
    int dewarpType;
    bool stabilization;
    double distance;
  } const cases[] = {{0, false, 1.0}, {2, true, 0.0}, {3, false, 0.0}, {4, true, 1.0}, {5, false, 0.6}};
  // The export draws the raw photo's own picture (as its image source
  // opens it), not the companion's.
  const auto rawAsset = std::make_shared<orxrender::ImageAsset>(dng.toStdString(), INT64_MIN);
  ASSERT_TRUE(rawAsset->Parse(0x11D));
  const auto registry = std::make_shared<SourceGroupManager>();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dewarpType) + (c.stabilization ? " stabilised" : ""));
    RunnableExporter job(std::make_shared<ProjectSource>(), Record(dng.toStdString(), c.dewarpType, c.stabilization),
                         registry);
    const ViewParams view = job.singleFisheyeView(*metadata);
    EXPECT_NEAR(view.fov, verticalFov, 1e-9);
    EXPECT_DOUBLE_EQ(view.distance, c.distance);
    EXPECT_NEAR(view.maxFov, 120 * kDegree, 1e-12);
    EXPECT_NEAR(view.minFov, 20 * kDegree, 1e-12);
    EXPECT_DOUBLE_EQ(view.maxDistance, 1.0);
    EXPECT_DOUBLE_EQ(view.minDistance, 0.0);
    // The export's model: a sphere whose camera starts at that view (the
    // wide-angle picture's angle is not converted for the output).
    const auto model = job.createRenderModel(rawAsset);
    auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(model.get());
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->GetModelType().GetType(), orxrender::RenderModelType::SPHERE_FISHEYE_DEWARP);
    EXPECT_NEAR(sphere->GetCameraController()->GetFov(), verticalFov, 1e-5);
    EXPECT_NEAR(sphere->GetCameraController()->GetDistance(), c.distance, 1e-6);
  }
}

TEST_F(PhotoLensView, WithoutALensRecordTheGeneralDefaultsStay) {
  // The companion picture alone: the same camera record on a JPEG carries
  // no lens record.
  const QString jpg = QString::fromStdString(Path("wide.jpg"));
  const auto metadata = MetadataCache::instance().getMetadata(jpg, true);
  ASSERT_NE(metadata, nullptr);
  RunnableExporter job(std::make_shared<ProjectSource>(), Record(jpg.toStdString(), 2, false),
                       std::make_shared<SourceGroupManager>());
  ASSERT_EQ(metadata->GetWideAngleViewParam(), nullptr);
  const ViewParams view = job.singleFisheyeView(*metadata);
  EXPECT_NEAR(view.fov, 75 * kDegree, 1e-12);
  EXPECT_NEAR(view.maxFov, 140 * kDegree, 1e-12);
  EXPECT_NEAR(view.minFov, 50 * kDegree, 1e-12);
  EXPECT_DOUBLE_EQ(view.distance, 0.6);
  EXPECT_DOUBLE_EQ(view.maxDistance, 1.8);
  EXPECT_DOUBLE_EQ(view.minDistance, 0.01);
}

// A wide-angle JPEG with an Exif Orientation (exiftool's tag on a copy of
// the companion picture) is dewarped in the frame it stores and turned
// upright as its Orientation says: its export is the untagged twin's turned
// by the TIFF rule (sides swapped for 5-8), tagged Orientation 1.
TEST_F(PhotoLensView, AnOrientationOfAWideAngleJpegTurnsItsTwinsPicture) {
  const std::string jpg = Path("wide.jpg");
  auto exportOf = [&](const std::string& source, const std::string& dest, int width, int height) {
    auto record = Record(source, 2, false);
    record->setResolution(width, height);
    record->destFile = QString::fromStdString(dest);
    record->outputDir = QFileInfo(record->destFile).absolutePath();
    testing::Outcome o;
    const std::vector<testing::Report> reports =
        testing::exportRecord(std::make_shared<SourceGroupManager>(), record, o);
    EXPECT_EQ(reports, std::vector<testing::Report>{testing::Report(2, 0, "Finished")}) << source;
    return cv::imread(dest, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
  };
  const cv::Mat twin = exportOf(jpg, Path("twin.png"), 640, 320);
  ASSERT_EQ(twin.size(), cv::Size(640, 320));
  for (int orientation : {2, 3, 6, 8}) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const std::string turned = Path("wide_o" + std::to_string(orientation) + ".jpg");
    bool ok = false;
    testing::runTool({"cp", jpg, turned}, ok);
    ASSERT_TRUE(ok);
    const std::string tagged = testing::runTool(
        {"exiftool", "-q", "-overwrite_original", "-n", "-IFD0:Orientation=" + std::to_string(orientation), turned}, ok);
    ASSERT_TRUE(ok) << tagged;
    MetadataCache::instance().clear();
    const bool swaps = orientation >= 5;
    const cv::Mat picture = exportOf(turned, Path("turned_" + std::to_string(orientation) + ".jpg"), swaps ? 320 : 640,
                                     swaps ? 640 : 320);
    const cv::Mat expected = testing::turnedByTiffOrientation(twin, orientation);
    ASSERT_EQ(picture.size(), expected.size());
    const double psnr = cv::PSNR(picture, expected);
    std::printf("wide-angle JPEG at orientation %d: %.1f dB from its twin's picture turned by the TIFF rule\n",
                orientation, psnr);
    EXPECT_GE(psnr, 33.0);  // the JPEG written against the twin's PNG
    const testing::MetadataTags tags = testing::exifToolTags(Path("turned_" + std::to_string(orientation) + ".jpg"));
    const auto tag = tags.find("IFD0:Orientation");
    EXPECT_TRUE(tag == tags.end() || tag->second == "Horizontal (normal)") << tag->second;
  }
}

// A wide-angle HDR group of three camera JPEGs tagged Orientation 3 or 6, or
// taken at posture 2, merges into the picture of the same group untagged and
// upright, turned by its turn (the record with the turned sides where the
// turn swaps them), written with Orientation 1.
TEST_F(PhotoLensView, TurnedWideAngleJpegGroupsMergeAsTheUnturnedMergeTurned) {
  const char* const brackets[3] = {"eq=brightness=-0.25", "null", "eq=brightness=0.25"};
  auto makeGroup = [&](const std::string& name, int orientation, int posture) {
    const std::string folder = Path(name);
    QDir().mkpath(QString::fromStdString(folder));
    QStringList files;
    for (int i = 0; i < 3; ++i) {
      const std::string file = folder + "/IMG_" + std::to_string(i) + ".jpg";
      std::map<std::string, std::string> extra = {{"sub_media_type", Word(4)},
                                                  {"file_group_info_identify", "/DCIM/IMG_20240606_171717_00_HDR.jpg"}};
      if (posture != 0) extra["cam_posture"] = Word(static_cast<uint32_t>(posture));
      const std::string failure = MakeWideJpeg(file, brackets[i], extra, orientation);
      EXPECT_TRUE(failure.empty()) << failure;
      files << QString::fromStdString(file);
    }
    return files;
  };
  auto merge = [&](const QStringList& files, const std::string& out, int width, int height) {
    const QString folder = QFileInfo(files.first()).absolutePath();
    const QString dest = QString::fromStdString(Path(out + "/merged.jpg"));
    testing::Outcome o;
    EXPECT_EQ(testing::exportRecord(registry_, testing::groupRecord(registry_, files, FootageType::kPhotoHdr,
                                                                    folder + "/IMG_20240606_171717_00_HDR",
                                                                    PersistentExportParam::GroupMerged,
                                                                    QFileInfo(dest).absolutePath(), dest, width, height),
                                    o),
              std::vector<testing::Report>{testing::Report(2, 0, "Finished")})
        << out;
    return cv::imread(dest.toStdString(), cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
  };
  const QStringList untagged = makeGroup("hdr_o1", 1, 0);
  const cv::Mat landscape = merge(untagged, "merged_landscape", 640, 320);
  const cv::Mat portrait = merge(untagged, "merged_portrait", 320, 640);
  ASSERT_EQ(landscape.size(), cv::Size(640, 320));
  ASSERT_EQ(portrait.size(), cv::Size(320, 640));
  struct Case {
    const char* name;
    int orientation, posture;
    int tiffTurn;  // the TIFF Orientation the picture is turned by
    int width, height;
  } const cases[] = {{"hdr_o3", 3, 0, 3, 640, 320}, {"hdr_o6", 6, 0, 6, 320, 640}, {"hdr_posture2", 1, 2, 3, 640, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MetadataCache::instance().clear();
    const cv::Mat picture = merge(makeGroup(c.name, c.orientation, c.posture), std::string("merged_") + c.name,
                                  c.width, c.height);
    const cv::Mat expected = testing::turnedByTiffOrientation(
        testing::storedTwin(cv::Size(c.width, c.height), c.tiffTurn, landscape, portrait), c.tiffTurn);
    ASSERT_EQ(picture.size(), expected.size());
    const double psnr = cv::PSNR(picture, expected);
    std::printf("wide-angle JPEG group %s: the merge is %.1f dB from the untagged merge turned\n", c.name, psnr);
    EXPECT_GE(psnr, 40.0);
    EXPECT_EQ(testing::orientationOtherThanUpright(Path(std::string("merged_") + c.name + "/merged.jpg")), "");
  }
}

// An interval and a burst sequence of wide-angle camera JPEGs whose members
// say Orientation 3, 6 and 3: each picture is its untagged twin's (the same
// sequence untagged, exported at the record with the turned sides where the
// turn swaps them) turned by the TIFF rule, written with Orientation 1.
TEST_F(PhotoLensView, TaggedWideAngleJpegSequencesTurnEachPicture) {
  const char* const members[3] = {"hue=h=0", "hue=h=120", "hue=h=240"};
  const int tags[3] = {3, 6, 3};
  auto makeSequence = [&](const std::string& name, bool tagged) {
    const std::string folder = Path(name);
    QDir().mkpath(QString::fromStdString(folder));
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
      const std::string file = folder + "/IMG_" + std::to_string(i) + ".jpg";
      const std::string failure = MakeWideJpeg(file, members[i], {}, tagged ? tags[i] : 1);
      EXPECT_TRUE(failure.empty()) << failure;
      files.push_back(file);
    }
    return files;
  };
  struct Kind {
    const char* name;
    int footage, exportKind;
  } const kinds[] = {{"interval", FootageType::kPhotoInterval, PersistentExportParam::IntervalSequence},
                     {"burst", FootageType::kPhotoBurst, PersistentExportParam::BurstSequence}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    auto exportOf = [&](const std::vector<std::string>& files, const std::string& out, int width, int height) {
      auto group = std::make_shared<SourceGroup>();
      for (const std::string& f : files) group->addPath(QString::fromStdString(f));
      group->setFootageType(k.footage);
      registry_->addSourceGroup(QString::fromStdString(files.front()), group);
      auto record = Record(files.front(), 2, false);
      record->exportKind = k.exportKind;
      record->outputDir = QString::fromStdString(Path(out));
      record->destFile = record->outputDir;
      record->setResolution(width, height);
      testing::Outcome o;
      EXPECT_EQ(testing::exportRecord(registry_, record, o),
                std::vector<testing::Report>{testing::Report(2, 0, "Finished")})
          << out;
      std::vector<cv::Mat> pictures;
      for (int i = 0; i < 3; ++i)
        pictures.push_back(cv::imread(Path(out + "/IMG_" + std::to_string(i) + ".jpg"),
                                      cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION));
      return pictures;
    };
    const std::string base = std::string(k.name) + "_";
    const auto untagged = makeSequence(base + "untagged", false);
    const std::vector<cv::Mat> landscape = exportOf(untagged, base + "untagged_landscape", 640, 320);
    const std::vector<cv::Mat> portrait = exportOf(untagged, base + "untagged_portrait", 320, 640);
    MetadataCache::instance().clear();
    const std::vector<cv::Mat> turned = exportOf(makeSequence(base + "tagged", true), base + "tagged_out", 640, 320);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("member " + std::to_string(i) + " at orientation " + std::to_string(tags[i]));
      const cv::Mat expected = testing::turnedByTiffOrientation(
          testing::storedTwin(cv::Size(640, 320), tags[i], landscape[i], portrait[i]), tags[i]);
      ASSERT_FALSE(expected.empty());
      ASSERT_EQ(turned[i].size(), expected.size());
      const double psnr = cv::PSNR(turned[i], expected);
      std::printf("%s sequence, member %d at orientation %d: %.1f dB from its untagged twin turned, %.1f dB from it "
                  "unturned\n",
                  k.name, i, tags[i], psnr, cv::PSNR(turned[i], landscape[i]));
      EXPECT_GE(psnr, 40.0);
      EXPECT_EQ(testing::orientationOtherThanUpright(Path(base + "tagged_out/IMG_" + std::to_string(i) + ".jpg")), "");
    }
  }
}

}  // namespace
}  // namespace atelier
