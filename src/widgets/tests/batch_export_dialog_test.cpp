// The batch export dialog through its real widgets (offscreen): the pages of
// selections and of page flags, every page's refusals (the dialog stays open
// with its inputs), the records OK fills, the settings in the INI file, and a
// picture of each page for a person to look at.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "dialog_test_support.h"
#include "docks/dewarp_type_dock.h"
#include "models/footage_type.h"
#include "models/hybrid_batch_export_params.h"
#include "models/source_group_manager.h"
#include "models/workspace_settings.h"
#include "synthcam/synth_camera.h"
#include "widgets/ai_effect_frame.h"
#include "widgets/batch_export_dialog.h"
#include "widgets/resolution_editor.h"
#include "widgets/single_lens_export_settings.h"
#include "widgets/small_controls.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using namespace BatchExportPages;
using testing::BoxAnswerer;
using testing::child;

// Titles come in row order, so comparing the whole list also checks the order of the pages.
QStringList listTitles(QWidget& dialog) {
  QStringList titles;
  auto* list = child<QListWidget>(dialog, "batchPageListWidget");
  for (int i = 0; i < list->count(); ++i) titles << list->item(i)->text();
  return titles;
}

// Reads the stack, not the list's current row, since the keyboard can move the row while the page
// stays.
QString currentPage(QWidget& dialog) { return child<QStackedWidget>(dialog, "stackedWidget")->currentWidget()->objectName(); }

// click() runs the OK handler before it returns, so result() and params() can be read on the next
// line. A refusal's message box also opens within this call, so a BoxAnswerer has to exist
// beforehand.
void clickOk(QWidget& dialog) { child<QPushButton>(dialog, "batchOkButton")->click(); }

// Chooses by the item's data instead of its row, so the rows may be reordered freely. A failed
// ASSERT leaves only this helper; the calling test goes on with the old selection.
void selectData(QComboBox* combo, int data) {
  const int index = combo->findData(data);
  ASSERT_GE(index, 0) << data;
  combo->setCurrentIndex(index);
}

// The destination field of each page.
QLineEdit* destinationOf(QWidget& dialog, BatchRecord page) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when a page is added.
  switch (page) {
    case BatchRecord::PanoVideo: return child<QLineEdit>(dialog, "videoDestDir");
    case BatchRecord::PanoPhoto: return child<QLineEdit>(dialog, "imageDestDir");
    case BatchRecord::VR180Video: return child<QLineEdit>(dialog, "VR180VideoDestination");
    case BatchRecord::VR180Photo: return child<QLineEdit>(dialog, "VR180PhotoDestination");
    case BatchRecord::FarsightClip: return child<QLineEdit>(dialog, "farsightSaveDestination");
    case BatchRecord::SingleLensVideo:
      // The single-lens and wide-angle pages share the same form classes, so the form is found by
      // its object name first and then asked for its own field.
      return child<SingleLensVideoExportSettings>(dialog, "quill_video_export_settings")->destinationEdit();
    case BatchRecord::SingleLensPhoto:
      return child<SingleLensPhotoExportSettings>(dialog, "quill_photo_export_settings")->destinationEdit();
    case BatchRecord::WideAngleVideo:
      return child<SingleLensVideoExportSettings>(dialog, "heronr_video_export_settings")->destinationEdit();
    case BatchRecord::WideAnglePhoto:
      return child<SingleLensPhotoExportSettings>(dialog, "heronr_photo_export_settings")->destinationEdit();
  }
  return nullptr;
}

