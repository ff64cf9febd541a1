// The preferences window on real widgets: each control writes its key into
// "startup.ini" the moment it changes (read back from the file by a QSettings
// of the test's own), the hardware and accessory questions answered by the
// test, the page list's press and keys, the folder chooser, and the main
// window's Settings entry. The pages are kept as pictures for a person to
// look at.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "dialog_test_support.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"
#include "widgets/app_preference_dialog.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using testing::BoxAnswerer;
using testing::child;

// The application object must exist before a test here runs, because the pointer is dereferenced
// unchecked.
AtelierApplication& app() { return *AtelierApplication::instance(); }

// The value of a key as the file on disk holds it (a fresh reader after the
// store wrote its pending changes): the dialog's writes must be there before
// it closes.
QVariant stored(const char* key) {
  WorkspaceSettings::instance().sync();
  // A key absent from the file reads as an invalid QVariant, which toBool() turns into false and
  // toInt() into 0.
  QSettings file(WorkspaceSettings::instance().fileName(), QSettings::IniFormat);
  return file.value(QLatin1String(key));
}

// Runs `handle` on the first widget of class T that becomes the active modal
// widget; stops when destroyed.
template <typename T>
class ModalHandler : public QObject {
 public:
  // Polls from a timer because the click that opens a modal dialog does not return until the
  // dialog closes; the dialog's own event loop keeps the timer firing meanwhile. The handler
  // therefore has to be constructed before that click.
  explicit ModalHandler(std::function<void(T*)> handle) : handle_(std::move(handle)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      // The cast gives null when nothing is modal or when the modal widget is of another class, so
      // the handler keeps waiting until a T turns up.
      auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
      if (modal == nullptr || !modal->isVisible() || done_) return;
      // Set before the call, since the handler may run events itself; a timer tick in there would
      // otherwise handle the same dialog a second time.
      done_ = true;
      handle_(modal);
    });
    timer_.start(5);
  }
  // Public so that a test can check that the dialog really appeared; if none did, the checks
  // inside the handler would never have run.
  bool done_ = false;

 private:
  std::function<void(T*)> handle_;
  QTimer timer_;
};

// Gives each test the same starting settings and a recorder in place of the main window, so that
// toasts can be read back as lists.
class PreferenceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings object is shared by the whole process and keeps what an earlier test stored.
    // These values are also what the tests expect to see on opening, for example the initial
    // column of the check box cases. The project location is not among them, so a test that
    // changes it has to put it back.
    WorkspaceSettings& s = WorkspaceSettings::instance();
    s.setHardwareDecodingExport(false);
    s.setHardwareEncodingExport(false);
    s.setHardwareDecodingPreview(false);
    s.setCudaAccel(true);
    s.setPlaySound(true);
    s.setCollectUserData(true);
    s.setThumbnailServiceEnabled(false);
    s.setAccessoryAutoDetection(false);
    s.setEnableMsaa(true);
    s.setImageProcessingAccelType(0);
    s.setMaxExporterThread(1);
    app().setMainWindow(&toasts_);
  }
  // The recorder dies with the fixture, so the application must stop pointing at it first.
  void TearDown() override { app().setMainWindow(nullptr); }

  // Shows the dialog without exec(), so the call returns and the test works the controls directly.
  // A test that needs other starting values stores them before calling this.
  std::unique_ptr<AppPreferenceDialog> open(int page = AppPreferenceDialog::kCodecPage) {
    auto dialog = std::make_unique<AppPreferenceDialog>(page);
    dialog->show();
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), llog_testing::WaitLimitMs(5000)));
    return dialog;
  }

  // The recorder, once the toasts posted to it have arrived.
  testing::ToastRecorder& toasts() {
    // Delivers just the events waiting for the recorder, without running an event loop, so a toast
    // can be checked right after the click that caused it.
    QCoreApplication::sendPostedEvents(&toasts_);
    return toasts_;
  }

  testing::ToastRecorder toasts_;
};

