/*
 * Keeps stretches of source time that each play at their own rate, and converts between source
 * time and played time. SrcTimePlayRateTrack is the editable list: adding or resizing an item
 * throws on overlap, and edits notify the observers before the holder is asked to commit.
 * MediaTimePlayRateTrack works on a track handed over to it or on a clone whose gaps are filled at
 * noneRate(). Its conversions add up length divided by rate, item by item, so they need the items
 * in order of time.
 */
#include "models/timeline/play_rate_track.h"

#include <QDomElement>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "models/analytics/event_tracker.h"
#include "models/xml_attributes.h"

namespace play_rate {

namespace {

constexpr const char* kOverlapped = "Range is overlapped with exist item.";

// Truncates towards zero and saturates at the open end of a filled track.
int64_t saturate(long double value) {
  // NaN fails both comparisons below, and casting it to an integer is undefined, so it is caught
  // first.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<long double>(kOpenEnd)) return kOpenEnd;
  if (value <= -static_cast<long double>(kOpenEnd)) return -kOpenEnd;
  return static_cast<int64_t>(value);
}

// The sum is formed as long double, so adding to kOpenEnd saturates instead of overflowing an
// integer.
int64_t saturatedAdd(int64_t a, int64_t b) {
  return saturate(static_cast<long double>(a) + static_cast<long double>(b));
}

// length / rate, truncated.
int64_t played(int64_t length, double rate) {
  // A length of 1000 gives 125 at rate 8 and 8000 at rate 0.125.
  return saturate(static_cast<long double>(length) / static_cast<long double>(rate));
}

// Speed is a template parameter because a removal reports the rate as a number and a rate change
// reports the entry's text.
template <typename Speed>
void recordItemEvent(int event, const Range& range, const Speed& speed) {
  auto properties = atelier::makeEventProperties();
  properties->addProperty("clip_duration", static_cast<float>((rangeMax(range) - rangeMin(range)) / 1000.0));
  properties->addProperty("speed", speed);
  atelier::EventTracker::instance().trackWithPropertiesAndData(
      properties, atelier::AnalyticsSession::instance().currentFileProperties(), event);
}

}  // namespace

// ---- rate entries

#define PLAY_RATE_DEFINE_ENTRY(name, text, rate) \
  const RateEntry& name() {                      \
    static const RateEntry entry{text, rate};    \
    return entry;                                \
  }
// Each entry is a static inside its own function, built on first call, so the table can be filled
// from the entries whatever the order of static initialisation, and references to them stay valid.
PLAY_RATE_ENTRIES(PLAY_RATE_DEFINE_ENTRY)
#undef PLAY_RATE_DEFINE_ENTRY

const std::vector<RateEntry>& rateTable() {
#define PLAY_RATE_TABLE_ROW(name, text, rate) name(),
  static const std::vector<RateEntry> table{PLAY_RATE_ENTRIES(PLAY_RATE_TABLE_ROW)};
#undef PLAY_RATE_TABLE_ROW
  return table;
}

// The tolerance absorbs small rounding differences in a rate read from a file. A rate that fits no
// entry becomes noneRate().
RateEntry RateEntry::fromRate(double x) {
  for (const RateEntry& entry : rateTable())
    if (std::fabs(entry.rate - x) < 1e-6) return entry;
  return noneRate();
}

// ---- the source-time track

void SrcTimePlayRateTrack::onItemsChanged() {
  // Both the holder and its callback are optional; without them an edit changes the list and
  // commits nothing.
  if (holder_ && holder_->commitProjectChange) holder_->commitProjectChange(true);
}

void SrcTimePlayRateTrack::onHighRateChosen() {
  if (holder_ && holder_->showPlayRateToast) holder_->showPlayRateToast();
}

size_t SrcTimePlayRateTrack::insertItem(const Range& range, const RateEntry& entry) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const auto& item) { return rangeMin(item->range) >= rangeMax(range); });
  it = items_.insert(it, std::make_shared<Item>(range, entry));
  return static_cast<size_t>(it - items_.begin());
}

