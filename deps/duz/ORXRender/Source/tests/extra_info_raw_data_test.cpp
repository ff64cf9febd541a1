// Raw sensor data of the extra-info asset against the records the test wrote:
// whole blocks and time ranges, in memory and read from the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Base/CorvanaCamera.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/LensPredefine.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/trailer_fixtures.h"
#include "Stabilization/RawData.h"
#include "extra_info/cpp_pb_serializer.h"
#include "sample_writer.h"

namespace {

using namespace orxrender;
using namespace orxrender_test;
using extra_info::MetadataValue;

// Milliseconds. It is written to the trailer as the first frame's timestamp and added again in
// Scan, so second 0 of a range means the same instant to the asset and to the expected result.
constexpr int64_t kFirstFrame = 1000;

// Every record of a buffer, rewinding it afterwards.
template <typename T>
std::vector<T> All(RawDataBuffer<T>& buffer) {
  // Batches are joined in delivery order, so the result can be compared byte for byte with the
  // records that were written.
  std::vector<T> out;
  EXPECT_TRUE(buffer.ConsumeClear(
      7, [&](const T* items, uint64_t n, bool&) { out.insert(out.end(), items, items + n); }, false));
  return out;
}

// The trailer file and the records it was built from are made once for the suite and serve as the
// expected values, so tests must leave them unchanged. The asset is rebuilt for each test, which
// keeps parse state from leaking between them.
class ExtraInfoRawDataTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    gyro_ = GyroRecords(200, 990, 5);
    // The two exposure sets differ in length, 60 records against 30, so a copy taken from the
    // wrong one of the two blocks cannot pass.
    exposure_ = ExposureRecords(60, 995, 33);
    secondary_ = ExposureRecords(30, 1002, 66);
    threeA_ = ThreeARecords(50, 1000, 33);
    lapse_ = TimelapseRecords(40, 1000, 500);
    path_ = TempPath("raw.corv");
    TrailerSpec spec;
    // The frame rate is deliberately unlike the 30.0 that is assumed when the key is absent; a
    // timelapse copy that ignored the metadata would fail the 24.0 check.
    spec.metadata = {{"first_frame_timestamp", MetadataValue(kFirstFrame)}, {"frame_rate", MetadataValue(int32_t(24))}};
    // Type 4 is the primary exposure and type 12 the secondary one. Type 11 is filler whose length
    // alone is checked, through GetThreeASimulationDataSize.
    spec.blocks = {{3, 0, AsBytes(gyro_)},      {4, 0, AsBytes(exposure_)}, {6, 0, AsBytes(lapse_)},
                   {9, 0, AsBytes(threeA_)},    {11, 0, Bytes(100, 0x11)},  {12, 0, AsBytes(secondary_)}};
    WriteTrailerFile(path_, spec);
  }
  static void TearDownTestSuite() { std::remove(path_.c_str()); }

  void SetUp() override {
    asset_ = std::make_unique<ExtraInfoAsset>(path_, kNoNetworkId);
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a parsed
    // asset.
    ASSERT_TRUE(asset_->Parse(ExtraMetadata));
  }

  static std::vector<RawGyroItem> gyro_;
  static std::vector<RawExposureItem> exposure_, secondary_;
  static std::vector<RawThreeAItem> threeA_;
  static std::vector<RawTimelapseItem> lapse_;
  static std::string path_;
  std::unique_ptr<ExtraInfoAsset> asset_;
};

// Storage for the static members; they stay empty until SetUpTestSuite fills them.
std::vector<RawGyroItem> ExtraInfoRawDataTest::gyro_;
std::vector<RawExposureItem> ExtraInfoRawDataTest::exposure_, ExtraInfoRawDataTest::secondary_;
std::vector<RawThreeAItem> ExtraInfoRawDataTest::threeA_;
std::vector<RawTimelapseItem> ExtraInfoRawDataTest::lapse_;
std::string ExtraInfoRawDataTest::path_;

