// The logo dock: built-in logos beside the program and the user's logos as
// cells, adding through the file dialog (answered through its object), the
// refusal of a path the ";"-joined setting cannot hold, deleting, size and
// location, all written to the workspace settings' INI file at once.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "atelier_testing/test_support.h"
#include "dock_fixtures.h"
#include "docks/logo_dock.h"
#include "models/workspace_settings.h"
#include "utilities/logo_picture.h"
#include "widgets/circle_label.h"
#include "widgets/small_controls.h"

namespace atelier {
namespace {

// Answers the next modal window of the class (the file dialog, a message
// box) once it is up.
void answerNextModal(std::function<void(QWidget*)> answer, const char* className = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer, className] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || (className && !modal->inherits(className))) return;
    timer->stop();
    timer->deleteLater();
    answer(modal);
  });
  timer->start();
}

void chooseFile(const QString& path) {
  answerNextModal([path](QWidget* modal) {
    auto* dialog = static_cast<QFileDialog*>(modal);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Images (*.png *.jpg)"});
    EXPECT_EQ(dialog->windowTitle(), "Select Logo Image");
    dialog->selectFile(path);
    // The name box is what the dialog answers with; its model may still be
    // loading the folder, so the typed name is set as well.
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(path);
    // done() takes the selection as it stands (accept() would look the typed
    // name up again).
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
  }, "QFileDialog");
}

QVariant stored(const char* key) {
  WorkspaceSettings::instance().sync();
  QSettings ini(WorkspaceSettings::instance().fileName(), QSettings::IniFormat);
  return ini.value(QLatin1String(key));
}

QStringList captions(const LogoDock& dock) {
  QStringList out;
  for (const LogoCell* cell : dock.cells()) out << cell->caption();
  return out;
}

class LogoDockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    resources_ = QCoreApplication::applicationDirPath() + "/resources";
    QDir().mkpath(resources_);
    // Three of the five built-in logos are there.
    for (int n : {0, 1, 2}) ASSERT_TRUE(picture(QString("%1/default_logo_%2.png").arg(resources_).arg(n)));
    user_ = dir_.filePath("mine.png");
    ASSERT_TRUE(picture(user_));
    WorkspaceSettings& settings = WorkspaceSettings::instance();
    settings.setLogoPaths({user_, dir_.filePath("gone.png")});
    settings.setSelectLogoPath(user_);
    settings.setDefaultLogoSize(0.3f);
    settings.setDefaultLogoLocation(0);
  }
  void TearDown() override {
    for (int n : {0, 1, 2}) QFile::remove(QString("%1/default_logo_%2.png").arg(resources_).arg(n));
    testing::resetPreview();
  }
  static bool picture(const QString& path) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image.save(path);
  }
  QTemporaryDir dir_;
  QString resources_;
  QString user_;
};

