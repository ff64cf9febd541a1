/*
 * Checks a ring buffer on its own, then the buffered source that puts such a ring in front of a
 * slower inner source. The inner source is an in-memory fake whose bytes follow from their
 * offsets, so bytes read through the buffer can be checked against the position they should come
 * from. The fake also counts seeks, which shows whether a seek was served from the ring or passed
 * on. Further cases cover fill reports, interruption, released buffers and inner sources that
 * refuse to seek or to tell their size.
 */
#include "av_toolbox/buffered_io_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace {

// ---- CircleBuffer ----------------------------------------------------------

struct RingStep {
  const char* op;  // "w" write n, "r" read n, "b" read back n, "c" clear
  int n;
  int result;  // bytes moved (for w/r)
  // State expected after the step. One slot of the ring stays empty, so free is 9 minus readable
  // here, and writable is free minus the reserve of 3, but not below 0.
  int readable, free, writable, back;
  bool filled;
};

TEST(CircleBuffer, CaseTable) {
  // Ring of 10 bytes with a back-read reserve of 3.
  const RingStep steps[] = {
      {"w", 4, 4, 4, 5, 2, 0, false},
      {"w", 9, 2, 6, 3, 0, 0, false},   // writable = free - reserve
      {"r", 5, 5, 1, 8, 5, 5, false},
      {"w", 9, 5, 6, 3, 0, 3, true},    // wraps: 4 to the end, 1 at the start
      {"b", 3, 0, 9, 0, 0, 0, true},
      {"r", 9, 9, 0, 9, 6, 9, true},
      {"w", 6, 6, 6, 3, 0, 3, true},
      {"r", 100, 6, 0, 9, 6, 9, true},
      {"c", 0, 0, 0, 9, 6, 0, false},
  };
  // One ring goes through all steps, so each row depends on the rows before it and can't be moved
  // or dropped alone.
  cor::CircleBuffer ring(10, 3);
  uint8_t counter = 0;
  std::vector<uint8_t> out(100);
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.op << " " << s.n);
    const std::string op = s.op;
    if (op == "w") {
      std::vector<uint8_t> in(s.n);
      for (auto& b : in) b = counter++;
      const int moved = ring.Write(in.data(), s.n);
      EXPECT_EQ(moved, s.result);
      // Takes back the numbers of the bytes that did not fit, so the next write carries on the
      // sequence. In the second step 9 bytes are offered and 2 taken, and the counter goes from 4
      // to 13 and back to 6.
      counter = static_cast<uint8_t>(counter - (s.n - moved));
    } else if (op == "r") {
      EXPECT_EQ(ring.Read(out.data(), s.n), s.result);
    } else if (op == "b") {
      ring.ReadPosBack(s.n);
    } else {
      ring.Clear();
    }
    EXPECT_EQ(ring.ReadableBytes(), s.readable);
    EXPECT_EQ(ring.FreeBytes(), s.free);
    EXPECT_EQ(ring.WritableBytes(), s.writable);
    EXPECT_EQ(ring.BackReadableBytes(), s.back);
    EXPECT_EQ(ring.filled(), s.filled);
  }
}

TEST(CircleBuffer, ReadAfterWrapKeepsOrderAndBackReadRepeatsBytes) {
  // With 8 slots, one kept empty and 2 reserved, exactly 5 bytes can be written at a time. The
  // second write starts at slot 5 and puts 3 bytes at the end and 2 at the start.
  cor::CircleBuffer ring(8, 2);
  std::vector<uint8_t> in(5), out(5);
  std::iota(in.begin(), in.end(), 1);
  ring.Write(in.data(), 5);
  ring.Read(out.data(), 5);
  std::iota(in.begin(), in.end(), 11);
  ASSERT_EQ(ring.Write(in.data(), 5), 5);  // wraps
  ASSERT_EQ(ring.Read(out.data(), 5), 5);
  EXPECT_EQ(out, in);
  ring.ReadPosBack(2);
  ASSERT_EQ(ring.Read(out.data(), 2), 2);
  EXPECT_EQ(out[0], 14);
  EXPECT_EQ(out[1], 15);
}

