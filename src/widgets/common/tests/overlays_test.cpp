// The waiting spinner and the covers through their real widgets: the trail's
// steps and opacities, start and stop with the parent disabled and enabled,
// the busy cover over its widget, the tracking cover's paint and double
// clicks, and the auto-framing introduction.
#include <QLabel>
#include <QPainter>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "widgets/look.h"
#include "widgets/waiting_spinner_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

// Counts the presses and double clicks that reach it.
class Backdrop : public QWidget {
 public:
  int presses = 0;
  int doubles = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void mouseDoubleClickEvent(QMouseEvent*) override { ++doubles; }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

class Overlays : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(300, 200);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_, llog_testing::WaitLimitMs(5000)));
  }
  Backdrop window_;
};

TEST_F(Overlays, TheSpinnerTurnsWhileShownAndStopsWhenHidden) {
  WaitingSpinnerWidget spinner(&window_, true, true);
  EXPECT_FALSE(spinner.isVisible());
  EXPECT_EQ(spinner.size(), QSize(40, 40));
  EXPECT_EQ(spinner.stepInterval(), 31);
  spinner.start();
  EXPECT_TRUE(spinner.isRunning());
  EXPECT_TRUE(spinner.isVisible());
  EXPECT_FALSE(window_.isEnabled());
  EXPECT_EQ(spinner.pos(), QPoint(130, 80));
  QTRY_VERIFY_WITH_TIMEOUT(spinner.leadBar() >= 2, llog_testing::WaitLimitMs(2000));
  // A second start keeps the trail where it is.
  const int lead = spinner.leadBar();
  spinner.start();
  EXPECT_GE(spinner.leadBar(), lead);
  spinner.stop();
  EXPECT_FALSE(spinner.isRunning());
  EXPECT_FALSE(spinner.isVisible());
  EXPECT_TRUE(window_.isEnabled());
  EXPECT_EQ(spinner.leadBar(), 0);
  // Stopping a stopped spinner still hides it and gives the parent back.
  window_.setEnabled(false);
  spinner.show();
  spinner.stop();
  EXPECT_FALSE(spinner.isVisible());
  EXPECT_TRUE(window_.isEnabled());

  // The trail steps round and wraps.
  spinner.setBarCount(3);
  EXPECT_EQ(spinner.stepInterval(), 212);
  for (int expected : {1, 2, 0, 1}) {
    spinner.rotate();
    EXPECT_EQ(spinner.leadBar(), expected);
  }
  spinner.setBarRoundness(140);
  EXPECT_EQ(spinner.barRoundness(), 100.0);
  spinner.setBarRoundness(-3);
  EXPECT_EQ(spinner.barRoundness(), 0.0);

  WaitingSpinnerWidget alone(nullptr, true, true);
  alone.move(7, 9);
  alone.start();
  EXPECT_EQ(alone.pos(), QPoint(7, 9));
  alone.stop();
}

TEST_F(Overlays, TheTrailFadesLinearlyOverItsSpanThenStaysAtTheLeast) {
  SemiTransparentOverlay overlay(&window_);
  WaitingSpinnerWidget* spinner = overlay.spinner();
  EXPECT_EQ(spinner->barCount(), 12);
  EXPECT_EQ(spinner->stepInterval(), 83);
  EXPECT_EQ(spinner->size(), QSize(40, 40));
  EXPECT_EQ(spinner->barColor(), look::color(look::kAccent));
  EXPECT_EQ(spinner->parentWidget(), &window_);
  // t = ceil(11 x 0.7) = 8: bars 1..8 behind the lead fade from 1 towards
  // 0.15 in ninths; the other three sit at 0.15.
  EXPECT_DOUBLE_EQ(spinner->barOpacity(0), 1.0);
  for (int d = 1; d <= 8; ++d) EXPECT_NEAR(spinner->barOpacity(d), 1.0 - d * 0.85 / 9, 1e-12) << d;
  for (int d = 9; d <= 11; ++d) EXPECT_DOUBLE_EQ(spinner->barOpacity(d), 0.15) << d;
}

TEST_F(Overlays, TheBusyCoverShowsItsSpinnerOverItsOwnersWidget) {
  SemiTransparentOverlay overlay(&window_);
  overlay.resize(window_.size());
  overlay.showOverlay();
  EXPECT_TRUE(overlay.isVisible());
  EXPECT_TRUE(overlay.spinner()->isRunning());
  EXPECT_EQ(overlay.geometry(), window_.rect());
  EXPECT_EQ(overlay.spinner()->geometry().center(), window_.rect().center());
  EXPECT_FALSE(window_.isEnabled());
  // Its owner resizes it with the widget; the spinner re-centres.
  window_.resize(400, 260);
  overlay.resize(window_.size());
  overlay.spinner()->repaint();
  EXPECT_EQ(overlay.geometry(), window_.rect());
  EXPECT_EQ(overlay.spinner()->pos(), QPoint(180, 110));
  // Nearly invisible: the white backdrop shows through almost unchanged.
  const QColor corner = window_.grab().toImage().pixelColor(3, 3);
  EXPECT_GE(corner.red(), 245);
  overlay.hideOverlay();
  EXPECT_FALSE(overlay.isVisible());
  EXPECT_FALSE(overlay.spinner()->isRunning());
  EXPECT_TRUE(window_.isEnabled());
}

TEST_F(Overlays, TheTrackingCoverDarkensAndSwallowsDoubleClicksOnly) {
  SeeklineTransparentOverlay overlay(&window_);
  overlay.resize(window_.size());
  overlay.show();
  const QColor shown = window_.grab().toImage().pixelColor(150, 100);
  EXPECT_NEAR(shown.red(), 127, 1);
  EXPECT_EQ(shown.red(), shown.green());
  QTest::mouseDClick(&overlay, Qt::LeftButton, {}, QPoint(150, 100));
  EXPECT_EQ(window_.doubles, 0);
  const int before = window_.presses;
  QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(150, 100));
  EXPECT_EQ(window_.presses, before + 1);
}

TEST_F(Overlays, TheIntroductionDimsTheWindowAndItsOkHidesIt) {
  IntroductionWidget intro(&window_);
  EXPECT_EQ(intro.size(), window_.size());
  EXPECT_EQ(intro.panel()->pos(), QPoint(280, 32));
  EXPECT_GE(intro.panel()->minimumWidth(), 250);
  QStringList texts;
  for (QLabel* label : intro.findChildren<QLabel*>()) {
    texts << label->text();
    if (label->hasScaledContents()) {
      EXPECT_EQ(label->size(), QSize(18, 18));
      ASSERT_FALSE(label->pixmap(Qt::ReturnByValue).isNull());
      EXPECT_FALSE(label->pixmap(Qt::ReturnByValue).isNull());
    }
  }
  EXPECT_TRUE(texts.contains("<h3>Auto Framing</h3>"));
  EXPECT_TRUE(texts.filter("\t\t\t<img src=':/dialog/farsight_example'>Click the button").size() == 1);
  intro.show();
  EXPECT_EQ(intro.okButton()->size(), QSize(75, 25));
  EXPECT_EQ(intro.okButton()->text(), "OK");
  QTest::mouseClick(intro.okButton(), Qt::LeftButton);
  EXPECT_FALSE(intro.isVisible());
}

}  // namespace
}  // namespace atelier
