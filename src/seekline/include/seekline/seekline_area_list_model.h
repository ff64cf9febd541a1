// atelier::SeeklineAreaListModel: the Seekline areas of the current project
// as rows of the timeline scene (timeline times in ms), with the area being
// tracked now (status 0 until the tracker is done, then 1) growing with the
// player's time. This form holds what the timeline uses: rows from a track,
// the tracked area's growth, selection, deletion from the project (saved at
// once) and the visibility switch.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

namespace atelier {

class SeeklineAreaTrack;

class SeeklineAreaListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles {
    StartTimeRole = Qt::UserRole + 1,
    EndTimeRole,
    TrackStatusRole,
    SelectedRole,
    AreaIdRole
  };
  struct Row {
    qlonglong startTime;
    qlonglong endTime;
    int trackStatus;  // 0 tracking, 1 done
    bool selected;
    QString areaId;
  };

  explicit SeeklineAreaListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The area and the selected areas go from the project, which is saved.
  Q_INVOKABLE void DeleteSeeklineArea(const QString& areaId);
  Q_INVOKABLE void DeleteSeletecdSeeklineArea();
  // The area alone is selected.
  Q_INVOKABLE void SeletecdSeeklineArea(const QString& areaId);
  // A click at a time: the areas around it are selected, the others not.
  Q_INVOKABLE void ChangeSeeklineAreaSelectStatus(qlonglong time);
  Q_INVOKABLE void ResetModel();

  // False clears the rows; true loads the current project's areas.
  void setVisible(bool visible);
  // With a current project, the first area still being tracked ends at time.
  void onTimeCode(qlonglong time);
  void reloadFromTrack(const SeeklineAreaTrack& track);
  const std::vector<Row>& rows() const { return rows_; }

 public slots:
  // Tracking of a new area began at startTime.
  void OnAddSeeklineArea(qlonglong startTime);

 signals:
  void updateTrackProcess();
  void visibleStatusChanged();

 private:
  void deleteAreas(const QStringList& ids);

  std::vector<Row> rows_;
};

}  // namespace atelier
