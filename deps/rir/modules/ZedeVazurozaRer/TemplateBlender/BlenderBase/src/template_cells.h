// Template-cell reads shared by the blend row kernels and the blend plan: the
// coverage bits of a resolved cell and a grid sample at a resolved cell.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "TemplateBlender/template_samplers.h"
#include "maps/bilinear_core.h"

namespace cor::template_cells {

// The OR of the coverage bytes of a template cell.
inline unsigned cellBits(const bilinear::ImageView<uint8_t>& c, const bilinear::AxisCell& cx,
                         const bilinear::AxisCell& cy) {
  const uint8_t* r0 = c.data + static_cast<size_t>(cy.i0) * c.step;
  const uint8_t* r1 = c.data + static_cast<size_t>(cy.i1) * c.step;
  return static_cast<unsigned>(r0[cx.i0] | r0[cx.i1] | r1[cx.i0] | r1[cx.i1]);
}

// The OR of the coverage bytes of the four cells around (x, y) of a turned
// point: a column that reaches the width (longitude 0 after a rotation) is
// column 0, rows clamp.
inline unsigned coverageBits(const bilinear::ImageView<uint8_t>& c, float x, float y) {
  int x0 = static_cast<int>(x);
  if (!(x0 >= 0 && x0 < c.cols)) x0 = 0;
  int x1 = static_cast<int>(x + 1.0f);
  if (!(x1 >= 0 && x1 < c.cols)) x1 = 0;
  const int y0 = std::clamp(static_cast<int>(y), 0, c.rows - 1);
  const int y1 = std::clamp(static_cast<int>(y + 1.0f), 0, c.rows - 1);
  const uint8_t* r0 = c.data + static_cast<size_t>(y0) * c.step;
  const uint8_t* r1 = c.data + static_cast<size_t>(y1) * c.step;
  return static_cast<unsigned>(r0[x0] | r0[x1] | r1[x0] | r1[x1]);
}

// A panorama-grid sample (pixel coordinates, columns wrap, rows clamp) at a
// cell already resolved: the arithmetic of tsample::grid without resolving the
// axes again.
inline void atCell(const bilinear::ImageView<float>& v, const bilinear::AxisCell& cx,
                   const bilinear::AxisCell& cy, const bilinear::Weights& w, float* out, int cn) {
  bilinear::interpolate<template_sampling::kSum>(v.pixel(cx.i0, cy.i0), v.pixel(cx.i1, cy.i0),
                                                 v.pixel(cx.i0, cy.i1), v.pixel(cx.i1, cy.i1), w,
                                                 out, cn);
}

}  // namespace cor::template_cells
