/*
 * Lets the user pick, add and remove logo images and set the logo's size and position. Each image
 * is a cell in a three-column grid, and a click travels from the cell's thumbnail through its
 * signal to the dock, which finds the cell by id. The dock writes choices straight to the shared
 * workspace settings and then emits signals for listeners. The first cell stands for no logo, and
 * much of the code relies on it staying first. When the current file changes, updateForFile
 * decides whether the dock is visible and whether its controls can be used.
 */
#include "docks/logo_dock.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <atomic>

#include "docks/dock_support.h"
#include "docks/dock_tables.h"
#include "models/analytics/event_tracker.h"
#include "models/source_group.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"
#include "widgets/circle_label.h"
#include "widgets/custom_message_box.h"
#include "widgets/small_controls.h"

namespace atelier {
namespace {

// Shared by all docks in the process, so no two cells get the same id even when several docks
// exist.
std::atomic<int> next_cell_id{0};

}  // namespace

// The id is attached to the thumbnail as data, and the dock compares the value arriving with
// selectdStateChanged against cellId() to find the cell. An empty path leaves the thumbnail
// without an image, as for the "None" cell.
LogoCell::LogoCell(const QString& imagePath, const QString& caption, QWidget* parent)
    : QWidget(parent), image_path_(imagePath), caption_(caption), cell_id_(next_cell_id++) {
  setStyleSheet(QStringLiteral("border: none;background: transparent;"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  thumbnail_ = new CircleLabel(31, this);
  thumbnail_->setData(QVariant(cell_id_));
  if (!imagePath.isEmpty()) thumbnail_->setImage(imagePath);
  caption_label_ = new QLabel(caption, this);
  caption_label_->setAlignment(Qt::AlignCenter);
  column->addWidget(thumbnail_);
  column->addWidget(caption_label_);
  setFixedSize(66, 90);
  connect(thumbnail_, &CircleLabel::selectdStateChanged, this, &LogoCell::selectdStateChanged);
}

void LogoCell::setCaption(const QString& caption) {
  caption_ = caption;
  caption_label_->setText(caption);
}

// The thumbnail holds the selected state; the cell keeps no copy that could get out of step.
void LogoCell::setSelected(bool selected) { thumbnail_->setSelected(selected); }
bool LogoCell::isSelected() const { return thumbnail_->isSelected(); }

LogoDock::LogoDock(QWidget* parent) : QWidget(parent) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  selected_path_ = settings.selectLogoPath();
  setObjectName(QStringLiteral("LogoDock"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 15, 0);
  box_ = new QGroupBox(tr("Logo Setting"));

  size_slider_ = new QSlider(Qt::Horizontal);
  size_slider_->setContentsMargins(0, 0, 8, 0);
  size_slider_->setRange(1, 100);
  size_slider_->setPageStep(1);
  size_slider_->setFixedHeight(32);
  // The setting is a fraction and the slider a whole percentage, so 0.5 becomes 50.
  // onLogoSizeChanged does the reverse.
  size_slider_->setValue(static_cast<int>(settings.defaultLogoSize() * 100));
  size_field_ = new QLineEdit;
  size_field_->setFixedSize(50, 24);
  size_field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  size_field_->setText(QStringLiteral("%1%").arg(size_slider_->value()));
  size_field_->setReadOnly(true);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->setContentsMargins(0, 0, 0, 0);
  sizeRow->addWidget(size_slider_);
  sizeRow->addWidget(size_field_);

  location_ = new ComboBox;
  // The position in this list is what gets saved: 0 bottom, 1 top, 2 left, 3 right. Reordering the
  // items would change the meaning of settings already stored.
  for (const char* text : {QT_TR_NOOP("bottom"), QT_TR_NOOP("top"), QT_TR_NOOP("left"), QT_TR_NOOP("right")})
    location_->addItem(tr(text));
  location_->setCurrentIndex(settings.defaultLogoLocation());
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->addRow(new QLabel(tr("Size")), sizeRow);
  form->addRow(new QLabel(tr("Location")), location_);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 14, 0, 0);
  add_ = new QPushButton(tr("Add Logo"));
  add_->setObjectName(QStringLiteral("changeLogoButton"));
  delete_ = new QPushButton(tr("Delete"));
  delete_->setObjectName(QStringLiteral("resetChangeButton"));
  for (QPushButton* b : {add_, delete_}) {
    b->setFixedSize(98, 32);
    b->setCursor(Qt::PointingHandCursor);
  }
  buttons->addWidget(add_);
  buttons->addStretch(1);
  buttons->addWidget(delete_);

  hint_ = new QLabel(tr("Suggestion: use 500x500 with PNG format is better"));
  hint_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.35);"));
  hint_->setContentsMargins(0, 16, 0, 16);
  hint_->setWordWrap(true);

  grid_ = new QGridLayout;
  grid_->setContentsMargins(0, 16, 0, 0);
  user_paths_ = settings.logoPaths();
  builtin_paths_ = util::PathResolver::getDefaultLogoPaths();
  // The "None" cell must be added before the others. cells_.first() is later used to test for "no
  // logo" and as the fallback after a deletion.
  selected_ = addCell(QString(), false);
  selected_->setCaption(tr("None"));
  LogoCell* match = nullptr;
  for (const QString& path : builtin_paths_) {
    // A path whose file is gone gets no cell, so captions are numbered by the cells that exist and
    // not by the stored list.
    if (!QFileInfo(path).isFile()) continue;
    LogoCell* cell = addCell(path, false);
    if (path == selected_path_) match = cell;
  }
  for (const QString& path : user_paths_) {
    if (!QFileInfo(path).isFile()) continue;
    LogoCell* cell = addCell(path, true);
    if (path == selected_path_) match = cell;
  }
  // Without a match the "None" cell stays selected. If a path occurs in both lists, the user's
  // cell wins because that loop runs last.
  if (match) selected_ = match;
  placeCells();
  delete_->setEnabled(selected_->isRemovable());
  selected_->setSelected(true);

  auto* inner = new QVBoxLayout;
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addLayout(grid_);
  inner->addLayout(form);
  inner->addLayout(buttons);
  inner->addWidget(hint_);
  box_->setLayout(inner);
  outer->addWidget(box_);

  // Slider and combo box are connected after their stored values are set, so building the dock
  // does not write those values back or emit change signals.
  connect(location_, qOverload<int>(&QComboBox::currentIndexChanged), this, &LogoDock::onLogoLocationChanged);
  connect(size_slider_, &QSlider::valueChanged, this, &LogoDock::onLogoSizeChanged);
  connect(add_, &QPushButton::clicked, this, &LogoDock::onAddLogoClicked);
  connect(delete_, &QPushButton::clicked, this, &LogoDock::onDeleteLogoClicked);
}

// A cell captioned "style N" (N = the cells before it), appended.
LogoCell* LogoDock::addCell(const QString& path, bool removable) {
  auto* cell = new LogoCell(path, tr("style %1").arg(cells_.size()), this);
  cell->setRemovable(removable);
  connect(cell, &LogoCell::selectdStateChanged, this, &LogoDock::onLogoSelectStatedChanged);
  cells_.append(cell);
  return cell;
}

// Takes the cells out of the layout before placing them again, so none is held twice. Three go in
// a row: index 4 lands in row 1, column 1.
void LogoDock::placeCells() {
  for (LogoCell* cell : cells_) grid_->removeWidget(cell);
  for (int i = 0; i < cells_.size(); ++i) grid_->addWidget(cells_[i], i / 3, i % 3);
}

// Saves both members as they stand, so callers must update selected_path_ and user_paths_ first.
void LogoDock::storeSelection() {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  settings.setSelectLogoPath(selected_path_);
  settings.setLogoPaths(user_paths_);
}

void LogoDock::onLogoSelectStatedChanged(QVariant data) {
  // The old cell is cleared before the new one is set. Clicking the cell that is already selected
  // therefore still ends with it selected.
  if (selected_) selected_->setSelected(false);
  for (LogoCell* cell : cells_) {
    if (cell->cellId() == data.toInt()) {
      cell->setSelected(true);
      selected_ = cell;
    }
  }
  const bool enable = selected_ != cells_.first();
  selected_path_ = selected_->imagePath();
  // The path is saved before the signals go out, so a directly connected slot that reads the
  // settings sees the new choice. The list of user logos has not changed and is not written.
  WorkspaceSettings::instance().setSelectLogoPath(selected_path_);
  delete_->setEnabled(selected_->isRemovable());
  auto properties = makeEventProperties();
  properties->addProperty("status", enable);
  EventTracker::instance().trackWithPropertiesAndData(properties, AnalyticsSession::instance().currentFileProperties(),
                                                      47);
  setLogoControlsEnabled(enable);
  emit logoEnabled(enable);
  emit logolocationChanged();
  emit logoSizeChanged();
}

void LogoDock::onAddLogoClicked() {
  const QString path = QFileDialog::getOpenFileName(
      this, tr("Select Logo Image"), QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0),
      tr("Images (*.png *.jpg)"), nullptr, QFileDialog::DontResolveSymlinks | QFileDialog::DontUseCustomDirectoryIcons);
  // A cancelled dialog returns an empty path and changes nothing.
  if (path.isEmpty()) return;
  // The user logos are stored joined by ";", so such a path would come back
  // as two.
  if (path.contains(QLatin1Char(';'))) {
    CustomMessageBox::warning(this, tr("The logo's path must not contain \";\": %1").arg(path));
    return;
  }
  for (LogoCell* cell : cells_) cell->setSelected(false);
  LogoCell* cell = addCell(path, true);
  placeCells();
  cell->setSelected(true);
  selected_ = cell;
  selected_path_ = path;
  // The path must be in the list before storeSelection writes it.
  user_paths_.append(path);
  storeSelection();
  setLogoControlsEnabled(true);
  emit logoEnabled(true);
  emit logoPathChanged();
}