TEST_F(PreferenceDialogTest, TheFormHasThePartsNamesTextsAndSize) {
  auto dialog = open();
  EXPECT_EQ(dialog->objectName(), "preference_dialog");
  EXPECT_EQ(dialog->windowTitle(), "Settings");
  // 487 x 334, or larger where this platform's fonts need it.
  EXPECT_EQ(dialog->size(), QSize(487, 334).expandedTo(dialog->minimumSizeHint()));
  QListWidget* list = dialog->pageList();
  ASSERT_EQ(list->count(), 3);
  const char* texts[] = {"Codecs", "Performace", "Misc"};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list->item(row)->text(), texts[row]);
    // Each item carries a page number under Qt::UserRole, which equals its row. It is not the
    // index in the stack, whose order differs.
    EXPECT_EQ(list->item(row)->data(Qt::UserRole).toInt(), row);
  }
  QStackedWidget* stack = dialog->pageStack();
  ASSERT_EQ(stack->count(), 3);
  EXPECT_EQ(stack->widget(0)->objectName(), "codec_page");
  // The list and the stack are ordered differently: row 1 of the list belongs to performance_page
  // at stack index 2, and row 2 to misc_page at index 1. Using a row as a stack index would swap
  // these two pages.
  EXPECT_EQ(stack->widget(1)->objectName(), "misc_page");
  EXPECT_EQ(stack->widget(2)->objectName(), "performance_page");
  EXPECT_EQ(child<QCheckBox>(*dialog, "enable_cuda")->text(), "Enable CUDA accelleration on Windows");
  EXPECT_EQ(child<QPushButton>(*dialog, "preference_ok_button")->text(), "OK");
  EXPECT_EQ(child<QPushButton>(*dialog, "change_project_location_button")->text(), "Change...");
  EXPECT_EQ(child<QLineEdit>(*dialog, "project_location_edit")->text(),
            util::PathResolver::getProjectRootLocation());
  // The path cannot be typed; it changes through the folder chooser behind the button.
  EXPECT_TRUE(child<QLineEdit>(*dialog, "project_location_edit")->isReadOnly());
  // Every page as a picture, for a person to look at.
  const char* names[] = {"preferences_codecs.png", "preferences_misc.png", "preferences_performance.png"};
  for (int index = 0; index < 3; ++index) {
    // The page has to be the current one before the picture and the label checks, since the labels
    // of the other pages are not visible and would be skipped. The pictures are written to the
    // working directory of the test run.
    stack->setCurrentIndex(index);
    EXPECT_TRUE(dialog->grab().save(QDir::current().filePath(names[index]))) << names[index];
    // Every wrapped note shows all of its lines at the width it was given.
    for (QLabel* label : stack->widget(index)->findChildren<QLabel*>()) {
      if (!label->wordWrap() || !label->isVisible()) continue;
      // heightForWidth() gives the height the text needs once wrapped at the label's real width; a
      // smaller label would lose its last lines.
      EXPECT_GE(label->height(), label->heightForWidth(label->width()))
          << names[index] << ": " << label->objectName().toStdString() << " is cut";
    }
  }
}

