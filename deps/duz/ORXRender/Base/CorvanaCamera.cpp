/*
 * Expands the camera list twice, into the global descriptors and into the address table that
 * lookup by name walks, so one list entry feeds both.
 */
#include "Base/CorvanaCamera.h"

#include <algorithm>
#include <cctype>

namespace orxrender {

// The header's extern declaration gives these const objects external linkage; without it they
// would be private to this file.
#define CORVANA_CAMERA_DEFINE(id, name) const CorvanaCamera k##id##Camera(name);
CORVANA_CAMERA_LIST(CORVANA_CAMERA_DEFINE)
#undef CORVANA_CAMERA_DEFINE

const CorvanaCamera* CorvanaCamera::CameraByName(const std::string& name) {
#define CORVANA_CAMERA_ADDRESS(id, name) &k##id##Camera,
  static const CorvanaCamera* const kAll[] = {CORVANA_CAMERA_LIST(CORVANA_CAMERA_ADDRESS)};
#undef CORVANA_CAMERA_ADDRESS
  for (const CorvanaCamera* camera : kAll) {
    if (camera->GetName() == name) return camera;
  }
  // Only this fallback ignores case: "PLOVER 2" finds the Plover, while "corvana tern" gives null.
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find("plover") != std::string::npos) return &kPloverCamera;
  return nullptr;
}

}  // namespace orxrender
