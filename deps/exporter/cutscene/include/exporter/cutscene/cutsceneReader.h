// Decodes samples read back from cut-scene cache files. The decoder's
// parameters travel in the sample's metadata map: "width" (int), "height"
// (int), "isFullRange" (bool), "extradata" (shared byte vector).
#pragma once

#include <memory>
#include <vector>

#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

namespace cor {

class CutscenesDecoder;

class CutsceneReader {
 public:
  CutsceneReader();
  ~CutsceneReader();
  // A missing parameter throws std::out_of_range, a wrongly typed one
  // std::bad_cast (both are faults of the caller).
  std::shared_ptr<Error> Read(const std::shared_ptr<MediaSample>& sample,
                              std::vector<std::shared_ptr<MediaSample>>& out);
  // End of input: the frames the decoder still holds, in order.
  std::shared_ptr<Error> SendEOF(std::vector<std::shared_ptr<MediaSample>>& out);

 private:
  std::shared_ptr<CutscenesDecoder> decoder;
};

}  // namespace cor
