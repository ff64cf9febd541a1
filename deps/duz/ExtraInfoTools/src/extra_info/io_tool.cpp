#include "extra_info/io_tool.h"

#include <cstring>

#include "bytes.h"
#include "llog/llog.h"

namespace extra_info {

IOTool::IOTool(IOSource* source) : source_(source) {}

IOTool::~IOTool() {
  info_.reset();
  writer_.reset();
  reader_.reset();
}

int IOTool::DetectVersion(IOSource* source, int& version) {
  int64_t n = 0;
  int rc = source->Open(n);
  if (rc != 0) return rc;
  if (n >= kV3EndSize) {
    uint8_t end[kV3EndSize];
    if (source->Read(end, kV3EndSize, n - kV3EndSize) == 0 && IsMagic(end + 40, kEndMagic) &&
        GetU32(end + 36) == 3) {
      version = Version3;
      return kOk;
    }
  }
  if (n >= kV2EndSize) {
    uint8_t end[kV2EndSize];
    if (source->Read(end, kV2EndSize, n - kV2EndSize) == 0 && IsMagic(end + 8, kEndMagic) &&
        GetI32(end + 4) == 2) {
      version = Version2;
      return kOk;
    }
  }
  return kNoTrailer;
}

void IOTool::ResetState(int version, int64_t start) {
  writer_.reset();
  reader_.reset();
  info_ = std::make_unique<TrailerInfo>();
  info_->version = version;
  info_->start = start;
}

void IOTool::SetupReader(int version) {
  CHECK(version == (int)extra_info::EExtraInfoVersion::Version2 ||
        (int)version == extra_info::EExtraInfoVersion::Version3);
  if (version == Version3)
    reader_ = std::make_unique<V3Reader>(source_, info_.get());
  else
    reader_ = std::make_unique<V2Reader>(source_, info_.get());
}

void IOTool::SetupWriter(int version) {
  CHECK(version == (int)extra_info::EExtraInfoVersion::Version2 ||
        version == (int)extra_info::EExtraInfoVersion::Version3);
  if (version == Version3)
    writer_ = std::make_unique<V3Writer>(source_, info_.get());
  else
    writer_ = std::make_unique<V2Writer>(source_, info_.get());
}

int IOTool::Open() {
  int version = 0;
  int rc = DetectVersion(source_, version);
  if (rc != kOk) return rc;
  ResetState(version, 0);
  SetupReader(version);
  SetupWriter(version);
  rc = reader_->Load();
  if (rc == kDamaged) info_->entries.clear();
  return rc;
}

int IOTool::Create(int version) {
  if (version != Version2 && version != Version3) return kFailed;
  int64_t n = 0;
  int rc = source_->Open(n);
  if (rc != 0) return rc;
  ResetState(version, n);
  SetupWriter(version);
  rc = writer_->CreateTrailer();
  SetupReader(version);
  return rc;
}

int IOTool::GetVersion() const { return info_ ? info_->version : 0; }
int64_t IOTool::GetTrailerStart() const { return info_ ? info_->start : 0; }
int32_t IOTool::GetTrailerSize() const { return info_ ? info_->size : 0; }

int IOTool::FrameInfo(uint8_t type, FrameEntry& out) const {
  if (!info_) return kFailed;
  const FrameEntry* found = nullptr;
  for (const auto& e : info_->entries)
    if (e.type == type) found = &e;
  if (!found) return kFailed;
  out = *found;
  return kOk;
}

int IOTool::AllFrameInfos(uint8_t type, std::vector<FrameEntry>& out) const {
  if (!info_) return kOk;
  for (const auto& e : info_->entries)
    if (e.type == type) out.push_back(e);
  return kOk;
}

std::vector<FrameEntry> IOTool::AllFrames() const {
  if (!info_) return {};
  return {info_->entries.begin(), info_->entries.end()};
}

int IOTool::ReadFrame(uint8_t type, void* buffer, int32_t length, int32_t offset) {
  CHECK(!!reader_);
  return reader_->ReadFrame(type, buffer, length, offset);
}

int IOTool::ReadFrame(const FrameEntry& entry, void* buffer, int32_t length, int32_t offset) {
  CHECK(!!reader_);
  return reader_->ReadFrame(entry, buffer, length, offset);
}

int IOTool::ReadFrame(uint8_t type, std::vector<uint8_t>& out) {
  FrameEntry e;
  if (FrameInfo(type, e) != kOk) {
    LLOG(ERROR) << "no frame found. type: " << int(type);
    return kFailed;
  }
  return ReadFrame(e, out);
}

int IOTool::ReadFrame(const FrameEntry& entry, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(entry.length > 0 ? entry.length : 0));
  return ReadFrame(entry, out.data(), entry.length, 0);
}

