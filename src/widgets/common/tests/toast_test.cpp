// Toasts and the progress button through their real widgets: what a toast
// shows, where, its fade in and out and its end (the toast is deleted), a
// text wider than the window wrapped within it; the progress button's text,
// looks, dark share and flash.
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

#include "widgets/toast_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

TEST(Toast, ShowsItsTextFadesInStaysFadesOutAndIsGone) {
  QWidget window;
  window.setGeometry(100, 80, 640, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  QPointer<ToastWidget> toast = new ToastWidget(&window);
  EXPECT_EQ(toast->windowOpacity(), 0.0);
  EXPECT_TRUE(toast->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_TRUE(toast->windowFlags().testFlag(Qt::Tool));
  const QString text = "Project saved to a folder with a rather long name";
  toast->showText(text, 200);
  EXPECT_TRUE(toast->isVisible());
  EXPECT_EQ(toast->text(), text);
  const QFontMetrics metrics(toast->findChild<QLabel*>()->font());
  EXPECT_EQ(toast->findChild<QLabel*>()->font().pointSize(), 12);
  EXPECT_GE(toast->width(), metrics.horizontalAdvance(text));
  // The text's width is centred on the window, not the toast's.
  EXPECT_EQ(toast->pos(), QPoint((640 - metrics.horizontalAdvance(text)) / 2, (400 - metrics.height()) / 2) +
                              window.pos());
  QTRY_VERIFY_WITH_TIMEOUT(toast && qAbs(toast->windowOpacity() - 0.8) < 1e-6, llog_testing::WaitLimitMs(2000));
  QTRY_VERIFY_WITH_TIMEOUT(toast && toast->windowOpacity() < 0.79, llog_testing::WaitLimitMs(2000));
  QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), llog_testing::WaitLimitMs(2000));
}

// A text wider than the window wraps within it: on a window of 1280 (and
// one of 640) the toast lies inside the window's sides, centred on it, and
// is more than a line high; its text is whole. A short text after it on the
// same toast is one line again.
TEST(Toast, ATextWiderThanTheWindowWrapsWithinIt) {
  const QString text =
      "Tracking stopped at 0:08.7: the subject was lost. The part tracked until then is kept; move the play head "
      "outside it and draw a box on the subject to track it again.";
  for (const int width : {1280, 640}) {
    SCOPED_TRACE(width);
    QWidget window;
    window.setGeometry(60, 50, width, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
    ToastWidget toast(&window);
    const QFontMetrics metrics(toast.findChild<QLabel*>()->font());
    ASSERT_GT(metrics.horizontalAdvance(text), width);
    toast.showText(text, 2000);
    ASSERT_TRUE(toast.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(toast.geometry().width() > 0, llog_testing::WaitLimitMs(2000));
    const QRect shown = toast.frameGeometry(), host = window.geometry();
    EXPECT_GE(shown.left(), host.left()) << shown.left() << " " << host.left();
    EXPECT_LE(shown.right(), host.right()) << shown.right() << " " << host.right();
    EXPECT_LE(std::abs((shown.left() - host.left()) - (host.right() - shown.right())), 8);
    EXPECT_GE(toast.findChild<QLabel*>()->height(), 2 * metrics.height());
    EXPECT_EQ(toast.text(), text);
    EXPECT_TRUE(toast.findChild<QLabel*>()->wordWrap());
    toast.showText("Saved", 2000);
    EXPECT_FALSE(toast.findChild<QLabel*>()->wordWrap());
    EXPECT_LT(toast.findChild<QLabel*>()->height(), 2 * metrics.height());
  }
}

TEST(Toast, AnEmptyTextOrAShortDurationShowsNothing) {
  QWidget window;
  window.resize(300, 200);
  window.show();
  const std::pair<QString, int> rows[] = {{"", 2000}, {"Saved", 99}, {"Saved", -5}};
  for (const auto& [text, duration] : rows) {
    ToastWidget toast(&window);
    toast.showText(text, duration);
    EXPECT_FALSE(toast.isVisible()) << text.toStdString() << " " << duration;
    EXPECT_EQ(toast.windowOpacity(), 0.0);
  }
}

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(120, 60);
    button_.setObjectName("progressButton");
    button_.move(10, 10);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_, llog_testing::WaitLimitMs(5000)));
  }
  QColor at(int x) { return button_.grab().toImage().pixelColor(x, 2); }
  QWidget window_;
  ProgressButton button_{5, 2, &window_};
};

TEST_F(Progress, TextLooksAndTheDarkShare) {
  EXPECT_EQ(button_.text(), "2/5");
  EXPECT_EQ(button_.size(), QSize(64, 20));
  EXPECT_EQ(button_.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(button_.isFlat());
  EXPECT_TRUE(button_.styleSheet().isEmpty());
  struct Row {
    int done;
    int total;
    bool busy;
    const char* text;
  };
  const Row rows[] = {{0, 2, true, "0/2"}, {1, 2, true, "1/2"}, {3, 3, false, "3/3"},
                      {0, 0, false, "0/0"}, {12, 10, false, "12/10"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    button_.setProgress(row.done, row.total);
    EXPECT_EQ(button_.text(), row.text);
    EXPECT_EQ(button_.styleSheet(), row.busy ? QString(ProgressButton::busyStyleSheet()) : button_.idleStyleSheet());
  }
  EXPECT_TRUE(button_.idleStyleSheet().contains("#progressButton"));

  // Without a style sheet the finished share shows darker than the rest.
  ProgressButton plain(4, 1, &window_);
  plain.show();
  const QImage shown = plain.grab().toImage();
  const QColor done = shown.pixelColor(8, 10);
  const QColor rest = shown.pixelColor(40, 10);
  EXPECT_LT(done.lightness(), rest.lightness());
  ProgressButton none(0, 0, &window_);
  none.show();
  const QImage empty = none.grab().toImage();
  EXPECT_EQ(empty.pixelColor(8, 10).lightness(), empty.pixelColor(40, 10).lightness());
}

TEST_F(Progress, AFlashLastsHalfASecond) {
  button_.setProgress(3, 3);
  button_.flash();
  EXPECT_EQ(button_.styleSheet(), ProgressButton::busyStyleSheet());
  QTRY_COMPARE_WITH_TIMEOUT(button_.styleSheet(), button_.idleStyleSheet(), llog_testing::WaitLimitMs(2000));
}

}  // namespace
}  // namespace atelier
