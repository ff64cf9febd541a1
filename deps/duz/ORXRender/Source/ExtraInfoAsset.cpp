/*
 * Gives access to the metadata and data blocks of a camera trailer, and writes edits back. A
 * constructor picks the byte source and puts the trailer tool on top; Parse() then opens the tool,
 * builds the key-to-value map, derives camera and lens facts, and fills gaps from the first gyro
 * samples. Many getters depend on that map and fall back to a default until Parse() has run. Edits
 * touch just the map and raise modified_; Save() serializes the map and replaces the metadata
 * block. Block reads go through the tool to the source, except that edited metadata is served from
 * the map.
 */
#include "Source/ExtraInfoAsset.h"

#include <climits>
#include <cstring>

#include "Base/CorvanaCamera.h"
#include "Source/AssetInfoFill.h"
#include "Source/LensPredefine.h"
#include "Source/MetadataReadings.h"
#include "Source/OffsetText.h"
#include "Source/RenderOffset.h"
#include "Stabilization/RawData.h"
#include "extra_info/cpp_json_serializer.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/gyro_data_parser.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

// Added behind bare metadata bytes: 100 bytes of metadata become 178 in total.
constexpr size_t kBlobTrailerBytes = 78;
constexpr size_t kGyroHeadBytes = 560;  // the first ten samples

// Bare metadata bytes followed by one metadata block header and a version-3
// trailer: the image of a camera file's end whose trailer starts at 0.
std::vector<uint8_t> WrapMetadata(const std::vector<uint8_t>& bytes) {
  // The constructor has already limited the size to INT32_MAX - 78, so neither this cast nor the
  // sum stored at offset 38 can lose bits.
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  std::vector<uint8_t> out(bytes);
  // The new bytes start as zero, so trailer fields not written below read as 0.
  out.resize(bytes.size() + kBlobTrailerBytes, 0);
  uint8_t* tail = out.data() + bytes.size();
  // Writes the low byte first by shifting, whatever the byte order of the host: 300 is stored as
  // 2C 01 00 00.
  auto putLE32 = [](uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The block header takes the first six bytes of the tail: format, type and a four-byte payload
  // length.
  tail[0] = extra_info::FrameFormatProtobuf;
  tail[1] = extra_info::FrameTypeMetadata;
  putLE32(tail + 2, length);
  // The size stored here covers metadata, block header and trailer together, which is why the
  // trailer begins at position 0 of the image.
  putLE32(tail + 38, length + static_cast<uint32_t>(kBlobTrailerBytes));
  putLE32(tail + 42, 3);
  std::memcpy(tail + 46, extra_info::kEndMagic, extra_info::kMagicSize);
  return out;
}

}  // namespace

// ---- Construction ------------------------------------------------------------

ExtraInfoAsset::ExtraInfoAsset(const std::string& address, int64_t networkId) : uri_(address) {
  // Web addresses are handed on as the full text and carry the network id; anything else is opened
  // by its path part and ignores the id.
  if (uri_.scheme == "http" || uri_.scheme == "https") {
    source_ = std::make_unique<extra_info::HttpSource>(uri_.text, static_cast<uint64_t>(networkId));
    if (networkId != kNoNetworkId) LLOG(INFO) << "extra_info::HttpSource set network id " << networkId;
  } else {
    source_ = std::make_unique<extra_info::FileSource>(uri_.path);
  }
  tool_ = std::make_unique<extra_info::IOTool>(source_.get());
}

// Bytes that already end in a trailer go to the source as given, bare ones are wrapped first. The
// size limit of 2147483569 bytes applies to both, although only wrapping adds 78 bytes.
ExtraInfoAsset::ExtraInfoAsset(const std::vector<uint8_t>& bytes, bool hasTrailer) : blob_(bytes) {
  // The memory source counts its bytes in 32 bits.
  if (bytes.size() > static_cast<size_t>(INT32_MAX) - kBlobTrailerBytes) {
    LLOG(ERROR) << "metadata bytes too large: " << bytes.size();
    // An empty source keeps tool_ non-null, so later calls need no null check and simply find
    // nothing to read.
    source_ = std::make_unique<extra_info::MemorySource>(nullptr, 0);
  } else if (hasTrailer) {
    source_ = std::make_unique<extra_info::MemorySource>(bytes.data(), static_cast<int32_t>(bytes.size()));
  } else {
    const std::vector<uint8_t> wrapped = WrapMetadata(bytes);
    source_ = std::make_unique<extra_info::MemorySource>(wrapped.data(), static_cast<int32_t>(wrapped.size()));
  }
  tool_ = std::make_unique<extra_info::IOTool>(source_.get());
}