TEST_F(ExtraInfoRawDataTest, WholeBlocksComeBackByteForByte) {
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "file-backed" : "in memory");
    auto gyro = std::dynamic_pointer_cast<FixedGyroRawData>(asset_->CopyGyroRawData(cache));
    ASSERT_NE(gyro, nullptr);
    // The cache flag decides where the records live, and the buffer must report it; the bytes have
    // to be the same either way.
    EXPECT_EQ(gyro->GetBuffer()->IsFileBacked(), cache);
    EXPECT_EQ(gyro->GetGyroType(), cache ? 0 : 1);  // no camera: the defaults of either form
    EXPECT_EQ(gyro->GetFirstFrameTimestamp(), kFirstFrame);
    EXPECT_EQ(AsBytes(All(*gyro->GetBuffer())), AsBytes(gyro_));

    auto exposure = std::dynamic_pointer_cast<FixedExposureRawData>(asset_->CopyExposureRawData(cache));
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->GetBuffer()->IsFileBacked(), cache);
    EXPECT_EQ(exposure->GetTimestampOffset(), kFirstFrame);
    EXPECT_EQ(AsBytes(All(*exposure->GetBuffer())), AsBytes(exposure_));

    auto secondary = std::dynamic_pointer_cast<FixedExposureRawData>(asset_->CopySecondaryExposureRawData(cache));
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(AsBytes(All(*secondary->GetBuffer())), AsBytes(secondary_));

    // A duration of 0 selects the whole block, so this range call stands in for a plain copy.
    auto threeA = std::dynamic_pointer_cast<FixedThreeARawData>(
        asset_->CopyThreeARawDataInTimestampRange({0, 0}, cache));
    ASSERT_NE(threeA, nullptr);
    EXPECT_EQ(threeA->GetBuffer()->IsFileBacked(), cache);
    EXPECT_EQ(AsBytes(All(*threeA->GetBuffer())), AsBytes(threeA_));

    auto lapse = std::dynamic_pointer_cast<FixedTimelapseRawData>(asset_->CopyTimelapseRawData(cache));
    ASSERT_NE(lapse, nullptr);
    EXPECT_EQ(lapse->GetBuffer()->IsFileBacked(), cache);
    EXPECT_EQ(lapse->GetFrameRate(), 24.0);
    EXPECT_EQ(lapse->GetFirstTimestamp(), lapse_[0].timestamp);
    EXPECT_EQ(AsBytes(All(*lapse->GetBuffer())), AsBytes(lapse_));
  }
  // 200 gyro records of 56 bytes each, 11200 bytes in all.
  EXPECT_EQ(asset_->GetGyroDataSize(), 200 * 56);
  EXPECT_EQ(asset_->GetThreeASimulationDataSize(), 100);
  EXPECT_EQ(asset_->ReadSecondaryExposureBlock(), AsBytes(secondary_));
}

