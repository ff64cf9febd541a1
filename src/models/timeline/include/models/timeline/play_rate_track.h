// Speed ramps. A project keeps its speed ramps in one SrcTimePlayRateTrack:
// non-overlapping items, each a range of source time (ms) with a rate entry.
// Everything that needs the played timeline works on a
// MediaTimePlayRateTrack, a copy in which every stretch not covered by an
// item is filled with a "None" item of rate 1.0; it converts source time to
// played (media) time and back and hands its segments to a TimeScaleCreator.
//
// Conversions saturate at the open end of a filled track (2^62 - 1 ms), so
// long stretches at low rates never overflow.
//
// Project-file form: "play_rate" with one "item" ("start", "end", "rate")
// per item.
#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/timeline/main_window_hooks.h"
#include "project/rendering/observation.h"
#include "project/rendering/time_scale_creator.h"

namespace play_rate {

using Range = std::pair<int64_t, int64_t>;

// The open end of a gap-filled track.
constexpr int64_t kOpenEnd = 4611686018427387903LL;

inline int64_t rangeMin(const Range& r) { return r.first < r.second ? r.first : r.second; }
inline int64_t rangeMax(const Range& r) { return r.first < r.second ? r.second : r.first; }
inline bool contains(const Range& r, int64_t t) { return rangeMin(r) <= t && t <= rangeMax(r); }
inline bool touches(const Range& a, const Range& b) {
  return rangeMin(a) == rangeMax(b) || rangeMax(a) == rangeMin(b);
}

struct RateEntry {
  std::string text;  // the word "None" for rate 1.0: widgets translate it when they show it
  double rate = 1.0;

  bool operator==(const RateEntry& other) const { return text == other.text && rate == other.rate; }
  bool operator!=(const RateEntry& other) const { return !(*this == other); }
  // The first table entry within 1e-6 of x, else "None".
  static RateEntry fromRate(double x);
};

// The rate table "1/8" ... "64x", in order.
const std::vector<RateEntry>& rateTable();
#define PLAY_RATE_ENTRIES(X)    \
  X(eighthRate, "1/8", 0.125)   \
  X(quarterRate, "1/4", 0.25)   \
  X(halfRate, "1/2", 0.5)       \
  X(noneRate, "None", 1.0)      \
  X(doubleRate, "2x", 2.0)      \
  X(rate4x, "4x", 4.0)          \
  X(rate6x, "6x", 6.0)          \
  X(rate8x, "8x", 8.0)          \
  X(rate16x, "16x", 16.0)       \
  X(rate32x, "32x", 32.0)       \
  X(rate64x, "64x", 64.0)
#define PLAY_RATE_DECLARE_ENTRY(name, text, rate) const RateEntry& name();
PLAY_RATE_ENTRIES(PLAY_RATE_DECLARE_ENTRY)
#undef PLAY_RATE_DECLARE_ENTRY

struct Item {
  Item(Range r, RateEntry e) : range(r), rate(std::move(e)) {}
  Range range;
  RateEntry rate;
  int selected = 0;
};

class SrcTimePlayRateTrack : public atelier::Observation {
 public:
  explicit SrcTimePlayRateTrack(const atelier::MainWindowHooks* holder = nullptr) : holder_(holder) {}
  virtual ~SrcTimePlayRateTrack() = default;

  // Commit the project (with the title refresh) / show the play-rate toast;
  // nothing without the main-window holder.
  virtual void onItemsChanged();
  virtual void onHighRateChosen();

  size_t itemCount() const { return items_.size(); }
  Range getItemRange(size_t index) const { return items_.at(index)->range; }
  RateEntry getItemRate(size_t index) const { return items_.at(index)->rate; }
  bool isItemSelected(size_t index) const { return items_.at(index)->selected != 0; }
  const std::vector<std::shared_ptr<Item>>& items() const { return items_; }

  // Throw std::invalid_argument "Range is overlapped with exist item." when
  // the range overlaps an item (touching ends are allowed).
  size_t addItem(const Range& range, const RateEntry& entry);
  void changeItemRange(size_t index, const Range& range);
  // With record set, records the deletion as a usage event first.
  void removeItem(size_t index, bool record);
  void clearItems();
  void changeItemRate(size_t index, const RateEntry& entry);

  // Selects the first item containing t and returns its index; the item
  // count when none does.
  size_t selectItemAt(int64_t t);
  void deselectItem(size_t index);
  void deselectEveryItem();

  bool overlaps(const Range& range, size_t skip) const;
  // The range an item may take when it starts at start and is pulled towards
  // end; [0, 0] when start lies inside an item. May come out reversed.
  Range rangeFrom(int64_t start, int64_t end, size_t skip) const;
  Range rangeFrom(int64_t start, int64_t end) const { return rangeFrom(start, end, items_.size()); }
  size_t indexOfRange(const Range& range) const;

  // Copies of the items; no observers, no holder.
  std::shared_ptr<SrcTimePlayRateTrack> clone() const;

  void serialize(QDomDocument& document, QDomNode& parent) const;
  bool deserialize(const QDomNode& node);

 private:
  friend class MediaTimePlayRateTrack;
  int64_t clampEnd(int64_t a, int64_t b, size_t skip) const;
  // Inserts before the first item starting at or after the range's end;
  // returns the position. No overlap test, no notice.
  size_t insertItem(const Range& range, const RateEntry& entry);

  std::vector<std::shared_ptr<Item>> items_;
  const atelier::MainWindowHooks* holder_ = nullptr;
};

class MediaTimePlayRateTrack {
 public:
  // A gap-filled copy of the track: the form every conversion uses.
  explicit MediaTimePlayRateTrack(const std::shared_ptr<const SrcTimePlayRateTrack>& track);
  // Adopts the track as it is, without copying or filling it.
  explicit MediaTimePlayRateTrack(std::shared_ptr<SrcTimePlayRateTrack>&& track);

  int64_t toMediaTime(int64_t source) const;
  int64_t toSourceTime(int64_t media) const;
  void restrictTo(const Range& range);
  // Restricts to the range, then hands every item's range and rate to the
  // creator, in order.
  void accept(const Range& range, atelier::TimeScaleCreator& creator);

  size_t itemCount() const { return track_->itemCount(); }
  Range itemMediaRange(size_t index) const;
  const SrcTimePlayRateTrack& track() const { return *track_; }

 private:
  void fillGaps();
  std::shared_ptr<SrcTimePlayRateTrack> track_;
};

}  // namespace play_rate
