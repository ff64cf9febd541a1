/*
 * Defines the base class destructor out of line, in one translation unit.
 */
#include "gyrostab/cameras/camera_geometry_base.h"

namespace cor::cameras {

CameraGeometryBase::~CameraGeometryBase() = default;

}  // namespace cor::cameras