// The records of [start, start + duration) by a scan over every timestamp.
template <typename T>
std::vector<T> Scan(const std::vector<T>& records, double start, double duration) {
  // Tested before anything else, so a zero duration returns every record whatever the start is:
  // {123, 0} gives the whole block although no record lies that late.
  if (duration == 0) return records;
  // NaN in either value or a negative duration, -inf included, selects nothing.
  if (std::isnan(start) || std::isnan(duration) || duration < 0) return {};
  // Turns seconds after the first frame into a millisecond timestamp. The first frame is added
  // before truncation, and the order matters for negative starts: -0.0101 s gives 989.9 and so
  // 989, while truncating -10.1 first would give 990.
  auto target = [](double seconds) {
    const double t = seconds * 1000.0 + static_cast<double>(kFirstFrame);
    // Converting a double outside the int64_t range is undefined behaviour, so values close to the
    // limits, and the infinities, are clamped before the cast.
    if (t >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (t <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::trunc(t));
  };
  // The end is summed in seconds and then truncated once, not built from two truncated parts. For
  // {0.0333, 0.1005} the bounds are 1033 and 1133; for {0.004, 0.0011} they are 1004 and 1005, a
  // window of a single millisecond.
  const int64_t from = target(start), to = target(start + duration);
  std::vector<T> out;
  // Every record is tested on its own, so the expected result does not depend on the records being
  // sorted or on how the asset finds its bounds.
  for (const T& r : records) {
    if (RecordTimestamp(r) >= from && RecordTimestamp(r) < to) out.push_back(r);
  }
  return out;
}

TEST_F(ExtraInfoRawDataTest, RangesMatchAScanOfTheTimestamps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The later rows push the conversion to its limits. {-inf, 0.5} has both bounds at the minimum
  // and selects nothing, {1e300, 1} has both at the maximum and is empty too, {0, inf} takes
  // everything from the first frame on, and {-1e300, 1e300} sums to 0 and so takes only what lies
  // before the first frame.
  const std::pair<double, double> ranges[] = {
      {0, 0},         {123, 0},        {-5, 0.1},       {0, 0.2},      {0.0333, 0.1005}, {0.2, 0.3},
      {0.5, 100},     {-1, 1.5},       {2.0, 1.0},      {50, 1},       {0.004, 0.0011},  {-0.0101, 0.0202},
      {nan, 1},       {0.1, nan},      {0.1, -0.05},    {0.3, -inf},   {0, inf},         {-inf, 0.5},
      {0.1, 1e300},   {1e300, 1},      {-1e300, 1e300},
  };
  for (const auto& [start, duration] : ranges) {
    SCOPED_TRACE(testing::Message() << "start " << start << " duration " << duration);
    const RawDataRange range{start, duration};
    auto gyro = std::dynamic_pointer_cast<FixedGyroRawData>(asset_->CopyGyroRawDataInRange(range));
    // A range that selects nothing, such as {0.1, nan}, must still give an object, one with an
    // empty buffer; null is not an accepted answer here.
    ASSERT_NE(gyro, nullptr);
    EXPECT_EQ(AsBytes(All(*gyro->GetBuffer())), AsBytes(Scan(gyro_, start, duration)));
    auto exposure = std::dynamic_pointer_cast<FixedExposureRawData>(asset_->CopyExposureRawDataInRange(range));
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(AsBytes(All(*exposure->GetBuffer())), AsBytes(Scan(exposure_, start, duration)));
    auto secondary =
        std::dynamic_pointer_cast<FixedExposureRawData>(asset_->CopySecondaryExposureRawDataInRange(range));
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(AsBytes(All(*secondary->GetBuffer())), AsBytes(Scan(secondary_, start, duration)));
    auto lapse = std::dynamic_pointer_cast<FixedTimelapseRawData>(asset_->CopyTimelapseRawDataInRange(range));
    ASSERT_NE(lapse, nullptr);
    EXPECT_EQ(AsBytes(All(*lapse->GetBuffer())), AsBytes(Scan(lapse_, start, duration)));
    // The only ranged copy here that takes the cache flag, so a part of the block has to be
    // file-backed on request as well.
    for (bool cache : {false, true}) {
      auto threeA =
          std::dynamic_pointer_cast<FixedThreeARawData>(asset_->CopyThreeARawDataInTimestampRange(range, cache));
      ASSERT_NE(threeA, nullptr);
      EXPECT_EQ(threeA->GetBuffer()->IsFileBacked(), cache);
      EXPECT_EQ(AsBytes(All(*threeA->GetBuffer())), AsBytes(Scan(threeA_, start, duration)));
    }
  }
}

TEST_F(ExtraInfoRawDataTest, BeforeParsingEveryWorkerWarns) {
  // The fixture's asset is already parsed, so this needs one of its own on the same file.
  ExtraInfoAsset fresh(path_, kNoNetworkId);
  LogLines log;
  EXPECT_EQ(fresh.CopyGyroRawData(false), nullptr);
  EXPECT_EQ(fresh.CopyExposureRawData(false), nullptr);
  EXPECT_EQ(fresh.CopyThreeARawDataInTimestampRange({0, 0}, false), nullptr);
  EXPECT_EQ(fresh.CopyTimelapseRawData(false), nullptr);
  // The whole list of warnings is compared, so each call must log exactly one, in call order.
  EXPECT_EQ(Only(log.Take(), 'W'), (std::vector<std::string>{"W get gyro raw data, but not parsed yet",
                                                              "W get exposure raw data, but not parsed yet",
                                                              "W get ThreeARawData raw data, but not parsed yet",
                                                              "W get timelapse raw data, but not parsed yet"}));
}

TEST_F(ExtraInfoRawDataTest, ExposureAcceptsOnlyItsTwoBlockTypes) {
  // Type 5 is neither 4 nor 12. EXPECT_DEATH runs the call in a child process and looks for the
  // text in what it writes to stderr, so the fixture's asset survives.
  EXPECT_DEATH(asset_->CopyExposureRawData(RawDataRange{}, 5, false), "FrameTypeExposureSecondary");
}

TEST(ExtraInfoRawData, MissingPiecesGiveNullOrDefaults) {
  const std::string path = TempPath("lapse_only.corv");
  // JSON metadata holds only the keys written (protobuf metadata always
  // carries "frame_rate").
  TrailerSpec spec;
  spec.jsonMetadata = true;
  spec.metadata = {{"serial_number", MetadataValue("X")}};
  // Type 9 is present with an empty payload, while the gyro and exposure blocks are left out
  // altogether. Both cases must give null, and the empty block must also log a read error.
  spec.blocks = {{6, 0, AsBytes(TimelapseRecords(3))}, {9, 0, Bytes()}};
  WriteTrailerFile(path, spec);
  ExtraInfoAsset asset(path, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  LogLines log;
  auto lapse = asset.CopyTimelapseRawData(false);
  ASSERT_NE(lapse, nullptr);
  EXPECT_EQ(lapse->GetFrameRate(), 30.0);
  EXPECT_EQ(asset.CopySecondaryExposureRawData(false), nullptr);
  EXPECT_EQ(asset.CopyGyroRawData(true), nullptr);
  EXPECT_EQ(asset.CopyThreeARawDataInTimestampRange({0, 0}, true), nullptr);
  const auto lines = log.Take();
  const auto warnings = Only(lines, 'W');
  // Searched for rather than compared as a whole list, so other warnings may appear beside it.
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "W no framerate info, assume 30.0"), warnings.end())
      << testing::PrintToString(lines);
  const auto errors = Only(lines, 'E');
  EXPECT_NE(std::find(errors.begin(), errors.end(), "E Read ThreeA FrameData error!"), errors.end());
  std::remove(path.c_str());
}