ExtraInfoAsset::~ExtraInfoAsset() = default;

// ---- Metadata helpers --------------------------------------------------------

const extra_info::MetadataValue* ExtraInfoAsset::Find(const std::string& key) const {
  // Null covers both a missing map and an absent key, which lets the readers below fall back to
  // their default in one test. The pointer leads into the map and must not be kept across Close()
  // or an edit.
  if (!extraMetadatas_ || !extraMetadatas_->Contains(key)) return nullptr;
  return &extraMetadatas_->Get(key);
}

bool ExtraInfoAsset::ReadMetadataBool(const std::string& key, bool defaultValue) const {
  const auto* v = Find(key);
  return v ? ReadFlag(*v) : defaultValue;
}

int32_t ExtraInfoAsset::ReadMetadataInt(const std::string& key, int32_t defaultValue) const {
  const auto* v = Find(key);
  return v ? ReadInt32(*v) : defaultValue;
}

uint32_t ExtraInfoAsset::ReadMetadataUInt(const std::string& key, uint32_t defaultValue) const {
  const auto* v = Find(key);
  // A negative stored value wraps: -1 reads as 4294967295. BatteryType() and CameraPosture() cast
  // back to signed and so recover -1.
  return v ? static_cast<uint32_t>(ReadInt32(*v)) : defaultValue;
}

std::string ExtraInfoAsset::ReadMetadataString(const std::string& key,
                                               const std::string& defaultValue) const {
  const auto* v = Find(key);
  return v ? ReadText(*v) : defaultValue;
}

// 0 means either that the key is absent or that zero is stored; ParseGyroHead() treats both as a
// timestamp still to be filled in.
int64_t ExtraInfoAsset::GetFirstFrameTimestamp() const {
  const auto* v = Find("first_frame_timestamp");
  return v ? ReadInt64(*v) : 0;
}

int32_t ExtraInfoAsset::GetSubMediaType() const {
  if (!Parsed() || !HasExtraMetadata("sub_media_type", ExtraMetadata)) return 0;
  return ReadWholeInt32(extraMetadatas_->Get("sub_media_type"));
}

double ExtraInfoAsset::GetTotalTime() const {
  if (!Parsed() || !HasExtraMetadata("total_time", ExtraMetadata)) return 0;
  return ReadUInt32AsDouble(extraMetadatas_->Get("total_time"));
}

int32_t ExtraInfoAsset::GetTotalFrames() const {
  if (!Parsed() || !HasExtraMetadata("total_frames", ExtraMetadata)) return 0;
  return ReadInt32(extraMetadatas_->Get("total_frames"));
}

