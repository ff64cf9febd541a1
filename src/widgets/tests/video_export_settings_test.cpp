// The video export dialog opened as the main window's export command opens
// it: on the preview request of a synthcam camera file registered with its
// project. Its form, proposals, codec and size-estimate behaviour, every
// refusal (the dialog stays open), and the record OK fills.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "dialog_test_support.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/footage_type.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "synthcam/synth_camera.h"
#include "utilities/helpers.h"
#include "widgets/ai_effect_frame.h"
#include "widgets/resolution_editor.h"
#include "widgets/video_export_settings.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using testing::BoxAnswerer;
using testing::child;

// Each test gets a freshly registered project and opens the dialog on it, then types into the
// widgets, presses OK and compares the record from exportParam() with values worked out in the
// test. The main window, the current preview and the previewer mode live on the one application
// object, so the fixture sets them before a dialog is built and resets them afterwards. Tests that
// need another mode or other project values change them before open(). A BoxAnswerer has to exist
// before the click whose message boxes it records.
AtelierApplication& app() { return *AtelierApplication::instance(); }

class VideoExportSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    synthcam::Options options;
    options.frames = 2;
    options.fps = 30.0;
    options.sceneWidth = 1024;
    // Made once for the suite and only read through its path. The project, scratch folder and
    // preview are made anew for each test.
    camera_ = new synthcam::ScratchCameraFile("video-export-dialog", options);
  }
  static void TearDownTestSuite() {
    delete camera_;
    camera_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(scratch_.isValid());
    path_ = QString::fromStdString(camera_->Path());
    // footageType() is virtual and is called from SetUp(), when the whole object has been built,
    // so a derived fixture's choice takes effect. In a constructor of this class the base version
    // would run.
    group_ = testing::registerFootage(path_, {path_}, footageType(), scratch_.path());
    ASSERT_NE(group_, nullptr);
    project_ = group_->projectSettings();
    output_ = scratch_.filePath("out");
    ASSERT_TRUE(QDir().mkpath(output_));
    // The camera file's own length would be a frame or two; the exported
    // range is the project's trims.
    project_->timelineSettings()->trim_start = 1000;
    // In milliseconds: 5000 - 1000 gives the 4 s that the duration and size checks count on.
    project_->timelineSettings()->trim_end = 5000;
    // The folders are kept in settings shared by all tests, so each test points them at its own
    // scratch folder again.
    for (FolderPurpose purpose : {FolderPurpose::Import, FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
      WorkspaceSettings::instance().setLastFolder(purpose, output_);
    app().setMainWindow(&window_);
    app().setPreviewerMode(0);
    preview_.paths = QStringList{path_};
    preview_.name = path_;
    app().setCurrentPreview(preview_);
  }
  void TearDown() override {
    app().setCurrentPreview(PreviewFilePath());
    app().sourceGroupManager()->clear();
    // window_ is a member of the fixture and goes away with it, so the application must not keep
    // its address.
    app().setMainWindow(nullptr);
    // Some tests switch to mode 1 and do not switch back, so the mode is restored here for the
    // next one.
    app().setPreviewerMode(0);
  }
  // A derived fixture overrides this to have the same file registered as another kind of footage.
  virtual int footageType() const { return FootageType::kVideoNormal; }

  std::unique_ptr<VideoExportSettings> open(const PreviewFilePath& request) {
    // The dialog is given the address of window_, so it must be gone before the fixture is.
    // Holding the returned pointer in a local variable of the test ensures that.
    auto dialog = std::make_unique<VideoExportSettings>(request, &window_);
    dialog->show();
    return dialog;
  }
  std::unique_ptr<VideoExportSettings> open() { return open(preview_); }

  // Takes the entry's data, so a test does not depend on the order of the rows. If the data is
  // missing, ASSERT_GE leaves only this helper: the failure is recorded and the calling test goes
  // on.
  static void selectData(QComboBox* combo, int data) {
    const int index = combo->findData(data);
    ASSERT_GE(index, 0) << data;
    combo->setCurrentIndex(index);
  }
  // click() runs the connected handlers before it returns, so the result and the record can be
  // read on the next line.
  static void clickOk(QWidget& dialog) { child<QPushButton>(dialog, "videoOkButton")->click(); }
  // Gives the text of both fields as one string such as "3840x1920", so a single comparison covers
  // width and height.
  static QString size(QWidget& dialog) {
    return child<QLineEdit>(dialog, "line_edit_width")->text() + "x" + child<QLineEdit>(dialog, "line_edit_height")->text();
  }

  static synthcam::ScratchCameraFile* camera_;
  QTemporaryDir scratch_;
  QString path_;
  QString output_;
  std::shared_ptr<SourceGroup> group_;
  std::shared_ptr<ProjectSettings> project_;
  PreviewFilePath preview_;
  testing::ToastRecorder window_;
};

synthcam::ScratchCameraFile* VideoExportSettingsTest::camera_ = nullptr;

TEST_F(VideoExportSettingsTest, FormAndProposalsForACameraFile) {
  auto dialog = open();
  EXPECT_EQ(dialog->objectName(), "exportVideo");
  EXPECT_EQ(dialog->windowTitle(), "Video Export Settings");
  for (const char* name : {"label_resolution", "bitrateLabelTitle", "bitrateLabel", "encodingFormatTitle",
                           "exportTypeTitle", "label_ai_effect", "fileNameTitleLabel", "label_file_path", "label_7",
                           "expectFileSize"})
    child<QLabel>(*dialog, name);
  for (const char* name : {"fileName", "filePath"}) child<QLineEdit>(*dialog, name);
  for (const char* name : {"changeVideoDirectory", "videoCancelButton", "videoOkButton"})
    child<QPushButton>(*dialog, name);
  child<QSlider>(*dialog, "bitrateSlider");
  child<QComboBox>(*dialog, "encodingFormatCombo");
  child<QComboBox>(*dialog, "exportTypeList");
  child<AiEffectFrame>(*dialog, "ai_effect_box");
  child<resolution_editor::ResolutionEditor>(*dialog, "resolution_editor");
  // The default button is the one that Enter presses in the dialog.
  EXPECT_TRUE(child<QPushButton>(*dialog, "videoOkButton")->isDefault());

  // completeBaseName() cuts at the last dot only, so "a.b.mp4" would give "a.b".
  const QString base = QFileInfo(path_).completeBaseName();
  EXPECT_EQ(child<QLineEdit>(*dialog, "fileName")->text(), base + ".mp4");
  EXPECT_EQ(child<QLineEdit>(*dialog, "filePath")->text(), output_);
  auto* types = child<QComboBox>(*dialog, "exportTypeList");
  ASSERT_EQ(types->count(), 1);
  EXPECT_EQ(types->itemText(0), "Video");
  auto* codecs = child<QComboBox>(*dialog, "encodingFormatCombo");
  ASSERT_EQ(codecs->count(), 3);
  EXPECT_EQ(codecs->itemText(2), "ProRes 422");
  EXPECT_EQ(size(*dialog), "3840x1920");
  // The proposal is capped at 200, the slider's upper end: a recommendation of 250 would have to
  // show as 200. The frame rate passed is the one the camera file was made with.
  const int recommended = std::min(200, util::Helpers::recommendedBitrate(3840, 1920, 30.0f, false, false));
  EXPECT_EQ(child<QSlider>(*dialog, "bitrateSlider")->value(), recommended);
  EXPECT_EQ(child<QLabel>(*dialog, "bitrateLabel")->text(), QString("%1(Mbps)").arg(recommended));
}


// A panorama outside Wideroam mode offers none of the AI effects; in
// Wideroam mode Huelift and Remove Grain, never Super Night; underwater
// correction removes the row.
TEST_F(VideoExportSettingsTest, AiEffectRowFollowsModeAndProject) {
  struct Case {
    int previewerMode;
    bool underWater;
    bool rowShown, huelift, grain;
  };
  const Case cases[] = {{0, false, false, false, false}, {1, false, true, true, true}, {1, true, false, false, false}};
  for (const Case& c : cases) {
    // Packs both inputs into one number for the failure message: mode 1 with the correction on
    // reads 11, mode 1 without it reads 10.
    SCOPED_TRACE(c.previewerMode * 10 + c.underWater);
    // Both values are set before open(), and each case gets a new dialog, so the row is judged as
    // it first appears.
    app().setPreviewerMode(c.previewerMode);
    project_->stitchingPrefs()->under_water_correction = c.underWater;
    auto dialog = open();
    EXPECT_EQ(child<AiEffectFrame>(*dialog, "ai_effect_box")->isVisible(), c.rowShown);
    EXPECT_EQ(child<QLabel>(*dialog, "label_ai_effect")->isVisible(), c.rowShown);
    // isVisible() is false for a widget inside a hidden parent, so the single boxes tell something
    // only while the row itself is shown.
    if (c.rowShown) {
      EXPECT_EQ(child<QCheckBox>(*dialog, "huelift")->isVisible(), c.huelift);
      EXPECT_EQ(child<QCheckBox>(*dialog, "remove_grain")->isVisible(), c.grain);
      EXPECT_FALSE(child<QCheckBox>(*dialog, "super_night")->isVisible());
    }
  }
}

// The estimate the dialog shows, in MB of 2^20 bytes: the picture at the
// rate for the length and one second more, with the export's 10% margin,
// and the sound at 128 kb/s.
QString estimateText(int mbps, double seconds) {
  // For 50 Mbit/s and 4 s the picture takes 5 x 6250000 x 1.1 = 34375000 bytes and the sound 4 x
  // 16000 = 64000. Together that is 34439000 bytes, shown as 32.84MB. The extra second and the
  // margin apply to the picture alone.
  const double bytes = (seconds + 1) * mbps * 1e6 / 8 * 1.1 + seconds * 128000 / 8;
  return QString::asprintf("%.2fMB", bytes / 1048576);
}

TEST_F(VideoExportSettingsTest, SizeEstimateFollowsTheBitRate) {
  auto dialog = open();
  EXPECT_DOUBLE_EQ(dialog->duration(), 4.0);
  auto* slider = child<QSlider>(*dialog, "bitrateSlider");
  auto* expected = child<QLabel>(*dialog, "expectFileSize");
  // Checked before the slider is touched, so the estimate must already be right for the proposed
  // rate when the dialog opens.
  EXPECT_EQ(expected->text(), estimateText(slider->value(), 4.0));
  // 50 Mbit/s for 4 s: 25.00 MB of 10^6 bytes at the rate alone.
  EXPECT_EQ(estimateText(50, 4.0), "32.84MB");
  // The value 200 comes last on purpose of the final check, which expects the estimate for 200
  // after the width has changed.
  for (const int mbps : {50, 7, 200}) {
    slider->setValue(mbps);
    EXPECT_EQ(expected->text(), estimateText(mbps, 4.0));
    EXPECT_EQ(child<QLabel>(*dialog, "bitrateLabel")->text(), QString("%1(Mbps)").arg(mbps));
  }
  // A resolution change re-shows the estimate; the resolution does not enter it.
  child<QLineEdit>(*dialog, "line_edit_width")->setText("1920");
  // Only the width was typed; the height has to follow at 2:1.
  EXPECT_EQ(size(*dialog), "1920x960");
  EXPECT_EQ(expected->text(), estimateText(200, 4.0));
}

TEST_F(VideoExportSettingsTest, ProResSwitchesExtensionAndAppliesTheWidthRule) {
  auto dialog = open();
  auto* name = child<QLineEdit>(*dialog, "fileName");
  auto* codecs = child<QComboBox>(*dialog, "encodingFormatCombo");
  auto* slider = child<QSlider>(*dialog, "bitrateSlider");
  const QString base = QFileInfo(path_).completeBaseName();
  // A name with a dot inside it shows that only the last extension is exchanged.
  name->setText("my.clip.mp4");
  // 1922 leaves a remainder of 2 when divided by 16, so the switch to ProRes has something to
  // correct.
  child<QLineEdit>(*dialog, "line_edit_width")->setText("1922");
  EXPECT_EQ(size(*dialog), "1922x961");

  selectData(codecs, 2);
  EXPECT_EQ(name->text(), "my.clip.mov");
  EXPECT_FALSE(slider->isVisible());
  EXPECT_FALSE(child<QLabel>(*dialog, "bitrateLabelTitle")->isVisible());
  // The width goes down to the multiple of 16 below it, 120 x 16 = 1920, and the height follows to
  // 960.
  EXPECT_EQ(size(*dialog), "1920x960");
  // Polled with a limit, since the message may arrive after the selection has returned. Comparing
  // the whole list also demands that it came exactly once.
  QTRY_COMPARE_WITH_TIMEOUT(window_.texts, QStringList{"ProRes requires width divisible by 16."}, llog_testing::WaitLimitMs(5000));

  selectData(codecs, 1);
  EXPECT_EQ(name->text(), "my.clip.mp4");
  EXPECT_TRUE(slider->isVisible());
  // The typed size comes back, not the 1920 that ProRes had put in its place, so the dialog must
  // remember it across the switch.
  EXPECT_EQ(size(*dialog), "1922x961");
  // The fourth argument is true for entry 1 and false for entry 0 below, so the proposal must be
  // worked out again at each codec change.
  EXPECT_EQ(slider->value(), std::min(200, util::Helpers::recommendedBitrate(1922, 961, 30.0f, true, false)));
  selectData(codecs, 0);
  EXPECT_EQ(size(*dialog), "1922x961");
  EXPECT_EQ(slider->value(), std::min(200, util::Helpers::recommendedBitrate(1922, 961, 30.0f, false, false)));

  // OK under ProRes writes ".mov" at a width the codec takes.
  selectData(codecs, 2);
  // Typed without an extension after the switch, so ".mov" has to be added on OK and not only when
  // the codec changes.
  name->setText(base);
  clickOk(*dialog);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->exportParam()->fileName, base + ".mov");
  EXPECT_EQ(dialog->exportParam()->encodingFormat, 2);
  EXPECT_EQ(dialog->exportParam()->resolution(), std::make_pair(1920, 960));
}

