// The file facts: the size, duration, exposure and f-number texts, and the
// rows of a camera video (checked against ffprobe) and of photos whose Exif
// the exiv2 program wrote.
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <cmath>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "dock_fixtures.h"
#include "docks/file_info_dock.h"

namespace atelier {
namespace {

TEST(FileInfoTexts, SizesDurationsExposuresAndFNumbers) {
  const struct {
    int64_t bytes;
    const char* text;
  } sizes[] = {{500, "0.49KB"},          {1048575, "1024.00KB"},  {1048576, "1.00MB"},
               {1610612736, "1.50GB"}, {1073741824, "1024.00MB"}, {1073741825, "1024.00MB"}};
  for (const auto& c : sizes) EXPECT_EQ(FileInfoDock::sizeText(c.bytes), c.text) << c.bytes;

  const struct {
    int64_t ms;
    const char* text;
  } durations[] = {{(59 * 60 + 59) * 1000, "59:59"}, {(3600 + 5) * 1000, "01:00:05"}, {1500, "00:01"}};
  for (const auto& c : durations) EXPECT_EQ(FileInfoDock::durationText(c.ms), c.text) << c.ms;

  const struct {
    const char* exif;
    const char* exposure;
    const char* fnumber;
  } rationals[] = {
      {"1/250", "1/250", "0.0"}, {"10/1200", "1/120", "0.0"}, {"2/1", "2.0 s", "2.0"},  {"1/1", "1.0 s", "1.0"},
      {"28/10", "2.8 s", "2.8"}, {"0/1", "", "0.0"},          {"1/0", "", ""},          {"0/0", "", ""},
      {"", "", ""},              {"abc", "", ""},             {"25", "", ""},           {"1/x", "", ""},
  };
  for (const auto& c : rationals) {
    EXPECT_EQ(FileInfoDock::exposureText(c.exif), c.exposure) << c.exif;
    EXPECT_EQ(FileInfoDock::fNumberText(c.exif), c.fnumber) << c.exif;
  }
}

// The rows as (label, value) texts; the file name box gives its text.
std::vector<std::pair<QString, QString>> rowsOf(const FileInfoDock& dock) {
  std::vector<std::pair<QString, QString>> out;
  QFormLayout* form = dock.form();
  for (int r = 0; r < form->rowCount(); ++r) {
    auto* label = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget());
    QWidget* field = form->itemAt(r, QFormLayout::FieldRole)->widget();
    QString value;
    if (auto* l = qobject_cast<QLabel*>(field)) value = l->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(field)) value = box->toPlainText();
    out.emplace_back(label ? label->text() : QString(), value);
  }
  return out;
}

QString valueOf(const std::vector<std::pair<QString, QString>>& rows, const QString& label) {
  for (const auto& r : rows)
    if (r.first == label) return r.second;
  return QStringLiteral("<none>");
}

class FileInfo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { folder_ = new testing::FootageFolder(); }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void TearDown() override { testing::resetPreview(); }
  static testing::FootageFolder* folder_;
};
testing::FootageFolder* FileInfo::folder_ = nullptr;

TEST_F(FileInfo, VideoRowsFollowTheFileAndItsCameraKeys) {
  const QString path = folder_->make({"VID_20260101_120000_00_001.mp4", 640, 320,
                                      testing::cameraKeys("Corvana Heron2", testing::offsetWithLens(3)), true, 45});
  testing::preview(path, 0);
  FileInfoTabPage page;
  EXPECT_EQ(page.objectName(), "FileInfoTabPage");
  auto* scroll = page.findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->widget()->objectName(), "DocksContainer");
  EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  page.show();
  page.updateForFile(false, path);  // the flag is not used
  page.updateForFile(true, path);   // rebuilt, not appended
  const auto rows = rowsOf(*page.dock());
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_TRUE(page.dock()->isVisible());

  bool ok = false;
  const std::string probed = testing::runTool({"ffprobe", "-v", "error", "-show_entries", "format=bit_rate:stream=r_frame_rate",
                                               "-select_streams", "v:0", "-of", "default=nw=1:nk=1", path.toStdString()},
                                              ok);
  ASSERT_TRUE(ok);
  const QStringList answer = QString::fromStdString(probed).split('\n');
  ASSERT_EQ(answer.size(), 2);
  const QStringList rate = answer[0].split('/');
  const double fps = rate[0].toDouble() / rate[1].toDouble();
  const double bitrate = answer[1].toDouble();

  const QFileInfo info(path);
  const std::vector<std::pair<QString, QString>> expected = {
      {"File Name:", info.fileName()},
      {"File Type:", "Normal Video"},
      {"Firmware:", "v1.2.3"},
      {"Camera Type:", "Corvana Heron X"},
      {"S.N.:", "CVS0000001"},
      {"Creation:", info.lastModified().toString("yyyy-MM-dd")},
      {"File Size:", FileInfoDock::sizeText(info.size())},
      {"", ""},
      {"Resolution:", "640x320"},
      {"Frame Rate:", QString::number(fps, 'g', 6) + "fps"},
      {"Bitrate:", QString::asprintf("%.2fMbps", bitrate / 1048576.0)},
      {"Duration:", "00:01"},
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(FileInfo, PhotoRowsComeFromTheExifAndBadRationalsAreDropped) {
  const QString plain = folder_->make({"plain.jpg", 320, 160, {}, false, 1,
                                       {"set Exif.Photo.ISOSpeedRatings Short 200",
                                        "set Exif.Photo.ExposureTime Rational 1/250",
                                        "set Exif.Photo.FNumber Rational 28/10"}});
  const QString slow = folder_->make({"slow.jpg", 320, 160, {}, false, 1,
                                      {"set Exif.Image.ISOSpeedRatings Short 100",
                                       "set Exif.Image.ExposureTime Rational 2/1",
                                       "set Exif.Photo.FNumber Rational 28/0"}});
  const QString zero = folder_->make({"zero.jpg", 320, 160, {}, false, 1, {"set Exif.Photo.ExposureTime Rational 0/1"}});
  FileInfoDock dock;
  dock.show();
  struct Case {
    QString path;
    const char* iso;
    const char* exposure;
    const char* fnumber;
  };
  for (const Case& c : {Case{plain, "200", "1/250", "2.8"}, Case{slow, "100", "2.0 s", "<none>"},
                        Case{zero, "<none>", "<none>", "<none>"}}) {
    SCOPED_TRACE(c.path.toStdString());
    testing::preview(c.path, 3);
    dock.updateForFile(true, c.path);
    const auto rows = rowsOf(dock);
    EXPECT_EQ(valueOf(rows, "ISO:"), c.iso);
    EXPECT_EQ(valueOf(rows, "Exposure Time:"), c.exposure);
    EXPECT_EQ(valueOf(rows, "FNumber:"), c.fnumber);
    EXPECT_EQ(valueOf(rows, "File Type:"), "Normal Photo");
    EXPECT_EQ(valueOf(rows, "Camera Type:"), "Unknown");
    EXPECT_EQ(valueOf(rows, "Frame Rate:"), "<none>");
  }
  // A path that does not exist: hidden and empty.
  dock.updateForFile(true, folder_->path("gone.jpg"));
  EXPECT_FALSE(dock.isVisible());
  EXPECT_EQ(dock.form()->rowCount(), 0);
}

}  // namespace
}  // namespace atelier