std::vector<uint8_t> ExtraInfoAsset::GetSerializedMetadata() const {
  // Serializes the map as it stands, including edits that Save() has not written yet.
  if (!extraMetadatas_) return {};
  std::string text;
  extraMetadatas_->Serialize(text);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// ---- Parsing -----------------------------------------------------------------

bool ExtraInfoAsset::Parse(int32_t /*options*/) {
  // Reading happens once: while a map is held, further calls only report the version. After
  // Close() the trailer is read again, and edits that were not saved are gone.
  if (!Parsed()) {
    tool_->Open();
    ParseExtraMetadata();
    ParseGyroHead();
  }
  // True says that a trailer version was found, not that metadata was. Version 1 returns true but
  // leaves the map empty-handed, because ParseExtraMetadata() stops below version 2.
  return tool_->GetVersion() > 0;
}

// Builds the map from the metadata block, then settles the camera and the lens facts. An early
// return leaves extraMetadatas_ as it was, so on a first parse Parsed() stays false.
void ExtraInfoAsset::ParseExtraMetadata() {
  if (tool_->GetVersion() < 2) return;
  extra_info::FrameEntry block;
  if (tool_->FrameInfo(extra_info::FrameTypeMetadata, block) != 0 || block.length < 0) return;
  std::string text(static_cast<size_t>(block.length), '\0');
  // A zero-length block skips the read but still produces a map, so the asset counts as parsed and
  // can take new keys.
  if (block.length > 0) tool_->ReadFrame(extra_info::FrameTypeMetadata, text.data(), block.length, 0);

  std::shared_ptr<extra_info::MetadataSerializer> serializer;
  // The format byte of the block selects the decoder; every value other than protobuf is treated
  // as JSON.
  if (block.format == extra_info::FrameFormatProtobuf)
    serializer = std::make_shared<extra_info::CppPbSerializer>();
  else
    serializer = std::make_shared<extra_info::CppJsonSerializer>();
  auto metadata = std::make_unique<extra_info::MetadataContainer>(serializer);
  extraMetadatas_ = std::move(metadata);
  extraMetadatas_->Deserialize(text);
  // Must come before the GetOffset() call below, which warns about an unparsed asset as long as
  // Parsed() is false.
  readOptions_ |= kTrailerReadOptions;

  // The stored camera name has priority. Without one, protobuf metadata leaves the choice to the
  // lens offset further down, while other formats assume kKestrelCamera.
  if (extraMetadatas_->Contains("camera_type")) {
    camera_ = CorvanaCamera::CameraByName(ReadText(extraMetadatas_->Get("camera_type")));
  } else if (block.format == extra_info::FrameFormatProtobuf) {
    LLOG(ERROR) << "Camera Name is empty!";
  } else {
    camera_ = &kKestrelCamera;
  }

  const std::string offset = GetOffset();
  // With an invalid offset the lens fields keep their earlier values, on a first parse -1, -1 and
  // 0, and the check for -1 below logs it. The offset also supplies the camera when the name gave
  // none.
  if (ZedeVazurozaRer::Func::OffsetIsValid(offset)) {
    lensType_ = ZedeVazurozaRer::Func::ResolveLensTypeFromOffset(offset);
    lensVariant_ = ZedeVazurozaRer::Func::ResolveLensVariantFromOffset(offset);
    lensCount_ = ZedeVazurozaRer::Func::ResolveLensCountFromOffset(offset);
    if (!camera_) camera_ = ZedeVazurozaRer::Func::ResolveCorvaCamera(offset);
  }
  if (lensType_ == -1) LLOG(ERROR) << "Camera's LensType is incorrect. offset is " << offset;
  if (!camera_) LLOG(ERROR) << "Capture Camera is nullptr.";
}

// Fills two possible gaps in the metadata from the start of the gyro block: the first-frame
// timestamp and one gyro sample. It needs the map from ParseExtraMetadata(), so it has to run
// second.
void ExtraInfoAsset::ParseGyroHead() {
  const int version = tool_->GetVersion();
  if (version <= 1 || !extraMetadatas_) return;
  extra_info::FrameEntry block;
  if (tool_->FrameInfo(extra_info::FrameTypeGyro, block) != 0 || block.length <= 0) return;
  // A version-2 block is encoded as a whole and is read in full; later versions hold fixed-size
  // samples, so 560 bytes, ten samples of 56, are enough.
  const int32_t count = version == 2 ? block.length : static_cast<int32_t>(kGyroHeadBytes);
  std::vector<uint8_t> head(static_cast<size_t>(count));
  if (tool_->ReadFrame(extra_info::FrameTypeGyro, head.data(), count, 0) != 0) return;

  const int64_t ts = GetFirstFrameTimestamp();
  std::unique_ptr<extra_info::GyroDataParser> parser;
  if (version == 2)
    parser = std::make_unique<extra_info::GyroDataParser>(std::make_shared<extra_info::CppPbSerializer>());
  else
    parser = std::make_unique<extra_info::GyroDataParser>(ts);
  parser->Parse(head);
  // Replaces only a zero or absent timestamp. Set() is called on the map directly, so modified_
  // stays false and ReadFrameBytes() still returns the stored bytes; a later Save() does write the
  // added values.
  if (ts == 0 && parser->TimeOffset() != 0) {
    extraMetadatas_->Set("first_frame_timestamp", extra_info::MetadataValue(parser->TimeOffset()));
  }
  extra_info::GyroSample sample;
  // The presence test comes first, so a sample is taken from the parser only when the key is
  // absent. The value holds the raw bytes of the sample struct.
  if (!extraMetadatas_->Contains("gyro") && parser->Next(sample)) {
    extraMetadatas_->Set("gyro", extra_info::MetadataValue(&sample, sizeof(sample)));
  }
}

// Drops the map and clears the options together, so Parsed() turns false and the next Parse()
// reads again. Camera and lens facts stay, and references from GetExtraMetadata() become invalid.
void ExtraInfoAsset::Close() {
  extraMetadatas_.reset();
  readOptions_ = 0;
}

// ---- Changing the trailer ----------------------------------------------------

void ExtraInfoAsset::Save() {
  // Writes the whole map, whether or not modified_ is set. Without a map, or without a metadata
  // block to replace, it returns without writing or logging.
  if (!extraMetadatas_) return;
  std::string bytes;
  extraMetadatas_->Serialize(bytes);
  extra_info::FrameEntry block;
  if (tool_->FrameInfo(extra_info::FrameTypeMetadata, block) != 0) return;
  // The tool takes a signed 32-bit length, so the size has to be tested before the cast below.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    LLOG(ERROR) << "Save metadata failed! metadata too large: " << bytes.size();
    return;
  }
  const int rc = tool_->ReplaceFrame(block, bytes.data(), static_cast<int32_t>(bytes.size()));
  // The trailer tool keeps the old trailer when the rewrite fails.
  if (rc != 0) LLOG(ERROR) << "Save metadata failed! result:" << rc << " path:" << uri_.text;
}

