// The raw-data objects keep what they were built with and hand their buffer out.
#include <gtest/gtest.h>

#include <memory>

#include "Stabilization/RawData.h"

namespace {

using namespace orxrender;

TEST(RawDataObjects, KeepTheirConstructionValuesAndBuffer) {
  auto gyroBuffer = std::make_shared<MemoryBuffer<RawGyroItem>>(std::vector<RawGyroItem>(3));
  FixedGyroRawData gyro(17, 1234, gyroBuffer);
  EXPECT_EQ(gyro.GetGyroType(), 17);
  EXPECT_EQ(gyro.GetFirstFrameTimestamp(), 1234);
  // Pointer equality: the object hands out the very buffer it was given, not a copy with equal
  // records.
  EXPECT_EQ(gyro.GetBuffer(), gyroBuffer);
  EXPECT_FALSE(gyro.IsFileBacked());
  FixedGyroRawData empty(0, 0, nullptr);
  // Without a buffer the question still has an answer, so callers need no null check before
  // IsFileBacked.
  EXPECT_FALSE(empty.IsFileBacked());

  auto exposureBuffer = std::make_shared<MemoryBuffer<RawExposureItem>>(std::vector<RawExposureItem>(2));
  FixedExposureRawData exposure(-7, exposureBuffer);
  EXPECT_EQ(exposure.GetTimestampOffset(), -7);
  EXPECT_EQ(exposure.GetBuffer()->Size(), 2u);

  auto threeABuffer = std::make_shared<MemoryBuffer<RawThreeAItem>>(std::vector<RawThreeAItem>(1));
  FixedThreeARawData threeA(99, threeABuffer);
  EXPECT_EQ(threeA.GetTimestampOffset(), 99);
  EXPECT_EQ(threeA.GetBuffer(), threeABuffer);

  auto lapseBuffer = std::make_shared<MemoryBuffer<RawTimelapseItem>>(std::vector<RawTimelapseItem>(4));
  FixedTimelapseRawData lapse(25.0, lapseBuffer);
  EXPECT_EQ(lapse.GetFrameRate(), 25.0);
  // The value -1 marks a first timestamp that has not been set; it comes from neither the
  // constructor arguments nor the buffer.
  EXPECT_EQ(lapse.GetFirstTimestamp(), -1);
  lapse.SetFirstTimestamp(5000);
  EXPECT_EQ(lapse.GetFirstTimestamp(), 5000);
  EXPECT_EQ(lapse.GetBuffer()->Size(), 4u);

  // The video asset reaches the fixed form through the abstract one.
  std::shared_ptr<GyroRawData> abstract = std::make_shared<FixedGyroRawData>(1, 2, gyroBuffer);
  // The cast succeeds only while the object is the fixed type or derives from it; a separate
  // wrapper handed out instead would give null.
  EXPECT_NE(std::dynamic_pointer_cast<FixedGyroRawData>(abstract), nullptr);
}

}  // namespace
