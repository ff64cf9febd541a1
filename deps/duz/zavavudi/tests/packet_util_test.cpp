/*
 * Checks packet building, cloning and NAL unit parsing on small hand-written byte arrays, without
 * media files. The Packet helper stamps its packets with pts 40, dts 20 and stream 3, and the
 * clean-up table later looks for these values on the output. Expected results are written out by
 * hand as byte offsets and error codes.
 */
#include "av_toolbox/packet_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::shared_ptr<AVPacket> Packet(const Bytes& b, bool key = true) {
  return cor::NewPacketFromBuf(b.data(), static_cast<int32_t>(b.size()), 40, 20, key, 3);
}

TEST(PacketUtil, NewPacketFromBufCopiesAndZeroesPadding) {
  Bytes src(100, 0xAB);
  for (bool key : {true, false}) {
    auto p = cor::NewPacketFromBuf(src.data(), 100, 7, 5, key, 2);
    EXPECT_EQ(p->size, 100);
    // The packet's size counts the payload only; its buffer holds 100 + 64 bytes, the tail being
    // FFmpeg's input padding, which must read as zero.
    EXPECT_EQ(p->buf->size, 164u);
    EXPECT_EQ(p->pts, 7);
    EXPECT_EQ(p->dts, 5);
    EXPECT_EQ(p->stream_index, 2);
    EXPECT_EQ(p->flags, key ? AV_PKT_FLAG_KEY : 0);
    EXPECT_EQ(Bytes(p->data, p->data + 100), src);
    for (int i = 100; i < 164; ++i) ASSERT_EQ(p->data[i], 0) << i;
  }
}

TEST(PacketUtil, AacAndClone) {
  // Null data wins over the stated size of 10 and gives an empty packet; the single timestamp
  // fills both pts and dts.
  auto a = cor::NewAACPacket(nullptr, 10, 99, 1);
  EXPECT_EQ(a->size, 0);
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(a->pts, 99);
  EXPECT_EQ(a->dts, 99);
  EXPECT_EQ(a->flags, AV_PKT_FLAG_KEY);

  auto p = Packet(Bytes{1, 2, 3, 4});
  auto c = cor::ClonePacket(p);
  EXPECT_EQ(c->data, p->data);  // shared payload
  EXPECT_EQ(c->pts, p->pts);
  EXPECT_EQ(c->stream_index, p->stream_index);
  EXPECT_FALSE(cor::ClonePacket(nullptr));
}

TEST(PacketUtil, NaluTypes) {
  // The type is the low five bits of the header byte: 0x14 gives 20, 0x65 gives 5 (IDR). The
  // prefix 0, 0, 0, 5 is no start code, so it reads as a length.
  const Bytes t0{0, 0, 0, 1, 0x00}, t20{0, 0, 1, 0x14}, idr{0, 0, 0, 5, 0x65};
  EXPECT_EQ(cor::GetNaluType(t0.data()), cor::kNaluOther);
  EXPECT_EQ(cor::GetNaluType(t20.data(), 4), cor::kNaluOther);
  EXPECT_EQ(cor::GetNaluStartCodeType(idr.data()), cor::kNaluLengthPrefixed);
  EXPECT_EQ(cor::GetNaluType(idr.data(), 5), cor::kNaluIdr);
  EXPECT_EQ(cor::GetNaluType(idr.data(), 4), cor::kNaluOther);  // header byte beyond the data
}

struct NaluCase {
  const char* name;
  Bytes in;
  // True when the output must be the input pointer itself, as nothing was cut.
  bool same_handle;
  bool error;
  size_t out_offset;  // where the output starts in the input
};

TEST(PacketUtil, RemoveLeadingSeiAndAudTable) {
  // Offsets add up the dropped units with their prefixes: AUD 4 + 2 and SEI 4 + 3 put the slice at
  // 13. In the overflow row, 0xffffffff + 4 would wrap to 3 in 32 bits and land back inside the
  // data.
  const NaluCase cases[] = {
      {"aud then sps, four-byte codes", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x42, 0x00}, false, false, 6},
      {"sei then three-byte slice is scanned for four-byte codes only",
       {0, 0, 0, 1, 0x06, 0x05, 0x80, 0, 0, 1, 0x65, 0x88}, false, true, 0},
      {"three-byte aud then slice", {0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x41, 0x9a}, false, false, 5},
      {"length-prefixed slice first", {0, 0, 0, 2, 0x65, 0x88, 0, 0, 0, 1, 0x41}, true, false, 0},
      {"length-prefixed aud, sei, slice",
       {0, 0, 0, 2, 0x09, 0x10, 0, 0, 0, 3, 0x06, 1, 2, 0, 0, 0, 2, 0x41, 0x9a}, false, false, 13},
      {"length runs past the end", {0, 0, 0, 0x7f, 0x09, 0x10}, false, true, 0},
      {"length overflowing 32 bits", {0xff, 0xff, 0xff, 0xff, 0x06, 0x10, 0x41}, false, true, 0},
      {"only aud", {0, 0, 0, 1, 0x09, 0x10}, false, true, 0},
      {"start code without header", {0, 0, 0, 1}, false, true, 0},
      {"one byte", {0x09}, false, true, 0},
      {"aud then bare start code", {0, 0, 1, 0x09, 0, 0, 1}, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = Packet(c.in, false);
    std::shared_ptr<AVPacket> out;
    auto err = cor::RemoveNaluPacketUselessData(in, out);
    EXPECT_EQ(err != nullptr, c.error);
    if (c.error) {
      // On failure the output stays null and out_offset is not used.
      EXPECT_FALSE(out);
      EXPECT_EQ(err->code, AVERROR_INVALIDDATA);
      continue;
    }
    ASSERT_TRUE(out);
    EXPECT_EQ(out == in, c.same_handle);
    EXPECT_EQ(Bytes(out->data, out->data + out->size), Bytes(c.in.begin() + c.out_offset, c.in.end()));
    EXPECT_EQ(out->pts, 40);
    EXPECT_EQ(out->dts, 20);
    EXPECT_EQ(out->stream_index, 3);
    EXPECT_EQ(out->flags & AV_PKT_FLAG_KEY, 0);
  }
  std::shared_ptr<AVPacket> out;
  // An empty packet is no error and comes back as the same handle, whereas a single byte is
  // rejected in the table.
  auto empty = cor::NewPacket();
  EXPECT_FALSE(cor::RemoveNaluPacketUselessData(empty, out));
  EXPECT_EQ(out, empty);
}

}  // namespace
