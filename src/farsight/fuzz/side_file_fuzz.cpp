// The side-file reader on arbitrary bytes: it must answer with sequences or
// an error, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "farsight/model/tracks_model_serializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  atelier::TrackList tracks;
  std::string error;
  atelier::DetectedObjectsSerializer::parseSequences(std::string(reinterpret_cast<const char*>(data), size), tracks,
                                                     error);
  return 0;
}
