/*
 * Works out which key frames are selected after a timeline click and which state follows. The
 * current state finds its rule by its own kind and the clicked row type, edits the name set and
 * gives the selection a new state built with the clicked index. Section selection starts from the
 * anchor that state reports.
 */
#include "widgets/timeline/key_frame_selection.h"

#include <algorithm>

namespace atelier {

const CtrlClickRule& ctrlClickRule(SelectionStateKind state, int rowType) {
  for (const CtrlClickRule& rule : kCtrlClickRules) {
    // The first match wins and -1 fits any type, so within a state a specific rule must stand
    // before its general one.
    if (rule.state == state && (rule.rowType == rowType || rule.rowType == -1)) return rule;
  }
  // Every state ends with a rule for any type.
  return kCtrlClickRules[0];
}

void State::select(KeyFrameSelection& selection, const QString& name, int index, int type) {
  const CtrlClickRule& rule = ctrlClickRule(kind(), type);
  if (rule.action == CtrlClickRule::kSelectOnly) {
    selection.selectOnly(name, index, type);
    return;
  }
  if (rule.action == CtrlClickRule::kToggle && selection.contains(name))
    selection.remove(name);
  else
    selection.insert(name);
  if (rule.next == CtrlClickRule::kPoint)
    selection.setState(std::make_shared<PointSelectedState>(index));
  else if (rule.next == CtrlClickRule::kLine)
    selection.setState(std::make_shared<LineSelectedState>(index));
}

void KeyFrameSelection::reset() {
  names_.clear();
  state_ = std::make_shared<IdleState>();
}

void KeyFrameSelection::selectOnly(const QString& name, int index, int type) {
  names_.clear();
  names_.insert(name);
  if (type == KeyFrameNode::kPoint || type == KeyFrameNode::kPointSubstitute)
    state_ = std::make_shared<PointSelectedState>(index);
  else
    state_ = std::make_shared<LineSelectedState>(index);
}

void KeyFrameSelection::selectSection(int index, int type, const Rows& rows) {
  const int anchor = state_->anchorIndex();
  names_.clear();
  // Clamped to the rows: anchor 5 and index 2 with four rows select 2 to 3; no rows give last = -1
  // and the loop is skipped.
  const int last = std::min(std::max(anchor, index), static_cast<int>(rows.size()) - 1);
  for (int i = std::max(0, std::min(anchor, index)); i <= last; ++i) {
    if (rows[i]->type == type) names_.insert(rows[i]->name);
  }
}

}  // namespace atelier
