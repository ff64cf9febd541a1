/*
 * Turns a block of back-to-back binary highlight records into point objects, and cuts a time range
 * into segments of two speeds around the highlighted ranges. parseHighlightPoints walks the block
 * and admits a record only when it fits whole; makePointData then decodes it and shifts its times
 * by base. The range form later feeds a TimeScaleCreator through addSegments.
 */
#include "utilities/highlight_points.h"

#include <algorithm>
#include <cstring>

namespace atelier {

namespace {

// Little-endian reads at any alignment.
template <typename T>
T ReadLittle(const char* at) {
  // Each byte is widened to 64 bits before its shift, so the upper bytes of an int64_t are not
  // lost: bytes 2C 01 00 00 give 300.
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    value |= static_cast<T>(static_cast<uint64_t>(static_cast<uint8_t>(at[i])) << (8 * i));
  return value;
}

}  // namespace

HighlightRecord::HighlightRecord(const char* start)
    : kind(static_cast<uint8_t>(start[0])), count(ReadLittle<uint32_t>(start + 1)) {}

// Reads as many entries as the header's count without a bounds check, so the caller must already
// know that the whole record lies in memory.
std::shared_ptr<PointData> makePointData(const char* start, int64_t base) {
  const HighlightRecord record(start);
  const char* at = start + HighlightRecord::kHeaderSize;
  if (record.isRanges()) {
    std::vector<std::pair<int64_t, int64_t>> ranges(record.count);
    for (auto& [first, second] : ranges) {
      first = ReadLittle<int64_t>(at) - base;
      second = ReadLittle<int64_t>(at + 8) - base;
      at += 16;
    }
    return std::make_shared<DoublePointData>(std::move(ranges));
  }
  std::vector<int64_t> times(record.count);
  for (int64_t& time : times) {
    time = ReadLittle<int64_t>(at) - base;
    at += 8;
  }
  return std::make_shared<SinglePointData>(std::move(times));
}

std::vector<std::shared_ptr<PointData>> parseHighlightPoints(const std::vector<char>& block, int64_t base) {
  std::vector<std::shared_ptr<PointData>> points;
  size_t start = 0;
  // The subtraction cannot wrap, because start only advances by a size that fitted in the
  // remainder.
  while (block.size() - start >= HighlightRecord::kHeaderSize) {
    const HighlightRecord record(block.data() + start);
    // In 64 bits: a count near 2^32 cannot wrap the size.
    const uint64_t size = HighlightRecord::kHeaderSize + uint64_t(record.count) * record.entrySize();
    // A record cut short ends the parse; the points before it are still returned.
    if (size > block.size() - start) break;
    points.push_back(makePointData(block.data() + start, base));
    start += size;
  }
  return points;
}

// Ranges must be in ascending order. With range 0..100 and highlights 20..30 and 50..120, the
// segments are 0..20 outside, 20..30 inside, 30..50 outside and 50..100 inside. Speeds are
// reciprocals: a slowdown of 4 gives 0.25.
void DoublePointData::addSegments(TimeScaleCreator& receiver, const std::pair<int64_t, int64_t>& range,
                                  const FrameRate& policy) const {
  const double outside = 1.0 / policy.baseSlowdown(), inside = 1.0 / policy.highlightSlowdown();
  if (ranges.empty()) {
    receiver.addSegment(range, outside);
    return;
  }
  const int64_t start = std::min(range.first, range.second), end = std::max(range.first, range.second);
  auto lower = [](const std::pair<int64_t, int64_t>& r) { return std::min(r.first, r.second); };
  auto upper = [](const std::pair<int64_t, int64_t>& r) { return std::max(r.first, r.second); };
  if (start < lower(ranges[0])) receiver.addSegment({start, lower(ranges[0])}, outside);
  for (size_t i = 0; i < ranges.size(); ++i) {
    const int64_t s = lower(ranges[i]), e = upper(ranges[i]);
    if (s >= end) break;
    if (e >= end) {
      receiver.addSegment({s, end}, inside);
      continue;
    }
    receiver.addSegment({s, e}, inside);
    // The gap runs to the next highlight, or to the end of the range if that comes first or no
    // highlight is left.
    const int64_t next = i + 1 == ranges.size() ? end : std::min(end, lower(ranges[i + 1]));
    receiver.addSegment({e, next}, outside);
  }
}

}  // namespace atelier
