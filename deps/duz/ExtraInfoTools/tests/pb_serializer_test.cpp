// Protobuf metadata: converters, schema encoding rules, and checks against
// protoc itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <atomic>
#include <cstring>
#include <thread>

#include "PBExtraData.pb.h"
#include "cor_camera_proto/src/extra_info.pb.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/metadata_keys.h"
#include "extra_info/pb_converters.h"
#include "test_util.h"

using namespace extra_info;
using namespace eit_test;
using corvana::messages::ExtraMetadata;
namespace k = extra_info::keys;

namespace {

// Checks the protobuf serializer from three sides: maps turned into messages and back, exact wire
// bytes of the schema, and text exchanged with the protoc program where it is installed. Read and
// Write carry most of the converter checks: one encodes a message and lets the serializer fill a
// map, the other serializes a map and parses the result as a message. Comparing through the
// generated message class keeps an error in one direction from being hidden by the same error in
// the other. Hexs prints bytes as hex pairs, with a blank after each, for readable wire
// comparisons.
std::string Hexs(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof(b), "%02X ", c);
    out += b;
  }
  return out;
}

// Starts from an empty map, so whatever it returns came from the message. Parse failures are
// reported by the inner EXPECT and do not stop the calling test.
MetadataValueMap Read(const ExtraMetadata& m) {
  CppPbSerializer pb;
  MetadataValueMap v;
  EXPECT_TRUE(pb.Deserialize(m.SerializeAsString(), v));
  return v;
}

// Parses what Serialize produced with the generated class, so callers can check single fields
// instead of raw bytes.
ExtraMetadata Write(const MetadataValueMap& v) {
  CppPbSerializer pb;
  std::string out;
  EXPECT_TRUE(pb.Serialize(out, v));
  ExtraMetadata m;
  EXPECT_TRUE(m.ParseFromString(out));
  return m;
}

// These keys appear after reading even when the message has none of the fields, holding zeros.
// Other keys show up only if their field is present, so tests add this count to the number of keys
// they expect.
const char* const kAlwaysStored[] = {
    "creation_time", "export_time", "file_size", "first_frame_timestamp", "first_gps_timestamp",
    "total_time", "frame_rate", "total_frames", "hdr_state", "trigger_source", "zephyr_status_mode",
    "battery_type", "cam_posture", "fov_type", "gyro_filter_type", "gyro_type", "is_selfie",
    "is_steadix_online", "is_dewarp"};

}  // namespace

TEST(PbConverters, TableHoldsEveryKeyButEulerEnable) {
  CppPbSerializer pb;
  const auto& table = GetPbConverterTable();
  EXPECT_EQ(table.size(), 54u);
  // euler_enable is the one key without a converter; 55 keys minus this one give the 54 entries.
  for (const char* key : k::kAll) EXPECT_EQ(table.count(key), std::string(key) == "euler_enable" ? 0u : 1u) << key;
}

TEST(PbSerializer, EmptyBlockStoresTheAlwaysKeys) {
  MetadataValueMap v = Read(ExtraMetadata());
  EXPECT_EQ(v.size(), std::size(kAlwaysStored));
  for (const char* key : kAlwaysStored) {
    ASSERT_TRUE(v.count(key)) << key;
    for (uint64_t i = 0; i < v[key].length(); ++i) EXPECT_EQ(v[key].data()[i], 0);
  }
  EXPECT_EQ(v["creation_time"].length(), 8u);
  EXPECT_EQ(v["is_selfie"].length(), 1u);
  EXPECT_EQ(v["frame_rate"].length(), 4u);
}

TEST(PbSerializer, UndecodableBlockKeepsTheMap) {
  CppPbSerializer pb;
  MetadataValueMap v;
  v["serial_number"] = MetadataValue("keep");
  // The five bytes form a tag of 0xFFFFFFFF. Its low three bits are 7, which is no wire type, so
  // parsing fails at once and the map stays as it was.
  EXPECT_FALSE(pb.Deserialize(std::string("\xFF\xFF\xFF\xFF\x0F", 5), v));
  EXPECT_EQ(v.size(), 1u);
  std::string out = "unchanged";
  // Field 1 announces five bytes and none follow.
  EXPECT_FALSE(pb.DebugStringOfBuffer(std::string("\x0A\x05", 2), out));
  EXPECT_EQ(out, "unchanged");
}

