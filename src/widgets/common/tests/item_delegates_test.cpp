// The export job table's delegate and the no-focus delegate through real
// views: the two buttons painted in the Operation column, the clicks they
// report, their tips by the job's status, the hover row, the override cursor
// given back exactly once (an outside override cursor survives), and items
// drawn without the focus frame.
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include "widgets/item_delegates.h"
#include "llog_testing/wait_limit.h"

namespace {

// Each test gets its own shown table of four rows and four columns, where column 2 holds the job's
// status, equal to the row number. Button positions come from the delegate's buttonRect, so the
// clicks follow any change to the layout.
class JobTable : public ::testing::Test {
 protected:
  void SetUp() override {
    model_.setColumnCount(4);
    for (int row = 0; row < 4; ++row) {
      QList<QStandardItem*> cells;
      for (int column = 0; column < 4; ++column) cells << new QStandardItem(column == 0 ? "clip.mp4" : "");
      cells[2]->setData(row, Qt::UserRole);  // statuses 0, 1, 2, 3
      // The red foreground is the item's own colour, which the selection test looks for in the
      // painted text.
      cells[0]->setData(QColor(255, 0, 0), Qt::ForegroundRole);
      model_.appendRow(cells);
    }
    view_.setModel(&model_);
    // Qt delivers moves made with no button held only to widgets that track the mouse, and move()
    // sends just such events.
    view_.setMouseTracking(true);
    view_.setItemDelegate(&delegate_);
    QObject::connect(&view_, &CustomTableView::hoverIndexChanged, &delegate_,
                     &ExportTaskTableDelegate::onHoverIndexChanged);
    // The size has to contain the point (490, 230), which later tests use as empty space outside
    // the cells.
    view_.resize(500, 240);
    view_.show();
    // A fatal failure in SetUp makes gtest skip the test body, so no test paints or clicks in an
    // unexposed window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_, llog_testing::WaitLimitMs(5000)));
  }
  // The override cursor stack belongs to the application and outlives the fixture, so a cursor
  // left here would leak into the next test.
  void TearDown() override {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
  QRect cell(int row, int column) { return view_.visualRect(model_.index(row, column)); }
  // The centre of button i in the given row's Operation cell, in viewport coordinates.
  QPoint button(int row, int i) {
    return delegate_.buttonRect(cell(row, ExportTaskTableDelegate::kOperationColumn), i).center();
  }
  // sendEvent calls the handlers before it returns, so a test can check the result at once. The
  // desktop's real pointer doesn't move.
  void move(const QPoint& at) {
    QMouseEvent event(QEvent::MouseMove, at, view_.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view_.viewport(), &event);
  }
  void leave() {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(view_.viewport(), &event);
  }
  // The override cursors now stacked, taken off one by one.
  QList<Qt::CursorShape> takeCursors() {
    QList<Qt::CursorShape> shapes;
    // The shape is read before the restore, which removes the cursor this pointer refers to. The
    // list therefore runs from the top of the stack down.
    while (const QCursor* cursor = QApplication::overrideCursor()) {
      shapes << cursor->shape();
      QApplication::restoreOverrideCursor();
    }
    return shapes;
  }
  QStandardItemModel model_;
  CustomTableView view_;
  // Declared after the view, so it is built once view_ exists and destroyed before it; a view does
  // not own the delegate set on it.
  ExportTaskTableDelegate delegate_{&view_};
};

TEST_F(JobTable, TwoButtonsArePaintedInTheOperationColumnOnly) {
  const QRect operation = cell(0, 3);
  EXPECT_EQ(delegate_.buttonRect(operation, 0).size(), QSize(16, 16));
  // QRect::right() is left + width - 1, hence the extra 1: a 16-pixel button at 10 ends at 25, and
  // one at 31 leaves 31 - 25 - 1 = 5 pixels between.
  EXPECT_EQ(delegate_.buttonRect(operation, 1).left() - delegate_.buttonRect(operation, 0).right() - 1, 5);
  // The pair is 16 + 5 + 16 = 37 pixels wide and centred: in a cell 101 wide it starts 32 pixels
  // in.
  EXPECT_EQ(delegate_.buttonRect(operation, 0).left() - operation.left(), (operation.width() - 37) / 2);
  const QImage shown = view_.viewport()->grab().toImage();
  const auto drawnIn = [&](const QRect& r) {
    // The pictures are light grey on the view's background.
    int light = 0;
    // A pixel counts when its red channel lies from 171 to 229 and its colour is not the plain
    // background, so an empty cell gives 0.
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (qAbs(shown.pixelColor(x, y).red() - 200) < 30 && shown.pixelColor(x, y) != view_.palette().base().color())
          ++light;
    return light;
  };
  for (int i = 0; i < 2; ++i) {
    EXPECT_GT(drawnIn(delegate_.buttonRect(operation, i)), 10) << i;
    // The same place in the Status column shows no button.
    EXPECT_EQ(drawnIn(delegate_.buttonRect(cell(0, 2), i)), 0) << i;
  }
}

TEST_F(JobTable, ASelectedRowKeepsItsTextColour) {
  // Counts strongly red pixels; the thresholds leave room for the blended edges of the text.
  const auto redPixels = [&](const QImage& image) {
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++red;
      }
    return red;
  };
  view_.selectRow(0);
  EXPECT_GT(redPixels(view_.viewport()->grab(cell(0, 0)).toImage()), 5);
  // The standard delegate draws selected text in the highlighted-text colour.
  QStyledItemDelegate standard;
  view_.setItemDelegate(&standard);
  EXPECT_EQ(redPixels(view_.viewport()->grab(cell(0, 0)).toImage()), 0);
  // The standard delegate is local to this test, so the view gets the fixture's delegate back
  // before that one is destroyed.
  view_.setItemDelegate(&delegate_);
}

TEST_F(JobTable, ReleasesOverAButtonReportItAndClicksElsewhereGoToTheView) {
  QSignalSpy folder(&delegate_, &ExportTaskTableDelegate::openInFolderClicked);
  QSignalSpy remove(&delegate_, &ExportTaskTableDelegate::deleteTaskClicked);
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, button(1, 0));
  ASSERT_EQ(folder.count(), 1);
  EXPECT_EQ(folder.at(0).at(0).toModelIndex(), model_.index(1, 3));
  // The press began beside the buttons in the same cell: the release still
  // counts (the view hands a release to the delegate only over the pressed
  // item).
  QTest::mousePress(view_.viewport(), Qt::LeftButton, {}, cell(2, 3).topLeft() + QPoint(2, 2));
  QTest::mouseRelease(view_.viewport(), Qt::LeftButton, {}, button(2, 1));
  ASSERT_EQ(remove.count(), 1);
  EXPECT_EQ(remove.at(0).at(0).toModelIndex(), model_.index(2, 3));
  // Outside the buttons the view selects.
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, cell(3, 3).topLeft() + QPoint(2, 2));
  // The total is still the two reports from before: one for the folder and one for the removal.
  EXPECT_EQ(folder.count() + remove.count(), 2);
  EXPECT_TRUE(view_.selectionModel()->isSelected(model_.index(3, 3)));
}

