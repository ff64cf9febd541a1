#include "widgets/item_delegates.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "widgets/widget_resources.h"

CustomTableView::CustomTableView(QWidget* parent) : QTableView(parent) {}

void CustomTableView::mouseMoveEvent(QMouseEvent* event) {
  emit hoverIndexChanged(indexAt(event->pos()));
  QTableView::mouseMoveEvent(event);
}

ExportTaskTableDelegate::ExportTaskTableDelegate(QAbstractItemView* view, QObject* parent)
    : QStyledItemDelegate(parent),
      view_(view),
      viewport_(view ? view->viewport() : nullptr),
      folderButton_(std::make_unique<QPushButton>()),
      closeButton_(std::make_unique<QPushButton>()),
      runningTips_{tr("Open in folder"), tr("Stop")},
      finishedTips_{tr("Open in folder"), tr("Remove")} {
  atelier::initWidgetResources();
  // The buttons are never shown: polished here, so that their own sheets
  // are the rules they are drawn by (an unpolished widget keeps the rules
  // the application's sheet gave it at construction); no padding, which
  // the application's sheet gives push buttons and which would leave the
  // image no room in a 16 x 16 rectangle.
  folderButton_->setStyleSheet(
      "QPushButton {border: none; background-color: transparent; padding: 0px; margin: 0px; "
      "image:url(:/dialog/folder);}");
  closeButton_->setStyleSheet(
      "QPushButton {border: none; background-color: transparent; padding: 0px; margin: 0px; "
      "image:url(:/dialog/close);}");
  folderButton_->ensurePolished();
  closeButton_->ensurePolished();
  if (view) {
    viewport_->installEventFilter(this);
    view->installEventFilter(this);
  }
}

QAbstractItemView* ExportTaskTableDelegate::liveView() const {
  return qobject_cast<QAbstractItemView*>(view_.data());
}

ExportTaskTableDelegate::~ExportTaskTableDelegate() { releaseCursor(); }

QRect ExportTaskTableDelegate::buttonRect(const QRect& cell, int i) const {
  const int n = runningTips_.size();
  const int left = (cell.width() - (n - 1) * buttonSpacing_ - n * buttonWidth_) / 2;
  const int top = (cell.height() - buttonHeight_) / 2;
  return {cell.x() + left + i * (buttonWidth_ + buttonSpacing_), cell.y() + top, buttonWidth_, buttonHeight_};
}

void ExportTaskTableDelegate::onHoverIndexChanged(QModelIndex index) {
  hoverRow_ = index.row();
  if (viewport_) viewport_->update();
}

void ExportTaskTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  QStyleOptionViewItem item(option);
  initStyleOption(&item, index);
  if (option.state & QStyle::State_HasFocus) item.state &= ~QStyle::State_HasFocus;
  if (index.row() == hoverRow_) item.state |= QStyle::State_MouseOver;
  const QVariant foreground = index.data(Qt::ForegroundRole);
  QColor text;
  if (foreground.canConvert<QColor>()) text = foreground.value<QColor>();
  item.palette.setBrush(QPalette::All, QPalette::HighlightedText, text);
  QStyledItemDelegate::paint(painter, item, index);
  if (index.column() != kOperationColumn) return;
  for (int i = 0; i < runningTips_.size(); ++i) {
    QStyleOptionButton button;
    button.rect = buttonRect(option.rect, i);
    button.state = QStyle::State_Enabled;
    if (button.rect.contains(mousePos_)) {
      if (pressState_ == 0) button.state |= QStyle::State_MouseOver;
      else if (pressState_ == 1) button.state |= QStyle::State_Sunken;
    }
    QPushButton* source = i == 0 ? folderButton_.get() : closeButton_.get();
    source->style()->drawControl(QStyle::CE_PushButton, &button, painter, source);
  }
}

bool ExportTaskTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                          const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (index.column() != kOperationColumn) {
    releaseCursor();
    return false;
  }
  pressState_ = -1;
  const auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (mouse) mousePos_ = mouse->pos();
  bool overButton = false;
  for (int i = 0; i < runningTips_.size(); ++i) {
    if (!buttonRect(option.rect, i).contains(mousePos_)) continue;
    overButton = true;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        pressState_ = 1;
        break;
      case QEvent::MouseButtonRelease:
        if (i == 0) emit openInFolderClicked(index);
        else emit deleteTaskClicked(index);
        break;
      case QEvent::MouseMove: {
        pressState_ = 0;
        // A waiting job has no state yet and shows no tip, as an ended one.
        const QVariant state = model->data(model->index(index.row(), kStatusColumn, index.parent()), Qt::UserRole);
        const int status = state.isValid() ? state.toInt() : -1;
        const QStringList* tips = status == 1 ? &finishedTips_ : (status == 0 || status == 2) ? &runningTips_ : nullptr;
        if (tips && mouse) QToolTip::showText(mouse->globalPos(), tips->at(i));
        else QToolTip::hideText();
        break;
      }
      default:
        break;
    }
  }
  if (event->type() == QEvent::MouseMove) holdCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
  return overButton;
}

bool ExportTaskTableDelegate::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Leave:
    case QEvent::Hide:
      releaseCursor();
      break;
    case QEvent::MouseMove:
      // Moves over no item never reach editorEvent.
      if (watched == viewport_.data()) {
        const QAbstractItemView* view = liveView();
        if (view && view->indexAt(static_cast<QMouseEvent*>(event)->pos()).column() != kOperationColumn)
          releaseCursor();
      }
      break;
    default:
      break;
  }
  // The view and its viewport are watched for the cursor only: the base
  // class would take them for editors and swallow their Escape, Return and
  // Tab (Escape would no longer close the dialog).
  if (watched && (watched == view_.data() || watched == viewport_.data())) return false;
  return QStyledItemDelegate::eventFilter(watched, event);
}

void ExportTaskTableDelegate::holdCursor(Qt::CursorShape shape) {
  if (cursorHeld_) {
    QApplication::changeOverrideCursor(QCursor(shape));
    return;
  }
  QApplication::setOverrideCursor(QCursor(shape));
  cursorHeld_ = true;
}

void ExportTaskTableDelegate::releaseCursor() {
  if (!cursorHeld_) return;
  cursorHeld_ = false;
  QApplication::restoreOverrideCursor();
}

namespace atelier {

CustomDelegate::CustomDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QStyleOptionViewItem CustomDelegate::withoutFocus(const QStyleOptionViewItem& option) {
  QStyleOptionViewItem copy(option);
  copy.state &= ~QStyle::State_HasFocus;
  return copy;
}

NoFocusDelegate::NoFocusDelegate(QWidget* parent) : CustomDelegate(parent) {}

void NoFocusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  CustomDelegate::paint(painter, withoutFocus(option), index);
}

}  // namespace atelier
