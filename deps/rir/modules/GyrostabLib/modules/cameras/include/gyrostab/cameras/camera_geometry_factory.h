// Builds camera geometries from lens records or from a model name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gyrostab/cameras/camera_geometry.h"
#include "gyrostab/cameras/omni_projection.h"
#include "gyrostab/cameras/pinhole_projection.h"
#include "gyrostab/cameras/polynomial_distortion.h"
#include "gyrostab/cameras/radial_tangential_distortion.h"
#include "gyrostab/offset/lens_calibration.h"

namespace cor::cameras {

// modelKind 0: polynomial fisheye; 3: omnidirectional. Any other kind throws
// std::runtime_error("not implement type"); a record with fewer coefficients
// than its model reads throws std::runtime_error as well.
std::shared_ptr<CameraGeometryBase> CreateCameraGeometry(const cor::Stabilizer::LensCalibration& lens);

// "pinhole-poly" / "pinhole-polynomial": projection fx, fy, cx, cy and four
// polynomial coefficients; "omni-radtan": projection xi, fx, fy, cx, cy and
// k1, k2, p1, p2, k3. Any other name throws std::runtime_error("not implement
// type"); too short parameter vectors throw std::runtime_error.
std::shared_ptr<CameraGeometryBase> CreateCameraGeometryByName(const std::string& modelType,
                                                               const std::vector<double>& projection,
                                                               const std::vector<double>& distortion,
                                                               int32_t width, int32_t height);

}  // namespace cor::cameras
