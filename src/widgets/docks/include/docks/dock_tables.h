// The data the setting docks share, written once: the dewarp type codes and
// names, the footage type names of the file facts, and the visibility rules
// of the docks and their rows per footage kind (the docks decide with these
// rules, the tests check the docks against them).
#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace orxrender {
class CorvanaCamera;
}

namespace atelier {

class CorvaMetaData;
class SourceGroup;

namespace docks {

// Dewarp types: 0 "Ultra Wide", 1 "Wide", 2 "Linear", 3 "Narrow",
// 4 "Ultra Wide+", 5 "Original Fov" (offered by the combo-box dock only).
struct DewarpTypeEntry {
  int code;
  const char* text;
};
const std::vector<DewarpTypeEntry>& dewarpTypes();
// The translated name (QObject context); empty for an unknown code.
QString dewarpTypeName(int code);
// The radio-button dock's buttons in their order: 4, 0, 1, 2, 3.
const std::vector<int>& dewarpButtonOrder();

// The footage type's name on the file facts (codes of the source group;
// 1001 and unknown codes "Unknown"), translated in the file-facts context.
QString footageTypeName(int code);

// What the visibility rules read of one file, worked out once per update.
struct FootageFacts {
  bool enabled = false;
  bool pathEmpty = true;
  bool isFile = false;
  bool exists = false;
  bool hasMetadata = false;
  bool hasAsset = false;
  bool video = false;
  bool raw = false;  // a DNG photo
  bool wide = false;
  bool bulletTime = false;
  bool steadixOnline = false;
  bool hasCameraType = false;
  bool canStabilize = false;
  bool directionCapable = false;
  bool styleCapable = false;
  bool hasAudio = false;
  double frameRate = 0.0;
  int mediaCode = -1;  // -1 without metadata
  const orxrender::CorvanaCamera* camera = nullptr;
  // The source group of the path (footage type, its first file's facts).
  int groupType = -1;
  bool groupHasProject = false;
  bool groupStabilizer = false;
  bool groupFirstNotWide = false;
  // The merged picture of an HDR or super-night group is on screen.
  bool mergedPreview = false;
  bool hasProject = false;
  bool hasDewarpHolder = false;
  bool projectSkykit = false;

  bool isQuill() const;
  bool isHeronR() const;
  bool isZephyr() const;
  bool panoramic() const;
};
FootageFacts footageFacts(bool enabled, const QString& path);

// The docks and rows whose visibility depends on the footage.
enum class Shown {
  kStabilization,
  kStabilizationUse,
  kStabilizationDirection,
  kStabilizationStyle,
  kStitching,
  kAccessory,
  kOptimization,
  kDroneMount,
  kCalibration,
  kLogo,
  kProjectionType,
  kDewarpType,
  kImageProcess,
  kColorEnhancement,
  kUnderWater,
  kAudioDenoise,
  kFileInfo,
};
struct VisibilityRule {
  Shown what;
  const char* name;  // the dock's or row's object name in the tests
  bool (*rule)(const FootageFacts&);
};
const std::vector<VisibilityRule>& visibilityRules();
bool shown(Shown what, const FootageFacts& facts);

}  // namespace docks
}  // namespace atelier