TEST(PbSerializer, SerializeSkipsUnknownKeys) {
  MetadataValueMap v;
  std::string out = "x";
  CppPbSerializer pb;
  ASSERT_TRUE(pb.Serialize(out, v));
  // The "x" from before is gone: Serialize replaces the text, even when there is nothing to write.
  EXPECT_TRUE(out.empty());
  uint8_t one = 1;
  v["euler_enable"] = MetadataValue(&one, 1);
  v["no_such_key"] = MetadataValue("zz");
  ASSERT_TRUE(pb.Serialize(out, v));
  EXPECT_TRUE(out.empty());
  v.clear();
  v["serial_number"] = MetadataValue("SN");
  v["sweep_time"] = MetadataValue(2.5);
  ASSERT_TRUE(pb.Serialize(out, v));
  MetadataValueMap back;
  ASSERT_TRUE(pb.Deserialize(out, back));
  EXPECT_EQ(back["serial_number"].ToString(), "SN");
  // sweep_time is written as the rolling shutter time, but on its own it does not come back under
  // its key. The field is kept under kPbUnmappedFieldsKey instead, so a later save does not lose
  // it.
  EXPECT_FALSE(back.count("sweep_time"));
  EXPECT_EQ(back.size(), std::size(kAlwaysStored) + 2);  // plus the kept rolling shutter time
  EXPECT_TRUE(back.count(kPbUnmappedFieldsKey));
}

TEST(PbConverters, ReadSideConditions) {
  ExtraMetadata m;
  m.set_timelapse_interval(0);
  // A zero interval is treated like a missing one, even though the field was set.
  EXPECT_FALSE(Read(m).count("timelapse_interval"));
  m.set_timelapse_interval(5);
  EXPECT_EQ(Read(m)["timelapse_interval"].ToString(), std::string("\x05\0\0\0", 4));

  m.mutable_user_options()->set_euler(std::string(12, '\x07'));
  m.mutable_user_options()->set_euler_enable(false);
  EXPECT_FALSE(Read(m).count("euler"));
  m.mutable_user_options()->set_euler_enable(true);
  // The 12 stored bytes are filled up with zeros to 24. While euler_enable is false the key is not
  // produced at all.
  EXPECT_EQ(Read(m)["euler"].ToString(), std::string(12, '\x07') + std::string(12, '\0'));

  EXPECT_FALSE(Read(m).count("gyro_delay_time"));
  EXPECT_FALSE(Read(m).count("sweep_time"));
  m.set_is_has_gyro_timestamp(true);
  m.set_gyro_timestamp(1.25);
  m.set_rolling_shutter_time(0.03);
  auto v = Read(m);
  EXPECT_EQ(v["gyro_delay_time"].As<double>(), 1.25);
  EXPECT_EQ(v["sweep_time"].As<double>(), 0.03);

  m.mutable_thumbnail_gyro_index()->set_index(-1);
  m.mutable_thumbnail_gyro_index()->set_timestamp(7);
  // Two 64-bit numbers in a row: -1 is widened with its sign to eight 0xFF bytes, followed by 7
  // with the lowest byte first.
  EXPECT_EQ(Read(m)["thumbnail_gyro_info"].ToString(),
            std::string(8, '\xFF') + std::string("\x07\0\0\0\0\0\0\0", 8));

  m.mutable_file_group_info()->set_type(ExtraMetadata::PHOTO_HDR);
  m.mutable_file_group_info()->set_index(3);
  v = Read(m);
  EXPECT_EQ(v["sub_media_type"].As<int32_t>(), 4);
  EXPECT_EQ(v["file_group_info_index"].As<uint32_t>(), 3u);
  // The members of the group are judged one by one: type and index give keys, while the unset
  // identify does not.
  EXPECT_FALSE(v.count("file_group_info_identify"));
  EXPECT_FALSE(Read(ExtraMetadata()).count("serial_number"));
}

