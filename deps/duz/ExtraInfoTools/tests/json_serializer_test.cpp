// JSON metadata of version 2 trailers.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "extra_info/cpp_json_serializer.h"

using namespace extra_info;

namespace {

// Feeds JSON text to CppJsonSerializer and checks the byte values it stores in the metadata map,
// then writes maps back and compares the text. The map is the meeting point of both directions:
// numbers are held there as raw bytes, some in other units than the JSON uses, so round trips show
// whether reading and writing undo each other. The helper here copies a double out of such a value
// at a byte position, which avoids relying on the alignment of the buffer.
double D(const MetadataValue& v, size_t at) {
  double d;
  std::memcpy(&d, v.data() + at, 8);
  return d;
}

}  // namespace

TEST(JsonSerializer, ReadsTheMembers) {
  CppJsonSerializer js;
  MetadataValueMap v;
  ASSERT_TRUE(js.Deserialize(
      R"({"fileType":"video","info":{"serialNumber":"X1","creationTime":1600000000000,"firmwareVersion":null},"version":1})",
      v));
  EXPECT_EQ(v["file_type"].ToString(), "video");
  EXPECT_EQ(v["serial_number"].ToString(), "X1");
  EXPECT_EQ(v["creation_time"].length(), 8u);
  EXPECT_EQ(v["creation_time"].As<int64_t>(), 1600000000000);
  EXPECT_FALSE(v.count("fw_version"));
  // Three keys from five members: the null firmwareVersion is left out and the version number gets
  // no key.
  EXPECT_EQ(v.size(), 3u);
}

TEST(JsonSerializer, SkipsAndRefuses) {
  CppJsonSerializer js;
  struct Row {
    const char* text;
    bool ok;
    size_t keys;
  };
  // An optional member of the wrong type is skipped and parsing still succeeds, as with a
  // creationTime of 1.5. A serialNumber that is no string, or a gps object lacking members, makes
  // the whole text fail. A top-level null counts as an empty object, an array or a string does
  // not.
  const Row rows[] = {
      {R"({"info":{"creationTime":1.5}})", true, 0},
      {R"({"info":{"creationTime":"soon"}})", true, 0},
      {R"({"info":{},"extraData":[1,2]})", true, 0},
      {"null", true, 0},
      {R"({"info":{"serialNumber":null}})", false, 0},   // must be a string
      {R"({"info":{"gps":{"latitude":1}}})", false, 0},  // members missing
      {R"({"fileType":"v","info":{"serialNumber":5}})", false, 0},  // nothing half-read stays
      {"[1,2,3]", false, 0},
      {"\"text\"", false, 0},
      {"{\"fileType\": \"v", false, 0},
      {"", false, 0},
  };
  for (const auto& row : rows) {
    MetadataValueMap v;
    EXPECT_EQ(js.Deserialize(row.text, v), row.ok) << row.text;
    // Checked for failures too: in the row with fileType "v", a valid member stands beside the bad
    // one, and the map must still end up empty.
    EXPECT_EQ(v.size(), row.keys) << row.text;
  }
}

TEST(JsonSerializer, TextEndsAtZeroByte) {
  CppJsonSerializer js;
  MetadataValueMap v;
  // The explicit length of 28 covers 20 characters of JSON, the zero byte and 7 characters behind
  // it. Without it the string would already end at the zero and the test would show nothing.
  ASSERT_TRUE(js.Deserialize(std::string("{\"fileType\":\"photo\"}\0garbage", 28), v));
  EXPECT_EQ(v["file_type"].ToString(), "photo");
}

TEST(JsonSerializer, GyroUnitsAndRoundTrip) {
  CppJsonSerializer js;
  MetadataValueMap v;
  ASSERT_TRUE(js.Deserialize(
      R"({"info":{"gyro":{"gx":9.80665,"gy":0,"gz":0,"ax":180,"ay":0,"az":0}}})", v));
  // Seven doubles. gx is the second, at byte 8, and is divided by 9.80665; ax is the fifth, at
  // byte 32, and goes from degrees to radians, so 180 becomes pi.
  ASSERT_EQ(v["gyro"].length(), 56u);
  EXPECT_DOUBLE_EQ(D(v["gyro"], 8), 1.0);
  EXPECT_DOUBLE_EQ(D(v["gyro"], 32), M_PI);
  std::string out;
  ASSERT_TRUE(js.Serialize(out, v));
  MetadataValueMap again;
  ASSERT_TRUE(js.Deserialize(out, again));
  // Written back in the JSON form's units, so nothing is scaled twice.
  EXPECT_DOUBLE_EQ(D(again["gyro"], 8), 1.0);
  EXPECT_DOUBLE_EQ(D(again["gyro"], 32), M_PI);
  auto j = nlohmann::json::parse(out);
  EXPECT_DOUBLE_EQ(j["info"]["gyro"]["gx"].get<double>(), 9.80665);
  EXPECT_DOUBLE_EQ(j["info"]["gyro"]["ax"].get<double>(), 180.0);
}

TEST(JsonSerializer, WritesCompactSortedJson) {
  CppJsonSerializer js;
  std::string out;
  ASSERT_TRUE(js.Serialize(out, {}));
  EXPECT_EQ(out, R"({"version":1})");
  MetadataValueMap v;
  v["file_type"] = MetadataValue("video");
  uint8_t one = 1;
  v["rm_purple"] = MetadataValue(&one, 1);
  v["not_a_json_key"] = MetadataValue("x");
  ASSERT_TRUE(js.Serialize(out, v));
  // The one-byte value 1 turns into true, the key unknown to the JSON form is dropped, and members
  // come out in alphabetical order.
  EXPECT_EQ(out, R"({"extraData":{"rmPurple":true},"fileType":"video","version":1})");
  v.clear();
  // 20 bytes are 4 short of three doubles, yet the altitude member must still be written.
  v["gps"] = MetadataValue(std::string(20, '\0'));
  ASSERT_TRUE(js.Serialize(out, v));
  auto j = nlohmann::json::parse(out);
  EXPECT_TRUE(j["info"]["gps"].contains("altitude"));
  std::string block = "{\"a\":1}", dbg;
  ASSERT_TRUE(js.DebugStringOfBuffer(block, dbg));
  EXPECT_EQ(dbg, block);
}

TEST(JsonSerializer, FullRoundTrip) {
  CppJsonSerializer js;
  MetadataValueMap v;
  const char* text =
      R"({"extraData":{"befilter":"b","euler":{"pitch":1,"roll":3,"yaw":2},"eulerEnabled":true,"filter":"f","gyroEnabled":false,"rmPurple":true},)"
      R"("fileType":"video","info":{"cameraType":"Duo","creationTime":5,"exportTime":6,"firmwareVersion":"1.0",)"
      R"("gps":{"altitude":3.0,"latitude":1.0,"longitude":2.0},"ip":"1.2.3.4","offset":"2_x",)"
      R"("orientation":{"w":4.0,"x":1.0,"y":2.0,"z":3.0},"serialNumber":"S"},"version":1})";
  ASSERT_TRUE(js.Deserialize(text, v));
  // Six members of extraData, fileType and nine members of info; version is not stored.
  EXPECT_EQ(v.size(), 16u);
  std::string out;
  ASSERT_TRUE(js.Serialize(out, v));
  // Comparing parsed values instead of text lets 1 and 1.0 count as equal.
  EXPECT_EQ(nlohmann::json::parse(out), nlohmann::json::parse(text));
}
