// Helpers of the trailer tests: temporary files, hand-built trailers (made
// from the byte layout, not through our writer) and running programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eit_test {

using Bytes = std::vector<uint8_t>;

std::string TempPath(const std::string& name);
void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);
Bytes Pattern(size_t n, uint8_t seed = 1);

void PutLE32(Bytes& b, uint32_t v);
uint32_t LE32(const Bytes& b, size_t at);

struct RawBlock {
  uint8_t type;
  uint8_t format;
  Bytes payload;
};
// Version 3 trailer from the layout: blocks with 6-byte headers, end record.
Bytes HandV3Trailer(const std::vector<RawBlock>& blocks);
// Version 2 trailer: [gyro][gyro header] optional, metadata, end record.
Bytes HandV2Trailer(const Bytes& metadata, const Bytes* gyro);

Bytes Concat(const Bytes& a, const Bytes& b);

// Runs a shell command line made by the test itself; output in out.
int RunCommand(const std::string& command, std::string* out = nullptr);
bool HaveProgram(const std::string& name);

// protoc --decode of a file holding one ExtraMetadata message; 0 on success.
int ProtocDecodeMetadata(const std::string& path, std::string& text);
// protoc --encode of a text-format ExtraMetadata into a binary file.
int ProtocEncodeMetadata(const std::string& text_path, const std::string& out_path);

}  // namespace eit_test