void LogoDock::onDeleteLogoClicked() {
  // The "None" cell and the built-in logos are not removable, so just the user's own logos get
  // past this check.
  if (!selected_ || !selected_->isRemovable()) return;
  LogoCell* removed = selected_;
  // The cell leaves the list and the grid before it is deleted, so the loops below never touch a
  // dead pointer. The slot is run by the delete button, not by the cell's own signal, so the cell
  // can be deleted at once.
  cells_.removeOne(removed);
  for (LogoCell* cell : cells_) grid_->removeWidget(cell);
  grid_->removeWidget(removed);
  delete removed;
  // The list is rebuilt from the cells that remain while captions close the gap: after "style 3"
  // is removed, the former "style 4" takes its name. Cell 0 keeps "None".
  user_paths_.clear();
  for (int i = 0; i < cells_.size(); ++i) {
    if (i > 0) cells_[i]->setCaption(tr("style %1").arg(i));
    grid_->addWidget(cells_[i], i / 3, i % 3);
    if (cells_[i]->isRemovable()) user_paths_.append(cells_[i]->imagePath());
  }
  // selected_ still points at the deleted cell here and has to be replaced before anything uses
  // it. The selection falls back to "None", whose path is empty.
  selected_ = cells_.first();
  selected_path_.clear();
  storeSelection();
  setLogoControlsEnabled(false);
  emit logoEnabled(false);
  selected_->setSelected(true);
  delete_->setEnabled(false);
}

