// play_rate::AdjustPlayRateSession: the mouse and key gestures of the
// timeline's speed-ramp strip turned into edits of the project's speed-ramp
// track. The strip works in timeline (media) time and pixels; the session
// converts to source time before it touches the track. What a gesture does
// depends on the edit status (idle, adding an item, an item selected): state
// objects, each replacing itself by the next. A gesture that the track
// refuses (an overlap) is logged and changes nothing.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

#include "models/timeline/play_rate_track.h"
#include "project/rendering/observation.h"

namespace atelier {
class PlayerCanvas;
class Ruler;
}  // namespace atelier

namespace play_rate {

class AdjustPlayRateSession;
class PlayRateListModel;

class Status {
 public:
  virtual ~Status() = default;
  virtual void beginAdd(AdjustPlayRateSession&, int64_t) {}
  virtual void endAdd(AdjustPlayRateSession&, int64_t) {}
  virtual void escapeChanging(AdjustPlayRateSession&) {}
  virtual void changing(AdjustPlayRateSession&, int64_t) {}
  virtual void selectAt(AdjustPlayRateSession&, int64_t) {}
  virtual void deselect(AdjustPlayRateSession&) {}
  virtual void deleteItem(AdjustPlayRateSession&) {}
  virtual void changeRate(AdjustPlayRateSession&, double) {}
  virtual void clearAll(AdjustPlayRateSession&) {}
};

class IdleStatus : public Status {
 public:
  void beginAdd(AdjustPlayRateSession& session, int64_t s) override;
  void selectAt(AdjustPlayRateSession& session, int64_t s) override;
  void clearAll(AdjustPlayRateSession& session) override;
};

class AddingItemStatus : public Status {
 public:
  AddingItemStatus(int64_t row, int64_t start) : row(row), start(start) {}
  void endAdd(AdjustPlayRateSession& session, int64_t s) override;
  void escapeChanging(AdjustPlayRateSession& session) override;
  void changing(AdjustPlayRateSession& session, int64_t s) override;

  int64_t row;
  int64_t start;
};

class ItemSelectedStatus : public Status {
 public:
  explicit ItemSelectedStatus(int64_t index) : index(index) {}
  void beginAdd(AdjustPlayRateSession& session, int64_t s) override;
  void selectAt(AdjustPlayRateSession& session, int64_t s) override;
  void deselect(AdjustPlayRateSession& session) override;
  void deleteItem(AdjustPlayRateSession& session) override;
  void changeRate(AdjustPlayRateSession& session, double rate) override;
  void clearAll(AdjustPlayRateSession& session) override;

  int64_t index;
};

class AdjustPlayRateSession : public QObject, public atelier::Observation {
  Q_OBJECT

 public:
  AdjustPlayRateSession(std::shared_ptr<SrcTimePlayRateTrack> track, atelier::Ruler* ruler,
                        atelier::PlayerCanvas* player, PlayRateListModel* list,
                        QObject* parent = nullptr);

  Q_INVOKABLE void beginAddPlayRateItem(qlonglong media_time);
  Q_INVOKABLE void endAddPlayRateItem(qlonglong media_time);
  Q_INVOKABLE void changingItemRange(qlonglong media_time);
  Q_INVOKABLE void escapeChangingItemRange();
  Q_INVOKABLE void selectPlayRateItem(int pos);
  Q_INVOKABLE void deselectPlayRateItem();
  Q_INVOKABLE void deletePlayRateItem();
  Q_INVOKABLE void changeRateOfItem(double rate);
  Q_INVOKABLE void changeLeftRangeOfItem(int index, qlonglong time);
  Q_INVOKABLE void changeRightRangeOfItem(int index, qlonglong time);

  void deselectEveryItem() { track_->deselectEveryItem(); }
  bool isFreeAt(int pixel) const;
  // Clears every item (the main window's reset action).
  void clearAll();

  // For the statuses.
  SrcTimePlayRateTrack& track() { return *track_; }
  PlayRateListModel& list() { return *list_; }
  atelier::Ruler& ruler() { return *ruler_; }
  void setStatus(std::shared_ptr<Status> status) { status_ = std::move(status); }
  const std::shared_ptr<Status>& status() const { return status_; }
  // Whether s lies strictly inside an item.
  bool insideItem(int64_t s) const { return track_->overlaps({s, s}, track_->itemCount()); }
  int64_t addTemporaryRow(int64_t s);
  int64_t toSource(int64_t media) const;
  int64_t toMedia(int64_t source) const;
  // Runs a change of the track; an overlap it refuses is logged (W) and
  // changes nothing. True when the change was made.
  template <typename Change>
  bool guarded(const char* what, Change&& change);
  virtual void applyToPlayer();

 private:
  void adjustItemRange(int index, int64_t fixedEnd, int64_t movedEnd);
  // The current status (kept alive while it replaces itself).
  std::shared_ptr<Status> current() const { return status_; }

  std::shared_ptr<SrcTimePlayRateTrack> track_;
  atelier::Ruler* ruler_;
  atelier::PlayerCanvas* player_;
  PlayRateListModel* list_;
  std::shared_ptr<Status> status_;
};

}  // namespace play_rate
