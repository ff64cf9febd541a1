/*
 * Wraps the inherited colour blend between a demosaic and a mosaic step, both done by one lazily
 * created Demosaic object. The setters store their value and rebuild that object only if it
 * exists, so settings made before the first blend cost nothing.
 */
#include "OpenclTemplateBlender/OpenclTemplateBlenderRaw.h"

#include "llog/llog.h"

namespace cor {

OpenclTemplateBlenderRaw::~OpenclTemplateBlenderRaw() { demosaic.reset(); }

void OpenclTemplateBlenderRaw::createDemosaic() {
  float whiteLevel = demosaicParam;
  if (demosaicParam == 0) {
    // RCD normalises by the white level: 0 would give a black panorama.
    LLOG(WARNING) << "cor::OpenclTemplateBlenderRaw: demosaic white level 0, using 65535";
    whiteLevel = 65535.0f;
  }
  // Reads both stored settings, so changing one keeps the other.
  demosaic = rir::isp::Demosaic::Create(rawType, whiteLevel, 0, 0);
}

void OpenclTemplateBlenderRaw::setRawType(int type) {
  rawType = type;
  if (demosaic) createDemosaic();
}

void OpenclTemplateBlenderRaw::setDemosaicParam(uint16_t value) {
  demosaicParam = value;
  if (demosaic) createDemosaic();
}

int OpenclTemplateBlenderRaw::blendImage(cv::InputArray frame, cv::OutputArray out) {
  if (frame.kind() != cv::_InputArray::UMAT || out.kind() != cv::_InputArray::UMAT ||
      frame.type() != CV_16UC1 || frame.rows() < 2 || frame.cols() < 1 ||
      out.type() != CV_16UC1 || out.empty()) {
    LLOG(INFO) << "cor::OpenclTemplateBlenderRaw::blendImage" << "wrong input!";
    return -1;
  }
  const cv::UMat raw = frame.getUMat();
  // hconcat needs equal row counts: 5 rows give half = 2, joining rows 0-1 with rows 2-3.
  const int half = raw.rows / 2;
  cv::UMat sideBySide;
  cv::hconcat(raw.rowRange(0, half), raw.rowRange(half, 2 * half), sideBySide);
  if (!demosaic) createDemosaic();
  if (!demosaic) return -1;
  cv::UMat colour(sideBySide.size(), CV_16UC3);
  demosaic->exec(sideBySide, colour);
  cv::UMat& output = out.getUMatRef();
  cv::UMat panorama(output.size(), CV_16UC3);
  if (blend(colour, panorama, 0) != 0) return -1;
  // Runs only after a successful blend, which keeps the caller's image intact on failure.
  demosaic->mosaic(panorama, output);
  return 0;
}

}  // namespace cor
