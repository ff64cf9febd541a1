// The codes and fixed tables that the player docks, export dialogs, project
// settings, render delegates and footage library share for reframed output:
// aspect types with their ratios, aspect modes and the chooser's option ids,
// default virtual-camera views and output resolutions per camera model,
// dewarp (field-of-view) types and protective accessories.
#pragma once

#include <QMap>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace orxrender {
class CorvanaCamera;
}

namespace atelier {

// ---- aspect types, modes and options

// Numerator and denominator of an aspect type; any other value gives 16 : 9.
std::pair<int, int> aspectRatioOf(int aspectType);
// The aspect type whose ratio is exactly this one; 0 for any other value.
int aspectTypeFromRatio(double ratio);
// The (type, mode) pair of a chooser option; ids outside 0 to 8 leave both
// outputs as they are.
void aspectRatioSettingOf(int optionId, int& aspectType, int& aspectMode);
// The chooser option of a (type, mode) pair; pairs no chooser produces give
// option 0, the 16:9 wide view.
int aspectOptionOf(int aspectType, int aspectMode);
// Option id to name, for the three wide options.
QMap<int, QString> aspectRatioNames();

// ---- default views and output sizes

// Angles in radians.
struct ViewParams {
  double fov = 0;
  double maxFov = 0;
  double minFov = 0;
  double distance = 0;
  double maxDistance = 0;
  double minDistance = 0;
};

ViewParams getDefaultViewParams(const orxrender::CorvanaCamera* camera, int aspectType, int aspectMode);
// Width and height of the output.
std::pair<int, int> getAspectRatioResolution(const orxrender::CorvanaCamera* camera, int aspectType, bool video,
                                             bool generalSizes);

// ---- dewarp types: 4 "Ultra Wide+", 0 "Ultra Wide", 1 "Wide", 2 "Linear",
// 3 "Narrow"

class DewarpType {
 public:
  virtual ~DewarpType() = default;
  virtual std::vector<int> supportedTypes() const = 0;
  virtual std::shared_ptr<DewarpType> clone() const = 0;
  // Keeps a supported value, otherwise stores the first supported type.
  void setType(int value);
  int type() const { return value_; }

 protected:
  int value_ = 0;
};

class NormalDewarpType : public DewarpType {
 public:
  std::vector<int> supportedTypes() const override;
  std::shared_ptr<DewarpType> clone() const override;
};

// Cropped wide-angle video.
class PovDewarpType : public DewarpType {
 public:
  std::vector<int> supportedTypes() const override;
  std::shared_ptr<DewarpType> clone() const override;
};

std::shared_ptr<DewarpType> makeNormalDewarpType();
std::shared_ptr<DewarpType> makePovDewarpType();

// ---- protective accessories

struct AccessoryOption {
  QString name;
  int value = 0;
};

std::shared_ptr<AccessoryOption> makeAccessoryOption(const QString& name, int value);
std::shared_ptr<AccessoryOption> makeNormalAccessory();
std::shared_ptr<AccessoryOption> makeLensGuardsAccessory();
std::shared_ptr<AccessoryOption> makeWaterproofCaseAccessory();
std::shared_ptr<AccessoryOption> makeDivingShellAboveWaterAccessory();
std::shared_ptr<AccessoryOption> makeDivingShellUnderWaterAccessory();

}  // namespace atelier
