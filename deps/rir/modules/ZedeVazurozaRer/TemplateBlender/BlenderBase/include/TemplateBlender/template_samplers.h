// Bilinear samplers of the template blender.
//
// Every per-pixel read of the CPU template blender (weights and lens maps on
// the panorama grid, lens images at unit coordinates, gains, masks, logos and
// the direction map) is a member of one family, `bilinearSample`, fixed by
// element type, channel count, coordinate form and the border rule of each
// axis. All members are instantiations of the stitching library's bilinear
// core (maps/bilinear_core.h) with the corners summed top-right first:
//   value = ((P10·w10 + P00·w00) + P01·w01) + P11·w11
// in single precision; integer members truncate toward zero.
//
// Panorama-grid reads wrap columns and clamp rows; lens images are read in unit
// coordinates (x·cols, y·rows) with both axes clamped. A wrapped coordinate
// that rounds to the axis length reads cell 0.
//
// Two ways to call a member: with a cv::Mat (a view is made per call), or with
// a prepared bilinear::ImageView in row loops.
#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "maps/bilinear_core.h"

namespace cor {

namespace template_sampling {
using bilinear::Border;
using bilinear::Coords;
inline constexpr bilinear::Sum kSum = bilinear::Sum::TopRightFirst;
}  // namespace template_sampling

// The family: E element type, C channels of the image, BX/BY border rules, CF
// coordinate form. Writes out[0 .. cn − 1] (cn ≤ C).
template <class E, int C, bilinear::Border BX, bilinear::Border BY, bilinear::Coords CF>
inline void bilinearSample(const bilinear::ImageView<E>& img, float x, float y, E* out, int cn) {
  bilinear::sample<E, E, BX, BY, CF, template_sampling::kSum>(img, x, y, out, cn);
}

template <class E, int C, bilinear::Border BX, bilinear::Border BY, bilinear::Coords CF>
inline void bilinearSample(const cv::Mat& img, float x, float y, E* out, int cn) {
  bilinearSample<E, C, BX, BY, CF>(bilinear::viewOf<E>(img, C), x, y, out, cn);
}

// Named members used by the blender.
namespace tsample {
using bilinear::Border;
using bilinear::Coords;
// Panorama grid: pixel coordinates, columns wrap, rows clamp.
template <class E, int C>
inline void grid(const bilinear::ImageView<E>& v, float x, float y, E* out, int cn) {
  bilinearSample<E, C, Border::Wrap, Border::Clamp, Coords::Pixel>(v, x, y, out, cn);
}
// Lens images and masks: unit by size, both axes clamped.
template <class E, int C>
inline void unit(const bilinear::ImageView<E>& v, float x, float y, E* out, int cn) {
  bilinearSample<E, C, Border::Clamp, Border::Clamp, Coords::UnitBySize>(v, x, y, out, cn);
}
}  // namespace tsample

// The remap table: 8-bit three-channel members indexed by border mode +
// 4 · coordinate form (0 pixel, 1 unit): border 0 clamps both axes, 1 clamps x
// and wraps y, 2 wraps x and clamps y, 3 wraps both; entry 4 scales by size,
// entries 5 to 7 by the last index.
using TemplateSamplerU8C3 = void (*)(const cv::Mat&, float, float, uint8_t*, int);

namespace template_sampling {
template <Border BX, Border BY, Coords CF>
inline void u8c3(const cv::Mat& m, float x, float y, uint8_t* out, int cn) {
  bilinearSample<uint8_t, 3, BX, BY, CF>(m, x, y, out, cn);
}
}  // namespace template_sampling

inline constexpr TemplateSamplerU8C3 remapSamplerTable[8] = {
    template_sampling::u8c3<bilinear::Border::Clamp, bilinear::Border::Clamp,
                            bilinear::Coords::Pixel>,
    template_sampling::u8c3<bilinear::Border::Clamp, bilinear::Border::Wrap,
                            bilinear::Coords::Pixel>,
    template_sampling::u8c3<bilinear::Border::Wrap, bilinear::Border::Clamp,
                            bilinear::Coords::Pixel>,
    template_sampling::u8c3<bilinear::Border::Wrap, bilinear::Border::Wrap,
                            bilinear::Coords::Pixel>,
    template_sampling::u8c3<bilinear::Border::Clamp, bilinear::Border::Clamp,
                            bilinear::Coords::UnitBySize>,
    template_sampling::u8c3<bilinear::Border::Clamp, bilinear::Border::Wrap,
                            bilinear::Coords::UnitByLastIndex>,
    template_sampling::u8c3<bilinear::Border::Wrap, bilinear::Border::Clamp,
                            bilinear::Coords::UnitByLastIndex>,
    template_sampling::u8c3<bilinear::Border::Wrap, bilinear::Border::Wrap,
                            bilinear::Coords::UnitByLastIndex>,
};

}  // namespace cor
