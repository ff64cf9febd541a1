// Render set-up shared by the previews, the exports and their dialogs.
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <cmath>

#include "Filters/FilterObject/SharpenFilters.h"
#include "RenderModel/RenderModel.h"
#include "RenderModel/RenderModelType.h"
#include "llog/llog.h"
#include "utilities/helpers.h"

namespace atelier::util {

namespace {

// Layout bit, text, listed only when all layouts are asked for.
struct StereoLayout {
  int bit;
  const char* text;
  bool allOnly;
};
// The values are single bits, so a set of layouts can be held in one int.
const StereoLayout kStereoLayouts[] = {
    {1, QT_TRANSLATE_NOOP("atelier::util::Helpers", "Horizontal VR180 3D(LR)"), false},
    {2, QT_TRANSLATE_NOOP("atelier::util::Helpers", "Horizontal VR180 3D(RL)"), false},
    {4, QT_TRANSLATE_NOOP("atelier::util::Helpers", "Vertical VR180 3D(LR)"), true},
    {8, QT_TRANSLATE_NOOP("atelier::util::Helpers", "Vertical VR180 3D(RL)"), true},
    {16, QT_TRANSLATE_NOOP("atelier::util::Helpers", "VR360 3D(LR)"), true},
    {32, QT_TRANSLATE_NOOP("atelier::util::Helpers", "VR360 3D(RL)"), true},
};

// Encoding format code and text; ProRes is written by prores_ks.
struct Encoder {
  int code;
  const char* text;
};
const Encoder kEncoders[] = {
    {0, QT_TRANSLATE_NOOP("atelier::util::Helpers", "H.264")},
    {1, QT_TRANSLATE_NOOP("atelier::util::Helpers", "H.265")},
    {2, QT_TRANSLATE_NOOP("atelier::util::Helpers", "ProRes 422")},
};

// The context must be the same text as in the QT_TRANSLATE_NOOP entries above, or the lookup finds
// nothing and the English text is shown.
QString Translated(const char* text) { return QCoreApplication::translate("atelier::util::Helpers", text); }

constexpr float kCaseBlendAngle = 0.06981317f;  // 4 degrees
constexpr float kExportSharpness = 0.2777778f;

}  // namespace

// Picks the stitch type: 2 for video or 1 for a photo when enabled, 3 when only image fusion or
// the drone flag asks for it, 0 otherwise. Render models that are neither sphere nor plane
// stitching are left untouched.
void Helpers::setupDynamicStitching(orxrender::RenderModelType& type, bool enabled, int accessory, bool skykit,
                                    bool imageFusion, bool isVideo, bool forExport) {
  LLOG(INFO) << "~~ setup dynamic stitching, enabled:" << int(enabled) << ", image fusion: " << int(imageFusion)
             << ", drone flag: " << int(skykit) << ", is video: " << int(isVideo);
  if (type.GetType() != orxrender::RenderModelType::SPHERE_STITCHING &&
      type.GetType() != orxrender::RenderModelType::PLANE_STITCHING)
    return;
  if (enabled) {
    type.SetDynamicVertex(true);
    type.SetDynamicStitchType(isVideo ? 2 : 1);
    if (forExport) type.SetHwaccelFlags(0);
    type.SetDroneFlag(skykit);
  } else if (imageFusion || skykit) {
    type.SetDynamicStitchType(3);
  } else {
    type.SetDynamicStitchType(0);
    // Nothing below applies without stitching, so accuracy, fusion and colour settings already on
    // the type keep their values.
    return;
  }
  if (forExport) type.SetAccuracyLevel(1);
  type.SetImageFusion(imageFusion);
  if (accessory == 1) {
    type.SetColorAdjust(true);
    type.SetDynamicStitchBlendAngle(kCaseBlendAngle);
  }
}

void Helpers::setupSharpnessFilter(const std::shared_ptr<orxrender::RenderModel>& model) {
  if (!model) return;
  auto filter = std::make_shared<orxrender::SharpnessFilter>();
  filter->SetSharpness(exportSharpness());
  model->SetFilters({filter});
  LLOG(INFO) << "set sharpness: " << filter->GetSharpness();
}

float Helpers::exportSharpness() { return kExportSharpness; }

// Scales the tangent of the half angle, in radians, by second over first; convertFovToHorizontal
// is its inverse. At 16:9, 90 degrees becomes 2 * atan(9 / 16), about 58.7 degrees. The tangent
// comes first in the product so that the division is not done in integers, where 9 / 16 would be
// 0.
float Helpers::convertFov(float fov, const std::pair<int, int>& ratio) {
  return static_cast<float>(2.0 * std::atan(std::tan(fov / 2.0) * ratio.second / ratio.first));
}

float Helpers::convertFovToHorizontal(float fov, const std::pair<int, int>& ratio) {
  return static_cast<float>(2.0 * std::atan(std::tan(fov / 2.0) * ratio.first / ratio.second));
}

// Keeps the scale of the picture while 192 rows are added: for 90 degrees and a height of 1920 the
// half tangent grows from 1 to 1.1, giving about 95.5 degrees.
double Helpers::widenFovForExtraRows(double fov, int, int height) {
  return 2.0 * std::atan(std::tan(fov / 2.0) * (height + 192) / height);
}

// The map is keyed by layout bit and so sorted by it. Without all, only bits 1 and 2 are listed.
// Texts are translated at the call, so a list fetched earlier keeps its old language.
QMap<int, QString> Helpers::stereoLayoutNames(bool all) {
  QMap<int, QString> names;
  for (const StereoLayout& layout : kStereoLayouts)
    if (all || !layout.allOnly) names.insert(layout.bit, Translated(layout.text));
  return names;
}

void Helpers::fillEncoderComboBox(QComboBox* combo) {
  if (!combo) return;
  combo->clear();
  // The format code is stored as the item's data, so callers should read that and not the row
  // number.
  for (const Encoder& encoder : kEncoders) combo->addItem(QIcon(), Translated(encoder.text), encoder.code);
}

}  // namespace atelier::util