TEST_F(PreferenceDialogTest, EveryChangeIsInTheFileBeforeTheDialogCloses) {
  struct Case {
    const char* box;
    const char* key;
    bool initial;
  };
  // The boxes that store each toggle as it comes (the hardware boxes when
  // switched off, the others both ways).
  const Case cases[] = {
      {"enable_cuda", "codec/cuda_accel", true},
      {"enable_msaa_button", "preference/enable_msaa", true},
      {"send_user_data_checkbox", "preference/collect_user_data", true},
      {"thumbnail_service_checkbox", "preference/thumbnail_service_enabled", false},
      {"play_finished_sound_checkbox", "preference/play_sound", true},
  };
  auto dialog = open();
  for (const Case& c : cases) {
    QCheckBox* box = child<QCheckBox>(*dialog, c.box);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isChecked(), c.initial) << c.box;
    // Two clicks per box show that both directions are stored and leave the setting as it was. For
    // enable_cuda the file goes from true to false and back to true.
    box->click();
    EXPECT_EQ(stored(c.key).toBool(), !c.initial) << c.key;
    box->click();
    EXPECT_EQ(stored(c.key).toBool(), c.initial) << c.key;
  }
  // The thumbnail switch tells about the restart, each time.
  const QString restart = "Restart the program for the changes to take effect";
  // Both toasts come from the two clicks on thumbnail_service_checkbox. The list is compared
  // whole, so it also shows that the other four boxes posted none.
  EXPECT_EQ(toasts().texts, QStringList({restart, restart}));
  EXPECT_EQ(toasts().durations, QList<qint64>({2000, 2000}));
  // The spin box stores each step and stays within 1 to 5.
  QSpinBox* spin = child<QSpinBox>(*dialog, "parallel_task_count_spin");
  EXPECT_EQ(spin->minimum(), 1);
  EXPECT_EQ(spin->maximum(), 5);
  // Starts from the 1 stored in SetUp, so one step gives 2.
  spin->stepUp();
  EXPECT_EQ(stored("preference/max_exporter_thread").toInt(), 2);
  // QSpinBox pulls a value outside its range to the nearest end, so 9 becomes 5 and, below, 0
  // becomes 1. The file must hold the value after this correction, not the one asked for.
  spin->setValue(9);
  EXPECT_EQ(spin->value(), 5);
  EXPECT_EQ(stored("preference/max_exporter_thread").toInt(), 5);
  spin->setValue(0);
  EXPECT_EQ(stored("preference/max_exporter_thread").toInt(), 1);
  // OK only closes.
  child<QPushButton>(*dialog, "preference_ok_button")->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(PreferenceDialogTest, TheHardwareSwitchesAskBeforeSwitchingOnOnly) {
  struct Case {
    const char* box;
    const char* key;
    const char* message;
  };
  const Case cases[] = {
      {"hardware_decoding_export", "codec/hardware_decoding_export", "Do not support 4K hardware decoding for exporter."},
      {"hardware_encoding_export", "codec/hardware_encoding_export", "Do not support 4K hardware encoding for exporter."},
      {"hardware_decoding_playing", "codec/hardware_decoding_preview", "Do not support 4K hardware decoding for player."},
  };
  auto dialog = open();
  // Each box goes through three clicks that build on each other: on but declined, on and accepted,
  // then off. The loop leaves every setting off again.
  for (const Case& c : cases) {
    QCheckBox* box = child<QCheckBox>(*dialog, c.box);
    ASSERT_NE(box, nullptr);
    {
      // The answerer is made before the click because the question is asked while click() is still
      // running. Its own block limits the recorded texts to this one click.
      BoxAnswerer cancel({QMessageBox::Cancel});
      box->click();
      EXPECT_EQ(cancel.texts, QStringList(c.message)) << c.box;
      EXPECT_EQ(cancel.titles, QStringList(QCoreApplication::applicationName()));
      EXPECT_EQ(cancel.icons, QList<QMessageBox::Icon>({QMessageBox::Warning}));
      // The click has already ticked the box when the question comes, so declining must take the
      // tick back as well as leave the key false.
      EXPECT_FALSE(box->isChecked()) << c.box;
      EXPECT_FALSE(stored(c.key).toBool()) << c.key;
    }
    {
      BoxAnswerer ok({QMessageBox::Ok});
      box->click();
      EXPECT_EQ(ok.texts.size(), 1);
      EXPECT_TRUE(box->isChecked());
      EXPECT_TRUE(stored(c.key).toBool()) << c.key;
    }
    {
      // Would record a question if one came; the empty list below shows that switching off asks
      // nothing.
      BoxAnswerer never({QMessageBox::Ok});
      box->click();  // off: stored at once, no question
      EXPECT_TRUE(never.texts.isEmpty()) << c.box;
      EXPECT_FALSE(stored(c.key).toBool()) << c.key;
    }
  }
}

// A project file of the layout the detection reset reads, with an accessory
// found.
QString detectedProject() {
  // The project lies in a folder of its own directly below the project root. Both tests that call
  // this write the same path, so each starts again with accessory 3 whatever the other left there.
  const QString folder = util::PathResolver::getProjectRootLocation() + "/0123456789abcdef";
  EXPECT_TRUE(QDir().mkpath(folder));
  const QString path = folder + "/footage.corprj";
  EXPECT_TRUE(testing::writeFile(
      path, "<project><preference><rendering accessory=\"3\"/></preference></project>"));
  return path;
}

