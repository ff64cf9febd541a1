// The key-to-bytes map and its container.
#include <gtest/gtest.h>

#include <stdexcept>

#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/metadata.h"
#include "extra_info/metadata_keys.h"

using namespace extra_info;

// Checks the value type that owns its bytes, the container that maps names to such values, and the
// table of known keys. The container hands reading and writing of whole blocks to the serializer
// it was given and merges what it reads into the keys it already holds. Copies must not share
// storage, because a value is stored and handed around independently of its source.
TEST(MetadataValue, DeepCopiesAndAs) {
  MetadataValue a("abc");
  MetadataValue b = a;
  EXPECT_NE(a.data(), b.data());
  EXPECT_EQ(b.ToString(), "abc");
  b = b;  // self-assignment is harmless
  EXPECT_EQ(b.ToString(), "abc");
  MetadataValue empty("");
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_EQ(empty.data(), nullptr);

  uint8_t five = 5;
  // As copes with any stored size: one byte is widened with zeros to 5, and of eight bytes the low
  // four are taken, giving 0x55667788. No bytes at all read as 0.
  EXPECT_EQ(MetadataValue(&five, 1).As<int32_t>(), 5);
  EXPECT_EQ(MetadataValue(int64_t(0x1122334455667788)).As<int32_t>(), 0x55667788);
  EXPECT_EQ(MetadataValue().As<int32_t>(), 0);
  uint8_t two = 2;
  EXPECT_TRUE(MetadataValue(&two, 1).As<bool>());
  EXPECT_FALSE(MetadataValue().As<bool>());
  EXPECT_EQ(MetadataValue(3.5).As<double>(), 3.5);
}

TEST(MetadataContainer, KeysAndMissingKeys) {
  MetadataContainer c(std::make_shared<CppPbSerializer>());
  EXPECT_FALSE(c.Contains("gps"));
  EXPECT_THROW(c.Get("gps"), std::out_of_range);
  // Asked again after the throw, because a failed Get must not create the key.
  EXPECT_FALSE(c.Contains("gps"));
  c.Set("gps", MetadataValue("1234"));
  c.Set("gps", MetadataValue("12"));
  EXPECT_EQ(c.Get("gps").length(), 2u);
  // A value without bytes still counts as present; presence depends on the key, not on the length.
  c.Set("gps_sources", MetadataValue());
  EXPECT_TRUE(c.Contains("gps_sources"));
  EXPECT_EQ(c.Get("gps_sources").length(), 0u);
  c.Remove("absent");
  c.Remove("gps");
  EXPECT_FALSE(c.Contains("gps"));
  c.Set("gps", MetadataValue("x"));
  c.Set("file_group_info_index", MetadataValue("x"));
  c.Set("file_group_info_identify", MetadataValue("x"));
  std::vector<std::string> order;
  for (const auto& kv : c.values()) order.push_back(kv.first);
  // Order follows the names and not the calls to Set, so "identify" comes before "index" although
  // it was set later.
  EXPECT_EQ(order, (std::vector<std::string>{"file_group_info_identify", "file_group_info_index", "gps",
                                             "gps_sources"}));
}

TEST(MetadataContainer, WithoutSerializer) {
  MetadataContainer c(nullptr);
  EXPECT_FALSE(c.Deserialize("abc"));
  std::string out = "old";
  EXPECT_FALSE(c.Serialize(out));
  // The old text is cleared even though the call fails.
  EXPECT_TRUE(out.empty());
}

TEST(MetadataContainer, SecondBlockKeepsEarlierKeys) {
  auto pb = std::make_shared<CppPbSerializer>();
  MetadataContainer a(pb);
  a.Set(keys::kSerialNumber, MetadataValue("SN1"));
  std::string first;
  ASSERT_TRUE(a.Serialize(first));
  MetadataContainer b(pb);
  b.Set(keys::kCameraType, MetadataValue("Duo"));
  std::string second;
  ASSERT_TRUE(b.Serialize(second));
  MetadataContainer c(pb);
  ASSERT_TRUE(c.Deserialize(first));
  ASSERT_TRUE(c.Deserialize(second));
  EXPECT_EQ(c.Get(keys::kSerialNumber).ToString(), "SN1");
  EXPECT_EQ(c.Get(keys::kCameraType).ToString(), "Duo");
}

TEST(MetadataKeys, FiftyFiveDistinctKeys) {
  EXPECT_EQ(keys::kCount, 55);
  // The set drops duplicates, so a key listed twice would make it smaller than 55.
  std::set<std::string> all(keys::kAll, keys::kAll + keys::kCount);
  EXPECT_EQ(all.size(), 55u);
  EXPECT_STREQ(keys::kAll[0], "serial_number");
  EXPECT_STREQ(keys::kAll[54], "gyro_type");
}
