// The factory of AVPacket handles (std::shared_ptr with av_packet_free as
// deleter) and the H.264 NAL unit inspection that drops leading SEI and
// access-unit-delimiter units.
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "av_toolbox/error.h"

namespace cor {

// Bytes reserved after every payload for readers that look past its end
// (FFmpeg's input padding); always zeroed here.
inline constexpr int kPacketPaddingSize = AV_INPUT_BUFFER_PADDING_SIZE;

// Start-code kind of NAL data: 00 00 01, 00 00 00 01, or length-prefixed.
enum NaluStartCodeType : int32_t {
  kNaluStartCode3 = 0,
  kNaluStartCode4 = 1,
  kNaluLengthPrefixed = 2,
};

// H.264 nal_unit_type: 1..12 keep their number, every other value is kNaluOther.
enum NaluType : int32_t {
  kNaluSlice = 1,
  kNaluIdr = 5,
  kNaluSei = 6,
  kNaluSps = 7,
  kNaluPps = 8,
  kNaluAud = 9,
  kNaluOther = 13,
};

std::shared_ptr<AVPacket> NewPacket();
std::shared_ptr<AVPacket> NewPacketFromBuf(const uint8_t* src, int32_t length, int64_t pts,
                                           int64_t dts, bool key_frame, int32_t stream_index);
std::shared_ptr<AVPacket> NewAACPacket(const uint8_t* src, int32_t length, int64_t pts,
                                       int32_t stream_index);
// Shares the payload (or copies it when it is not reference-counted); empty in, empty out.
std::shared_ptr<AVPacket> ClonePacket(const std::shared_ptr<AVPacket>& packet);

// Header length (3, 4, 4) of each start-code kind.
int NaluHeaderLength(NaluStartCodeType type);
// Reads the first four bytes of the data.
NaluStartCodeType GetNaluStartCodeType(const uint8_t* data);
// Never reads past `size` bytes.
NaluStartCodeType GetNaluStartCodeType(const uint8_t* data, int size);
// Reads the byte at the header length of the data's kind.
NaluType GetNaluType(const uint8_t* data);
// kNaluOther when the unit's header byte lies beyond `size` bytes.
NaluType GetNaluType(const uint8_t* data, int size);

// `out` = the input without its leading SEI (6) and AUD (9) units: the input
// handle itself when it starts with another unit, a new packet otherwise.
// A packet that holds nothing else, or whose units run past its end, leaves
// `out` unchanged and returns AVERROR_INVALIDDATA ("in_pkt data not valid nalu").
std::shared_ptr<Error> RemoveNaluPacketUselessData(const std::shared_ptr<AVPacket>& in,
                                                   std::shared_ptr<AVPacket>& out);

}  // namespace cor
