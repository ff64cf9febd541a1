// Lens-type tables of the render engine: the radial polynomial and nominal
// field of view of every lens type, the camera model a lens type belongs to,
// and the lens parameters record built from them.
//
// A lens type is the small integer an offset text carries for each lens. The
// polynomial maps the angle between a ray and the optical axis, in degrees,
// to a radius in the lens type's own unit:
//   P(a) = c0 + c1·a + c2·a² + c3·a³ + c4·a⁴
// The stitching, calibration and photo code read these tables directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orxrender {

// Fills `coefficients` with exactly c0..c4 of the lens type's polynomial (what
// it held before is discarded). Only the low 8 bits of the lens type select the
// row; a type without a row gives (0, 1, 0, 0, 0).
void ResolveLensDistortionCoefficients(std::vector<double>& coefficients, int lensType);

// Nominal field of view of the lens type in degrees (low 8 bits select); 0 for
// a type without a row.
double ResolveLensFovDegrees(int lensType);

// True for the wide-angle (non-fisheye) lens types 34 and 35.
bool IsWideAngleLensType(int lensType);

namespace UtilFunc {

// Model name of the camera a lens type belongs to ("Corvana Heron", ...). An
// unknown lens type logs one error line and gives the empty string.
std::string ResolveCameraNameByCameraLensType(int32_t lensType);

}  // namespace UtilFunc
}  // namespace orxrender

namespace ZedeVazurozaRer {

// One lens type's polynomial and field of view, as the image model takes them.
struct LensParameters {
  int32_t lensType = 0;
  float c0 = 0.0f;
  float c1 = 0.0f;
  float c2 = 0.0f;
  float c3 = 0.0f;
  float c4 = 0.0f;
  double fovDegrees = 0.0;
};

// The record of a lens type: the type as given, its coefficients rounded to
// float and its field of view.
LensParameters ResolveLensParameters(int lensType);

}  // namespace ZedeVazurozaRer
