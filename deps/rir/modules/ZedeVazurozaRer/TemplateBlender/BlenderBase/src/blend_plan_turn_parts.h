// What the parts of the blend plan's closed-form turn share
// (blend_plan_turn_rows.cpp, blend_plan_turn_bound.cpp,
// blend_plan_turn_cells.cpp): how near two pixels' lens positions must be
// for the pixels between to go along the line between theirs, and the
// rows of bits of the rewrite zone's pixels and segments, and what a probe
// of the bound reads.
#pragma once

#include <cstdint>

#include "TemplateBlender/blend_plan.h"

namespace cor {

namespace blend_plan_shared {

// Pixels between two worked out in full (a turn grid's columns or rows
// apart) of one kind, reading the same lens or lenses at positions near
// each other, are of that kind too, at positions (and in the blend zone a
// share of the first lens) along the line between theirs: the turn, the lens
// maps and the weights are smooth over a few pixels, so the positions are
// off by far less than the plan's rounding. Such pixels are spans of one
// kind whose positions are rounded together.
constexpr float kNear = 16.0f;  // lens pixels apart, at most

// Bit j of a row of bits, and the same set or cleared.
inline bool bitOf(const uint64_t* row, int j) { return (row[j >> 6] >> (j & 63)) & 1u; }
inline void setBit(uint64_t* row, int j, bool on) {
  const uint64_t b = uint64_t{1} << (j & 63);
  row[j >> 6] = on ? row[j >> 6] | b : row[j >> 6] & ~b;
}

}  // namespace blend_plan_shared

// What a pixel at template point (x, y) reads: its kind and lenses, its
// lens positions in lens pixels and its first lens's share.
struct BlendPlan::Probe {
  uint8_t kind = kZero, pair = 0;
  float px[2] = {0.0f, 0.0f}, py[2] = {0.0f, 0.0f};
  float share = 0.0f;
};

}  // namespace cor
