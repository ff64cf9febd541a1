/*
 * Translates layout and option numbers into pixel format and compute type codes, with 2 and 0 for
 * values not listed, and wraps a rir::Status as an Error whose message starts with the status's
 * own domain.
 */
#include "exporter/component/ImageEnhancement.h"

#include "exporter/ExporterErrors.h"

namespace cor {

ImageEnhancement::~ImageEnhancement() = default;

int32_t ImageEnhancement::ToPixelFormat(int32_t layout) {
  switch (layout) {
    case 0:
      return 3;  // BGRA
    case 1:
      return 4;  // planar YUV 4:2:0
    default:
      return 2;  // BGR
  }
}

int32_t ImageEnhancement::ToComputeType(int32_t option, const std::vector<int32_t>&) {
  return option == 1 ? 1 : 0;
}

std::shared_ptr<Error> ImageEnhancement::MakeStatusError(const rir::Status& status) {
  return MakeError(status.code, kVisionErrorDomain, status.domain + ":" + status.ToString());
}

}  // namespace cor