TEST_F(PreferenceDialogTest, AccessoryDetectionAsksAndClearsTheStoredResults) {
  // Written before the first click, because accepting the question rewrites the project files
  // found on disk.
  const QString project = detectedProject();
  const QString question_on = "Do you wish enable auto case detection? It will clear cache results first.";
  const QString question_off = "Do you wish to clear detection results?";
  auto dialog = open(AppPreferenceDialog::kMiscPage);
  QCheckBox* box = child<QCheckBox>(*dialog, "accessory_auto_detection_checkbox");
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isChecked());
  {  // declined on: unchecked, nothing stored or cleared, one question only
    BoxAnswerer cancel({QMessageBox::Cancel});
    // The three blocks depend on their order: the box stays off after the first, is on after the
    // second and off after the third.
    box->click();
    // Taking the tick back is itself a change to off. The exact list shows that it does not bring
    // up question_off as a second question.
    EXPECT_EQ(cancel.texts, QStringList(question_on));
    EXPECT_EQ(cancel.icons, QList<QMessageBox::Icon>({QMessageBox::Question}));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(stored("preference/accessory_auto_detection").toBool());
    EXPECT_TRUE(testing::readFile(project).contains("accessory=\"3\""));
    EXPECT_TRUE(toasts().texts.isEmpty());
  }
  {  // accepted on: cleared, stored, told
    BoxAnswerer ok({QMessageBox::Ok});
    box->click();
    EXPECT_EQ(ok.texts, QStringList(question_on));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(stored("preference/accessory_auto_detection").toBool());
    // Clearing replaces the number in the project file: 3 has become 100.
    EXPECT_TRUE(testing::readFile(project).contains("accessory=\"100\"")) << testing::readFile(project).constData();
    EXPECT_EQ(toasts().texts, QStringList("Clear finished"));
    EXPECT_EQ(toasts().durations, QList<qint64>({2000}));
  }
  // Puts a result back, since the previous block cleared it. The 1 differs from both 3 and 100, so
  // the next check can tell an untouched file from a cleared one.
  ASSERT_TRUE(testing::writeFile(project, "<project><preference><rendering accessory=\"1\"/></preference></project>"));
  {  // declined off: still stored false, nothing cleared
    BoxAnswerer cancel({QMessageBox::Cancel});
    box->click();
    EXPECT_EQ(cancel.texts, QStringList(question_off));
    // Cancel means something else in this direction: it keeps the results but does not stop the
    // switch from going off, whereas declining to switch on undoes the click.
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(stored("preference/accessory_auto_detection").toBool());
    EXPECT_TRUE(testing::readFile(project).contains("accessory=\"1\""));
    // Still the one toast of the accepted block; declining posts none.
    EXPECT_EQ(toasts().texts.size(), 1);
  }
}

TEST_F(PreferenceDialogTest, AcceptedOffClearsTheResultsAndStoresFalse) {
  // SetUp stored false, so this has to come before the dialog is opened for the box to start
  // ticked.
  WorkspaceSettings::instance().setAccessoryAutoDetection(true);
  const QString project = detectedProject();
  auto dialog = open(AppPreferenceDialog::kMiscPage);
  QCheckBox* box = child<QCheckBox>(*dialog, "accessory_auto_detection_checkbox");
  // Fatal, because from an unticked box the click would ask the other question and the rest would
  // test the wrong direction.
  ASSERT_TRUE(box->isChecked());
  BoxAnswerer ok({QMessageBox::Ok});
  box->click();
  EXPECT_EQ(ok.texts, QStringList("Do you wish to clear detection results?"));
  EXPECT_FALSE(stored("preference/accessory_auto_detection").toBool());
  EXPECT_TRUE(testing::readFile(project).contains("accessory=\"100\""));
  EXPECT_EQ(toasts().texts, QStringList("Clear finished"));
}

TEST_F(PreferenceDialogTest, TheAccelerationButtonsStoreTheirNumbers) {
  struct Case {
    int stored;
    bool autoChecked;
    bool cpuChecked;
  };
  // A stored 0 ticks the auto button and 1 the CPU button; 2 ticks neither. A new dialog is opened
  // for each number, as the buttons are set from what is stored at opening.
  for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, false}}) {
    WorkspaceSettings::instance().setImageProcessingAccelType(c.stored);
    auto dialog = open(AppPreferenceDialog::kPerformancePage);
    EXPECT_EQ(child<QRadioButton>(*dialog, "ipa_auto_button")->isChecked(), c.autoChecked) << c.stored;
    EXPECT_EQ(child<QRadioButton>(*dialog, "ipa_cpu_button")->isChecked(), c.cpuChecked) << c.stored;
  }
  // The loop left 2 stored, so neither button is ticked here and the first click is a real change,
  // from 2 to 1.
  auto dialog = open(AppPreferenceDialog::kPerformancePage);
  child<QRadioButton>(*dialog, "ipa_cpu_button")->click();
  EXPECT_EQ(stored("preference/image_processing_accel_type").toInt(), 1);
  child<QRadioButton>(*dialog, "ipa_auto_button")->click();
  EXPECT_EQ(stored("preference/image_processing_accel_type").toInt(), 0);
}

