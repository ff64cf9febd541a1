// The two raw-data buffers against the records the test wrote: in memory and
// read from a file between other bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Source/RawDataBuffer.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/trailer_fixtures.h"

namespace {

using namespace orxrender;
using namespace orxrender_test;

// Declared without a body, so a type added to RecordTypes also needs a specialisation here, or the
// build fails. The specialisations find T from their return type.
template <typename T>
std::vector<T> Records(size_t n);
template <>
std::vector<RawGyroItem> Records(size_t n) { return GyroRecords(n); }
template <>
std::vector<RawExposureItem> Records(size_t n) { return ExposureRecords(n); }
template <>
std::vector<RawThreeAItem> Records(size_t n) { return ThreeARecords(n); }
template <>
std::vector<RawTimelapseItem> Records(size_t n) { return TimelapseRecords(n); }

// Compares raw bytes, padding included, since the buffers must hand back records exactly as
// stored.
template <typename T>
bool Same(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

// Bytes ahead of the block, so that a read which ignores the start offset returns filler instead
// of the first record.
constexpr size_t kPrefix = 100;
constexpr size_t kSuffix = 64;  // bytes behind the block that no read may return

template <typename T>
class RawDataBufferTest : public testing::Test {
 protected:
  // Lays the file out as 100 filler bytes, the records, then 64 bytes of another filler. The
  // differing values tell which side a stray read came from.
  void SetUp() override {
    // 23 is no multiple of 7, so the chunk size 7 used below ends with a short chunk: 7, 7, 7, 2.
    records_ = Records<T>(23);
    path_ = TempPath(std::string("buffer_") + std::to_string(sizeof(T)) + ".bin");
    Bytes file(kPrefix, 0xA5);
    const Bytes body = AsBytes(records_);
    file.insert(file.end(), body.begin(), body.end());
    file.insert(file.end(), kSuffix, 0x3C);
    WriteBytes(path_, file);
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // Both variants over the same records, memory first.
  std::vector<std::unique_ptr<RawDataBuffer<T>>> Buffers(const std::vector<T>& records) {
    std::vector<std::unique_ptr<RawDataBuffer<T>>> out;
    out.push_back(std::make_unique<MemoryBuffer<T>>(records));
    const int64_t start = kPrefix;
    // The end offset is exclusive. For 23 exposure records of 16 bytes the block runs from 100 up
    // to 468.
    out.push_back(std::make_unique<MemCachedFileBuffer<T>>(
        path_, start, start + static_cast<int64_t>(records.size() * sizeof(T))));
    return out;
  }

  std::vector<T> records_;
  std::string path_;
};

using RecordTypes = testing::Types<RawGyroItem, RawExposureItem, RawThreeAItem, RawTimelapseItem>;
TYPED_TEST_SUITE(RawDataBufferTest, RecordTypes);

TYPED_TEST(RawDataBufferTest, ChunkedPassesDeliverTheWrittenRecordsByteForByte) {
  using T = TypeParam;
  const std::vector<T>& records = this->records_;
  const uint64_t n = records.size();
  // 0 asks for everything in one chunk, and n + 5 is larger than the buffer and must behave the
  // same way.
  for (uint64_t chunk : {uint64_t{0}, uint64_t{1}, uint64_t{7}, n + 5}) {
    for (bool stop : {false, true}) {
      for (bool clear : {false, true}) {
        // Buffers are built anew for each combination, because a clearing pass leaves them empty.
        for (auto& buffer : this->Buffers(records)) {
          SCOPED_TRACE(testing::Message() << "chunk " << chunk << " stop " << stop << " clear " << clear
                                          << " file " << buffer->IsFileBacked());
          std::vector<T> got;
          std::vector<uint64_t> sizes;
          // A pass that the callback stops still returns true; false is left for failed reads.
          const bool ok = buffer->ConsumeClear(
              chunk,
              [&](const T* items, uint64_t count, bool& s) {
                got.insert(got.end(), items, items + count);
                sizes.push_back(count);
                s = stop;
              },
              clear);
          EXPECT_TRUE(ok);
          const uint64_t whole = chunk == 0 || chunk > n ? n : chunk;
          // Stopping takes effect after the chunk in hand: with chunk 7 a stopped pass delivers 7
          // records, a full one 23.
          const uint64_t expected = stop ? whole : n;
          ASSERT_EQ(got.size(), expected);
          EXPECT_EQ(AsBytes(got), AsBytes(std::vector<T>(records.begin(), records.begin() + expected)));
          // Every chunk but the last must have full size. Writing i + 1 on the left avoids the
          // wrap of sizes.size() - 1 when nothing was delivered.
          for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], whole);
          EXPECT_EQ(buffer->Tell(), 0u);
          // Clearing drops the undelivered records too: stopped after 7 of 23, the buffer still
          // ends with size 0.
          if (clear) {
            EXPECT_EQ(buffer->Size(), 0u);
            T item;
            EXPECT_FALSE(buffer->Get(item, 0));
          } else {
            EXPECT_EQ(buffer->Size(), n);
            T item;
            ASSERT_TRUE(buffer->Get(item, 0));  // the first record again
            EXPECT_TRUE(Same(item, records[0]));
          }
        }
      }
    }
  }
}

TYPED_TEST(RawDataBufferTest, ConsumeClearsAndAnEmptyBufferCallsNothing) {
  using T = TypeParam;
  for (auto& buffer : this->Buffers(this->records_)) {
    uint64_t delivered = 0;
    // Consume takes no clear flag and empties the buffer after the pass.
    EXPECT_TRUE(buffer->Consume(4, [&](const T*, uint64_t count, bool&) { delivered += count; }));
    EXPECT_EQ(delivered, this->records_.size());
    EXPECT_EQ(buffer->Size(), 0u);
    EXPECT_EQ(buffer->Tell(), 0u);
  }
  // The file variant gets equal start and end offsets here, although the file still holds 23
  // records from that point on. An empty pass counts as success and makes no call.
  for (auto& buffer : this->Buffers({})) {
    int calls = 0;
    EXPECT_TRUE(buffer->ConsumeClear(0, [&](const T*, uint64_t, bool&) { ++calls; }, true));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(buffer->Size(), 0u);
  }
}

TYPED_TEST(RawDataBufferTest, ReadsStopAtTheEndOfTheBlock) {
  using T = TypeParam;
  const std::vector<T>& records = this->records_;
  const uint64_t n = records.size();
  for (auto& buffer : this->Buffers(records)) {
    SCOPED_TRACE(buffer->IsFileBacked() ? "file" : "memory");
    T item;
    // The indices cover a step to the next record, a jump back and a jump ahead, so a file read
    // has to reposition itself.
    for (uint64_t i : {uint64_t{5}, uint64_t{6}, uint64_t{0}, n - 1}) {
      ASSERT_TRUE(buffer->Get(item, i)) << i;
      EXPECT_TRUE(Same(item, records[i])) << i;
    }
    std::vector<T> range;
    ASSERT_TRUE(buffer->GetRange(0, n, range));
    EXPECT_EQ(AsBytes(range), AsBytes(records));
    // After a whole pass the next record would be the bytes behind the block.
    EXPECT_FALSE(buffer->Get(item, n));
    EXPECT_FALSE(buffer->Seek(n));
    // 21 + 3 passes the end at 23, and the range is refused as a whole instead of being cut to two
    // records.
    EXPECT_FALSE(buffer->GetRange(n - 2, 3, range));
    // The same vector is used again and must end with exactly 4 records, so GetRange replaces old
    // contents and does not append.
    ASSERT_TRUE(buffer->GetRange(3, 4, range));
    EXPECT_EQ(AsBytes(range), AsBytes(std::vector<T>(records.begin() + 3, records.begin() + 7)));
    ASSERT_TRUE(buffer->Seek(2));
    EXPECT_EQ(buffer->Tell(), 2u);
  }
}

TEST(MemCachedFileBuffer, AnUnopenableSourceLogsAndFailsEveryRead) {
  // The capture has to exist before the buffer, since the constructor already opens the source and
  // logs.
  LogLines log;
  MemCachedFileBuffer<RawExposureItem> buffer(TempPath("missing.bin"), 1000, 1000 + 16 * 4);
  const auto lines = Only(log.Take(), 'E');
  EXPECT_NE(std::find(lines.begin(), lines.end(), "E failed seek to: 1000"), lines.end());
  EXPECT_TRUE(buffer.failed());
  // Size comes from the offsets alone, 64 / 16 = 4, so it says nothing about whether the records
  // can be read.
  EXPECT_EQ(buffer.Size(), 4u);
  RawExposureItem item;
  EXPECT_FALSE(buffer.Get(item, 0));
  std::vector<RawExposureItem> range;
  EXPECT_FALSE(buffer.GetRange(0, 1, range));
  // Unlike a pass over an empty buffer, one over an unreadable source reports false.
  EXPECT_FALSE(buffer.ConsumeClear(0, [](const RawExposureItem*, uint64_t, bool&) {}, false));
}

TEST(MemCachedFileBuffer, StartBeyondTheEndOfTheFileReadsNothing) {
  const std::string path = TempPath("short.bin");
  WriteBytes(path, Bytes(64, 1));
  // The file exists but has 64 bytes, far short of offset 1000. The buffer still reports 4
  // records, and the shortage shows when one is read.
  MemCachedFileBuffer<RawExposureItem> buffer(path, 1000, 1000 + 16 * 4);
  EXPECT_EQ(buffer.Size(), 4u);
  RawExposureItem item;
  EXPECT_FALSE(buffer.Get(item, 0));
  EXPECT_FALSE(buffer.Get(item, 3));
  std::remove(path.c_str());
}

}  // namespace
