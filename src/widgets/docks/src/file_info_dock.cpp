/*
 * Fills a form with label and value rows describing one file: name, size, date, camera data and a
 * few values that depend on whether it is a video or a photo. A path enters through the tab page,
 * which keeps the dock in a scrolling column and passes updates on to it. The dock drops its old
 * rows, checks with the shared dock helpers whether the file qualifies, then either hides or
 * builds the rows again from the metadata. Small static functions turn raw numbers and EXIF
 * fractions into text, and an empty EXIF result leaves its row out.
 */
#include "docks/file_info_dock.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <QTime>
#include <QVBoxLayout>
#include <cmath>
#include <string>
#include <vector>

#include "Base/CorvanaCamera.h"
#include "docks/dock_support.h"
#include "docks/dock_tables.h"
#include "meta_data/corva_metadata.h"
#include "models/source_group.h"
#include "utilities/helpers.h"
#include "utilities/image_metadata.h"

namespace atelier {
namespace {

// "%1x%2", built once and shared by every dock.
const QString& resolutionFormat() {
  static const QString format = QStringLiteral("%1x%2");
  return format;
}

// Two integers joined by one character ("10/1200"); false for anything else.
bool readRational(const QString& text, qint64& numerator, qint64& denominator) {
  // Scans the leading digits, accepting a minus sign in first place, and takes whatever character
  // follows as the separator. For "10/1200" the scan stops at 2, which gives "10" and "1200".
  const QString t = text.trimmed();
  int i = 0;
  while (i < t.size() && (t[i].isDigit() || (i == 0 && t[i] == '-'))) ++i;
  // Rejects text without a leading number or without anything after the separator. Both "5" and
  // "5/" end here with the outputs untouched.
  if (i == 0 || i >= t.size() - 1) return false;
  bool ok1 = false;
  bool ok2 = false;
  numerator = t.left(i).toLongLong(&ok1);
  denominator = t.mid(i + 1).toLongLong(&ok2);
  return ok1 && ok2;
}

}  // namespace

FileInfoDock::FileInfoDock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FileInfoDock"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 18, 16, 16);
  form_ = new QFormLayout;
  form_->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
  form_->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
  form_->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  form_->setHorizontalSpacing(10);
  form_->setVerticalSpacing(5);
  outer->addLayout(form_);
  outer->addStretch(1);
}

// Scales to units of 1024 * 1024 bytes and picks the suffix from that value: 1572864 bytes give
// "1.50MB" and 512000 give "500.00KB". The GB test is strict, so exactly 1024 MB still reads
// "1024.00MB".
QString FileInfoDock::sizeText(int64_t bytes) {
  const float mb = static_cast<float>(static_cast<double>(bytes) * std::ldexp(1.0, -10) * std::ldexp(1.0, -10));
  if (mb > 1024.0f) return QString::asprintf("%.2fGB", mb / 1024.0f);
  if (mb < 1.0f) return QString::asprintf("%.2fKB", mb * 1024.0f);
  return QString::asprintf("%.2fMB", mb);
}

// Adds the duration to midnight so that QTime can format it. 83000 ms reads "01:23"; once the hour
// is not zero it is printed too, so 3723000 ms reads "01:02:03".
QString FileInfoDock::durationText(int64_t ms) {
  const QTime time = QTime(0, 0, 0, 0).addMSecs(static_cast<int>(ms));
  if (time.hour() == 0) return time.toString(QStringLiteral("mm:ss"));
  return time.toString(Qt::TextDate);
}

// Below one second the fraction is reduced to "1/x" by integer division, so "10/1200" becomes
// "1/120". From one second on it is a decimal, so "5/2" becomes "2.5 s". Unreadable, zero or
// negative parts give an empty string, which makes updateForFile skip the row.
QString FileInfoDock::exposureText(const QString& exif) {
  qint64 n = 0;
  qint64 d = 0;
  if (!readRational(exif, n, d) || n <= 0 || d <= 0) return QString();
  if (n < d) return QStringLiteral("1/") + QString::number(d / n);
  return QString::asprintf("%.1f s", static_cast<double>(n) / static_cast<double>(d));
}

// "28/10" becomes "2.8". A zero denominator is refused before the division.
QString FileInfoDock::fNumberText(const QString& exif) {
  qint64 n = 0;
  qint64 d = 0;
  if (!readRational(exif, n, d) || d == 0) return QString();
  return QString::asprintf("%.1f", static_cast<double>(static_cast<float>(n) / static_cast<float>(d)));
}

// The labels are created without a parent. Adding them to the form hands them to the widget that
// owns the layout, and removeRow deletes them later.
void FileInfoDock::addRow(const QString& label, const QString& value, bool topAligned) {
  auto* l = new QLabel(label);
  if (topAligned) l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  form_->addRow(l, new QLabel(value));
}

