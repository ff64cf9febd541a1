// Render-model set-up shared by the export renders: the logo from the export
// record.
#pragma once

#include <cstdint>
#include <memory>

#include "models/persistent_export_param.h"

namespace orxrender {
class LogoFeature;
}  // namespace orxrender

namespace atelier {

// Where a logo direction code puts the logo: 0 down (0, -1, 0), 1 up, 2 to
// +x, 3 to -x; any other code down.
struct LogoDirection {
  float x = 0.0f;
  float y = -1.0f;
  float z = 0.0f;
};
LogoDirection logoDirectionOfCode(int32_t code);

// The record's logo: direction by its location code, its image, its size,
// switched on.
void enableLogo(orxrender::LogoFeature& logo, const PersistentExportParam& param);

}  // namespace atelier
