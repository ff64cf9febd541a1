// atelier::SeeklineAreaListModel: the Seekline areas of the current project
// as the timeline's bars (times on the timeline, ms), with the bar of a
// tracking run in progress (status 0 until the run ends) growing with the
// player's time. The timeline widget publishes it to QML as
// "SeeklineAreaModel": QML selects bars, deletes them (each deletion is
// saved to the project at once and recorded as a usage event) and asks for
// a rebuild when the clip's width changes. GUI thread only.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

#include "project/rendering/observation.h"

namespace atelier {

class SeeklineAreaTrack;

class SeeklineAreaListModel : public QAbstractListModel, public Observer {
  Q_OBJECT
  Q_PROPERTY(bool visible READ visible NOTIFY visibleStatusChanged)

 public:
  enum Roles {
    StartTimeRole = Qt::UserRole,  // 256
    EndTimeRole,
    TrackStatusRole,
    SelectedRole,
    AreaIdRole
  };
  struct Row {
    QString areaId;  // empty for the bar of a run in progress
    qlonglong sourceStart = 0;
    qlonglong sourceEnd = 0;
    bool selected = false;
    qlonglong start = 0;  // timeline positions: what QML draws
    qlonglong end = 0;
    int trackStatus = 1;  // 0 tracking, 1 done
  };

  explicit SeeklineAreaListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  Q_INVOKABLE int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  Q_INVOKABLE QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Deletes the area from the current project, saves the project, rebuilds
  // the rows and records "seekline_deleted".
  Q_INVOKABLE void DeleteSeeklineArea(QString areaId);
  // The same for every selected bar, one after the other in row order.
  Q_INVOKABLE void DeleteSeletecdSeeklineArea();
  // Selects the bar of that id and deselects the others.
  Q_INVOKABLE void SeletecdSeeklineArea(QString areaId);
  // A click at pos: the first selected bar that does not hold pos is
  // deselected.
  Q_INVOKABLE void ChangeSeeklineAreaSelectStatus(int pos);
  // While visible: the rows again from the current project.
  Q_INVOKABLE void ResetModel();

  bool visible() const { return visible_; }
  // False clears the rows; true rebuilds them from the current project.
  void setVisible(bool visible);
  // With a current project, the bar of the run in progress ends at time.
  void updateRunningBar(qlonglong time);
  // The rows of the track's areas, all finished and unselected.
  void refreshFromTrack(const SeeklineAreaTrack& track);
  const std::vector<Row>& rows() const { return rows_; }

  // Observer: a notice resets the model.
  void update(const std::string& notice, int64_t index) override;

 public slots:
  // A tracking run began at startTime: a provisional bar there.
  void OnAddSeeklineArea(qlonglong startTime);

 signals:
  void visibleStatusChanged();
  void updateTrackProcess();

 private:
  void rebuildFromProject();
  void deleteArea(const QString& areaId);
  void selectRow(int row, bool selected);

  std::vector<Row> rows_;
  bool visible_ = true;
};

}  // namespace atelier