TEST(ExtraInfoRawData, AVersion2TrailerDecodesItsWholeGyroBlock) {
  const std::string path = TempPath("v2.corv");
  corv_sample::SampleOptions o;
  o.lens_size = 64;
  o.trailer_version = 2;
  std::string error;
  ASSERT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
  ExtraInfoAsset asset(path, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  ASSERT_EQ(asset.GetIOTool()->GetVersion(), 2);
  auto gyro = std::dynamic_pointer_cast<FixedGyroRawData>(asset.CopyGyroRawData(true));
  ASSERT_NE(gyro, nullptr);
  EXPECT_FALSE(gyro->GetBuffer()->IsFileBacked());  // version 2: always decoded into memory
  // At 5 ms a sample, a 0.1 s window would hold 20 samples; the check below expects all 200.
  auto ranged = std::dynamic_pointer_cast<FixedGyroRawData>(asset.CopyGyroRawDataInRange({0.1, 0.1}));
  ASSERT_NE(ranged, nullptr);
  for (auto* g : {gyro.get(), ranged.get()}) {
    const auto samples = All(*g->GetBuffer());
    ASSERT_EQ(samples.size(), 200u);  // the range is ignored
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i].timestamp, 1000 + 5 * int64_t(i));
  }
  LogLines log;
  EXPECT_EQ(asset.CopyExposureRawData(false), nullptr);
  EXPECT_EQ(asset.CopyTimelapseRawData(false), nullptr);
  EXPECT_EQ(asset.CopyThreeARawDataInTimestampRange({0, 0}, false), nullptr);
  // Three refused calls, yet exactly one error line is expected among them.
  EXPECT_EQ(Only(log.Take(), 'E'), std::vector<std::string>{"E ioTools version error! version:2 required version:3"});
  std::remove(path.c_str());
}

