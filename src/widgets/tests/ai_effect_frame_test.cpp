// The AI-effect frame: its form, the hide/show/check operations, the
// all-hidden rule judged without showing the frame, and the click signal.
#include <QCheckBox>
#include <QGroupBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "widgets/ai_effect_frame.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

// A missing box is recorded as a failure but null is still returned, so the form test asserts
// again before it reads the box.
QCheckBox* box(AiEffectFrame& frame, const char* name) {
  auto* found = frame.findChild<QCheckBox*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

TEST(AiEffectFrame, FormHasTheThreeUncheckedBoxes) {
  AiEffectFrame frame;
  EXPECT_EQ(frame.objectName(), "AiEffectFrame");
  auto* group = frame.findChild<QGroupBox*>("ai_effect_box");
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->isFlat());
  EXPECT_EQ(group->title(), "");
  const std::pair<const char*, const char*> boxes[] = {
      {"huelift", "Huelift"}, {"remove_grain", "Remove Grain"}, {"super_night", "Super Night"}};
  for (const auto& [name, text] : boxes) {
    QCheckBox* b = box(frame, name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), text);
    EXPECT_FALSE(b->isChecked()) << name;
    // isVisibleTo asks whether the box would appear if the frame were shown, so it can be true
    // although the frame never is.
    EXPECT_TRUE(b->isVisibleTo(&frame)) << name;
  }
  EXPECT_FALSE(frame.isHueliftChecked());
  EXPECT_FALSE(frame.isRemoveGrainChecked());
  EXPECT_FALSE(frame.isSuperNightChecked());
}

TEST(AiEffectFrame, AllHiddenOnlyWhenEveryBoxIsHiddenShownOrNot) {
  AiEffectFrame frame;
  EXPECT_FALSE(frame.isVisible());
  // In an unshown frame isVisible() is false for each box, so the rule has to read each box's own
  // hidden flag. The answer stays false after one and two hides and turns true at the third.
  EXPECT_FALSE(frame.allEffectsHidden());
  frame.hideSuperNight();
  EXPECT_FALSE(frame.allEffectsHidden());
  frame.hideHuelift();
  EXPECT_FALSE(frame.allEffectsHidden());
  frame.hideRemoveGrain();
  EXPECT_TRUE(frame.allEffectsHidden());
  // Showing a parent does not bring back children that were hidden explicitly, so the answer must
  // not change here.
  frame.show();
  EXPECT_TRUE(frame.allEffectsHidden());
  frame.showRemoveGrain();
  EXPECT_FALSE(frame.allEffectsHidden());
  EXPECT_TRUE(box(frame, "remove_grain")->isVisible());
  frame.showHuelift();
  frame.showSuperNight();
  EXPECT_TRUE(box(frame, "super_night")->isVisible());
}

TEST(AiEffectFrame, CheckingAHiddenBoxKeepsItHidden) {
  AiEffectFrame frame;
  frame.show();
  frame.hideSuperNight();
  // Checked state and visibility are independent: a check made from code sticks on a hidden box
  // and does not reveal it.
  frame.checkSuperNight();
  EXPECT_TRUE(frame.isSuperNightChecked());
  EXPECT_FALSE(box(frame, "super_night")->isVisible());
  frame.checkHuelift();
  EXPECT_TRUE(frame.isHueliftChecked());
  EXPECT_FALSE(frame.isRemoveGrainChecked());
}

TEST(AiEffectFrame, ClicksSignalAfterTheStateChangedAndChecksDoNot) {
  AiEffectFrame frame;
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, llog_testing::WaitLimitMs(5000)));
  QSignalSpy clicks(&frame, &AiEffectFrame::itemClicked);
  bool stateAtSignal = false;
  // The state is read inside the signal, because a look after the click could not tell whether the
  // box changed before or after itemClicked was sent.
  QObject::connect(&frame, &AiEffectFrame::itemClicked, [&] { stateAtSignal = frame.isRemoveGrainChecked(); });
  QCheckBox* grain = box(frame, "remove_grain");
  QTest::mouseClick(grain, Qt::LeftButton, {}, grain->rect().center());
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_TRUE(stateAtSignal);
  EXPECT_TRUE(frame.isRemoveGrainChecked());
  // A second click unchecks (only the user does).
  QTest::mouseClick(grain, Qt::LeftButton, {}, grain->rect().center());
  EXPECT_EQ(clicks.count(), 2);
  EXPECT_FALSE(frame.isRemoveGrainChecked());
  // These calls change the state of all three boxes, yet the count stays at 2: the signal follows
  // clicks, not state changes.
  frame.checkRemoveGrain();
  frame.checkHuelift();
  frame.checkSuperNight();
  EXPECT_EQ(clicks.count(), 2);
  QCheckBox* night = box(frame, "super_night");
  // The box was checked from code just above, so this click unchecks it and is the third one
  // counted.
  QTest::mouseClick(night, Qt::LeftButton, {}, night->rect().center());
  EXPECT_EQ(clicks.count(), 3);
  EXPECT_FALSE(frame.isSuperNightChecked());
}

}  // namespace
}  // namespace atelier
