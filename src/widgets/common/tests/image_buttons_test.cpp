// The image buttons and labels through their real widgets: the look a button
// paints (told apart by the colour of the icon file it draws) after QTest
// mouse, enter and leave events; the combo box's index rules; the circle
// label's selection, ring and disc.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_icons.h"
#include "widgets/circle_label.h"
#include "widgets/custom_button.h"
#include "widgets/custom_combo_box.h"
#include "widgets/farsight_entry_button.h"
#include "widgets/look.h"
#include "llog_testing/wait_limit.h"

// Readable colours in failure messages.
void PrintTo(const QColor& color, std::ostream* out) {
  *out << "rgba(" << color.red() << ", " << color.green() << ", " << color.blue() << ", " << color.alpha() << ")";
}

namespace atelier {
namespace {

using atelier::testing::KitIcons;

// The colours differ so that a widget drawing another item's icon matches none of the expected
// icon's looks.
const QColor kPlay(200, 40, 90);
const QColor kItemA(30, 160, 70);
const QColor kItemB(120, 60, 220);

// Renders the widget through its own painting and reads the middle pixel, where the tests expect
// the icon or disc to be drawn.
QColor centre(QWidget& widget) {
  return widget.grab().toImage().pixelColor(widget.width() / 2, widget.height() / 2);
}

// Delivers the event at once, without moving the real pointer, so its effect can be checked on the
// next line. sendEvent() does not take ownership, so a local event is enough.
void sendPlain(QWidget* widget, QEvent::Type type) {
  QEvent event(type);
  QCoreApplication::sendEvent(widget, &event);
}

// Each test gets its own icons and a shown window. Widgets made on a test's stack with window_ as
// parent are destroyed before the fixture, and so leave the window's child list before it could
// delete them.
class ImageButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, which could not tell the looks apart without the
    // icons.
    ASSERT_TRUE(icons_.ok());
    window_.resize(200, 120);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_, llog_testing::WaitLimitMs(5000)));
  }
  // "" normal, "p", "h", "d", "c", or "none" for a look no icon has.
  std::string look(QWidget& button, const QString& icon = "play") {
    // One grab serves all the comparisons. The match is exact, and the first suffix that fits
    // wins, so the looks of one icon need different colours.
    const QColor shown = centre(button);
    for (const char* suffix : {"", "p", "h", "d", "c"})
      if (shown == icons_.colorOf(icon, suffix)) return suffix;
    return "none";
  }
  KitIcons icons_{{{"play", kPlay}, {"itemA", kItemA}, {"itemB", kItemB}}};
  QWidget window_;
};