// A clip of the synthetic camera: a constant turn about z at 90 degrees a
// second, recorded at 200 Hz from the first frame on.
TEST(ExtraInfoRawData, TheSyntheticCamerasClipCarriesItsTurn) {
  const std::string offset =
      "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
  const std::string dir = TempPath("synthcam");
  const std::string corv = dir + "/shot.corv";
  const std::string cmd = std::string(SYNTHCAM_PROGRAM) + " --offset " + offset + " --out " + dir +
                          " --frames 3 --fps 30 --rotate 0,0,1,90 --corv " + corv + " > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  ExtraInfoAsset asset(corv, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata | MediaInfo));
  EXPECT_EQ(asset.GetOffset(), offset);
  EXPECT_EQ(asset.GetLensType(), 16);
  ASSERT_NE(asset.GetCamera(), nullptr);
  // Compares pointers: the asset must hold the very camera object that the offset resolves to, not
  // an equal copy.
  EXPECT_EQ(asset.GetCamera(), ZedeVazurozaRer::Func::ResolveCorvaCamera(offset));
  // The expected gyro type is looked up from the offset and camera name, so the test follows the
  // camera table instead of fixing a number.
  const int gyroType = ZedeVazurozaRer::Func::ResolveGyroTypeByCameraName(offset, asset.GetCamera()->GetName());
  // Three frames at 30 fps last 0.1 s, which is 20 steps at 200 Hz, plus the sample at the start:
  // 21. Multiplying first matters in integer arithmetic, since 200 / 30 would be cut to 6 and give
  // 19.
  const size_t samples = 3 * 200 / 30 + 1;
  std::vector<Bytes> copies;
  for (bool cache : {false, true}) {
    auto gyro = std::dynamic_pointer_cast<FixedGyroRawData>(asset.CopyGyroRawData(cache));
    ASSERT_NE(gyro, nullptr);
    EXPECT_EQ(gyro->GetGyroType(), gyroType);
    const auto items = All(*gyro->GetBuffer());
    ASSERT_EQ(items.size(), samples);
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].timestamp, 1000 + 5 * static_cast<int64_t>(i));
      // In the sensor's axes (x, y, z) that the camera's gyro type turns
      // into the rig frame as (-z, x, -y): gravity (0, 0, -1) and the turn
      // (0, 0, -pi/2) rad/s of the rig frame.
      EXPECT_DOUBLE_EQ(items[i].values[1], 1.0);         // gravity
      EXPECT_NEAR(items[i].values[4], M_PI / 2, 1e-12);  // the turn, rad/s
    }
    copies.push_back(AsBytes(items));
  }
  EXPECT_EQ(copies[0], copies[1]);
  auto first50ms = std::dynamic_pointer_cast<FixedGyroRawData>(asset.CopyGyroRawDataInRange({0, 0.05}));
  ASSERT_NE(first50ms, nullptr);
  // The end is exclusive: the sample at 1050 ms is left out.
  EXPECT_EQ(first50ms->GetBuffer()->Size(), 10u);  // 1000, 1005, ..., 1045 ms
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Version-2 trailers the test writes: JSON metadata and a protobuf gyro block
// whose kind code decides the gyro type when the camera is unknown.
TEST(ExtraInfoRawData, AVersion2GyroBlockWithoutACameraTakesItsKindsGyroType) {
  const auto records = GyroRecords(50, 1000, 5);
  // Pairs of the kind code written to the block and the gyro type expected back. The numbers are
  // not equal in general: kind 1 gives type 0 and kind 5 gives type 1.
  for (auto [kind, gyroType] : {std::pair{1, 0}, std::pair{2, 2}, std::pair{5, 1}}) {
    SCOPED_TRACE(kind);
    std::string wrapped;
    extra_info::CppPbSerializer pb;
    // The records are wrapped in a protobuf message that also carries the kind, which is why the
    // block below is marked FrameFormatProtobuf instead of 0.
    ASSERT_TRUE(pb.SerializeGyroData(AsBytes(records), 1000, kind, wrapped));
    const std::string path = TempPath("v2_own.corv");
    TrailerSpec spec;
    spec.version = 2;
    spec.jsonMetadata = true;
    // A camera name that resolves to nothing leaves GetCamera null, and only then does the kind
    // decide. Leaving the key out would not do: the next test shows that a missing name selects a
    // real camera.
    spec.metadata = {{"camera_type", MetadataValue("Unknown")}};
    spec.blocks = {{3, extra_info::FrameFormatProtobuf, Bytes(wrapped.begin(), wrapped.end())}};
    WriteTrailerFile(path, spec);
    ExtraInfoAsset asset(path, kNoNetworkId);
    ASSERT_TRUE(asset.Parse(ExtraMetadata));
    ASSERT_EQ(asset.GetIOTool()->GetVersion(), 2);
    EXPECT_EQ(asset.GetCamera(), nullptr);
    auto gyro = std::dynamic_pointer_cast<FixedGyroRawData>(asset.CopyGyroRawData(false));
    ASSERT_NE(gyro, nullptr);
    EXPECT_EQ(gyro->GetGyroType(), gyroType);
    const auto samples = All(*gyro->GetBuffer());
    ASSERT_EQ(samples.size(), records.size());
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i].timestamp, records[i].timestamp);
    std::remove(path.c_str());
  }
}

TEST(ExtraInfoRawData, JsonMetadataWithoutACameraNameIsTheOldestCamera) {
  const std::string path = TempPath("v2_json.corv");
  TrailerSpec spec;
  spec.version = 2;
  spec.jsonMetadata = true;
  // No camera_type key at all, unlike the "Unknown" name of the previous test, which resolves to
  // null.
  spec.metadata = {{"serial_number", MetadataValue("OLD")}};
  WriteTrailerFile(path, spec);
  ExtraInfoAsset asset(path, kNoNetworkId);
  // Set up before Parse, because the check is that parsing does not report the empty name as an
  // error.
  LogLines log;
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  const auto errors = Only(log.Take(), 'E');
  EXPECT_EQ(std::find(errors.begin(), errors.end(), "E Camera Name is empty!"), errors.end());
  // Compared by address, so the default must be the shared kKestrelCamera object itself.
  EXPECT_EQ(asset.GetCamera(), &kKestrelCamera);
  EXPECT_EQ(asset.ReadMetadataString("serial_number", ""), "OLD");
  std::remove(path.c_str());
}

}  // namespace
