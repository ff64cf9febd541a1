/*
 * Maps a block type code to its label by array index, so the names must stay in FrameType order;
 * codes above 12 give "unknown".
 */
#include "extra_info/frame.h"

namespace extra_info {

const char* FrameTypeName(uint8_t type) {
  static const char* const kNames[] = {"all",      "metadata", "thumbnail", "gyro",
                                       "exposure", "ext_thumbnail", "frame_pts", "gps",
                                       "star_num", "3a_data",  "highlight", "3a_simulation",
                                       "exposure_secondary"};
  return type < sizeof(kNames) / sizeof(kNames[0]) ? kNames[type] : "unknown";
}

}  // namespace extra_info
