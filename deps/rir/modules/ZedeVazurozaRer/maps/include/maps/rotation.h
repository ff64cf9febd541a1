// Rotation matrices: 3×3 single-precision, row-major (m00 m01 m02 m10 ... m22);
// a vector v is rotated as M·v. Angles are in degrees and every rotation
// multiplies on the right: starting from the identity, rotateY, rotateZ, then
// rotateX give Ry·Rz·Rx, which turns a vector about X first.
#pragma once

namespace cor {

// M ← M·R. R must not be M.
void multiply3x3(float* M, const float* R);

// M ← M·Rx(angle), Rx = [[1,0,0],[0,c,−s],[0,s,c]].
void rotateX(float angle, float* M);
// M ← M·Ry(angle), Ry = [[c,0,s],[0,1,0],[−s,0,c]].
void rotateY(float angle, float* M);
// M ← M·Rz(angle), Rz = [[c,−s,0],[s,c,0],[0,0,1]].
void rotateZ(float angle, float* M);

// M ← the turn by `degrees` about the axis (x, y, z) (of any length but
// zero), worked out in double precision and rounded once.
void axisRotation(double x, double y, double z, double degrees, float* M);

}  // namespace cor
