/*
 * Prepares input for the trailer tests: repeatable byte patterns, scratch files and trailers put
 * together field by field. Both trailer builders write their numbers through PutLE32 and close
 * with the same 32-byte marker, so the end record sits at the very tail of the result. The protoc
 * helpers compose a shell line and hand it to RunCommand, whose exit status becomes their result.
 */
#include "test_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "llog_testing/scratch_folder.h"

namespace eit_test {

static const char kEnd[] = "8db42d694ccc418790edff439fe026bf";
static const char kGyro[] = "9c792b1ac55c40418d36ffb0d1d16b58";

std::string TempPath(const std::string& name) {
  return (llog_testing::ScratchFolder() / name).string();
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A linear congruential generator, so equal n and seed give equal bytes and tests can rebuild an
// expected payload instead of storing it. Bits 16 to 23 are taken because the lowest bits of such
// a generator repeat quickly.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = uint8_t(x >> 16);
  }
  return b;
}

void PutLE32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// The caller must ensure that at + 3 is inside b. Each byte is widened before its shift, so a top
// byte of 0x80 or more does not land in a signed int's sign bit.
uint32_t LE32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Each header follows its payload and holds format before type, the reverse of RawBlock's field
// order.
Bytes HandV3Trailer(const std::vector<RawBlock>& blocks) {
  Bytes t;
  for (const auto& b : blocks) {
    t.insert(t.end(), b.payload.begin(), b.payload.end());
    t.push_back(b.format);
    t.push_back(b.type);
    PutLE32(t, uint32_t(b.payload.size()));
  }
  // The stored size covers the end record still to be appended: 32 zeros, two 4-byte numbers and
  // the 32-byte marker make 72.
  const uint32_t size = uint32_t(t.size() + 72);
  t.insert(t.end(), 32, 0);
  PutLE32(t, size);
  PutLE32(t, 3);
  t.insert(t.end(), kEnd, kEnd + 32);
  return t;
}

// A null gyro omits the gyro header, while an empty one still writes its 44 bytes with length 0.
// The end record holds the metadata length, not the trailer size.
Bytes HandV2Trailer(const Bytes& metadata, const Bytes* gyro) {
  Bytes t;
  if (gyro) {
    t.insert(t.end(), gyro->begin(), gyro->end());
    PutLE32(t, uint32_t(gyro->size()));
    t.insert(t.end(), 8, 0);
    t.insert(t.end(), kGyro, kGyro + 32);
  }
  t.insert(t.end(), metadata.begin(), metadata.end());
  PutLE32(t, uint32_t(metadata.size()));
  PutLE32(t, 2);
  t.insert(t.end(), kEnd, kEnd + 32);
  return t;
}

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

int RunCommand(const std::string& command, std::string* out) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  // Reading to end of file before pclose keeps a talkative command from blocking on a full pipe.
  // Output is appended to out, which is not cleared first.
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) {
    if (out) out->append(buf, n);
  }
  int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

}  // namespace eit_test

namespace eit_test {

static std::string ProtoDir() {
  const char* d = std::getenv("EIT_PROTO_DIR");
  return d ? d : EIT_PROTO_DIR;
}

static std::string Protoc(const std::string& mode) {
  return "protoc -I '" + ProtoDir() + "' --" + mode +
         "=corvana.messages.ExtraMetadata cor_camera_proto/src/extra_info.proto";
}

int ProtocDecodeMetadata(const std::string& path, std::string& text) {
  return RunCommand(Protoc("decode") + " < '" + path + "'", &text);
}

int ProtocEncodeMetadata(const std::string& text_path, const std::string& out_path) {
  return RunCommand(Protoc("encode") + " < '" + text_path + "' > '" + out_path + "'");
}

}  // namespace eit_test
