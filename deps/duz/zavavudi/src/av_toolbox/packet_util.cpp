/*
 * Builds FFmpeg packets behind shared handles and strips leading SEI and AUD units from H.264
 * ones. Payload bytes are copied into a padded buffer, and the handle's deleter frees packet and
 * payload reference together. The NAL helpers first classify how a unit is introduced, by a 3-byte
 * or 4-byte start code or else a length prefix, and from that find its header byte. The stripping
 * walk classifies once and applies the result to the whole packet.
 */
#include "av_toolbox/packet_util.h"

#include <cstring>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/error.h>
}

#include "llog/llog.h"

namespace cor {
namespace {

// Indexed by NaluStartCodeType, so the entries must stay in the order of the enum's values.
constexpr int kHeaderLength[3] = {3, 4, 4};

std::shared_ptr<AVPacket> Wrap(AVPacket* p) {
  return std::shared_ptr<AVPacket>(p, [](AVPacket* q) { av_packet_free(&q); });
}

// Gives the packet an owned, zero-padded copy of the bytes.
void FillPayload(AVPacket* pkt, const uint8_t* src, int32_t length) {
  CHECK_OP(length, 0, >=);
  // The padding is allocated but left out of pkt->size, because FFmpeg's bit readers may run past
  // the end of the data.
  AVBufferRef* buf = av_buffer_alloc(static_cast<size_t>(length) + kPacketPaddingSize);
  CHECK(buf != nullptr);
  if (length > 0) std::memcpy(buf->data, src, length);
  std::memset(buf->data + length, 0, kPacketPaddingSize);
  pkt->buf = buf;
  pkt->data = buf->data;
  pkt->size = length;
}

NaluType ToNaluType(uint8_t header) {
  // The low five bits hold the H.264 unit type: 0x65 & 0x1f = 5. Types 0 and 13 to 31 become
  // kNaluOther.
  const int t = header & 0x1f;
  return (t >= 1 && t <= 12) ? static_cast<NaluType>(t) : kNaluOther;
}

}  // namespace

std::shared_ptr<AVPacket> NewPacket() {
  // av_packet_alloc gives the defaults of av_init_packet: no pts/dts, pos -1.
  AVPacket* packet = av_packet_alloc();
  CHECK(packet != nullptr) << "malloc AVPacket return nullptr";
  return Wrap(packet);
}

std::shared_ptr<AVPacket> NewPacketFromBuf(const uint8_t* src, int32_t length, int64_t pts,
                                           int64_t dts, bool key_frame, int32_t stream_index) {
  AVPacket* pkt = av_packet_alloc();
  CHECK(pkt != nullptr);
  auto handle = Wrap(pkt);
  FillPayload(pkt, src, length);
  pkt->pts = pts;
  pkt->dts = dts;
  pkt->flags = key_frame ? AV_PKT_FLAG_KEY : 0;
  pkt->stream_index = stream_index;
  return handle;
}

std::shared_ptr<AVPacket> NewAACPacket(const uint8_t* src, int32_t length, int64_t pts,
                                       int32_t stream_index) {
  AVPacket* pkt = av_packet_alloc();
  CHECK(pkt != nullptr);
  auto handle = Wrap(pkt);
  // A null source or a length of 0 or less skips the copy and leaves a packet with timestamps but
  // no payload.
  if (src != nullptr && length > 0) FillPayload(pkt, src, length);
  pkt->pts = pts;
  pkt->dts = pts;
  pkt->flags = AV_PKT_FLAG_KEY;
  pkt->stream_index = stream_index;
  return handle;
}

std::shared_ptr<AVPacket> ClonePacket(const std::shared_ptr<AVPacket>& packet) {
  if (!packet) return nullptr;
  auto clone = NewPacket();
  // A reference-counted payload is shared, not copied, so bytes written through the clone would
  // show in the original.
  if (av_packet_ref(clone.get(), packet.get()) < 0) return nullptr;
  return clone;
}

int NaluHeaderLength(NaluStartCodeType type) { return kHeaderLength[type]; }

NaluStartCodeType GetNaluStartCodeType(const uint8_t* data) {
  return GetNaluStartCodeType(data, 4);
}

NaluStartCodeType GetNaluStartCodeType(const uint8_t* data, int size) {
  if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return kNaluStartCode3;
  if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1)
    return kNaluStartCode4;
  return kNaluLengthPrefixed;
}

// Takes no size, so the caller must guarantee 5 readable bytes: up to 4 of prefix and the header
// byte after them.
NaluType GetNaluType(const uint8_t* data) {
  return ToNaluType(data[kHeaderLength[GetNaluStartCodeType(data)]]);
}

NaluType GetNaluType(const uint8_t* data, int size) {
  const int h = kHeaderLength[GetNaluStartCodeType(data, size)];
  if (h >= size) return kNaluOther;
  return ToNaluType(data[h]);
}

// Removal stops at the first unit of another type, so later SEI units stay. With nothing to
// remove, out shares the packet of in; otherwise it gets a new one. A null return means success,
// and on an error out keeps its old value.
std::shared_ptr<Error> RemoveNaluPacketUselessData(const std::shared_ptr<AVPacket>& in,
                                                   std::shared_ptr<AVPacket>& out) {
  if (!in || in->size <= 0 || !in->data) {
    out = in;
    return nullptr;
  }
  const uint8_t* data = in->data;
  const int64_t size = in->size;
  const NaluStartCodeType kind = GetNaluStartCodeType(data, in->size);
  const int h = kHeaderLength[kind];
  const int code_len = kind == kNaluStartCode3 ? 3 : 4;
  static constexpr uint8_t kCode[4] = {0, 0, 0, 1};
  const uint8_t* code = kind == kNaluStartCode3 ? kCode + 1 : kCode;

  int64_t offset = 0;
  while (offset < size) {
    if (offset + h >= size) {  // a unit without its header byte: nothing valid follows
      offset = size;
      break;
    }
    const NaluType type = ToNaluType(data[offset + h]);
    if (type != kNaluSei && type != kNaluAud) break;
    if (kind == kNaluLengthPrefixed) {
      // The length is big-endian: bytes 00 00 00 02 give 2, so offset moves by 4 + 2 = 6. A huge
      // length cannot wrap the 64-bit offset; it lands past size and ends the loop.
      const uint32_t len = (uint32_t{data[offset]} << 24) | (uint32_t{data[offset + 1]} << 16) |
                           (uint32_t{data[offset + 2]} << 8) | uint32_t{data[offset + 3]};
      offset += 4 + static_cast<int64_t>(len);
    } else {
      int64_t next = size;
      for (int64_t pos = offset + h; pos + code_len <= size; ++pos) {
        if (std::memcmp(data + pos, code, code_len) == 0) {
          next = pos;
          break;
        }
      }
      offset = next;
    }
  }
  if (offset == 0) {
    out = in;
    return nullptr;
  }
  // A packet made up of nothing but SEI and AUD units ends here too.
  if (offset >= size) {
    LLOG(ERROR) << "in_pkt data not valid nalu";
    return MakeAVError(AVERROR_INVALIDDATA, "in_pkt data not valid nalu");
  }
  out = NewPacketFromBuf(data + offset, static_cast<int32_t>(size - offset), in->pts, in->dts,
                         (in->flags & AV_PKT_FLAG_KEY) != 0, in->stream_index);
  return nullptr;
}

}  // namespace cor
