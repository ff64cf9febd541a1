// Applying position maps to 8-bit interleaved images, and validity masks of
// maps. Images: W × H pixels of C bytes, rows one after another. Maps: one
// (x, y) float pair per output pixel, row-major with the output's width.
// Operations named create… allocate with new[]; the caller frees with delete[].
#pragma once

#include <cstdint>

namespace cor {

// Bilinear remap in eight asynchronous row bands (floor split). The output is
// cleared first. Positions are x = sx·mx, y = sy·my with (sx, sy) = (Ws, Hs)
// when normalised is 1, else (1, 1). A negative (or NaN) coordinate, or C < 1,
// leaves the pixel 0. A position at or past the last column (row) reads the
// last column (row). Each value is rounded by adding 0.5 and truncating.
void remapBilinear(const uint8_t* src, uint8_t* out, const float* map, int Ws, int Hs, int Wd,
                   int Hd, int C, int normalised);
// A new Wd × Hd × C output filled by remapBilinear with normalised 0.
uint8_t* createRemapped(const uint8_t* src, const float* map, int Ws, int Hs, int Wd, int Hd,
                        int C);

// Each output pixel through remapPixelToBytes (map interpolated, wrap-around,
// Cs source channels, min(Cs, Cd) written at (r·Wd + c)·Cd) in six bands. The
// output is not cleared.
void remapResampled(const uint8_t* src, uint8_t* out, const float* map, int Ws, int Hs, int Wd,
                    int Hd, int Cs, int Cd, int normalised);
uint8_t* createRemappedResampled(const uint8_t* src, const float* map, int Ws, int Hs, int Wd,
                                 int Hd, int Cs, int Cd, int normalised);

// mask[i] = 1 where both coordinates of entry i are not negative, else 0
// (six bands).
void buildMapMask(uint8_t* mask, const float* map, int W, int H);
uint8_t* createMapMask(const float* map, int W, int H);

}  // namespace cor
