// A file-backed raw-data buffer interrupted from another thread while its read
// blocks on an http source: the read gives up and nothing hangs. Run under
// ThreadSanitizer as well (-DSANITIZE=thread).
#include <gtest/gtest.h>

#include <thread>

#include "Source/RawDataBuffer.h"
#include "Source/tests/range_server.h"
#include "Source/tests/trailer_fixtures.h"

namespace {

using namespace orxrender;
using namespace orxrender_test;

TEST(MemCachedFileBufferInterrupt, AnInterruptEndsAReadThatBlocksOnHttp) {
  // The buffer's records lie beyond the 1 MiB read-ahead window of the
  // first request, so that positioning the source on them is a second
  // request, the one that stalls.
  const auto records = GyroRecords(60000);
  RangeServer server(AsBytes(records));
  const int64_t start = 56 * 50000;
  auto buffer = std::make_shared<MemCachedFileBuffer<RawGyroItem>>(server.Url("/stall.corv"), start,
                                                                   start + 56 * 100);
  ASSERT_FALSE(buffer->failed());
  EXPECT_EQ(buffer->Size(), 100u);
  bool got = true;
  std::thread reader([&] {
    RawGyroItem item;
    got = buffer->Get(item, 0);
  });
  ASSERT_TRUE(server.WaitUntilStalled());  // the read-ahead waits for a body that does not come
  buffer->Interrupt();
  reader.join();
  EXPECT_FALSE(got);
  RawGyroItem item;
  EXPECT_FALSE(buffer->Get(item, 1));
  buffer.reset();  // joins the read-ahead thread
  server.Release();
}

TEST(MemCachedFileBufferInterrupt, ServedRecordsArriveWhole) {
  const auto records = ExposureRecords(5000);
  RangeServer server(AsBytes(records));
  MemCachedFileBuffer<RawExposureItem> buffer(server.Url("/clip.corv"), 16 * 10, 16 * 4000);
  std::vector<RawExposureItem> got;
  EXPECT_TRUE(buffer.Consume(512, [&](const RawExposureItem* items, uint64_t n, bool&) {
    got.insert(got.end(), items, items + n);
  }));
  EXPECT_EQ(AsBytes(got), AsBytes(std::vector<RawExposureItem>(records.begin() + 10, records.begin() + 4000)));
}

}  // namespace
