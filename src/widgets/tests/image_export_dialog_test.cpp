// The image export dialog opened on a photo file or a photo group's key, as
// the main window's export command opens it: synthcam camera photos (copies
// of one for the groups), a DNG-named file, groups registered with their
// projects. Kinds per source, the proposals, the refusals and the record.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "dialog_test_support.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_type.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/workspace_settings.h"
#include "synthcam/synth_camera.h"
#include "utilities/helpers.h"
#include "widgets/image_export_dialog.h"

namespace atelier {
namespace {

using testing::BoxAnswerer;
using testing::child;

AtelierApplication& app() { return *AtelierApplication::instance(); }

const QString kFolderFailure = "Failed to create destination folder,\nplease make sure you have right to access!";

// The camera photo is written once for the whole suite and copied by each test. The scratch
// folder, the output folder in it and the window that takes the main window's place are new for
// each test.
class ImageExportDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    photoDir_ = new QTemporaryDir();
    std::string error;
    photo_ = testing::writeCameraPhoto(photoDir_->path(), "IMG_20260101_101010_00_001.jpg", error);
    ASSERT_FALSE(photo_.isEmpty()) << error;
  }
  static void TearDownTestSuite() {
    delete photoDir_;
    photoDir_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(scratch_.isValid());
    output_ = scratch_.filePath("out");
    ASSERT_TRUE(QDir().mkpath(output_));
    // The dialog's folder proposal comes from these settings. Pointing all three purposes at
    // output_ lets the tests foresee the full destination path and wipes out what an earlier test
    // left there.
    for (FolderPurpose purpose : {FolderPurpose::Import, FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
      WorkspaceSettings::instance().setLastFolder(purpose, output_);
    app().setMainWindow(&window_);
  }
  void TearDown() override {
    // The source group manager belongs to the application and outlives the fixture, so the groups
    // of one test have to go before the next. The window pointer is reset while window_ still
    // exists, as the fixture's members are destroyed after TearDown.
    app().sourceGroupManager()->clear();
    app().setMainWindow(nullptr);
  }

  // count copies of the camera photo named stem_NNN.suffix in the scratch
  // folder.
  QStringList photos(const QString& stem, int count, const QString& suffix = ".jpg") {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
      // The number is padded to three digits: "IMG_hdr" with a count of 3 gives IMG_hdr_000.jpg,
      // IMG_hdr_001.jpg and IMG_hdr_002.jpg. QFile::copy does not overwrite, so within one test a
      // stem can be used only once per suffix.
      const QString path = scratch_.filePath(QString("%1_%2%3").arg(stem).arg(i, 3, 10, QChar('0')).arg(suffix));
      EXPECT_TRUE(QFile::copy(photo_, path));
      paths << path;
    }
    return paths;
  }
  // The key is what open takes later: for a single photo the photo's own path, for a group a path
  // in the scratch folder with no file behind it.
  std::shared_ptr<SourceGroup> group(const QString& key, const QStringList& paths, int type) {
    auto made = testing::registerFootage(key, paths, type, scratch_.path());
    EXPECT_NE(made, nullptr);
    return made;
  }
  // Using show instead of exec keeps control in the test. The checks with isVisible depend on it,
  // since a child of a hidden dialog is never visible. The caller owns the dialog although window_
  // is its parent, so it has to be destroyed before the fixture.
  std::unique_ptr<ImageExportDialog> open(const QString& path) {
    auto dialog = std::make_unique<ImageExportDialog>(path, &window_);
    dialog->show();
    return dialog;
  }
  // The click runs the whole OK handling before it returns, message boxes included, so where a box
  // is expected a BoxAnswerer has to exist beforehand.
  static void clickOk(QWidget& dialog) { child<QPushButton>(dialog, "imageOkButton")->click(); }
  static QStringList types(QWidget& dialog) {
    QStringList texts;
    auto* list = child<QComboBox>(dialog, "exportTypeList");
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
  }

  static QTemporaryDir* photoDir_;
  static QString photo_;
  QTemporaryDir scratch_;
  QString output_;
  testing::ToastRecorder window_;
};

QTemporaryDir* ImageExportDialogTest::photoDir_ = nullptr;
QString ImageExportDialogTest::photo_;

TEST_F(ImageExportDialogTest, SingleJpegPhoto) {
  const QString path = photos("IMG_single", 1).first();
  group(path, {path}, FootageType::kPhotoNormal);
  auto meta = MetadataCache::instance().getMetadata(path, true);
  // The proposal is made unique in the folder.
  const QString base = QFileInfo(path).completeBaseName();
  // An empty file under the proposed name is enough to move the proposal on to "(1)".
  QFile taken(QDir(output_).filePath(base + ".jpg"));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();
  auto dialog = open(path);
  EXPECT_EQ(dialog->objectName(), "image_export_setting_dlg");
  EXPECT_EQ(dialog->windowTitle(), "Image Export Settings");
  for (const char* name : {"label_resolution", "exportTypeTitle", "fileNameTitleLabel", "label_file_path"})
    child<QLabel>(*dialog, name);
  for (const char* name : {"changeImageDirectory", "imageCancelButton", "imageOkButton"})
    child<QPushButton>(*dialog, name);
  EXPECT_FALSE(child<QCheckBox>(*dialog, "exportAllExposures")->isVisible());
  EXPECT_EQ(types(*dialog), QStringList{"Photo"});
  EXPECT_EQ(dialog->exportKind(), PersistentExportParam::SingleImage);
  EXPECT_EQ(child<QLineEdit>(*dialog, "fileName")->text(), base + "(1).jpg");
  EXPECT_EQ(child<QLineEdit>(*dialog, "line_edit_width")->text() + "x" +
                child<QLineEdit>(*dialog, "line_edit_height")->text(),
            QString("%1x%2").arg(meta->GetDisplaySize().width).arg(meta->GetDisplaySize().height));
  BoxAnswerer boxes;
  clickOk(*dialog);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  const PersistentExportParam& r = *dialog->exportParam();
  EXPECT_EQ(r.exportKind, PersistentExportParam::SingleImage);
  EXPECT_EQ(r.fileName, base + "(1).jpg");
  EXPECT_EQ(r.destFile, output_ + "/" + base + "(1).jpg");
  EXPECT_EQ(r.outputDir, output_);
  EXPECT_FALSE(r.videoOutput);
}


// A DNG of a camera that is not wide-angle exports as a DNG (kind 4); the
// overwrite question is asked for the name with the extension OK adds.
TEST_F(ImageExportDialogTest, DngPhotoAndTheOverwriteQuestion) {
  // The content is the same camera photo as in the JPEG test; only the .dng suffix differs.
  const QString path = photos("IMG_raw", 1, ".dng").first();
  group(path, {path}, FootageType::kPhotoNormal);
  auto dialog = open(path);
  EXPECT_EQ(types(*dialog), QStringList{"Photo"});
  EXPECT_EQ(dialog->exportKind(), PersistentExportParam::DngImage);
  EXPECT_EQ(child<QLineEdit>(*dialog, "fileName")->text(), QFileInfo(path).completeBaseName() + ".dng");
  // The taken name is shot.dng but only "shot" is typed below, so the question comes up only if
  // the check is made with the extension added.
  QFile taken(QDir(output_).filePath("shot.dng"));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();
  child<QLineEdit>(*dialog, "fileName")->setText("shot");
  {
    // The braces end this answerer before the next one is made, so that only one is active at a
    // time.
    BoxAnswerer boxes({QMessageBox::Cancel});
    clickOk(*dialog);
    EXPECT_EQ(boxes.texts, QStringList{"The file already exists, continue to overwrite?"});
  }
  EXPECT_TRUE(dialog->isVisible());
  // Refusing the overwrite must leave the record without a destination; it is filled in once OK
  // goes through.
  EXPECT_TRUE(dialog->exportParam()->destFile.isEmpty());
  BoxAnswerer boxes({QMessageBox::Ok});
  clickOk(*dialog);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->exportParam()->exportKind, PersistentExportParam::DngImage);
  EXPECT_EQ(dialog->exportParam()->fileName, "shot.dng");
  EXPECT_EQ(dialog->exportParam()->destFile, output_ + "/shot.dng");
}

