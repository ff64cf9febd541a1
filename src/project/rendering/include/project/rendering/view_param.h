// Fields of view of the flat view of wide-angle footage, per dewarp type and
// stabilisation, read from the table "data/view_param.json" beside the
// program: lens key ("wide_angle_577", "wide_angle_283"), media key ("video",
// "image"), recording key "%d_%d_%.2f" (display width, height, frame rate, 0
// for photos), then dewarp type to degrees or to {"0": off, "1": on}.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "models/timeline/camera_transform.h"

using atelier::Angle;

class ViewParam {
 public:
  ViewParam(int width, int height);
  virtual ~ViewParam() = default;
  // From the horizontal angle and the display size; in radians.
  virtual Angle GetVerticalFov(int type, bool stabilization) const;
  // In degrees.
  virtual Angle GetHorizontalFov(int type, bool stabilization) const = 0;

 protected:
  int32_t aspectWidth_ = 4;
  int32_t aspectHeight_ = 3;
};

class WideAngleViewParam : public ViewParam {
 public:
  WideAngleViewParam(int width, int height, std::shared_ptr<const nlohmann::json> footage);
  Angle GetHorizontalFov(int type, bool stabilization) const override;

 private:
  std::shared_ptr<const nlohmann::json> footage_;
};

class DefaultViewParam : public ViewParam {
 public:
  DefaultViewParam();
  Angle GetHorizontalFov(int type, bool stabilization) const override;
};

namespace atelier {

// The angle of a type the table lacks, and of a file without a table.
inline constexpr double kFallbackHorizontalFov = 55.0;

// The table beside the program (the application folder + "/data/view_param.json").
std::string viewParamTablePath();
// The footage's object of the table at `tablePath`: root[lens][media][recording];
// a missing file, a parse error or a missing level gives a null object.
std::shared_ptr<WideAngleViewParam> loadWideAngleViewParam(const std::string& tablePath, const std::string& lensKey,
                                                           const std::string& mediaKey, int width, int height,
                                                           double frameRate);
// The four variants over the table beside the program.
std::shared_ptr<WideAngleViewParam> loadWideAngleViewParam577Video(int width, int height, double frameRate);
std::shared_ptr<WideAngleViewParam> loadWideAngleViewParam283Video(int width, int height, double frameRate);
std::shared_ptr<WideAngleViewParam> loadWideAngleViewParam283Image(int width, int height);
std::shared_ptr<WideAngleViewParam> loadWideAngleViewParam577Image(int width, int height);

// Default view distance of the flat view: 1.0 for types 0, 1, 4; 0.0 for 2,
// 3; 0.6 otherwise.
double defaultViewDistanceForType(int type);

}  // namespace atelier
