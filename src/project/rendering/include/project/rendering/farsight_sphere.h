// The sphere model an auto-framed clip is drawn on, in the preview and in
// the export: the whole panorama, stitched from the lenses when the footage
// has an offset text (two lens files side by side in layout 2), else the
// equirectangular picture as it stands; the footage's stabiliser from the
// shared cache.
#pragma once

#include <RenderModel/RenderModelType.h>

#include <memory>
#include <optional>
#include <string>

namespace orxrender {
class RenderModel;
class Stabilizer;
}  // namespace orxrender

namespace atelier {

class CorvaMetaData;

struct FarsightSphereChoice {
  std::string offset;        // empty: the equirectangular sphere
  bool twoFiles = false;     // the footage's source group has more than one file
  bool dynamicStitching = false;
  int accessory = 100;
  bool skykit = false;       // the drone kit
  bool imageFusion = false;
  bool forExport = false;
};

// The descriptor of the choice: SPHERE_STITCHING with the offset, dynamic
// vertices and the stitching set-up, or SPHERE_EQUIRECTANGULAR without.
// The preview's dynamic stitching runs in the background (the render thread
// draws the last seam maps and never waits for the stitcher).
orxrender::RenderModelType farsightSphereType(const FarsightSphereChoice& choice);

// The stabiliser of the footage's asset from the shared cache (stored
// there); empty without an asset. With `selfie`, the asset answers it as its
// "is_selfie" value while the stabiliser is made and its own answer again
// afterwards.
std::shared_ptr<orxrender::Stabilizer> farsightStabilizer(const std::shared_ptr<CorvaMetaData>& metadata,
                                                          std::optional<bool> selfie);

// The engine's standard sphere view an auto-framed clip is seen in: the
// camera in the centre (distance 0), 90 degrees of vertical field of view.
constexpr int kFarsightViewMode = 1;

// The sphere model of the descriptor, seen in kFarsightViewMode, with the stabiliser switched on when
// there is one.
std::shared_ptr<orxrender::RenderModel> makeFarsightSphere(const orxrender::RenderModelType& type,
                                                           const std::shared_ptr<orxrender::Stabilizer>& stabilizer);

}  // namespace atelier
