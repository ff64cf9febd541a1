/*
 * Reads a camera file's metadata trailer and copies the parts the tools need into a TrailerInfo.
 * Control runs in one pass: check the path, open the trailer, decode the metadata block, then
 * decode the gyro block. The trailer version and the metadata entry's format choose the decoders
 * independently of each other. A missing metadata block ends the read with an error, while a
 * missing gyro block still counts as success. Fields are written as they are decoded, so a late
 * failure leaves info partly filled.
 */
#include "trailer_info/trailer_info.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "extra_info/cpp_json_serializer.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/gyro_data_parser.h"
#include "extra_info/io_tool.h"
#include "extra_info/metadata_keys.h"

namespace cor_tools {
namespace {

// An absent key gives an empty string, so callers cannot tell it from a key stored with empty
// text.
std::string TextOf(const extra_info::MetadataContainer& meta, const char* key) {
  return meta.Contains(key) ? meta.Get(key).ToString() : std::string();
}

}  // namespace

bool ReadTrailerInfo(const std::string& path, TrailerInfo& info, std::string& error) {
  // The error_code overload reports failure through the returned status instead of throwing.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    error = "cannot open input " + path + ": no such file";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = "cannot open input " + path + ": not a regular file";
    return false;
  }
  extra_info::FileSource source(path);
  extra_info::IOTool tool(&source);
  const int rc = tool.Open();
  if (rc == extra_info::kNoTrailer) {
    error = "no metadata trailer in " + path;
    return false;
  }
  if (rc == extra_info::kDamaged) {
    error = "damaged metadata trailer in " + path;
    return false;
  }
  if (rc != 0) {
    error = "cannot read " + path + " (code " + std::to_string(rc) + ")";
    return false;
  }
  info.version = tool.GetVersion();

  extra_info::FrameEntry meta_entry;
  if (tool.FrameInfo(extra_info::FrameTypeMetadata, meta_entry) != 0) {
    error = "the trailer of " + path + " has no metadata block";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (tool.ReadFrame(meta_entry, bytes) != 0) {
    error = "cannot read the metadata block of " + path;
    return false;
  }
  // Kept under its concrete type because a version 2 gyro block needs it below, even when the
  // metadata itself is JSON.
  auto pb = std::make_shared<extra_info::CppPbSerializer>();
  std::shared_ptr<extra_info::MetadataSerializer> serializer = pb;
  if (meta_entry.format != extra_info::FrameFormatProtobuf)
    serializer = std::make_shared<extra_info::CppJsonSerializer>();
  extra_info::MetadataContainer meta(serializer);
  if (!meta.Deserialize(std::string(bytes.begin(), bytes.end()))) {
    error = "the metadata block of " + path + " is not readable";
    return false;
  }
  info.camera_type = TextOf(meta, extra_info::keys::kCameraType);
  info.serial_number = TextOf(meta, extra_info::keys::kSerialNumber);
  info.offset = TextOf(meta, extra_info::keys::kOffset);
  // The flag tells a stored time of 0 from no time at all.
  if (meta.Contains(extra_info::keys::kFirstFrameTimestamp)) {
    info.has_first_frame_time = true;
    info.first_frame_time_ms = meta.Get(extra_info::keys::kFirstFrameTimestamp).As<int64_t>();
  }

  extra_info::FrameEntry gyro_entry;
  if (tool.FrameInfo(extra_info::FrameTypeGyro, gyro_entry) == 0) {
    bytes.clear();
    if (tool.ReadFrame(gyro_entry, bytes) != 0) {
      error = "cannot read the gyro block of " + path;
      return false;
    }
    // Version 2 trailers keep their gyro samples in the serializer's layout.
    std::unique_ptr<extra_info::GyroDataParser> parser =
        info.version == 2 ? std::make_unique<extra_info::GyroDataParser>(
                                std::static_pointer_cast<extra_info::GyroDataSerializer>(pb))
                          : std::make_unique<extra_info::GyroDataParser>(int64_t(0));
    if (!parser->Parse(bytes)) {
      error = "the gyro block of " + path + " is not readable";
      return false;
    }
    info.has_gyro = true;
    info.gyro_samples = parser->Count();
    // Samples are appended and info is never reset here, so pass a fresh TrailerInfo; with a
    // reused one, gyro would hold more than gyro_samples entries.
    info.gyro.reserve(size_t(parser->Count()));
    for (extra_info::GyroSample sample; parser->Next(sample);) info.gyro.push_back(sample);
  }
  return true;
}

}  // namespace cor_tools
