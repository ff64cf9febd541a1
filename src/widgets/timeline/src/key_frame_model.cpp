/*
 * Keeps the key-frame rows of the timeline, points sorted by pixel with a line between neighbours,
 * in step with the project's key-frame track. Adding, deleting and dropping a key frame write to
 * the project first, then rebuild the rows from it, and hand recordEdit the earlier track for an
 * undo step. While a point is dragged, a substitute point moves among the rows and the project
 * keeps the old time until the drop. The selection goes by name and is mirrored to the
 * application.
 */
#include "widgets/timeline/key_frame_model.h"

#include <QBuffer>
#include <QMetaObject>
#include <QUndoStack>
#include <QXmlStreamWriter>
#include <algorithm>

#include "Source/VideoAsset.h"
#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "models/project_settings.h"
#include "models/timeline/key_frame_track.h"
#include "models/timeline_settings.h"
#include "seekline/seekline_area.h"
#include "widgets/timeline/key_frame_edit.h"
#include "widgets/timeline/ruler.h"

namespace atelier {
namespace {

constexpr int kDeleteKeyframeEvent = 10;  // "delete_keyframe"
const QString kSubstituteSuffix = QStringLiteral("_substitute");

// rebuildFromProject reads ids back with fromLocal8Bit, so both directions must keep the same
// encoding or names no longer find their key frames.
std::string idOf(const QString& name) { return name.toLocal8Bit().toStdString(); }

// The stored (source) time of a key frame; -1 when the project has none of
// that id.
int64_t storedTime(const ProjectSettings& project, const std::string& id) {
  const KeyFrameTrack& track = project.timelineSettings()->recording.keyFrameTrack;
  const auto it = track.find(id);
  return it == track.end() ? -1 : (*it)->time;
}

// Null while there is no main window; recordEdit then records nothing.
QUndoStack* undoStack() {
  CorvanaAtelier* window = CorvanaAtelier::instance();
  return window != nullptr ? window->undoStack() : nullptr;
}

}  // namespace

KeyFrameModel::KeyFrameModel(Ruler* ruler, QObject* parent)
    : FlatItemModel(parent), selection_(std::make_shared<KeyFrameSelection>(this)), ruler_(ruler) {
  // Registered by name so that Qt can carry these types as arguments of queued signals.
  qRegisterMetaType<QSet<QString>>("QSet<QString>");
  qRegisterMetaType<int64_t>("int64_t");
}

QVariant KeyFrameModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  const KeyFrameNode& node = *shown_[index.row()];
  // A point is 8 high with radius 4, which makes it round; a line is a bar 2 high.
  const bool pointLike =
      node.type == KeyFrameNode::kPoint || node.type == KeyFrameNode::kPointSubstitute;
  switch (role) {
    case NameRole:
      return node.name;
    case TypeRole:
      return node.type;
    case StartRole:
      return QVariant::fromValue<qint64>(node.start());
    case EndRole:
      return QVariant::fromValue<qint64>(node.end());
    case HeightRole:
      return pointLike ? 8 : 2;
    case RadiusRole:
      return pointLike ? 4 : 0;
    case ColorRole:
      // The selection colour wins over the substitute's, which is the same yellow at about a third
      // of its opacity (89 of 255).
      if (selection_->contains(node.name)) return QColor(255, 209, 0, 255);
      if (node.type == KeyFrameNode::kPointSubstitute || node.type == KeyFrameNode::kLineSubstitute)
        return QColor(255, 209, 0, 89);
      return QColor(112, 112, 112, 255);
    default:
      return QVariant();
  }
}

QHash<int, QByteArray> KeyFrameModel::roleNames() const {
  return {{NameRole, "name"},     {TypeRole, "type"},     {StartRole, "start"}, {EndRole, "end"},
          {HeightRole, "height"}, {RadiusRole, "radius"}, {ColorRole, "color"}};
}

// Points and lines alternate, so n points give 2n - 1 rows: three points give point, line, point,
// line, point. linkPoints must have run before, since the lines are taken from nextLine.
KeyFrameModel::Rows KeyFrameModel::rows() const {
  Rows rows;
  for (size_t i = 0; i < points_.size(); ++i) {
    rows.push_back(points_[i]);
    if (i + 1 < points_.size()) rows.push_back(points_[i]->nextLine);
  }
  return rows;
}

void KeyFrameModel::resetFromProject() {
  beginResetModel();
  rebuildFromProject();
  endResetModel();
}

void KeyFrameModel::clearRows() {
  if (rowCount() == 0) return;
  beginResetModel();
  points_.clear();
  shown_.clear();
  endResetModel();
  clearSelected();
}

