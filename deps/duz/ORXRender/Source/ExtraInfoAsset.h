// orxrender::ExtraInfoAsset: the asset of a camera metadata trailer alone,
// at the end of a file, behind an http(s) address, or wrapped around
// metadata bytes held in memory. It turns the metadata block into the
// key-to-bytes map, derives camera and lens facts from it, hands out block
// payloads and raw sensor data, and writes edits back into the trailer.
//
// No locks and no threads: the in-memory block reads and raw-data copies
// position the one byte source and must not overlap one another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Source/Asset.h"
#include "Source/MediaUri.h"
#include "Source/RawDataBuffer.h"
#include "extra_info/io_source.h"
#include "extra_info/io_tool.h"
#include "extra_info/metadata.h"

namespace orxrender {

class ExtraInfoAsset : public Asset {
 public:
  // A file path or an http(s) address (read with ranged requests). Nothing
  // is opened or read here.
  ExtraInfoAsset(const std::string& address, int64_t networkId);
  // Metadata bytes in memory; without hasTrailer they are wrapped into one
  // metadata block and a version-3 trailer (78 more bytes), with it they are
  // taken as they are (they already end in a trailer).
  ExtraInfoAsset(const std::vector<uint8_t>& bytes, bool hasTrailer);
  ~ExtraInfoAsset() override;
  ExtraInfoAsset(const ExtraInfoAsset&) = delete;
  ExtraInfoAsset& operator=(const ExtraInfoAsset&) = delete;

#define ORXRENDER_EXTRA_INFO_DECLARE(result, name, params, args, qual, kind, fallback) \
  result name params qual override;
  ORXRENDER_ASSET_OPERATIONS(ORXRENDER_EXTRA_INFO_DECLARE)
#undef ORXRENDER_EXTRA_INFO_DECLARE

  void ParseExtraMetadata();
  void ParseGyroHead();
  int64_t GetFirstFrameTimestamp() const;
  int32_t GetSubMediaType() const;
  double GetTotalTime() const;
  int32_t GetTotalFrames() const;
  bool ReadMetadataBool(const std::string& key, bool defaultValue) const;
  int32_t ReadMetadataInt(const std::string& key, int32_t defaultValue) const;
  uint32_t ReadMetadataUInt(const std::string& key, uint32_t defaultValue) const;
  std::string ReadMetadataString(const std::string& key, const std::string& defaultValue) const;
  void CreateExtraInfoAndParse(int32_t version);
  std::vector<uint8_t> GetSerializedMetadata() const;
  int64_t GetTrailerBase() const;
  int64_t GetTrailerSize() const;
  std::vector<uint8_t> ReadTrailerBytes() const;
  int64_t GetFrameSize(int32_t type) const;
  int64_t GetFrameOffset(int32_t type) const;
  std::vector<uint8_t> ReadFrameBytes(int32_t type) const;
  extra_info::IOTool* GetIOTool() const { return tool_.get(); }

  // The raw-data workers; a whole-block call passes the range (0, 0).
  std::shared_ptr<GyroRawData> CopyGyroRawData(const RawDataRange& range, bool cache) const;
  std::shared_ptr<ExposureRawData> CopyExposureRawData(const RawDataRange& range, int32_t frameType,
                                                       bool cache) const;
  std::shared_ptr<TimelapseRawData> CopyTimelapseRawData(const RawDataRange& range, bool cache) const;

 private:
  bool Parsed() const { return (readOptions_ & ExtraMetadata) != 0 && extraMetadatas_ != nullptr; }
  const extra_info::MetadataValue* Find(const std::string& key) const;
  // The last block of a type with a payload of at least one byte.
  bool UsableBlock(uint8_t type, extra_info::FrameEntry& out) const;
  std::vector<uint8_t> ReadBlock(uint8_t type, bool byType) const;
  int32_t DataSize(uint8_t type, const char* notParsed) const;
  // Record indices [first, last) of a block for a range (whole block for (0, 0)).
  template <typename Item>
  void RecordRange(const extra_info::FrameEntry& block, const RawDataRange& range, int64_t firstFrame,
                   uint64_t& first, uint64_t& last) const;
  // The records [first, last) of the last block of `type`, from the file on
  // demand (fileBacked) or copied into memory; null when the copy fails.
  template <typename Item>
  std::shared_ptr<RawDataBuffer<Item>> RecordBuffer(const extra_info::FrameEntry& block, uint64_t first,
                                                    uint64_t last, bool fileBacked) const;

  MediaUri uri_;
  std::vector<uint8_t> blob_;
  int32_t readOptions_ = 0;
  std::unique_ptr<extra_info::IOTool> tool_;
  std::unique_ptr<extra_info::IOSource> source_;
  std::unique_ptr<extra_info::MetadataContainer> extraMetadatas_;
  const CorvanaCamera* camera_ = nullptr;
  int32_t lensType_ = -1;
  int32_t lensVariant_ = -1;
  int32_t lensCount_ = 0;
  bool modified_ = false;
};

}  // namespace orxrender
