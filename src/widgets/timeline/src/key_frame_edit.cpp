/*
 * An undo step that holds the whole key-frame track and the selection from before and after an
 * edit, and puts either pair back through KeyFrameModel::restoreKeyFrames. It acts only while the
 * model still shows the project it was made for.
 */
#include "widgets/timeline/key_frame_edit.h"

#include <utility>

#include "models/project_settings.h"
#include "widgets/timeline/key_frame_model.h"

namespace atelier {

KeyFrameEdit::KeyFrameEdit(KeyFrameModel* model, KeyFrameTrack before, QSet<QString> selectedBefore,
                           KeyFrameTrack after, QSet<QString> selectedAfter, const QString& text,
                           const QString& mergeKey)
    : QUndoCommand(text),
      model_(model),
      project_(model->projectSettings()),
      before_(std::move(before)),
      after_(std::move(after)),
      selectedBefore_(std::move(selectedBefore)),
      selectedAfter_(std::move(selectedAfter)),
      mergeKey_(mergeKey) {}

// Also checks the content: undo expects the after state in the project, redo the before state.
bool KeyFrameEdit::applies(bool undoing) const {
  if (model_ == nullptr || project_.expired() || model_->projectSettings() != project_.lock()) return false;
  return model_->holds(undoing ? after_ : before_);
}

void KeyFrameEdit::undo() { apply(before_, selectedBefore_); }

// QUndoStack::push calls redo at once, when the edit is already made, so the first call only sets
// the flag.
void KeyFrameEdit::redo() {
  if (pushed_) return apply(after_, selectedAfter_);
  pushed_ = true;
}

void KeyFrameEdit::apply(const KeyFrameTrack& state, const QSet<QString>& selected) {
  // A command whose model shows another project by then is left alone (the
  // window clears its stack when another file is shown).
  if (model_ == nullptr || project_.expired() || model_->projectSettings() != project_.lock()) return;
  model_->restoreKeyFrames(state, selected);
}

bool KeyFrameEdit::mergeWith(const QUndoCommand* other) {
  const auto* next = dynamic_cast<const KeyFrameEdit*>(other);
  if (next == nullptr || next->mergeKey_.isEmpty() || next->mergeKey_ != mergeKey_ || model_ == nullptr ||
      next->project_.lock() != project_.lock() || !KeyFrameModel::sameKeyFrames(next->before_, after_))
    return false;
  // before_ stays, so one undo takes back both edits.
  after_ = next->after_;
  selectedAfter_ = next->selectedAfter_;
  return true;
}

}  // namespace atelier
