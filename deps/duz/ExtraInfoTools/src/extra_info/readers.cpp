/*
 * Finds the frames of a trailer at the end of a source and reads or seeks to their payloads. Load
 * must run first: it checks the end record, then fills info_ with the trailer's start, size and
 * entries, on which the later calls depend. It adds to entries without clearing them, so it needs
 * a fresh TrailerInfo, as IOTool::ResetState provides. Entry offsets count from the trailer start,
 * not from the start of the source.
 */
#include "bytes.h"
#include "extra_info/io_tool.h"
#include "llog/llog.h"

namespace extra_info {

// Entries are kept in file order, so with several frames of one type the one nearest the end wins.
const FrameEntry* IReader::LastOfType(uint8_t type) const {
  const FrameEntry* found = nullptr;
  for (const auto& e : info_->entries) {
    if (e.type == type) found = &e;
  }
  return found;
}

int IReader::ReadRange(const FrameEntry& entry, void* buffer, int32_t length, int32_t offset) {
  // The sum is formed in 64 bits so that two large values cannot wrap around and pass. With start
  // 1000, a frame at 50 and offset 10, the read begins at 1060.
  if (length < 0 || offset < 0 || offset > entry.length || length > entry.length ||
      int64_t(length) + offset > entry.length) {
    LLOG(ERROR) << "read frame out of range.";
    return kFailed;
  }
  return source_->Read(buffer, length, info_->start + int64_t(entry.offset) + offset);
}

int IReader::ReadLastOfType(uint8_t type, void* buffer, int32_t length, int32_t offset) {
  const FrameEntry* e = LastOfType(type);
  if (!e) {
    LLOG(ERROR) << "no frame found. type: " << int(type);
    return kFailed;
  }
  return ReadRange(*e, buffer, length, offset);
}

int IReader::SeekLastOfType(uint8_t type, std::istream& stream, int32_t missing_severity) {
  const FrameEntry* e = LastOfType(type);
  if (!e) {
    LogMessage(LLOG_FILE, __func__, __LINE__, missing_severity).stream() << "no frame found. type: " << int(type);
    return kFailed;
  }
  // Positions from the beginning of the stream, so the stream must present the same bytes as
  // source_.
  stream.seekg(info_->start + e->offset);
  return kOk;
}

int IReader::ReadHead(void* buffer, uint8_t count) {
  return source_->Read(buffer, count, info_->start);
}

// ---------------------------------------------------------------- version 3

int V3Reader::Load() {
  int64_t n = 0;
  int rc = source_->Open(n);
  if (rc != 0) return rc;
  if (n < kV3EndSize) return kDamaged;
  uint8_t end[kV3EndSize];
  rc = source_->Read(end, kV3EndSize, n - kV3EndSize);
  if (rc != 0) return rc;
  const uint32_t size = GetU32(end + 32);
  if (!IsMagic(end + 40, kEndMagic) || GetU32(end + 36) != 3 || size == 0) return kDamaged;
  // The size must cover at least the end record and lie within the file.
  if (size < uint32_t(kV3EndSize) || int64_t(size) > n) return kDamaged;
  // The stored size includes the end record: 1000 bytes with size 200 put the start at 800.
  info_->start = n - size;
  info_->size = static_cast<int32_t>(size);

  // A header that does not fit (it, or its payload, would lie in front of the
  // trailer start; a negative length or one beyond the trailer) ends the walk
  // and the blocks found before it stay. When it is the first header, next to
  // the end record, the trailer has no readable block at all although its
  // size says it holds some: that is a damaged trailer, not an empty one.
  const auto damagedHeader = [this] { return info_->entries.empty() ? kDamaged : kOk; };
  // Each payload is followed by its header, so blocks can only be found from the back. With start
  // 800, a header beginning at 900 and len 30, the payload lies at 870 and its entry offset is 70;
  // the next header ends at 870.
  int64_t p = n - kV3EndSize;
  while (p > info_->start) {
    if (p - kV3HeaderSize < info_->start) return damagedHeader();
    uint8_t head[kV3HeaderSize];
    rc = source_->Read(head, kV3HeaderSize, p - kV3HeaderSize);
    if (rc != 0) return rc;
    const int32_t len = GetI32(head + 2);
    if (len > info_->size || len < 0) return damagedHeader();
    const int64_t payload = p - kV3HeaderSize - len;
    if (payload < info_->start) return damagedHeader();
    FrameEntry e;
    e.type = head[1];
    e.format = head[0];
    e.offset = static_cast<int32_t>(payload - info_->start);
    e.length = len;
    // The walk meets the last block first; adding at the front restores file order.
    info_->entries.push_front(e);
    p = payload;
  }
  return kOk;
}

int V3Reader::SeekFrame(uint8_t type, std::istream& stream) {
  return SeekLastOfType(type, stream, LLOG_ERROR);
}

int V3Reader::ReadFrame(const FrameEntry& entry, void* buffer, int32_t length, int32_t offset) {
  // The entry has to match a loaded one in type and offset, and the loaded length sets the limits,
  // so a caller's outdated length is not used.
  for (const auto& e : info_->entries) {
    if (e.type == entry.type && e.offset == entry.offset) return ReadRange(e, buffer, length, offset);
  }
  LLOG(ERROR) << "no frame found. type: " << int(entry.type) << " offset: " << entry.offset;
  return kFailed;
}

int V3Reader::ReadFrame(uint8_t type, void* buffer, int32_t length, int32_t offset) {
  return ReadLastOfType(type, buffer, length, offset);
}

// ---------------------------------------------------------------- version 2

int V2Reader::Load() {
  int64_t n = 0;
  int rc = source_->Open(n);
  if (rc != 0) return rc;
  if (n < kV2EndSize) return kDamaged;
  uint8_t end[kV2EndSize];
  rc = source_->Read(end, kV2EndSize, n - kV2EndSize);
  if (rc != 0) return rc;
  if (!IsMagic(end + 8, kEndMagic) || GetI32(end + 4) != 2) return kDamaged;
  const int32_t meta = GetI32(end);
  // The metadata length must fit in front of the end record.
  if (meta < 0 || int64_t(meta) + kV2EndSize > n) return kDamaged;
  // The layout is an optional gyro payload and its header, then the metadata, then the end record.
  // First the trailer is taken to begin at the metadata.
  info_->start = n - (int64_t(meta) + kV2EndSize);
  info_->size = meta + kV2EndSize;
  info_->entries.push_front(FrameEntry{FrameTypeMetadata, FrameFormatJson, 0, meta});

  // The gyro part is optional: from here on, whatever rules it out still returns kOk with the
  // metadata entry in place.
  if (info_->start < kV2GyroHeaderSize) return kOk;
  uint8_t head[kV2GyroHeaderSize];
  if (source_->Read(head, kV2GyroHeaderSize, info_->start - kV2GyroHeaderSize) != 0) return kOk;
  const int32_t gyro = GetI32(head);
  if (!IsMagic(head + 12, kGyroMagic) || gyro == 0) return kOk;
  const int64_t total = int64_t(gyro) + kV2GyroHeaderSize + meta + kV2EndSize;
  if (gyro < 0 || total > n || total > INT32_MAX) {
    LLOG(WARNING) << "gyro header length out of range: " << gyro << "; gyro part ignored";
    return kOk;
  }
  // Start moves back over the gyro part, so the metadata offset must move too. With gyro 500 the
  // gyro entry stays at 0 and the metadata begins at 500 plus kV2GyroHeaderSize.
  info_->size = static_cast<int32_t>(total);
  info_->start = n - total;
  info_->entries.front().offset = gyro + kV2GyroHeaderSize;
  info_->entries.push_front(FrameEntry{FrameTypeGyro, FrameFormatProtobuf, 0, gyro});
  return kOk;
}

int V2Reader::SeekFrame(uint8_t type, std::istream& stream) {
  return SeekLastOfType(type, stream, LLOG_INFO);
}

int V2Reader::ReadFrame(const FrameEntry& entry, void* buffer, int32_t length, int32_t offset) {
  // Only the type counts here; unlike version 3, the entry's offset is not compared.
  return ReadFrame(entry.type, buffer, length, offset);
}

int V2Reader::ReadFrame(uint8_t type, void* buffer, int32_t length, int32_t offset) {
  return ReadLastOfType(type, buffer, length, offset);
}

}  // namespace extra_info
