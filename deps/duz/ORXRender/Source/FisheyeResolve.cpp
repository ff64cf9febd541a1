/*
 * Turns an offset text into a fisheye model in two layers. UtilResolveFisheyeModel checks the
 * text, loads it into a lens record, builds one image model per lens, and takes the lens type and
 * variant for the whole model. ResolveFisheyeModel calls it and uses that type and variant to look
 * up the predefined values. Failures at any step log an error and give a null pointer, so callers
 * must test the result.
 */
#include "Source/FisheyeResolve.h"

#include <vector>

#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetCheck.h"
#include "Source/LensPredefine.h"
#include "Source/LensTables.h"
#include "Source/OffsetText.h"
#include "Source/RenderOffset.h"
#include "llog/llog.h"

namespace ZedeVazurozaRer {

// The count test matters beyond the loop: with at least one lens, models.front() below has an
// element to read.
std::shared_ptr<orxrender::FisheyeModel> UtilResolveFisheyeModel(const std::string& offset) {
  if (offset.empty()) {
    LLOG(ERROR) << "offset is empty!";
    return nullptr;
  }
  if (!Func::OffsetIsValid(offset)) {
    LLOG(ERROR) << "Invalid Offset.";
    return nullptr;
  }
  cor::LensOffset record;
  record.SetOffset(offset);
  int count = 0;
  record.GetLensCount(count);
  if (count <= 0) {
    LLOG(ERROR) << "lens count error! lensCount:" << count;
    return nullptr;
  }
  std::vector<orxrender::FisheyeImageModel> models;
  models.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    float roll = 0.0f, pitch = 0.0f, yaw = 0.0f;
    float cx = 0.0f, cy = 0.0f, r = 0.0f;
    int w = 0, h = 0, type = 0;
    record.GetEulerAnglesOfLens(roll, pitch, yaw, i);
    record.GetCenterAndRadiusOfLens(cx, cy, r, i);
    record.GetImageSizeOfLens(w, h, i);
    record.GetLensType(type, i);
    // Only the low byte of the type picks the lens table, so a type of 0x0102 resolves as 2. The
    // calibration read from the offset is then written over the model's center, radius, angles and
    // size.
    orxrender::FisheyeImageModel model(ResolveLensParameters(type & 0xFF));
    model.centerX = cx;
    model.centerY = cy;
    model.radius = r;
    model.yaw = yaw;
    model.pitch = pitch;
    model.roll = roll;
    model.width = w;
    model.height = h;
    models.push_back(model);
  }
  int code = 0;
  record.GetVariantCode(code);
  const int variant = ReduceVariantCode(code);
  auto fisheye = std::make_shared<orxrender::FisheyeModel>(std::move(models));
  // The local vector was moved into the model, so the first lens is read from there.
  fisheye->lensType = fisheye->models.front().lensType;
  fisheye->variant = variant;
  return fisheye;
}

namespace Func {

std::shared_ptr<orxrender::FisheyeModel> ResolveFisheyeModel(const std::string& offset) {
  std::shared_ptr<orxrender::FisheyeModel> model = UtilResolveFisheyeModel(offset);
  if (!model) {
    LLOG(ERROR) << "ResolveFisheyeModel failed! offset:" << offset;
    return nullptr;
  }
  PredefineLensParamater p;
  if (!ResolveLensPredefineParamater(p, model->lensType, model->variant)) {
    LLOG(ERROR) << "Get Camera:" << " ResolveLensPredefineParamater failed!";
    return nullptr;
  }
  // Lenses the check refuses (no size, no field of view, not a number) give
  // no model: callers draw without lenses or refuse, as for no offset.
  std::string refused;
  if (!cor::CheckLensOffset(offset, 1, refused)) {
    LLOG(ERROR) << "ResolveFisheyeModel: " << refused;
    return nullptr;
  }
  // Written only after the lookup and the lens check both succeed, so no caller gets a model with
  // these values missing.
  model->fisheyeParameter = static_cast<int32_t>(p.fisheyeParameter);
  model->fisheyeFlag1 = p.fisheyeFlag1;
  model->fisheyeFlag2 = p.fisheyeFlag2;
  return model;
}

}  // namespace Func
}  // namespace ZedeVazurozaRer