void ExtraInfoAsset::CreateExtraInfo(int32_t version) {
  // Creates the trailer first so that Parse() can read it back. If a map is already held, Parse()
  // skips the read and that map stays in use.
  tool_->Create(version);
  Parse(ExtraMetadata);
}

void ExtraInfoAsset::CreateExtraInfoAndParse(int32_t version) { CreateExtraInfo(version); }

int32_t ExtraInfoAsset::WriteFrame(extra_info::FrameEntry& frame, const uint8_t* data, int32_t length) {
  // An empty payload counts as success and leaves the trailer untouched, even at version 0; any
  // other write at version 0 gives -1.
  if (length == 0) return 0;
  if (tool_->GetVersion() == 0) return -1;
  return tool_->WriteFrame(frame, data, length);
}

// ---- Simple questions --------------------------------------------------------

std::string ExtraInfoAsset::GetPath() const { return uri_.text; }

ExtraInfoAsset* ExtraInfoAsset::GetExtraInfoAsset() { return this; }
const ExtraInfoAsset* ExtraInfoAsset::GetExtraInfoAsset() const { return this; }

// Returns a valid offset or an empty string, so callers can tell failure by empty(). A call before
// parsing warns and then ends in the empty result, since there is no map to search.
std::string ExtraInfoAsset::GetOffset() const {
  if (!Parsed()) LLOG(WARNING) << "FileMetaParser: get offset, but not parsed yet";
  const auto* v = Find("offset");
  const std::string text = v ? ReadText(*v) : std::string();
  if (ZedeVazurozaRer::Func::OffsetIsValid(text)) return text;
  LLOG(ERROR) << "Offset is invalid. offset:" << text;
  return std::string();
}

bool ExtraInfoAsset::IsCameraNativeFile() const { return true; }
bool ExtraInfoAsset::IsEquirectangular() const { return false; }

bool ExtraInfoAsset::IsZephyr180Mode() const {
  if (!HasExtraMetadata("zephyr_status_mode", ExtraMetadata)) return false;
  return ReadInt32(extraMetadatas_->Get("zephyr_status_mode")) == 1;
}

bool ExtraInfoAsset::IsBulletTime() const {
  // The Quill camera is ruled out by name before the stored type is looked at, so type 1 on that
  // camera does not count as bullet time.
  if (camera_ && camera_->GetName() == kQuillCamera.GetName()) return false;
  if (!HasExtraMetadata("sub_media_type", ExtraMetadata)) return false;
  return ReadInt32(extraMetadatas_->Get("sub_media_type")) == 1;
}

// GetSubMediaType() gives 0 when the asset is unparsed or the key is absent, so both tests are
// then false.
bool ExtraInfoAsset::IsStaticTimelapse() const { return GetSubMediaType() == 8; }
bool ExtraInfoAsset::IsTimelapse() const { return GetSubMediaType() == 2; }

bool ExtraInfoAsset::IsPlaneContent() const {
  if (!IsCameraNativeFile()) return !IsEquirectangular();
  // The camera is compared by address, so camera_ has to point at the shared kQuillCamera object.
  // A stored frame rate of 120 passes, 60 does not, and an absent one counts as 0 and fails.
  return camera_ == &kQuillCamera && !IsBulletTime() && ReadMetadataInt("frame_rate", 0) >= 90;
}

bool ExtraInfoAsset::IsSelfie() const { return ReadMetadataBool("is_selfie", false); }
bool ExtraInfoAsset::IsSteadixOnline() const { return ReadMetadataBool("is_steadix_online", false); }
bool ExtraInfoAsset::IsDewarp() const { return ReadMetadataBool("is_dewarp", false); }
int32_t ExtraInfoAsset::BatteryType() const {
  return static_cast<int32_t>(ReadMetadataUInt("battery_type", 0));
}
int32_t ExtraInfoAsset::CameraPosture() const {
  return static_cast<int32_t>(ReadMetadataUInt("cam_posture", 0));
}