TEST_F(ImageExportDialogTest, HdrGroupAllExposuresOrMerged) {
  const QString key = scratch_.filePath("HDR_20260101_101010_00");
  group(key, photos("IMG_hdr", 3), FootageType::kPhotoHdr);
  auto dialog = open(key);
  auto* all = child<QCheckBox>(*dialog, "exportAllExposures");
  auto* name = child<QLineEdit>(*dialog, "fileName");
  EXPECT_EQ(types(*dialog), QStringList{"HDR"});
  EXPECT_TRUE(all->isVisible());
  EXPECT_TRUE(all->isChecked());
  EXPECT_FALSE(name->isVisible());
  EXPECT_FALSE(child<QLabel>(*dialog, "fileNameTitleLabel")->isVisible());
  // The record already follows the check box here, before OK is pressed.
  EXPECT_EQ(dialog->exportParam()->exportKind, PersistentExportParam::GroupAllExposures);

  all->click();
  EXPECT_TRUE(name->isVisible());
  // The last part of the group's name gives way to the new word: HDR_20260101_101010_00 becomes
  // HDR_20260101_101010_merged.jpg.
  EXPECT_EQ(name->text(), "HDR_20260101_101010_merged.jpg");
  EXPECT_EQ(dialog->exportParam()->exportKind, PersistentExportParam::GroupMerged);
  all->click();
  EXPECT_FALSE(name->isVisible());
  EXPECT_EQ(dialog->exportParam()->exportKind, PersistentExportParam::GroupAllExposures);

  // All exposures go into a folder named after the group.
  BoxAnswerer boxes;
  clickOk(*dialog);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->exportParam()->exportKind, PersistentExportParam::GroupAllExposures);
  // Here the destination is itself a folder, so outputDir equals destFile. For a single photo
  // outputDir is the folder around the file.
  EXPECT_EQ(dialog->exportParam()->destFile, output_ + "/HDR_20260101_101010_00");
  EXPECT_EQ(dialog->exportParam()->outputDir, dialog->exportParam()->destFile);

  // A new dialog for the same group starts with all exposures again, so one click is needed to
  // reach the merged kind.
  auto merged = open(key);
  child<QCheckBox>(*merged, "exportAllExposures")->click();
  clickOk(*merged);
  ASSERT_EQ(merged->result(), QDialog::Accepted);
  EXPECT_EQ(merged->exportParam()->exportKind, PersistentExportParam::GroupMerged);
  EXPECT_EQ(merged->exportParam()->destFile, output_ + "/HDR_20260101_101010_merged.jpg");
}

