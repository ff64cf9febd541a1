// First-generation record and offset text.
#include <gtest/gtest.h>

#include <cstring>

#include "extra_info/kestrel_v1_serializer.h"

using namespace extra_info;

namespace {

// Builds first-generation records byte by byte at fixed positions, reads them with the video and
// photo serializers, and checks the offset text and the other values they put into the metadata
// map. The later tests cover that offset text by itself: parsing it, formatting it, and parsing it
// from Base64. Put copies a number into the record in the byte order of the machine, and the
// record must already be large enough, since nothing here checks the position.
template <typename T>
void Put(std::string& b, size_t at, T v) {
  std::memcpy(&b[at], &v, sizeof(T));
}

// Fills the part that video and photo records share: two 16-bit numbers at 16 and 18, a 32-bit one
// at 20, the lens count at 24, and six integers per lens from 32 on in steps of 32 bytes. The
// second lens thus starts at 64 with the value 7. The size must be at least 88 to hold both
// lenses.
std::string Record(size_t size) {
  std::string b(size, '\0');
  Put<uint16_t>(b, 16, 3008);
  Put<uint16_t>(b, 18, 1504);
  Put<uint32_t>(b, 20, 1);
  b[24] = 2;
  for (int lens = 0; lens < 2; ++lens)
    for (int j = 0; j < 6; ++j) Put<int32_t>(b, 32 + 32 * lens + 4 * j, lens * 6 + j + 1);
  return b;
}

}  // namespace

TEST(KestrelV1, VideoRecord) {
  std::string b = Record(192);
  Put<double>(b, 96, 22.5);
  Put<double>(b, 104, 114.0);
  Put<double>(b, 112, 10.0);
  // Four bytes, so the terminating zero is copied as well and ends the serial number.
  std::memcpy(&b[160], "ABC", 4);
  MetadataValueMap v;
  v["serial_number"] = MetadataValue("old");
  v["fw_version"] = MetadataValue("keep");
  KestrelV1VideoSerializer s;
  ASSERT_TRUE(s.Deserialize(b, v));
  // The lens integers count thousandths: 1 becomes 0.001 and 12 becomes 0.012. The lens count
  // leads the text and the three numbers from 16, 18 and 20 close it.
  EXPECT_EQ(v["offset"].ToString(),
            "2_0.001_0.002_0.003_0.004_0.005_0.006_0.007_0.008_0.009_0.010_0.011_0.012_3008_1504_1");
  EXPECT_EQ(v["serial_number"].ToString(), "ABC");
  // The record has no firmware version, so the entry from before stays, while the old serial
  // number is replaced.
  EXPECT_EQ(v["fw_version"].ToString(), "keep");
  ASSERT_EQ(v["gps"].length(), 24u);
  EXPECT_EQ(std::memcmp(v["gps"].data(), &b[96], 24), 0);
  std::string out = "same";
  EXPECT_FALSE(s.Serialize(out, v));
  EXPECT_FALSE(s.DebugStringOfBuffer(b, out));
  EXPECT_EQ(out, "same");
}

TEST(KestrelV1, PhotoRecord) {
  std::string b = Record(160);
  for (int i = 0; i < 6; ++i) Put<float>(b, 96 + 4 * i, float(i + 1));
  std::memcpy(&b[136], "PHO", 4);
  MetadataValueMap v;
  KestrelV1PhotoSerializer s;
  ASSERT_TRUE(s.Deserialize(b, v));
  ASSERT_EQ(v["gyro"].length(), 56u);
  double d[7];
  std::memcpy(d, v["gyro"].data(), 56);
  // The six floats change places: 4 to 6 land in doubles 1 to 3 and 1 to 3 in doubles 4 to 6,
  // behind a leading zero.
  EXPECT_EQ(d[0], 0.0);
  EXPECT_EQ(d[1], 4.0);
  EXPECT_EQ(d[3], 6.0);
  EXPECT_EQ(d[4], 1.0);
  EXPECT_EQ(d[6], 3.0);
  EXPECT_EQ(v["serial_number"].ToString(), "PHO");
}

TEST(KestrelV1, ShortAndHostileRecordsStayInBounds) {
  KestrelV1VideoSerializer s;
  // The cuts fall before the first number (0, 10), before the lens data (30), inside the gps bytes
  // that start at 96 (100) and one byte into the serial number at 160 (161). Deserialize still
  // reports success.
  for (size_t size : {0, 10, 30, 100, 161}) {
    std::string b = Record(192).substr(0, size);
    if (size > 24) b[24] = char(200);  // lens count beyond the layout
    MetadataValueMap v;
    EXPECT_TRUE(s.Deserialize(b, v));
  }
  std::string no_terminator = Record(192);
  std::memset(&no_terminator[160], 'Z', 32);
  MetadataValueMap v;
  ASSERT_TRUE(s.Deserialize(no_terminator, v));
  // With no zero byte among the 32, the text ends where the record does.
  EXPECT_EQ(v["serial_number"].ToString(), std::string(32, 'Z'));
}

