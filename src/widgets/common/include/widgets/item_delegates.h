// Item-view pieces shared by the program's lists and tables.
//
// CustomTableView: reports the index under the mouse on every move.
// ExportTaskTableDelegate: the export job table's delegate: hover rows, a
// selected row keeps its text colour, and two image buttons in the Operation
// column (3): "Open in folder" and "Stop" / "Remove" by the job's status
// (column 2, Qt::UserRole: 0 or 2 running, 1 finished). It holds one entry of
// the application's override cursor while the mouse is in the Operation
// column (the pointing hand over a button, the arrow elsewhere in it) and
// gives it back exactly once when the mouse leaves the column or the view,
// or the view is hidden; an override cursor of anyone else stays as it was.
// atelier::CustomDelegate / NoFocusDelegate: items painted without the
// keyboard-focus frame.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <memory>

class CustomTableView : public QTableView {
  Q_OBJECT

 public:
  explicit CustomTableView(QWidget* parent = nullptr);

 signals:
  void hoverIndexChanged(QModelIndex index);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
};

class ExportTaskTableDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // The Operation column and the job status column of the job model.
  static constexpr int kOperationColumn = 3;
  static constexpr int kStatusColumn = 2;

  ExportTaskTableDelegate(QAbstractItemView* view, QObject* parent = nullptr);
  ~ExportTaskTableDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // Button i (0 folder, 1 close) inside an Operation cell.
  QRect buttonRect(const QRect& cell, int i) const;
  int hoverRow() const { return hoverRow_; }

 signals:
  void openInFolderClicked(QModelIndex index);
  void deleteTaskClicked(QModelIndex index);

 public slots:
  void onHoverIndexChanged(QModelIndex index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void holdCursor(Qt::CursorShape shape);
  void releaseCursor();

  // The view while it is one: null once its destruction has passed the
  // item view's part (its widget part still sends events then).
  QAbstractItemView* liveView() const;

  // Held as the objects they are at every moment of their destruction, so
  // that comparing them with a watched object casts nothing.
  QPointer<QObject> view_;
  QPointer<QWidget> viewport_;
  QPoint mousePos_;
  std::unique_ptr<QPushButton> folderButton_;
  std::unique_ptr<QPushButton> closeButton_;
  QStringList runningTips_;
  QStringList finishedTips_;
  int buttonSpacing_ = 5;
  int buttonWidth_ = 16;
  int buttonHeight_ = 16;
  int pressState_ = 0;
  int hoverRow_ = -1;
  bool cursorHeld_ = false;
};

namespace atelier {

class CustomDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit CustomDelegate(QObject* parent = nullptr);

 protected:
  // A copy of the option without the keyboard-focus state.
  static QStyleOptionViewItem withoutFocus(const QStyleOptionViewItem& option);
};

class NoFocusDelegate : public CustomDelegate {
  Q_OBJECT

 public:
  explicit NoFocusDelegate(QWidget* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace atelier