// Every refusal shows its box and leaves the dialog open with its inputs.
TEST_F(VideoExportSettingsTest, RefusalsKeepTheDialogOpen) {
  QFile blocker(scratch_.filePath("a-file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString kEmpty = "File name or path can't be empty!";
  const QString kFolder = "Failed to create destination folder,\nplease make sure you have right to access!";
  struct Case {
    QString name, folder;
    QString message;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {"", output_, kEmpty, QMessageBox::Warning},
      {"clip.mp4", "", kEmpty, QMessageBox::Warning},
      // A folder below a file can be created by nobody (root included).
      {"clip.mp4", blocker.fileName() + "/below", kFolder, QMessageBox::Question},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString() + " " + c.folder.toStdString());
    // A new dialog for each case, so no input or result is carried over from the one before.
    auto dialog = open();
    child<QLineEdit>(*dialog, "fileName")->setText(c.name);
    child<QLineEdit>(*dialog, "filePath")->setText(c.folder);
    BoxAnswerer boxes;
    clickOk(*dialog);
    // Comparing the whole list demands exactly one box. With an empty folder the check for empty
    // fields must therefore stop OK before any attempt to create the folder.
    EXPECT_EQ(boxes.texts, QStringList{c.message});
    // value(0) gives a default when the list is empty, so a box that never came shows as a failed
    // comparison and not as a crash.
    EXPECT_EQ(boxes.icons.value(0), c.icon);
    EXPECT_EQ(boxes.titles.value(0), QApplication::applicationName());
    EXPECT_EQ(boxes.parents.value(0), dialog.get());
    EXPECT_TRUE(dialog->isVisible());
    // A dialog that has not been closed also reports Rejected, so it is the visibility check
    // before this one that shows it stayed open.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(child<QLineEdit>(*dialog, "fileName")->text(), c.name);
    EXPECT_EQ(child<QLineEdit>(*dialog, "filePath")->text(), c.folder);
    // A refused OK must leave the record's destination unfilled.
    EXPECT_TRUE(dialog->exportParam()->destFile.isEmpty());
  }
}

// A size the editor refuses stops OK with the editor's own message; a
// footage size with an odd width passes the editor and is refused here.
TEST_F(VideoExportSettingsTest, ResolutionRefusals) {
  auto dialog = open();
  // Breaks both parts of the rule in the message: 1922 divided by 4 leaves 2, and the height that
  // follows, 961, is odd.
  child<QLineEdit>(*dialog, "line_edit_width")->setText("1922");
  {
    // The block ends this answerer before the next one is created, so each records only its own
    // click.
    BoxAnswerer boxes;
    clickOk(*dialog);
    EXPECT_EQ(boxes.texts, QStringList{"Width should be divisible by 4 and height should be divisible by 2!"});
  }
  EXPECT_TRUE(dialog->isVisible());
  auto meta = MetadataCache::instance().getMetadata(path_, true);
  auto* editor = child<resolution_editor::ResolutionEditor>(*dialog, "resolution_editor");
  // Sets the editor up directly with an odd width, a state the typed width above did not produce.
  editor->initialize(0, {2, 1}, QSize(3841, 1920), QSize(3841, 1920));
  BoxAnswerer boxes;
  clickOk(*dialog);
  // The text differs from that of the first refusal, which tells that the editor let the size pass
  // and the dialog's own check stopped it.
  EXPECT_EQ(boxes.texts, QStringList{"Export resolution is invalid!"});
  EXPECT_TRUE(dialog->isVisible());
}

// The question is asked for the file the export writes: a name typed
// without extension meets "name.mp4".
TEST_F(VideoExportSettingsTest, OverwriteQuestionForTheRealDestination) {
  QFile existing(QDir(output_).filePath("taken.mp4"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  auto dialog = open();
  child<QLineEdit>(*dialog, "fileName")->setText("taken");
  {
    // The first click is answered with Cancel, which must neither close the dialog nor change the
    // typed name.
    BoxAnswerer boxes({QMessageBox::Cancel});
    clickOk(*dialog);
    EXPECT_EQ(boxes.texts, QStringList{"The file alreay exists, continue to overwrite?"});
    EXPECT_NE(boxes.texts.isEmpty(), true);
  }
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(child<QLineEdit>(*dialog, "fileName")->text(), "taken");
  // The same dialog is used again, so this also shows that a cancelled question leaves it able to
  // finish.
  BoxAnswerer boxes({QMessageBox::Ok});
  clickOk(*dialog);
  // The question must come again on the second click, as the earlier answer is not to be
  // remembered.
  EXPECT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->exportParam()->destFile, QDir(output_).filePath("taken.mp4"));
  // A new name asks nothing.
  auto second = open();
  // No file of this name was created in the folder, so OK must go through without a box.
  child<QLineEdit>(*second, "fileName")->setText("fresh");
  BoxAnswerer none;
  clickOk(*second);
  EXPECT_TRUE(none.texts.isEmpty());
  EXPECT_EQ(second->exportParam()->fileName, "fresh.mp4");
}

TEST_F(VideoExportSettingsTest, OkFillsTheRecord) {
  // Set before open(), because the Huelift box clicked further down is offered in this mode and
  // not in mode 0.
  app().setPreviewerMode(1);
  // A reference into the live project: it is written before the dialog opens, and once more after
  // OK to show that the record does not follow.
  StitchingPrefs& prefs = *project_->stitchingPrefs();
  prefs.stabilization = true;
  prefs.directional_lock = true;
  prefs.dynamic_stitching = false;
  prefs.image_fusion = false;
  prefs.skykit = true;
  prefs.color_enhancement = true;
  // The three numbers differ from each other, so a value copied into the wrong field would show.
  prefs.accessory = 3;
  prefs.denoise_type = 2;
  prefs.stab_type = 1;
  WorkspaceSettings::instance().setDefaultLogoLocation(2);
  // The name holds a backslash and the folder does not exist yet. OK has to create it, and the
  // separators in the destination are checked below.
  const QString folder = scratch_.filePath("new\\deeper");
  auto dialog = open();
  child<QLineEdit>(*dialog, "filePath")->setText(folder);
  child<QLineEdit>(*dialog, "fileName")->setText("export");
  child<QLineEdit>(*dialog, "line_edit_width")->setText("1920");
  // Read from the fields after typing, so the record is compared with what the user saw.
  const QString shown = size(*dialog);
  child<QSlider>(*dialog, "bitrateSlider")->setValue(42);
  QCheckBox* huelift = child<QCheckBox>(*dialog, "huelift");
  ASSERT_TRUE(huelift->isVisible());
  // On its box: a dialog widened to its folder stretches the check box
  // beyond its text, where a click does not reach it.
  QTest::mouseClick(huelift, Qt::LeftButton, {}, QPoint(8, huelift->height() / 2));
  BoxAnswerer boxes;
  clickOk(*dialog);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(QFileInfo(folder).isDir());

  const PersistentExportParam& r = *dialog->exportParam();
  EXPECT_EQ(r.exportKind, PersistentExportParam::Video);
  EXPECT_EQ(r.filePath, path_);
  EXPECT_EQ(r.fileName, "export.mp4");
  // destFile has its backslashes turned into slashes, while outputDir below keeps the folder
  // exactly as typed.
  EXPECT_EQ(r.destFile, QString(folder).replace('\\', '/') + "/export.mp4");
  EXPECT_FALSE(r.destFile.contains('\\'));
  EXPECT_EQ(r.outputDir, folder);
  EXPECT_EQ(QString("%1x%2").arg(r.width).arg(r.height), shown);
  // The rate is stored in bits per second with a million to the megabit: 42 becomes 42000000, not
  // 42 x 1048576.
  EXPECT_EQ(r.bitrate, 42000000);
  EXPECT_EQ(r.encodingFormat, 0);
  EXPECT_TRUE(r.videoOutput);
  EXPECT_TRUE(r.wideroamMode);
  EXPECT_EQ(r.logoLocation, 2);
  EXPECT_TRUE(r.enableHuelift);
  EXPECT_FALSE(r.enableSuperNight);
  // The test never touches this box, so the record is compared with whatever state it shows.
  EXPECT_EQ(r.enableDenoise, child<QCheckBox>(*dialog, "remove_grain")->isChecked());
  EXPECT_TRUE(r.stabilization);
  EXPECT_TRUE(r.directionalLock);
  EXPECT_FALSE(r.dynamicStitching);
  EXPECT_FALSE(r.imageFusion);
  EXPECT_TRUE(r.skykit);
  EXPECT_TRUE(r.colorEnhancement);
  EXPECT_EQ(r.accessory, 3);
  EXPECT_EQ(r.denoiseType, 2);
  EXPECT_EQ(r.stabType, 1);
  ASSERT_NE(r.projectSettings, nullptr);
  // Compares the pointers: the record must not share the project object that the user can go on
  // editing.
  EXPECT_NE(r.projectSettings, project_);
  // The trims are in milliseconds and the record in seconds, so 1000 becomes 1.0 and 5000 becomes
  // 5.0.
  EXPECT_FLOAT_EQ(r.startTime, 1.0f);
  EXPECT_FLOAT_EQ(r.endTime, 5.0f);
  // The record keeps its own copy.
  prefs.skykit = false;
  EXPECT_TRUE(r.projectSettings->stitchingPrefs()->skykit);
}

// An auto-framing clip: kind 9, a name with the time stamp and "_clip1", and
// a size estimate over the range the record exports (both ends from the
// clip's start).
TEST_F(VideoExportSettingsTest, AutoFramingClip) {
  project_->farsightSettings()->setClips({{7, 2000, 9000}});
  auto config = project_->farsightSettings()->getClipConfig(7);
  ASSERT_NE(config, nullptr);
  config->trim_start = 500;
  // 3500 - 500 leaves 3 s, which differs from the 7 s of the whole clip (2000 to 9000) and from
  // the project's own 4 s, so taking the wrong range would show.
  config->trim_end = 3500;
  project_->farsightSettings()->updateClipConfig(config);
  PreviewFilePath clip = preview_;
  clip.type = PreviewKind::kFarsightClip;
  clip.clipId = 7;
  clip.startMs = 2000;
  clip.endMs = 9000;
  // Replaces the plain preview that SetUp() put there, and has to happen before the dialog is
  // built.
  app().setCurrentPreview(clip);
  auto dialog = open(clip);
  EXPECT_DOUBLE_EQ(dialog->duration(), 3.0);
  const QString name = child<QLineEdit>(*dialog, "fileName")->text();
  const QString base = QFileInfo(path_).completeBaseName();
  // The time stamp changes with each run, so only its 14 digits are matched. The base name is
  // escaped so that characters such as a dot stand for themselves.
  EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(base) + "_\\d{14}_clip1\\.mp4$").match(name).hasMatch())
      << name.toStdString();
  child<QSlider>(*dialog, "bitrateSlider")->setValue(40);
  // At 40 Mbit/s for 3 s this comes to 22048000 bytes, shown as 21.03MB.
  EXPECT_EQ(child<QLabel>(*dialog, "expectFileSize")->text(), estimateText(40, 3.0));
  clickOk(*dialog);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  const PersistentExportParam& r = *dialog->exportParam();
  EXPECT_EQ(r.exportKind, PersistentExportParam::AutoFramingClip);
  EXPECT_EQ(r.clipId, 7);
  EXPECT_FLOAT_EQ(r.endTime - r.startTime, 3.0f);
}

