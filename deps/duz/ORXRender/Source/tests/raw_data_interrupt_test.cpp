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
  // The server sends nothing from the buffer's first record on, so that
  // however the source gets there (reading on from its first request, or a
  // second request from further on), reading the records waits for a body
  // that does not come.
  const auto records = GyroRecords(60000);
  RangeServer server(AsBytes(records));
  const int64_t start = 56 * 50000;
  server.StallFrom(static_cast<size_t>(start));
  auto buffer = std::make_shared<MemCachedFileBuffer<RawGyroItem>>(server.Url("/stall.corv"), start,
                                                                   start + 56 * 100);
  ASSERT_FALSE(buffer->failed());
  EXPECT_EQ(buffer->Size(), 100u);
  bool got = true;
  std::thread reader([&] {
    RawGyroItem item;
    got = buffer->Get(item, 0);
  });
  // The reader is ended and joined whatever the wait gave: a wait that
  // fails is a failure of the test, never an end of the program.
  const bool stalled = server.WaitUntilStalled();
  buffer->Interrupt();
  reader.join();
  EXPECT_TRUE(stalled) << "the read never reached the server's stall";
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