TEST_F(JobTable, TipsFollowTheJobsStatus) {
  struct Row {
    int row;  // its status is its row number
    int i;
    QString tip;
  };
  // Statuses 0 and 2 offer Stop and status 1 offers Remove, while the second button of status 3
  // has no tip.
  const Row rows[] = {{0, 0, "Open in folder"}, {0, 1, "Stop"},   {1, 0, "Open in folder"}, {1, 1, "Remove"},
                      {2, 0, "Open in folder"}, {2, 1, "Stop"},   {3, 1, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.row << " " << row.i);
    // The last tip must be gone first, or its text could pass for the new one: "Open in folder" is
    // expected in several rows. Hiding may take effect late, hence the wait.
    QToolTip::hideText();
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), llog_testing::WaitLimitMs(5000));
    move(button(row.row, row.i));
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), row.tip);
  }
}

TEST_F(JobTable, TheHoverRowFollowsTheView) {
  move(cell(2, 1).center());
  EXPECT_EQ(delegate_.hoverRow(), 2);
  move(cell(0, 3).center());
  EXPECT_EQ(delegate_.hoverRow(), 0);
  // This point lies below the last row, so no index is hovered and the row goes back to -1.
  move(QPoint(490, 230));
  EXPECT_EQ(delegate_.hoverRow(), -1);
}

