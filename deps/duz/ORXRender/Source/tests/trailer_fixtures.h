// Camera-file tails written by the tests themselves: sensor records with known
// timestamps, metadata blocks in protobuf or JSON, and files that carry them
// in a trailer of version 2 or 3 (written through the trailer tool).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Source/RawDataBuffer.h"
#include "extra_info/cpp_json_serializer.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/io_source.h"
#include "extra_info/io_tool.h"
#include "extra_info/metadata.h"

namespace orxrender_test {

using Bytes = std::vector<uint8_t>;
using Metadata = std::map<std::string, extra_info::MetadataValue>;

// The process id keeps test programs that run side by side apart. Within one process the same name
// gives the same path, so a test that reuses a name overwrites its earlier file.
inline std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/orxrender_assets_" + std::to_string(getpid()) + "_" + name;
}

// An existing file is replaced, and an empty vector still leaves a file of zero bytes behind.
inline void WriteBytes(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened gives an empty vector, so a caller that depends on the content has
// to check its size.
inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the records as they lie in memory, padding included, so T has to be trivially copyable.
template <typename T>
Bytes AsBytes(const std::vector<T>& records) {
  Bytes out(records.size() * sizeof(T));
  // An empty vector may return a null pointer, which memcpy must not be given even for a size of
  // zero.
  if (!out.empty()) std::memcpy(out.data(), records.data(), out.size());
  return out;
}

// Lowest byte first, whatever the host's byte order: 0x01020304 is appended as 04 03 02 01.
inline void PutLE32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Records with timestamps first, first + step, ... and distinct payloads.
inline std::vector<orxrender::RawGyroItem> GyroRecords(size_t n, int64_t first = 1000, int64_t step = 5) {
  std::vector<orxrender::RawGyroItem> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i].timestamp = first + static_cast<int64_t>(i) * step;
    // Record and component can both be read from the value: record 2, component 3 holds 0.002 + 3
    // = 3.002.
    for (int k = 0; k < 6; ++k) out[i].values[k] = 0.001 * static_cast<double>(i) + k;
  }
  return out;
}
inline std::vector<orxrender::RawExposureItem> ExposureRecords(size_t n, int64_t first = 1000,
                                                                int64_t step = 33) {
  std::vector<orxrender::RawExposureItem> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i].timestamp = first + static_cast<int64_t>(i) * step;
    // The exposure shrinks from record to record: 1/100, 1/101, 1/102.
    out[i].exposure = 1.0 / (100.0 + static_cast<double>(i));
  }
  return out;
}
// The timestamps are 32 bits wide here, unlike the other records. The payload bytes wrap at 256,
// so record 85 starts with 255 and goes on with 0.
inline std::vector<orxrender::RawThreeAItem> ThreeARecords(size_t n, uint32_t first = 1000, uint32_t step = 33) {
  std::vector<orxrender::RawThreeAItem> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i].timestamp = first + static_cast<uint32_t>(i) * step;
    for (int k = 0; k < 44; ++k) out[i].data[k] = static_cast<uint8_t>(i * 3 + k);
  }
  return out;
}
inline std::vector<orxrender::RawTimelapseItem> TimelapseRecords(size_t n, int64_t first = 5000,
                                                                  int64_t step = 500) {
  std::vector<orxrender::RawTimelapseItem> out(n);
  for (size_t i = 0; i < n; ++i) out[i].timestamp = first + static_cast<int64_t>(i) * step;
  return out;
}

// EXPECT is needed in these helpers, since a fatal assertion can be used just in functions that
// return void. After a failure the string is still returned and the test goes on.
inline std::string PbMetadata(const Metadata& values) {
  extra_info::CppPbSerializer pb;
  std::string out;
  EXPECT_TRUE(pb.Serialize(out, values));
  return out;
}

inline std::string JsonMetadata(const Metadata& values) {
  extra_info::CppJsonSerializer json;
  std::string out;
  EXPECT_TRUE(json.Serialize(out, values));
  return out;
}

struct Block {
  uint8_t type;
  uint8_t format;
  Bytes payload;
};

// The defaults describe a version 3 trailer with an empty protobuf metadata block behind 4096
// filler bytes, so a test sets only what it is about.
struct TrailerSpec {
  int version = 3;
  Bytes prefix = Bytes(4096, 0x5A);  // stands for the media before the trailer
  bool withMetadata = true;
  bool jsonMetadata = false;
  Metadata metadata;
  std::vector<Block> blocks;  // version 2: one gyro block (protobuf) at most
};

// Writes the prefix and a trailer; returns the trailer start.
inline int64_t WriteTrailerFile(const std::string& path, const TrailerSpec& spec) {
  // The prefix must be on disk before the tool opens the file, because the trailer goes behind it.
  WriteBytes(path, spec.prefix);
  extra_info::FileSource source(path);
  extra_info::IOTool tool(&source);
  EXPECT_EQ(tool.Create(spec.version), 0);
  // Version 3 writes the blocks one after another in the given order, while the other version goes
  // through ReplaceFrame.
  for (const Block& b : spec.blocks) {
    extra_info::FrameEntry e{b.type, b.format, 0, 0};
    if (spec.version == 3)
      EXPECT_EQ(tool.WriteFrame(e, b.payload.data(), static_cast<int32_t>(b.payload.size())), 0);
    else
      EXPECT_EQ(tool.ReplaceFrame(e, b.payload.data(), static_cast<int32_t>(b.payload.size())), 0);
  }
  // Metadata is written after the other blocks, in the serialisation that matches the format named
  // in its entry.
  if (spec.withMetadata) {
    const std::string text = spec.jsonMetadata ? JsonMetadata(spec.metadata) : PbMetadata(spec.metadata);
    extra_info::FrameEntry e{extra_info::FrameTypeMetadata,
                             spec.jsonMetadata ? extra_info::FrameFormatJson : extra_info::FrameFormatProtobuf, 0,
                             0};
    EXPECT_EQ(tool.ReplaceFrame(e, text.data(), static_cast<int32_t>(text.size())), 0);
  } else {
    // Without metadata the frame type is removed explicitly, and the call must succeed.
    EXPECT_EQ(tool.RemoveFrames(extra_info::FrameTypeMetadata), 0);
  }
  // The trailer starts where the prefix ends, so the size of the prefix is its offset in the file.
  return static_cast<int64_t>(spec.prefix.size());
}

}  // namespace orxrender_test
