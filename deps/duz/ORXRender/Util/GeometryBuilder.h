// Static meshes of the render objects: an equirectangular sphere, spheres
// whose texture coordinates come from the lens models (two lenses or one), a
// flat grid over the whole clip space and a curved sphere patch for
// stickers. Every mesh is a grid of (C + 1) x (R + 1) vertices, numbered row
// by row, with 6 x C x R 16-bit indices in one primitive group; positions are
// written into every vertex, texture coordinates as each function says, in
// the formats of the caller's vertex layout. Single precision throughout.
// Stateless; any thread.
//
// Sphere directions: polar angle theta from +Y and azimuth phi give
// (-sin theta sin phi, cos theta, sin theta cos phi); phi = 0 points to +Z,
// phi = pi/2 to -X.
//
// A grid of more than 65536 vertices cannot be indexed with 16 bits: it is
// refused with an error line and an empty set-up (no vertices, no data).
#pragma once

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "CameraModel/FisheyeImageModel.h"
#include "CameraModel/FisheyeModel.h"
#include "Gfx/GfxSetup.h"
#include "RenderModel/RenderModelType.h"

namespace orxrender {

// Radius r; S columns over the azimuth, N rows from the top pole down. With
// halfTurn 1 the azimuth runs from pi/2 to 3pi/2, otherwise the full turn from
// 0. Positions are M * (r d, 1) (the translation applies); TexCoord0, when
// the layout has it, is LayoutTextureTransform(imageLayout) of (j / S, i / N).
Oryol::SetupAndData<Oryol::MeshSetup> BuildEquiSphere(float radius, unsigned columns, unsigned rows,
                                                      const Oryol::VertexLayout& layout, int halfTurn,
                                                      ImageLayout imageLayout, const glm::mat4& model);

// The full turn; positions M * (r d, 0) (no translation); TexCoord0 and
// TexCoord1 are the projections into lens 0 and lens 1, each through its
// LensTextureTransform (the mirror flag for lens 0 only). The last column of
// cells closes onto column 0. The layout must hold both texture coordinates.
Oryol::SetupAndData<Oryol::MeshSetup> BuildDoubleFisheyeSphere(float radius, unsigned columns, unsigned rows,
                                                               const Oryol::VertexLayout& layout,
                                                               const FisheyeModel& fisheye, const glm::mat4& model,
                                                               ImageLayout imageLayout);

// The full turn; positions r d (no matrix); TexCoord0 is the lens's
// projection of the direction turned by the lens rotation and M.
Oryol::SetupAndData<Oryol::MeshSetup> BuildSingleFisheyeSphere(float radius, unsigned columns, unsigned rows,
                                                               const Oryol::VertexLayout& layout,
                                                               const FisheyeImageModel& lens, const glm::mat4& model);

// -1..1 in x and y at z = 0; TexCoord0 = T (s, t, 1) with s, t in 0..1.
Oryol::SetupAndData<Oryol::MeshSetup> BuildPlane(unsigned columns, unsigned rows, const Oryol::VertexLayout& layout,
                                                 const glm::mat3& texture);

// A patch of the sphere of radius r facing -Y, spanning H horizontally and V
// vertically (radians), moved by M; TexCoord0 = (j / C, i / R). Corners
// beyond the sphere (1 - x^2 - s^2 < 0, wide patches) get depth 0.
Oryol::SetupAndData<Oryol::MeshSetup> BuildSpherePatch(float radius, float horizontalSpan, float verticalSpan,
                                                       unsigned columns, unsigned rows,
                                                       const Oryol::VertexLayout& layout, const glm::mat4& model);

}  // namespace orxrender
