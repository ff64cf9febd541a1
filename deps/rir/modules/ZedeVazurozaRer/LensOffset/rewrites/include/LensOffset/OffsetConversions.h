// Rewrites of an offset text for another lens guard, image layout, crop or
// image size, and the one-lens offset of a multi-lens rig.
//
// Every rewrite takes the input text and an output text that may be the very
// same string. It parses the input into a fresh cor::LensOffset, changes
// per-lens values and writes the record back in the input's version and
// layout. A refusal (a code outside the tables, a text the record rejects, a
// lens count, version or aspect ratio the rule does not apply to) copies the
// input to the output unchanged. When the record refuses to write the result,
// the output keeps what it held.
//
// Two-lens offsets describe one dual image holding both circles: both lenses
// carry the dual image's size and both centres count from its top-left corner.
// Rules that work per lens halve the widths, move lens 1's centre x left by
// lens 0's halved width, and undo both at the end.
#pragma once

#include <string>
#include <vector>

namespace cor {

// Conversion codes 0..27: lens guards (radius factor and lens type), the
// 3840-wide half-height layouts, side-by-side / stacked layouts and centred
// re-crops. Other codes copy.
void ConvertOffsetToLensType(const std::string& in, std::string& out, int code);
// Crop modes 0..16: re-crops between sensor modes of multi-lens rigs. Other
// modes copy.
void ConvertOffsetToCropMode(const std::string& in, std::string& out, int code);

// Brings every lens image to srcW × srcH, cuts a cropW × cropH window whose
// left edge lies at (srcW − cropW)/2 − shiftX (top edge likewise) and scales
// the window to dstW × dstH. Copies when the window's aspect ratio differs from
// the target's or a lens image's from srcW × srcH. Version 3 keeps xi.
void ScaleOffsetToSize(const std::string& in, std::string& out, int srcW, int srcH, int cropW, int cropH,
                       int dstW, int dstH, float shiftX, float shiftY);
// The same with one shift per lens; lists of another length than the lens
// count are cut or padded with 0.
void ScaleOffsetToSizePerLens(const std::string& in, std::string& out, int srcW, int srcH, int cropW,
                              int cropH, int dstW, int dstH, std::vector<float> shiftsX,
                              std::vector<float> shiftsY);

// The one-lens offset of lens `index`. A one-lens input is copied (0); an
// index outside the lenses or a rejected text copies and returns -1.
int ExtractLensOffset(const std::string& in, std::string& out, int index);

// Two-lens layout conversions (versions 0 and 2).
// Lens 1 from the right half to the lower half: widths halved, heights doubled.
void ConvertOffsetSideBySideToStacked(const std::string& in, std::string& out);
// Lens 1 from the lower half to the right half: widths doubled, heights halved.
void ConvertOffsetStackedToSideBySide(const std::string& in, std::string& out);
// Heights halved and width and height exchanged, centres y moved by the
// half-height band's shift.
void HalveOffsetHeightsAndSwap(const std::string& in, std::string& out);
// Heights doubled and width and height exchanged, centres y moved back.
void DoubleOffsetHeightsAndSwap(const std::string& in, std::string& out);

}  // namespace cor