TEST(PbConverters, WriteSide) {
  MetadataValueMap v;
  // Four bytes are too few for both x and y. The submessage is created all the same and x stays 0.
  v["dimension"] = MetadataValue(int32_t(5));
  uint8_t thirty = 0x1E;
  v["frame_rate"] = MetadataValue(&thirty, 1);
  ExtraMetadata m = Write(v);
  EXPECT_TRUE(m.has_dimension());
  EXPECT_EQ(m.dimension().x(), 0);
  EXPECT_EQ(m.frame_rate(), 30);
  // Of the eight bytes the low four count: 0x19 is 25 and the 1 in the upper half is ignored.
  v["frame_rate"] = MetadataValue(int64_t(0x0000000100000019));
  EXPECT_EQ(Write(v).frame_rate(), 25);

  v.clear();
  // Nine bytes hold two whole 32-bit numbers and one spare byte, which is dropped. Three bytes
  // hold none.
  v["gps_sources"] = MetadataValue(std::string("\x01\0\0\0\x02\0\0\0\x09", 9));
  EXPECT_EQ(Write(v).gps_sources_size(), 2);
  v["gps_sources"] = MetadataValue(std::string("\x01\0\0", 3));
  EXPECT_EQ(Write(v).gps_sources_size(), 0);
  v.clear();
  // Two bytes make no complete entry, and then user_options must not be created either.
  v["offset_convert_states"] = MetadataValue(std::string("\x01\0", 2));
  EXPECT_FALSE(Write(v).has_user_options());

  v.clear();
  v["euler"] = MetadataValue(std::string(24, '\x03'));
  m = Write(v);
  EXPECT_TRUE(m.user_options().euler_enable());
  EXPECT_EQ(Read(m)["euler"].length(), 24u);
  v["euler"] = MetadataValue();
  m = Write(v);
  // Writing euler turns the flag on even for an empty value, but reading an empty euler gives no
  // key.
  EXPECT_TRUE(m.user_options().euler_enable());
  EXPECT_FALSE(Read(m).count("euler"));
}

TEST(ExtraMetadataSchema, EncodingRules) {
  ExtraMetadata m;
  EXPECT_EQ(m.SerializeAsString(), "");
  m.set_hdr_state(ExtraMetadata::NOT_HDR);
  m.set_frame_rate(0);
  // Fields holding their default value are not written, even when they were set explicitly.
  EXPECT_EQ(m.SerializeAsString(), "");
  m.add_gps_sources(ExtraMetadata::GSV);
  // A list is different: its zero entry is written. 0x9A 0x02 is field 35 as a length-delimited
  // value, followed by the length 1 and the packed entry 0.
  EXPECT_EQ(m.SerializeAsString(), std::string("\x9A\x02\x01\x00", 4));
  ExtraMetadata unpacked;
  // The same field 35 with one plain varint per entry. Parsers must accept both forms.
  ASSERT_TRUE(unpacked.ParseFromString(std::string("\x98\x02\x00", 3)));
  ASSERT_EQ(unpacked.gps_sources_size(), 1);
  EXPECT_EQ(unpacked.gps_sources(0), ExtraMetadata::GSV);

  ExtraMetadata n;
  n.set_frame_rate(-1);
  EXPECT_EQ(n.SerializeAsString().size(), 1u + 1u + 10u);  // tag 0xA0 0x01, ten-byte varint
  ExtraMetadata opts;
  opts.mutable_user_options();
  // An empty submessage still leaves a trace, field 13 with length 0, because presence is tracked
  // for messages.
  EXPECT_EQ(opts.SerializeAsString(), std::string("\x6A\x00", 2));

  // Field 52 (unknown), trigger_source 9 (no name): kept as they are.
  const std::string field52 = std::string("\x90\x01\x09", 3) + std::string("\xA0\x03\x2A", 3);
  ExtraMetadata u;
  ASSERT_TRUE(u.ParseFromString(field52));
  EXPECT_EQ(int(u.trigger_source()), 9);
  EXPECT_EQ(u.SerializeAsString(), field52);

  // Invalid UTF-8 in a string field fails the parse; in bytes it does not.
  const std::string bad = "\xC3\x28";
  ExtraMetadata s;
  // 0xC3 starts a two-byte character, but 0x28 cannot continue one. Tag 0x12 is field 2, a string;
  // tag 0x72 is field 14, plain bytes.
  EXPECT_FALSE(s.ParseFromString(std::string("\x12\x02", 2) + bad));
  EXPECT_TRUE(s.ParseFromString(std::string("\x72\x02", 2) + bad));
}

