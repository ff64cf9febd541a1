/*
 * Turns integer codes for aspect type, mode and option into ratios, default views and output sizes
 * by scanning constant tables from the top, the first matching row deciding. What a lookup gives
 * for a code its table lacks differs from one to the next. Cameras are recognised by the address
 * of global objects, so a copy of one counts as another camera. The rest builds dewarp types and
 * accessory options.
 */
#include "utilities/presets.h"

#include <QObject>
#include <cmath>

#include "Base/CorvanaCamera.h"

namespace atelier {
namespace {

struct AspectRow {
  int type;
  int numerator;
  int denominator;
};
constexpr AspectRow kAspectTypes[] = {{0, 1, 1},   {1, 1, 2},     {2, 9, 16}, {3, 2, 1}, {4, 235, 100},
                                      {5, 4, 3},   {6, 3, 4},     {7, 16, 9}, {8, 3, 2}};

// Ratios tested in this order, for exact equality.
struct RatioRow {
  double ratio;
  int type;
};
// The match is exact, which is why thirds and ninths stand as divisions: 1920.0 / 1080.0 gives the
// same double as 16.0 / 9.0, while a rounded 1.78 matches no row.
constexpr RatioRow kRatioTypes[] = {{1.0, 0},       {0.5, 1},        {0.5625, 2}, {2.0, 3}, {2.35, 4},
                                    {4.0 / 3.0, 5}, {16.0 / 9.0, 7}, {1.5, 8},    {0.75, 6}};

struct OptionRow {
  int id;
  int type;
  int mode;
};
constexpr OptionRow kAspectOptions[] = {{0, 7, 1}, {1, 7, 2}, {2, 7, 0}, {3, 2, 1}, {4, 2, 0},
                                        {5, 0, 1}, {6, 0, 0}, {7, 5, 3}, {8, 4, 3}};

// Fits every mode in the lookups; a row with it must follow the rows of its type that name a mode,
// or it hides them.
constexpr int kAnyMode = -1;
constexpr int kFallbackOption = 0;

// The reverse of the option table, with the pairs the choosers share out.
struct ReverseOptionRow {
  int type;
  int mode;
  int id;
};
// Each option of the table above comes back to its own id: option 7 is (5, 3), which the any-mode
// row of type 5 turns into 7 again. Other pairs are folded in, such as (0, 2), which passes the
// two exact rows of type 0 and gives 8.
constexpr ReverseOptionRow kOptionOfPair[] = {{0, 0, 6},        {0, 1, 5},        {0, kAnyMode, 8}, {2, 0, 4},
                                              {2, 1, 3},        {2, kAnyMode, 8}, {4, kAnyMode, 8}, {5, kAnyMode, 7},
                                              {7, 0, 2},        {7, 1, 0},        {7, 2, 1}};

// Angles in degrees; a row replaces every field.
struct ViewRow {
  int type;
  int mode;
  double fov, maxFov, minFov, distance, maxDistance, minDistance;
};
constexpr ViewRow kDefaultView = {kAnyMode, kAnyMode, 75, 140, 50, 0.6, 1.8, 0.01};
// The Quill's views.
constexpr ViewRow kQuillViews[] = {
    {0, 0, 77, 121, 37.6, 0, 0.9875, 0},           {0, 1, 56.5, 121, 37.6, 0.9875, 0.9875, 0.25},
    {2, 0, 59, 121, 37.6, 0, 0.9875, 0},           {2, 1, 42.5, 121, 37.6, 0.9875, 0.9875, 0.25},
    {4, kAnyMode, 94, 140, 50, 0.3125, 1.8, 0.01}, {5, kAnyMode, 85, 140, 50, 0, 1.8, 0.01},
    {7, 0, 90, 121, 37.6, 0, 0.9875, 0},           {7, 1, 70, 121, 37.6, 0.9875, 0.9875, 0.25},
    {7, 2, 90, 121, 37.6, 0.5, 0.9875, 0.25},
};

struct SizeRow {
  int type;
  int width, height;            // video, or both
  int photoWidth, photoHeight;  // photo
};
constexpr SizeRow kFallbackSize = {kAnyMode, 1920, 1080, 1920, 1080};
constexpr SizeRow kQuillSizes[] = {{0, 1080, 1080, 2560, 2560}, {1, 1280, 2560, 1280, 2560},
                                   {2, 1080, 1920, 1440, 2560}, {3, 2560, 1280, 2560, 1280},
                                   {4, 2560, 1088, 2560, 1090}, {5, 1440, 1080, 2560, 1920},
                                   {7, 1920, 1080, 2560, 1440}};
constexpr SizeRow kHeronRSizes[] = {{0, 2880, 2880, 2880, 2880}, {2, 2160, 3840, 2160, 3840},
                                    {5, 4000, 3000, 4000, 3000}, {7, 3840, 2160, 3840, 2160},
                                    {8, 5472, 3648, 5472, 3648}};
// Type 7 has no row and gets its 1920x1080 from the fallback, so changing the fallback changes it
// as well.
constexpr SizeRow kGeneralSizes[] = {{0, 1440, 1440, 1440, 1440}, {2, 1080, 1920, 1080, 1920},
                                     {4, 2544, 1080, 2544, 1080}, {5, 1440, 1080, 1440, 1080}};

template <typename Row, size_t N>
const Row& sizeRowOf(const Row (&rows)[N], int type, const Row& fallback) {
  for (const Row& r : rows)
    if (r.type == type) return r;
  return fallback;
}

double radians(double degrees) { return degrees * M_PI / 180.0; }

}  // namespace

// ---- aspect types, modes and options ------------------------------------------------

std::pair<int, int> aspectRatioOf(int aspectType) {
  for (const AspectRow& r : kAspectTypes)
    if (r.type == aspectType) return {r.numerator, r.denominator};
  return {16, 9};
}

// A ratio that equals no row gives type 0 (1:1), whereas aspectRatioOf answers 16:9 for an unknown
// type.
int aspectTypeFromRatio(double ratio) {
  for (const RatioRow& r : kRatioTypes)
    if (ratio == r.ratio) return r.type;
  return 0;
}

// An unknown id leaves both outputs as they were, so the caller must set them beforehand.
void aspectRatioSettingOf(int optionId, int& aspectType, int& aspectMode) {
  for (const OptionRow& r : kAspectOptions) {
    if (r.id == optionId) {
      aspectType = r.type;
      aspectMode = r.mode;
      return;
    }
  }
}

int aspectOptionOf(int aspectType, int aspectMode) {
  for (const ReverseOptionRow& r : kOptionOfPair)
    if (r.type == aspectType && (r.mode == aspectMode || r.mode == kAnyMode)) return r.id;
  return kFallbackOption;
}

// The keys are option ids, not aspect types: key 3 is the option for type 2 (9:16), though type 3
// is 2:1.
QMap<int, QString> aspectRatioNames() {
  return {{0, QObject::tr("16:9(Wide)")}, {3, QObject::tr("9:16(Wide)")}, {5, QObject::tr("1:1(Wide)")}};
}

// ---- default views and output sizes ------------------------------------------------------

ViewParams getDefaultViewParams(const orxrender::CorvanaCamera* camera, int aspectType, int aspectMode) {
  const ViewRow* row = &kDefaultView;
  if (camera == &orxrender::kQuillCamera) {
    for (const ViewRow& r : kQuillViews) {
      if (r.type == aspectType && (r.mode == aspectMode || r.mode == kAnyMode)) {
        row = &r;
        break;
      }
    }
  }
  // Only the angles are converted, the distances go on as they stand: the Quill's (7, 1) gives a
  // field of view of 70 degrees, about 1.222 radians.
  return {radians(row->fov), radians(row->maxFov), radians(row->minFov),
          row->distance,     row->maxDistance,     row->minDistance};
}

std::pair<int, int> getAspectRatioResolution(const orxrender::CorvanaCamera* camera, int aspectType, bool video,
                                             bool generalSizes) {
  // Only the Quill tells video from photo: type 4 gives 2560x1088 for video and 2560x1090 for a
  // photo.
  if (camera == &orxrender::kQuillCamera) {
    const SizeRow& r = sizeRowOf(kQuillSizes, aspectType, kFallbackSize);
    return video ? std::pair{r.width, r.height} : std::pair{r.photoWidth, r.photoHeight};
  }
  // generalSizes matters only for the Heron R, where it makes type 5 1440x1080 instead of
  // 4000x3000.
  const SizeRow& r = camera == &orxrender::kHeronRCamera && !generalSizes
                         ? sizeRowOf(kHeronRSizes, aspectType, kFallbackSize)
                         : sizeRowOf(kGeneralSizes, aspectType, kFallbackSize);
  return {r.width, r.height};
}

// ---- dewarp types -------------------------------------------------------------------------

void DewarpType::setType(int value) {
  // A value outside the list becomes the list's first entry, so the order of supportedTypes
  // matters: 4 turns into 0 on the normal type, and 9 into 4 on the POV type. The list must not be
  // empty, as front() is read from it.
  const std::vector<int> supported = supportedTypes();
  bool known = false;
  for (int t : supported) known = known || t == value;
  value_ = known ? value : supported.front();
}

std::vector<int> NormalDewarpType::supportedTypes() const { return {0, 1, 2, 3}; }
std::shared_ptr<DewarpType> NormalDewarpType::clone() const { return std::make_shared<NormalDewarpType>(*this); }

std::vector<int> PovDewarpType::supportedTypes() const { return {4, 0, 1, 2, 3}; }
std::shared_ptr<DewarpType> PovDewarpType::clone() const { return std::make_shared<PovDewarpType>(*this); }

std::shared_ptr<DewarpType> makeNormalDewarpType() { return std::make_shared<NormalDewarpType>(); }
std::shared_ptr<DewarpType> makePovDewarpType() { return std::make_shared<PovDewarpType>(); }

// ---- accessories ---------------------------------------------------------------------------

std::shared_ptr<AccessoryOption> makeAccessoryOption(const QString& name, int value) {
  return std::make_shared<AccessoryOption>(AccessoryOption{name, value});
}
std::shared_ptr<AccessoryOption> makeNormalAccessory() { return makeAccessoryOption(QObject::tr("Normal"), 0); }
std::shared_ptr<AccessoryOption> makeLensGuardsAccessory() {
  return makeAccessoryOption(QObject::tr("Lens Guards"), 1);
}
// Shares the value 1 with the lens guards, so only the name tells the two apart.
std::shared_ptr<AccessoryOption> makeWaterproofCaseAccessory() {
  return makeAccessoryOption(QObject::tr("Waterproof Case"), 1);
}
std::shared_ptr<AccessoryOption> makeDivingShellAboveWaterAccessory() {
  return makeAccessoryOption(QObject::tr("Diving Shell(Above water)"), 2);
}
std::shared_ptr<AccessoryOption> makeDivingShellUnderWaterAccessory() {
  return makeAccessoryOption(QObject::tr("Diving Shell(Under water)"), 3);
}

}  // namespace atelier