size_t SrcTimePlayRateTrack::addItem(const Range& range, const RateEntry& entry) {
  // The size is no valid index, so passing it as the one to skip leaves no item out. The throw
  // comes before any change to the list.
  if (overlaps(range, items_.size())) throw std::invalid_argument(kOverlapped);
  insertItem(range, entry);
  const size_t index = indexOfRange(range);
  notifyObservers("add_item", static_cast<int64_t>(index));
  onItemsChanged();
  return index;
}

void SrcTimePlayRateTrack::removeItem(size_t index, bool record) {
  if (index >= items_.size()) return;
  // The event reads the item, so it has to be recorded before the erase.
  if (record) recordItemEvent(21, items_[index]->range, static_cast<float>(items_[index]->rate.rate));
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  notifyObservers("remove_item", static_cast<int64_t>(index));
  onItemsChanged();
}

void SrcTimePlayRateTrack::clearItems() {
  items_.clear();
  notifyObservers("clear_items", 0);
  onItemsChanged();
}

void SrcTimePlayRateTrack::changeItemRange(size_t index, const Range& range) {
  if (index >= items_.size()) return;
  // The item is left out of the check, as its old range must not block its new one.
  if (overlaps(range, index)) throw std::invalid_argument(kOverlapped);
  items_[index]->range = range;
  notifyObservers("change_range", static_cast<int64_t>(index));
  onItemsChanged();
}

void SrcTimePlayRateTrack::changeItemRate(size_t index, const RateEntry& entry) {
  if (index >= items_.size()) return;
  // The event carries the text of the new rate, together with the item's source length.
  recordItemEvent(20, items_[index]->range, entry.text);
  items_[index]->rate = entry;
  notifyObservers("change_rate", static_cast<int64_t>(index));
  onItemsChanged();
  // The limit is inclusive, so choosing rate8x() itself shows the toast, after the change has been
  // committed.
  if (entry.rate >= rate8x().rate) onHighRateChosen();
}

// Marks the first item that holds t and leaves other selections as they are. The result is the
// item count when none holds t. Selecting notifies observers but commits nothing.
size_t SrcTimePlayRateTrack::selectItemAt(int64_t t) {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (contains(items_[i]->range, t)) {
      items_[i]->selected = 1;
      notifyObservers("select_item", static_cast<int64_t>(i));
      return i;
    }
  }
  return items_.size();
}

void SrcTimePlayRateTrack::deselectItem(size_t index) {
  if (index >= items_.size()) return;
  items_[index]->selected = 0;
  notifyObservers("deselect_item", static_cast<int64_t>(index));
}

void SrcTimePlayRateTrack::deselectEveryItem() {
  for (const auto& item : items_) item->selected = 0;
}

// Strict comparisons let ranges touch, so 0..100 and 100..200 do not overlap. A range of no length
// overlaps only when it lies strictly inside an item, which rangeFrom uses as a test for a point.
bool SrcTimePlayRateTrack::overlaps(const Range& r, size_t skip) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i == skip) continue;
    const Range& other = items_[i]->range;
    if (rangeMin(r) < rangeMax(other) && rangeMin(other) < rangeMax(r)) return true;
  }
  return false;
}

// Cuts the way from a to b at the first item it meets, scanning in the direction of travel, so the
// items must be sorted. With an item at 200..300, going from 100 to 250 ends at 200, and going
// from 400 to 250 ends at 300.
int64_t SrcTimePlayRateTrack::clampEnd(int64_t a, int64_t b, size_t skip) const {
  if (a < b) {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (i == skip) continue;
      const Range& r = items_[i]->range;
      if (a < rangeMax(r) && b >= rangeMin(r)) return rangeMin(r);
    }
  } else {
    for (size_t i = items_.size(); i-- > 0;) {
      if (i == skip) continue;
      const Range& r = items_[i]->range;
      if (rangeMin(r) < a && rangeMax(r) >= b) return rangeMax(r);
    }
  }
  return b;
}

Range SrcTimePlayRateTrack::rangeFrom(int64_t start, int64_t end, size_t skip) const {
  // A start inside another item yields the empty range {0, 0}; without this test clampEnd could
  // return an end behind the start.
  if (overlaps({start, start}, skip)) return {0, 0};
  return {start, clampEnd(start, end, skip)};
}