TEST_F(LogoDockTest, CellsAddDeleteSizeAndLocationWriteTheSettings) {
  LogoDock dock;
  dock.show();
  // "None", the three built-in logos there, and the user logo whose file
  // exists; the stored selection picks the user logo.
  EXPECT_EQ(captions(dock), (QStringList{"None", "style 1", "style 2", "style 3", "style 4"}));
  EXPECT_EQ(dock.selectedCell()->imagePath(), user_);
  EXPECT_TRUE(dock.selectedCell()->isSelected());
  EXPECT_TRUE(dock.deleteButton()->isEnabled());
  EXPECT_EQ(dock.cellGrid()->itemAtPosition(1, 1)->widget(), dock.cells()[4]);
  EXPECT_EQ(dock.sizeSlider()->value(), 30);
  EXPECT_EQ(dock.sizeField()->text(), "30%");

  // Choosing a built-in logo: one usage event's worth of signals, and the
  // three selection keys.
  QSignalSpy enabled(&dock, &LogoDock::logoEnabled);
  QSignalSpy path(&dock, &LogoDock::logoPathChanged);
  QSignalSpy size(&dock, &LogoDock::logoSizeChanged);
  QSignalSpy location(&dock, &LogoDock::logolocationChanged);
  dock.onLogoSelectStatedChanged(QVariant(dock.cells()[1]->cellId()));
  const QString builtin = resources_ + "/default_logo_0.png";
  for (const char* key : {"logo/select_logo_path", "logo/batch_video_logo_path", "logo/batch_image_logo_path"})
    EXPECT_EQ(stored(key).toString(), builtin) << key;
  EXPECT_TRUE(stored("logo/default_logo_enabled").toBool());
  EXPECT_FALSE(dock.deleteButton()->isEnabled());
  ASSERT_EQ(enabled.count(), 1);
  EXPECT_TRUE(enabled.at(0).at(0).toBool());
  EXPECT_EQ(size.count(), 1);
  EXPECT_EQ(location.count(), 1);

  // Adding through the file dialog.
  const QString added = dir_.filePath("added.jpg");
  ASSERT_TRUE(picture(added));
  chooseFile(added);
  QTest::mouseClick(dock.addButton(), Qt::LeftButton);
  EXPECT_EQ(captions(dock), (QStringList{"None", "style 1", "style 2", "style 3", "style 4", "style 5"}));
  EXPECT_EQ(dock.selectedCell()->imagePath(), added);
  EXPECT_TRUE(dock.selectedCell()->isRemovable());
  EXPECT_EQ(stored("logo/select_logo_path").toString(), added);
  EXPECT_EQ(stored("logo/batch_image_logo_path").toString(), added);
  EXPECT_EQ(stored("logo/logo_paths").toString(), user_ + ";" + added);
  EXPECT_EQ(path.count(), 1);

  // A path with ";" is refused with a message; the setting keeps its form.
  const QString odd = dir_.filePath("a;b.png");
  ASSERT_TRUE(picture(odd));
  chooseFile(odd);
  bool warned = false;
  answerNextModal(
      [&](QWidget* modal) {
        auto* box = static_cast<QMessageBox*>(modal);
        warned = box->text().contains(odd);
        box->accept();
      },
      "QMessageBox");
  QTest::mouseClick(dock.addButton(), Qt::LeftButton);
  EXPECT_TRUE(warned);
  EXPECT_EQ(dock.cells().size(), 6);
  EXPECT_EQ(stored("logo/logo_paths").toString(), user_ + ";" + added);
  EXPECT_EQ(stored("logo/select_logo_path").toString(), added);
  // Cancelling changes nothing.
  answerNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }, "QFileDialog");
  QTest::mouseClick(dock.addButton(), Qt::LeftButton);
  EXPECT_EQ(dock.cells().size(), 6);

  // Deleting the first user logo renumbers the cells after it and selects
  // "None".
  dock.onLogoSelectStatedChanged(QVariant(dock.cells()[4]->cellId()));
  enabled.clear();
  QTest::mouseClick(dock.deleteButton(), Qt::LeftButton);
  EXPECT_EQ(captions(dock), (QStringList{"None", "style 1", "style 2", "style 3", "style 4"}));
  EXPECT_EQ(dock.cells()[4]->imagePath(), added);
  EXPECT_EQ(dock.selectedCell(), dock.cells()[0]);
  EXPECT_EQ(stored("logo/logo_paths").toString(), added);
  EXPECT_EQ(stored("logo/select_logo_path").toString(), "");
  EXPECT_FALSE(stored("logo/default_logo_enabled").toBool());
  ASSERT_EQ(enabled.count(), 1);
  EXPECT_FALSE(enabled.at(0).at(0).toBool());
  EXPECT_FALSE(dock.deleteButton()->isEnabled());

  // Size and location.
  size.clear();
  dock.sizeSlider()->setValue(1);
  EXPECT_EQ(dock.sizeField()->text(), "1%");
  EXPECT_FLOAT_EQ(stored("logo/default_logo_size").toFloat(), 0.01f);
  EXPECT_EQ(size.count(), 1);
  dock.sizeSlider()->setValue(0);
  EXPECT_EQ(dock.sizeSlider()->value(), 1);
  location.clear();
  dock.locationBox()->setCurrentIndex(2);
  EXPECT_EQ(stored("logo/default_logo_location").toInt(), 2);
  EXPECT_EQ(location.count(), 1);
}

// A logo is previewed as every photo road reads a picture: a JPEG cut short
// (which Qt's reader would draw with grey where its data is missing) shows
// no picture in its cell, the whole JPEG it was cut from does, scaled to the
// cell.
TEST_F(LogoDockTest, ALogoThatDoesNotDecodeWholeShowsNoPicture) {
  QImage picture(640, 480, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  const QString whole = dir_.filePath("whole.jpg"), cut = dir_.filePath("cut.jpg");
  ASSERT_TRUE(picture.save(whole, "JPG"));
  {
    QFile in(whole), out(cut);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    const QByteArray bytes = in.readAll();
    ASSERT_EQ(out.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
  }
  ASSERT_FALSE(QImage(cut).isNull()) << "Qt's reader draws the cut picture";
  LogoCell wholeCell(whole, "whole"), cutCell(cut, "cut");
  EXPECT_FALSE(wholeCell.thumbnail()->image().isNull());
  EXPECT_LE(wholeCell.thumbnail()->image().width(), 62);
  EXPECT_TRUE(cutCell.thumbnail()->image().isNull());
  QString why;
  EXPECT_TRUE(util::readLogoPicture(cut, 0, &why).isNull());
  EXPECT_TRUE(why.startsWith(cut + ": ")) << why.toStdString();
}

TEST_F(LogoDockTest, UpdateShowsTheDockForPanoramasAndEnablesTheControls) {
  testing::FootageFolder folder;
  const QString pano =
      folder.make({"pano.mp4", 640, 320, testing::cameraKeys("Corvana Heron2", testing::offsetWithLens(3))});
  const QString plain = folder.make({"plain.mp4", 320, 240, {}});
  LogoDock dock;  // the user logo is selected
  dock.show();
  testing::preview(pano, 0);
  dock.updateForFile(true, pano);
  EXPECT_TRUE(dock.isVisible());
  EXPECT_TRUE(dock.sizeSlider()->isEnabled());
  EXPECT_TRUE(stored("logo/default_logo_enabled").toBool());
  testing::preview(plain, 0);
  dock.updateForFile(true, plain);
  EXPECT_FALSE(dock.isVisible());
  EXPECT_FALSE(stored("logo/default_logo_enabled").toBool());
  dock.updateForFile(false, pano);
  EXPECT_FALSE(dock.isVisible());
  EXPECT_FALSE(dock.locationBox()->isEnabled());
}

}  // namespace
}  // namespace atelier