// Old rows go first, so a file that does not qualify leaves an empty hidden form and a new file
// never mixes with the previous one. The bool is ignored; the facts are always requested as
// enabled.
void FileInfoDock::updateForFile(bool, const QString& path) {
  while (form_->rowCount() > 0) form_->removeRow(0);
  const auto meta = docks::metadataOf(path);
  const docks::FootageFacts facts = docks::footageFacts(true, path);
  if (!docks::shown(docks::Shown::kFileInfo, facts) || !meta) {
    hide();
    return;
  }
  show();
  const QFileInfo info(path);

  // The file name in a borderless read-only box that wraps long names.
  auto* nameLabel = new QLabel(tr("File Name:"));
  nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* name = new QPlainTextEdit(info.fileName());
  name->setEnabled(false);
  name->setReadOnly(true);
  name->document()->setDocumentMargin(0);
  name->document()->adjustSize();
  name->document()->setDefaultStyleSheet(QStringLiteral("{text-align: center;}"));
  name->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  name->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  name->setContentsMargins(0, 0, 0, 0);
  name->setMaximumHeight(20);
  name->setStyleSheet(QStringLiteral("background: transparent;border: none;"));
  const QFontMetrics metrics(name->font());
  // A sample name sets the width counted as one line. If it measures 160 and the real name 200,
  // the ratio 1.25 rounds up to 2, and one spare line makes the minimum height 3 lines.
  const int reference = metrics.horizontalAdvance(QStringLiteral("VID_00000000_000000_00_"));
  const int width = metrics.horizontalAdvance(info.fileName());
  if (width > reference && reference > 0)
    name->setMinimumHeight((static_cast<int>(std::ceil(static_cast<double>(width) / reference)) + 1) *
                           metrics.lineSpacing());
  form_->addRow(nameLabel, name);

  if (const auto group = meta->GetSourceGroup()) addRow(tr("File Type:"), docks::footageTypeName(group->footageType()));
  const auto orUnknown = [this](const std::string& text) {
    return text.empty() ? tr("Unknown") : QString::fromStdString(text);
  };
  addRow(tr("Firmware:"), orUnknown(meta->GetFirmwareVersion()));
  QString camera = orUnknown(meta->GetCameraType());
  // The camera is recognised by the address of its description object, not by its text. An empty
  // type keeps "Unknown" even for that camera.
  if (!meta->GetCameraType().empty() && meta->GetCamera() == &orxrender::kHeron2Camera)
    camera = QStringLiteral("Corvana Heron X");
  addRow(tr("Camera Type:"), camera);
  addRow(tr("S.N.:"), orUnknown(meta->GetSerialNumber()));
  addRow(tr("Creation:"), info.fileTime(QFileDevice::FileModificationTime).toString(QStringLiteral("yyyy-MM-dd")));
  addRow(tr("File Size:"), sizeText(info.size()));
  // An empty row separates the general facts from the picture and video values.
  form_->addRow(new QLabel, new QLabel);
  const DisplaySize size = meta->GetDisplaySize();
  addRow(tr("Resolution:"), resolutionFormat().arg(size.width).arg(size.height));

  // Videos end inside this branch, so the EXIF lookup below is reached for other media only.
  if (meta->IsVideo()) {
    addRow(tr("Frame Rate:"), QString::number(meta->GetFrameRate(), 'g', 6) + QStringLiteral("fps"));
    const int64_t bitrate = util::Helpers::getFileBitrate(path);
    // The divisor is 1024 * 1024, so a bitrate of 104857600 is shown as "100.00Mbps".
    addRow(tr("Bitrate:"), QString::asprintf("%.2fMbps", static_cast<double>(bitrate) / 1048576.0));
    addRow(tr("Duration:"), durationText(meta->GetDurationMs()));
    return;
  }
  if (!meta->GetAsset()) return;
  // The keys stand in pairs, the Photo entry before its Image fallback. The lambda below takes the
  // index of a pair's first key (0, 2 or 4) and needs the values back in this same order, one per
  // key.
  const std::vector<std::string> keys = {"Exif.Photo.ISOSpeedRatings", "Exif.Image.ISOSpeedRatings",
                                         "Exif.Photo.ExposureTime",    "Exif.Image.ExposureTime",
                                         "Exif.Photo.FNumber",         "Exif.Image.FNumber"};
  const std::vector<std::string> values = ImageMetadata().readExifValues(path.toStdString(), keys);
  const auto either = [&](size_t i) {
    return QString::fromStdString(values[i].empty() ? values[i + 1] : values[i]);
  };
  const QString iso = either(0);
  if (!iso.isEmpty()) addRow(QStringLiteral("ISO:"), iso);
  const QString exposure = exposureText(either(2));
  if (!exposure.isEmpty()) addRow(tr("Exposure Time:"), exposure);
  const QString fnumber = fNumberText(either(4));
  if (!fnumber.isEmpty()) addRow(QStringLiteral("FNumber:"), fnumber);
}

void FileInfoDock::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

FileInfoTabPage::FileInfoTabPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FileInfoTabPage"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  QScrollArea* scroll = nullptr;
  // The call also hands back the scroll area through the pointer, which is used on the next line.
  QVBoxLayout* column = docks::layOutDocksColumn(this, &scroll);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  dock_ = new FileInfoDock(this);
  column->addWidget(dock_);
  column->addStretch(1);
}

void FileInfoTabPage::updateForFile(bool enabled, const QString& path) { dock_->updateForFile(enabled, path); }

void FileInfoTabPage::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

}  // namespace atelier