size_t SrcTimePlayRateTrack::indexOfRange(const Range& range) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (rangeMin(items_[i]->range) == rangeMin(range) && rangeMax(items_[i]->range) == rangeMax(range)) return i;
  return items_.size();
}

// Each item is copied into a new object, so edits to the clone do not reach this track. The holder
// is not passed on.
std::shared_ptr<SrcTimePlayRateTrack> SrcTimePlayRateTrack::clone() const {
  auto copy = std::make_shared<SrcTimePlayRateTrack>();
  for (const auto& item : items_) copy->items_.push_back(std::make_shared<Item>(*item));
  return copy;
}

void SrcTimePlayRateTrack::serialize(QDomDocument& document, QDomNode& parent) const {
  if (parent.isNull()) return;
  QDomElement element = document.createElement(QStringLiteral("play_rate"));
  for (const auto& item : items_) {
    QDomElement child = document.createElement(QStringLiteral("item"));
    child.setAttribute(QStringLiteral("start"), static_cast<qlonglong>(rangeMin(item->range)));
    child.setAttribute(QStringLiteral("end"), static_cast<qlonglong>(rangeMax(item->range)));
    // Only the number is stored; RateEntry::fromRate finds the matching entry again on loading.
    child.setAttribute(QStringLiteral("rate"), item->rate.rate);
    element.appendChild(child);
  }
  parent.appendChild(element);
}

