// The built-in sphere meshes of the single-lens objects: unit icospheres in
// the packed binary mesh format of the mesh importer, made once at first use
// by subdividing an icosahedron (poles on y, the first vertex (0, -1, 0),
// every triangle counter-clockwise seen from outside). Three subdivisions
// give 642 vertices and 1280 triangles (23128 bytes), four give 2562 and
// 5120 (92248 bytes). Any thread.
#pragma once

#include "knifebase/BufferRef.h"

namespace orxrender {

// The sphere of the divide level: 0 the three-times subdivided one, any
// other value the four-times subdivided one.
const knife::ReadOnlyBufferRef& BuiltinIcoSphere(int divideLevel);

}  // namespace orxrender
