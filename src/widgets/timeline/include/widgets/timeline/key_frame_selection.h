// atelier::KeyFrameSelection: which rows of the key-frame strip are selected,
// and the state that decides what a Ctrl-click does and where a Shift-click
// range starts. Points and lines are not mixed by clicks: a plain click
// selects one row; a Ctrl-click adds or removes a row of the kind already
// selected and switches to the clicked row alone when it is of the other
// kind; a Shift-click selects every row of the clicked kind between the
// anchor and the clicked row.
//
// The Ctrl-click rules of the three states are one table (kCtrlClickRules).
#pragma once

#include <QSet>
#include <QString>
#include <memory>
#include <vector>

#include "models/timeline/key_frame_node.h"

namespace atelier {

class KeyFrameModel;
class KeyFrameSelection;

enum class SelectionStateKind { Idle, PointSelected, LineSelected };

class State {
 public:
  virtual ~State() = default;
  // The reaction to a Ctrl-click.
  virtual void select(KeyFrameSelection& selection, const QString& name, int index, int type);
  virtual int anchorIndex() const = 0;
  virtual SelectionStateKind kind() const = 0;
};

class IdleState : public State {
 public:
  int anchorIndex() const override { return 0; }
  SelectionStateKind kind() const override { return SelectionStateKind::Idle; }
};

class PointSelectedState : public State {
 public:
  explicit PointSelectedState(int anchor) : anchor(anchor) {}
  int anchorIndex() const override { return anchor; }
  SelectionStateKind kind() const override { return SelectionStateKind::PointSelected; }
  int anchor;
};

class LineSelectedState : public State {
 public:
  explicit LineSelectedState(int anchor) : anchor(anchor) {}
  int anchorIndex() const override { return anchor; }
  SelectionStateKind kind() const override { return SelectionStateKind::LineSelected; }
  int anchor;
};

// One Ctrl-click rule: in `state`, a click on a row of `rowType` (-1: any type
// no earlier rule of the state names) does `action`, and the state becomes
// `next` anchored at the clicked row (kKeep: the state object stays).
struct CtrlClickRule {
  enum Action { kInsert, kToggle, kSelectOnly };
  enum Next { kKeep, kPoint, kLine };
  SelectionStateKind state;
  int rowType;
  Action action;
  Next next;
};

inline constexpr CtrlClickRule kCtrlClickRules[] = {
    {SelectionStateKind::Idle, KeyFrameNode::kPoint, CtrlClickRule::kInsert, CtrlClickRule::kPoint},
    {SelectionStateKind::Idle, KeyFrameNode::kLine, CtrlClickRule::kInsert, CtrlClickRule::kLine},
    {SelectionStateKind::Idle, -1, CtrlClickRule::kInsert, CtrlClickRule::kKeep},
    {SelectionStateKind::PointSelected, KeyFrameNode::kLine, CtrlClickRule::kSelectOnly,
     CtrlClickRule::kLine},
    {SelectionStateKind::PointSelected, -1, CtrlClickRule::kToggle, CtrlClickRule::kPoint},
    {SelectionStateKind::LineSelected, KeyFrameNode::kPoint, CtrlClickRule::kSelectOnly,
     CtrlClickRule::kPoint},
    {SelectionStateKind::LineSelected, -1, CtrlClickRule::kToggle, CtrlClickRule::kLine},
};

const CtrlClickRule& ctrlClickRule(SelectionStateKind state, int rowType);

class KeyFrameSelection {
 public:
  using Rows = std::vector<std::shared_ptr<KeyFrameNode>>;

  explicit KeyFrameSelection(KeyFrameModel* model)
      : state_(std::make_shared<IdleState>()), model_(model) {}

  void reset();
  // The name alone; a point state (types 0 and 2) or a line state anchored at
  // the row.
  void selectOnly(const QString& name, int index, int type);
  // A Ctrl-click, handed to the current state.
  void select(const QString& name, int index, int type) {
    const std::shared_ptr<State> current = state_;  // alive while it replaces itself
    current->select(*this, name, index, type);
  }
  // A Shift-click: every row of the clicked type between the anchor and the
  // clicked row (both included); the state stays.
  void selectSection(int index, int type, const Rows& rows);

  const QSet<QString>& names() const { return names_; }
  bool contains(const QString& name) const { return names_.contains(name); }
  void insert(const QString& name) { names_.insert(name); }
  void remove(const QString& name) { names_.remove(name); }
  const std::shared_ptr<State>& state() const { return state_; }
  void setState(std::shared_ptr<State> state) { state_ = std::move(state); }
  KeyFrameModel* model() const { return model_; }

 private:
  QSet<QString> names_;
  std::shared_ptr<State> state_;
  KeyFrameModel* model_;
};

}  // namespace atelier