// Replaces the rows without telling the views, so it belongs between beginResetModel and
// endResetModel. The key frame with the reserved id gets no row, and without a project the rows
// end up empty. Times become whole pixels here: at 50 pixels per second one pixel covers 20 ms, so
// close key frames can share a position.
void KeyFrameModel::rebuildFromProject() {
  points_.clear();
  if (project_) {
    const KeyFrameTrack track = project_->keyFrameTrack();
    for (const auto& keyFrame : track.keyFrames()) {
      if (keyFrame->id == KeyFrameTrack::kReservedId) continue;
      points_.push_back(std::make_shared<PointNode>(
          QString::fromLocal8Bit(keyFrame->id.c_str()), KeyFrameNode::kPoint,
          static_cast<int64_t>(ruler_->millisecond2PixelFloor(keyFrame->time))));
    }
  }
  sortPoints();
  linkPoints();
  shown_ = rows();
}

// Stable, so that points on the same pixel keep their order.
void KeyFrameModel::sortPoints() {
  std::stable_sort(points_.begin(), points_.end(),
                   [](const std::shared_ptr<PointNode>& a, const std::shared_ptr<PointNode>& b) {
                     return a->start() < b->start();
                   });
}

// Needs sorted points. Each call makes new lines, named after both neighbours, such as
// "point0-point1". The nextLine of a point and the prevLine of the one after it are separate
// objects with equal content; rows() shows the former.
void KeyFrameModel::linkPoints() {
  for (size_t i = 0; i < points_.size(); ++i) {
    PointNode& point = *points_[i];
    if (i + 1 == points_.size()) {
      point.nextLine.reset();
    } else {
      const PointNode& right = *points_[i + 1];
      point.nextLine = std::make_shared<LineNode>(
          point.name + "-" + right.name, KeyFrameNode::kLine, point.start(), right.start());
    }
    if (i == 0) {
      point.prevLine.reset();
    } else {
      const PointNode& left = *points_[i - 1];
      point.prevLine = std::make_shared<LineNode>(left.name + "-" + point.name, KeyFrameNode::kLine,
                                                  left.start(), point.start());
    }
  }
}

int KeyFrameModel::rowOf(const QString& name) const {
  for (size_t i = 0; i < shown_.size(); ++i) {
    if (shown_[i]->name == name) return static_cast<int>(i);
  }
  return -1;
}

// Finds the first row that ends beyond the position. With points at 10 and 50 the rows are point,
// line, point: position 30 gives 1, the line to split; 5 gives 0, in front of all; 50 or more
// gives 3, behind all.
int KeyFrameModel::rowForPosition(int64_t position) const {
  for (size_t i = 0; i < shown_.size(); ++i) {
    if (shown_[i]->end() > position) return static_cast<int>(i);
  }
  return rowCount();
}

// The views are told each step as it happens, and the rows they read always
// match what they were told: the line that the point splits leaves first,
// then the line, point, line that replace it come in.
void KeyFrameModel::placeNode(const std::shared_ptr<PointNode>& point) {
  const int a = rowForPosition(point->start());
  const int count = rowCount();
  int last = a + 1;
  // In the middle, row a is a line. With points at 10 and 50, a point at 30 removes row 1 and
  // inserts rows 1 to 3, which leaves five rows. In front or behind, just the point and one line
  // come in, rows a and a + 1.
  if (a >= 1 && a < count) {
    beginRemoveRows(QModelIndex(), a, a);
    shown_.erase(shown_.begin() + a);
    endRemoveRows();
    last = a + 2;
  } else if (count == 0) {
    last = a;  // a lone point has no line
  }
  beginInsertRows(QModelIndex(), a, last);
  points_.push_back(point);
  sortPoints();
  linkPoints();
  shown_ = rows();
  endInsertRows();
}

// The name must be that of a point, because erasePoint looks the node up in points_. An unknown
// name is ignored.
void KeyFrameModel::removeNode(const QString& name) {
  const int a = rowOf(name);
  if (a < 0) return;
  const int count = rowCount();
  const auto erasePoint = [&](const std::shared_ptr<KeyFrameNode>& node) {
    points_.erase(std::find(points_.begin(), points_.end(), node));
    sortPoints();
    linkPoints();
    shown_ = rows();
  };
  const std::shared_ptr<KeyFrameNode> node = shown_[a];
  // A point at either end leaves with its single line: of five rows, removing row 0 takes 0 and 1,
  // removing row 4 takes 3 and 4. A lone point takes only itself.
  if (a == 0 || a == count - 1) {
    const int first = a == 0 ? 0 : a - 1;
    const int last = a == 0 ? (count == 1 ? 0 : 1) : a;
    beginRemoveRows(QModelIndex(), first, last);
    erasePoint(node);
    endRemoveRows();
    return;
  }
  // A point in the middle leaves with the lines on both sides, and one joined line takes their
  // place: removing row 2 of five takes rows 1 to 3, then inserts row 1. shown_ is cut by hand in
  // between so that the row count matches what the views have been told.
  beginRemoveRows(QModelIndex(), a - 1, a + 1);
  shown_.erase(shown_.begin() + (a - 1), shown_.begin() + (a + 2));
  endRemoveRows();
  beginInsertRows(QModelIndex(), a - 1, a - 1);
  erasePoint(node);
  endInsertRows();
}

