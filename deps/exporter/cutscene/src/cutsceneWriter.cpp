/*
 * Encodes samples to files through one Motion JPEG encoder that lives as long as the writer. Each
 * Write also keeps its result in lastError, so a later success overwrites an earlier failure
 * there.
 */
#include "exporter/cutscene/cutsceneWriter.h"

#include "editor2/preview2/cutscenes/CutscenesEncoder.h"
#include "llog/llog.h"

namespace cor {

namespace {
constexpr int kCacheQscale = 2;
}

CutsceneWriter::CutsceneWriter() : encoder(std::make_shared<CutscenesEncoder>("mjpeg", false)) {
  encoder->SetQscale(kCacheQscale);
}

CutsceneWriter::~CutsceneWriter() {
  LLOG(VERBOSE) << "CutsceneWriter release ~~~~";
  encoder.reset();
}

std::shared_ptr<Error> CutsceneWriter::Write(const std::shared_ptr<MediaSample>& sample,
                                             const std::string& path) {
  lastError = encoder->Encode(sample, path);
  return lastError;
}

// Without an encoder the answer is null, the same as success.
std::shared_ptr<Error> CutsceneWriter::Close() { return encoder ? encoder->CloseEncoder() : nullptr; }

}  // namespace cor
