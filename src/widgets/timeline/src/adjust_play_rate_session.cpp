/*
 * Edits speed ramps as a small state machine. The session's entry points turn the scene's media
 * times or pixels into source time and pass the gesture to the current status: idle, adding an
 * item, or item selected. A status changes the track or the pending list row and swaps itself for
 * the next status through setStatus. The track holds source time while the list's rows hold pixels
 * of media time, so each range is converted on its way to the screen. Edge moves bypass the
 * statuses and go straight to the track.
 */
#include "widgets/timeline/adjust_play_rate_session.h"

#include <algorithm>
#include <stdexcept>

#include "llog/llog.h"
#include "widgets/player_canvas.h"
#include "widgets/timeline/play_rate_list_model.h"
#include "widgets/timeline/ruler.h"

namespace play_rate {

// Returns whether the track accepted the change. The track refuses by throwing
// std::invalid_argument; the list is then refreshed, since its row may still show the dragged
// range. Other exceptions pass through to the caller.
template <typename Change>
bool AdjustPlayRateSession::guarded(const char* what, Change&& change) {
  try {
    change();
    return true;
  } catch (const std::invalid_argument& e) {
    LLOG(WARNING) << "speed ramp " << what << " refused: " << e.what();
    list_->refresh();
    return false;
  }
}

// A press on an existing item starts nothing and leaves the session idle.
void IdleStatus::beginAdd(AdjustPlayRateSession& session, int64_t s) {
  if (session.insideItem(s)) return;
  const int64_t row = session.addTemporaryRow(s);
  session.setStatus(std::make_shared<AddingItemStatus>(row, s));
}

void IdleStatus::selectAt(AdjustPlayRateSession& session, int64_t s) {
  if (!session.insideItem(s)) return;
  const auto index = static_cast<int64_t>(session.track().selectItemAt(s));
  session.setStatus(std::make_shared<ItemSelectedStatus>(index));
}

void IdleStatus::clearAll(AdjustPlayRateSession& session) {
  session.track().clearItems();
  session.applyToPlayer();
}

// Only the pending row follows the pointer; the track stays untouched until endAdd. The drag may
// run to either side of start, hence rangeMin and rangeMax, and times before 0 count as 0.
void AddingItemStatus::changing(AdjustPlayRateSession& session, int64_t s) {
  const Range r = session.track().rangeFrom(start, std::max<int64_t>(s, 0));
  atelier::Ruler& ruler = session.ruler();
  session.list().setRowRange(static_cast<int>(row),
                             {ruler.millisecond2PixelCeil(session.toMedia(rangeMin(r))),
                              ruler.millisecond2PixelCeil(session.toMedia(rangeMax(r)))});
}

// A press without a drag gives an empty range and adds no item. The player is rebuilt only if the
// track took the item, but the session goes idle in every case.
void AddingItemStatus::endAdd(AdjustPlayRateSession& session, int64_t s) {
  const Range r = session.track().rangeFrom(start, s);
  const auto next = std::make_shared<IdleStatus>();
  if (rangeMin(r) == rangeMax(r)) {
    session.list().refresh();
  } else if (session.guarded("add", [&] { session.track().addItem(r, doubleRate()); })) {
    session.applyToPlayer();
  }
  session.setStatus(next);
}

void AddingItemStatus::escapeChanging(AdjustPlayRateSession& session) {
  session.list().refresh();
  session.setStatus(std::make_shared<IdleStatus>());
}

void ItemSelectedStatus::beginAdd(AdjustPlayRateSession& session, int64_t s) {
  if (session.insideItem(s)) return;
  session.track().deselectItem(static_cast<size_t>(index));
  const int64_t row = session.addTemporaryRow(s);
  session.setStatus(std::make_shared<AddingItemStatus>(row, s));
}

// The old item is deselected first. A hit on an item keeps this status with a new index; a miss
// goes back to idle.
void ItemSelectedStatus::selectAt(AdjustPlayRateSession& session, int64_t s) {
  session.track().deselectItem(static_cast<size_t>(index));
  if (session.insideItem(s))
    index = static_cast<int64_t>(session.track().selectItemAt(s));
  else
    session.setStatus(std::make_shared<IdleStatus>());
}

void ItemSelectedStatus::deselect(AdjustPlayRateSession& session) {
  session.track().deselectItem(static_cast<size_t>(index));
  session.setStatus(std::make_shared<IdleStatus>());
}

void ItemSelectedStatus::deleteItem(AdjustPlayRateSession& session) {
  session.track().removeItem(static_cast<size_t>(index), true);
  // The index no longer names the removed item, so the selected status is left before the player
  // is rebuilt.
  session.setStatus(std::make_shared<IdleStatus>());
  session.applyToPlayer();
}

void ItemSelectedStatus::changeRate(AdjustPlayRateSession& session, double rate) {
  session.track().changeItemRate(static_cast<size_t>(index), RateEntry::fromRate(rate));
  session.applyToPlayer();
}

void ItemSelectedStatus::clearAll(AdjustPlayRateSession& session) {
  session.track().clearItems();
  session.applyToPlayer();
  session.setStatus(std::make_shared<IdleStatus>());
}

// The player may be null: edits then change the track without a pause or rebuild. The ruler and
// the list are used unchecked.
AdjustPlayRateSession::AdjustPlayRateSession(std::shared_ptr<SrcTimePlayRateTrack> track,
                                             atelier::Ruler* ruler, atelier::PlayerCanvas* player,
                                             PlayRateListModel* list, QObject* parent)
    : QObject(parent),
      track_(std::move(track)),
      ruler_(ruler),
      player_(player),
      list_(list),
      status_(std::make_shared<IdleStatus>()) {}

// The converter is built for each call, so it works from the track as it stands at that moment.
int64_t AdjustPlayRateSession::toSource(int64_t media) const {
  return MediaTimePlayRateTrack(std::static_pointer_cast<const SrcTimePlayRateTrack>(track_))
      .toSourceTime(media);
}

int64_t AdjustPlayRateSession::toMedia(int64_t source) const {
  return MediaTimePlayRateTrack(std::static_pointer_cast<const SrcTimePlayRateTrack>(track_))
      .toMediaTime(source);
}

void AdjustPlayRateSession::beginAddPlayRateItem(qlonglong media_time) {
  if (player_) player_->PauseIfPlaying();
  current()->beginAdd(*this, toSource(media_time));
  // Sent even if the status ignored the press.
  notifyObservers("begin_add", 0);
}

void AdjustPlayRateSession::endAddPlayRateItem(qlonglong media_time) {
  current()->endAdd(*this, toSource(media_time));
  notifyObservers("end_add", 0);
}

void AdjustPlayRateSession::changingItemRange(qlonglong media_time) {
  current()->changing(*this, toSource(media_time));
}

void AdjustPlayRateSession::escapeChangingItemRange() {
  current()->escapeChanging(*this);
  notifyObservers("escape_add", 0);
}

void AdjustPlayRateSession::selectPlayRateItem(int pos) {
  current()->selectAt(*this, toSource(ruler_->pixel2Millisecond(pos)));
}

void AdjustPlayRateSession::deselectPlayRateItem() { current()->deselect(*this); }
void AdjustPlayRateSession::deletePlayRateItem() { current()->deleteItem(*this); }
void AdjustPlayRateSession::changeRateOfItem(double rate) { current()->changeRate(*this, rate); }
void AdjustPlayRateSession::clearAll() { current()->clearAll(*this); }

// The right end stays fixed and the left one moves: for an item from 2000 to 5000, 5000 is passed
// as the fixed end. An index out of range is ignored.
void AdjustPlayRateSession::changeLeftRangeOfItem(int index, qlonglong time) {
  if (index < 0 || static_cast<size_t>(index) >= track_->itemCount()) return;
  adjustItemRange(index, rangeMax(track_->getItemRange(index)), toSource(time));
}

void AdjustPlayRateSession::changeRightRangeOfItem(int index, qlonglong time) {
  if (index < 0 || static_cast<size_t>(index) >= track_->itemCount()) return;
  adjustItemRange(index, rangeMin(track_->getItemRange(index)), toSource(time));
}

void AdjustPlayRateSession::adjustItemRange(int index, int64_t fixedEnd, int64_t movedEnd) {
  const Range r = track_->rangeFrom(fixedEnd, movedEnd, static_cast<size_t>(index));
  // An edge dropped on the fixed end would leave no item, so the track keeps its old range.
  if (rangeMin(r) == rangeMax(r)) {
    list_->refresh();
    return;
  }
  if (guarded("edge move", [&] { track_->changeItemRange(static_cast<size_t>(index), r); }))
    applyToPlayer();
}

bool AdjustPlayRateSession::isFreeAt(int pixel) const {
  return !insideItem(toSource(ruler_->pixel2Millisecond(pixel)));
}

// The row starts with no width, both ends on the same pixel, and widens in
// AddingItemStatus::changing.
int64_t AdjustPlayRateSession::addTemporaryRow(int64_t s) {
  const int p = ruler_->millisecond2PixelFloor(toMedia(s));
  return list_->addPendingRow({p, p}, doubleRate());
}

void AdjustPlayRateSession::applyToPlayer() {
  if (player_) player_->rebuildPreviewer();
}

}  // namespace play_rate