// Compares pixels, not times: at 50 pixels per second, 1000 ms and 1019 ms both fall on pixel 50,
// so the second is refused. Lines are skipped because they merely end where a point lies.
bool KeyFrameModel::canAddKeyFrameAt(int64_t time_ms) const {
  if (time_ms < 0) return false;
  if (rowCount() == 0) return true;
  const int64_t pixel = ruler_->millisecond2PixelFloor(time_ms);
  for (const auto& node : shown_) {
    if (node->type != KeyFrameNode::kLine && node->end() == pixel) return false;
  }
  return true;
}

// Takes the lowest free number, so names of deleted points are used again: with point0 and point2
// present the result is point1.
QString KeyFrameModel::freePointName() const {
  for (int k = 0;; ++k) {
    const QString name = QStringLiteral("point%1").arg(k);
    if (rowOf(name) < 0) return name;
  }
}

// With a source, its camera transform is copied, and the default one stays if the source no longer
// exists; without a source the camera comes from the view.
KeyFrame KeyFrameModel::makeKeyFrameAt(int64_t time_ms, const QString& source) {
  const int pixel = ruler_->millisecond2PixelFloor(time_ms);
  const QString name = freePointName();
  const auto node = std::make_shared<PointNode>(name, KeyFrameNode::kPoint, pixel);
  node->source = source;
  KeyFrame keyFrame(idOf(name), 0, defaultCameraTransform());
  if (!source.isEmpty()) {
    const KeyFrame from = project_->keyFrameTrack().keyFrame(idOf(source));
    if (!from.id.empty()) keyFrame.transform = from.transform;
  } else {
    fillCameraFromView(node, keyFrame);
  }
  // The time goes through the pixel and back so that it agrees with the row: at 50 pixels per
  // second, 1010 ms falls on pixel 50 and is stored as 1000 ms.
  keyFrame.time = ruler_->pixel2Millisecond(pixel);
  return keyFrame;
}

// Needs a project. The track and selection are captured before the project changes, and the new
// point can be selected only after the reset has given it a row. recordEdit comes last because it
// reads the state after the edit from the project and the selection.
void KeyFrameModel::addKeyFrameAt(int64_t time_ms, const QString& source) {
  const KeyFrameTrack before = storedKeyFrames();
  const QSet<QString> selectedBefore = selectedKeyframes();
  const KeyFrame keyFrame = makeKeyFrameAt(time_ms, source);
  project_->addKeyFrame(keyFrame);
  resetFromProject();
  clearSelected();
  const QString name = QString::fromLocal8Bit(keyFrame.id.c_str());
  setSelected(name);
  emit keyframesChanged();
  commitChange();
  recordEdit(project_.get(), before, selectedBefore, source.isEmpty() ? tr("Add Keyframe") : tr("Paste Keyframe"));
}

void KeyFrameModel::clearAllKeyFrames() {
  const KeyFrameTrack before = storedKeyFrames();
  const QSet<QString> selectedBefore = selectedKeyframes();
  project_->clearKeyFrames();
  resetFromProject();
  clearSelected();
  recordEdit(project_.get(), before, selectedBefore, tr("Clear All Keyframes"));
}

// Reads the recording's own track, in stored time, not the one the rows are built from;
// restoreKeyFrames expects this form.
KeyFrameTrack KeyFrameModel::storedKeyFrames() const {
  return project_ ? project_->timelineSettings()->recording.keyFrameTrack : KeyFrameTrack();
}

// Two tracks are equal when writeLists writes the same bytes for both, so whatever it writes
// counts, not just ids and times. Differing sizes settle it without writing anything.
bool KeyFrameModel::sameKeyFrames(const KeyFrameTrack& a, const KeyFrameTrack& b) {
  const auto written = [](const KeyFrameTrack& track) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    track.writeLists(writer);
    return bytes;
  };
  return a.keyFrames().size() == b.keyFrames().size() && written(a) == written(b);
}

