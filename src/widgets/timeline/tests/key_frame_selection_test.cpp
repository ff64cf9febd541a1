// The selection states: every (state, click kind, row type) of the Ctrl-click
// rules and the Shift-click ranges, as one table.
#include <gtest/gtest.h>

#include "widgets/timeline/key_frame_selection.h"

namespace atelier {
namespace {

// Rows of a strip with three points: A, A-B, B, B-C, C (rows 0..4), and a
// substitute point row 5 and a substitute line row 6 for the odd types.
KeyFrameSelection::Rows strip() {
  // The position in this list is the row index the table's `anchor`, `row` and `afterAnchor` refer
  // to, so adding or moving an entry shifts the expectations with it. The second argument is the
  // row type: 0 point, 1 line, 2 and 3 the substitutes.
  return {std::make_shared<PointNode>("A", 0, 0),    std::make_shared<LineNode>("A-B", 1, 0, 10),
          std::make_shared<PointNode>("B", 0, 10),   std::make_shared<LineNode>("B-C", 1, 10, 20),
          std::make_shared<PointNode>("C", 0, 20),   std::make_shared<PointNode>("S", 2, 25),
          std::make_shared<LineNode>("L", 3, 25, 30)};
}

// Builds a new state object for each call. `IdleState` takes no anchor, so the anchor passed with
// `Idle` is dropped, and idle cases give 0.
std::shared_ptr<State> stateOf(SelectionStateKind kind, int anchor) {
  switch (kind) {
    case SelectionStateKind::PointSelected:
      return std::make_shared<PointSelectedState>(anchor);
    case SelectionStateKind::LineSelected:
      return std::make_shared<LineSelectedState>(anchor);
    default:
      return std::make_shared<IdleState>();
  }
}

using K = SelectionStateKind;
// Picks the call under test: `kCtrl` goes to `select`, `kShift` to `selectSection` and `kPlain` to
// `selectOnly`.
enum Click { kCtrl, kShift, kPlain };

struct Case {
  const char* what;
  K state;
  int anchor;
  // Need not agree with `state`: one case is idle while it already holds "S", to show that a
  // Ctrl-click there does not toggle.
  QSet<QString> before;
  Click click;
  // Index into the rows of `strip()`, so it has to stay within 0..6.
  int row;
  K after;
  // With points or lines selected, a Ctrl-click is expected to move the anchor to the clicked row
  // even when it removes that row's name; a Shift-click leaves the anchor where it was.
  int afterAnchor;
  QSet<QString> selected;
};

TEST(KeyFrameSelectionTest, StateTable) {
  // A Shift case, traced: anchor 3 and row 2 span rows 2..3; row 2 is a point, so only "B" is
  // expected and the line in row 3 is left out, although it was selected before. The old selection
  // is replaced, not extended.
  const Case cases[] = {
      // Ctrl-clicks from idle.
      {"idle, ctrl point", K::Idle, 0, {}, kCtrl, 2, K::PointSelected, 2, {"B"}},
      {"idle, ctrl line", K::Idle, 0, {}, kCtrl, 3, K::LineSelected, 3, {"B-C"}},
      {"idle, ctrl substitute point keeps idle", K::Idle, 0, {}, kCtrl, 5, K::Idle, 0, {"S"}},
      {"idle, ctrl substitute line keeps idle", K::Idle, 0, {}, kCtrl, 6, K::Idle, 0, {"L"}},
      {"idle, ctrl on a held name inserts, never removes",
       K::Idle,
       0,
       {"S"},
       kCtrl,
       5,
       K::Idle,
       0,
       {"S"}},
      // Ctrl-clicks with points selected.
      {"point, ctrl another point adds it",
       K::PointSelected,
       0,
       {"A"},
       kCtrl,
       4,
       K::PointSelected,
       4,
       {"A", "C"}},
      {"point, ctrl a selected point removes it",
       K::PointSelected,
       0,
       {"A", "C"},
       kCtrl,
       0,
       K::PointSelected,
       0,
       {"C"}},
      {"point, ctrl the only point empties the set, state stays",
       K::PointSelected,
       2,
       {"B"},
       kCtrl,
       2,
       K::PointSelected,
       2,
       {}},
      {"point, ctrl a line selects the line alone",
       K::PointSelected,
       0,
       {"A", "B"},
       kCtrl,
       1,
       K::LineSelected,
       1,
       {"A-B"}},
      {"point, ctrl a substitute point toggles",
       K::PointSelected,
       0,
       {"A"},
       kCtrl,
       5,
       K::PointSelected,
       5,
       {"A", "S"}},
      {"point, ctrl a substitute line toggles",
       K::PointSelected,
       0,
       {"A"},
       kCtrl,
       6,
       K::PointSelected,
       6,
       {"A", "L"}},
      // Ctrl-clicks with lines selected.
      {"line, ctrl another line adds it",
       K::LineSelected,
       1,
       {"A-B"},
       kCtrl,
       3,
       K::LineSelected,
       3,
       {"A-B", "B-C"}},
      {"line, ctrl a selected line removes it",
       K::LineSelected,
       1,
       {"A-B", "B-C"},
       kCtrl,
       1,
       K::LineSelected,
       1,
       {"B-C"}},
      {"line, ctrl a point selects the point alone",
       K::LineSelected,
       1,
       {"A-B", "B-C"},
       kCtrl,
       4,
       K::PointSelected,
       4,
       {"C"}},
      {"line, ctrl a substitute point toggles",
       K::LineSelected,
       1,
       {"A-B"},
       kCtrl,
       5,
       K::LineSelected,
       5,
       {"A-B", "S"}},
      {"line, ctrl a substitute line toggles",
       K::LineSelected,
       1,
       {"A-B", "L"},
       kCtrl,
       6,
       K::LineSelected,
       6,
       {"A-B"}},
      // Plain clicks from every state.
      {"idle, plain point", K::Idle, 0, {}, kPlain, 4, K::PointSelected, 4, {"C"}},
      {"point, plain line",
       K::PointSelected,
       0,
       {"A", "C"},
       kPlain,
       3,
       K::LineSelected,
       3,
       {"B-C"}},
      {"line, plain substitute point counts as a point",
       K::LineSelected,
       1,
       {"A-B"},
       kPlain,
       5,
       K::PointSelected,
       5,
       {"S"}},
      {"point, plain substitute line counts as a line",
       K::PointSelected,
       0,
       {"A"},
       kPlain,
       6,
       K::LineSelected,
       6,
       {"L"}},
      // Shift-clicks: rows of the clicked type between anchor and row; the
      // state and its anchor stay.
      {"idle, shift row 4 selects the points 0, 2, 4",
       K::Idle,
       0,
       {"B-C"},
       kShift,
       4,
       K::Idle,
       0,
       {"A", "B", "C"}},
      {"point anchored 4, shift row 0 selects 0, 2, 4",
       K::PointSelected,
       4,
       {"C"},
       kShift,
       0,
       K::PointSelected,
       4,
       {"A", "B", "C"}},
      {"point anchored 0, shift a line at 3 selects the lines 1 and 3",
       K::PointSelected,
       0,
       {"A"},
       kShift,
       3,
       K::PointSelected,
       0,
       {"A-B", "B-C"}},
      {"line anchored 3, shift row 2 selects the point between",
       K::LineSelected,
       3,
       {"B-C"},
       kShift,
       2,
       K::LineSelected,
       3,
       {"B"}},
      {"line anchored 1, shift the same row",
       K::LineSelected,
       1,
       {},
       kShift,
       1,
       K::LineSelected,
       1,
       {"A-B"}},
  };
  const KeyFrameSelection::Rows rows = strip();
  for (const Case& c : cases) {
    // A new selection for each case, so no names or anchor carry over and the cases can be
    // reordered freely.
    KeyFrameSelection selection(nullptr);
    selection.setState(stateOf(c.state, c.anchor));
    for (const QString& name : c.before) selection.insert(name);
    const auto& row = rows[c.row];
    // A range click passes no name but the whole row list, since the names it selects come from
    // the rows between the anchor and the clicked one.
    if (c.click == kCtrl)
      selection.select(row->name, c.row, row->type);
    else if (c.click == kShift)
      selection.selectSection(c.row, row->type, rows);
    else
      selection.selectOnly(row->name, c.row, row->type);
    // These are `EXPECT` checks, so one failing case does not hide the later ones; `c.what` tells
    // which case failed.
    EXPECT_EQ(selection.state()->kind(), c.after) << c.what;
    EXPECT_EQ(selection.state()->anchorIndex(), c.afterAnchor) << c.what;
    EXPECT_EQ(selection.names(), c.selected) << c.what;
  }
}

// Unlike the table, this runs several calls on one selection, so each step depends on the state
// the previous one left.
TEST(KeyFrameSelectionTest, CtrlTwiceOnOnePointFromIdleAndReset) {
  const KeyFrameSelection::Rows rows = strip();
  KeyFrameSelection selection(nullptr);
  selection.select("B", 2, 0);
  EXPECT_EQ(selection.names(), QSet<QString>{"B"});
  // The same arguments now meet a different rule. Idle only inserts, so the name disappearing
  // shows that the first click had moved the state to `PointSelected`.
  selection.select("B", 2, 0);
  EXPECT_TRUE(selection.names().isEmpty());
  EXPECT_EQ(selection.state()->kind(), K::PointSelected);
  // Puts a name back first; the set is already empty here, and without this the emptiness check
  // after `reset()` would prove nothing.
  selection.insert("B");
  selection.reset();
  EXPECT_TRUE(selection.names().isEmpty());
  EXPECT_EQ(selection.state()->kind(), K::Idle);
  // The clicks left the anchor at row 2, so 0 shows that `reset()` replaces the anchor as well as
  // the kind.
  EXPECT_EQ(selection.state()->anchorIndex(), 0);
}

}  // namespace
}  // namespace atelier