void LogoDock::onLogoSizeChanged(int value) {
  size_field_->setText(QStringLiteral("%1%").arg(value, 0, 10));
  // 25 on the slider is stored as 0.25.
  WorkspaceSettings::instance().setDefaultLogoSize(static_cast<float>(value / 100.0));
  emit logoSizeChanged();
}

void LogoDock::onLogoLocationChanged(int value) {
  WorkspaceSettings::instance().setDefaultLogoLocation(value);
  emit logolocationChanged();
}

// Besides switching the widgets, this saves the flag as the default. Calls made on a mere change
// of file therefore alter the settings too.
void LogoDock::setLogoControlsEnabled(bool enable) {
  location_->setEnabled(enable);
  size_slider_->setEnabled(enable);
  size_field_->setEnabled(enable);
  WorkspaceSettings::instance().setDefaultLogoEnabled(enable);
}

void LogoDock::updateForFile(bool enabled, const QString& path) {
  if (!enabled) {
    hide();
    setLogoControlsEnabled(false);
    return;
  }
  const docks::FootageFacts f = docks::footageFacts(enabled, path);
  // Visibility and usable controls are decided separately: the dock can be shown while its
  // controls are disabled by the checks below.
  setVisible(docks::shown(docks::Shown::kLogo, f));
  if (path.isEmpty()) {
    setLogoControlsEnabled(false);
  } else if (f.hasMetadata && f.hasCameraType && !f.raw && f.mediaCode == 1) {
    setLogoControlsEnabled(true);
  } else if (f.isFile) {
    setLogoControlsEnabled(false);
  } else {
    // A photo group: its first file decides.
    bool enable = false;
    // A missing or empty group leaves the controls off.
    if (const auto group = docks::sourceGroupOf(path); group && !group->paths().isEmpty()) {
      const docks::FootageFacts first = docks::footageFacts(true, group->paths().first());
      enable = first.hasMetadata && first.mediaCode == 1 && !first.raw;
    }
    setLogoControlsEnabled(enable);
  }
  // This comes last because it overrides the result above: with "None" selected there is nothing
  // to size or place, whatever the file allows.
  if (selected_ == cells_.first()) setLogoControlsEnabled(false);
}

void LogoDock::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

}  // namespace atelier
