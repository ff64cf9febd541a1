// The highlight marks a camera recorded while shooting (the trailer's
// highlight block): records of instants or of time ranges, laid end to end,
// each a kind byte (2 ranges, else instants), an unaligned little-endian
// 32-bit count, then 8 bytes per instant or 16 per range (signed 64-bit
// little-endian times). Times are kept relative to the first frame's time
// stamp. A range record splits a clip range into speed-ramp segments under a
// frame-rate policy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "project/rendering/time_scale_creator.h"
#include "utilities/frame_rate.h"

namespace atelier {

// The header of one record at a position of the block.
struct HighlightRecord {
  static constexpr size_t kHeaderSize = 5;
  explicit HighlightRecord(const char* start);
  bool isRanges() const { return kind == 2; }
  size_t entrySize() const { return isRanges() ? 16 : 8; }
  size_t size() const { return kHeaderSize + count * entrySize(); }

  uint8_t kind;
  uint32_t count;
};

class PointData {
 public:
  virtual ~PointData() = default;
  // The segments of range (either end first) in time order, each given to
  // the receiver with its speed (1 / slowdown of the policy).
  virtual void addSegments(TimeScaleCreator& receiver, const std::pair<int64_t, int64_t>& range,
                           const FrameRate& policy) const = 0;
};

// Instants; they make no segments.
class SinglePointData : public PointData {
 public:
  explicit SinglePointData(std::vector<int64_t> times) : times(std::move(times)) {}
  void addSegments(TimeScaleCreator&, const std::pair<int64_t, int64_t>&, const FrameRate&) const override {}
  std::vector<int64_t> times;
};

// Ranges, in file order and as stored; taken to ascend without overlaps.
class DoublePointData : public PointData {
 public:
  explicit DoublePointData(std::vector<std::pair<int64_t, int64_t>> ranges) : ranges(std::move(ranges)) {}
  // Outside the ranges at 1 / baseSlowdown, inside at 1 / highlightSlowdown;
  // a range that begins before the clip range starts from its own start.
  void addSegments(TimeScaleCreator& receiver, const std::pair<int64_t, int64_t>& range,
                   const FrameRate& policy) const override;
  std::vector<std::pair<int64_t, int64_t>> ranges;
};

// The record at start (which must hold the whole record), every time minus
// base.
std::shared_ptr<PointData> makePointData(const char* start, int64_t base);
// Every complete record of the block in order; reading stops at a record
// that runs past the block's end (a record ending at its last byte is read).
std::vector<std::shared_ptr<PointData>> parseHighlightPoints(const std::vector<char>& block, int64_t base);

// The highlight points of one video: one entry per record, in block order
// (the camera writes a header record of instants, then the ranges).
class AnchorData {
 public:
  AnchorData(const std::vector<char>& block, int64_t base) : points(parseHighlightPoints(block, base)) {}
  size_t size() const { return points.size(); }

  std::vector<std::shared_ptr<PointData>> points;
};

}  // namespace atelier
