// The two-state switch through its real widget: the knob's ramp against the
// closed-form positions, clicks on the free half and on the knob, turnOn /
// turnOff without a signal, and where the knob is drawn once a slide ends.
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "widgets/binary_switch_button.h"
#include "widgets/look.h"
#include "llog_testing/wait_limit.h"

namespace controls {
namespace {

TEST(SelectorRamp, AccelerateThenBrakeInNineTicksAndTheMirrorBack) {
  const std::vector<double> right = {0.04, 0.12, 0.24, 0.40, 0.60, 0.76, 0.88, 0.96, 1.0};
  Left2Right toRight;
  double position = 0.0;
  for (size_t i = 0; i < right.size(); ++i) {
    position = toRight.step(position);
    EXPECT_NEAR(position, right[i], 1e-9) << "tick " << i;
  }
  EXPECT_EQ(position, 1.0);
  Right2Left toLeft;
  for (size_t i = 0; i < right.size(); ++i) {
    position = toLeft.step(position);
    EXPECT_NEAR(position, 1.0 - right[i], 1e-9) << "tick " << i;
  }
  EXPECT_EQ(position, 0.0);
}

class Switch : public ::testing::Test {
 protected:
  void SetUp() override {
    button_.resize(176, 32);
    button_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button_, llog_testing::WaitLimitMs(5000)));
  }
  // Waits for the slide under way to end.
  void settle() {
    if (!button_.selector()->isAnimating()) return;
    QSignalSpy finished(button_.selector().get(), &Selector::AnimationFinished);
    ASSERT_TRUE(finished.wait(llog_testing::WaitLimitMs(2000)));
  }
  // Which half the knob is drawn on, by the colour near the top edge.
  bool knobOnTheRight() {
    const QImage shown = button_.grab().toImage();
    const QColor knob = atelier::look::color(atelier::look::kGrey46);
    const QColor track = atelier::look::color(atelier::look::kGrey26);
    const QColor left = shown.pixelColor(44, 3);
    const QColor right = shown.pixelColor(132, 3);
    EXPECT_TRUE((left == knob && right == track) || (left == track && right == knob))
        << left.name().toStdString() << " " << right.name().toStdString();
    return right == knob;
  }
  BinarySwitchButton button_{"Pano Mode", "Capture Mode"};
};

TEST_F(Switch, AClickOnTheFreeHalfSlidesTheKnobOverAndReportsOnce) {
  QSignalSpy status(&button_, &BinarySwitchButton::statusChanged);
  EXPECT_EQ(button_.sizeHint(), QSize(88, 16));
  EXPECT_FALSE(knobOnTheRight());
  struct Row {
    QPoint at;
    bool moves;
    bool reported;
    bool on;
  };
  const Row rows[] = {
      {{40, 16}, false, false, false},  // the knob itself
      {{132, 16}, true, true, true},    // the free right half
      {{132, 16}, false, false, true},  // now the knob
      {{40, 16}, true, true, false},    // the free left half
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.at.x());
    status.clear();
    QTest::mouseClick(&button_, Qt::LeftButton, {}, row.at);
    EXPECT_EQ(button_.selector()->isAnimating(), row.moves);
    if (row.moves) { EXPECT_FALSE(button_.isEnabled()); }
    settle();
    EXPECT_TRUE(button_.isEnabled());
    ASSERT_EQ(status.count(), row.reported ? 1 : 0);
    if (row.reported) { EXPECT_EQ(status.at(0).at(0).toBool(), row.on); }
    EXPECT_EQ(button_.isOn(), row.on);
    EXPECT_EQ(button_.selector()->position(), row.on ? 1.0 : 0.0);
    EXPECT_EQ(knobOnTheRight(), row.on);
  }
}

TEST_F(Switch, TurnOnAndOffSlideWithoutASignal) {
  QSignalSpy status(&button_, &BinarySwitchButton::statusChanged);
  button_.turnOff();
  EXPECT_FALSE(button_.selector()->isAnimating());
  button_.turnOn();
  EXPECT_TRUE(button_.selector()->isAnimating());
  settle();
  EXPECT_TRUE(button_.isOn());
  EXPECT_TRUE(knobOnTheRight());
  button_.turnOn();
  EXPECT_FALSE(button_.selector()->isAnimating());
  button_.turnOff();
  settle();
  EXPECT_FALSE(button_.isOn());
  EXPECT_FALSE(knobOnTheRight());
  EXPECT_EQ(status.count(), 0);
}

TEST_F(Switch, TurnOnDuringASlideReversesIt) {
  button_.turnOn();
  // One tick along: away from 0, so the next toggle heads left.
  button_.selector()->OnTimeOut();
  ASSERT_GT(button_.selector()->position(), 0.0);
  button_.turnOn();
  QList<double> positions;
  QObject::connect(button_.selector().get(), &Selector::PositionChanged,
                   [&] { positions << button_.selector()->position(); });
  settle();
  EXPECT_EQ(button_.selector()->position(), 0.0);
  ASSERT_FALSE(positions.isEmpty());
  for (int i = 1; i < positions.size(); ++i) EXPECT_LT(positions[i], positions[i - 1]);
  EXPECT_FALSE(knobOnTheRight());
}

}  // namespace
}  // namespace controls
