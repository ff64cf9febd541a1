/*
 * Blends raw Bayer frames by way of colour: blendImage demosaics the frame, blends the colour
 * image, and samples the panorama back to one channel with the same demosaic object. That object
 * is created at the first blend. The setters rebuild it only if it already exists, so earlier
 * settings wait for that blend and later ones still take effect.
 */
#include "TemplateBlender/TemplateBlenderRaw.h"

#include "isp/defect_pixel_correction.h"
#include "llog/llog.h"

namespace cor {

TemplateBlenderRaw::~TemplateBlenderRaw() { demosaic.reset(); }

void TemplateBlenderRaw::createDemosaic() {
  float whiteLevel = demosaicParam;
  if (demosaicParam == 0) {
    // RCD normalises by the white level: 0 would give a black panorama.
    LLOG(WARNING) << "cor::TemplateBlenderRaw: demosaic white level 0, using 65535";
    whiteLevel = 65535.0f;
  }
  demosaic = rir::isp::Demosaic::Create(rawType, whiteLevel, 0, 0);
}

void TemplateBlenderRaw::setRawType(int type) {
  rawType = type;
  if (demosaic) createDemosaic();
}

void TemplateBlenderRaw::setDemosaicParam(uint16_t value) {
  demosaicParam = value;
  if (demosaic) createDemosaic();
}

int TemplateBlenderRaw::blendImage(cv::InputArray frame, cv::OutputArray out) {
  if (frame.kind() != cv::_InputArray::MAT || out.kind() != cv::_InputArray::MAT ||
      frame.type() != CV_16UC1 || frame.rows() < 2 || frame.cols() < 1 ||
      out.type() != CV_16UC1 || out.empty()) {
    LLOG(INFO) << "cor::TemplateBlenderRaw::blendImage" << "wrong input!";
    return -1;
  }
  const cv::Mat raw = frame.getMat();
  // An odd last row is dropped: 961 rows give half = 480, and rows 0 to 959 are used.
  const int half = raw.rows / 2;
  cv::Mat sideBySide;
  // The joined copy also keeps the defect correction below from changing the caller's frame.
  cv::hconcat(raw.rowRange(0, half), raw.rowRange(half, 2 * half), sideBySide);
  if (!demosaic) createDemosaic();
  if (!demosaic) {
    LLOG(INFO) << "cor::TemplateBlenderRaw::blendImage" << "no demosaic for raw type " << rawType;
    return -1;
  }
  rir::isp::DefectPixelCorrection(sideBySide, 3);
  cv::Mat colour(sideBySide.size(), CV_16UC3);
  demosaic->exec(sideBySide, colour);
  cv::Mat& output = out.getMatRef();
  cv::Mat panorama(output.size(), CV_16UC3);
  if (blend(colour, panorama, 0) != 0) return -1;
  demosaic->mosaic(panorama, output);
  return 0;
}

}  // namespace cor