const CorvanaCamera* ExtraInfoAsset::GetCamera() const { return camera_; }
int32_t ExtraInfoAsset::GetLensType() const { return lensType_; }
int32_t ExtraInfoAsset::GetLensVariant() const { return lensVariant_; }
int32_t ExtraInfoAsset::GetLensCount() const { return lensCount_; }
bool ExtraInfoAsset::IsVideo() const { return false; }

int32_t ExtraInfoAsset::GetWidth() const {
  if (!Parsed() || !HasExtraMetadata("dimension", ExtraMetadata)) return 0;
  // The value packs two integers, width first and height second.
  return ReadTwoInt32(extraMetadatas_->Get("dimension"))[0];
}

int32_t ExtraInfoAsset::GetHeight() const {
  if (!Parsed() || !HasExtraMetadata("dimension", ExtraMetadata)) return 0;
  return ReadTwoInt32(extraMetadatas_->Get("dimension"))[1];
}

// Returns the payload size in bytes, not a record count. Unparsed, old, absent and empty all give
// 0, but only the unparsed case logs the caller's text.
int32_t ExtraInfoAsset::DataSize(uint8_t type, const char* notParsed) const {
  if (!Parsed()) {
    LLOG(WARNING) << notParsed;
    return 0;
  }
  extra_info::FrameEntry block;
  if (tool_->GetVersion() < 2 || tool_->FrameInfo(type, block) != 0 || block.length <= 0) return 0;
  return block.length;
}

int32_t ExtraInfoAsset::GetGyroDataSize() const {
  return DataSize(extra_info::FrameTypeGyro, "get gyro raw data, but not parsed yet");
}
int32_t ExtraInfoAsset::GetExposureDataSize() const {
  return DataSize(extra_info::FrameTypeExposure, "get exposure raw data, but not parsed yet");
}
int32_t ExtraInfoAsset::GetThreeADataSize() const {
  return DataSize(extra_info::FrameType3A, "get FrameType3A data, but not parsed yet");
}
int32_t ExtraInfoAsset::GetThreeASimulationDataSize() const {
  return DataSize(extra_info::FrameType3ASimulation, "get FrameType3ASimulation data, but not parsed yet");
}

// ---- Metadata questions ------------------------------------------------------

bool ExtraInfoAsset::HasExtraMetadata(const std::string& key, int32_t /*options*/) const {
  // Parsed() is tested first because it guarantees the map that the second half dereferences.
  return Parsed() && extraMetadatas_->Contains(key);
}

void ExtraInfoAsset::RemoveExtraMetadata(const std::string& key, int32_t /*options*/) {
  if (!Parsed()) return;
  extraMetadatas_->Remove(key);
  // Raised even when the key was not there, so ReadFrameBytes() answers from the map from now on.
  modified_ = true;
}

// Returns a reference into the map, valid only while the map and the entry exist. The CHECK covers
// a missing map alone; for an absent key, ask HasExtraMetadata() beforehand.
const extra_info::MetadataValue& ExtraInfoAsset::GetExtraMetadata(const std::string& key) const {
  CHECK(extraMetadatas_ != nullptr)
      << "No extra metadata in file, can't get. Use method HasMetadata before get to check whether "
         "exits metadata or exits key";
  return extraMetadatas_->Get(key);
}

void ExtraInfoAsset::SetExtraMetadata(const std::string& key, const extra_info::MetadataValue& value) {
  // Without a map the value is dropped silently, so Parse() has to succeed in reading metadata
  // before edits count.
  if (!extraMetadatas_) return;
  extraMetadatas_->Set(key, value);
  modified_ = true;
}

// ---- Asset information -------------------------------------------------------

bool ExtraInfoAsset::GetAssetInfo(AssetInfo& info) const {
  // Requires a trailer but not a parsed one; without a map the offset is simply empty. The fields
  // assigned here come after FillCameraAssetInfo() and so win over what it may have put there.
  if (tool_->GetVersion() < 1) return false;
  FillCameraAssetInfo(*this, this, info);
  info.offset = GetOffset();
  if (camera_) info.cameraName = camera_->GetName();
  info.lensType = lensType_;
  info.lensVariant = lensVariant_;
  info.lensCount = GetLensCount();
  FillGyroAssetInfo(*this, info);
  return true;
}

