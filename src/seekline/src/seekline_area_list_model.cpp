#include "seekline/seekline_area_list_model.h"

#include <algorithm>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "models/project_settings.h"
#include "seekline/seekline_area.h"

namespace atelier {
namespace {

std::shared_ptr<ProjectSettings> currentProject() {
  const AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentProjectSettings() : nullptr;
}

}  // namespace

int SeeklineAreaListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SeeklineAreaListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  const Row& row = rows_[index.row()];
  switch (role) {
    case StartTimeRole:
      return row.startTime;
    case EndTimeRole:
      return row.endTime;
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

void SeeklineAreaListModel::OnAddSeeklineArea(qlonglong startTime) {
  const int row = rowCount();
  beginInsertRows(QModelIndex(), row, row);
  rows_.push_back(
      {startTime, startTime, 0, false, QStringLiteral("seeklineArea%1").arg(startTime)});
  endInsertRows();
}

void SeeklineAreaListModel::onTimeCode(qlonglong time) {
  if (!currentProject()) return;
  const auto it =
      std::find_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.trackStatus == 0; });
  if (it == rows_.end()) return;
  it->endTime = time;
  const QModelIndex changed = index(static_cast<int>(it - rows_.begin()));
  emit dataChanged(changed, changed, {EndTimeRole});
  emit updateTrackProcess();
}

void SeeklineAreaListModel::reloadFromTrack(const SeeklineAreaTrack& track) {
  beginResetModel();
  rows_.clear();
  for (const auto& area : track.areas())
    rows_.push_back({area->mapped_start_time, area->mapped_end_time, 1, false,
                     QString::fromStdString(area->id)});
  endResetModel();
}

void SeeklineAreaListModel::setVisible(bool visible) {
  if (!visible) {
    beginResetModel();
    rows_.clear();
    endResetModel();
  } else if (const auto project = currentProject()) {
    reloadFromTrack(*project->seeklineAreaTrack());
  }
  emit visibleStatusChanged();
}

void SeeklineAreaListModel::SeletecdSeeklineArea(const QString& areaId) {
  for (Row& row : rows_) row.selected = row.areaId == areaId;
  if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

void SeeklineAreaListModel::ChangeSeeklineAreaSelectStatus(qlonglong time) {
  for (Row& row : rows_) row.selected = row.startTime <= time && time <= row.endTime;
  if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

void SeeklineAreaListModel::DeleteSeeklineArea(const QString& areaId) { deleteAreas({areaId}); }

void SeeklineAreaListModel::DeleteSeletecdSeeklineArea() {
  QStringList ids;
  for (const Row& row : rows_) {
    if (row.selected) ids << row.areaId;
  }
  if (!ids.isEmpty()) deleteAreas(ids);
}

void SeeklineAreaListModel::deleteAreas(const QStringList& ids) {
  const auto project = currentProject();
  if (!project) return;
  for (const QString& id : ids) project->deleteSeeklineArea(id.toStdString());
  CorvanaAtelier::commitProjectChange(true);
  reloadFromTrack(*project->seeklineAreaTrack());
}

void SeeklineAreaListModel::ResetModel() {
  beginResetModel();
  endResetModel();
}

}  // namespace atelier