// Items are kept in file order, without a sort, an overlap check or a notice to observers. A null
// node gives an empty track and true. After an exception the items read so far remain.
bool SrcTimePlayRateTrack::deserialize(const QDomNode& node) {
  items_.clear();
  try {
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
      const QDomElement element = child.toElement();
      if (element.isNull()) continue;  // comments and text are no items
      int64_t start = 0, end = 0;
      double rate = 0.0;
      atelier::xml::readInt64(element, QStringLiteral("start"), start);
      atelier::xml::readInt64(element, QStringLiteral("end"), end);
      atelier::xml::readDouble(element, QStringLiteral("rate"), rate);
      items_.push_back(std::make_shared<Item>(Range{start, end}, RateEntry::fromRate(rate)));
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// ---- the media-time track

MediaTimePlayRateTrack::MediaTimePlayRateTrack(const std::shared_ptr<const SrcTimePlayRateTrack>& track)
    : track_(track ? track->clone() : std::make_shared<SrcTimePlayRateTrack>()) {
  // This constructor fills a clone, so the caller's track keeps its gaps. The one that takes an
  // rvalue uses the track as it comes and fills nothing.
  fillGaps();
}

MediaTimePlayRateTrack::MediaTimePlayRateTrack(std::shared_ptr<SrcTimePlayRateTrack>&& track)
    : track_(track ? std::move(track) : std::make_shared<SrcTimePlayRateTrack>()) {}

// Items at 1000..2000 and 3000..4000 gain 2000..3000 between them, 0..1000 in front and
// 4000..kOpenEnd behind, all at noneRate().
void MediaTimePlayRateTrack::fillGaps() {
  SrcTimePlayRateTrack& t = *track_;
  const RateEntry& none = noneRate();
  if (t.items_.empty()) {
    t.insertItem({0, kOpenEnd}, none);
    return;
  }
  // Gaps between neighbours; overlapping neighbours (a file may hold them)
  // leave no gap.
  std::vector<Range> gaps;
  // The gaps are collected first, since inserting during the walk would shift the indices.
  for (size_t i = 0; i + 1 < t.items_.size(); ++i) {
    const Range& a = t.items_[i]->range;
    const Range& b = t.items_[i + 1]->range;
    if (!touches(a, b) && rangeMax(a) < rangeMin(b)) gaps.push_back({rangeMax(a), rangeMin(b)});
  }
  for (const Range& gap : gaps) t.insertItem(gap, none);
  const int64_t first = rangeMin(t.items_.front()->range);
  if (first > 0) t.insertItem({0, first}, none);
  const int64_t last = rangeMax(t.items_.back()->range);
  if (last < kOpenEnd) t.insertItem({last, kOpenEnd}, none);
}

// Adds the played length of the items before source to the played part of the item holding it.
// With 0..1000 at rate 1 and 1000..2000 at rate 2, source 1500 gives 1000 + 500 / 2 = 1250.
int64_t MediaTimePlayRateTrack::toMediaTime(int64_t source) const {
  int64_t sum = 0;
  for (const auto& item : track_->items_) {
    const int64_t lo = rangeMin(item->range);
    if (contains(item->range, source))
      return saturatedAdd(sum, played(source - lo, item->rate.rate));
    sum = saturatedAdd(sum, played(rangeMax(item->range) - lo, item->rate.rate));
  }
  return sum;
}

// Runs the same sums the other way: in that example media 1250 lies past the first item's 1000, so
// the result is 1000 + (1250 - 1000) * 2 = 1500. A media time right on a border is resolved in the
// earlier item.
int64_t MediaTimePlayRateTrack::toSourceTime(int64_t media) const {
  int64_t b = 0;
  for (const auto& item : track_->items_) {
    const int64_t lo = rangeMin(item->range);
    const int64_t d = saturatedAdd(b, played(rangeMax(item->range) - lo, item->rate.rate));
    if (d >= media)
      return saturate(static_cast<long double>(lo) +
                      (static_cast<long double>(media) - static_cast<long double>(b)) *
                          static_cast<long double>(item->rate.rate));
    b = d;
  }
  return b;
}

// Trims or pads the held track in place to cover p, so later conversions see the trimmed items.
// Items 0..1000, 1000..2000 and 2000..kOpenEnd restricted to 500..1500 become 500..1000 and
// 1000..1500.
void MediaTimePlayRateTrack::restrictTo(const Range& p) {
  auto& items = track_->items_;
  const int64_t lo = rangeMin(p), hi = rangeMax(p);
  if (items.empty()) {
    track_->insertItem({lo, hi}, noneRate());
    return;
  }
  if (lo < rangeMin(items.front()->range)) {
    items.insert(items.begin(), std::make_shared<Item>(Range{lo, rangeMin(items.front()->range)}, noneRate()));
  } else {
    // Items ahead of lo are dropped until one holds it; that one keeps its rate and starts at lo.
    // The list may end up empty, which the next step allows for.
    while (!items.empty()) {
      if (contains(items.front()->range, lo)) {
        items.front()->range = {lo, rangeMax(items.front()->range)};
        break;
      }
      items.erase(items.begin());
    }
  }
  // The items stop short of hi, so one at noneRate() covers the rest and nothing is left to cut.
  if (items.empty() || rangeMax(items.back()->range) < hi) {
    const int64_t from = items.empty() ? lo : rangeMax(items.back()->range);
    items.push_back(std::make_shared<Item>(Range{from, hi}, noneRate()));
    return;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (contains(items[i]->range, hi)) {
      items[i]->range = {rangeMin(items[i]->range), hi};
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i) + 1, items.end());
      return;
    }
  }
}

// Restricting comes first, so the creator receives segments trimmed to the range, in list order.
// The held track stays trimmed afterwards.
void MediaTimePlayRateTrack::accept(const Range& range, atelier::TimeScaleCreator& creator) {
  restrictTo(range);
  for (const auto& item : track_->items_) creator.addSegment(item->range, item->rate.rate);
}

Range MediaTimePlayRateTrack::itemMediaRange(size_t index) const {
  // The range is copied out before filling, because the inserted gap items change the indices. An
  // index past the end throws std::out_of_range.
  const Range source = track_->items_.at(index)->range;
  // The pointer to const selects the constructor that clones and fills, so the time between items
  // counts even when the held track has gaps, and track_ is left unchanged.
  const std::shared_ptr<const SrcTimePlayRateTrack> held = track_;
  const MediaTimePlayRateTrack filled(held);
  return {filled.toMediaTime(rangeMin(source)), filled.toMediaTime(rangeMax(source))};
}

}  // namespace play_rate