// Runs each row on a fresh button and checks the look after every step. Steps build on one
// another: in the second row the release gives the normal look although no leave was sent, and
// hover returns only with the next enter.
TEST_F(ImageButtons, TheDrawnLookFollowsTheStateTable) {
  using Step = std::function<void(CustomButton&)>;
  const Step enter = [](CustomButton& b) { sendPlain(&b, QEvent::Enter); };
  const Step leave = [](CustomButton& b) { sendPlain(&b, QEvent::Leave); };
  const Step press = [](CustomButton& b) { QTest::mousePress(&b, Qt::LeftButton); };
  const Step release = [](CustomButton& b) { QTest::mouseRelease(&b, Qt::LeftButton); };
  const Step rightPress = [](CustomButton& b) { QTest::mousePress(&b, Qt::RightButton); };
  // The looks follow setButtonDisabled(), not just the widget's enabled flag: a new button is
  // enabled for Qt and yet draws "d" until this call.
  const Step enable = [](CustomButton& b) { b.setButtonDisabled(false); };
  const Step disable = [](CustomButton& b) { b.setButtonDisabled(true); };
  const Step check = [](CustomButton& b) {
    // Qt ignores setChecked() on a button that is not checkable, so this comes first.
    b.setCheckable(true);
    b.setChecked(true);
  };
  struct Row {
    const char* what;
    std::vector<std::pair<Step, std::string>> steps;  // each step, then the look it leaves
  };
  const Row rows[] = {
      {"a new button shows its disabled look, also when hovered or pressed",
       {{enter, "d"}, {press, "d"}, {release, "d"}, {leave, "d"}}},
      {"enabled: hover, press, release to normal while still over, leave",
       {{enable, ""}, {enter, "h"}, {press, "p"}, {release, ""}, {leave, ""}, {enter, "h"}}},
      {"a leave clears the press, so the release leaves the state alone",
       {{enable, ""}, {press, "p"}, {leave, ""}, {enter, "h"}, {release, "h"}}},
      {"a right press does not press the look", {{enable, ""}, {rightPress, ""}}},
      {"disabled again", {{enable, ""}, {enter, "h"}, {disable, "d"}, {enter, "d"}, {leave, "d"}}},
      {"checked wins over every other look",
       {{enable, ""}, {check, "c"}, {enter, "c"}, {press, "c"}, {disable, "c"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CustomButton button("Play", KitIcons::path("play"), &window_);
    button.setGeometry(10, 10, 40, 30);
    button.show();
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button.toolTip(), "Play");
    EXPECT_TRUE(button.testAttribute(Qt::WA_TranslucentBackground));
    // Counts from 0, so a failure "after step 2" means the row's third pair.
    int at = 0;
    for (const auto& [step, expected] : row.steps) {
      step(button);
      EXPECT_EQ(look(button), expected) << "after step " << at;
      ++at;
    }
  }
}

// Separates the drawn look from Qt's enabled state: before any setButtonDisabled() call the button
// draws "d" but still emits clicked.
TEST_F(ImageButtons, ANewButtonLooksDisabledYetItsClicksArrive) {
  CustomButton button("Play", KitIcons::path("play"), &window_);
  button.setGeometry(10, 10, 40, 30);
  button.show();
  QSignalSpy clicked(&button, &QPushButton::clicked);
  EXPECT_TRUE(button.isEnabled());
  EXPECT_EQ(look(button), "d");
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
  // Now the widget itself is disabled, so the next click is dropped and the count stays at 1.
  button.setButtonDisabled(true);
  EXPECT_FALSE(button.isEnabled());
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
  // A missing icon draws nothing: the parent's background shows through.
  button.setButtonDisabled(false);
  // Ending with "none" also shows that the earlier icon is not kept when the new path has no
  // picture.
  button.setIconPath(":/kit/absent");
  EXPECT_EQ(button.iconPath(), ":/kit/absent");
  EXPECT_EQ(look(button), "none");
}

TEST_F(ImageButtons, AVolumeButtonReportsHoverAndLeaveButNeverLooksHovered) {
  VolumeButton button("Volume", KitIcons::path("play"), &window_);
  button.setGeometry(10, 10, 40, 30);
  button.show();
  EXPECT_TRUE(button.hasMouseTracking());
  QSignalSpy hover(&button, &VolumeButton::MouseHover);
  QSignalSpy left(&button, &VolumeButton::MouseLeave);
  // Enabled before the events are sent, since the signals are expected only from an enabled
  // button.
  button.setButtonDisabled(false);
  sendPlain(&button, QEvent::Enter);
  EXPECT_EQ(hover.count(), 1);
  EXPECT_EQ(look(button), "");
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_EQ(look(button), "p");
  QTest::mouseRelease(&button, Qt::LeftButton);
  EXPECT_EQ(look(button), "");
  // The spies are not cleared, so the counts of 1 at the end prove that the disabled button added
  // nothing.
  sendPlain(&button, QEvent::Leave);
  EXPECT_EQ(left.count(), 1);
  // A disabled button reports nothing.
  button.setButtonDisabled(true);
  sendPlain(&button, QEvent::Enter);
  sendPlain(&button, QEvent::Leave);
  EXPECT_EQ(hover.count(), 1);
  EXPECT_EQ(left.count(), 1);
}

TEST_F(ImageButtons, ANewFeatureButtonTellsWhereItSitsAndAnnouncesItsShow) {
  QWidget panel(&window_);
  panel.setGeometry(20, 15, 150, 90);
  NewFeatureButton button("Clearix", KitIcons::path("play"), &panel);
  button.setGeometry(30, 40, 24, 18);
  // The calls below go through the base pointer, the type that Feature also holds as its target.
  FeatureWidget* feature = &button;
  // Connected before the panel is shown, so the count of 1 covers both the panel's show and
  // showWidget().
  QSignalSpy shown(feature, &FeatureWidget::widgetShow);
  panel.show();
  feature->showWidget();
  EXPECT_TRUE(button.isVisible());
  EXPECT_EQ(shown.count(), 1);
  EXPECT_EQ(feature->widgetPos(), QPoint(30, 40));
  EXPECT_EQ(feature->widgetWidth(), 24);
  EXPECT_EQ(feature->widgetHeight(), 18);
  EXPECT_EQ(feature->mapPositionTo(&panel), QPoint(30, 40));
  // Offsets add up along the parents: 20 + 30 = 50 across and 15 + 40 = 55 down.
  EXPECT_EQ(feature->mapPositionTo(&window_), QPoint(50, 55));
  const Feature introduced(feature, "Clearix", "Clearer, brighter shots.");
  EXPECT_EQ(introduced.target(), feature);
  EXPECT_EQ(introduced.title(), "Clearix");
}

TEST_F(ImageButtons, TheComboBoxChoosesItemsByIndexAndTakesTheirIcons) {
  CustomComboBox combo("Ratio", KitIcons::path("play"), &window_);
  combo.setGeometry(10, 10, 40, 30);
  combo.show();
  // The lookup is by object name, so renaming the menu breaks this test even if the menu works.
  auto* menu = combo.findChild<AutoHideMenu*>("combo_box_menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(combo.menu(), menu);
  combo.addItem(KitIcons::path("itemA"), "16:9");
  combo.addItem(KitIcons::path("itemB"), "4:3");
  QSignalSpy chosen(&combo, &CustomComboBox::selectedItemChanged);
  // Without this the combo would draw the disabled look and the checks for "" below would fail.
  combo.setButtonDisabled(false);

  struct Row {
    int index;
    int emitted;
    const char* icon;
  };
  // The rows share one combo, so their order counts. With two items only 0 and 1 are valid: 2 and
  // -1 emit nothing and leave itemA, the choice of the row before them, in place.
  const Row rows[] = {{1, 1, "itemB"}, {0, 1, "itemA"}, {2, 0, "itemA"}, {-1, 0, "itemA"}, {1, 1, "itemB"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    chosen.clear();
    combo.setCurrentIndex(row.index);
    // Fatal, because the next line reads the first emission.
    ASSERT_EQ(chosen.count(), row.emitted);
    if (row.emitted) { EXPECT_EQ(chosen.at(0).at(0).toInt(), row.index); }
    EXPECT_EQ(combo.iconPath(), KitIcons::path(row.icon));
    EXPECT_EQ(look(combo, row.icon), "");
  }
  // Choosing through the menu's own action is the same.
  chosen.clear();
  menu->actions().at(0)->trigger();
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toInt(), 0);

  // An action that is not in the menu yields the number of items, one past the last index: 2 here,
  // and 0 once the combo is cleared.
  QAction stranger("elsewhere");
  EXPECT_EQ(combo.indexOf(&stranger), 2);
  EXPECT_EQ(combo.indexOf(menu->actions().at(1)), 1);
  combo.clear();
  EXPECT_EQ(combo.indexOf(&stranger), 0);
  // Index 0 is out of range in an empty combo, so the count stays at the 1 left by the menu's
  // action.
  combo.setCurrentIndex(0);
  EXPECT_EQ(chosen.count(), 1);
}

// The combo box's menu opens on a click, never on a hover, and stays while
// the mouse leaves it; a plain auto-hide menu (the volume slider's) closes
// when the mouse leaves it. Hiding the menu enables the button.
TEST_F(ImageButtons, TheComboMenuOpensOnClickNotHoverAndStaysOnLeave) {
  CustomComboBox combo("Ratio", KitIcons::path("play"), &window_);
  combo.setGeometry(10, 10, 40, 30);
  combo.show();
  combo.addItem(KitIcons::path("itemA"), "16:9");
  combo.setButtonDisabled(false);
  sendPlain(&combo, QEvent::Enter);
  // Lets anything the hover may have posted run first, so a menu opened with a delay would be
  // caught as well.
  QApplication::processEvents();
  EXPECT_FALSE(combo.itemMenu()->isVisible());
  sendPlain(&combo, QEvent::Leave);

  // Disabled on purpose, so that the enabled state after the menu closes can only come from its
  // hiding.
  combo.setButtonDisabled(true);
  AutoHideMenu* menu = combo.itemMenu();
  // popup() returns at once, whereas exec() would block the test until the menu closed.
  menu->popup(window_.mapToGlobal(QPoint(10, 50)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, llog_testing::WaitLimitMs(5000)));
  sendPlain(menu, QEvent::Leave);
  EXPECT_TRUE(menu->isVisible());
  menu->close();
  EXPECT_TRUE(combo.isEnabled());
  EXPECT_EQ(look(combo), "");

  // The counterpart: the same class outside a combo box, given the same leave event, must close.
  AutoHideMenu plain(&window_);
  plain.addAction("item");
  plain.popup(window_.mapToGlobal(QPoint(10, 50)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain, llog_testing::WaitLimitMs(5000)));
  sendPlain(&plain, QEvent::Leave);
  EXPECT_FALSE(plain.isVisible());
}

// Follows one label through hover, selection and image changes, so each check relies on the state
// left by those before it.
TEST_F(ImageButtons, CircleLabelsSelectOnLeftPressesAndPaintTheirRingAndDisc) {
  CircleLabel label(30, &window_);
  label.move(10, 10);
  label.show();
  EXPECT_EQ(label.size(), QSize(60, 60));
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
  label.setData(QString("clip-7"));
  QSignalSpy selected(&label, &CircleLabel::selectdStateChanged);
  QSignalSpy doubled(&label, &CircleLabel::doubleClicked);

  // Reads a pixel at the middle of the top edge, one row down, where the ring lies. It grabs anew
  // on each call, so it shows the current state.
  const auto ring = [&] { return label.grab().toImage().pixelColor(30, 1); };
  EXPECT_EQ(centre(label), QColor(Qt::black));
  EXPECT_EQ(ring(), look::color(look::kGrey80));
  sendPlain(&label, QEvent::Enter);
  EXPECT_EQ(ring(), look::color(look::kGrey35));

  QTest::mousePress(&label, Qt::RightButton);
  EXPECT_EQ(selected.count(), 0);
  EXPECT_FALSE(label.isSelected());
  QTest::mousePress(&label, Qt::LeftButton);
  // The second press emits again and leaves the label selected: a press selects and does not
  // toggle.
  QTest::mousePress(&label, Qt::LeftButton);
  ASSERT_EQ(selected.count(), 2);
  EXPECT_EQ(selected.at(1).at(0).toString(), "clip-7");
  EXPECT_TRUE(label.isSelected());
  EXPECT_EQ(ring(), look::color(look::kAccent));
  // Selection outranks hover, so the ring keeps its accent colour; the plain grey returns only
  // when the selection is cleared.
  sendPlain(&label, QEvent::Leave);
  EXPECT_EQ(ring(), look::color(look::kAccent));
  label.setSelected(false);
  EXPECT_EQ(ring(), look::color(look::kGrey80));
  QTest::mouseDClick(&label, Qt::LeftButton);
  EXPECT_EQ(doubled.count(), 1);

  QImage red(100, 50, QImage::Format_RGB32);
  red.fill(QColor(220, 20, 20));
  label.setImage(red);
  // The image is scaled to the label's width with its proportions kept: 100 by 50 becomes 60 by
  // 30, so row 15 lies inside it and row 45 below it.
  EXPECT_EQ(label.image().size(), QSize(60, 30));
  // Drawn from the top-left corner; below it the circle shows the window.
  EXPECT_EQ(label.grab().toImage().pixelColor(30, 15), QColor(220, 20, 20));
  EXPECT_NE(label.grab().toImage().pixelColor(30, 45), QColor(220, 20, 20));
  // QImage gives changed contents a new key, so an equal key shows that the null, empty and absent
  // images left the old one untouched.
  const qint64 kept = label.image().cacheKey();
  label.setImage(QString());
  label.setImage(QImage());
  label.setImage(QString(":/kit/absent"));
  EXPECT_EQ(label.image().cacheKey(), kept);

  CircleLabel shown(31, &window_);
  shown.setSelectable(false);
  QSignalSpy none(&shown, &CircleLabel::selectdStateChanged);
  QTest::mousePress(&shown, Qt::LeftButton);
  EXPECT_EQ(none.count(), 0);
  EXPECT_FALSE(shown.isSelected());
  EXPECT_EQ(shown.size(), QSize(62, 62));
}

// Compares what the three constructors set and what they share. No window is needed, as the
// buttons are never shown.
TEST(FarsightEntryButton, EachConstructorSetsItsShare) {
  struct Row {
    const char* what;
    // A factory per row, since the rows differ in the constructor they call.
    std::function<FarsightEntryButton*()> make;
    QString text;
    bool handCursor;
    QString tip;
    bool icon;
  };
  QPixmap pixels(4, 4);
  pixels.fill(Qt::red);
  const QIcon icon(pixels);
  const Row rows[] = {
      {"full", [&] { return new FarsightEntryButton("/f/a.corv", icon, "Auto Framing"); }, "/f/a.corv", true,
       "Auto Framing", true},
      {"text", [] { return new FarsightEntryButton("/f/b.corv", nullptr); }, "/f/b.corv", true, "", false},
      {"bare", [] { return new FarsightEntryButton(); }, "", false, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The buttons have no parent to delete them, so the row's pointer owns each one.
    std::unique_ptr<FarsightEntryButton> button(row.make());
    EXPECT_EQ(button->entryText(), row.text);
    EXPECT_EQ(button->status(), 0);
    // The attribute tells whether a cursor was set on the button itself; cursor() alone would also
    // return an inherited one.
    EXPECT_EQ(button->testAttribute(Qt::WA_SetCursor), row.handCursor);
    if (row.handCursor) { EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor); }
    EXPECT_EQ(button->toolTip(), row.tip);
    EXPECT_EQ(!button->icon().isNull(), row.icon);
    EXPECT_TRUE(button->autoFillBackground());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    button->setStatus(3);
    EXPECT_EQ(button->status(), 3);
  }
}

}  // namespace
}  // namespace atelier
