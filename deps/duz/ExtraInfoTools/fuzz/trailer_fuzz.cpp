// libFuzzer target: a camera file's tail, read through the trailer tool and
// handed to every serializer and the gyro parser; then one edit is saved.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "extra_info/cpp_json_serializer.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/gyro_data_parser.h"
#include "extra_info/io_tool.h"
#include "extra_info/kestrel_v1_serializer.h"
#include "llog/llog.h"

namespace {

// Runs one byte string through the decoders whatever block type it came from. Return values only
// decide whether a write-back step follows, so a refused input is a normal outcome.
void Decode(const std::vector<uint8_t>& bytes) {
  // Built on the first call and kept for the whole process, and shared with the wrapped gyro
  // parser below.
  static auto pb = std::make_shared<extra_info::CppPbSerializer>();
  const std::string block(bytes.begin(), bytes.end());
  extra_info::MetadataValueMap values;
  if (pb->Deserialize(block, values)) {
    std::string out;
    pb->Serialize(out, values);
    extra_info::CppJsonSerializer().Serialize(out, values);
  }
  std::string debug;
  pb->DebugStringOfBuffer(block, debug);
  extra_info::MetadataValueMap json_values;
  extra_info::CppJsonSerializer js;
  if (js.Deserialize(block, json_values)) {
    std::string out;
    js.Serialize(out, json_values);
  }
  // values is not cleared here, so these readers also run on a map that may already hold the keys
  // decoded from protobuf.
  extra_info::KestrelV1VideoSerializer().Deserialize(block, values);
  extra_info::KestrelV1PhotoSerializer().Deserialize(block, values);
  extra_info::LegacyOffset offset;
  extra_info::ParseLegacyOffset(block, offset);

  extra_info::GyroDataParser bare;
  extra_info::GyroSample s;
  if (bare.Parse(bytes)) {
    while (bare.Next(s)) {
    }
    bare.SeekToTime(bare.TimeOffset());
    // RepeatTo checks for at least one sample, hence the lower bound; the upper one limits the
    // result to 127 samples. The odd target forces a partial last copy: 3 samples become 7, two
    // whole copies and one sample.
    if (bare.Count() > 0 && bare.Count() < 64) bare.RepeatTo(bare.Count() * 2 + 1);
  }
  extra_info::GyroDataParser wrapped(std::static_pointer_cast<extra_info::GyroDataSerializer>(pb));
  wrapped.Parse(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep the fuzzer's output readable: neither our lines nor protobuf's
  // complaints about the malformed messages it is fed.
  LogOptions::Instance().min_severity = LLOG_ERROR + 1;
  google::protobuf::SetLogHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The 1 MiB limit also keeps the size within the int32_t cast below.
  if (size > (1u << 20)) return 0;
  extra_info::MemorySource source(data, static_cast<int32_t>(size));
  extra_info::IOTool tool(&source);
  // Input without a readable trailer is decoded as a single block, so the parsers are still
  // exercised.
  if (tool.Open() != 0) {
    Decode(std::vector<uint8_t>(data, data + size));
    return 0;
  }
  for (const auto& entry : tool.AllFrames()) {
    std::vector<uint8_t> bytes;
    if (tool.ReadFrame(entry, bytes) == 0) Decode(bytes);
  }
  std::vector<uint8_t> trailer;
  tool.ReadTrailer(trailer);
  // The edits come after the reads because they change the trailer that the reads walk through.
  extra_info::FrameEntry e{extra_info::FrameTypeMetadata, extra_info::FrameFormatProtobuf, 0, 0};
  const uint8_t meta[3] = {0x0A, 0x01, 'x'};
  tool.ReplaceFrame(e, meta, 3);
  tool.RemoveFrames(extra_info::FrameTypeGyro);
  return 0;
}
