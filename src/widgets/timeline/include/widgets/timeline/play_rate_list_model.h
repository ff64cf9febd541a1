// play_rate::PlayRateListModel: the rows of the timeline's speed-ramp strip,
// one per item of the observed speed-ramp track, in timeline pixels, with the
// colour, label and selection of the item and the free space on both sides
// within which its edges may be dragged; while an item is being added, the
// edit session's pending row. Rebuilt after every change of the track.
#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "models/timeline/play_rate_track.h"
#include "project/rendering/observation.h"

namespace atelier {
class Ruler;
class TimelineTracksModel;
}  // namespace atelier

namespace play_rate {

// Slow rates and "None" blue, fast rates red.
QColor colourFor(const RateEntry& entry);

class PlayRateListModel : public QAbstractListModel, public atelier::Observer {
  Q_OBJECT
  Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleStatusChanged)

 public:
  enum Roles {
    StartPosRole = Qt::UserRole,
    EndPosRole,
    ColorRole,
    TextRole,
    LeftBoundaryRole,
    RightBoundaryRole,
    SelectedRole,
  };
  using PixelRange = std::pair<int, int>;
  struct Row {
    int start;
    int end;
    QColor colour;
    QString text;
    bool selected;
  };

  PlayRateListModel(std::shared_ptr<SrcTimePlayRateTrack> track, atelier::Ruler* ruler,
                    atelier::TimelineTracksModel* tracks, QObject* parent = nullptr);
  ~PlayRateListModel() override;

  Q_INVOKABLE int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  Q_INVOKABLE QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setTrack(std::shared_ptr<SrcTimePlayRateTrack> track);
  const std::shared_ptr<SrcTimePlayRateTrack>& track() const { return track_; }
  void update(const std::string& notice, int64_t index) override;
  void refresh();
  // The session's row of an item being added; returns its index.
  int addPendingRow(PixelRange range, const RateEntry& entry);
  void setRowRange(int row, PixelRange range);
  bool visible() const { return visible_; }
  void setVisible(bool visible);

 signals:
  void visibleStatusChanged();

 private:
  atelier::Ruler* ruler_;
  std::shared_ptr<SrcTimePlayRateTrack> track_;
  atelier::TimelineTracksModel* tracks_;
  bool visible_ = true;
  std::vector<Row> rows_;
};

}  // namespace play_rate
