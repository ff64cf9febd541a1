#pragma once
// The closed forms of the library's fisheye objects, on the processor: the
// stitch programs compute the same per vertex and per pixel (their GLSL in
// FisheyePrograms.cpp follows these line by line), and the dynamic-vertex
// arithmetic runs here. Angles in degrees where the name says so, else
// radians. Directions: +y up; lens 1 looks along -z.
#include <utility>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace orxrender {
class FisheyeImageModel;
class FisheyeModel;
}  // namespace orxrender

namespace cormedia {

// s(x) = 0.5 (2x)^5.2 for x <= 0.5, 1 - 0.5 (2(1 - x))^5.2 above; x clamped
// to [0, 1] first.
float SeamSCurve(float x);
// Weight of lens 1 before the S-curve: clamp(((90 - angle from -z) + b/2) / b,
// 0, 1) with the angle from atan(length(p.xy), -p.z).
float SeamAlpha(const glm::vec3& p, float blendDegrees);
// The blend angle narrowed towards the bottom: for p.y < 0,
// clamp((1 - (-p.y)^4) b, 5, b); b otherwise (p normalised first).
float NarrowedBlendDegrees(const glm::vec3& p, float blendDegrees);
// The stitch programs' fragment weight of lens 1 (narrowing when asked).
float StitchWeight(const glm::vec3& p, float blendDegrees, bool narrowing);
// The render programs' fragment weight: upper half as the stitch weight
// without narrowing; lower half narrowed (flag set) or from the horizontal
// angle |atan(p.x, -p.z)| alone (flag clear); S-curve applied.
float SphereWeight(const glm::vec3& p, float blendDegrees, bool narrowing);

// Direction of panorama grid coordinates (u across, v up, 0..1): colatitude
// pi (1 - v), longitude theta.
glm::vec3 PanoramaDirection(float u, float v, float theta);
// Longitude of column u for the full panorama (2 pi u) and for a one-lens
// panorama of longitude span `span` (u span + pi - span/2).
float PanoramaLongitude(float u);
float SingleLongitude(float u, float span);

// The lens projection: image coordinates (u, v) of a direction in the lens
// frame, theta limited to half the field of view.
glm::vec2 ProjectLens(const glm::vec3& p, const orxrender::FisheyeImageModel& lens);
// B0 = Rx(90) Ry(90); L1 = RotateMatrix(lens 1) B0; L2 = RotateMatrix(lens 2)
// Rz(180) B0.
glm::mat3 BaseRotation();
glm::mat3 LensMatrix(const orxrender::FisheyeModel& model, int lens);
// Polar angles (radians from +z) a one-lens object shows: (0, fov/2) for
// index 1, (pi - fov/2, pi) otherwise.
std::pair<float, float> LensPolarRange(float fovDegrees, int fisheyeIndex);
// Whether a polar angle a = atan(length(p.xy), p.z) lies in the range.
bool InPolarRange(const glm::vec3& p, const std::pair<float, float>& range);
// Layout 1 clipping: a texture coordinate with v outside [0, 1] is black.
bool ClippedByLayout1(const glm::vec2& t);

// Rolling shutter: the time of an image row at fraction v, T - e/2 + v e.
double RowTime(double frameTime, double readout, double v);
// Fraction between the two lenses' orientations at height z of the sphere
// band |z| <= 0.05: (z + 0.05) 10.
float BandFraction(float z);
// Shortest-arc slerp: the second quaternion is negated for a negative dot
// product; above a cosine of 0.9999999 the two are mixed linearly.
glm::quat SlerpShortest(const glm::quat& a, glm::quat b, float t);

}  // namespace cormedia
