// The one entry point to the trailer of a camera file: detection, block list,
// block reads, block replacement.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "extra_info/frame.h"
#include "extra_info/io_source.h"

namespace extra_info {

class IReader {
 public:
  IReader(IOSource* source, TrailerInfo* info) : source_(source), info_(info) {}
  virtual ~IReader() = default;
  virtual int Version() = 0;
  virtual int Load() = 0;
  virtual int SeekFrame(uint8_t type, std::istream& stream) = 0;
  virtual int ReadFrame(const FrameEntry& entry, void* buffer, int32_t length, int32_t offset) = 0;
  virtual int ReadFrame(uint8_t type, void* buffer, int32_t length, int32_t offset) = 0;
  virtual int ReadHead(void* buffer, uint8_t count);

 protected:
  // Last entry (file order) of that type, or null.
  const FrameEntry* LastOfType(uint8_t type) const;
  int ReadRange(const FrameEntry& entry, void* buffer, int32_t length, int32_t offset);
  // Reads from the most recent block of a type; logs and answers -1 without one.
  int ReadLastOfType(uint8_t type, void* buffer, int32_t length, int32_t offset);
  int SeekLastOfType(uint8_t type, std::istream& stream, int32_t missing_severity);

  IOSource* source_;
  TrailerInfo* info_;
};

class V3Reader : public IReader {
 public:
  using IReader::IReader;
  int Version() override { return Version3; }
  int Load() override;
  int SeekFrame(uint8_t type, std::istream& stream) override;
  int ReadFrame(const FrameEntry& entry, void* buffer, int32_t length, int32_t offset) override;
  int ReadFrame(uint8_t type, void* buffer, int32_t length, int32_t offset) override;
};

class V2Reader : public IReader {
 public:
  using IReader::IReader;
  int Version() override { return Version2; }
  int Load() override;
  int SeekFrame(uint8_t type, std::istream& stream) override;
  int ReadFrame(const FrameEntry& entry, void* buffer, int32_t length, int32_t offset) override;
  int ReadFrame(uint8_t type, void* buffer, int32_t length, int32_t offset) override;
};

class IWriter {
 public:
  IWriter(IOSource* source, TrailerInfo* info) : source_(source), info_(info) {}
  virtual ~IWriter() = default;
  virtual int Version() = 0;
  virtual int CreateTrailer() = 0;
  virtual int WriteFrameAt(const void* data, int32_t length, int64_t offset) { return kFailed; }
  virtual int WriteFrame(FrameEntry& entry, const void* data, int32_t length) = 0;
  virtual int RemoveFrame(uint8_t type) = 0;
  virtual int RemoveFrames(uint8_t type);

  int AppendBytes(const void* data, int32_t length);
  int TruncateTrailer();

 protected:
  IOSource* source_;
  TrailerInfo* info_;
};

class V3Writer : public IWriter {
 public:
  using IWriter::IWriter;
  int Version() override { return Version3; }
  int CreateTrailer() override;
  int WriteFrame(FrameEntry& entry, const void* data, int32_t length) override;
  int RemoveFrame(uint8_t type) override;

 private:
  int WriteEndRecord();
};

class V2Writer : public IWriter {
 public:
  using IWriter::IWriter;
  int Version() override { return Version2; }
  int CreateTrailer() override;
  int WriteFrame(FrameEntry& entry, const void* data, int32_t length) override;
  int RemoveFrame(uint8_t type) override;

 private:
  int WriteMetadata(FrameEntry& entry, const void* data, int32_t length);
  int WriteGyro(FrameEntry& entry, const void* data, int32_t length);
};

class IOTool {
 public:
  explicit IOTool(IOSource* source);
  virtual ~IOTool();
  IOTool(const IOTool&) = delete;
  IOTool& operator=(const IOTool&) = delete;

  int Open();
  int Create(int version);
  int GetVersion() const;
  int64_t GetTrailerStart() const;
  int32_t GetTrailerSize() const;

  int FrameInfo(uint8_t type, FrameEntry& out) const;
  int AllFrameInfos(uint8_t type, std::vector<FrameEntry>& out) const;
  // Every block in file order (empty without a trailer).
  std::vector<FrameEntry> AllFrames() const;

  int ReadFrame(uint8_t type, void* buffer, int32_t length, int32_t offset);
  int ReadFrame(const FrameEntry& entry, void* buffer, int32_t length, int32_t offset);
  // Whole block into out (resized); 0 or the read's code.
  int ReadFrame(uint8_t type, std::vector<uint8_t>& out);
  int ReadFrame(const FrameEntry& entry, std::vector<uint8_t>& out);

  int ReadTrailer(uint8_t*& data, int32_t& length);
  int ReadTrailer(std::vector<uint8_t>& out);

  // Replace every block of entry.type by one new block. The new trailer is
  // built aside and committed so that an interrupted or failed save leaves
  // the file with either the old or the new trailer.
  int ReplaceFrame(FrameEntry& entry, const void* data, int32_t length);
  int RemoveFrame(uint8_t type);
  int RemoveFrames(uint8_t type);
  // Appends one block of entry.type and entry.format, safely as ReplaceFrame,
  // and fills in the entry's offset and length. 0 (nothing written) for a
  // length of 0; -1 without a trailer.
  int WriteFrame(FrameEntry& entry, const void* data, int32_t length);
  int WriteFrameAt(const void* data, int32_t length, int64_t offset);
  // Replace the whole trailer by caller bytes.
  int AppendTrailer(const void* data, int32_t length);

  // Version detection only: kVersion2/3 in version, or kNoTrailer.
  static int DetectVersion(IOSource* source, int& version);

 private:
  enum class Edit { kReplace, kRemoveFirst, kRemoveAll, kAppend };
  int EditSafely(Edit edit, FrameEntry* entry, const void* data, int32_t length);
  int CommitTrailer(const std::vector<uint8_t>& trailer);
  void SetupReader(int version);
  void SetupWriter(int version);
  void ResetState(int version, int64_t start);

  IOSource* source_;
  std::unique_ptr<IReader> reader_;
  std::unique_ptr<IWriter> writer_;
  std::unique_ptr<TrailerInfo> info_;
};

}  // namespace extra_info
