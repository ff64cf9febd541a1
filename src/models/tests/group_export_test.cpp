// The merged photo groups of the export thread on the photo-group fixtures
// (an HDR bracket of three synthcam JPEGs with the camera trailer): the
// merged photo alone, every exposure beside it with its progress steps, a
// group whose merge fails (the exposures stay, the job fails), a group with
// a damaged bracket (named with its cause, never merged), an unknown
// group, and DNG groups, whose raw road is not built.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tuple>
#include <vector>

#include "atelier_testing/test_support.h"
#include "meta_data/metadata_cache.h"
#include "models/persistent_export_param.h"
#include "models/runnable_exporter.h"
#include "export_job_outcome.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "project/rendering/project_source.h"

namespace atelier {
namespace {

using testing::Report;

std::string Fixture(const std::string& name) {
  const char* dir = std::getenv("PHOTO_GROUP_FIXTURES");
  return std::string(dir ? dir : "") + "/" + name;
}

using testing::Outcome;
using testing::runJob;

class GroupExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("PHOTO_GROUP_FIXTURES"), nullptr);
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override { MetadataCache::instance().clear(); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // An HDR group of the paths, registered under the group path.
  std::shared_ptr<PersistentExportParam> GroupRecord(const QStringList& paths, int kind, const QString& out) {
    return testing::groupRecord(registry_, paths, 4,
                                QFileInfo(paths.first()).absolutePath() + "/IMG_20240606_121212_00_HDR", kind,
                                Path(out), Path(out) + "/merged.jpg", 1024, 512);
  }
  std::vector<Report> Export(const std::shared_ptr<PersistentExportParam>& param, Outcome& o) {
    return testing::exportRecord(registry_, param, o);
  }
  static QStringList Still() {
    QStringList list;
    for (int i = 0; i < 3; ++i)
      list << QString::fromStdString(Fixture("hdr_still/IMG_still_" + std::to_string(i) + ".jpg"));
    return list;
  }

  static QStringList Night() {
    QStringList list;
    for (int i = 0; i < 9; ++i) list << QString::fromStdString(Fixture("night/IMG_night_" + std::to_string(i) + ".jpg"));
    return list;
  }

  QTemporaryDir dir_;
  std::shared_ptr<SourceGroupManager> registry_ = std::make_shared<SourceGroupManager>();
};

QStringList Files(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// Kind 6 writes exactly the merged photo at the record's destination, at the
// record's size; kind 5 writes it as <group>_merged.jpg beside the three
// exposures, in steps of a quarter.
TEST_F(GroupExport, MergedPhotoAloneOrWithEveryExposure) {
  Outcome merged;
  EXPECT_EQ(Export(GroupRecord(Still(), PersistentExportParam::GroupMerged, "merged"), merged),
            std::vector<Report>{Report(2, 0, "Finished")});
  EXPECT_EQ(Files(Path("merged")), QStringList{"merged.jpg"});
  QImageReader reader(Path("merged/merged.jpg"));
  EXPECT_EQ(reader.size(), QSize(1024, 512));
  // A panorama of lit lenses, not a black picture.
  const cv::Mat picture = cv::imread(Path("merged/merged.jpg").toStdString());
  ASSERT_FALSE(picture.empty());
  EXPECT_GT(cv::mean(picture)[1], 20.0);

  Outcome all;
  EXPECT_EQ(Export(GroupRecord(Still(), PersistentExportParam::GroupAllExposures, "all"), all),
            std::vector<Report>{Report(2, 0, "Finished")});
  EXPECT_EQ(Files(Path("all")), (QStringList{"IMG_20240606_121212_00_merged.jpg", "IMG_still_0.jpg", "IMG_still_1.jpg",
                                             "IMG_still_2.jpg"}));
  ASSERT_EQ(all.progress.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(all.progress[i], 0.25 * (i + 1)) << i;
}

// Brackets of two sizes merge to nothing: kind 6 fails; kind 5 writes every
// exposure and then fails for the merged photo instead of "Finished".
TEST_F(GroupExport, AFailedMergeFailsTheJob) {
  QStringList paths = Still();
  const cv::Mat full = cv::imread(paths[1].toStdString());
  cv::Mat half;
  cv::resize(full, half, cv::Size(), 0.5, 0.5);
  ASSERT_TRUE(cv::imwrite(Path("IMG_half.jpg").toStdString(), half));
  paths[1] = Path("IMG_half.jpg");
  Outcome merged;
  EXPECT_EQ(Export(GroupRecord(paths, PersistentExportParam::GroupMerged, "merged"), merged),
            std::vector<Report>{Report(0, -1, "Failed to export file")});
  EXPECT_TRUE(Files(Path("merged")).isEmpty());
  Outcome all;
  EXPECT_EQ(Export(GroupRecord(paths, PersistentExportParam::GroupAllExposures, "all"), all),
            std::vector<Report>{Report(0, -1, "Failed to export the merged photo")});
  EXPECT_EQ(Files(Path("all")), (QStringList{"IMG_half.jpg", "IMG_still_0.jpg", "IMG_still_2.jpg"}));
}

// An HDR bracket whose middle exposure was cut short on the card (half of
// it, the camera's trailer gone): kind 6 writes no merge of the other two
// and names the bracket and its cause; kind 5 writes the two whole
// exposures, no merged photo, and names it too. Never "Finished".
TEST_F(GroupExport, ADamagedBracketIsNamedWithItsCauseAndNotMerged) {
  QStringList paths = Still();
  {
    QFile whole(paths[1]), cut(Path("IMG_still_cut.jpg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    const QByteArray bytes = whole.readAll();
    ASSERT_EQ(cut.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
  }
  paths[1] = Path("IMG_still_cut.jpg");
  const std::string cause = paths[1].toStdString() + " does not decode whole: ";
  const struct {
    int kind;
    QString out;
    std::string report;
    QStringList written;
  } jobs[] = {
      {PersistentExportParam::GroupMerged, "merged", "Failed to export file: " + cause, {}},
      {PersistentExportParam::GroupAllExposures, "all", "Failed to export 1 of 3 photos: " + cause,
       {"IMG_still_0.jpg", "IMG_still_2.jpg"}},
  };
  for (const auto& job : jobs) {
    SCOPED_TRACE(job.kind);
    Outcome o;
    const std::vector<Report> reports = Export(GroupRecord(paths, job.kind, job.out), o);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(std::get<0>(reports[0]), 0);
    const std::string told = std::get<2>(reports[0]).toStdString();
    EXPECT_EQ(told.rfind(job.report, 0), 0u) << told;
    EXPECT_EQ(Files(Path(job.out)), job.written);
  }
}

// A group the registry does not hold, and a DNG group whose brackets carry
// no lens offset (nothing to stitch, nothing written).
TEST_F(GroupExport, UnknownAndRawGroups) {
  auto param = std::make_shared<PersistentExportParam>();
  param->filePath = Path("nothing_HDR");
  param->exportKind = PersistentExportParam::GroupMerged;
  param->outputDir = Path("none");
  param->destFile = Path("none/merged.jpg");
  param->setResolution(1024, 512);
  Outcome o;
  EXPECT_EQ(Export(param, o), std::vector<Report>{Report(0, -1, "Source group is empty.")});
  EXPECT_FALSE(QFileInfo::exists(Path("none")));
  QStringList raws;
  for (int i = 0; i < 3; ++i) raws << QString::fromStdString(Fixture("bracket_" + std::to_string(i) + ".dng"));
  Outcome raw;
  EXPECT_EQ(Export(GroupRecord(raws, PersistentExportParam::GroupMerged, "raw"), raw),
            std::vector<Report>{Report(0, -1, "Failed to export file")});
  EXPECT_TRUE(Files(Path("raw")).isEmpty());
}

// HDR brackets and a night burst whose JPEGs say Orientation 6 hold the
// frame the camera stored, which the lens offset describes: each merges into
// the panorama of the same files untagged.
TEST_F(GroupExport, TurnedJpegGroupsMergeAsTheirUntaggedTwins) {
  struct Case {
    const char* name;
    QStringList files;
    int footage;
    const char* group;
  } cases[] = {
      {"hdr", Still(), 4, "IMG_20240606_121212_00_HDR"},
      {"night", Night(), 10, "IMG_20240606_141414_00_300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat merged[2];
    for (int turned = 0; turned < 2; ++turned) {
      const QString folder = Path(QString("%1_%2").arg(c.name).arg(turned));
      ASSERT_TRUE(QDir().mkpath(folder));
      QStringList copies;
      for (const QString& file : c.files) {
        const QString copy = folder + "/" + QFileInfo(file).fileName();
        ASSERT_TRUE(QFile::copy(file, copy));
        if (turned) {
          bool ok = false;
          const std::string out = testing::runTool({"exiv2", "-Mset Exif.Image.Orientation Short 6", copy.toStdString()}, ok);
          ASSERT_TRUE(ok) << out;
        }
        copies << copy;
      }
      const QString out = folder + "/out";
      Outcome o;
      EXPECT_EQ(Export(testing::groupRecord(registry_, copies, c.footage, folder + "/" + c.group,
                                            PersistentExportParam::GroupMerged, out, out + "/merged.jpg", 1024, 512),
                       o),
                std::vector<Report>{Report(2, 0, "Finished")});
      merged[turned] = cv::imread((out + "/merged.jpg").toStdString());
      ASSERT_FALSE(merged[turned].empty());
    }
    ASSERT_EQ(merged[0].size(), merged[1].size());
    const double psnr = cv::PSNR(merged[1], merged[0]);
    std::printf("%s group at Orientation 6: %.1f dB from its untagged twin\n", c.name, psnr);
    EXPECT_GE(psnr, 40.0);
    const std::string validation =
        testing::exifToolValidation(Path(QString("%1_1/out/merged.jpg").arg(c.name)).toStdString());
    std::printf("exiftool -validate of the merged JPEG group's picture:\n%s", validation.c_str());
    EXPECT_NE(validation.find(": OK"), std::string::npos) << validation;
  }
}

}  // namespace
}  // namespace atelier
