// The extra-info asset over http: the same file served from 127.0.0.1 with
// byte ranges answers as the local file does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Source/ExtraInfoAsset.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/offset_builder.h"
#include "Source/tests/range_server.h"
#include "Source/tests/trailer_fixtures.h"
#include "Stabilization/RawData.h"

namespace {

using namespace orxrender;
using namespace orxrender_test;
using extra_info::MetadataValue;

// Empties the buffer through ConsumeClear and flattens its records to raw bytes. The callback may
// get the records in several batches, so each batch is appended in the order it arrives.
template <typename T>
Bytes AllBytes(RawDataBuffer<T>& buffer) {
  std::vector<T> out;
  EXPECT_TRUE(buffer.ConsumeClear(
      0, [&](const T* items, uint64_t n, bool&) { out.insert(out.end(), items, items + n); }, true));
  return AsBytes(out);
}

// What an asset answers, as text, for comparing two assets.
std::vector<std::string> Answers(ExtraInfoAsset& asset) {
  // Entries are pushed in a fixed order, so two assets can be compared index by index. Parse runs
  // first because the copies below depend on it.
  std::vector<std::string> out;
  auto add = [&](const std::string& what, const std::string& value) { out.push_back(what + "=" + value); };
  add("parse", std::to_string(asset.Parse(ExtraMetadata | MediaInfo)));
  AssetInfo info;
  add("info", std::to_string(asset.GetAssetInfo(info)));
  add("offset", info.offset.value_or("-"));
  add("camera", info.cameraName.value_or("-"));
  add("serial", info.serialNumber.value_or("-"));
  // An absent optional becomes a sentinel, so a size that is missing reads "-1x-1" and absence is
  // compared as strictly as a value.
  add("size", std::to_string(info.width.value_or(-1)) + "x" + std::to_string(info.height.value_or(-1)));
  add("gyroSize", std::to_string(info.gyroDataSize.value_or(-1)));
  add("lens", std::to_string(info.lensType.value_or(-9)) + "/" + std::to_string(info.lensVariant.value_or(-9)));
  add("trailer", std::to_string(asset.GetTrailerBase()) + "+" + std::to_string(asset.GetTrailerSize()));
  // Despite its name this writes the byte count, a colon and the bytes unchanged: three bytes abc
  // give "3:abc", and an empty block gives "0:".
  auto hex = [](const Bytes& b) { return std::to_string(b.size()) + ":" + std::string(b.begin(), b.end()); };
  add("gyroBlock", hex(asset.ReadGyroBlock()));
  add("threeABlock", hex(asset.ReadThreeABlock()));
  add("metadata", hex(asset.ReadFrameBytes(1)));
  add("trailerBytes", hex(asset.ReadTrailerBytes()));
  // Both storage forms are asked for. A null result is recorded as "null" instead of being
  // dereferenced, so the two assets must also agree on what they cannot supply.
  for (bool cache : {false, true}) {
    const std::string c = cache ? "file" : "memory";
    auto gyro = std::dynamic_pointer_cast<FixedGyroRawData>(asset.CopyGyroRawData(cache));
    add("gyro " + c, gyro ? hex(AllBytes(*gyro->GetBuffer())) + " type " + std::to_string(gyro->GetGyroType()) : "null");
    auto threeA = std::dynamic_pointer_cast<FixedThreeARawData>(
        asset.CopyThreeARawDataInTimestampRange({0.05, 0.2}, cache));
    add("threeA " + c, threeA ? hex(AllBytes(*threeA->GetBuffer())) : "null");
    auto exposure = std::dynamic_pointer_cast<FixedExposureRawData>(asset.CopyExposureRawData(cache));
    add("exposure " + c, exposure ? hex(AllBytes(*exposure->GetBuffer())) : "null");
    auto lapse = std::dynamic_pointer_cast<FixedTimelapseRawData>(asset.CopyTimelapseRawData(cache));
    add("lapse " + c, lapse ? hex(AllBytes(*lapse->GetBuffer())) : "null");
  }
  // Start and duration in seconds: with the first frame at 1000 ms this asks for timestamps from
  // 1100 up to, but not including, 1350.
  auto ranged = std::dynamic_pointer_cast<FixedGyroRawData>(asset.CopyGyroRawDataInRange({0.1, 0.25}));
  add("gyro range", ranged ? hex(AllBytes(*ranged->GetBuffer())) : "null");
  return out;
}

TEST(ExtraInfoAssetHttp, AServedFileAnswersAsTheLocalFile) {
  const std::string path = TempPath("served.corv");
  TrailerSpec spec;
  spec.prefix = Bytes(200000, 0x42);  // beyond the first read-ahead chunk
  spec.metadata = {{"offset", MetadataValue(DualOffset(40, 1520, 2))},
                   {"serial_number", MetadataValue("HTTP-1")},
                   {"first_frame_timestamp", MetadataValue(int64_t(1000))}};
  // Each block is its type, its frame format and its payload.
  spec.blocks = {{3, 0, AsBytes(GyroRecords(300))},
                 {4, 0, AsBytes(ExposureRecords(40))},
                 {6, 0, AsBytes(TimelapseRecords(20))},
                 {9, 0, AsBytes(ThreeARecords(30))}};
  WriteTrailerFile(path, spec);
  // The server gets the bytes of the finished file, so the trailer must be written before this.
  RangeServer server(ReadBytes(path));

  ExtraInfoAsset local(path, kNoNetworkId);
  ExtraInfoAsset remote(server.Url("/clip.corv"), kNoNetworkId);
  const auto expected = Answers(local);
  const auto got = Answers(remote);
  // Fatal, because the loop below indexes expected with positions taken from got.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Answers can hold whole blocks, so the first check prints at most 200 characters of each. The
    // second compares them in full and names only the key on failure.
    EXPECT_EQ(got[i].substr(0, 200), expected[i].substr(0, 200));
    EXPECT_TRUE(got[i] == expected[i]) << got[i].substr(0, got[i].find('='));
  }
  EXPECT_EQ(remote.GetPath(), server.Url("/clip.corv"));
  std::remove(path.c_str());
}

}  // namespace
