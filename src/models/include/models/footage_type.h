// Footage type codes (what kind of recording a footage unit is; project
// files store the code as a name) and badge codes (the kind or resolution
// mark drawn on a footage thumbnail).
#pragma once

#include <QString>
#include <array>
#include <string_view>

namespace atelier {

// A plain int in every record that holds it.
namespace FootageType {
constexpr int kVideoNormal = 0;
constexpr int kVideoBulletTime = 1;
constexpr int kVideoTimelapse = 2;
constexpr int kPhotoNormal = 3;
constexpr int kPhotoHdr = 4;
constexpr int kPhotoInterval = 5;
constexpr int kVideoHdr = 6;
constexpr int kPhotoBurst = 7;
constexpr int kVideoStaticTimelapse = 8;
constexpr int kVideoPacewarp = 9;  // no name in project files
constexpr int kPhotoSuperNight = 10;
constexpr int kPhotoRaw = 1000;
constexpr int kUnknown = 1001;  // no name; the type of a new footage unit
}  // namespace FootageType

struct FootageTypeName {
  int code;
  std::string_view name;
};

// The named codes, in code order.
inline constexpr std::array<FootageTypeName, 11> kFootageTypeNames{{
    {FootageType::kVideoNormal, "video_normal"},
    {FootageType::kVideoBulletTime, "video_bullet_time"},
    {FootageType::kVideoTimelapse, "video_timelapse"},
    {FootageType::kPhotoNormal, "photo_normal"},
    {FootageType::kPhotoHdr, "photo_hdr"},
    {FootageType::kPhotoInterval, "photo_interval"},
    {FootageType::kVideoHdr, "video_hdr"},
    {FootageType::kPhotoBurst, "photo_burst"},
    {FootageType::kVideoStaticTimelapse, "video_static_timelapse"},
    {FootageType::kPhotoSuperNight, "photo_super_night"},
    {FootageType::kPhotoRaw, "photo_raw"},
}};

// The name of a code; empty for a code without one (9, 1001, any other).
QString footageTypeToString(int code);
// The code of a name (exact, case-sensitive); 0 for an unknown or empty name.
int footageTypeFromString(const QString& name);

// Badge codes of a footage unit.
namespace BadgeCode {
constexpr int kNone = 0;  // photo without group kind
constexpr int kPhotoHdr = 1;
constexpr int kBurst = 2;
constexpr int kInterval = 3;
constexpr int kNightShot = 4;
constexpr int kVideoNone = 5;  // video without a kind or resolution badge
constexpr int kVideoHdr = 6;
constexpr int kTimelapse = 7;
constexpr int kStaticTimelapse = 8;
constexpr int kPacewarp = 9;
constexpr int kSlowMotion = 10;
constexpr int kVr180 = 11;
constexpr int kBulletTime = 12;
constexpr int k5_7K = 13;
constexpr int k5_3K = 14;
constexpr int k4K = 15;
constexpr int k2_7K = 16;
constexpr int kNoAsset = 17;  // no asset could be opened
}  // namespace BadgeCode

}  // namespace atelier
