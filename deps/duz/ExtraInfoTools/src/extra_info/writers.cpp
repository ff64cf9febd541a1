/*
 * Edits the trailer that begins at info_->start, in a version 2 and a version 3 layout. Entry
 * offsets are relative to that start, and info_->entries and info_->size have to stay in step with
 * the bytes, since the next write or removal takes its position from them. Version 3 closes with
 * one end record that is cut off and written again when frames change. Version 2 ties its end
 * record to the metadata, which is written again behind newly added gyro data.
 */
#include <iterator>
#include <limits>
#include <vector>

#include "bytes.h"
#include "extra_info/io_tool.h"
#include "llog/llog.h"

namespace extra_info {

int IWriter::AppendBytes(const void* data, int32_t length) { return source_->Write(data, length, -1); }

int IWriter::TruncateTrailer() { return source_->Truncate(info_->start); }

// RemoveFrame takes out the first match only, so it is repeated until no entry of the type is
// left. Having none to begin with counts as success.
int IWriter::RemoveFrames(uint8_t type) {
  for (;;) {
    bool any = false;
    for (const auto& e : info_->entries) any = any || e.type == type;
    if (!any) return kOk;
    const size_t before = info_->entries.size();
    int rc = RemoveFrame(type);
    if (rc != 0) return rc;
    if (info_->entries.size() >= before) return kFailed;  // nothing removed: do not spin
  }
}

// ---------------------------------------------------------------- version 3

int V3Writer::CreateTrailer() {
  // A frame without payload still gets a header, and WriteFrame adds the end record, so the new
  // trailer is complete.
  FrameEntry e;
  e.type = FrameTypeMetadata;
  e.format = FrameFormatProtobuf;
  return WriteFrame(e, nullptr, 0);
}

int V3Writer::WriteEndRecord() {
  uint8_t end[kV3EndSize] = {};
  // The stored size counts the end record itself: with 100 bytes of frames it is 100 + kV3EndSize.
  PutI32(end + 32, info_->size + kV3EndSize);
  PutI32(end + 36, 3);
  std::memcpy(end + 40, kEndMagic, kMagicSize);
  int rc = AppendBytes(end, kV3EndSize);
  if (rc != 0) return rc;
  info_->size += kV3EndSize;
  return kOk;
}

int V3Writer::WriteFrame(FrameEntry& entry, const void* data, int32_t length) {
  if (length < 0 || (length > 0 && data == nullptr)) return kFailed;
  // Summed in 64 bits, because the 32-bit sum could overflow before the comparison.
  if (int64_t(info_->size) + length + kV3HeaderSize + kV3EndSize > std::numeric_limits<int32_t>::max())
    return kFailed;
  if (info_->size > 0) {
    // A trailer that is not empty ends in an end record, which must go first so that the new frame
    // lands right behind the last one.
    int rc = source_->Truncate(info_->start + info_->size - kV3EndSize);
    if (rc != 0) return rc;
    info_->size -= kV3EndSize;
  }
  entry.length = length;
  // Offsets point at the payload; the header follows it.
  entry.offset = info_->size;
  if (length > 0) {
    int rc = AppendBytes(data, length);
    if (rc != 0) return rc;
  }
  info_->size += length + kV3HeaderSize;
  uint8_t head[kV3HeaderSize];
  head[0] = entry.format;
  head[1] = entry.type;
  PutI32(head + 2, length);
  int rc = AppendBytes(head, kV3HeaderSize);
  if (rc != 0) return rc;
  info_->entries.push_back(entry);
  return WriteEndRecord();
}

int V3Writer::RemoveFrame(uint8_t type) {
  auto it = info_->entries.begin();
  while (it != info_->entries.end() && it->type != type) ++it;
  if (it == info_->entries.end()) return kOk;
  const FrameEntry b = *it;
  auto next = std::next(it);
  std::vector<uint8_t> later;
  if (next != info_->entries.end()) {
    const FrameEntry& z = info_->entries.back();
    // Spans from the next frame through the header of the last one, which relies on entries being
    // in file order. The end record is left out because it is rebuilt with the new size.
    const int64_t d = int64_t(z.offset) + z.length + kV3HeaderSize - next->offset;
    if (d > 0) {
      later.resize(static_cast<size_t>(d));
      // Has to happen before the cut below, which drops these bytes.
      int rc = source_->Read(later.data(), static_cast<int32_t>(d), info_->start + next->offset);
      if (rc != 0) return rc;
    }
  }
  int rc = source_->Truncate(info_->start + b.offset);
  if (rc != 0) return rc;
  it = info_->entries.erase(it);
  info_->size = b.offset;
  if (!later.empty()) {
    rc = source_->Write(later.data(), static_cast<int32_t>(later.size()), info_->start + b.offset);
    if (rc != 0) return rc;
    info_->size = b.offset + static_cast<int32_t>(later.size());
    // Removing a 10-byte payload at offset 0 moves the next frame from 10 + kV3HeaderSize to 0.
    for (; it != info_->entries.end(); ++it) it->offset -= b.length + kV3HeaderSize;
  }
  return WriteEndRecord();
}

// ---------------------------------------------------------------- version 2

int V2Writer::CreateTrailer() {
  uint8_t end[kV2EndSize];
  FillV2EndRecord(end, 0);
  // info_->size is not raised, so in an empty trailer the first frame is written over this record.
  return source_->Write(end, kV2EndSize, info_->start);
}

int V2Writer::WriteFrame(FrameEntry& entry, const void* data, int32_t length) {
  // Empty frames are refused here, unlike in version 3.
  if (length <= 0 || data == nullptr) {
    LLOG(ERROR) << "write frame error.";
    return kFailed;
  }
  if (int64_t(info_->size) + length + kV2GyroHeaderSize + kV2EndSize >
      std::numeric_limits<int32_t>::max())
    return kFailed;
  if (entry.type == FrameTypeMetadata) return WriteMetadata(entry, data, length);
  if (entry.type == FrameTypeGyro) return WriteGyro(entry, data, length);
  LLOG(ERROR) << "only support writing metadata and gyro";
  return kFailed;
}

int V2Writer::WriteMetadata(FrameEntry& entry, const void* data, int32_t length) {
  int rc = source_->Write(data, length, info_->start + info_->size);
  if (rc != 0) return rc;
  entry.length = length;
  entry.offset = info_->size;
  info_->size += length;
  uint8_t end[kV2EndSize];
  // Carries the length of the metadata alone; gyro data has its own header.
  FillV2EndRecord(end, length);
  rc = source_->Write(end, kV2EndSize, info_->start + info_->size);
  if (rc != 0) return rc;
  info_->size += kV2EndSize;
  info_->entries.push_back(entry);
  return kOk;
}

int V2Writer::WriteGyro(FrameEntry& entry, const void* data, int32_t length) {
  auto meta = info_->entries.end();
  for (auto it = info_->entries.begin(); it != info_->entries.end(); ++it) {
    // There is no break, so the last metadata entry is taken.
    if (it->type == FrameTypeMetadata) meta = it;
  }
  bool have_meta = meta != info_->entries.end();
  FrameEntry meta_entry;
  std::vector<uint8_t> meta_bytes;
  if (have_meta) {
    // A copy, since the entry is erased below and WriteMetadata adds it back with a new offset.
    meta_entry = *meta;
    meta_bytes.resize(static_cast<size_t>(meta_entry.length));
    if (meta_entry.length > 0) {
      int rc = source_->Read(meta_bytes.data(), meta_entry.length, info_->start + meta_entry.offset);
      if (rc != 0) return rc;
    }
    info_->entries.erase(meta);
  }
  int rc = source_->Write(data, length, info_->start + info_->size);
  if (rc != 0) return rc;
  entry.length = length;
  entry.offset = info_->size;
  info_->size += length;
  uint8_t head[kV2GyroHeaderSize] = {};
  PutI32(head, length);
  // The length fills the first four bytes and the magic starts at byte 12; the bytes between stay
  // zero.
  std::memcpy(head + 12, kGyroMagic, kMagicSize);
  rc = source_->Write(head, kV2GyroHeaderSize, info_->start + info_->size);
  if (rc != 0) return rc;
  info_->size += kV2GyroHeaderSize;
  info_->entries.push_back(entry);
  if (have_meta) {
    return WriteMetadata(meta_entry, meta_bytes.data(), static_cast<int32_t>(meta_bytes.size()));
  }
  return kOk;
}

int V2Writer::RemoveFrame(uint8_t type) {
  auto it = info_->entries.begin();
  while (it != info_->entries.end() && it->type != type) ++it;
  if (it == info_->entries.end()) return kOk;
  const FrameEntry b = *it;
  std::vector<uint8_t> saved;
  auto meta = info_->entries.end();
  if (b.type == FrameTypeGyro) {
    for (auto m = info_->entries.begin(); m != info_->entries.end(); ++m) {
      if (m->type == FrameTypeMetadata) {
        meta = m;
        break;
      }
    }
    if (meta != info_->entries.end()) {
      // The metadata and its end record lie back to back, so one read saves both before the cut.
      saved.resize(static_cast<size_t>(meta->length) + kV2EndSize);
      int rc = source_->Read(saved.data(), static_cast<int32_t>(saved.size()), info_->start + meta->offset);
      if (rc != 0) return rc;
    }
  }
  int rc = source_->Truncate(info_->start + b.offset);
  if (rc != 0) return rc;
  info_->entries.erase(it);
  info_->size = b.offset;
  if (!saved.empty()) {
    rc = source_->Write(saved.data(), static_cast<int32_t>(saved.size()), info_->start + b.offset);
    if (rc != 0) return rc;
    info_->size += static_cast<int32_t>(saved.size());
    meta->offset = b.offset;
  }
  return kOk;
}

}  // namespace extra_info
