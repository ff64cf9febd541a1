/*
 * Prints a camera file's trailer as text, from a local path or an HTTP address. DumpTrailer opens
 * the trailer, lists its blocks, then decodes the metadata and after it the gyro data, stopping at
 * the first block that is present but cannot be read or parsed. A block that is absent is no
 * failure. Its return code is 0 or the first failure's code, which TrailerResultText puts into
 * words. One protobuf serializer serves both the metadata and the gyro block of a version 2
 * trailer.
 */
#include "trailer_dump.h"

#include <cctype>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <vector>

#include "extra_info/cpp_json_serializer.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/gyro_data_parser.h"
#include "extra_info/io_tool.h"

namespace corv_sample {
namespace {

// An empty value counts as not printable, so it shows as "[0 bytes]" and not as an empty pair of
// quotes. A single byte outside 0x20 to 0x7E, such as a newline or part of a UTF-8 character,
// sends the whole value to Hex.
bool Printable(const extra_info::MetadataValue& v) {
  if (v.length() == 0) return false;
  for (uint64_t i = 0; i < v.length(); ++i) {
    const unsigned char c = v.data()[i];
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

std::string Hex(const uint8_t* p, uint64_t n, uint64_t limit = 32) {
  std::string out;
  // Two hex digits and the terminator take three bytes, as p[i] is at most ff.
  char buf[4];
  for (uint64_t i = 0; i < n && i < limit; ++i) {
    std::snprintf(buf, sizeof(buf), "%02x", p[i]);
    if (i) out += ' ';
    out += buf;
  }
  // The dots tell a cut value from a complete one: 40 bytes print as 32 pairs and " ...", exactly
  // 32 bytes print without dots.
  if (n > limit) out += " ...";
  return out;
}

}  // namespace

// Meant for non-zero codes: 0 has no case of its own and would come out as the default text.
const char* TrailerResultText(int rc) {
  switch (rc) {
    case extra_info::kNoTrailer: return "no known trailer";
    case extra_info::kDamaged: return "damaged trailer";
    case extra_info::kFailed: return "block missing or out of range";
    default: return "source error";
  }
}

int DumpTrailer(const std::string& path, std::ostream& out) {
  std::unique_ptr<extra_info::IOSource> source;
  if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0)
    source = std::make_unique<extra_info::HttpSource>(path, 0);
  else
    source = std::make_unique<extra_info::FileSource>(path);
  // The tool gets a bare pointer while source keeps ownership; source is declared first and so is
  // destroyed after the tool.
  extra_info::IOTool tool(source.get());
  int rc = tool.Open();
  // A refusal is the caller's to tell, on standard error: nothing reaches out.
  if (rc != 0) return rc;
  // Lines written from here on stay in out even when a later block fails and a non-zero code is
  // returned.
  out << "file: " << path << "\n";
  out << "trailer: version " << tool.GetVersion() << ", start " << tool.GetTrailerStart() << ", size "
      << tool.GetTrailerSize() << "\n";
  const auto frames = tool.AllFrames();
  out << "blocks: " << frames.size() << "\n";
  for (const auto& f : frames) {
    // The casts make type and format print as numbers, since a stream writes a byte-sized integer
    // as a character.
    out << "  type " << int(f.type) << " (" << extra_info::FrameTypeName(f.type) << "), format "
        << int(f.format) << ", offset " << f.offset << ", length " << f.length << "\n";
  }

  auto pb = std::make_shared<extra_info::CppPbSerializer>();
  extra_info::FrameEntry meta_entry;
  const bool has_meta = tool.FrameInfo(extra_info::FrameTypeMetadata, meta_entry) == 0;
  if (has_meta && meta_entry.length == 0) {
    // A version 2 trailer whose metadata was removed keeps an empty end record.
    out << "metadata: none (empty block)\n";
  } else if (has_meta) {
    std::vector<uint8_t> bytes;
    rc = tool.ReadFrame(meta_entry, bytes);
    if (rc != 0) {
      out << "metadata: read failed (" << rc << ")\n";
      return rc;
    }
    std::string block(bytes.begin(), bytes.end());
    std::shared_ptr<extra_info::MetadataSerializer> serializer = pb;
    // Every format other than protobuf is taken to be JSON.
    if (meta_entry.format != extra_info::FrameFormatProtobuf)
      serializer = std::make_shared<extra_info::CppJsonSerializer>();
    extra_info::MetadataContainer meta(serializer);
    if (!meta.Deserialize(block)) {
      out << "metadata: not readable\n";
      return extra_info::kDamaged;
    }
    out << "metadata (" << (meta_entry.format == extra_info::FrameFormatProtobuf ? "protobuf" : "json")
        << "): " << meta.values().size() << " keys\n";
    for (const auto& [key, value] : meta.values()) {
      out << "  " << key << " = ";
      if (Printable(value))
        out << '"' << value.ToString() << '"';
      else
        out << "[" << value.length() << " bytes] " << Hex(value.data(), value.length());
      out << "\n";
    }
  } else {
    out << "metadata: none\n";
  }

  extra_info::FrameEntry gyro_entry;
  if (tool.FrameInfo(extra_info::FrameTypeGyro, gyro_entry) == 0) {
    std::vector<uint8_t> bytes;
    rc = tool.ReadFrame(gyro_entry, bytes);
    if (rc != 0) {
      out << "gyro: read failed (" << rc << ")\n";
      return rc;
    }
    // Version 2 stores its gyro block in a form that needs the protobuf serializer; for other
    // versions the parser is built without one.
    std::unique_ptr<extra_info::GyroDataParser> parser =
        tool.GetVersion() == 2 ? std::make_unique<extra_info::GyroDataParser>(
                                     std::static_pointer_cast<extra_info::GyroDataSerializer>(pb))
                               : std::make_unique<extra_info::GyroDataParser>(int64_t(0));
    if (!parser->Parse(bytes)) {
      out << "gyro: not readable\n";
      return extra_info::kDamaged;
    }
    out << "gyro: " << parser->Count() << " samples, time offset " << parser->TimeOffset() << "\n";
    extra_info::GyroSample s;
    // The precision remains set on the caller's stream after the return.
    out << std::setprecision(6);
    if (parser->Next(s)) out << "  first " << s << "\n";
    // The count test keeps a lone sample from being printed twice. With 600 samples the parser
    // seeks to index 599, and Next then reads that last one.
    if (parser->Count() > 1 && parser->SeekToIndex(parser->Count() - 1) && parser->Next(s))
      out << "  last  " << s << "\n";
  }
  return 0;
}

}  // namespace corv_sample