TEST_F(ImageExportDialogTest, MergeToVideoOfferedAbove24Photos) {
  const QString short24 = scratch_.filePath("INT_20260101_101010_24");
  group(short24, photos("IMG_a", 24), FootageType::kPhotoInterval);
  // The temporary dialog lives until the end of the full statement, so it still exists while types
  // reads its list.
  EXPECT_EQ(types(*open(short24)), QStringList{"Interval Sequence"});
  const QString long25 = scratch_.filePath("INT_20260101_101010_25");
  group(long25, photos("IMG_b", 25), FootageType::kPhotoInterval);
  EXPECT_EQ(types(*open(long25)), (QStringList{"Interval Sequence", "Merge to Video"}));
}

// Width 1922 is refused for a video and leaves the record's kind as it was;
// 1920 is accepted at 25 fps with the recommended bit rate.
TEST_F(ImageExportDialogTest, MergeToVideoWidthRule) {
  const QString key = scratch_.filePath("INT_20260101_101010_25");
  auto interval = group(key, photos("IMG_c", 25), FootageType::kPhotoInterval);
  // A square layout, so that any even width gives an even height.
  interval->projectSettings()->stitchingPrefs()->projection = 0x10;
  QFile taken(QDir(output_).filePath("merged.mp4"));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();
  auto dialog = open(key);
  auto* list = child<QComboBox>(*dialog, "exportTypeList");
  // The entry is picked by its stored kind, so neither its position nor its text matters.
  list->setCurrentIndex(list->findData(int(PersistentExportParam::MergeToVideo)));
  EXPECT_EQ(dialog->exportKind(), PersistentExportParam::MergeToVideo);
  EXPECT_TRUE(child<QLineEdit>(*dialog, "fileName")->isVisible());
  EXPECT_EQ(child<QLineEdit>(*dialog, "fileName")->text(), "merged(1).mp4");
  // 1922 is even but leaves 2 when divided by 4. The height follows as 1922, which passes its own
  // rule, so the refusal is due to the width alone.
  child<QLineEdit>(*dialog, "line_edit_width")->setText("1922");
  EXPECT_EQ(child<QLineEdit>(*dialog, "line_edit_height")->text(), "1922");
  {
    BoxAnswerer boxes;
    clickOk(*dialog);
    EXPECT_EQ(boxes.texts, QStringList{"Width should be divisible by 4 and height should be divisible by 2!"});
  }
  EXPECT_TRUE(dialog->isVisible());
  // exportKind follows the list at once, while the record keeps the sequence kind until OK
  // succeeds.
  EXPECT_EQ(dialog->exportParam()->exportKind, PersistentExportParam::IntervalSequence);
  child<QLineEdit>(*dialog, "line_edit_width")->setText("1920");
  BoxAnswerer boxes;
  clickOk(*dialog);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  const PersistentExportParam& r = *dialog->exportParam();
  EXPECT_EQ(r.exportKind, PersistentExportParam::MergeToVideo);
  EXPECT_DOUBLE_EQ(r.frameRate, 25.0);
  // The helper's rate is in millions of bits per second and the record's in bits per second. The
  // cast comes first, so the product is formed in 64 bits.
  EXPECT_EQ(r.bitrate, int64_t(util::Helpers::recommendedBitrate(1920, 1920, 25, false, false)) * 1000000);
  EXPECT_EQ(r.resolution(), std::make_pair(1920, 1920));
  EXPECT_EQ(r.destFile, output_ + "/merged(1).mp4");
  // The flag stays off even though the result is a video file.
  EXPECT_FALSE(r.videoOutput);
}