// The reserve must be smaller than the ring, and the read position can't go back over bytes that
// were never read.
TEST(CircleBufferDeathTest, InvariantsStop) {
  EXPECT_DEATH(cor::CircleBuffer(10, 10), "CHECK_OP\\(read_back_size_, size_, <\\) failed");
  EXPECT_DEATH(
      {
        cor::CircleBuffer ring(10, 2);
        ring.ReadPosBack(1);
      },
      "CHECK_OP\\(size, BackReadableBytes\\(\\), <=\\) failed");
}

// ---- BufferedIOSource ------------------------------------------------------

// In-memory inner source that counts its calls; optionally blocks every read
// until interrupted.
class MemorySource : public cor::IOSource {
 public:
  explicit MemorySource(size_t n, bool block = false) : data_(n), block_(block) {
    // The pattern repeats only after 256 bytes, because 7 and 256 share no factor, so a read that
    // is off by less than that shows up as wrong bytes.
    for (size_t i = 0; i < n; ++i) data_[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  bool IsSeekable() override { return true; }
  bool IsWritable() override { return false; }
  int Read(uint8_t* buf, int size) override {
    if (block_) {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate also covers an Interrupt that came before the wait, in which case the read
      // returns at once.
      cond_.wait(lock, [&] { return interrupted_.load(); });
      return AVERROR_EXIT;
    }
    reads++;
    if (pos_ >= static_cast<int64_t>(data_.size())) return AVERROR_EOF;
    const int n = static_cast<int>(std::min<int64_t>(size, data_.size() - pos_));
    std::copy(data_.begin() + pos_, data_.begin() + pos_ + n, buf);
    pos_ += n;
    return n;
  }
  int Write(const uint8_t*, int) override { return AVERROR(EINVAL); }
  int64_t Seek(int64_t offset, int whence) override {
    whence &= ~AVSEEK_FORCE;
    // Size queries return before the counter, so tests can compare seeks and see real moves only.
    // Other whence values are not told apart: the offset is taken as absolute.
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(data_.size());
    seeks++;
    pos_ = offset;
    return offset;
  }
  void Interrupt() override {
    // Setting the flag under the mutex keeps it from slipping in between the reader's check and
    // its wait, where the wake-up would be lost.
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
    cond_.notify_all();
  }
  uint8_t at(int64_t i) const { return data_[i]; }

  std::atomic<int> reads{0};
  std::atomic<int> seeks{0};

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
  bool block_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::atomic<bool> interrupted_{false};
};

struct Events {
  std::mutex mutex;
  std::vector<std::pair<int, int>> list;
  cor::BufferIOListener Listener() {
    // The callback holds a pointer to this object, so the object must outlive the source it is
    // given to. The lock lets reports arrive on another thread than the one that calls Has.
    return [this](cor::BufferIOCBType type, int value, cor::any data) {
      EXPECT_EQ(cor::any_cast<int>(data), 0);
      std::lock_guard<std::mutex> lock(mutex);
      list.emplace_back(type, value);
    };
  }
  bool Has(int type, int value) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(list.begin(), list.end(), std::make_pair(type, value)) != list.end();
  }
};

// Reads until `n` bytes arrived (partial reads) and checks them against the source.
void ReadExactly(cor::BufferedIOSource& src, MemorySource& mem, int64_t from, int n) {
  std::vector<uint8_t> buf(n);
  int got = 0;
  while (got < n) {
    const int r = src.Read(buf.data() + got, n - got);
    // Also ends the loop on an error or an early end, where r is zero or negative. A failed
    // assertion leaves only this helper, not the test that called it.
    ASSERT_GT(r, 0);
    got += r;
  }
  for (int i = 0; i < n; ++i) ASSERT_EQ(buf[i], mem.at(from + i)) << "offset " << from + i;
}

TEST(BufferedIOSource, RingBoundAndBackSeekWithoutInnerIO) {
  auto mem = std::make_shared<MemorySource>(1000);
  cor::BufferedIOSource src(mem, 100, 20, nullptr, true);
  ASSERT_TRUE(src.IsSeekable());
  ReadExactly(src, *mem, 0, 50);
  const int seeks_before = mem->seeks;
  // Going from 50 back to 30 uses the whole reserve of 20 bytes, so the ring must still hold them
  // and the inner seek count must not change.
  EXPECT_EQ(src.Seek(30, SEEK_SET), 30);
  EXPECT_EQ(mem->seeks, seeks_before);
  ReadExactly(src, *mem, 30, 60);
  // The read-ahead never holds more than 100 - 20 - 1 unread bytes.
  std::vector<uint8_t> big(500);
  int64_t pos = 90;
  // Five reads of at most 79 bytes end at 485 or earlier, well inside the 1000-byte input, so the
  // end of the data can't affect the bound.
  for (int i = 0; i < 5; ++i) {
    const int r = src.Read(big.data(), 500);
    EXPECT_GT(r, 0);
    EXPECT_LE(r, 79);
    pos += r;
  }
  EXPECT_EQ(src.Seek(-10, SEEK_CUR), pos - 10);
  EXPECT_EQ(mem->seeks, seeks_before);
  ReadExactly(src, *mem, pos - 10, 10);
  EXPECT_EQ(src.Seek(0, AVSEEK_SIZE | AVSEEK_FORCE), 1000);
}

TEST(BufferedIOSource, SeekOutsideTheRingAsksTheInnerSource) {
  auto mem = std::make_shared<MemorySource>(1000);
  cor::BufferedIOSource src(mem, 100, 20, nullptr, true);
  ReadExactly(src, *mem, 0, 10);
  // Offset 700 is far beyond what a ring of 100 bytes can hold after reading 10, so the inner
  // source has to move.
  EXPECT_EQ(src.Seek(700, SEEK_SET), 700);
  EXPECT_GE(mem->seeks, 1);
  ReadExactly(src, *mem, 700, 50);
  EXPECT_EQ(src.Seek(-100, SEEK_END), 900);
  ReadExactly(src, *mem, 900, 100);
  std::vector<uint8_t> buf(10);
  EXPECT_EQ(src.Read(buf.data(), 10), AVERROR_EOF);
}

TEST(BufferedIOSource, SeekToTheSizeEndsWithoutInnerSeek) {
  auto mem = std::make_shared<MemorySource>(5000);
  cor::BufferedIOSource src(mem, 1000, 0, nullptr, true);
  ReadExactly(src, *mem, 0, 10);
  const int before = mem->seeks;
  // Position 5000 lies outside the 1000-byte ring, yet no data follows it, so the seek succeeds
  // without moving the inner source and the next read reports the end.
  EXPECT_EQ(src.Seek(5000, SEEK_SET), 5000);
  EXPECT_EQ(mem->seeks, before);
  uint8_t b;
  EXPECT_EQ(src.Read(&b, 1), AVERROR_EOF);
}

TEST(BufferedIOSource, FillReportsAndEnd) {
  // Both percentages equal the input's share of 750 bytes, three quarters of the ring: 600 / 750
  // is 80 and 900 / 750 is 120. A report can therefore pass 100.
  for (auto [size, percent] : {std::pair{600, 80}, std::pair{900, 120}}) {
    auto mem = std::make_shared<MemorySource>(size);
    Events events;
    cor::BufferedIOSource src(mem, 1000, 0, events.Listener(), true);
    // The whole input fits: the consumer's first read returns the bytes, the
    // next ones what is left, then the end.
    ReadExactly(src, *mem, 0, size);
    uint8_t b;
    EXPECT_EQ(src.Read(&b, 1), AVERROR_EOF);
    EXPECT_TRUE(events.Has(cor::kBufferIOProgress, percent)) << size;
    EXPECT_TRUE(events.Has(cor::kBufferIOEnd, -1));
  }
}

TEST(BufferedIOSource, WholeReadModeFillsRequestsUntilTheEnd) {
  auto mem = std::make_shared<MemorySource>(3000);
  // Each request of 1000 bytes is larger than the 512-byte ring, so one read has to be served from
  // several fills.
  cor::BufferedIOSource src(mem, 512, 64, nullptr, false);
  std::vector<uint8_t> buf(1000);
  EXPECT_EQ(src.Read(buf.data(), 1000), 1000);
  EXPECT_EQ(src.Read(buf.data(), 1000), 1000);
  EXPECT_EQ(src.Read(buf.data(), 1000), 1000);
  EXPECT_EQ(src.Read(buf.data(), 1000), AVERROR_EOF);
  EXPECT_FALSE(src.IsWritable());
  EXPECT_EQ(src.Write(buf.data(), 1), AVERROR(EINVAL));
}

TEST(BufferedIOSource, InterruptEndsABlockedRead) {
  auto mem = std::make_shared<MemorySource>(100, /*block=*/true);
  cor::BufferedIOSource src(mem, 100, 0, nullptr, true);
  int result = 0;
  std::thread reader([&] {
    uint8_t b;
    result = src.Read(&b, 1);
  });
  // May run before or after the reader thread reaches its read; both orders must end it. The
  // interruption lasts, as the later Seek and IsSeekable calls show.
  src.Interrupt();
  reader.join();
  EXPECT_EQ(result, AVERROR_EXIT);
  EXPECT_EQ(src.Seek(0, SEEK_SET), AVERROR_EXIT);
  EXPECT_FALSE(src.IsSeekable());
}

TEST(BufferedIOSource, ReleaseBufferNeedsASeek) {
  auto mem = std::make_shared<MemorySource>(1000);
  cor::BufferedIOSource src(mem, 200, 0, nullptr, true);
  ReadExactly(src, *mem, 0, 100);
  src.ReleaseBuffer(0);
  uint8_t b;
  testing::internal::CaptureStderr();
  EXPECT_EQ(src.Read(&b, 1), AVERROR_EXIT);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Seek is required after buffer is destroyed"),
            std::string::npos);
  // A seek by zero moves nothing but makes the source readable again, and its result shows that
  // position 100 outlived the buffer.
  EXPECT_EQ(src.Seek(0, SEEK_CUR), 100);
  ReadExactly(src, *mem, 100, 300);
}

