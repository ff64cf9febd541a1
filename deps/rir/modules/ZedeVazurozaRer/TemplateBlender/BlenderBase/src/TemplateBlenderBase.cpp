/*
 * Holds the blender's lens description and gives its simplest operations a body. An accepted
 * offset text is unpacked into per-lens vectors, from which the field of view of each lens is
 * derived. The colour adjustment switch and the white level depend only on small integer codes.
 * The remaining setters, getters and blend calls do no work here: they log that they are not
 * supported, and the blend calls also return -1.
 */
#include "TemplateBlender/TemplateBlenderBase.h"

#include "Source/LensTables.h"
#include "llog/llog.h"

namespace cor {

// Only the low byte of the type selects the field of view, so type 0x10F is looked up as 0x0F,
// that is 15.
float TemplateBlenderBase::lensFovOfType(int lensType) {
  return static_cast<float>(orxrender::ResolveLensFovDegrees(lensType & 0xff));
}

// A rejected text returns before any per-lens field is written, so those keep the values of the
// last accepted offset. lensFov is derived from lensTypes and must be refilled after it, one entry
// per type.
bool TemplateBlenderBase::parseOffset(const std::string& text) {
  if (lensOffset.SetOffset(text) != 0) return false;
  lensOffset.GetLensTypes(lensTypes);
  int subtype = 0;
  lensOffset.GetCameraType(subtype);
  offsetSubtype = subtype;
  lensOffset.GetEulerAngles(lensEuler0, lensEuler1, lensEuler2);
  lensOffset.GetCenterAndRadius(lensCenterX, lensCenterY, lensRadius);
  lensOffset.GetImageSizes(lensImageWidths, lensImageHeights);
  lensFov.clear();
  for (int t : lensTypes) lensFov.push_back(lensFovOfType(t));
  int n = 0;
  lensOffset.GetLensCount(n);
  lensCount = n;
  return true;
}

// A request to enable is dropped without a message unless the type is 0 to 3 or 13 to 16; type 5,
// for example, ends disabled.
void TemplateBlenderBase::setColorAdjust(bool enabled) {
  const bool kept = (blenderType >= 0 && blenderType <= 3) || (blenderType >= 13 && blenderType <= 16);
  colorAdjustEnabled = kept && enabled;
}

void TemplateBlenderBase::setAlpha(cv::InputArrayOfArrays) {
  LLOG(INFO) << "not supported blend type";
}
void TemplateBlenderBase::setFisheye2SphereMap(cv::InputArray) {
  LLOG(INFO) << "not supported function";
}
void TemplateBlenderBase::setFisheye2SphereMapForSteadix(cv::InputArray) {
  LLOG(INFO) << "not supported function";
}
void TemplateBlenderBase::setCudaAsBlenderFlag(int) { LLOG(INFO) << "not supported function"; }

int TemplateBlenderBase::blendImage(cv::InputArray, cv::InputArray, cv::OutputArray) {
  LLOG(INFO) << "not supported this blend type";
  return -1;
}
int TemplateBlenderBase::blendImage(cv::InputArray, cv::OutputArray) {
  LLOG(INFO) << "not supported this blend type";
  return -1;
}

void TemplateBlenderBase::getLeftAlpha(cv::OutputArray) {
  LLOG(INFO) << "not supported function:" << "cor::TemplateBlenderBase::getLeftAlpha";
}
void TemplateBlenderBase::getRightAlpha(cv::OutputArray) {
  LLOG(INFO) << "not supported function:" << "cor::TemplateBlenderBase::getRightAlpha";
}
void TemplateBlenderBase::getLeftMap(cv::OutputArray) {
  LLOG(INFO) << "not supported function:" << "cor::TemplateBlenderBase::getLeftMap";
}
void TemplateBlenderBase::getRightMap(cv::OutputArray) {
  LLOG(INFO) << "not supported function:" << "cor::TemplateBlenderBase::getRightMap";
}
void TemplateBlenderBase::calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray, int, int) {
  LLOG(INFO) << "not supported function:"
             << "cor::TemplateBlenderBase::calcFisheyeLuminaceCompensateAlpha";
}

// The levels are 2^n − 1 for 8, 10, 12, 14 and 16 bits: code 1 gives 1023. A code outside 1 to 4
// gives 255. Codes 3 and 4 warn but still return their level. The argument is ignored and the
// fourth channel is 0.
cv::Scalar TemplateBlenderBase::getMaxVal(int) const {
  double level = 255;
  switch (whiteLevelCode) {
    case 1:
      level = 1023;
      break;
    case 2:
      level = 4095;
      break;
    case 3:
      LLOG(WARNING) << "WHITE LEVEL SHOULD BE GIVEN BY USER!!!!!";
      level = 16383;
      break;
    case 4:
      LLOG(WARNING) << "WHITE LEVEL SHOULD BE GIVEN BY USER!!!!!";
      level = 65535;
      break;
    default:
      break;
  }
  return cv::Scalar(level, level, level, 0);
}

}  // namespace cor