TEST(PbSerializer, ProtocDecodesOurOutput) {
  if (!HaveProgram("protoc")) GTEST_SKIP() << "protoc not installed";
  MetadataValueMap v;
  v["serial_number"] = MetadataValue("CVS42");
  v["frame_rate"] = MetadataValue(int32_t(30));
  int32_t dim[2] = {640, 320};
  v["dimension"] = MetadataValue(dim, sizeof(dim));
  v["gps_sources"] = MetadataValue(std::string("\x02\0\0\0", 4));
  v["filter"] = MetadataValue("warm");
  CppPbSerializer pb;
  std::string out;
  ASSERT_TRUE(pb.Serialize(out, v));
  const std::string path = TempPath("meta.pb");
  WriteFile(path, Bytes(out.begin(), out.end()));
  std::string text;
  ASSERT_EQ(ProtocDecodeMetadata(path, text), 0);
  EXPECT_NE(text.find("serial_number: \"CVS42\""), std::string::npos) << text;
  EXPECT_NE(text.find("frame_rate: 30"), std::string::npos) << text;
  EXPECT_NE(text.find("dimension {\n  x: 640\n  y: 320\n}"), std::string::npos) << text;
  EXPECT_NE(text.find("gps_sources: REMOTE"), std::string::npos) << text;
  EXPECT_NE(text.find("user_options {\n  filter: \"warm\"\n}"), std::string::npos) << text;
  std::string raw;
  // Raw decoding works without the schema and prints field numbers, so it also pins serial_number
  // to 1 and frame_rate to 20.
  ASSERT_EQ(RunCommand("protoc --decode_raw < '" + path + "'", &raw), 0);
  EXPECT_NE(raw.find("1: \"CVS42\""), std::string::npos) << raw;
  EXPECT_NE(raw.find("20: 30"), std::string::npos) << raw;
}

TEST(PbSerializer, ReadsProtocEncodedFixture) {
  if (!HaveProgram("protoc")) GTEST_SKIP() << "protoc not installed";
  const std::string txt = TempPath("fixture.txt"), bin = TempPath("fixture.pb");
  const std::string fixture =
      "serial_number: \"ABC123\"\ncreation_time: 1600000000000\ngps_sources: [GSV, REMOTE]\n"
      "user_options { filter: \"cool\" euler: \"0123456789ab\" euler_enable: true logo_type: CORVA_LOGO }\n"
      "file_group_info { type: PHOTO_BURST index: 2 identify: \"grp\" total: 9 }\n"
      "gyro_calib: \"calib-bytes\"\ndistance: 1.5\n";
  WriteFile(txt, Bytes(fixture.begin(), fixture.end()));
  ASSERT_EQ(ProtocEncodeMetadata(txt, bin), 0);
  Bytes block = ReadFile(bin);
  CppPbSerializer pb;
  MetadataValueMap v;
  ASSERT_TRUE(pb.Deserialize(std::string(block.begin(), block.end()), v));
  EXPECT_EQ(v["serial_number"].ToString(), "ABC123");
  EXPECT_EQ(v["creation_time"].As<uint64_t>(), 1600000000000ull);
  // The map holds 32-bit numbers, lowest byte first: 0 for GSV, then 2 for REMOTE.
  EXPECT_EQ(v["gps_sources"].ToString(), std::string("\0\0\0\0\x02\0\0\0", 8));
  EXPECT_EQ(v["filter"].ToString(), "cool");
  EXPECT_EQ(v["logo_type"].As<int32_t>(), 2);
  EXPECT_EQ(v["euler"].ToString(), std::string("0123456789ab") + std::string(12, '\0'));
  EXPECT_EQ(v["sub_media_type"].As<int32_t>(), 7);
  EXPECT_EQ(v["file_group_info_index"].As<uint32_t>(), 2u);
  EXPECT_EQ(v["file_group_info_identify"].ToString(), "grp");

  // An edit and a save keep what no key carries, and do not repeat lists.
  v["serial_number"] = MetadataValue("EDITED");
  v.erase("filter");
  std::string saved;
  ASSERT_TRUE(pb.Serialize(saved, v));
  ExtraMetadata m;
  ASSERT_TRUE(m.ParseFromString(saved));
  EXPECT_EQ(m.serial_number(), "EDITED");
  // gyro_calib, distance and total have no key of their own; they survive because the map carries
  // the unmapped fields from reading to saving.
  EXPECT_EQ(m.gyro_calib(), "calib-bytes");
  EXPECT_EQ(m.distance(), 1.5);
  EXPECT_EQ(m.file_group_info().total(), 9u);
  EXPECT_EQ(m.file_group_info().identify(), "grp");
  // Two and not four: the list must not be both kept from the old block and written again from its
  // key.
  EXPECT_EQ(m.gps_sources_size(), 2);
  // Erasing the key removes the field from the saved block; it must not return with the kept ones.
  EXPECT_EQ(m.user_options().filter(), "");
  // The 12 zeros added while reading are now part of the stored value.
  EXPECT_EQ(m.user_options().euler(), "0123456789ab" + std::string(12, '\0'));
}

