/*
 * Supplies the fields of view for a lens type, horizontally from a JSON table or fixed values and
 * vertically from the aspect ratio. The load functions pick one table node by lens, medium and
 * recording and give it to a WideAngleViewParam, which reads it on each query. A failed lookup
 * raises no error but ends in the fallback angle.
 */
#include "project/rendering/view_param.h"

#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <cstdio>

ViewParam::ViewParam(int width, int height) : aspectWidth_(width), aspectHeight_(height) {}

// Divides the tangent of the half angle, not the angle: 90 degrees at 16:9 gives 2 * atan(1 /
// 1.778), about 58.7 degrees. The result is in radians, marked by the 0, while the table's degrees
// carry a 1.
Angle ViewParam::GetVerticalFov(int type, bool stabilization) const {
  const double h = GetHorizontalFov(type, stabilization).toRadians();
  const double aspect = static_cast<double>(aspectWidth_) / static_cast<double>(aspectHeight_);
  return Angle{2.0 * std::atan(std::tan(h / 2.0) / aspect), 0};
}

WideAngleViewParam::WideAngleViewParam(int width, int height, std::shared_ptr<const nlohmann::json> footage)
    : ViewParam(width, height), footage_(std::move(footage)) {}

// An entry is either one number for both stabilisation states or an object with the keys "1" (on)
// and "0" (off). A missing key or another kind of value gives the fallback.
Angle WideAngleViewParam::GetHorizontalFov(int type, bool stabilization) const {
  const Angle fallback{atelier::kFallbackHorizontalFov, 1};
  if (!footage_ || !footage_->is_object()) return fallback;
  // Type 4 has no entry of its own in use; it shares that of type 0.
  if (type == 4) type = 0;
  const auto entry = footage_->find(std::to_string(type));
  if (entry == footage_->end()) return fallback;
  if (entry->is_number()) return Angle{entry->get<double>(), 1};
  if (entry->is_object()) {
    const auto flag = entry->find(stabilization ? "1" : "0");
    if (flag != entry->end() && flag->is_number()) return Angle{flag->get<double>(), 1};
  }
  return fallback;
}

DefaultViewParam::DefaultViewParam() : ViewParam(16, 9) {}

Angle DefaultViewParam::GetHorizontalFov(int type, bool) const {
  switch (type) {
    case 1: return Angle{51, 1};
    case 2: return Angle{82, 1};
    case 3: return Angle{70, 1};
    default: return Angle{atelier::kFallbackHorizontalFov, 1};
  }
}

namespace atelier {

std::string viewParamTablePath() {
  // The local 8-bit encoding matches the fromLocal8Bit in loadWideAngleViewParam, which turns the
  // path back.
  return (QCoreApplication::applicationDirPath() + "/data/view_param.json").toLocal8Bit().toStdString();
}

std::shared_ptr<WideAngleViewParam> loadWideAngleViewParam(const std::string& tablePath, const std::string& lensKey,
                                                           const std::string& mediaKey, int width, int height,
                                                           double frameRate) {
  QFile file(QString::fromLocal8Bit(tablePath.c_str()));
  const std::string text = file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  // With exceptions off, bad or empty text gives a discarded value. That is no object, so an
  // unreadable file ends like a missing key.
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  char recording[64];
  // Table keys need two decimals: 3840 x 2160 at 30 is looked up as "3840_2160_30.00".
  std::snprintf(recording, sizeof recording, "%d_%d_%.2f", width, height, frameRate);
  const nlohmann::json* node = &root;
  for (const std::string& key : {lensKey, mediaKey, std::string(recording)}) {
    if (!node || !node->is_object()) {
      node = nullptr;
      break;
    }
    const auto child = node->find(key);
    node = (child != node->end() && child->is_object()) ? &*child : nullptr;
  }
  // The node is copied because the parsed table ends with this function. Without a node a JSON
  // null is stored, which GetHorizontalFov answers with the fallback.
  auto footage = std::make_shared<const nlohmann::json>(node ? *node : nlohmann::json());
  return std::make_shared<WideAngleViewParam>(width, height, std::move(footage));
}

std::shared_ptr<WideAngleViewParam> loadWideAngleViewParam577Video(int width, int height, double frameRate) {
  return loadWideAngleViewParam(viewParamTablePath(), "wide_angle_577", "video", width, height, frameRate);
}
std::shared_ptr<WideAngleViewParam> loadWideAngleViewParam283Video(int width, int height, double frameRate) {
  return loadWideAngleViewParam(viewParamTablePath(), "wide_angle_283", "video", width, height, frameRate);
}
// Images pass rate 0, so their keys end in "_0.00".
std::shared_ptr<WideAngleViewParam> loadWideAngleViewParam283Image(int width, int height) {
  return loadWideAngleViewParam(viewParamTablePath(), "wide_angle_283", "image", width, height, 0);
}
std::shared_ptr<WideAngleViewParam> loadWideAngleViewParam577Image(int width, int height) {
  return loadWideAngleViewParam(viewParamTablePath(), "wide_angle_577", "image", width, height, 0);
}

double defaultViewDistanceForType(int type) {
  switch (type) {
    case 0:
    case 1:
    case 4: return 1.0;
    case 2:
    case 3: return 0.0;
    default: return 0.6;
  }
}

}  // namespace atelier
