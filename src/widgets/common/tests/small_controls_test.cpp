// The small controls through their real widgets: the wheel-ignoring combo box
// in a scroll area (beside a plain combo box, which the wheel does move), the
// spin box that keeps Backspace releases, the style's icon size, the QML
// view's screen position and the QML line's paint.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>

#include <gtest/gtest.h>

#include "widgets/small_controls.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

// Sends real Qt events to shown widgets and compares the results with plain Qt classes or with
// values worked out at run time. In the combo box and spin box tests a plain Qt control runs
// through the same steps, which proves that the event does have an effect there. The wheel helper
// turns one notch down (-120) at the widget's centre; sendEvent delivers it at once, so callers
// can check the outcome on the next line.
void turnWheel(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent wheel(at, widget->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
}

TEST(SmallControls, TheComboBoxIgnoresTheWheelAndSoDoesTheAreaAroundIt) {
  struct Row {
    const char* what;
    std::function<QComboBox*()> make;
    bool itemMoves;
  };
  const Row rows[] = {
      {"ours", [] { return new ComboBox; }, false},
      {"a plain combo box", [] { return new QComboBox; }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    QScrollArea area;
    area.resize(200, 150);
    auto* page = new QWidget;
    // Far taller than the 150 pixel area: with the box about 500 down, the scroll bar stops
    // mid-range, so a wheel passed on to the area would visibly move it.
    page->setMinimumHeight(1200);
    auto* column = new QVBoxLayout(page);
    QComboBox* combo = row.make();
    combo->addItems({"Ultra Wide", "Wide", "Linear", "Narrow"});
    // Index 1 of 0 to 3 leaves room below; from the last item a downward notch could not move even
    // the plain box.
    combo->setCurrentIndex(1);
    column->addSpacing(500);
    column->addWidget(combo);
    column->addStretch();
    area.setWidget(page);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area, llog_testing::WaitLimitMs(5000)));
    area.ensureWidgetVisible(combo);
    // Read after ensureWidgetVisible, which itself moves the bar.
    const int scrolled = area.verticalScrollBar()->value();
    turnWheel(combo);
    EXPECT_EQ(combo->currentIndex() != 1, row.itemMoves);
    if (!row.itemMoves) { EXPECT_EQ(area.verticalScrollBar()->value(), scrolled); }
  }
  ComboBox combo;
  EXPECT_EQ(combo.view(), combo.list());
  // The box and its list share one model, which is why an item added to the box below is counted
  // by the list.
  EXPECT_EQ(combo.model(), combo.list()->model());
  EXPECT_EQ(combo.list()->styleSheet(), "background-color: black;");
  combo.addItem("Wide");
  EXPECT_EQ(combo.list()->count(), 1);
}

// Counts the key releases that reach it.
class ReleaseCounter : public QWidget {
 public:
  int releases = 0;

 protected:
  // Qt offers a key event to the parent when the child ignores it, so a count here means the spin
  // box let the release go.
  void keyReleaseEvent(QKeyEvent*) override { ++releases; }
};

TEST(SmallControls, TheSpinBoxKeepsBackspaceReleasesToItself) {
  struct Row {
    const char* what;
    std::function<QDoubleSpinBox*(QWidget*)> make;
    int parentReleases;
  };
  const Row rows[] = {
      {"ours", [](QWidget* p) { return new CustomDoubleSpinBox(p); }, 0},
      {"a plain spin box", [](QWidget* p) { return new QDoubleSpinBox(p); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ReleaseCounter window;
    QDoubleSpinBox* spin = row.make(&window);
    spin->setRange(0, 100);
    // With one decimal the text is "12.5", so End and one Backspace leave "12."; the default two
    // decimals would show "12.50" and leave "12.5".
    spin->setDecimals(1);
    spin->setValue(12.5);
    // Declared after the window, so it is destroyed before its parent and is not deleted twice.
    QShortcut shortcut(QKeySequence(Qt::Key_Backspace), &window);
    QSignalSpy triggered(&shortcut, &QShortcut::activated);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
    spin->setFocus();
    // Key focus and window shortcuts depend on the active window; without it the zero shortcut
    // count would prove little.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(spin, Qt::Key_End);
    QTest::keyClick(spin, Qt::Key_Backspace);
    EXPECT_EQ(spin->text(), "12.");
    EXPECT_EQ(triggered.count(), 0);
    // The End release may pass in both; only Backspace matters here.
    window.releases = 0;
    // A lone release, since keyClick above already sent its own before the counter was cleared.
    QTest::keyRelease(spin, Qt::Key_Backspace);
    EXPECT_EQ(window.releases, row.parentReleases);
  }
}

TEST(SmallControls, TheStyleDrawsSmallIconsAtTwentyPixelsOverThePlatformsStyle) {
  CustomStyleProxy style;
  // Stops the test here on null, as the next line dereferences the base style.
  ASSERT_NE(style.baseStyle(), nullptr);
  // Compares class names, so the base may be a separate instance of the application's style class.
  EXPECT_STREQ(style.baseStyle()->metaObject()->className(), QApplication::style()->metaObject()->className());
  EXPECT_EQ(style.pixelMetric(QStyle::PM_SmallIconSize), 20);
  for (const QStyle::PixelMetric metric :
       {QStyle::PM_ButtonMargin, QStyle::PM_LargeIconSize, QStyle::PM_ToolBarIconSize, QStyle::PM_ScrollBarExtent})
    EXPECT_EQ(style.pixelMetric(metric), QApplication::style()->pixelMetric(metric)) << metric;
  CustomStyleProxy over(QStyleFactory::create("Windows"));
  EXPECT_EQ(over.pixelMetric(QStyle::PM_SmallIconSize), 20);
  EXPECT_STREQ(over.baseStyle()->metaObject()->className(), "QWindowsStyle");
}

TEST(SmallControls, TheQmlViewTellsItsWidgetsScreenPositionAndTheLinePaintsItsColour) {
  QWidget window;
  window.setGeometry(120, 90, 300, 200);
  auto* view = new QWidget(&window);
  view->setGeometry(15, 25, 100, 50);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  QmlView qml(view);
  EXPECT_EQ(qml.pos(), view->mapToGlobal(QPoint(0, 0)));
  // Reads the position by property name, as QML does. The view sits at (15, 25) in the window, so
  // a client origin of (120, 90) gives (135, 115); mapping it at run time allows for a window
  // placed elsewhere.
  EXPECT_EQ(qml.property("pos").toPoint(), window.mapToGlobal(QPoint(15, 25)));

  Line line;
  EXPECT_EQ(line.width(), 1.0);
  EXPECT_FALSE(line.color().isValid());
  line.setColor(QColor(255, 210, 0));
  EXPECT_EQ(line.property("color").value<QColor>(), QColor(255, 210, 0));
  line.setHeight(20);
  QImage canvas(4, 24, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so the alpha checks need this fill.
  canvas.fill(Qt::transparent);
  {
    // The inner block ends the painter before the canvas is read.
    QPainter painter(&canvas);
    line.paint(&painter);
  }
  for (int y = 0; y < 20; ++y) EXPECT_EQ(canvas.pixelColor(0, y), QColor(255, 210, 0)) << y;
  EXPECT_EQ(canvas.pixelColor(0, 22).alpha(), 0);
  // The line covers x 0 and y 0 to 19; the canvas is larger so that paint spilling sideways or
  // below would show.
  EXPECT_EQ(canvas.pixelColor(2, 10).alpha(), 0);
}

}  // namespace
}  // namespace atelier