int IOTool::ReadTrailer(uint8_t*& data, int32_t& length) {
  if (!info_ || info_->size <= 0) {
    data = nullptr;
    length = 0;
    return kOk;
  }
  data = new uint8_t[info_->size];
  length = info_->size;
  return source_->Read(data, info_->size, info_->start);
}

int IOTool::ReadTrailer(std::vector<uint8_t>& out) {
  const int32_t size = info_ && info_->size > 0 ? info_->size : 0;
  out.resize(static_cast<size_t>(size));
  if (size == 0) return kOk;
  return source_->Read(out.data(), size, info_->start);
}

int IOTool::ReplaceFrame(FrameEntry& entry, const void* data, int32_t length) {
  return EditSafely(Edit::kReplace, &entry, data, length);
}

int IOTool::RemoveFrame(uint8_t type) {
  FrameEntry e;
  e.type = type;
  return EditSafely(Edit::kRemoveFirst, &e, nullptr, 0);
}

int IOTool::RemoveFrames(uint8_t type) {
  FrameEntry e;
  e.type = type;
  return EditSafely(Edit::kRemoveAll, &e, nullptr, 0);
}

int IOTool::WriteFrame(FrameEntry& entry, const void* data, int32_t length) {
  if (length == 0) return kOk;
  return EditSafely(Edit::kAppend, &entry, data, length);
}

int IOTool::WriteFrameAt(const void* data, int32_t length, int64_t offset) {
  if (!writer_) return kFailed;
  return writer_->WriteFrameAt(data, length, offset);
}

namespace {

// Bytes from the detected trailer start to the end of a memory source; empty
// when it carries no trailer.
std::vector<uint8_t> TrailerOf(MemorySource& mem) {
  IOTool probe(&mem);
  if (probe.Open() != kOk) return {};
  std::vector<uint8_t> out;
  if (probe.ReadTrailer(out) != kOk) return {};
  return out;
}

void AppendV2EndRecord(MemorySource& mem) {
  uint8_t end[kV2EndSize];
  FillV2EndRecord(end, 0);
  mem.Write(end, kV2EndSize, -1);
}

}  // namespace