TEST_F(JobTable, TheOverrideCursorIsGivenBackExactlyOnce) {
  // Someone else's cursor, below ours.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Step {
    const char* what;
    std::function<void()> act;
    QList<Qt::CursorShape> top;  // the stack's top after the step (empty: ours is gone)
  };
  // The steps share one view and run in order, each starting from the cursor the last one left.
  // Repeats such as "another column again" show that a second move away does not take off the
  // outside cursor too.
  const Step steps[] = {
      {"over a button", [&] { move(button(0, 0)); }, {Qt::PointingHandCursor}},
      {"again", [&] { move(button(0, 1)); }, {Qt::PointingHandCursor}},
      {"the column beside the buttons", [&] { move(cell(0, 3).topLeft() + QPoint(2, 2)); }, {Qt::ArrowCursor}},
      {"back on a button", [&] { move(button(1, 1)); }, {Qt::PointingHandCursor}},
      {"another column", [&] { move(cell(1, 1).center()); }, {}},
      {"another column again", [&] { move(cell(1, 0).center()); }, {}},
      {"a button", [&] { move(button(2, 0)); }, {Qt::PointingHandCursor}},
      {"below the rows", [&] { move(QPoint(490, 230)); }, {}},
      {"a button", [&] { move(button(3, 0)); }, {Qt::PointingHandCursor}},
      {"out of the view", [&] { leave(); }, {}},
      {"a button", [&] { move(button(3, 1)); }, {Qt::PointingHandCursor}},
      {"the view hidden", [&] { view_.hide(); }, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // Restoring once too often would take off the wait cursor and leave the stack empty, so this
    // stops the test before the pointer is read.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    const Qt::CursorShape top = QApplication::overrideCursor()->shape();
    if (step.top.isEmpty()) EXPECT_EQ(top, Qt::WaitCursor);
    else EXPECT_EQ(top, step.top.first());
  }
  EXPECT_EQ(takeCursors(), QList<Qt::CursorShape>{Qt::WaitCursor});
}

TEST(NoFocusDelegate, AFocusedRowLooksLikeAnUnfocusedOne) {
  struct Row {
    const char* what;
    bool ours;
    bool same;
  };
  // The standard delegate is the control: its pictures must differ, which shows that the focus
  // really was drawn and that equality in our row means something.
  const Row rows[] = {{"ours", true, true}, {"the standard delegate", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    QListWidget list;
    list.addItems({"Ultra Wide", "Wide", "Linear"});
    atelier::NoFocusDelegate delegate(&list);
    if (row.ours) list.setItemDelegate(&delegate);
    list.resize(200, 120);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, llog_testing::WaitLimitMs(5000)));
    list.setFocus();
    // A widget has the keyboard focus only while its window is the active one.
    QApplication::setActiveWindow(&list);
    const QRect second = list.visualItemRect(list.item(1));
    // NoUpdate moves the current item without selecting it, so the two pictures of the second row
    // differ by its being current, not by selection.
    list.setCurrentRow(0, QItemSelectionModel::NoUpdate);
    const QImage unfocused = list.viewport()->grab(second).toImage();
    list.setCurrentRow(1, QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(list.hasFocus());
    const QImage focused = list.viewport()->grab(second).toImage();
    EXPECT_EQ(focused == unfocused, row.same);
  }
}

}  // namespace