// An inner source whose size is unknown or whose seeks to one offset fail.
class AwkwardSource : public MemorySource {
 public:
  AwkwardSource(size_t n, bool size_known, int64_t failing_offset)
      : MemorySource(n), size_known_(size_known), failing_offset_(failing_offset) {}
  int64_t Seek(int64_t offset, int whence) override {
    // Tested before the failing offset, so an unknown size answers -1 whatever offset comes with
    // the query.
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE && !size_known_) return -1;
    if (offset == failing_offset_) return AVERROR(EIO);
    return MemorySource::Seek(offset, whence);
  }

 private:
  bool size_known_;
  int64_t failing_offset_;
};

TEST(BufferedIOSource, SeekFromTheEndOfAnUnknownSizeIsInvalid) {
  auto mem = std::make_shared<AwkwardSource>(1000, false, -1);
  cor::BufferedIOSource src(mem, 100, 0, nullptr, true);
  // An offset from the end can't be resolved without the size. The refused seek leaves the source
  // usable, so reading still starts at 0.
  EXPECT_EQ(src.Seek(-10, SEEK_END), AVERROR(EINVAL));
  EXPECT_EQ(AVERROR(EINVAL), -22);
  ReadExactly(src, *mem, 0, 10);
}

TEST(BufferedIOSource, AFailedSeekGivesNoBytesAndDoesNotSpoilTheNextSeek) {
  auto mem = std::make_shared<AwkwardSource>(1000, true, 500);
  cor::BufferedIOSource src(mem, 100, 0, nullptr, false);
  ReadExactly(src, *mem, 0, 10);
  // The error is returned by the seek and again by the read after it; a later seek that succeeds
  // clears it.
  EXPECT_EQ(src.Seek(500, SEEK_SET), AVERROR(EIO));
  uint8_t b = 0;
  EXPECT_EQ(src.Read(&b, 1), AVERROR(EIO));  // not a byte from wherever the inner source stood
  EXPECT_EQ(src.Seek(700, SEEK_SET), 700);
  ReadExactly(src, *mem, 700, 200);
}

}  // namespace
