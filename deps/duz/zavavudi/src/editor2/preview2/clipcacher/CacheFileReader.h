// Reading one cut-scene cache file back: its packet as a sample with the
// given pts, and the frame facts of its header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

namespace cor {

struct CacheFilePacket {
  std::shared_ptr<MediaSample> sample;  // the packet: pts = dts = the given pts, key frame
  int32_t width = 0;
  int32_t height = 0;
  bool isFullRange = false;
};

// Error -5 in "com.corvana.duz.preview2" for a file that cannot be read, is
// shorter than its header, has another version or another length than its
// header states.
std::shared_ptr<Error> ReadCacheFilePacket(const std::string& path, int64_t pts,
                                           CacheFilePacket* out);

}  // namespace cor