// A folder that cannot be created is refused for every kind, the sequence
// kinds included; the dialog stays open with its inputs.
TEST_F(ImageExportDialogTest, UncreatableFolderRefused) {
  // A path below a plain file cannot be created by any user, so the failure does not depend on the
  // rights of the account running the test.
  QFile blocker(scratch_.filePath("a-file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString folder = blocker.fileName() + "/below";
  const QString single = photos("IMG_one", 1).first();
  group(single, {single}, FootageType::kPhotoNormal);
  const QString interval = scratch_.filePath("INT_20260101_101010_03");
  group(interval, photos("IMG_d", 3), FootageType::kPhotoInterval);
  const QString burst = scratch_.filePath("BUR_20260101_101010_03");
  group(burst, photos("IMG_e", 3), FootageType::kPhotoBurst);
  for (const QString& path : {single, interval, burst}) {
    SCOPED_TRACE(path.toStdString());
    auto dialog = open(path);
    // Remembered before OK, because the three sources have different kinds and the refusal must
    // leave each as it was.
    const int kind = dialog->exportParam()->exportKind;
    child<QLineEdit>(*dialog, "filePath")->setText(folder);
    BoxAnswerer boxes;
    clickOk(*dialog);
    EXPECT_EQ(boxes.texts, QStringList{kFolderFailure});
    // value(0) gives a default when no box came up, so the test reports a failed check where at(0)
    // could stop the program.
    EXPECT_EQ(boxes.icons.value(0), QMessageBox::Question);
    EXPECT_EQ(boxes.parents.value(0), dialog.get());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(child<QLineEdit>(*dialog, "filePath")->text(), folder);
    EXPECT_EQ(dialog->exportParam()->exportKind, kind);
    EXPECT_TRUE(dialog->exportParam()->destFile.isEmpty());
  }
}

TEST_F(ImageExportDialogTest, EmptyNameOrFolderRefused) {
  const QString path = photos("IMG_two", 1).first();
  group(path, {path}, FootageType::kPhotoNormal);
  // Each field gets a dialog of its own, so that the other field still holds its proposal and the
  // cleared one alone causes the refusal.
  for (const char* field : {"fileName", "filePath"}) {
    auto dialog = open(path);
    child<QLineEdit>(*dialog, field)->clear();
    BoxAnswerer boxes;
    clickOk(*dialog);
    EXPECT_EQ(boxes.texts, QStringList{"File name or path can't be empty!"}) << field;
    EXPECT_EQ(boxes.titles.value(0), QApplication::applicationName());
    EXPECT_TRUE(dialog->isVisible());
  }
}

}  // namespace
}  // namespace atelier
