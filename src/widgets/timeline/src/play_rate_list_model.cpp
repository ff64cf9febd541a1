/*
 * Shows the speed ranges of a play-rate track as list rows measured in pixels. The model observes
 * its track and rebuilds its rows on a change, taking range ends from source time through media
 * time to ruler pixels. A pending row and a changed row range live in the rows alone, not in the
 * track, so the next rebuild replaces them with what the track holds.
 */
#include "widgets/timeline/play_rate_list_model.h"

#include <algorithm>

#include "models/analytics/event_tracker.h"
#include "widgets/timeline/ruler.h"
#include "widgets/timeline/timeline_tracks_model.h"

namespace play_rate {
namespace {

constexpr int kSpeedAdjustmentAddedEvent = 19;  // "speed_adjustment_added"

// A row may run right to left, with start above end, so positions are compared through low and
// high.
int low(const PlayRateListModel::Row& row) { return std::min(row.start, row.end); }
int high(const PlayRateListModel::Row& row) { return std::max(row.start, row.end); }

}  // namespace

QColor colourFor(const RateEntry& entry) {
  // The three slow rates and the none rate share the blue; any other entry gets the red.
  for (const RateEntry* slow : {&eighthRate(), &quarterRate(), &halfRate(), &noneRate()}) {
    if (entry == *slow) return QColor(71, 149, 233, 255);
  }
  return QColor(241, 54, 73, 255);
}

PlayRateListModel::PlayRateListModel(std::shared_ptr<SrcTimePlayRateTrack> track,
                                     atelier::Ruler* ruler, atelier::TimelineTracksModel* tracks,
                                     QObject* parent)
    : QAbstractListModel(parent), ruler_(ruler), tracks_(tracks) {
  setTrack(std::move(track));
}

PlayRateListModel::~PlayRateListModel() {
  // The track is shared and may outlive the model, so it must not keep a pointer to a destroyed
  // observer.
  if (track_) track_->removeObserver(this);
}

int PlayRateListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PlayRateListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return QVariant();
  const int i = index.row();
  const Row& row = rows_[i];
  switch (role) {
    case StartPosRole:
      return low(row);
    case EndPosRole:
      return high(row);
    case ColorRole:
      return row.colour;
    case TextRole:
      return row.text;
    case LeftBoundaryRole:
      // The free space around a row ends at its neighbours: with rows at 100-200 and 300-400, the
      // first may grow right to 300 and the second left to 200. This relies on the rows being in
      // pixel order.
      return i == 0 ? 0 : high(rows_[i - 1]);
    case RightBoundaryRole:
      return i + 1 == rowCount() ? (tracks_ ? tracks_->tracksAreaLength() : 0) : low(rows_[i + 1]);
    case SelectedRole:
      return row.selected;
    default:
      return QVariant();
  }
}

QHash<int, QByteArray> PlayRateListModel::roleNames() const {
  return {{StartPosRole, "StartPos"},
          {EndPosRole, "EndPos"},
          {ColorRole, "Color"},
          {TextRole, "Text"},
          {LeftBoundaryRole, "LeftBoundary"},
          {RightBoundaryRole, "RightBoundary"},
          {SelectedRole, "Selected"}};
}

void PlayRateListModel::setTrack(std::shared_ptr<SrcTimePlayRateTrack> track) {
  // An empty track stands in for null, so refresh can use track_ unchecked.
  if (!track) track = std::make_shared<SrcTimePlayRateTrack>();
  if (track_) track_->removeObserver(this);
  track_ = std::move(track);
  track_->addObserver(this);
  refresh();
}

void PlayRateListModel::update(const std::string&, int64_t) { refresh(); }

void PlayRateListModel::refresh() {
  rows_.clear();
  const MediaTimePlayRateTrack media(std::static_pointer_cast<const SrcTimePlayRateTrack>(track_));
  for (const auto& item : track_->items()) {
    rows_.push_back({ruler_->millisecond2PixelFloor(media.toMediaTime(rangeMin(item->range))),
                     ruler_->millisecond2PixelFloor(media.toMediaTime(rangeMax(item->range))),
                     colourFor(item->rate), QString::fromLocal8Bit(item->rate.text.c_str()),
                     item->selected != 0});
  }
  beginResetModel();
  endResetModel();
}

int PlayRateListModel::addPendingRow(PixelRange range, const RateEntry& entry) {
  // Goes before the first row that starts right of the new range, which keeps pixel order. With
  // rows starting at 100 and 300, a range of 250 to 150 has top 250 and lands at index 1.
  const int top = std::max(range.first, range.second);
  const auto at =
      std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return low(row) > top; });
  const int i = static_cast<int>(at - rows_.begin());
  beginInsertRows(QModelIndex(), i, i);
  rows_.insert(at, Row{range.first, range.second, colourFor(entry),
                       QString::fromLocal8Bit(entry.text.c_str()), false});
  endInsertRows();
  const atelier::EventPropertiesPtr properties = atelier::makeEventProperties();
  properties->addProperty("speed", entry.text);
  atelier::EventTracker::instance().trackWithPropertiesAndData(
      properties, atelier::AnalyticsSession::instance().currentFileProperties(),
      kSpeedAdjustmentAddedEvent);
  return i;
}

void PlayRateListModel::setRowRange(int row, PixelRange range) {
  if (row < 0 || row >= rowCount()) return;
  // An end past the tracks area is cut to its length: 620 to 300 with a limit of 500 becomes 300
  // to 500. A range that fits keeps its direction, and without a tracks model the limit equals the
  // range's own top, so nothing is cut.
  const int limit = tracks_ ? tracks_->tracksAreaLength() : std::max(range.first, range.second);
  if (std::max(range.first, range.second) > limit)
    range = {std::min(range.first, range.second), limit};
  rows_[row].start = range.first;
  rows_[row].end = range.second;
  emit dataChanged(index(row), index(row), {});
}

void PlayRateListModel::setVisible(bool visible) {
  visible_ = visible;
  emit visibleStatusChanged();
}

}  // namespace play_rate
