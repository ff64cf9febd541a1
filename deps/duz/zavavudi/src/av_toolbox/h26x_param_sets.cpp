/*
 * Reads the parameter sets in H.264 or HEVC extradata and stores them by id. ParseH26xExtradata
 * tells start-code data from a length-prefixed configuration record and passes the NAL units to
 * ParseNal, which picks a parser by unit type. The parsers strip the escape bytes and read bit by
 * bit up to the last field needed; many reads only advance the position, so their order must
 * follow the syntax. On failure, sets stored earlier stay in the output.
 */
#include "av_toolbox/h26x_param_sets.h"

#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace cor {
namespace {

// Exp-Golomb bit reader over an RBSP; reading past the end sets `bad`.
class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& data) : d_(data) {}
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  uint32_t Bit() {
    // Past the end the reader yields zeros and stays marked bad, so a parser can run through many
    // fields and check once before it stores anything.
    if (pos_ >= d_.size() * 8) {
      bad = true;
      return 0;
    }
    uint32_t b = (d_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
    ++pos_;
    return b;
  }
  void Skip(int n) {
    for (int i = 0; i < n; ++i) Bit();
  }
  // Counts n leading zeros and returns 2^n - 1 plus the next n bits: 00101 has two zeros, so the
  // result is 3 + 1 = 4. More than 31 zeros marks the data bad, which keeps the shift within 32
  // bits.
  uint32_t Ue() {
    int zeros = 0;
    while (Bit() == 0) {
      if (bad || ++zeros > 31) {
        bad = true;
        return 0;
      }
    }
    if (zeros == 0) return 0;
    return ((1u << zeros) - 1) + Bits(zeros);
  }
  int32_t Se() {
    uint32_t k = Ue();
    // Odd codes are positive and even ones zero or negative: 1, 2, 3, 4 become 1, -1, 2, -2.
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  bool bad = false;

 private:
  // Only a reference, so the vector must outlive the reader.
  const std::vector<uint8_t>& d_;
  size_t pos_ = 0;
};

// The NAL payload after `header` bytes, without emulation prevention bytes.
std::vector<uint8_t> Rbsp(const uint8_t* nal, size_t size, size_t header) {
  std::vector<uint8_t> out;
  out.reserve(size);
  int zeros = 0;
  for (size_t i = header; i < size; ++i) {
    // A 3 after two zeros is an escape byte: 00 00 03 01 comes out as 00 00 01. The zero count
    // restarts, as the dropped byte breaks the run.
    if (zeros >= 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = nal[i] == 0 ? zeros + 1 : 0;
    out.push_back(nal[i]);
  }
  return out;
}

// The values are discarded but must still be computed: once next reaches 0, the rest of the list
// has no coded deltas, and reading more would shift every later field.
void SkipScalingList(BitReader& br, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size; ++j) {
    if (next != 0) next = (last + br.Se() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

bool ParseH264Sps(const uint8_t* nal, size_t size, H26xParamSets* out) {
  std::vector<uint8_t> rbsp = Rbsp(nal, size, 1);
  BitReader br(rbsp);
  int profile = br.Bits(8);
  br.Skip(16);
  H26xSps sps;
  sps.id = br.Ue();
  if (sps.id > 31) return false;
  // Only these profiles carry the chroma format, bit depths and scaling lists. Reading them for
  // another profile, or leaving them out here, would misplace all that follows.
  if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
      profile == 83 || profile == 86 || profile == 118 || profile == 128 || profile == 138 ||
      profile == 139 || profile == 134 || profile == 135) {
    int chroma = br.Ue();
    if (chroma == 3) br.Skip(1);
    br.Ue();
    br.Ue();
    br.Skip(1);
    if (br.Bit()) {
      // There are 8 lists, or 12 when chroma is 3; the first six have 16 entries and the others
      // 64.
      for (int i = 0; i < (chroma != 3 ? 8 : 12) && !br.bad; ++i) {
        if (br.Bit()) SkipScalingList(br, i < 6 ? 16 : 64);
      }
    }
  }
  br.Ue();  // log2_max_frame_num_minus4
  int poc_type = br.Ue();
  if (poc_type == 0) {
    br.Ue();
  } else if (poc_type == 1) {
    br.Skip(1);
    br.Se();
    br.Se();
    uint32_t cycle = br.Ue();
    if (cycle > 255) return false;
    for (uint32_t i = 0; i < cycle && !br.bad; ++i) br.Se();
  }
  sps.max_num_ref_frames = br.Ue();
  if (br.bad) return false;
  // A later set with the same id replaces the earlier one.
  out->sps[sps.id] = sps;
  return true;
}

// Needs only the two ids that open a PPS. The SPS id is stored without checking that such an SPS
// has been seen, so the order of the units doesn't matter.
bool ParsePps(const uint8_t* nal, size_t size, size_t header, int max_id, H26xParamSets* out) {
  std::vector<uint8_t> rbsp = Rbsp(nal, size, header);
  BitReader br(rbsp);
  H26xPps pps;
  pps.id = br.Ue();
  pps.sps_id = br.Ue();
  if (br.bad || pps.id > max_id) return false;
  out->pps[pps.id] = pps;
  return true;
}

bool ParseHevcSps(const uint8_t* nal, size_t size, H26xParamSets* out) {
  std::vector<uint8_t> rbsp = Rbsp(nal, size, 2);
  BitReader br(rbsp);
  br.Skip(4);
  int max_sub_layers_minus1 = br.Bits(3);
  br.Skip(1);
  // profile_tier_level
  br.Skip(2 + 1 + 5 + 32 + 4 + 43 + 1 + 8);
  std::vector<int> prof(max_sub_layers_minus1), level(max_sub_layers_minus1);
  for (int i = 0; i < max_sub_layers_minus1; ++i) {
    prof[i] = br.Bit();
    level[i] = br.Bit();
  }
  if (max_sub_layers_minus1 > 0) {
    // The flag pairs are padded to eight entries: with max_sub_layers_minus1 at 2, four flag bits
    // are followed by six skipped pairs, 16 bits in total.
    for (int i = max_sub_layers_minus1; i < 8; ++i) br.Skip(2);
  }
  for (int i = 0; i < max_sub_layers_minus1; ++i) {
    if (prof[i]) br.Skip(88);
    if (level[i]) br.Skip(8);
  }
  H26xSps sps;
  sps.id = br.Ue();
  if (sps.id > 15) return false;
  int chroma = br.Ue();
  if (chroma == 3) br.Skip(1);
  br.Ue();
  br.Ue();
  if (br.Bit()) {
    br.Ue();
    br.Ue();
    br.Ue();
    br.Ue();
  }
  br.Ue();
  br.Ue();
  br.Ue();
  bool ordering_all = br.Bit();
  // With the flag clear, only the highest sub-layer's values are coded, so the loop runs once.
  // Either way the last pass wins, which leaves the highest sub-layer's reorder count in the SPS.
  for (int i = ordering_all ? 0 : max_sub_layers_minus1; i <= max_sub_layers_minus1; ++i) {
    br.Ue();
    sps.max_num_reorder_pics = br.Ue();
    br.Ue();
  }
  if (br.bad) return false;
  out->sps[sps.id] = sps;
  return true;
}

// Requires the header, two bytes for HEVC and one for H.264, plus at least one byte of payload.
// Unit types other than SPS and PPS are accepted and ignored, so they don't fail the whole
// extradata.
bool ParseNal(bool hevc, const uint8_t* nal, size_t size, H26xParamSets* out) {
  if (size < (hevc ? 3u : 2u)) return false;
  if (hevc) {
    int type = (nal[0] >> 1) & 0x3f;
    if (type == 33) return ParseHevcSps(nal, size, out);
    if (type == 34) return ParsePps(nal, size, 2, 63, out);
  } else {
    int type = nal[0] & 0x1f;
    if (type == 7) return ParseH264Sps(nal, size, out);
    if (type == 8) return ParsePps(nal, size, 1, 255, out);
  }
  return true;
}

bool ParseAnnexB(bool hevc, const uint8_t* d, size_t size, H26xParamSets* out) {
  std::vector<std::pair<size_t, size_t>> units;
  size_t i = 0;
  size_t start = SIZE_MAX;
  while (i + 3 <= size) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
      if (start != SIZE_MAX) {
        // Zeros just before a start code are not part of the unit; the first byte of 00 00 00 01
        // is one such case.
        size_t end = i;
        while (end > start && d[end - 1] == 0) --end;
        units.emplace_back(start, end);
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (start == SIZE_MAX) return false;
  // The last unit has no start code behind it and runs to the end of the data.
  units.emplace_back(start, size);
  for (auto [s, e] : units) {
    if (!ParseNal(hevc, d + s, e - s, out)) return false;
  }
  return true;
}

}  // namespace

bool ParseH26xExtradata(int codec_id, const uint8_t* d, int size_in, H26xParamSets* out) {
  if (!d || size_in <= 0 || !out) return false;
  const bool hevc = codec_id == AV_CODEC_ID_HEVC;
  if (!hevc && codec_id != AV_CODEC_ID_H264) return false;
  const size_t size = static_cast<size_t>(size_in);
  if (size >= 3 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || (size >= 4 && d[2] == 0 && d[3] == 1))) {
    return ParseAnnexB(hevc, d, size, out);
  }
  // A configuration record begins with version 1; other data is refused.
  if (d[0] != 1) return false;
  size_t pos;
  auto read_unit = [&](size_t* p) -> bool {
    if (*p + 2 > size) return false;
    // The length is two bytes, high byte first: 00 19 means 25. It is checked against the
    // remaining data before the unit is touched.
    size_t len = (d[*p] << 8) | d[*p + 1];
    *p += 2;
    if (*p + len > size) return false;
    bool ok = ParseNal(hevc, d + *p, len, out);
    *p += len;
    return ok;
  };
  if (!hevc) {
    if (size < 7) return false;
    // The low five bits hold the SPS count. The PPS count is a byte of its own after the last SPS,
    // so its place is known only once those are read.
    int nsps = d[5] & 0x1f;
    pos = 6;
    for (int i = 0; i < nsps; ++i) {
      if (!read_unit(&pos)) return false;
    }
    if (pos >= size) return false;
    int npps = d[pos++];
    for (int i = 0; i < npps; ++i) {
      if (!read_unit(&pos)) return false;
    }
    return true;
  }
  if (size < 23) return false;
  int arrays = d[22];
  pos = 23;
  for (int a = 0; a < arrays; ++a) {
    if (pos + 3 > size) return false;
    int count = (d[pos + 1] << 8) | d[pos + 2];
    // Steps over the array header. Its type byte isn't used, since ParseNal takes the type from
    // each unit itself.
    pos += 3;
    for (int i = 0; i < count; ++i) {
      if (!read_unit(&pos)) return false;
    }
  }
  return true;
}

}  // namespace cor