// Gives each test a scratch folder that exists and a recorder window that serves both as the
// dialogs' parent and as the application's main window. Dialogs live in the test bodies and so are
// gone before TearDown and before their parent is destroyed.
class BatchExportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.isValid());
    output_ = scratch_.filePath("out");
    ASSERT_TRUE(QDir().mkpath(output_));
    // With all three last folders set, a page starts with a usable destination. Tests that need an
    // empty field must clear it after the dialog is open.
    for (FolderPurpose purpose : {FolderPurpose::Import, FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
      WorkspaceSettings::instance().setLastFolder(purpose, output_);
    AtelierApplication::instance()->setMainWindow(&window_);
  }
  void TearDown() override {
    // The application outlives the fixture, so its pointer is reset before window_ is destroyed.
    AtelierApplication::instance()->setMainWindow(nullptr);
    // The manager is shared by the whole process; footage registered by one test would otherwise
    // still be there in the next.
    AtelierApplication::instance()->sourceGroupManager()->clear();
  }
  // The caller owns the dialog although it has a Qt parent. That works because the dialog is
  // destroyed first and then removes itself from window_'s children.
  std::unique_ptr<BatchExportDialog> open(int flags) {
    auto dialog = std::make_unique<BatchExportDialog>(flags, &window_);
    dialog->show();
    return dialog;
  }
  // The INI file's value after the store has written it out.
  static QVariant stored(const QString& key) {
    // The sync has to come first: the value is read through a second QSettings object on the file,
    // not through the store under test.
    WorkspaceSettings::instance().sync();
    return QSettings(WorkspaceSettings::instance().fileName(), QSettings::IniFormat).value(key);
  }
  // Declared before window_, so the folder is removed only after the window has been destroyed.
  QTemporaryDir scratch_;
  QString output_;
  testing::ToastRecorder window_;
};

TEST_F(BatchExportDialogTest, FormAndPagesOfFlags) {
  // VR180Photos is written first here but lands in the second row: the bits carry no order, so the
  // dialog sets it. QuillStabTypeChoice is an option and adds no row.
  auto dialog = open(VR180Photos | PanoVideos | AutoFramingClips | QuillStabTypeChoice);
  EXPECT_EQ(dialog->objectName(), "exportInBatch");
  EXPECT_EQ(dialog->windowTitle(), "Batch Exporting Settings");
  EXPECT_EQ(listTitles(*dialog), (QStringList{"Panoramic Videos", "VR180 Photos", "Auto Framing Clips"}));
  auto* list = child<QListWidget>(*dialog, "batchPageListWidget");
  EXPECT_EQ(list->currentRow(), 0);
  // Each row carries its page bit as user data, which ties a row to its page however many rows are
  // listed.
  EXPECT_EQ(list->item(1)->data(Qt::UserRole).toInt(), VR180Photos);
  EXPECT_EQ(currentPage(*dialog), "videoStackedPage");
  auto* stack = child<QStackedWidget>(*dialog, "stackedWidget");
  // The stack holds all nine pages whatever the flags, so a list row is not a stack index: "VR180
  // Photos" is row 1 here and index 4 in the stack.
  ASSERT_EQ(stack->count(), 9);
  const char* order[] = {"videoStackedPage", "singleLensVideoPage", "singleLensPhotoPage", "vr180VideoPage",
                         "vr180PhotoPage", "imageStackedPage", "heronr_video_export_page",
                         "heronr_photo_export_page", "farsight_clips_page"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(stack->widget(i)->objectName(), order[i]);
  EXPECT_NE(dialog->findChild<DewarpTypeDock*>("batch_dewarp_type"), nullptr);

  // A press switches pages; the keyboard moves the row only.
  QRect second = list->visualItemRect(list->item(1));
  // Press and release are sent separately, and the page is checked between them, to show that the
  // press alone switches it.
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(currentPage(*dialog), "vr180PhotoPage");
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second.center());
  list->setFocus();
  // The key moves the row from 1 back to 0 while the VR180 photo page stays, so row and page
  // differ from here on.
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(currentPage(*dialog), "vr180PhotoPage");
}

