// The lens polynomials of the OpenCL map kernel.
//
// The map kernel carries a coefficient table of its own, P(t) = c0 + c1·t +
// c2·t² + c3·t³ + c4·t⁴ (t in degrees from the lens axis), chosen by the low
// byte of the lens type; a type without a row takes the row of type 4. It
// differs from the render engine's lens table for types 12, 17 and 25. Types
// 21, 41, 42, 45 and 50 have no row of the kernel's own; falling back to type
// 4 would give a plainly wrong map, so they take the render engine's rows.
// The rows are written once here; the kernel's program text is generated
// from them.
#pragma once

#include <array>
#include <string>

namespace cor::opencl_template::lens_table {

using Row = std::array<float, 5>;

// c0..c4 of the kernel's row for the low byte of lensType, each as float.
Row coefficients(int lensType);

// OpenCL C text of `void cl_getCoeff(int lensType, float* c)` and
// `float cl_fov2Radius(float t, int lensType)`.
std::string openclSource();

}  // namespace cor::opencl_template::lens_table
