/*
 * Puts the export's logo on a render model. The record's location code picks a unit direction,
 * with (0, -1, 0) for codes outside 1 to 3, and direction, image and size are set before the logo
 * is switched on.
 */
#include "project/rendering/export_model_setup.h"

#include <RenderModel/Features/LogoFeature.h>
#include <Source/ImageAsset.h>

namespace atelier {

LogoDirection logoDirectionOfCode(int32_t code) {
  switch (code) {
    case 1:
      return {0.0f, 1.0f, 0.0f};
    case 2:
      return {1.0f, 0.0f, 0.0f};
    case 3:
      return {-1.0f, 0.0f, 0.0f};
    default:
      return {0.0f, -1.0f, 0.0f};
  }
}

void enableLogo(orxrender::LogoFeature& logo, const PersistentExportParam& param) {
  const LogoDirection d = logoDirectionOfCode(param.logoLocation);
  logo.SetLogoDirection(glm::vec3(d.x, d.y, d.z));
  logo.SetLogoImage(
      std::make_shared<orxrender::ImageAsset>(param.logoPath.toLocal8Bit().toStdString(), orxrender::kNoNetworkId));
  logo.SetLogoSize(param.logoSize);
  logo.SetLogoEnabled(true);
}

}  // namespace atelier
