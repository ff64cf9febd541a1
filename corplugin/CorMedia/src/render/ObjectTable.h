#pragma once
// The library's fisheye object table: render-model types that carry it
// build the library's own fisheye objects (sphere types 2 and 4, plane
// types 11 and 13) through the render engine's factory and models; the
// engine's rows follow (a type the library has no row for).
#include "RenderModel/RenderModelType.h"

namespace cormedia {

const orxrender::FisheyeObjectTable& MediaObjectTable();
// The type with the library's table set.
orxrender::RenderModelType WithMediaObjects(orxrender::RenderModelType type);

}  // namespace cormedia
