/*
 * Turns the areas of the current project into rows that a timeline view draws. rows_ is a
 * snapshot: deletions go to the project, after which rebuildFromProject reads the track again and
 * replaces the rows, which also drops the selection and the bar of a run in progress. Selection
 * and the growing end are changed in place and announced with dataChanged, while changes to the
 * number of rows sit between beginResetModel and endResetModel.
 */
#include "seekline/seekline_area_list_model.h"

#include <algorithm>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/track_event.h"
#include "models/project_settings.h"
#include "seekline/seekline_area.h"

namespace atelier {
namespace {

std::shared_ptr<ProjectSettings> currentProject() {
  const AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentProjectSettings() : nullptr;
}

// The usage event "seekline_deleted" in the tracker's table.
int seeklineDeletedEvent() {
  // Scans the table once, on the first call, up to the first empty name; -1 means that the event
  // is not listed.
  static const int value = [] {
    for (int i = 0;; ++i) {
      const std::string name = TrackEventName::text(i);
      if (name.empty() || name == "seekline_deleted") return name.empty() ? -1 : i;
    }
  }();
  return value;
}

}  // namespace

int SeeklineAreaListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SeeklineAreaListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return QVariant();
  const Row& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case StartTimeRole:
      return row.start;
    case EndTimeRole:
      return row.end;
    case TrackStatusRole:
      return row.trackStatus;
    case SelectedRole:
      return row.selected;
    case AreaIdRole:
      return row.areaId;
    default:
      return QVariant();
  }
}

QHash<int, QByteArray> SeeklineAreaListModel::roleNames() const {
  return {{StartTimeRole, "StartTime"},
          {EndTimeRole, "EndTime"},
          {TrackStatusRole, "TrackStatus"},
          {SelectedRole, "Selected"},
          {AreaIdRole, "AreaId"}};
}

void SeeklineAreaListModel::update(const std::string&, int64_t) {
  // rows_ stays as it is; the reset makes attached views read it again.
  beginResetModel();
  endResetModel();
}

void SeeklineAreaListModel::OnAddSeeklineArea(qlonglong startTime) {
  if (!currentProject()) return;
  beginResetModel();
  Row row;
  // The bar starts with zero width and an empty areaId; status 0 is how updateRunningBar finds it.
  row.sourceStart = row.sourceEnd = row.start = row.end = startTime;
  row.trackStatus = 0;
  rows_.push_back(row);
  endResetModel();
}

void SeeklineAreaListModel::updateRunningBar(qlonglong time) {
  if (!currentProject()) return;
  const auto it = std::find_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.trackStatus == 0; });
  if (it == rows_.end()) return;
  // Only the drawn end moves; sourceEnd keeps the start time.
  it->end = time;
  // The bar's delegate reads its end from the role.
  const QModelIndex changed = index(static_cast<int>(it - rows_.begin()));
  emit dataChanged(changed, changed, {EndTimeRole});
  emit updateTrackProcess();
}

void SeeklineAreaListModel::refreshFromTrack(const SeeklineAreaTrack& track) {
  beginResetModel();
  rows_.clear();
  for (const auto& area : track.areas()) {
    Row row;
    row.areaId = QString::fromUtf8(area->id.c_str());
    row.sourceStart = area->start_time;
    row.sourceEnd = area->end_time;
    row.start = area->mapped_start_time;
    row.end = area->mapped_end_time;
    row.trackStatus = 1;
    rows_.push_back(row);
  }
  endResetModel();
}

void SeeklineAreaListModel::rebuildFromProject() {
  // Without a project the rows stay as they are.
  if (const auto project = currentProject()) refreshFromTrack(*project->seeklineAreaTrack());
}

void SeeklineAreaListModel::setVisible(bool visible) {
  visible_ = visible;
  if (!visible) {
    beginResetModel();
    rows_.clear();
    endResetModel();
  } else if (currentProject()) {
    rebuildFromProject();
    beginResetModel();
    endResetModel();
  }
}

void SeeklineAreaListModel::ResetModel() {
  if (!visible_ || !currentProject()) return;
  rebuildFromProject();
  beginResetModel();
  endResetModel();
}

// The caller must pass a row in range; it is not checked here.
void SeeklineAreaListModel::selectRow(int row, bool selected) {
  rows_[static_cast<size_t>(row)].selected = selected;
  const QModelIndex changed = index(row);
  emit dataChanged(changed, changed, {SelectedRole});
}

// An id that no row has leaves every bar deselected.
void SeeklineAreaListModel::SeletecdSeeklineArea(QString areaId) {
  for (int i = 0; i < rowCount(); ++i) {
    const Row& row = rows_[static_cast<size_t>(i)];
    if (row.areaId == areaId)
      selectRow(i, true);
    else if (row.selected)
      selectRow(i, false);
  }
}

void SeeklineAreaListModel::ChangeSeeklineAreaSelectStatus(int pos) {
  // Both ends count as inside: for a selected bar from 1000 to 2000, pos 2000 keeps the selection
  // and 2001 removes it.
  const auto it = std::find_if(rows_.begin(), rows_.end(),
                               [pos](const Row& r) { return r.selected && (pos < r.start || pos > r.end); });
  if (it != rows_.end()) selectRow(static_cast<int>(it - rows_.begin()), false);
}

void SeeklineAreaListModel::deleteArea(const QString& areaId) {
  const auto project = currentProject();
  if (!project) return;
  // The project must lose the area before the commit and before the rebuild reads its track. The
  // rebuild replaces rows_, so areaId must not refer to a string inside a row.
  project->deleteSeeklineArea(areaId.toUtf8().toStdString());
  CorvanaAtelier::commitProjectChange(true);
  rebuildFromProject();
  EventTracker::instance().trackWithProperties(AnalyticsSession::instance().currentFileProperties(),
                                               seeklineDeletedEvent());
}

void SeeklineAreaListModel::DeleteSeeklineArea(QString areaId) { deleteArea(areaId); }

void SeeklineAreaListModel::DeleteSeletecdSeeklineArea() {
  // The ids are copied first because each deleteArea rebuilds rows_, which would invalidate a loop
  // over it and clear the other selections.
  QStringList ids;
  for (const Row& row : rows_) {
    if (row.selected) ids << row.areaId;
  }
  for (const QString& id : ids) deleteArea(id);
}

}  // namespace atelier
