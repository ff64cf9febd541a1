// atelier::KeyFrameModel: the key frames of the current project as the rows
// of the timeline's key-frame strip, for the QML scene. With n shown key
// frames (the reserved "default" one is never shown) the rows are point,
// line, point, ..., point: 2n - 1 rows, none for no key frame. Positions are
// ruler pixels (a key frame at t ms sits at millisecond2PixelFloor(t)).
//
// The model keeps the selection, offers the delegates their click, drag and
// delete operations and the main window its add, paste and clear actions.
// Every edit goes into the project document in played time and is committed
// (saved) at once, and is one step of the main window's undo stack
// (KeyFrameEdit): adding, pasting, moving, deleting and clearing here, the
// dock's turns and time changes through recordEdit.
#pragma once

#include <QColor>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "models/timeline/key_frame.h"
#include "models/timeline/key_frame_node.h"
#include "models/timeline/key_frame_track.h"
#include "widgets/timeline/flat_item_model.h"
#include "widgets/timeline/key_frame_selection.h"

namespace atelier {

class ProjectSettings;
class Ruler;

class KeyFrameModel : public FlatItemModel {
  Q_OBJECT
  Q_PROPERTY(bool singleSelected READ isSingleSelected NOTIFY singleSelected)

 public:
  enum Roles {
    NameRole = Qt::UserRole + 1,
    TypeRole,
    StartRole,
    EndRole,
    HeightRole,
    RadiusRole,
    ColorRole,
  };
  using Rows = KeyFrameSelection::Rows;

  explicit KeyFrameModel(Ruler* ruler, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setProjectSettings(std::shared_ptr<ProjectSettings> project) {
    project_ = std::move(project);
  }
  const std::shared_ptr<ProjectSettings>& projectSettings() const { return project_; }
  void resetFromProject();
  void clearRows();

  // For the main window.
  QSet<QString> selectedKeyframes() const { return selection_->names(); }
  int nodeCount() const { return rowCount(); }
  bool canAddKeyFrameAt(int64_t time_ms) const;
  // source: the key frame whose view the new one takes (paste); empty for
  // the view the player shows now.
  void addKeyFrameAt(int64_t time_ms, const QString& source);
  void clearAllKeyFrames();
  // The rows as the strip shows them (derived from the points each time).
  Rows rows() const;
  const KeyFrameSelection& selection() const { return *selection_; }
  // The project's stored key frames (source time), a copy.
  KeyFrameTrack storedKeyFrames() const;
  // One edit of `edited` (the model's project; another project's edit is
  // not recorded) as a step of the window's undo stack: the stored key
  // frames and the selection as they were before it (taken by the caller
  // before the edit), the project's as they are now after it. The step's
  // text is `text` ("Undo Add Keyframe"); edits with one non-empty merge key
  // in a row are one step. An edit that changed nothing is no step.
  void recordEdit(const ProjectSettings* edited, const KeyFrameTrack& before, const QSet<QString>& selectedBefore,
                  const QString& text, const QString& mergeKey = QString());
  // Undo and redo: the stored key frames put back whole, those of `selected`
  // that exist shown selected, the preview told and the project committed.
  void restoreKeyFrames(const KeyFrameTrack& stored, const QSet<QString>& selected);
  // Whether the project's key frames are those of `stored`.
  bool holds(const KeyFrameTrack& stored) const;
  // Two stored tracks alike as the project file writes them.
  static bool sameKeyFrames(const KeyFrameTrack& a, const KeyFrameTrack& b);
  // The serial of the hand on the preview's view (a press, a key, a run of
  // wheel turns): the turns of one are one undo step.
  quint64 viewGesture() const { return view_gesture_; }

  Q_INVOKABLE void setSelected(const QString& name);
  Q_INVOKABLE void addSelected(const QString& name);
  Q_INVOKABLE void selectSection(const QString& name);
  Q_INVOKABLE void clearSelected();
  Q_INVOKABLE void deleteSelected();
  Q_INVOKABLE bool isSelected(const QString& name) const { return selection_->contains(name); }
  Q_INVOKABLE bool isSingleSelected() const { return selection_->names().size() < 2; }
  Q_INVOKABLE uint getLeftBoundary(const QString& name) const;
  Q_INVOKABLE uint getRightBoundary(const QString& name) const;
  Q_INVOKABLE void moveKeyFrame(const QString& keyframe_name, uint pos);
  Q_INVOKABLE void endMoveKeyFrame(const QString& keyframe_name, uint pos);

 public slots:
  Q_INVOKABLE void copyKeyframe(const QString& name);
  void onKeyFrameMoved(const QString& keyframe_name, uint new_time_ms);
  // A new hand on the preview's view begins.
  void beginViewGesture() { ++view_gesture_; }

 signals:
  void keyframeSelected(QSet<QString> name, int64_t time_ms);
  void keyframesChanged();
  void playerShouldSeek(int64_t time);
  void singleSelected();
  void showMoveKeyFrameErrorMessageBox();

 protected:
  int itemCount() const override { return static_cast<int>(shown_.size()); }
  // Saves the project with the window title refreshed.
  virtual void commitChange();
  // The view the player shows now, into the key frame (the node is unused).
  virtual void fillCameraFromView(const std::shared_ptr<KeyFrameNode>& node, KeyFrame& keyFrame);

 private:
  using Points = std::vector<std::shared_ptr<PointNode>>;
  enum class Click { kPlain, kCtrl, kShift };

  void click(const QString& name, Click kind);
  void rebuildFromProject();
  void sortPoints();
  void linkPoints();
  int rowOf(const QString& name) const;
  int rowForPosition(int64_t position) const;
  void placeNode(const std::shared_ptr<PointNode>& point);
  void removeNode(const QString& name);
  void removeSubstitute(const QString& name);
  QString freePointName() const;
  KeyFrame makeKeyFrameAt(int64_t time_ms, const QString& source);
  void signalColors();
  void forgetCopied(const QString& name);

  std::shared_ptr<KeyFrameSelection> selection_;
  Points points_;
  // The rows as the views were last told them: the rows derived from the
  // points once an edit is complete, and the announced step in between.
  Rows shown_;
  Ruler* ruler_;
  std::shared_ptr<ProjectSettings> project_;
  quint64 view_gesture_ = 0;
};

}  // namespace atelier