// ---- Trailer and blocks ------------------------------------------------------

int64_t ExtraInfoAsset::GetTrailerBase() const { return tool_->GetTrailerStart(); }
int64_t ExtraInfoAsset::GetTrailerSize() const { return tool_->GetTrailerSize(); }

std::vector<uint8_t> ExtraInfoAsset::ReadTrailerBytes() const {
  std::vector<uint8_t> out;
  if (tool_->GetVersion() == 0) return out;
  // A failed read clears the buffer, so callers never receive part of a trailer.
  if (tool_->ReadTrailer(out) != 0) out.clear();
  return out;
}

int64_t ExtraInfoAsset::GetFrameSize(int32_t type) const {
  extra_info::FrameEntry block;
  // The type is narrowed to one byte before the lookup, so 0x101 asks for block type 1. A result
  // of 0 means either no such block or an empty one.
  if (tool_->FrameInfo(static_cast<uint8_t>(type), block) != 0 || block.length < 0) return 0;
  return block.length;
}

int64_t ExtraInfoAsset::GetFrameOffset(int32_t type) const {
  extra_info::FrameEntry block;
  if (tool_->FrameInfo(static_cast<uint8_t>(type), block) != 0 || block.length < 0) return 0;
  // Block offsets count from the start of the trailer; adding the base gives a position in the
  // source, for example 1000 + 200 = 1200.
  return GetTrailerBase() + block.offset;
}

bool ExtraInfoAsset::UsableBlock(uint8_t type, extra_info::FrameEntry& out) const {
  // FrameInfo() has to run first because it fills out. The minimum of one byte lets callers
  // allocate and read without a test for zero.
  return tool_->FrameInfo(type, out) == 0 && out.length >= 1;
}

// Returns the complete payload or nothing. With byType the tool is given the type for the read,
// otherwise the entry that was just looked up.
std::vector<uint8_t> ExtraInfoAsset::ReadBlock(uint8_t type, bool byType) const {
  extra_info::FrameEntry block;
  if (!UsableBlock(type, block)) return {};
  std::vector<uint8_t> out(static_cast<size_t>(block.length));
  const int rc = byType ? tool_->ReadFrame(type, out.data(), block.length, 0)
                        : tool_->ReadFrame(block, out.data(), block.length, 0);
  if (rc != 0) out.clear();
  return out;
}

std::vector<uint8_t> ExtraInfoAsset::ReadFrameBytes(int32_t type) const {
  // Edited metadata comes from the map, so callers see changes before Save(). The mask matches the
  // one-byte cast below, so both lines agree on which block is meant. Saving does not reset
  // modified_, so the map remains the answer afterwards.
  if ((type & 0xFF) == extra_info::FrameTypeMetadata && modified_ && extraMetadatas_)
    return GetSerializedMetadata();
  return ReadBlock(static_cast<uint8_t>(type), false);
}

std::vector<uint8_t> ExtraInfoAsset::ReadThumbnailBlock() const {
  return ReadBlock(extra_info::FrameTypeThumbnail, false);
}
std::vector<uint8_t> ExtraInfoAsset::ReadExtThumbnailBlock() const {
  return ReadBlock(extra_info::FrameTypeExtThumbnail, false);
}
std::vector<uint8_t> ExtraInfoAsset::ReadGpsBlock() const { return ReadBlock(extra_info::FrameTypeGps, false); }
std::vector<uint8_t> ExtraInfoAsset::ReadThreeABlock() const { return ReadBlock(extra_info::FrameType3A, false); }
std::vector<uint8_t> ExtraInfoAsset::ReadExposureBlock() const {
  return ReadBlock(extra_info::FrameTypeExposure, false);
}
std::vector<uint8_t> ExtraInfoAsset::ReadHighlightBlock() const {
  return ReadBlock(extra_info::FrameTypeHighlight, false);
}
std::vector<uint8_t> ExtraInfoAsset::ReadThreeASimulationBlock() const {
  return ReadBlock(extra_info::FrameType3ASimulation, false);
}
std::vector<uint8_t> ExtraInfoAsset::ReadGyroBlock() const { return ReadBlock(extra_info::FrameTypeGyro, true); }
std::vector<uint8_t> ExtraInfoAsset::ReadSecondaryExposureBlock() const {
  return ReadFrameBytes(extra_info::FrameTypeExposureSecondary);
}

}  // namespace orxrender