TEST_F(PreferenceDialogTest, AnItemPressShowsItsPageTheKeysDoNot) {
  auto dialog = open();
  QListWidget* list = dialog->pageList();
  QStackedWidget* stack = dialog->pageStack();
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(stack->currentWidget()->objectName(), "codec_page");
  struct Case {
    int row;
    const char* page;
  };
  // Row 0 comes last, so its press is a change too and the key press below starts from row 0 with
  // codec_page showing.
  for (const Case c : {Case{1, "performance_page"}, Case{2, "misc_page"}, Case{0, "codec_page"}}) {
    // visualItemRect() is in the coordinates of the viewport, so the click must go to the viewport
    // and not to the list itself.
    const QRect place = list->visualItemRect(list->item(c.row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
    EXPECT_EQ(stack->currentWidget()->objectName(), c.page) << c.row;
  }
  list->setFocus();
  // The key moves the current row from 0 to 1 while the page stays. The page follows presses on
  // items, not the current row, so the two may differ.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(stack->currentWidget()->objectName(), "codec_page");
  // A page number outside the table changes nothing.
  QListWidgetItem stray;
  // The three items carry 0 to 2, so 7 matches no page and the one on show must stay.
  stray.setData(Qt::UserRole, 7);
  dialog->onPageChanged(&stray);
  EXPECT_EQ(stack->currentWidget()->objectName(), "codec_page");
}

TEST_F(PreferenceDialogTest, TheChosenFolderIsStoredACancelledChoiceNothing) {
  QTemporaryDir chosen;
  ASSERT_TRUE(chosen.isValid());
  // Kept to compare with after the cancelled choice and to restore at the end.
  const QString before = util::PathResolver::getProjectRootLocation();
  auto dialog = open(AppPreferenceDialog::kMiscPage);
  QLineEdit* edit = child<QLineEdit>(*dialog, "project_location_edit");
  {
    ModalHandler<QFileDialog> cancel([](QFileDialog* chooser) {
      EXPECT_EQ(chooser->windowTitle(), "Change project location");
      chooser->reject();
    });
    child<QPushButton>(*dialog, "change_project_location_button")->click();
    // Shows that the chooser opened; without it, a button that did nothing would pass the checks
    // for a cancelled choice.
    EXPECT_TRUE(cancel.done_);
  }
  EXPECT_EQ(edit->text(), before);
  EXPECT_EQ(stored("preference/project_location").toString(), before);
  {
    const QString folder = chosen.path();
    ModalHandler<QFileDialog> choose([folder](QFileDialog* chooser) {
      EXPECT_TRUE(chooser->testOption(QFileDialog::ShowDirsOnly));
      chooser->setDirectory(folder);
      chooser->selectFile(folder);
      // QFileDialog makes accept() protected, so it is called through QDialog, where it is public.
      // The call is virtual and still runs the file dialog's own version.
      static_cast<QDialog*>(chooser)->accept();
    });
    child<QPushButton>(*dialog, "change_project_location_button")->click();
    EXPECT_TRUE(choose.done_);
  }
  // Canonical paths are compared because the temporary directory may be reached through a symbolic
  // link and then have two spellings.
  EXPECT_EQ(QDir(edit->text()).canonicalPath(), QDir(chosen.path()).canonicalPath());
  EXPECT_EQ(QDir(stored("preference/project_location").toString()).canonicalPath(),
            QDir(chosen.path()).canonicalPath());
  // The temporary directory is deleted at the end of this test. Later tests would otherwise take
  // their project root from a folder that is gone.
  WorkspaceSettings::instance().setProjectLocation(before);
}

// Runs without the fixture: a real main window is built, and the settings are whatever earlier
// tests left.
TEST(PreferenceEntryTest, TheSettingsEntryIsEnabledAndOpensTheDialogAtPageZero) {
  app().setPluginMarketingAllowed(false);
  auto window = std::make_unique<CorvanaAtelier>();
  QAction* entry = window->findChild<QAction*>("action_preference_settings");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isEnabled());
  EXPECT_EQ(entry->text(), "Preferences...");
  EXPECT_TRUE(entry->statusTip().isEmpty());
  // -1 is neither the page nor the row expected, so the zeros checked below must have been read
  // from the dialog.
  int page = -1;
  int row = -1;
  QWidget* parent = nullptr;
  // The values are copied out while the dialog is open, so nothing below needs the dialog after
  // trigger() has returned.
  ModalHandler<AppPreferenceDialog> close([&](AppPreferenceDialog* dialog) {
    page = dialog->pageStack()->currentIndex();
    row = dialog->pageList()->currentRow();
    parent = dialog->parentWidget();
    // Closing the dialog is what lets trigger() return; a handler that left it open would hang the
    // test.
    dialog->findChild<QPushButton*>("preference_ok_button")->click();
  });
  entry->trigger();
  EXPECT_TRUE(close.done_);
  EXPECT_EQ(page, 0);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(parent, window.get());
}

}  // namespace
}  // namespace atelier
