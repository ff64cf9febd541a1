// The raw sensor data of the extra-info asset: the block of a kind, narrowed
// to a time range by binary search on the record timestamps, handed out in
// memory or read from the file on demand, wrapped in its raw-data object.
#include <cmath>
#include <cstdint>
#include <limits>

#include "Base/CorvanaCamera.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/LensPredefine.h"
#include "Source/RawDataKinds.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/gyro_data_parser.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

// seconds * 1000 + first frame, truncated toward zero to milliseconds;
// values beyond the 64-bit range saturate (the conversion itself would be
// undefined there).
int64_t TargetMilliseconds(double seconds, int64_t firstFrame) {
  // A start of 0.25 s with a first frame at 1000 ms gives 1250; 0.0005 s gives 1000.5 and is cut
  // to 1000.
  const double t = seconds * 1000.0 + static_cast<double>(firstFrame);
  // 2^63 is exact as a double, while the largest int64 value is not, so the comparison has to use
  // >= against this limit. NaN would pass both tests, which is why RecordRange() turns away a NaN
  // start or duration first.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (t >= kLimit) return std::numeric_limits<int64_t>::max();
  if (t <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(t);
}

// First record whose timestamp is at least target; n when a read fails.
template <typename Item>
uint64_t LowerBound(RawDataBuffer<Item>& buffer, int64_t target) {
  // Relies on timestamps in ascending order. For 10, 20, 20, 30 and target 20 the search narrows
  // to index 1, the first of the equal records; target 31 gives 4, one past the end.
  const uint64_t n = buffer.Size();
  uint64_t lo = 0, hi = n;
  Item item;
  while (lo < hi) {
    // Written as a difference so that the sum of two large indices cannot overflow.
    const uint64_t mid = lo + (hi - lo) / 2;
    if (!buffer.Get(item, mid)) return n;
    if (RecordTimestamp(item) < target)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

template <typename Item>
void ExtraInfoAsset::RecordRange(const extra_info::FrameEntry& block, const RawDataRange& range,
                                 int64_t firstFrame, uint64_t& first, uint64_t& last) const {
  // Integer division ignores an incomplete record at the end: 130 bytes of 40-byte records count
  // as 3.
  const uint64_t n = static_cast<uint64_t>(block.length) / sizeof(Item);
  first = 0;
  last = n;
  // A duration of zero selects the whole block, whatever the start is.
  if (range.duration == 0) return;
  // A NaN bound or a negative span selects nothing.
  if (std::isnan(range.start) || std::isnan(range.duration) || range.duration < 0) {
    last = 0;
    return;
  }
  const int64_t blockStart = GetTrailerBase() + block.offset;
  // The search reads records through the path at absolute positions, so only the probed records
  // are needed, not the whole block in memory.
  MemCachedFileBuffer<Item> search(GetPath(), blockStart, blockStart + block.length);
  // Both ends use the same lower bound, which makes the range half-open. With start 1 s, duration
  // 2 s and first frame 500, the targets are 1500 and 3500, and a record stamped exactly 3500 is
  // left out.
  first = LowerBound(search, TargetMilliseconds(range.start, firstFrame));
  last = LowerBound(search, TargetMilliseconds(range.start + range.duration, firstFrame));
  // Keeps last - first from wrapping around as an unsigned number. When the first search fails on
  // a read it returns the end of the block, and this line then makes the range empty.
  if (last < first) last = first;
}

template <typename Item>
std::shared_ptr<RawDataBuffer<Item>> ExtraInfoAsset::RecordBuffer(const extra_info::FrameEntry& block,
                                                                  uint64_t first, uint64_t last,
                                                                  bool fileBacked) const {
  // The two ways of reading count from different origins. For a block at 5000 and 40-byte records
  // [2, 5), the file-backed buffer covers positions 5080 to 5200, while the tool reads 120 bytes
  // at offset 80 within the block.
  const int64_t blockStart = GetTrailerBase() + block.offset;
  const int64_t from = static_cast<int64_t>(first * sizeof(Item));
  const int64_t to = static_cast<int64_t>(last * sizeof(Item));
  if (fileBacked) return std::make_shared<MemCachedFileBuffer<Item>>(GetPath(), blockStart + from, blockStart + to);
  std::vector<uint8_t> bytes(static_cast<size_t>(to - from));
  // An empty range skips the read and still yields a buffer, so null is reserved for a failed
  // read.
  if (!bytes.empty() &&
      tool_->ReadFrame(block, bytes.data(), static_cast<int32_t>(bytes.size()), static_cast<int32_t>(from)) != 0)
    return nullptr;
  return std::make_shared<MemoryBuffer<Item>>(bytes.data(), bytes.size());
}

// ---- Gyro ----------------------------------------------------------------------

std::shared_ptr<GyroRawData> ExtraInfoAsset::CopyGyroRawData(const RawDataRange& range, bool cache) const {
  using Kind = RawDataKind<RawGyroItem>;
  if (!Parsed()) {
    LLOG(WARNING) << Kind::kNotParsed;
    return nullptr;
  }
  const int version = tool_->GetVersion();
  if (version < Kind::kLowestVersion) return nullptr;
  // The cache flag is only a wish: below the version limit the data is decoded into memory
  // regardless.
  const bool fileBacked = cache && version >= Kind::kFileBackedFromVersion;
  int32_t gyroType = 0;
  // A known camera decides the gyro type. Without one, the in-memory path takes it from the parser
  // further down, and the file-backed path keeps 0.
  if (camera_) gyroType = ZedeVazurozaRer::Func::ResolveGyroTypeByCameraName(GetOffset(), camera_->GetName());
  extra_info::FrameEntry block;
  if (!UsableBlock(Kind::kBlockType, block)) return nullptr;
  const int64_t firstFrame = GetFirstFrameTimestamp();
  uint64_t first = 0, last = 0;
  // Version-2 gyro blocks are encoded as a whole; they are decoded whole.
  RecordRange<RawGyroItem>(block, version >= 3 ? range : RawDataRange{}, firstFrame, first, last);
  // Returns before any parser is involved, so the records are used exactly as they are stored in
  // the file.
  if (fileBacked) {
    return std::make_shared<FixedGyroRawData>(gyroType, firstFrame,
                                              RecordBuffer<RawGyroItem>(block, first, last, true));
  }

  std::vector<uint8_t> bytes;
  if (version >= 3) {
    // From version 3 on, record indices translate directly into byte offsets, so just the selected
    // slice is read. An empty slice skips the read and goes on to the parser with no bytes.
    bytes.resize(static_cast<size_t>((last - first) * sizeof(RawGyroItem)));
    if (!bytes.empty() && tool_->ReadFrame(block, bytes.data(), static_cast<int32_t>(bytes.size()),
                                           static_cast<int32_t>(first * sizeof(RawGyroItem))) != 0)
      return nullptr;
  } else {
    // Record indices have no meaning inside the encoded version-2 payload, so the complete block
    // is read and first and last are not used.
    bytes.resize(static_cast<size_t>(block.length));
    if (tool_->ReadFrame(block, bytes.data(), block.length, 0) != 0) return nullptr;
  }
  // The constructor argument selects the decoding: a timestamp for fixed-size records, a
  // serializer for the encoded version-2 form.
  std::unique_ptr<extra_info::GyroDataParser> parser;
  if (version >= 3)
    parser = std::make_unique<extra_info::GyroDataParser>(firstFrame);
  else
    parser = std::make_unique<extra_info::GyroDataParser>(std::make_shared<extra_info::CppPbSerializer>());
  parser->Parse(bytes);
  if (!camera_) {
    const int32_t kind = parser->DataType();
    // Translates the parser's data type into a gyro type: 1 becomes 0, 2 stays 2, and everything
    // else becomes 1.
    gyroType = kind == 1 ? 0 : kind == 2 ? 2 : 1;
  }
  // A reference into the parser, which therefore has to live until the buffer has been built from
  // it.
  const std::vector<uint8_t>& samples = parser->Samples();
  return std::make_shared<FixedGyroRawData>(
      gyroType, firstFrame, std::make_shared<MemoryBuffer<RawGyroItem>>(samples.data(), samples.size()));
}

// ---- Exposure ------------------------------------------------------------------

std::shared_ptr<ExposureRawData> ExtraInfoAsset::CopyExposureRawData(const RawDataRange& range,
                                                                     int32_t frameType, bool cache) const {
  using Kind = RawDataKind<RawExposureItem>;
  // Primary and secondary exposure blocks are both read as RawExposureItem. Another block type
  // would be cut into records of the wrong layout, so it is stopped here instead of returning
  // null.
  CHECK(frameType == extra_info::FrameType::FrameTypeExposure ||
        frameType == extra_info::FrameType::FrameTypeExposureSecondary);
  if (!Parsed()) {
    LLOG(WARNING) << Kind::kNotParsed;
    return nullptr;
  }
  if (tool_->GetVersion() < Kind::kLowestVersion) return nullptr;
  extra_info::FrameEntry block;
  if (!UsableBlock(static_cast<uint8_t>(frameType), block)) return nullptr;
  const int64_t firstFrame = GetFirstFrameTimestamp();
  uint64_t first = 0, last = 0;
  RecordRange<RawExposureItem>(block, range, firstFrame, first, last);
  // Here cache alone chooses between file and memory; unlike gyro data, no version limit applies
  // and no decoding follows.
  auto buffer = RecordBuffer<RawExposureItem>(block, first, last, cache);
  if (!buffer) return nullptr;
  return std::make_shared<FixedExposureRawData>(firstFrame, buffer);
}

// ---- 3A --------------------------------------------------------------------------

std::shared_ptr<ThreeARawData> ExtraInfoAsset::CopyThreeARawDataInTimestampRange(const RawDataRange& range,
                                                                                 bool cache) const {
  using Kind = RawDataKind<RawThreeAItem>;
  // Follows the same steps as the exposure copy, but also logs an error for an old version or a
  // missing block before returning null.
  if (!Parsed()) {
    LLOG(WARNING) << Kind::kNotParsed;
    return nullptr;
  }
  const int version = tool_->GetVersion();
  if (version < Kind::kLowestVersion) {
    LLOG(ERROR) << "ioTools version error! version:" << version << " required version:" << Kind::kLowestVersion;
    return nullptr;
  }
  extra_info::FrameEntry block;
  if (!UsableBlock(Kind::kBlockType, block)) {
    LLOG(ERROR) << "Read ThreeA FrameData error!";
    return nullptr;
  }
  const int64_t firstFrame = GetFirstFrameTimestamp();
  uint64_t first = 0, last = 0;
  RecordRange<RawThreeAItem>(block, range, firstFrame, first, last);
  auto buffer = RecordBuffer<RawThreeAItem>(block, first, last, cache);
  if (!buffer) return nullptr;
  return std::make_shared<FixedThreeARawData>(firstFrame, buffer);
}

// ---- Time-lapse ----------------------------------------------------------------

std::shared_ptr<TimelapseRawData> ExtraInfoAsset::CopyTimelapseRawData(const RawDataRange& range,
                                                                       bool cache) const {
  using Kind = RawDataKind<RawTimelapseItem>;
  if (!Parsed()) {
    LLOG(WARNING) << Kind::kNotParsed;
    return nullptr;
  }
  extra_info::FrameEntry block;
  // The version is tested first, so no block lookup happens for trailers below the lowest version.
  if (tool_->GetVersion() < Kind::kLowestVersion || !UsableBlock(Kind::kBlockType, block)) return nullptr;
  const int64_t firstFrame = GetFirstFrameTimestamp();
  uint64_t first = 0, last = 0;
  RecordRange<RawTimelapseItem>(block, range, firstFrame, first, last);
  auto buffer = RecordBuffer<RawTimelapseItem>(block, first, last, cache);
  if (!buffer) return nullptr;
  // The assumed 30.0 applies only when the key is absent. A stored value is taken as it is, so 60
  // becomes 60.0 and a stored 0 stays 0.
  double frameRate = 30.0;
  if (HasExtraMetadata("frame_rate", ExtraMetadata)) {
    frameRate = static_cast<double>(ReadMetadataInt("frame_rate", 0));
  } else {
    LLOG(WARNING) << "no framerate info, assume 30.0";
  }
  auto data = std::make_shared<FixedTimelapseRawData>(frameRate, buffer);
  RawTimelapseItem firstRecord;
  // Index 0 is the first record of the selected range, not of the block. If it can't be read, the
  // object is still returned, only without a first timestamp being set.
  if (buffer->Get(firstRecord, 0))
    data->SetFirstTimestamp(firstRecord.timestamp);
  else
    LLOG(WARNING) << "Incorrect timelapse data.";
  return data;
}

// ---- The interface's nine operations -----------------------------------------

std::shared_ptr<GyroRawData> ExtraInfoAsset::CopyGyroRawData(bool cache) const {
  // A default range stands for the whole block, so the timestamp search is skipped.
  return CopyGyroRawData(RawDataRange{}, cache);
}
std::shared_ptr<ExposureRawData> ExtraInfoAsset::CopyExposureRawData(bool cache) const {
  return CopyExposureRawData(RawDataRange{}, extra_info::FrameTypeExposure, cache);
}
std::shared_ptr<TimelapseRawData> ExtraInfoAsset::CopyTimelapseRawData(bool cache) const {
  return CopyTimelapseRawData(RawDataRange{}, cache);
}
std::shared_ptr<GyroRawData> ExtraInfoAsset::CopyGyroRawDataInRange(const RawDataRange& range) const {
  // Range requests pass false for cache, so the selected records are read into memory before the
  // call returns.
  return CopyGyroRawData(range, false);
}
std::shared_ptr<ExposureRawData> ExtraInfoAsset::CopyExposureRawDataInRange(const RawDataRange& range) const {
  return CopyExposureRawData(range, extra_info::FrameTypeExposure, false);
}
std::shared_ptr<ExposureRawData> ExtraInfoAsset::CopySecondaryExposureRawDataInRange(
    const RawDataRange& range) const {
  // Differs from the primary request only in the block type; record layout and timestamp search
  // are shared.
  return CopyExposureRawData(range, extra_info::FrameTypeExposureSecondary, false);
}
std::shared_ptr<TimelapseRawData> ExtraInfoAsset::CopyTimelapseRawDataInRange(const RawDataRange& range) const {
  return CopyTimelapseRawData(range, false);
}
std::shared_ptr<ExposureRawData> ExtraInfoAsset::CopySecondaryExposureRawData(bool cache) const {
  // Whole-block requests leave the choice between file and memory to the caller.
  return CopyExposureRawData(RawDataRange{}, extra_info::FrameTypeExposureSecondary, cache);
}

}  // namespace orxrender
