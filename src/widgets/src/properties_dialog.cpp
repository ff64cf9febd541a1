// The file properties dialog: its form in code, then the facts of the file.
#include "widgets/properties_dialog.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "Base/CorvanaCamera.h"
#include "Source/AssetInfo.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "utilities/helpers.h"

namespace atelier {
namespace {

// Free functions have no class context for translation, so the lookup names "propertiesDialog"
// itself; label and orUnknown get their texts through it.
QString tr(const char* text) { return QCoreApplication::translate("propertiesDialog", text); }

// The text passes through tr at run time, so callers hand over the English literal, which is also
// the lookup key. The parent owns the label.
QLabel* label(QWidget* parent, const char* name, const char* text) {
  auto* l = new QLabel(tr(text), parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

// Read-only rather than disabled: the value cannot be edited, but it can still be selected and
// copied.
QLineEdit* field(QWidget* parent, const char* name, const QString& text = {}) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  return edit;
}

QString resolutionText(int width, int height) { return QStringLiteral("%1x%2").arg(width).arg(height); }

// Only an empty string becomes the translated "Unknown"; a text of blanks is shown as it is.
QString orUnknown(const std::string& text) { return text.empty() ? tr("Unknown") : QString::fromStdString(text); }

}  // namespace

// The order matters: buildForm creates the fields, fill writes the values, and only then can the
// loop below measure the texts. The fixed height of 230 replaces the 173 that buildForm asks for.
PropertiesDialog::PropertiesDialog(const QString& file_path, QWidget* parent) : QDialog(parent) {
  buildForm();
  Qt::WindowFlags flags = windowFlags();
  // Qt::Dialog contains the Qt::Window bit, so clearing it removes both; the next line has to put
  // Qt::Window back, or the dialog would lose its window type.
  flags &= ~(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  flags |= Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  setWindowFlags(flags);
  setFixedHeight(230);
  setMinimumWidth(340);
  fill(file_path);
  // Each field is made as wide as its value (up to a limit, and the dialog
  // with them); a longer one shows from its start (setText leaves the cursor
  // at the end, which hid a camera name's or a date's beginning), and whole
  // in its tip.
  constexpr int kWidestField = 360;
  // The search is recursive, which it must be: the fields are children of the inner container, not
  // of the dialog itself.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    QStyleOptionFrame frame;
    frame.initFrom(edit);
    const QSize text(edit->fontMetrics().horizontalAdvance(edit->text()) + 8, edit->fontMetrics().height());
    // The style adds its own frame and margins to the text's size, so the result fits the style in
    // use instead of a guessed border.
    const int wanted = style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text, edit).width();
    // A value needing 120 pixels gets a minimum of 120, one needing 500 is held at 360.
    edit->setMinimumWidth(std::min(wanted, kWidestField));
    edit->setCursorPosition(0);
    edit->setToolTip(edit->text());
  }
  // The dialog only grows here: with a width of 374, a size hint of 520 widens it to 520 and a
  // hint of 300 changes nothing.
  resize(std::max(width(), sizeHint().width()), height());
}

// Must run before fill, which writes through the field pointers set here. Every widget gets a
// parent, so Qt deletes them with the dialog.
void PropertiesDialog::buildForm() {
  setObjectName(QStringLiteral("propertiesDialog"));
  resize(374, 173);
  setWindowTitle(tr("File Properties"));
  auto* column = new QVBoxLayout(this);
  column->setObjectName(QStringLiteral("verticalLayout_2"));
  column->setContentsMargins(0, 0, 0, 0);
  auto* container = new QWidget(this);
  container->setObjectName(QStringLiteral("widget"));
  auto* grid = new QGridLayout(container);
  grid->setObjectName(QStringLiteral("gridLayout"));
  file_name_ = field(container, "fileName");
  file_size_ = field(container, "fileSize");
  firmware_ = field(container, "firmware");
  resolution_ = field(container, "fileResolution");
  camera_model_ = field(container, "cameraModel");
  // The "0" stays visible for anything that is not a video and for a file without metadata, since
  // fill writes the frame rate and the bit rate only for videos.
  frame_rate_ = field(container, "frameRate", QStringLiteral("0"));
  serial_number_ = field(container, "serialNumber");
  bitrate_ = field(container, "bitrate", QStringLiteral("0"));
  creation_time_ = field(container, "creationTime");
  // Label and value pairs by grid cell; the name spans the whole row.
  struct Cell {
    int row;
    int column;
    const char* labelName;
    const char* labelText;
    QLineEdit* value;
  };
  // The table copies the field pointers, so it has to come after all the fields are created.
  const Cell cells[] = {
      {0, 0, "label", "File Name:", file_name_},        {1, 0, "label_2", "File Size:", file_size_},
      {1, 2, "label_10", "Firmware:", firmware_},       {2, 0, "label_5", "Resolution:", resolution_},
      {2, 2, "label_3", "Camera:", camera_model_},      {3, 0, "label_8", "Frame Rate:", frame_rate_},
      {3, 2, "label_4", "S.N.:", serial_number_},       {4, 0, "label_9", "Bitrate:", bitrate_},
      {4, 2, "label_7", "Creation:", creation_time_},
  };
  for (const Cell& cell : cells) {
    grid->addWidget(label(container, cell.labelName, cell.labelText), cell.row, cell.column);
    // Each value sits one column right of its label. The file name covers columns 1 to 3, which
    // the other rows use for a value, a second label and a second value.
    grid->addWidget(cell.value, cell.row, cell.column + 1, 1, cell.value == file_name_ ? 3 : 1);
  }
  column->addWidget(container);
  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("propertyBottomContainer"));
  bottom->setMaximumHeight(40);
  auto* row = new QHBoxLayout(bottom);
  row->setObjectName(QStringLiteral("horizontalLayout_11"));
  row->setContentsMargins(6, 0, 10, 0);
  row->addItem(new QSpacerItem(218, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  auto* ok = new QPushButton(tr("OK"), bottom);
  ok->setObjectName(QStringLiteral("propertiesOk"));
  row->addWidget(ok);
  column->addWidget(bottom);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Units are binary and chosen by the size in megabytes: 512 bytes give "0.50KB", 1048576 give
// "1.00MB". The upper test is strict, so exactly 1024 MB is still written as "1024.00MB".
QString PropertiesDialog::sizeText(int64_t bytes) {
  const float megabytes = static_cast<float>(bytes) * (1.0f / 1024.0f) * (1.0f / 1024.0f);
  if (megabytes > 1024.0f) return QString::asprintf("%.2fGB", static_cast<double>(megabytes / 1024.0f));
  if (megabytes < 1.0f) return QString::asprintf("%.2fKB", static_cast<double>(megabytes * 1024.0f));
  return QString::asprintf("%.2fMB", static_cast<double>(megabytes));
}

// Fills in two independent steps. A path that does not exist leaves name, size and time empty, yet
// the metadata is still asked for; without metadata the remaining fields keep what buildForm gave
// them.
void PropertiesDialog::fill(const QString& file_path) {
  const QFileInfo info(file_path);
  if (info.exists()) {
    file_name_->setText(info.fileName());
    file_size_->setText(sizeText(info.size()));
    // The value beside "Creation:" is the time of last modification, turned to local time.
    creation_time_->setText(info.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
  }
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(file_path, true);
  if (metadata == nullptr) return;
  const auto asset = metadata->GetAssetInfo();
  // A missing asset or a missing side counts as 0, so the resolution then reads "0x0".
  const int width = asset != nullptr ? asset->width.value_or(0) : 0;
  const int height = asset != nullptr ? asset->height.value_or(0) : 0;
  if (metadata->IsVideo()) {
    frame_rate_->setText(QString::number(metadata->GetFrameRate(), 'g', 6));
    // Decimal units here, unlike sizeText: 120000000 bits per second become "120.00Mbps".
    const double mbps = static_cast<double>(util::Helpers::getFileBitrate(file_path)) / 1000.0 / 1000.0;
    bitrate_->setText(QStringLiteral("%1Mbps").arg(QString::asprintf("%.2f", mbps)));
    resolution_->setText(resolutionText(width, height));
  } else if (metadata->IsDng() && width < height) {
    // A DNG stored upright is shown with its longer side first: 3000 by 6000 reads "6000x3000".
    resolution_->setText(resolutionText(height, width));
  } else {
    resolution_->setText(resolutionText(width, height));
  }
  const std::string cameraType = metadata->GetCameraType();
  // The empty type is tested first, so the comparison by camera address only decides the name of
  // footage that does state a camera type.
  if (cameraType.empty())
    camera_model_->setText(tr("Unknown"));
  else if (metadata->GetCamera() == &orxrender::kHeron2Camera)
    camera_model_->setText(QStringLiteral("Corvana Heron X"));
  else
    camera_model_->setText(QString::fromStdString(cameraType));
  serial_number_->setText(orUnknown(metadata->GetSerialNumber()));
  firmware_->setText(orUnknown(metadata->GetFirmwareVersion()));
}

}  // namespace atelier
