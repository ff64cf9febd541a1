#include "extra_info/kestrel_v1_serializer.h"

#include <cstring>
#include <iomanip>
#include <sstream>

#include "extra_info/metadata_keys.h"

namespace extra_info {

namespace {

constexpr size_t kLensStart = 32;
constexpr size_t kLensStride = 32;
constexpr size_t kLensRoomEnd = 96;  // lens entries never reach past here

template <typename T>
T Get(const std::string& b, size_t offset) {
  T v{};
  std::memcpy(&v, b.data() + offset, sizeof(T));
  return v;
}

// Offset text from bytes 16..95; empty when the record is too short.
std::string OffsetText(const std::string& b) {
  if (b.size() < 25) return {};
  const uint16_t a = Get<uint16_t>(b, 16);
  const uint16_t bb = Get<uint16_t>(b, 18);
  const uint32_t c = Get<uint32_t>(b, 20);
  unsigned n = static_cast<uint8_t>(b[24]);
  // Only the lenses that fit both the layout and the record are read.
  while (n > 0 && (kLensStart + kLensStride * (n - 1) + 24 > kLensRoomEnd ||
                   kLensStart + kLensStride * (n - 1) + 24 > b.size()))
    --n;
  std::ostringstream os;
  os << n;
  os << std::fixed << std::setprecision(3);
  for (unsigned i = 0; i < n; ++i) {
    for (int j = 0; j < 6; ++j) os << "_" << Get<int32_t>(b, kLensStart + kLensStride * i + 4 * j) / 1000.0;
  }
  os << "_" << a << "_" << bb << "_" << c;
  return os.str();
}

// Zero-terminated text at offset, bounded by the record.
void StoreText(const std::string& b, size_t offset, const char* key, MetadataValueMap& values) {
  if (b.size() <= offset) return;
  const char* p = b.data() + offset;
  size_t len = strnlen(p, b.size() - offset);
  values[key] = MetadataValue(p, len);
}

}  // namespace

bool KestrelV1VideoSerializer::Deserialize(const std::string& block, MetadataValueMap& values) {
  std::string offset = OffsetText(block);
  if (!offset.empty()) values[keys::kOffset] = MetadataValue(offset);
  if (block.size() >= 120) values[keys::kGps] = MetadataValue(block.data() + 96, 24);
  StoreText(block, 160, keys::kSerialNumber, values);
  return true;
}

bool KestrelV1PhotoSerializer::Deserialize(const std::string& block, MetadataValueMap& values) {
  std::string offset = OffsetText(block);
  if (!offset.empty()) values[keys::kOffset] = MetadataValue(offset);
  if (block.size() >= 120) {
    double sample[7] = {};
    int64_t ts = 0;
    std::memcpy(&sample[0], &ts, 8);
    for (int i = 0; i < 3; ++i) sample[1 + i] = Get<float>(block, 108 + 4 * i);
    for (int i = 0; i < 3; ++i) sample[4 + i] = Get<float>(block, 96 + 4 * i);
    values[keys::kGyro] = MetadataValue(sample, sizeof(sample));
  }
  StoreText(block, 136, keys::kSerialNumber, values);
  return true;
}

bool ParseLegacyOffset(const std::string& text, LegacyOffset& out) {
  std::istringstream in(text);
  unsigned long n = 0;
  char c = 0;
  // Each lens takes six numbers of at least two characters ("0_"): a count
  // the text cannot hold is refused before it sizes anything (divided, so
  // that a huge count cannot wrap the product).
  if (!(in >> n) || !in.get(c) || c != '_' || n == 0 || n > text.size() / 12) return false;
  out.lenses.assign(n, std::vector<float>(6, 0.0f));
  for (auto& lens : out.lenses) {
    for (float& v : lens) {
      if (!(in >> v) || !in.get(c) || c != '_') return false;
    }
  }
  if (!(in >> out.first) || !in.get(c) || c != '_' || !(in >> out.second)) return false;
  if (!in.get(c) || c != '_') return true;
  // A third number is optional: text after the separator that is no number
  // leaves it unchanged.
  uint32_t third = 0;
  if (in >> third) out.third = third;
  return true;
}

bool ParseLegacyOffset(std::string& text, LegacyOffset& out) {
  return ParseLegacyOffset(static_cast<const std::string&>(text), out);
}

bool IsLegacyOffset(const std::string& text) {
  LegacyOffset value;
  return ParseLegacyOffset(text, value);
}

std::string DecodeBase64Prefix(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else break;  // "=" or any other character ends the data
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

bool ParseBase64LegacyOffset(const std::string& text, LegacyOffset& out) {
  return ParseLegacyOffset(DecodeBase64Prefix(text), out);
}

std::string FormatLegacyOffset(const LegacyOffset& value, int precision) {
  std::ostringstream os;
  os << value.lenses.size() << std::fixed << std::setprecision(precision);
  for (const auto& lens : value.lenses)
    for (float v : lens) os << "_" << v;
  os << "_" << value.first << "_" << value.second << "_" << value.third;
  return os.str();
}

}  // namespace extra_info
