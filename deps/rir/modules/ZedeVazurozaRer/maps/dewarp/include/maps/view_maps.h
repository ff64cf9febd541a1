// Maps of flat views: a square 90-degree view along −X into a lens image, and
// cube faces or that view into the equirectangular panorama. The perspective
// view of a lens is cor::DewarpLens::perspectiveMap (maps/dewarp_lens.h).
//
// Square view of side S: pixel (j, i) looks along (−1, (2j − S') / S',
// (S' − 2i) / S'), S' = S, or S − 1 when normalised is 1. Row i of every map
// starts at entry i·S.
#pragma once

#include "maps/dewarp_lens.h"

namespace cor {

// The square view in a two-lens frame of Wl × Hl: R = lens rotation·Rz(roll)·M
// (M may be null). Every entry is written: invisible or out-of-frame
// directions (0, 0). The frame is split at Wl / 2 by the record's centerX.
// Normalised 1: left-half positions take the sphere maps' normalised output,
// right-half ones are stored as (x / (Wl − 1), y / (Hl − 1)).
float* createAxisViewLensMap(const DewarpLens& lens, const DewarpAngles& angles, int Wl, int Hl,
                             int S, const float* M, float roll, int normalised);

// Panorama positions (column, row) of a W × H panorama for cube face `face`
// (the table of cubeFaceDirection), turned by M when given. Another face
// number writes nothing.
void buildCubeFaceSphereMap(float* map, int W, int H, int S, int face, const float* M);
float* createCubeFaceSphereMap(int W, int H, int S, int face, const float* M);

// Panorama positions of the square view turned by M (required).
void buildAxisViewSphereMap(float* map, int W, int H, int S, const float* M, int normalised);
float* createAxisViewSphereMap(int W, int H, int S, const float* M, int normalised);

}  // namespace cor
