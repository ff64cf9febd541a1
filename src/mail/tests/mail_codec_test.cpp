// The one base64 codec: RFC 4648's vectors, random byte strings against
// coreutils' base64, the single line, and the decoder's stopping rule shared
// with the camera-metadata reader.
#include <QTemporaryDir>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "extra_info/kestrel_v1_serializer.h"
#include "models/base64.h"

namespace {

// The plain texts run from 0 to 6 bytes, so both padded endings and the unpadded one occur: "f"
// leaves one byte over and ends in "==", "fo" leaves two and ends in "=".
TEST(MailCodecTest, TheRfcVectors) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                          {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                          {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(plain, std::strlen(plain)), encoded) << plain;
    EXPECT_EQ(base64Decode(encoded), plain) << encoded;
  }
}

TEST(MailCodecTest, RandomBytesEqualCoreutilsBase64) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(20261229);
  for (const size_t size : {1u, 2u, 3u, 59u, 60u, 61u, 1000u, 4095u, 4096u}) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    // A zero byte in front shows that the length, not a terminator, bounds the input. With size 1
    // the next line overwrites it and only 0xFF is left.
    bytes[0] = '\0';
    bytes[size - 1] = static_cast<char>(0xFF);
    const QString path = folder.filePath(QString("bytes-%1").arg(size));
    ASSERT_TRUE(atelier::testing::writeFile(path, QByteArray(bytes.data(), static_cast<int>(bytes.size()))));
    bool ok = false;
    // Without -w0 the tool would break its output into lines of 76 characters and the comparison
    // would fail for the longer inputs.
    const std::string expected = atelier::testing::runTool({"base64", "-w0", path.toStdString()}, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(base64Encode(bytes.data(), bytes.size()), expected) << size;
    EXPECT_EQ(base64Decode(expected), bytes) << size;
  }
  const std::string sixty(60, 'x');
  const std::string line = base64Encode(sixty.data(), sixty.size());
  // 60 bytes are 20 groups of three, each giving 4 characters: 80, just past the 76 at which a
  // wrapping encoder would break the line.
  EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // The account texts' form rests on the same encoder.
  QByteArray out;
  EXPECT_EQ(Base64Encode(out, "foobar", 6), QByteArray("Zm9vYmFy"));
}

TEST(MailCodecTest, DecodingStopsWhereTheMetadataReaderStops) {
  const char* texts[] = {"Zm9v YmFy", "Zm9vYmFy", "Zm9vYg==", "Zm9vYg", "Zm9vY", "Zm9v!Zm9v", "Z", "", "=Zm9v",
                         "Zm9v\nYmFy", "+/+/", "Zm9vYmFy===="};
  EXPECT_EQ(base64Decode("Zm9v YmFy"), "foo");
  EXPECT_EQ(base64Decode("Zm9vY"), "foo");  // a single leftover character adds nothing
  // This compares the two decoders with each other, not with a fixed answer: a change to the
  // stopping rule in just one of them fails here for spaces, newlines, missing or surplus padding
  // and foreign characters.
  for (const char* text : texts) EXPECT_EQ(base64Decode(text), extra_info::DecodeBase64Prefix(text)) << text;
}

}  // namespace
