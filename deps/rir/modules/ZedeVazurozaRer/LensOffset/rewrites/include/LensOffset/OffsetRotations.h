// Rewrites of an offset text for a turned image and for the lens angles of a
// two-lens rig. In- and output text may be the same string; refusals copy the
// input unchanged (see OffsetConversions.h).
#pragma once

#include <string>

namespace cor {

// Turns a one-lens offset by `angle` degrees in the image plane. Applies when
// the angle truncated to an integer is 0, 90, 180 or −90 (±90 exchange width
// and height); the turn itself uses the exact angle. updateAngles stores the
// turned lens angles; setCameraType sets camera type 5.
void RotateOffset(const std::string& in, std::string& out, float angle, int setCameraType, int updateAngles);
// Turns a two-lens dual image (lens 0 by the angle, lens 1 the other way) and,
// with exchangeLenses, swaps front and back: both lenses are turned by
// Rz(180)·Ry(180) and each circle moves into the other half.
void RotateDualLensOffset(const std::string& in, std::string& out, float angle, int exchangeLenses);
// Puts lens `anchor` (0 or 1) of a two-lens offset on its camera type's
// default angles and carries the other lens along, keeping R1·(R0·Rz180)ᵀ.
// Other anchors put both lenses on the defaults.
void RebaseLensAngles(const std::string& in, std::string& out, int anchor);
// Spreads the rig's deviation from its default angles half and half over both
// lenses, keeping the rotation between them.
void SplitLensDeviation(const std::string& in, std::string& out);

}  // namespace cor