TEST(LegacyOffset, ParseTable) {
  struct Row {
    const char* text;
    bool ok;
    uint32_t first, second, third;
  };
  // The text is a lens count, six numbers per lens, two numbers and an optional third. If the
  // third is missing or unreadable, the preset 77 stays. Twelve times 1537228672809129302 is 8
  // more than 2^64, so a size check done on the wrapped product would see just 8.
  const Row rows[] = {
      {"1_1_2_3_4_5_6_3008_1504", true, 3008, 1504, 77},
      {"1_1_2_3_4_5_6_3008_1504_1", true, 3008, 1504, 1},
      {"1_1_2_3_4_5_6_3008_1504_x", true, 3008, 1504, 77},
      {"1_1_2_3_4_5_6_3008_", false, 0, 0, 0},
      {"0_", false, 0, 0, 0},
      {"2_1_2_3", false, 0, 0, 0},
      {"1-1_2_3_4_5_6_7_8", false, 0, 0, 0},
      // Lens counts the text cannot hold, some whose twelvefold wraps.
      {"1537228672809129302_1", false, 0, 0, 0},
      {"18446744073709551615_1_2_3_4_5_6_3008_1504", false, 0, 0, 0},
      {"-1_1_2_3_4_5_6_3008_1504", false, 0, 0, 0},
  };
  for (const auto& row : rows) {
    LegacyOffset o;
    o.third = 77;
    EXPECT_EQ(ParseLegacyOffset(std::string(row.text), o), row.ok) << row.text;
    EXPECT_EQ(IsLegacyOffset(row.text), row.ok) << row.text;
    if (!row.ok) continue;
    ASSERT_EQ(o.lenses.size(), 1u);
    EXPECT_EQ(o.lenses[0][5], 6.0f);
    EXPECT_EQ(o.first, row.first);
    EXPECT_EQ(o.second, row.second);
    EXPECT_EQ(o.third, row.third);
  }
}

TEST(LegacyOffset, FormatAndReformat) {
  LegacyOffset o;
  o.lenses = {{0.5f, 0, 0, 0, 0, 0}};
  o.first = 3;
  o.second = 4;
  o.third = 1;
  // The second argument sets the decimals of the lens numbers: 0.5 is written as 0.500, while the
  // three closing numbers stay whole.
  EXPECT_EQ(FormatLegacyOffset(o, 3), "1_0.500_0.000_0.000_0.000_0.000_0.000_3_4_1");
  const std::string text =
      "2_0.001_0.002_0.003_0.004_0.005_0.006_0.007_0.008_0.009_0.010_0.011_0.012_3008_1504_1";
  LegacyOffset p;
  ASSERT_TRUE(ParseLegacyOffset(text, p));
  EXPECT_EQ(FormatLegacyOffset(p, 3), text);
}

TEST(LegacyOffset, Base64DecodingStopsAtPaddingOrForeignCharacter) {
  // Four characters give three bytes. A lone "T" carries six bits, too few for one byte, so
  // nothing comes out.
  const struct {
    const char* text;
    const char* decoded;
  } rows[] = {
      {"TWFu", "Man"},      {"TWE=", "Ma"},     {"TQ==", "M"},     {"TWE=TWFu", "Ma"},
      {"TWFu TWFu", "Man"}, {"TWFu-TWFu", "Man"}, {"T", ""},       {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(DecodeBase64Prefix(row.text), row.decoded) << row.text;
}

TEST(LegacyOffset, Base64Form) {
  const struct {
    const char* text;
    bool ok;
    uint32_t third;
  } rows[] = {
      {"MV8xXzJfM180XzVfNl8zMDA4XzE1MDRfMQ==", true, 1},     // with the third number
      {"MV8xXzJfM180XzVfNl8zMDA4XzE1MDQ=", true, 77},        // two numbers only
      {"MV8xXzJfM180XzVfNl8zMDA4XzE1MDQ=garbage", true, 77}, // text after "=" is not read
      {"MV8xXzJfM180XzVf.Nl8zMDA4XzE1MDQ=", false, 0},       // cut short by a foreign character
      {"1_1_2_3_4_5_6_3008_1504", false, 0},                 // the plain form is no Base64 offset
      {"", false, 0},
  };
  for (const auto& row : rows) {
    LegacyOffset o;
    // Preset so that a row with two closing numbers can show that the third is left untouched.
    o.third = 77;
    EXPECT_EQ(ParseBase64LegacyOffset(row.text, o), row.ok) << row.text;
    if (!row.ok) continue;
    ASSERT_EQ(o.lenses.size(), 1u);
    EXPECT_EQ(o.lenses[0][5], 6.0f);
    EXPECT_EQ(o.first, 3008u);
    EXPECT_EQ(o.second, 1504u);
    EXPECT_EQ(o.third, row.third);
  }
}
