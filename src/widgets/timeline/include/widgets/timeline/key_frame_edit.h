// atelier::KeyFrameEdit: one edit of a project's key frames as the window's
// undo stack holds it: the stored key frames (source time, with their
// transitions) before and after the edit, and the key frames selected with
// each. Undo puts the state before back whole, redo the state after; both
// through the key-frame model, which shows, previews and saves it. The edit
// is made before the command is pushed, so the push's own redo changes
// nothing.
//
// Consecutive edits with one merge key (a drag of the preview's view, the
// values of one field typed digit by digit) are one step.
//
// A step applies only while the project shows the state it left (after for
// undo, before for redo): anything that changed the key frames outside the
// stack makes it stale, and the window says so instead of undoing it.
#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUndoCommand>
#include <memory>

#include "models/timeline/key_frame_track.h"

namespace atelier {

class KeyFrameModel;
class ProjectSettings;

class KeyFrameEdit : public QUndoCommand {
 public:
  // The merge id of every key-frame edit (QUndoCommand::id).
  static constexpr int kMergeId = 0x4b46;

  KeyFrameEdit(KeyFrameModel* model, KeyFrameTrack before, QSet<QString> selectedBefore, KeyFrameTrack after,
               QSet<QString> selectedAfter, const QString& text, const QString& mergeKey);

  void undo() override;
  void redo() override;
  int id() const override { return mergeKey_.isEmpty() ? -1 : kMergeId; }
  bool mergeWith(const QUndoCommand* other) override;

  // Whether undo (undoing true) or redo would start from the state this
  // step left: the model still edits its project and the project's key
  // frames are the step's after (undo) or before (redo) state.
  bool applies(bool undoing) const;

 private:
  void apply(const KeyFrameTrack& state, const QSet<QString>& selected);

  QPointer<KeyFrameModel> model_;
  std::weak_ptr<ProjectSettings> project_;
  KeyFrameTrack before_, after_;
  QSet<QString> selectedBefore_, selectedAfter_;
  QString mergeKey_;
  bool pushed_ = false;
};

}  // namespace atelier
