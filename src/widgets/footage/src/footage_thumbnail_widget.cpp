/*
 * Builds and paints the footage tiles: a picture with badge, favourite mark and entry button, a
 * caption of up to two lines and, for videos, a duration. The constructor creates the parts and
 * wires the menu actions; later setters change one piece of state and refresh what shows it. The
 * caption depends on the width of the name box, so a resize sends the name through showName() and
 * captionOf() again. The context menu is refilled from the container's current selection whenever
 * it opens. Hover, selection and preview flags steer the frame colour and the double click.
 */
#include "widgets/footage/footage_thumbnail_widget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "widgets/footage/farsight_entry_manager.h"
#include "widgets/footage/footage_thumbnail_container.h"
#include "widgets/reveal_in_file_manager.h"

namespace atelier {

namespace {

constexpr const char* kPlaceholder = ":/panels/footage_thumbnail_placeholder";
// Multiplied by kScale and rounded, this gives the 110 by 110 pixels to which the placeholder
// picture is stretched.
const QSize kBaseSize(55, 55);
constexpr double kScale = 2.0;

// Outlines the widget with a line one pixel wide. Selection wins over hover, so a selected tile
// stays yellow under the mouse. It opens its own painter on the widget, so it has to be called
// from a paint event while no other painter is active there.
void drawFrame(QWidget* widget, bool selected, bool hovered) {
  QPainter painter(widget);
  painter.setRenderHints(QPainter::SmoothPixmapTransform);
  painter.setBrush(QColor(0, 0, 0, 0));
  const int w = widget->width();
  const int h = widget->height();
  const QPoint frame[4] = {QPoint(1, 1), QPoint(w - 1, 1), QPoint(w - 1, h - 1), QPoint(1, h - 1)};
  const QColor colour = selected ? QColor(255, 210, 0) : hovered ? QColor(110, 110, 110) : QColor(70, 70, 70);
  painter.setPen(QPen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter.drawPolygon(frame, 4);
  // A QWidget subclass with its own paintEvent has to draw PE_Widget itself for a style sheet
  // background or border to show.
  QStyleOption option;
  option.initFrom(widget);
  widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

// The pieces of a name a line may end after: words with their space, and
// the parts of a camera's file name after each "_" or "-".
QStringList namePieces(const QString& name) {
  // "GX_01 a.mp4" gives "GX_", "01 " and "a.mp4". The separator stays at the end of its piece, so
  // the pieces joined together are the name again; captionOf() relies on that.
  QStringList pieces;
  QString piece;
  for (const QChar c : name) {
    piece += c;
    if (c == ' ' || c == '_' || c == '-') {
      pieces << piece;
      piece.clear();
    }
  }
  // A name that ends in a separator has already stored its last piece, so no empty one is added.
  if (!piece.isEmpty()) pieces << piece;
  return pieces;
}

// The caption of a file name: the name elided in its middle to 190 pixels,
// in at most two lines of the given width that break between pieces of the
// name, never inside a word. When the elided name does not go into two such
// lines, the first line keeps the pieces that fit and the second the rest of
// the whole name elided in its middle (one ellipsis); a first piece wider
// than a line makes the whole name one line elided in its middle.
QString captionOf(const QString& name, const QFontMetrics& metrics, int width) {
  // Trimmed before measuring, so the space that ends a piece does not push a word that fits on to
  // the next line.
  const auto fits = [&](const QString& line) { return metrics.horizontalAdvance(line.trimmed()) <= width; };
  const auto wrap = [&](const QString& text) {
    QStringList lines;
    QString line;
    for (const QString& piece : namePieces(text)) {
      // A piece wider than the width still gets a line, alone if it starts one; the fits check on
      // the finished lines then rejects the result.
      if (!line.isEmpty() && !fits(line + piece)) {
        lines << line;
        line.clear();
      }
      line += piece;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
  };
  const QString elided = metrics.elidedText(name, Qt::ElideMiddle, 190);
  QStringList lines = wrap(elided);
  if (lines.size() <= 2 && std::all_of(lines.begin(), lines.end(), fits)) {
    for (QString& line : lines) line = line.trimmed();
    return lines.join('\n');
  }
  // Still untrimmed, because its length serves as an offset into name. If the ellipsis already
  // fell in this line, the line is no prefix of name and the whole name goes on one line.
  const QString first = lines.value(0);
  if (!fits(first) || !name.startsWith(first)) return metrics.elidedText(name, Qt::ElideMiddle, width);
  return first.trimmed() + '\n' + metrics.elidedText(name.mid(first.size()).trimmed(), Qt::ElideMiddle, width);
}

}  // namespace

// ---- the picture

FootageThumbnail::FootageThumbnail(const QString& path, const FootageThumbnailStyle& style, QWidget* parent)
    : QWidget(parent),
      size_(qRound(kBaseSize.width() * kScale), qRound(kBaseSize.height() * kScale)),
      image_(QImage(kPlaceholder).scaled(size_, Qt::IgnoreAspectRatio, Qt::FastTransformation)) {
  favouriteLabel_ = new QLabel(this);
  favouriteLabel_->setFixedSize(16, 16);
  favouriteLabel_->setScaledContents(true);
  // The setters write to the labels, so a label has to exist before its setter is called.
  setFavourite(style.favourite);
  badgeLabel_ = new QLabel(this);
  badgeLabel_->setMaximumSize(20, 20);
  badgeLabel_->setScaledContents(true);
  setBadge(style.badgeCode);

  auto* topRow = new QHBoxLayout;
  topRow->addWidget(badgeLabel_, 0, Qt::AlignLeft);
  topRow->addStretch();
  topRow->addWidget(favouriteLabel_, 0, Qt::AlignRight);

  // The entry is registered before its widget is asked for. Stills and unsupported paths get no
  // button, hence the check below.
  if (style.video && supportsScenepick(path)) {
    FarsightEntryManager::instance().addEntry(path);
    entryButton_ = FarsightEntryManager::instance().entryWidget(path, 0);
  }
  auto* bottomRow = new QHBoxLayout;
  bottomRow->setSpacing(0);
  if (entryButton_) bottomRow->addWidget(entryButton_, 0, Qt::AlignLeft | Qt::AlignBottom);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addLayout(topRow);
  layout->addStretch();
  // Adding the row to the widget's own layout also makes the entry button a child of this widget.
  layout->addLayout(bottomRow);
}

// Codes 1 and 6 share one icon. A code without a case, such as 0 or 5, gives an empty string,
// which setBadge() takes as no icon.
QString FootageThumbnail::badgeIcon(int badgeCode) {
  switch (badgeCode) {
    case 1:
    case 6:
      return ":/panels/hdr_footage";
    case 2:
      return ":/panels/burst_footage";
    case 3:
      return ":/panels/interval_footage";
    case 4:
      return ":/panels/duskmode_footage";
    case 7:
      return ":/panels/timelapse_footage";
    case 8:
      return ":/panels/static_timelapse_footage";
    case 9:
      return ":/panels/pacewarp_footage";
    case 10:
      return ":/panels/slow_motion_footage";
    case 11:
      return ":/panels/vr180_footage";
    case 12:
      return ":/panels/bullet_time_footage";
    case 13:
      return ":/panels/5.7k_footage";
    case 14:
      return ":/panels/5.3k_footage";
    case 15:
      return ":/panels/4k_footage";
    case 16:
      return ":/panels/2.7k_footage";
    default:
      return QString();
  }
}

// The image may have any size, since paintEvent() stretches it; update() only schedules that
// repaint.
void FootageThumbnail::setImage(const QImage& image) {
  image_ = image;
  update();
}

// An empty pixmap clears the mark, while the label keeps its fixed 16 by 16 pixels and the top row
// does not shift.
void FootageThumbnail::setFavourite(bool favourite) {
  favouriteLabel_->setPixmap(favourite ? QPixmap(":/panels/favourite") : QPixmap());
}

// A code without an icon leaves the label as it is; on a new widget that means an empty label.
void FootageThumbnail::setBadge(int badgeCode) {
  const QString icon = badgeIcon(badgeCode);
  if (!icon.isEmpty()) badgeLabel_->setPixmap(QPixmap(icon));
}

void FootageThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::transparent);
  QPixmap pixmap = QPixmap::fromImage(image_);
  pixmap.setDevicePixelRatio(2);
  // The source rectangle counts the image's own pixels and the target is the whole widget, so the
  // picture fills it without keeping its proportions. A null image draws nothing.
  painter.drawPixmap(QRect(0, 0, width(), height()), pixmap, QRect(0, 0, image_.width(), image_.height()));
}

// ---- the tile

FootageThumbnailWidget::FootageThumbnailWidget(const QString& path, const FootageThumbnailInfo& info, QWidget* parent)
    : QWidget(parent), FootageMenuActions(this), container_(parent), path_(path), fileState_(info.fileState) {
  setObjectName("footageThumbnailWidget");
  setCursor(Qt::PointingHandCursor);
  setToolTip(path);
  favourite_ = info.favourite;

  nameBox_ = new QPlainTextEdit(this);
  nameBox_->setEnabled(false);
  nameBox_->setReadOnly(true);
  nameBox_->document()->setDocumentMargin(0);
  nameBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  nameBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  nameBox_->setContentsMargins(0, 0, 0, 0);
  nameBox_->document()->setDefaultStyleSheet("{text-align: center;}");
  // Lines are broken only between words: the caption's own lines fit.
  nameBox_->setWordWrapMode(QTextOption::WordWrap);
  if (!path.isEmpty()) {
    name_ = QFileInfo(path).fileName();
    const QFontMetrics metrics(nameBox_->font());
    // Room for two lines, the most that captionOf() returns, and 10 pixels more.
    nameBox_->setMaximumHeight(2 * metrics.height() + 10);
  }

  video_ = util::PathResolver::isVideoFile(path);
  // Created for videos alone, so other methods test durationLabel_ before they use it.
  if (video_) durationLabel_ = new QLabel(durationText(info.durationMs), this);

  // Made without a parent; adding it to the layout below makes it a child of the tile.
  thumbnail_ = new FootageThumbnail(path, {info.badgeCode, favourite_, video_}, nullptr);
  // Needs name_, nameBox_ and thumbnail_, so it comes after all three are set.
  showName();

  connect(filePropertiesAction, &QAction::triggered, this, [this] { emit filePropertyTriggered(path_); });
  connect(startExportAction, &QAction::triggered, this, [this] { emit singleExportTriggered(path_); });
  connect(revealInShellAction, &QAction::triggered, this, [this] { revealInFileManager(this, path_); });
  // Qualified because QWidget has a removeAction() too, and the bare name would be ambiguous
  // between the two bases.
  connect(FootageMenuActions::removeAction, &QAction::triggered, this, &FootageThumbnailWidget::onRemoveFootageTriggered);
  connect(clearAllAction, &QAction::triggered, this, &FootageThumbnailWidget::clearAllTriggered);
  connect(batchExportAction, &QAction::triggered, this, &FootageThumbnailWidget::batchExportTriggered);
  connect(favouriteAction, &QAction::triggered, this, &FootageThumbnailWidget::batchMarkFavouriteTriggered);
  connect(scenepickAction, &QAction::triggered, this, &FootageThumbnailWidget::onBatchScenepickTriggered);
  connect(openWithFcpxAction, &QAction::triggered, this, &FootageThumbnailWidget::openWithFCPXTriggered);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);
  layout->addWidget(thumbnail_);
  layout->addWidget(nameBox_);
  if (durationLabel_)
    layout->addWidget(durationLabel_, 0, Qt::AlignLeft);
  else
    layout->addStretch();
}

// Part seconds are rounded up and negative lengths count as zero: 400 ms gives "00:01", 61,500 ms
// gives 62 s and "01:02". From one hour on an hour field is added, so 3,661,000 ms gives
// "01:01:01".
QString FootageThumbnailWidget::durationText(int64_t durationMs) {
  const long long d = durationMs > 0 ? static_cast<long long>(durationMs) : 0;
  const long long s = (d + 999) / 1000;
  const long long h = d / 3600000;
  if (h > 0) return QString::asprintf("%02lld:%02lld:%02d", h, (s - h * 3600) / 60, static_cast<int>(s % 60));
  return QString::asprintf("%02lld:%02d", s / 60, static_cast<int>(s % 60));
}

void FootageThumbnailWidget::setThumbnailImage(const QImage& image) { thumbnail_->setImage(image); }

// Colours the name and duration in the yellow of a selected frame. The flag also keeps a double
// click from asking for the same preview again.
void FootageThumbnailWidget::setPreviewing(bool previewing) {
  previewing_ = previewing;
  nameBox_->setStyleSheet(previewing ? "background-color: transparent; color: rgb(255, 210, 0);"
                                     : "background-color: transparent; color: rgb(245, 245, 245);");
  if (durationLabel_)
    durationLabel_->setStyleSheet(previewing ? "color: rgb(255, 210, 0);" : "color: rgb(245, 245, 245);");
  update();
}

void FootageThumbnailWidget::setFavourite(bool favourite) {
  favourite_ = favourite;
  thumbnail_->setFavourite(favourite);
}

// Changes the caption alone; path_, the tooltip and the signals keep the real file. An empty name
// is ignored, so the caption is never blanked this way.
void FootageThumbnailWidget::setShownName(const QString& name) {
  if (name.isEmpty() || name == name_) return;
  name_ = name;
  showName();
}

// Uses the name box's current height, not its hint, so the result can change once the box has been
// laid out.
QSize FootageThumbnailWidget::sizeHint() const {
  QSize hint = thumbnail_->sizeHint();
  hint.setHeight(hint.height() + 2 * nameBox_->height());
  return hint;
}

void FootageThumbnailWidget::onRemoveFootageTriggered() {
  // container_ is the parent given at construction. If it is no footage container the cast gives
  // null, and the signal goes out with an empty list.
  auto* grid = qobject_cast<FootageThumbnailContainer*>(container_);
  QStringList paths;
  if (grid)
    for (QListWidgetItem* item : grid->selectedItems()) paths << item->data(Qt::UserRole + 1).toString();
  emit removeFootageTriggered(paths);
}

void FootageThumbnailWidget::onBatchScenepickTriggered() {
  // sender() is set only while a signal is being delivered, so a direct call of this slot emits
  // nothing.
  if (auto* action = qobject_cast<QAction*>(sender())) emit batchScenepickTriggered(action->data().toBool());
}

void FootageThumbnailWidget::buildContextMenu() {
  // The same menu is used each time, so old entries have to go before the new ones are added.
  menu->clear();
  if (auto* grid = qobject_cast<FootageThumbnailContainer*>(container_)) {
    const QList<QListWidgetItem*> selected = grid->selectedItems();
    // No selection counts as a single tile here: export then acts on this tile's own path_.
    if (selected.size() < 2) {
      menu->addAction(startExportAction);
      if (fileState_ == 3) {
        menu->addAction(revealInShellAction);
        menu->addAction(filePropertiesAction);
      }
    } else {
      menu->addAction(batchExportAction);
    }
    if (!selected.isEmpty()) {
      QStringList paths;
      for (QListWidgetItem* item : selected) paths << item->data(Qt::UserRole + 1).toString();
      addSelectionActions(paths);
    }
  }
  menu->addAction(FootageMenuActions::removeAction);
  menu->addAction(clearAllAction);
}

void FootageThumbnailWidget::contextMenuEvent(QContextMenuEvent* event) {
  buildContextMenu();
  // Blocks until the menu is closed; the chosen action's signal is emitted before exec() returns.
  menu->exec(QCursor::pos());
  event->accept();
}

void FootageThumbnailWidget::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  drawFrame(this, selected_, hovered_);
}

void FootageThumbnailWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // A tile already in preview asks for nothing, but the event still goes to the base class.
  if (!previewing_) emit preparePreviewFile(path_);
  QWidget::mouseDoubleClickEvent(event);
}

void FootageThumbnailWidget::enterEvent(QEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void FootageThumbnailWidget::showName() {
  if (name_.isEmpty() || thumbnail_ == nullptr) return;
  // Before the first layout the box is as wide as the picture.
  const int boxWidth = nameBox_->testAttribute(Qt::WA_Resized) || isVisible()
                           ? nameBox_->viewport()->width()
                           : thumbnail_->sizeHint().width() - 2 * nameBox_->frameWidth();
  // The text layout keeps a pixel for the cursor on each side.
  const QString caption = captionOf(name_, QFontMetrics(nameBox_->font()), boxWidth - 4);
  // Setting the text rebuilds the document, so it is skipped when a resize leaves the line breaks
  // as they were.
  if (caption != nameBox_->toPlainText()) nameBox_->setPlainText(caption);
}

void FootageThumbnailWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  showName();
}

void FootageThumbnailWidget::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

}  // namespace atelier
