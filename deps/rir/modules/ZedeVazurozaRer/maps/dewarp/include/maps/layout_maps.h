// Maps between the equirectangular panorama and two other 360-degree layouts:
// a cube map of six s × s faces in a 3 × 2 grid (s = cubeW / 3) and a square
// pyramid layout of side c (base in the central diamond, the four side faces
// in the corner triangles, the apex at the image corners).
//
// Forward builders (one entry per layout pixel) hold panorama positions: for
// a unit direction q, longitude atan2(−q.y, q.x) / 2π in [0, 1) and latitude
// acos(q.z) / π, scaled by (panoW − 1, panoH − 1) unless normalised is 1.
// Inverse builders (one entry per panorama pixel) hold layout positions,
// scaled by (layoutW − 1, layoutH − 1) unless normalised is non-zero. The
// rotation R (nine floats, or null for none) turns a layout direction p into
// R·p before the look-up. Forward builders fill only the rows their map's
// height holds. The New forms return a zero-filled new[] map.
#pragma once

namespace cor {

// Map of cubeW × cubeH entries; fills 3s × min(2s, cubeH).
void cubeToPanoramaMap(float* map, int panoW, int panoH, int cubeW, int cubeH, const float* R,
                       int normalised);
float* cubeToPanoramaMapNew(int panoW, int panoH, int cubeW, int cubeH, const float* R,
                            int normalised);
// Map of panoW × panoH entries.
void panoramaToCubeMap(float* map, int cubeW, int cubeH, int panoW, int panoH, const float* R,
                       int normalised);
float* panoramaToCubeMapNew(int cubeW, int cubeH, int panoW, int panoH, const float* R,
                            int normalised);

// Map of side × height entries; fills side × min(side, height).
void pyramidToPanoramaMap(float* map, int panoW, int panoH, int side, int height, const float* R,
                          int normalised);
float* pyramidToPanoramaMapNew(int panoW, int panoH, int side, int height, const float* R,
                               int normalised);
// Map of panoW × panoH entries; directions in no region leave their entry.
void panoramaToPyramidMap(float* map, int pyrW, int pyrH, int panoW, int panoH, const float* R,
                          int normalised);
float* panoramaToPyramidMapNew(int pyrW, int pyrH, int panoW, int panoH, const float* R,
                               int normalised);

}  // namespace cor
