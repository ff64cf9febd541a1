// A small reader of H.264 / HEVC parameter sets in codec extradata (the MP4
// configuration records avcC / hvcC or Annex B start codes): just what the
// decoder needs to know whether a stream can carry B-frames.
#pragma once

#include <cstdint>
#include <map>

namespace cor {

struct H26xSps {
  int id = 0;
  int max_num_ref_frames = 0;          // H.264
  int max_num_reorder_pics = 0;        // HEVC, of the highest temporal sub-layer
};

struct H26xPps {
  int id = 0;
  int sps_id = 0;
};

struct H26xParamSets {
  std::map<int, H26xSps> sps;
  std::map<int, H26xPps> pps;
};

// codec_id: AV_CODEC_ID_H264 or AV_CODEC_ID_HEVC. False when the data cannot be read.
bool ParseH26xExtradata(int codec_id, const uint8_t* data, int size, H26xParamSets* out);

}  // namespace cor