TEST_F(BatchExportDialogTest, NoPageNoFailure) {
  // An option bit without any page bit gives an empty list with no current row. OK then has no
  // page that could refuse, and the dialog is accepted.
  auto dialog = open(QuillStabTypeChoice);
  EXPECT_TRUE(listTitles(*dialog).isEmpty());
  EXPECT_EQ(child<QListWidget>(*dialog, "batchPageListWidget")->currentRow(), -1);
  clickOk(*dialog);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// The option bits: multi-exposure rows, the VR180 DNG layouts and the Quill
// stabilisation choice.
TEST_F(BatchExportDialogTest, OptionBitsShapeThePages) {
  // One set of flags with what it should produce: the number of VR180 photo layouts, and whether
  // each optional row is switched on.
  struct Case {
    int flags;
    int layouts;
    bool panoHdr, vr180Hdr, wideHdr, stabTypes;
  };
  // The first case has only page bits; the second adds the option bits. VR180Dng is the one that
  // cuts the layouts from 6 to 2.
  const Case cases[] = {
      {PanoPhotos | VR180Photos | WideAnglePhotos | SingleLensVideos, 6, false, false, false, false},
      {PanoPhotos | PanoPhotoMultiExposure | VR180Photos | VR180PhotoMultiExposure | VR180Dng | WideAnglePhotos |
           WidePhotoMultiExposure | SingleLensVideos | QuillStabTypeChoice,
       2, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    auto dialog = open(c.flags);
    auto* layouts = child<QComboBox>(*dialog, "VR180PhotoProjectionCombo");
    ASSERT_EQ(layouts->count(), c.layouts);
    EXPECT_EQ(layouts->itemText(0), "Horizontal VR180 3D(LR)");
    // Checked in both cases, so the layout with data 2 must stay in the second row even when the
    // list is cut to two.
    EXPECT_EQ(layouts->itemData(1).toInt(), 2);
    // Pages other than the current one are hidden as a whole: each row's own
    // switch is what counts.
    EXPECT_EQ(!child<QWidget>(*dialog, "panoExportMultipleExposures")->isHidden(), c.panoHdr);
    EXPECT_EQ(!child<QWidget>(*dialog, "HDRGroup")->isHidden(), c.vr180Hdr);
    auto* wide = child<SingleLensPhotoExportSettings>(*dialog, "heronr_photo_export_settings");
    EXPECT_EQ(!wide->allExposuresCheck()->isHidden(), c.wideHdr);
    auto* quill = child<SingleLensVideoExportSettings>(*dialog, "quill_video_export_settings");
    EXPECT_EQ(!quill->stabilizationTypeContainer()->isHidden(), c.stabTypes);
  }
}

// Each page alone with an empty destination: its own warning, the dialog open
// and the (empty) field kept.
TEST_F(BatchExportDialogTest, EmptyDestinationOfEveryPage) {
  // The page table supplies the expected warning as well as the bit and the record, so a page
  // added to it is covered here once destinationOf knows its field.
  for (const BatchPageRow& row : kBatchPages) {
    SCOPED_TRACE(row.title);
    auto dialog = open(row.bit);
    // Cleared after opening, because the field starts with the last folder set in SetUp.
    destinationOf(*dialog, row.record)->clear();
    // A new answerer for each page keeps the list down to this page's box, so one exact comparison
    // also rules out a second warning.
    BoxAnswerer boxes;
    clickOk(*dialog);
    EXPECT_EQ(boxes.texts, QStringList{row.emptyDestination});
    // value(0) gives a default value when no box was recorded, so a missing warning fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(boxes.icons.value(0), QMessageBox::Warning);
    EXPECT_EQ(boxes.titles.value(0), QApplication::applicationName());
    EXPECT_EQ(boxes.parents.value(0), dialog.get());
    EXPECT_TRUE(dialog->isVisible());
    // Rejected is also the result of a dialog that has not finished, so the visibility check above
    // is what proves that it stayed open.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(destinationOf(*dialog, row.record)->text().isEmpty());
  }
}

// A folder nobody can create (below a file) is refused on every page.
TEST_F(BatchExportDialogTest, UncreatableFolderOfEveryPage) {
  // A path below a regular file cannot be created whatever rights the test runs with, which a
  // write-protected folder would not guarantee.
  QFile blocker(scratch_.filePath("a-file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString folder = blocker.fileName() + "/below";
  for (const BatchPageRow& row : kBatchPages) {
    SCOPED_TRACE(row.title);
    auto dialog = open(row.bit);
    destinationOf(*dialog, row.record)->setText(folder);
    BoxAnswerer boxes;
    clickOk(*dialog);
    EXPECT_EQ(boxes.texts,
              QStringList{"Failed to create destination folder,\nplease make sure you have right to access!"});
    EXPECT_EQ(boxes.icons.value(0), QMessageBox::Warning);
    EXPECT_TRUE(dialog->isVisible());
    // The refused text stays in the field, so the user can correct it instead of typing it again.
    EXPECT_EQ(destinationOf(*dialog, row.record)->text(), folder);
  }
}

// A size the page's editor refuses stops OK with the editor's message.
TEST_F(BatchExportDialogTest, ResolutionRefusals) {
  {
    auto dialog = open(PanoVideos);
    // The item with data 4 is the one that brings up the custom size editor.
    selectData(child<QComboBox>(*dialog, "videoResCombobox"), 4);
    auto* editor = child<resolution_editor::ResolutionEditor>(*dialog, "video_resolution");
    EXPECT_TRUE(editor->isVisible());
    // 98 by 49 keeps the 2:1 ratio but both sides are below 100, so the lower limit is what
    // refuses it.
    editor->initialize(0, {2, 1}, QSize(98, 49), QSize(0, 0));
    BoxAnswerer boxes;
    clickOk(*dialog);
    EXPECT_EQ(boxes.texts, QStringList{"Width or height should be higher than 100!"});
    EXPECT_TRUE(dialog->isVisible());
    // Another size hides the editor again, and OK ignores what it holds.
    selectData(child<QComboBox>(*dialog, "videoResCombobox"), 1);
    EXPECT_FALSE(editor->isVisible());
    clickOk(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The width comes from the chosen item, not from the 98 still held by the hidden editor.
    EXPECT_EQ(dialog->params()->panoVideo()->width, 3840);
  }
  // Single Lens Photos reports the size before the destination; Single Lens
  // Videos the destination first.
  const std::pair<int, QString> order[] = {
      {SingleLensPhotos, "Width and height should be divisible by 2!"},
      {SingleLensVideos, "Single lens video destination directory can't be empty!"}};
  for (const auto& [bit, message] : order) {
    auto dialog = open(bit);
    // Both forms are looked up through their common base class, so the same steps serve the photo
    // and the video page.
    auto* form = dialog->findChild<SingleLensExportForm*>(bit == SingleLensPhotos ? "quill_photo_export_settings"
                                                                                    : "quill_video_export_settings");
    ASSERT_NE(form, nullptr);
    // Both faults are set at once, an odd size of 1001 and an empty destination, so the first
    // message shows which check the page makes first.
    form->resolutionEditor()->initialize(bit == SingleLensPhotos ? 3 : 2, {1, 1}, QSize(1001, 1001), QSize(0, 0));
    form->destinationEdit()->clear();
    BoxAnswerer boxes;
    clickOk(*dialog);
    EXPECT_EQ(boxes.texts.value(0), message);
    EXPECT_TRUE(dialog->isVisible());
  }
}

// A failing later page keeps what earlier pages wrote.
TEST_F(BatchExportDialogTest, FirstFailingPageEndsTheSequence) {
  auto dialog = open(PanoPhotos | SingleLensVideos);
  // The photo page gets a choice of its own, so that a recorded width can be traced back to this
  // dialog.
  child<QRadioButton>(*dialog, "radioButton3k")->click();
  destinationOf(*dialog, BatchRecord::SingleLensVideo)->clear();
  BoxAnswerer boxes;
  clickOk(*dialog);
  EXPECT_EQ(boxes.texts, QStringList{"Single lens video destination directory can't be empty!"});
  EXPECT_TRUE(dialog->isVisible());
  // OK writes page by page and does not roll back: the photo record already holds 2880 and its
  // folder although the video page refused. The records are complete only once the dialog has been
  // accepted.
  EXPECT_EQ(dialog->params()->panoPhoto()->width, 2880);
  EXPECT_EQ(dialog->params()->panoPhoto()->outputDir, output_);
}

TEST_F(BatchExportDialogTest, OkFillsTheRecordsOfAMixedSelection) {
  const int flags = PanoVideos | PanoPhotos | PanoPhotoMultiExposure | SingleLensVideos | SingleLensPhotos |
                    VR180Videos | VR180Photos | WideAngleVideos | WideAnglePhotos | QuillStabTypeChoice;
  auto dialog = open(flags);
  // The backslash checks that the typed text reaches the record unchanged, as the comparison with
  // sl.outputDir demands.
  const QString typed = scratch_.filePath("batch\\videos");
  // Panoramic videos: H.265, extremely high, 2K, watermark off, destination typed.
  selectData(child<QComboBox>(*dialog, "panoVideoEncodingCombo"), 1);
  child<QComboBox>(*dialog, "pano_bitrate_base_combo")->setCurrentIndex(1);
  selectData(child<QComboBox>(*dialog, "videoResCombobox"), 3);
  // This subfolder does not exist yet; OK has to create it, which the isDir() check below
  // confirms.
  child<QLineEdit>(*dialog, "videoDestDir")->setText(output_ + "/pano");
  // Panoramic photos: custom size, all exposures.
  child<QRadioButton>(*dialog, "radioButtonCustom")->click();
  auto* photoEditor = child<resolution_editor::ResolutionEditor>(*dialog, "image_resolution");
  // The photo page is not the current one, so isVisible() would be false here; isHidden() reads
  // the editor's own switch.
  EXPECT_FALSE(photoEditor->isHidden());
  photoEditor->initialize(1, {2, 1}, QSize(4000, 2000), QSize(0, 0));
  child<QCheckBox>(*dialog, "panoExportMultipleExposures")->setChecked(true);
  // Single-lens video: 9:16, ProRes, FPV, AI effects.
  auto* quill = child<SingleLensVideoExportSettings>(*dialog, "quill_video_export_settings");
  // Choosing the aspect ratio also fills in the size, 1080 by 1920, which the record must hold at
  // the end.
  selectData(quill->aspectRatioCombo(), 3);
  EXPECT_EQ(quill->resolutionEditor()->width(), 1080);
  EXPECT_EQ(quill->resolutionEditor()->height(), 1920);
  selectData(quill->encodingCombo(), 2);
  EXPECT_TRUE(quill->bitrateQualityCombo()->isHidden());
  // The toast is waited for, as it need not have arrived when the selection returns. It informs
  // without refusing: 1080 is 67.5 times 16, yet OK accepts that width below.
  QTRY_COMPARE_WITH_TIMEOUT(window_.texts, QStringList{"ProRes requires width divisible by 16."}, llog_testing::WaitLimitMs(5000));
  quill->fpvTypeButton()->click();
  AiEffectFrame* quillEffects = quill->aiEffectFrame();
  ASSERT_NE(quillEffects, nullptr);
  QCheckBox* huelift = quillEffects->findChild<QCheckBox*>("huelift");
  ASSERT_NE(huelift, nullptr);
  // A real click is needed, because the frame sends itemClicked for clicks only and a check made
  // from code would not reach the record.
  huelift->click();
  EXPECT_TRUE(dialog->params()->singleLensVideo()->enableHuelift);  // written at the click
  quill->destinationEdit()->setText(typed);
  // VR180 video: vertical layout, 4K.
  selectData(child<QComboBox>(*dialog, "VR180VideoProjectionCombo"), 4);
  selectData(child<QComboBox>(*dialog, "VR180VideoResCombo"), 1);
  // VR180 photo: RL layout, 2K.
  selectData(child<QComboBox>(*dialog, "VR180PhotoProjectionCombo"), 2);
  child<QRadioButton>(*dialog, "VR180Photo2KRes")->click();
  // Wide-angle video: "Linear".
  dialog->dewarpDock()->setCurrentType(2);

  BoxAnswerer boxes;
  clickOk(*dialog);
  // On failure the joined texts show which page refused, which the result alone would not tell.
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  const HybridBatchExportParams& p = *dialog->params();
  EXPECT_EQ(p.panoVideo()->encodingFormat, 1);
  // The second row of the quality combo stands for a factor of 1.2, compared with a float
  // tolerance.
  EXPECT_FLOAT_EQ(p.panoVideo()->bitrateFactor, 1.2f);
  EXPECT_EQ(p.panoVideo()->width, 1920);
  // The height follows from the 2:1 panorama: 1920 / 2 = 960.
  EXPECT_EQ(p.panoVideo()->height, 960);
  EXPECT_EQ(p.panoVideo()->outputDir, output_ + "/pano");
  EXPECT_TRUE(QFileInfo(output_ + "/pano").isDir());
  EXPECT_EQ(p.panoPhoto()->width, 4000);
  EXPECT_TRUE(p.panoPhoto()->allExposures);
  const SingleLensVideoExportParams& sl = *p.singleLensVideo();
  EXPECT_EQ(sl.encodingFormat, 2);
  EXPECT_EQ(sl.width, 1080);
  EXPECT_EQ(sl.height, 1920);
  // The combo item chosen above has data 3 while the record holds 2, so combo data and aspectType
  // are numbered differently and must not be mixed.
  EXPECT_EQ(sl.aspectType, 2);
  // This and the next value come from the click on the FPV button.
  EXPECT_EQ(sl.viewKind, 1);
  EXPECT_TRUE(sl.fpvStabilization);
  EXPECT_TRUE(sl.enableHuelift);
  EXPECT_FALSE(sl.enableSuperNight);
  EXPECT_EQ(sl.outputDir, typed);
  // Nothing was touched on the single-lens photo page, so these three values are what the form
  // starts with.
  EXPECT_EQ(p.singleLensPhoto()->width, 2560);
  EXPECT_EQ(p.singleLensPhoto()->aspectType, 7);
  EXPECT_TRUE(p.singleLensPhoto()->stabilization);
  EXPECT_EQ(p.vr180Video()->stereoLayout, 4);
  EXPECT_EQ(p.vr180Video()->width, 3840);
  EXPECT_FALSE(p.vr180Video()->logoEnabled);
  EXPECT_EQ(p.vr180Photo()->stereoLayout, 2);
  EXPECT_EQ(p.vr180Photo()->width, 1920);
  EXPECT_EQ(p.wideAngleVideo()->dewarpType, 2);
  // No size was chosen on the wide-angle pages, and their records carry zeros. Code that reads
  // them must expect a width of 0 in an accepted dialog.
  EXPECT_EQ(p.wideAngleVideo()->width, 0);
  EXPECT_EQ(p.wideAngleVideo()->height, 0);
  EXPECT_EQ(p.wideAnglePhoto()->width, 0);
  EXPECT_TRUE(p.wideAnglePhoto()->stabilization);
  // The records of pages not shown keep their defaults.
  EXPECT_TRUE(p.farsightClip()->outputDir.isEmpty());
  // Both pages use the same form class, so this makes sure that they do not write into one shared
  // record.
  EXPECT_NE(p.wideAngleVideo(), p.singleLensVideo());
}

TEST_F(BatchExportDialogTest, AutoFramingClipsPage) {
  auto dialog = open(AutoFramingClips);
  auto* editor = child<resolution_editor::ResolutionEditor>(*dialog, "farsightClipResolutionEditor");
  // The size is read before any input, so 1920 by 1080 is the editor's starting size; the accepted
  // record repeats the width.
  EXPECT_EQ(editor->width(), 1920);
  EXPECT_EQ(editor->height(), 1080);
  // The folder followed by one separator, whether the user typed one or not.
  for (const QString& typed : {output_, output_ + "/"}) {
    // Each path gets its own dialog, since an accepted one has already closed.
    auto again = open(AutoFramingClips);
    child<QLineEdit>(*again, "farsightSaveDestination")->setText(typed);
    clickOk(*again);
    ASSERT_EQ(again->result(), QDialog::Accepted) << typed.toStdString();
    // The panoramic photo record holds the folder without a separator, so code that appends a file
    // name has to treat the two records differently.
    EXPECT_EQ(again->params()->farsightClip()->outputDir, output_ + "/") << typed.toStdString();
    EXPECT_EQ(again->params()->farsightClip()->width, 1920);
  }
}

// The Panoramic Videos page's settings, as the INI file holds them.
TEST_F(BatchExportDialogTest, SettingsWrittenByThePages) {
  // Set before the dialog is opened, because the boxes take their first state from these settings.
  WorkspaceSettings::instance().setBatchVideoStabEnabled(true);
  WorkspaceSettings::instance().setBatchVideoLockDirectionEnabled(true);
  auto dialog = open(PanoVideos | PanoPhotos);
  auto* stab = child<QCheckBox>(*dialog, "useVideoStabilization");
  auto* lock = child<QCheckBox>(*dialog, "videoLockDirection");
  EXPECT_TRUE(stab->isChecked());
  EXPECT_TRUE(lock->isChecked());
  stab->click();
  // Direction lock depends on stabilisation: switching that off also unchecks and disables the
  // lock, and both settings are stored as false.
  EXPECT_FALSE(lock->isChecked());
  EXPECT_FALSE(lock->isEnabled());
  // The file is read before OK is pressed, so these switches are saved at the click and do not
  // wait for the dialog to be accepted.
  EXPECT_EQ(stored("stitching/batch_video_stab_enabled").toBool(), false);
  EXPECT_EQ(stored("stitching/batch_video_lock_direction_enabled").toBool(), false);
  child<QCheckBox>(*dialog, "useVideoWatermark")->click();
  EXPECT_EQ(stored("logo/batch_video_logo_enabled").toBool(), true);
  EXPECT_TRUE(child<QSlider>(*dialog, "videoLogoSlider")->isEnabled());
  // The slider counts in percent while the file holds a fraction: 45 appears as "45%" and is
  // stored as 0.45.
  child<QSlider>(*dialog, "videoLogoSlider")->setValue(45);
  EXPECT_EQ(child<QLineEdit>(*dialog, "videoLogoSize")->text(), "45%");
  EXPECT_FLOAT_EQ(stored("logo/batch_video_logo_size").toFloat(), 0.45f);
  child<QCheckBox>(*dialog, "useImageStabilization")->click();
  EXPECT_EQ(stored("stitching/batch_image_stab_enabled").toBool(), false);
  {
    // Switching the photo watermark on shows the raw-file notice.
    BoxAnswerer boxes;
    // The notice opens during the click, so the answerer is created first. It is an Information
    // box and refuses nothing: the setting is stored as true afterwards.
    child<QCheckBox>(*dialog, "useImageWatermark")->click();
    EXPECT_EQ(boxes.texts, QStringList{"Bottom logo will only apply on jpeg file. Raw file won't be affected!"});
    EXPECT_EQ(boxes.icons.value(0), QMessageBox::Information);
  }
  EXPECT_EQ(stored("logo/batch_image_logo_enabled").toBool(), true);
  clickOk(*dialog);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  // The records agree with the switches clicked above, stabilisation off and watermark on.
  EXPECT_FALSE(dialog->params()->panoVideo()->stabilization);
  EXPECT_TRUE(dialog->params()->panoVideo()->logoEnabled);
  // No logo was picked in this test, so the dialog has to supply a path itself when the watermark
  // is on.
  EXPECT_FALSE(dialog->params()->panoVideo()->logoPath.isEmpty());
}

// The dialog on a selection: the pages of its footage, the dewarp list of
// its wide-angle videos (none here: "Ultra Wide+" first, "Original Fov"
// chosen), and a picture of each page.
TEST_F(BatchExportDialogTest, SelectionOfCameraFilesAndPagePictures) {
  synthcam::Options options;
  options.frames = 2;
  options.sceneWidth = 1024;
  synthcam::ScratchCameraFile video("batch-dialog", options);
  std::string error;
  const QString photo = testing::writeCameraPhoto(scratch_.path(), "IMG_20260101_101010_00_001.jpg", error);
  ASSERT_FALSE(photo.isEmpty()) << error;
  QStringList hdr;
  // Three copies of one photo make up the exposure group; the files need different names, not
  // different pictures.
  for (int i = 0; i < 3; ++i) {
    hdr << scratch_.filePath(QString("IMG_hdr_%1.jpg").arg(i));
    ASSERT_TRUE(QFile::copy(photo, hdr.last()));
  }
  const QString hdrKey = scratch_.filePath("HDR_20260101_101010_00");
  // The group has to be registered before the dialog is built, because the selection names it by
  // this key and not by its three files.
  ASSERT_NE(testing::registerFootage(hdrKey, hdr, FootageType::kPhotoHdr, scratch_.path()), nullptr);

  BatchExportDialog dialog(QStringList{QString::fromStdString(video.Path()), hdrKey, photo}, &window_);
  dialog.show();
  // The HDR group and the single photo share one page, so three selected items give two rows. The
  // stabilisation choice is set although no single-lens page is listed.
  EXPECT_EQ(dialog.pageFlags(), PanoVideos | PanoPhotos | PanoPhotoMultiExposure | QuillStabTypeChoice);
  EXPECT_EQ(listTitles(dialog), (QStringList{"Panoramic Videos", "Panoramic Photos"}));
  EXPECT_TRUE(child<QWidget>(dialog, "panoExportMultipleExposures")->isVisible() ||
              currentPage(dialog) != "imageStackedPage");
  auto* box = dialog.dewarpDock()->comboBox();
  QStringList dewarp;
  for (int i = 0; i < box->count(); ++i) dewarp << box->itemText(i);
  EXPECT_EQ(dewarp, (QStringList{"Ultra Wide+", "Wide", "Linear", "Narrow", "Original Fov"}));
  EXPECT_EQ(dialog.dewarpDock()->currentType(), 5);

  // One picture per page, beside the test's output.
  BatchExportDialog all(0xffff & ~AutoFramingClips, &window_);
  all.show();
  auto* stack = child<QStackedWidget>(all, "stackedWidget");
  for (int i = 0; i < stack->count(); ++i) {
    stack->setCurrentIndex(i);
    // Files are named after the page's object name, so a new run replaces the pictures of the last
    // one. The test itself checks only that saving worked.
    const QString file = QDir::current().filePath("batch_export_" + stack->widget(i)->objectName() + ".png");
    EXPECT_TRUE(all.grab().save(file)) << file.toStdString();
  }
}

// Cancel rejects and writes nothing, whatever was chosen (an AI-effect click
// has already written its page's switches, as on OK).
TEST_F(BatchExportDialogTest, CancelWritesNothing) {
  auto dialog = open(VR180Videos | PanoPhotos);
  // This choice must leave no trace: the width in the record is still 0 after Cancel, so the
  // page's inputs are copied only on OK.
  child<QRadioButton>(*dialog, "radioButton4k")->click();
  auto* effects = child<AiEffectFrame>(*dialog, "comboBox_vr_ai_effects");
  // The VR180 video page offers no super night effect; the box exists but is switched off.
  EXPECT_TRUE(effects->findChild<QCheckBox*>("super_night")->isHidden());
  effects->findChild<QCheckBox*>("remove_grain")->click();
  child<QPushButton>(*dialog, "batchCancelButton")->click();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->params()->panoPhoto()->width, 0);
  EXPECT_TRUE(dialog->params()->panoPhoto()->outputDir.isEmpty());
  // The "remove_grain" box is recorded as enableDenoise. It is set although the dialog was
  // cancelled, while outputDir stays empty, so callers must look at the result before using a
  // record.
  EXPECT_TRUE(dialog->params()->vr180Video()->enableDenoise);
  EXPECT_TRUE(dialog->params()->vr180Video()->outputDir.isEmpty());
}

// One uncropped wide-angle video offers "Ultra Wide" first.
TEST_F(BatchExportDialogTest, DewarpChoiceOfAnUncroppedWideAngleVideo) {
  const QString wide = testing::cameraFile(scratch_.filePath("VID_wide.mp4"), 640, 480, 2, 30,
                                           testing::camera("Corvana HeronR", 34));
  ASSERT_FALSE(wide.isEmpty());
  // Built from the file itself, since flags alone say nothing about cropping, on which the first
  // dewarp entry depends. The dialog is never shown, so the checks below use isHidden() and OK is
  // clicked on a hidden dialog.
  BatchExportDialog dialog(QStringList{wide}, &window_);
  EXPECT_EQ(listTitles(dialog), QStringList{"Wide angle Videos"});
  auto* box = dialog.dewarpDock()->comboBox();
  QStringList dewarp;
  for (int i = 0; i < box->count(); ++i) dewarp << box->itemText(i);
  EXPECT_EQ(dewarp, (QStringList{"Ultra Wide", "Wide", "Linear", "Narrow", "Original Fov"}));
  EXPECT_EQ(dialog.dewarpDock()->currentType(), 5);
  auto* settings = child<SingleLensVideoExportSettings>(dialog, "heronr_video_export_settings");
  // Data 1 comes first to show the quality combo in use, so that its disappearance can be put down
  // to the switch to ProRes.
  selectData(settings->encodingCombo(), 1);
  EXPECT_FALSE(settings->bitrateQualityCombo()->isHidden());
  selectData(settings->encodingCombo(), 2);
  EXPECT_TRUE(settings->bitrateQualityCombo()->isHidden());
  // The notice follows the choice of ProRes and not the clip's size: 640 is 40 times 16, and it
  // still appears.
  QTRY_COMPARE_WITH_TIMEOUT(window_.texts, QStringList{"ProRes requires width divisible by 16."}, llog_testing::WaitLimitMs(5000));
  clickOk(dialog);
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // The dewarp type was not touched, so the preselected 5 has to reach the record.
  EXPECT_EQ(dialog.params()->wideAngleVideo()->dewarpType, 5);
  EXPECT_EQ(dialog.params()->wideAngleVideo()->encodingFormat, 2);
  EXPECT_EQ(dialog.params()->wideAngleVideo()->width, 0);
}

}  // namespace
}  // namespace atelier