TEST(PbSerializer, DebugStringIsJsonWithFieldNames) {
  ExtraMetadata m;
  m.set_serial_number("SN9");
  CppPbSerializer pb;
  std::string out;
  ASSERT_TRUE(pb.DebugStringOfBuffer(m.SerializeAsString(), out));
  EXPECT_NE(out.find("\"serial_number\": \"SN9\""), std::string::npos) << out;
  // hdr_state was never set; the text lists default values as well.
  EXPECT_NE(out.find("\"hdr_state\": \"NOT_HDR\""), std::string::npos) << out;
  const size_t once = out.size();
  ASSERT_TRUE(pb.DebugStringOfBuffer(m.SerializeAsString(), out));
  // The call appends to the text, so a second run doubles it. Callers who want one block must pass
  // an empty string.
  EXPECT_EQ(out.size(), 2 * once);
}

TEST(GyroDataSerializer, WireBytes) {
  CppPbSerializer pb;
  Bytes samples = Pattern(112);
  std::string out;
  ASSERT_TRUE(pb.SerializeGyroData(samples, 1000, PBGyroDataType_plover, out));
  ASSERT_EQ(out.size(), 123u);
  // 0A 79 opens the submessage of 121 bytes, 08 E8 07 is the offset 1000, 18 02 and 20 02 are type
  // and count, both 2 here, and 3A 70 starts the 112 sample bytes. The count comes from 112 / 56.
  EXPECT_EQ(Hexs(out.substr(0, 11)), "0A 79 08 E8 07 18 02 20 02 3A 70 ");
  EXPECT_EQ(out.substr(11), std::string(samples.begin(), samples.end()));

  ASSERT_TRUE(pb.SerializeGyroData({}, 0, 0, out));
  // Zero offset, type and count are left out, yet the empty submessage is still written.
  EXPECT_EQ(out, std::string("\x0A\x00", 2));
  // Preset to other values so that reading an empty submessage has to reset all three.
  Bytes records = {1, 2};
  int64_t offset = 9;
  int32_t type = 9;
  ASSERT_TRUE(pb.DeserializeGyroData(Bytes{0x0A, 0x00}, records, offset, type));
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(type, 0);
  ASSERT_TRUE(pb.DeserializeGyroData(Bytes{}, records, offset, type));

  PBExtraData odd;
  odd.mutable_gyrodata()->set_count(5);
  odd.mutable_gyrodata()->set_type(static_cast<PBGyroDataType>(7));
  odd.mutable_gyrodata()->set_gyrodata(std::string(100, 'x'));
  std::string s = odd.SerializeAsString();
  ASSERT_TRUE(pb.DeserializeGyroData(Bytes(s.begin(), s.end()), records, offset, type));
  // The records are the bytes as stored: the claimed count of 5 is not compared with them, and
  // type 7 passes through although it has no name.
  EXPECT_EQ(records.size(), 100u);
  EXPECT_EQ(type, 7);
  ASSERT_TRUE(pb.SerializeGyroData(Bytes(100, 1), 0, 0, out));
  PBExtraData back;
  ASSERT_TRUE(back.ParseFromString(out));
  // 100 / 56 rounds down to 1, so the trailing 44 bytes are not counted.
  EXPECT_EQ(back.gyrodata().count(), 1);
  EXPECT_FALSE(pb.DeserializeGyroData(Bytes{0x0A, 0x05, 0x01}, records, offset, type));
  // The failed call leaves the records of the earlier one in place.
  EXPECT_EQ(records.size(), 100u);
}

TEST(PbSerializer, ConcurrentFirstUseAndDecoding) {
  ExtraMetadata m;
  m.set_serial_number("T");
  m.set_frame_rate(24);
  const std::string block = m.SerializeAsString();
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      CppPbSerializer pb;
      for (int i = 0; i < 50; ++i) {
        MetadataValueMap v;
        std::string out;
        // The round trip has to reproduce the block byte for byte. That works because the zeros
        // added by reading are defaults and are not written. Results go into an atomic counter, as
        // the threads share it: 8 threads with 50 rounds make 400.
        if (pb.Deserialize(block, v) && pb.Serialize(out, v) && out == block) ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 400);
}