bool KeyFrameModel::holds(const KeyFrameTrack& stored) const {
  return project_ && sameKeyFrames(project_->timelineSettings()->recording.keyFrameTrack, stored);
}

// Skips edits of a project other than the one shown, and edits that left the track as it was, so
// no undo step without effect appears. The stack takes ownership of the command.
void KeyFrameModel::recordEdit(const ProjectSettings* edited, const KeyFrameTrack& before,
                               const QSet<QString>& selectedBefore, const QString& text, const QString& mergeKey) {
  if (!project_ || edited != project_.get()) return;
  KeyFrameTrack after = storedKeyFrames();
  if (sameKeyFrames(before, after)) return;
  if (QUndoStack* stack = undoStack())
    stack->push(new KeyFrameEdit(this, before, selectedBefore, std::move(after), selectedKeyframes(), text, mergeKey));
}

// The way back for undo and redo, so it saves the change but records no new edit.
void KeyFrameModel::restoreKeyFrames(const KeyFrameTrack& stored, const QSet<QString>& selected) {
  if (!project_) return;
  project_->restoreKeyFrames(stored);
  clearSelected();
  resetFromProject();
  // The copied key frame goes with the key frame it names.
  if (AtelierApplication* app = AtelierApplication::instance())
    if (!app->copiedKeyFrame().isEmpty() && storedTime(*project_, idOf(app->copiedKeyFrame())) < 0)
      app->setCopiedKeyFrame(QString());
  // The first name found replaces the selection and the others are added to it. Names without a
  // row are skipped and do not use up that first turn.
  bool first = true;
  for (const QString& name : selected) {
    if (rowOf(name) < 0) continue;
    if (first)
      setSelected(name);
    else
      addSelected(name);
    first = false;
  }
  emit keyframesChanged();
  commitChange();
}

void KeyFrameModel::setSelected(const QString& name) { click(name, Click::kPlain); }
void KeyFrameModel::addSelected(const QString& name) { click(name, Click::kCtrl); }
void KeyFrameModel::selectSection(const QString& name) { click(name, Click::kShift); }

// Common path of the three kinds of click: it updates the selection, mirrors the names to the
// application, and tells listeners the time of the clicked row, taken from its start pixel. For a
// line that is the point on its left.
void KeyFrameModel::click(const QString& name, Click kind) {
  const int row = rowOf(name);
  if (row < 0) return;  // the delegates pass names of rows only; anything else is no click
  const int type = shown_[row]->type;
  switch (kind) {
    case Click::kPlain:
      selection_->selectOnly(name, row, type);
      break;
    case Click::kCtrl:
      selection_->select(name, row, type);
      break;
    case Click::kShift:
      selection_->selectSection(row, type, shown_);
      break;
  }
  if (AtelierApplication* app = AtelierApplication::instance())
    app->setSelectedKeyFrames(selection_->names());
  emit keyframeSelected(selection_->names(),
                        ruler_->pixel2Millisecond(static_cast<int>(shown_[row]->start())));
  signalColors();
  emit singleSelected();
}

// Announces an empty selection with time 0.
void KeyFrameModel::clearSelected() {
  selection_->reset();
  if (AtelierApplication* app = AtelierApplication::instance()) app->setSelectedKeyFrames({});
  emit keyframeSelected({}, 0);
  signalColors();
  emit singleSelected();
}

// Covers every row, since a click can also change the colour of rows that were selected before it.
void KeyFrameModel::signalColors() {
  if (rowCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {ColorRole});
}

void KeyFrameModel::forgetCopied(const QString& name) {
  AtelierApplication* app = AtelierApplication::instance();
  if (app && app->copiedKeyFrame() == name) app->setCopiedKeyFrame(QString());
}

void KeyFrameModel::deleteSelected() {
  EventTracker::instance().trackWithProperties(AnalyticsSession::instance().currentFileProperties(),
                                               kDeleteKeyframeEvent);
  // Copied because clearSelected empties the selection before recordEdit needs these names as the
  // selection to restore on undo.
  const QSet<QString> names = selection_->names();
  const KeyFrameTrack before = storedKeyFrames();
  for (const QString& name : names) {
    project_->deleteKeyFrame(idOf(name));
    forgetCopied(name);
  }
  clearSelected();
  resetFromProject();
  commitChange();
  emit keyframesChanged();
  recordEdit(project_.get(), before, names, names.size() == 1 ? tr("Delete Keyframe") : tr("Delete Keyframes"));
}

uint KeyFrameModel::getLeftBoundary(const QString&) const {
  return ruler_->millisecond2PixelCeil(0);
}

