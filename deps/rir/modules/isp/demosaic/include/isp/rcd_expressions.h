// Expressions of RCD that the host steps and the OpenCL program text share:
// written once here, compiled as C++ and stringified into the OpenCL C text.
#pragma once

// Directional statistic of the nine samples a (centre), m1..m4 (one side) and
// p1..p4 (the other side) along a line through the pixel.
#define COR_RCD_LINE_STATISTIC                                                                 \
  (-18 * a * m1 - 18 * a * p1 - 36 * a * m2 - 36 * a * p2 + 18 * a * m3 + 18 * a * p3 -        \
   2 * a * m4 - 2 * a * p4 + 38 * a * a - 70 * m1 * p1 - 12 * m1 * m2 + 24 * m1 * p2 -          \
   38 * m1 * m3 + 16 * m1 * p3 + 12 * m1 * m4 - 6 * m1 * p4 + 46 * m1 * m1 + 24 * p1 * m2 -     \
   12 * p1 * p2 + 16 * p1 * m3 - 38 * p1 * p3 - 6 * p1 * m4 + 12 * p1 * p4 + 46 * p1 * p1 +     \
   14 * m2 * p2 - 12 * m2 * p3 - 2 * m2 * m4 + 2 * m2 * p4 + 11 * m2 * m2 - 12 * p2 * m3 +      \
   2 * p2 * m4 - 2 * p2 * p4 + 11 * p2 * p2 + 2 * m3 * p3 - 6 * m3 * m4 + 10 * m3 * m3 -        \
   6 * p3 * p4 + 10 * p3 * p3 + m4 * m4 + p4 * p4)

#define COR_RCD_STRINGIFY_(x) #x
#define COR_RCD_STRINGIFY(x) COR_RCD_STRINGIFY_(x)
