// The stabilisers the sources resolve for an asset: the single-gyro
// levelling of a photo from its "gyro" record (empty for a missing or short
// value and for a record without a direction; the HeronR's gyro type set
// through the asset's gyro-type resolution) and the options of the sequence
// form.
#include <gtest/gtest.h>

#include <cstdio>

#include "Source/ExtraInfoAsset.h"
#include "Source/LensPredefine.h"
#include "Source/Source.h"
#include "Source/tests/offset_builder.h"
#include "Source/tests/trailer_fixtures.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"

namespace orxrender_test {
namespace {

using extra_info::MetadataValue;
using orxrender::ExtraInfoAsset;
using orxrender::Source;

constexpr int64_t kNoNetworkId = -2147483648LL;

struct GyroCase {
  const char* name;
  const char* camera;
  int gyroBytes;     // bytes of the "gyro" value; 0: no value
  bool zeroVector;
  bool expectStabilizer;
};

TEST(SingleGyroStabilizerOfAnAsset, EmptyForMissingShortOrZeroRecordsAndTheHeronRsGyroType) {
  const GyroCase cases[] = {
      {"no record", "Corvana HeronR", 0, false, false},
      {"short record", "Corvana HeronR", 40, false, false},
      {"zero vector", "Corvana HeronR", 56, true, false},
      {"HeronR", "Corvana HeronR", 56, false, true},
      {"longer value, other camera", "Corvana Heron2", 64, false, true},
  };
  const std::string offset = DualOffset(40, 1520, 2);
  for (const GyroCase& c : cases) {
    SCOPED_TRACE(c.name);
    orxrender::RawGyroItem item;
    item.timestamp = 1000;
    const double v[6] = {0.1, -9.7, 0.4, 0.01, 0.02, 0.03};
    for (int k = 0; k < 6; k++) item.values[k] = (c.zeroVector && k < 3) ? 0.0 : v[k];
    Bytes gyro(sizeof(item) + 8, 0);
    std::memcpy(gyro.data(), &item, sizeof(item));
    gyro.resize(size_t(c.gyroBytes));
    TrailerSpec spec;
    spec.metadata = {{"camera_type", MetadataValue(c.camera)}, {"offset", MetadataValue(offset)}};
    if (c.gyroBytes > 0) spec.metadata["gyro"] = MetadataValue(gyro.data(), gyro.size());
    const std::string path = TempPath("single_gyro.corp");
    WriteTrailerFile(path, spec);
    ExtraInfoAsset asset(path, kNoNetworkId);
    ASSERT_TRUE(asset.Parse(orxrender::ExtraMetadata));

    orxrender::ResolveGyroOptions options = Source::SourceGyroOptions(false);
    const auto stabilizer = Source::ResolveSingleGyroStabilizerForAsset(&asset, options);
    EXPECT_EQ(stabilizer != nullptr, c.expectStabilizer);
    if (stabilizer) {
      const bool heronR = std::string(c.camera) == "Corvana HeronR";
      EXPECT_EQ(asset.GetCamera() == &orxrender::kHeronRCamera, heronR);
      if (heronR) {
        EXPECT_NE(ZedeVazurozaRer::Func::ResolveGyroType(&asset), -1);
      }
      EXPECT_EQ(stabilizer->GetGyroType(), heronR ? ZedeVazurozaRer::Func::ResolveGyroType(&asset) : -1);
      EXPECT_EQ(stabilizer->GetStabType(), 0);
      // A fixed stabilisation type when the automatic choice is off.
      options.autoStabType = false;
      options.stabType = 2;
      EXPECT_EQ(Source::ResolveSingleGyroStabilizerForAsset(&asset, options)->GetStabType(), 2);
    }
    std::remove(path.c_str());
  }
}

TEST(SequenceStabilizerOfAnAsset, TheSourcesOptionsInMemberOrder) {
  for (bool flag : {false, true}) {
    const orxrender::ResolveGyroOptions o = Source::SourceGyroOptions(flag);
    EXPECT_TRUE(o.autoStabType);
    EXPECT_EQ(o.stabType, 0);
    EXPECT_EQ(o.streamGyroData, flag);
    EXPECT_EQ(o.batchConsumeCount, 8192);
    EXPECT_TRUE(o.loadData);
    EXPECT_EQ(o.rangeStart, 0.0);
    EXPECT_EQ(o.rangeEnd, 0.0);
    EXPECT_EQ(o.serializedBuffer, nullptr);
    EXPECT_FALSE(o.allowSparseGyroData);
    EXPECT_TRUE(o.autoFilterKind);
    EXPECT_EQ(o.filterKind, 10);
    EXPECT_EQ(o.motionFilterType, 0);
  }
  // An asset without gyro data gives no sequence stabiliser.
  TrailerSpec spec;
  spec.metadata = {{"camera_type", MetadataValue("Corvana HeronR")}};
  const std::string path = TempPath("no_gyro.corv");
  WriteTrailerFile(path, spec);
  ExtraInfoAsset asset(path, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(orxrender::ExtraMetadata));
  EXPECT_EQ(Source::ResolveSequenceStabilizerForAsset(&asset, false), nullptr);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace orxrender_test