// The limit is the clip's played length: its duration in seconds is turned into milliseconds, then
// into played time, then into a pixel. 10000 ms played at 50 pixels per second gives 500. Without
// a project, metadata or video asset the length counts as 0.
uint KeyFrameModel::getRightBoundary(const QString&) const {
  int32_t played = 0;
  const AtelierApplication* app = AtelierApplication::instance();
  if (app && project_) {
    const auto metadata = MetadataCache::instance().getMetadata(app->currentPreview().name, true);
    const auto video =
        metadata ? std::dynamic_pointer_cast<orxrender::VideoAsset>(metadata->GetAsset()) : nullptr;
    if (video)
      played = static_cast<int32_t>(
          project_->toPlayedTime(static_cast<int64_t>(video->GetDuration() * 1000.0)));
  }
  return ruler_->millisecond2PixelFloor(played);
}

// Runs during a drag: the original point stays where it is, and a substitute named after it shows
// the new position.
void KeyFrameModel::moveKeyFrame(const QString& keyframe_name, uint pos) {
  const int row = rowOf(keyframe_name);
  if (row < 0) return;
  const QString name = keyframe_name + kSubstituteSuffix;
  std::shared_ptr<PointNode> substitute;
  for (const auto& point : points_) {
    if (point->name == name) substitute = point;
  }
  // On the first move the substitute is given a row near the original, so the steps below find one
  // to take out.
  if (!substitute) {
    substitute =
        std::make_shared<PointNode>(name, KeyFrameNode::kPointSubstitute, shown_[row]->start() + 3);
    placeNode(substitute);
  }
  substitute->setPosition(pos);
  // Taken out and placed again because its neighbours, and so the lines around it, can differ at
  // the new position. The local pointer keeps the node alive in between.
  removeSubstitute(keyframe_name);
  placeNode(substitute);
}

void KeyFrameModel::removeSubstitute(const QString& name) {
  const QString substitute = name + kSubstituteSuffix;
  removeNode(substitute);
  selection_->reset();
  forgetCopied(substitute);
  commitChange();
}

// Ends the drag: this is where the new time reaches the project.
void KeyFrameModel::endMoveKeyFrame(const QString& keyframe_name, uint pos) {
  if (rowOf(keyframe_name) < 0) return;
  const int64_t t = ruler_->pixel2Millisecond(static_cast<int>(pos));
  for (const auto& area : project_->seeklineAreaTrack()->areas()) {
    // Both ends of a Seekline area count as inside: for 2000 to 4000, a drop at 4000 is refused.
    // The reset then also removes the substitute, which the project does not know.
    if (area->mapped_start_time <= t && t <= area->mapped_end_time) {
      resetFromProject();
      emit showMoveKeyFrameErrorMessageBox();
      return;
    }
  }
  if (rowOf(keyframe_name + kSubstituteSuffix) >= 0) removeSubstitute(keyframe_name);
  const std::string id = idOf(keyframe_name);
  const int64_t before = storedTime(*project_, id);
  const KeyFrameTrack old = storedKeyFrames();
  // removeSubstitute has reset the selection by now, so the dragged key frame itself is named as
  // the one to select on undo.
  const QSet<QString> selectedBefore{keyframe_name};
  project_->moveKeyFrame(id, t);
  resetFromProject();
  // Saved whenever the stored time changed, also when the time read back in
  // played time equals the old one.
  const bool moved = storedTime(*project_, id) != before;
  if (moved) commitChange();
  emit keyframesChanged();
  setSelected(keyframe_name);
  if (moved) recordEdit(project_.get(), old, selectedBefore, tr("Move Keyframe"));
}

void KeyFrameModel::copyKeyframe(const QString&) {
  const AtelierApplication* app = AtelierApplication::instance();
  // Called by method name through Qt's meta-object system; without a main window nothing happens.
  if (app && app->mainWindow()) QMetaObject::invokeMethod(app->mainWindow(), "OnCopyKeyframe");
}

// Takes a time in milliseconds, whereas moveKeyFrame and endMoveKeyFrame take a pixel.
void KeyFrameModel::onKeyFrameMoved(const QString& keyframe_name, uint new_time_ms) {
  project_->moveKeyFrame(idOf(keyframe_name), new_time_ms);
  resetFromProject();
  emit playerShouldSeek(new_time_ms);
}

void KeyFrameModel::commitChange() { CorvanaAtelier::commitProjectChange(true); }

void KeyFrameModel::fillCameraFromView(const std::shared_ptr<KeyFrameNode>&, KeyFrame& keyFrame) {
  keyFrame.transform = CorvanaAtelier::currentCameraTransform();
}

}  // namespace atelier
