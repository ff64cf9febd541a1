// The fisheye model of an offset: one image model per lens from the offset's
// calibration and the lens type's tables, with the predefined values of the
// lens type.
#pragma once

#include <memory>
#include <string>

#include "CameraModel/FisheyeModel.h"

namespace ZedeVazurozaRer {

// The image models of the offset's lenses with the lens type of the first and
// the variant code (reduced to its second byte above 256); parameter and
// flags 0 and false. Empty, with one line logged, for an empty or invalid
// offset or one without lenses.
std::shared_ptr<orxrender::FisheyeModel> UtilResolveFisheyeModel(const std::string& offset);

namespace Func {

// UtilResolveFisheyeModel with the lens type's predefined parameter and flags;
// empty when the lens offset check (cor::CheckLensOffset) refuses a lens, the
// offset gives no model, or its lens type and variant have no predefined row.
std::shared_ptr<orxrender::FisheyeModel> ResolveFisheyeModel(const std::string& offset);

}  // namespace Func
}  // namespace ZedeVazurozaRer
