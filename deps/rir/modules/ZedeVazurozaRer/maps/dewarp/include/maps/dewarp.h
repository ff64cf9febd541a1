// The lens maps of one camera: one cor::DewarpLens record per lens, turned into
// panorama maps, cube-face maps and blend masks.
//
// Every buffer a method hands out belongs to the object and stays valid until
// configure, releaseMaps or the destructor frees it. Map methods given a lens
// index without a lens (or without a lens image size where they need one)
// return null, and getFaceMap leaves its output empty; the seam mask is null
// for an object without lenses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "maps/dewarp_lens.h"

namespace cor {

class Dewarp {
 public:
  Dewarp() = default;
  Dewarp(const Dewarp&) = delete;
  Dewarp& operator=(const Dewarp&) = delete;
  ~Dewarp() { releaseMaps(); }

  // Lenses from an offset text through cor::LensOffset; the lens image sizes
  // become the offset's image sizes, `width` × `height` the output size. An
  // offset that yields no circle centres (versions other than 0 and 2) leaves
  // the object without lenses. Maps handed out before stay valid.
  void init(const std::string& offset, int width, int height);
  // Lenses from the text by itself: two lenses in the sixteen-token form,
  // otherwise nine tokens per lens. A text with fewer tokens than that leaves
  // the object unchanged. Sizes and output are not touched.
  void parseOffset(const std::string& offset);
  // Frees every map, then sets the output size, the lens image sizes and mode
  // (1: lens 0 of two lenses is turned by −180 degrees in the panorama maps).
  void configure(const std::vector<int>& lensWidths, const std::vector<int>& lensHeights, int width,
                 int height, int mode);
  // One lens per entry of centerX (layout 1 for every lens). Lists of other
  // lengths than centerX, or a width or height of 0 or below, leave the
  // object without lenses (logged).
  void setLenses(const std::vector<float>& centerX, const std::vector<float>& centerY,
                 const std::vector<float>& radius, const std::vector<float>& first,
                 const std::vector<float>& second, const std::vector<float>& third,
                 const std::vector<int>& width, const std::vector<int>& height,
                 const std::vector<int>& lensType);
  void releaseMaps();

  // Panorama map of lens i (width × height, cor::buildSphereMap). Roll −180
  // for lens 0 of two lenses in mode 1, else −360·i / N when spread is 1.
  float* createLensSphereMap(int lens, int normalised, int spread);
  // Face maps of side `width` against the lens image size of lens i.
  float* createFaceMap(int lens, int face, int normalised);
  float* createRotatedFaceMap(int lens, int face, const float* M, int normalised);
  // Face `face` of lens i as a width × width CV_32FC2 matrix over a map the
  // object keeps (roll 180 for lens 0 of two lenses). A low byte of normalise
  // other than 0 divides by the record's image size; a record without one
  // (0 or below) gives an empty output then.
  void getFaceMap(cv::Mat& out, int lens, int face, int normalise);

  // Blend masks, one float per pixel.
  // Panorama weights between neighbouring lenses: 1 up to 87 degrees from the
  // seam plane's normal, 0 beyond 93.
  float* createSeamMask(int lens, int normalised);
  // Longitude sectors of the panorama, shifted by 60 degrees per lens index.
  float* createColumnMask210(int lens, int normalised);
  float* createColumnMask150(int lens, int normalised);
  // Cube-face sectors by horizontal direction (width × width entries, at most
  // `width` rows filled). Mode 0: ramps 145..155 and 205..215; mode 1 with an
  // even lens index: 115..125 and 235..245; otherwise all 0.
  float* createFaceMask(int lens, int face, int mode);
  float* createFaceMask210(int lens, int face);
  float* createFaceMask150(int lens, int face);

  int mode = 0;
  std::vector<DewarpLens> lenses;
  std::vector<DewarpAngles> angles;
  std::vector<int32_t> lensWidths;
  std::vector<int32_t> lensHeights;
  int32_t width = 0;
  int32_t height = 0;

 private:
  bool hasLens(int lens) const { return lens >= 0 && static_cast<size_t>(lens) < lenses.size(); }
  bool hasLensSize(int lens) const {
    return hasLens(lens) && static_cast<size_t>(lens) < lensWidths.size() &&
           static_cast<size_t>(lens) < lensHeights.size();
  }
  float* keep(float* buffer);
  float* newMask(int cols, int rows);
  float* faceSectorMask(int lens, int face, float a, float b, float c, float d);
  float* columnSectorMask(int lens, int normalised, float a, float b, float c, float d);

  std::vector<std::unique_ptr<float[]>> maps;
};

}  // namespace cor
