// cor::ImageEnhancement: the interface of the enhancement components that may
// stand between a clip's component and the writer (denoise and HDR, night,
// cartoon, underwater), with the operations they share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "av_toolbox/error.h"
#include "exporter/Exporter.h"
#include "exporter/MediaUnit.h"
#include "rir/status.h"

namespace cor {

class ImageEnhancement {
 public:
  using OutputCallback = std::function<std::shared_ptr<Error>(const std::shared_ptr<MediaUnit>&)>;

  virtual ~ImageEnhancement();
  virtual std::shared_ptr<Error> Init() = 0;
  virtual std::shared_ptr<Error> SendUnit(const std::shared_ptr<MediaUnit>& unit) = 0;
  virtual std::shared_ptr<Error> SendEOF() = 0;
  virtual void WaitIdle() {}

  void SetFrameMapper(const std::shared_ptr<FrameMapper>& mapper) { frameMapper = mapper; }
  void SetOutputCallback(OutputCallback callback) { outputCallback = std::move(callback); }

  // The frame mapper's layout as the vision libraries' pixel format:
  // 0 (BGRA) -> 3, 1 (I420) -> 4, any other (BGR) -> 2.
  static int32_t ToPixelFormat(int32_t layout);
  // 1 (the CPU) when the option is 1, else 0 (the algorithm chooses).
  static int32_t ToComputeType(int32_t option, const std::vector<int32_t>& available);
  // The status's code, domain "rir.aError", text "<status domain>:<ToString>".
  static std::shared_ptr<Error> MakeStatusError(const rir::Status& status);

 protected:
  std::shared_ptr<FrameMapper> frameMapper;
  OutputCallback outputCallback;
};

}  // namespace cor