// Edits never work on the file in place. The current trailer is copied into
// memory, the edit runs there through the writer of its version, and the
// resulting trailer is committed by CommitTrailer. The file then holds a
// complete old or new trailer after every single step.
int IOTool::EditSafely(Edit edit, FrameEntry* entry, const void* data, int32_t length) {
  if (!info_ || !writer_) return kFailed;
  int64_t n = 0;
  int rc = source_->Open(n);
  if (rc != 0) return rc;
  const int64_t old_size = n - info_->start;
  if (old_size < 0 || old_size > INT32_MAX) return kDamaged;
  std::vector<uint8_t> old_bytes(static_cast<size_t>(old_size));
  if (old_size > 0) {
    rc = source_->Read(old_bytes.data(), static_cast<int32_t>(old_size), info_->start);
    if (rc != 0) return rc;
  }

  MemorySource mem(old_bytes.data(), static_cast<int32_t>(old_size));
  TrailerInfo work = *info_;
  work.start = 0;
  std::unique_ptr<IWriter> w;
  if (work.version == Version3)
    w = std::make_unique<V3Writer>(&mem, &work);
  else
    w = std::make_unique<V2Writer>(&mem, &work);
  switch (edit) {
    case Edit::kReplace:
      rc = w->RemoveFrames(entry->type);
      if (rc == 0) rc = w->WriteFrame(*entry, data, length);
      break;
    case Edit::kRemoveFirst:
      rc = w->RemoveFrame(entry->type);
      break;
    case Edit::kRemoveAll:
      rc = w->RemoveFrames(entry->type);
      break;
    case Edit::kAppend:
      rc = w->WriteFrame(*entry, data, length);
      break;
  }
  if (rc != 0) return rc;  // refused: the file is untouched

  std::vector<uint8_t> trailer = TrailerOf(mem);
  if (trailer.empty() && work.version == Version2) {
    // A version 2 trailer always ends in its end record, also when the
    // metadata block was removed.
    AppendV2EndRecord(mem);
    trailer = TrailerOf(mem);
  }
  if (trailer.empty()) return kDamaged;
  rc = CommitTrailer(trailer);
  if (rc != 0) return rc;
  if (edit == Edit::kReplace || edit == Edit::kAppend) {
    const uint8_t type = entry->type;
    FrameInfo(type, *entry);
  }
  return kOk;
}

// Replaces the bytes from the trailer start to the end of the source by
// trailer, so that the source holds a complete trailer (old or new) after
// every single write or truncation:
//   1. append the new trailer (the source now ends with it);
//   2. write it again at the trailer start (only over bytes that step 3 cuts
//      away, never over the appended copy);
//   3. cut the source after that second copy.
// A trailer larger than the old one would overwrite its own appended copy
// in step 2; then step 1 alone runs first, and steps 1 to 3 follow over the
// now larger region.
int IOTool::CommitTrailer(const std::vector<uint8_t>& trailer) {
  int64_t n = 0;
  int rc = source_->Open(n);
  if (rc != 0) return rc;
  const int64_t start = info_ ? info_->start : n;
  const int32_t size = static_cast<int32_t>(trailer.size());
  {
    MemorySource mem(trailer.data(), size);
    int version = 0;
    if (DetectVersion(&mem, version) != kOk) return kDamaged;
  }
  auto append = [&]() {
    int64_t before = 0;
    int r = source_->Open(before);
    if (r != 0) return r;
    r = source_->Write(trailer.data(), size, -1);
    if (r != 0) source_->Truncate(before);  // disk full or write error: back to what was there
    return r;
  };

  if (n - start <= 0) {
    rc = append();
  } else {
    if (size > n - start) rc = append();
    if (rc == 0) rc = append();
    if (rc == 0) rc = source_->Write(trailer.data(), size, start);
    if (rc == 0) rc = source_->Truncate(start + size);
  }
  // Whatever happened, the tool follows what the source now holds.
  int reopen = Open();
  if (rc != 0) return rc;
  return reopen;
}

int IOTool::AppendTrailer(const void* data, int32_t length) {
  if (length < 0 || (length > 0 && data == nullptr)) return kFailed;
  if (info_ && info_->size > 0) {
    // Replace the trailer only by bytes that are a trailer themselves, and
    // never cut the old one before the new one is in place.
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                               static_cast<const uint8_t*>(data) + length);
    MemorySource mem(bytes.data(), length);
    int version = 0;
    if (DetectVersion(&mem, version) != kOk) return kDamaged;
    return CommitTrailer(bytes);
  }
  int r = source_->Write(data, length, -1);
  int version = 0;
  if (DetectVersion(source_, version) != kOk) return r;
  ResetState(version, 0);
  SetupReader(version);
  SetupWriter(version);
  reader_->Load();
  return r;
}

}  // namespace extra_info