// Runs the base fixture's whole setup on the same camera file; only the footage type it is
// registered with differs.
class StaticTimelapseTest : public VideoExportSettingsTest {
  int footageType() const override { return FootageType::kVideoStaticTimelapse; }
};

TEST_F(StaticTimelapseTest, ImageSequenceStoresTheFolder) {
  auto dialog = open();
  auto* types = child<QComboBox>(*dialog, "exportTypeList");
  // This footage type offers a second export type, where ordinary video has one.
  ASSERT_EQ(types->count(), 2);
  EXPECT_EQ(types->itemText(1), "Image Sequence");
  selectData(types, PersistentExportParam::ImageSequence);
  // These settings concern a video file and must disappear once images are chosen.
  for (const char* name : {"bitrateSlider", "fileName", "encodingFormatCombo", "ai_effect_box"})
    EXPECT_FALSE(child<QWidget>(*dialog, name)->isVisible()) << name;
  // The folder does not exist beforehand, and OK must accept it without a question.
  const QString folder = QDir(output_).filePath("frames");
  child<QLineEdit>(*dialog, "filePath")->setText(folder);
  BoxAnswerer boxes;
  clickOk(*dialog);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  const PersistentExportParam& r = *dialog->exportParam();
  EXPECT_EQ(r.exportKind, PersistentExportParam::ImageSequence);
  // A sequence has no single output file, so the name and the destination both hold the folder.
  EXPECT_EQ(r.fileName, folder);
  EXPECT_EQ(r.destFile, folder);
  EXPECT_FALSE(r.videoOutput);
}

}  // namespace
}  // namespace atelier
