// The resolution editor through its line edits: ranges per mode and ratio,
// refusals of values typed too large (box while typing, ValueChanged still
// sent), the checks on confirm, and the ProRes width rule with its toast.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "dialog_test_support.h"
#include "widgets/resolution_editor.h"
#include "llog_testing/wait_limit.h"

namespace resolution_editor {
namespace {

using atelier::testing::BoxAnswerer;

// A field that is not found is reported by its name here, so the failure shows which one was
// missing.
QLineEdit* edit(ResolutionEditor& editor, const char* name) {
  auto* found = editor.findChild<QLineEdit*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

TEST(ResolutionModel, RangesFollowModeAndRatio) {
  struct Case {
    int mode;
    std::pair<int, int> ratio;
    std::pair<int, int> width, height;
  };
  // One side has a fixed limit and the other follows from the ratio, rounded down. Mode 0 at 16:9
  // allows a width of 10000, so the height ends at 10000 * 9 / 16 = 5625; the height starts at
  // 100, so the width starts at 100 * 16 / 9 = 177. Mode 2 limits the shorter side instead: 1088
  // gives 1088 * 16 / 9 = 1934. At 9:16 the two ranges change places.
  const Case cases[] = {
      {0, {16, 9}, {177, 10000}, {100, 5625}}, {2, {16, 9}, {177, 1934}, {100, 1088}},
      {0, {1, 1}, {100, 10000}, {100, 10000}}, {3, {2, 1}, {200, 2560}, {100, 1280}},
      {1, {9, 16}, {100, 5625}, {177, 10000}}, {2, {9, 16}, {100, 1088}, {177, 1934}},
  };
  for (const Case& c : cases) {
    ResolutionModel model(c.mode, c.ratio);
    EXPECT_EQ(model.widthRange(), c.width) << c.mode << " " << c.ratio.first << ":" << c.ratio.second;
    EXPECT_EQ(model.heightRange(), c.height) << c.mode << " " << c.ratio.first << ":" << c.ratio.second;
  }
}

TEST(ResolutionModel, ValidatorsAndCopies) {
  EXPECT_TRUE(LargerThan100Validator(100).check());
  EXPECT_FALSE(LargerThan100Validator(99).check());
  // The sign does not matter: -8 leaves no remainder when divided by 4, while -6 leaves -2.
  EXPECT_TRUE(DividedevenlyValidator(-8, 4).check());
  EXPECT_FALSE(DividedevenlyValidator(-6, 4).check());
  // The right side is not evaluated when the left one fails.
  struct Counting : Vallidator {
    // Counts through a pointer, as the validator itself is handed over to AndValidator and the
    // test keeps just the number.
    int* calls;
    explicit Counting(int* c) : calls(c) {}
    // The comma operator adds the call first and then returns true.
    bool check() override { return ++*calls, true; }
  };
  int calls = 0;
  EXPECT_FALSE(AndValidator(std::make_shared<LargerThan100Validator>(5), std::make_shared<Counting>(&calls)).check());
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(AndValidator(std::make_shared<LargerThan100Validator>(500), std::make_shared<Counting>(&calls)).check());
  EXPECT_EQ(calls, 1);

  ResolutionModel a(2, {16, 9});
  a.setWidthText("1000");
  a.setHeightText("562");
  a.setNativeSize({3840, 1920});
  // Format 2 needs a width divisible by 16: 1000 is cut to 62 * 16 = 992, and the height follows
  // as 992 * 9 / 16 = 558. These are the texts the copies below must show.
  a.onEncodingFormatChanged(2, 0);
  // A copy takes the mode and the texts but not the sizes: the saved size starts at -1 x -1 and
  // the native size at 0 x 0, not at the 3840 x 1920 set above.
  ResolutionModel copy(a);
  EXPECT_EQ(copy.mode(), 2);
  EXPECT_EQ(copy.widthText(), "992");
  EXPECT_EQ(copy.savedSize(), QSize(-1, -1));
  EXPECT_EQ(copy.nativeSize(), QSize(0, 0));
  ResolutionModel b(1, {1, 1});
  b.setNativeSize({10, 10});
  // Assignment takes the mode and the texts too, but leaves the target's own native size of 10 x
  // 10 alone.
  b = a;
  EXPECT_EQ(b.mode(), 2);
  EXPECT_EQ(b.heightText(), "558");
  EXPECT_EQ(b.nativeSize(), QSize(10, 10));
}

// One typed value per case: what the two fields show afterwards, the box
// shown at once (if any), then what confirming gives.
TEST(ResolutionEditor, TypedValuesAndConfirmation) {
  const QString kVideoLongest = "The longest side of the video resolution cannot exceed %1!";
  const QString kImageLongest = "The longest side of the image resolution cannot exceed %1!";
  const QString kMinimum = "Width or height should be higher than 100!";
  // Asked for in modes 0 and 2. Mode 1 gets the rule below: the same 1922 x 1081 is refused in
  // modes 0 and 1, each with its own message.
  const QString kBy4 = "Width should be divisible by 4 and height should be divisible by 2!";
  const QString kBy2 = "Width and height should be divisible by 2!";
  struct Case {
    int mode;
    std::pair<int, int> ratio;
    QSize native;
    const char* field;  // the line edit typed into; null types nothing
    QString typed;
    QString shownWidth, shownHeight, editMessage;
    bool confirmed;
    QString confirmMessage, finalWidth, finalHeight;
  };
  // A value over the limit is corrected while typing, so confirming then passes: 1935 in mode 2
  // falls back to 1920 x 1080. A width of 1934 is within range and gives 1934 * 9 / 16 = 1087, but
  // confirming refuses it, as 1934 leaves 2 when divided by 4; the fields keep it. Text that is no
  // number counts as 0, and there confirming also raises the fields to the minimum, 177 x 100. The
  // native size 2882 x 1441 passes in spite of the divisibility rule, but 2878 typed over it does
  // not.
  const Case cases[] = {
      {0, {2, 1}, {}, "line_edit_width", "10001", "10000", "5000", kVideoLongest.arg(10000), true, "", "10000", "5000"},
      {2, {16, 9}, {}, "line_edit_width", "1935", "1920", "1080",
       "The shortest side of the video resolution cannot exceed 1088!", true, "", "1920", "1080"},
      {2, {16, 9}, {}, "line_edit_height", "1089", "1920", "1080",
       "The shortest side of the video resolution cannot exceed 1088!", true, "", "1920", "1080"},
      {2, {16, 9}, {}, "line_edit_width", "1934", "1934", "1087", "", false, kBy4, "1934", "1087"},
      {0, {16, 9}, {}, "line_edit_width", "abc", "0", "0", "", false, kMinimum, "177", "100"},
      {0, {16, 9}, {}, "line_edit_height", "", "0", "0", "", false, kMinimum, "177", "100"},
      {3, {1, 1}, {}, "line_edit_height", "2561", "2560", "2560", kImageLongest.arg(2560), true, "", "2560", "2560"},
      {1, {16, 9}, {}, "line_edit_width", "1922", "1922", "1081", "", false, kBy2, "1922", "1081"},
      {0, {16, 9}, {}, "line_edit_width", "1922", "1922", "1081", "", false, kBy4, "1922", "1081"},
      {0, {1, 1}, {}, "line_edit_width", "100", "100", "100", "", true, "", "100", "100"},
      {0, {1, 1}, {}, "line_edit_width", "99", "99", "99", "", false, kMinimum, "100", "100"},
      {0, {2, 1}, {2882, 1441}, nullptr, "", "2882", "1441", "", true, "", "2882", "1441"},
      {0, {2, 1}, {2882, 1441}, "line_edit_width", "2878", "2878", "1439", "", false, kBy4, "2878", "1439"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("mode %1, %2:%3, %4 <- '%5'")
                     .arg(c.mode).arg(c.ratio.first).arg(c.ratio.second).arg(c.field ? c.field : "-").arg(c.typed)
                     .toStdString());
    ResolutionEditor editor;
    editor.show();
    // A default QSize is -1 x -1 and so counts as empty; such cases start from 1920 x 1080
    // whatever their ratio. The others start at their native size, which the case without typing
    // then confirms unchanged.
    const QSize start = c.native.isEmpty() ? QSize(1920, 1080) : c.native;
    editor.initialize(c.mode, c.ratio, start, c.native);
    QSignalSpy changed(&editor, &ResolutionEditor::ValueChanged);
    {
      BoxAnswerer boxes;
      // setText() emits textChanged but not textEdited, so the editor has to react to the former
      // for this to count as typing.
      if (c.field) edit(editor, c.field)->setText(c.typed);
      EXPECT_EQ(edit(editor, "line_edit_width")->text(), c.shownWidth);
      EXPECT_EQ(edit(editor, "line_edit_height")->text(), c.shownHeight);
      EXPECT_EQ(boxes.texts, c.editMessage.isEmpty() ? QStringList() : QStringList{c.editMessage});
      // Typing into one field rewrites the other as well, yet a single ValueChanged is sent for
      // both.
      EXPECT_EQ(changed.count(), c.field ? 1 : 0);
    }
    // A new answerer, so that a box shown while typing is not counted again with those of the
    // confirmation.
    BoxAnswerer boxes;
    EXPECT_EQ(editor.checkResolution(), c.confirmed);
    EXPECT_EQ(boxes.texts, c.confirmMessage.isEmpty() ? QStringList() : QStringList{c.confirmMessage});
    if (!boxes.titles.isEmpty()) {
      EXPECT_EQ(boxes.titles.first(), QApplication::applicationName());
    }
    EXPECT_EQ(edit(editor, "line_edit_width")->text(), c.finalWidth);
    EXPECT_EQ(edit(editor, "line_edit_height")->text(), c.finalHeight);
    // On this class width() and height() give the resolution in the fields, not the size of the
    // widget.
    EXPECT_EQ(editor.width(), c.finalWidth.toInt());
    EXPECT_EQ(editor.height(), c.finalHeight.toInt());
  }
}

TEST(ResolutionEditor, FormAndInitialize) {
  ResolutionEditor editor;
  EXPECT_EQ(editor.objectName(), "ResolutionEditor");
  ASSERT_NE(editor.findChild<QLabel*>("label_x"), nullptr);
  EXPECT_EQ(editor.findChild<QLabel*>("label_x")->text(), "X");
  // With no validator on the field, letters and numbers out of range get in and are left to the
  // editor's own checks.
  EXPECT_EQ(edit(editor, "line_edit_width")->validator(), nullptr);
  QSignalSpy changed(&editor, &ResolutionEditor::ValueChanged);
  // No checks are applied to the proposed size, and programmatic changes do
  // not come back as edits.
  editor.initialize(0, {16, 9}, QSize(20000, 33), QSize(0, 0));
  EXPECT_EQ(edit(editor, "line_edit_width")->text(), "20000");
  EXPECT_EQ(edit(editor, "line_edit_height")->text(), "33");
  EXPECT_EQ(changed.count(), 0);
  editor.clearResolution();
  EXPECT_EQ(edit(editor, "line_edit_width")->text(), "");
  // An empty field reads as 0.
  EXPECT_EQ(editor.width(), 0);
  EXPECT_EQ(changed.count(), 0);
}

// Puts a recorder in the place of the main window, where the toast about the width rule arrives.
class ResolutionEditorProRes : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps gtest from running the test body, which needs the
    // application.
    ASSERT_NE(atelier::AtelierApplication::instance(), nullptr);
    atelier::AtelierApplication::instance()->setMainWindow(&window);
  }
  void TearDown() override { atelier::AtelierApplication::instance()->setMainWindow(nullptr); }
  // Reads the two line edits, so the tests compare what the user would see.
  QString size(ResolutionEditor& editor) {
    return edit(editor, "line_edit_width")->text() + "x" + edit(editor, "line_edit_height")->text();
  }
  atelier::testing::ToastRecorder window;
};

TEST_F(ResolutionEditorProRes, WidthRuleWithToastAndSavedSizeRestored) {
  const QString kToast = "ProRes requires width divisible by 16.";
  struct Case {
    QSize start;
    QString inProRes;
    bool toast;
  };
  // 1922 is cut to 120 * 16 = 1920, which gives a height of 1080, and 1000 to 992 with 558. 1920
  // is already a multiple of 16, so nothing changes and no toast is due.
  const Case cases[] = {{{1922, 1081}, "1920x1080", true}, {{1000, 562}, "992x558", true},
                        {{1920, 1080}, "1920x1080", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inProRes.toStdString());
    // The recorder is shared by all cases of the loop; without this the toasts would add up and
    // the count would be wrong.
    window.texts.clear();
    ResolutionEditor editor;
    editor.initialize(0, {16, 9}, c.start, {});
    // The first number is the format chosen and the second the one left, so the calls form a chain
    // from 0 to 1, 2 and back to 0. Format 1 leaves the size alone.
    editor.onEncodingFormatChanged(1, 0);
    const QString start = QString("%1x%2").arg(c.start.width()).arg(c.start.height());
    EXPECT_EQ(size(editor), start);
    editor.onEncodingFormatChanged(2, 1);
    EXPECT_EQ(size(editor), c.inProRes);
    // The toast is posted and arrives later, so the count is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(window.texts.size(), c.toast ? 1 : 0, llog_testing::WaitLimitMs(5000));
    if (c.toast) {
      EXPECT_EQ(window.texts.first(), kToast);
      EXPECT_EQ(window.durations.first(), 2000);
    }
    // Leaving format 2 brings back the size from before it: 992 x 558 becomes 1000 x 562 again,
    // which could not be worked out from the shortened size.
    editor.onEncodingFormatChanged(0, 2);
    EXPECT_EQ(size(editor), start);
  }
}

TEST_F(ResolutionEditorProRes, SizeSavedEvenWithoutAdjustmentAndKeptAcrossInitialize) {
  ResolutionEditor editor;
  editor.initialize(0, {16, 9}, {1920, 1080}, {});
  // 1920 x 1080 needs no adjustment here but is saved all the same, as the return to format 0
  // below shows.
  editor.onEncodingFormatChanged(2, 0);
  edit(editor, "line_edit_width")->setText("1280");
  EXPECT_EQ(size(editor), "1280x720");
  // Neither the typed 1280 x 720 nor this new start replaces the saved size, so leaving format 2
  // gives 1920 x 1080 and not 640 x 360.
  editor.initialize(0, {16, 9}, {640, 360}, {});
  editor.onEncodingFormatChanged(0, 2);
  EXPECT_EQ(size(editor), "1920x1080");
  // No width at all is aligned to nothing; the minimum rule then refuses it.
  editor.initialize(0, {16, 9}, {20, 11}, {});
  editor.onEncodingFormatChanged(2, 0);
  EXPECT_EQ(size(editor), "0x0");
  BoxAnswerer boxes;
  EXPECT_FALSE(editor.checkResolution());
  EXPECT_EQ(boxes.texts, QStringList{"Width or height should be higher than 100!"});
  // The box belongs to the application's main window, here the recorder, and not to the editor.
  // value(0) yields null on an empty list, so a missing box fails the check instead of crashing.
  EXPECT_EQ(boxes.parents.value(0), &window);
}

}  // namespace
}  // namespace resolution_editor
