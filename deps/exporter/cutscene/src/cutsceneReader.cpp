/*
 * Unpacks the decoder's parameters from a sample's metadata and passes them with the sample to a
 * motion-JPEG decoder, which may keep frames until SendEOF flushes them.
 */
#include "exporter/cutscene/cutsceneReader.h"

#include <cstdint>

#include "editor2/preview2/cutscenes/CutscenesDecoder.h"
#include "llog/llog.h"

namespace cor {

CutsceneReader::CutsceneReader() : decoder(std::make_shared<CutscenesDecoder>("mjpeg", "")) {}

CutsceneReader::~CutsceneReader() {
  LLOG(VERBOSE) << "CutsceneReader release ~~~~";
  decoder.reset();
}

std::shared_ptr<Error> CutsceneReader::Read(const std::shared_ptr<MediaSample>& sample,
                                            std::vector<std::shared_ptr<MediaSample>>& out) {
  // at and any_cast throw rather than return an error, so all four entries must be present with
  // these exact types, even when extradata is empty.
  const auto& extras = sample->GetMeta()->extras;
  const int width = any_cast<int>(extras.at("width"));
  const int height = any_cast<int>(extras.at("height"));
  const bool fullRange = any_cast<bool>(extras.at("isFullRange"));
  const auto extradata = any_cast<std::shared_ptr<std::vector<uint8_t>>>(extras.at("extradata"));
  // Null or empty extradata reaches the decoder as a null pointer with count 0.
  const uint8_t* bytes = extradata && !extradata->empty() ? extradata->data() : nullptr;
  const int32_t count = extradata ? static_cast<int32_t>(extradata->size()) : 0;
  return decoder->Decode(sample, width, height, fullRange, bytes, count, out);
}

std::shared_ptr<Error> CutsceneReader::SendEOF(std::vector<std::shared_ptr<MediaSample>>& out) {
  return decoder->Flush(out);
}

}  // namespace cor
