// Writes samples into cut-scene cache files (motion JPEG, one frame a file).
#pragma once

#include <memory>
#include <string>

#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

namespace cor {

class CutscenesEncoder;

class CutsceneWriter {
 public:
  CutsceneWriter();
  ~CutsceneWriter();
  // Encodes the sample's frame for the file at path (the packet reaches the
  // file when the encoder hands it out).
  std::shared_ptr<Error> Write(const std::shared_ptr<MediaSample>& sample, const std::string& path);
  // Drains the encoder: every pending packet reaches its file.
  std::shared_ptr<Error> Close();
  std::shared_ptr<Error> LastError() const { return lastError; }

 private:
  std::shared_ptr<Error> lastError;
  std::shared_ptr<CutscenesEncoder> encoder;
};

}  // namespace cor
