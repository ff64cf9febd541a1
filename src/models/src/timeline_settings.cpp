/*
 * Holds a clip's duration, trim range, aspect ratio and recording, and moves them to and from the
 * timeline element of a project. Reading repairs a trim range that does not fit the clip, which
 * needs the duration to be read first. For a newly added file the same fields come from its
 * metadata and, for the aspect ratio, from the workspace settings unless the camera or media type
 * decides.
 */
#include "models/timeline_settings.h"

#include <QDomElement>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "Base/CorvanaCamera.h"
#include "llog/llog.h"
#include "meta_data/metadata_cache.h"
#include "models/workspace_settings.h"
#include "models/xml_fields.h"
#include "utilities/helpers.h"
#include "utilities/presets.h"

namespace atelier {

namespace {

using T = TimelineSettings;
const std::initializer_list<xml::Field<T>> kTimeline = {{"duration_ms", &T::duration, "0", false}};
const std::initializer_list<xml::Field<T>> kTrim = {{"start", &T::trim_start, "0", true},
                                                    {"end", &T::trim_end, "0", true}};

// The defaults match those in the tables below, so an aspect_ratio element without attributes
// reads as 16 by 9 in mode 0.
struct Ratio {
  int width = 16;
  int height = 9;
  int mode = 0;
};
const std::initializer_list<xml::Field<Ratio>> kRatio = {{"width", &Ratio::width, "16", true},
                                                         {"height", &Ratio::height, "9", true}};
const std::initializer_list<xml::Field<Ratio>> kMode = {{"mode", &Ratio::mode, "0", true}};

}  // namespace

// Compares the pair as written, without reducing it: 2 by 1 gives 3, but 4 by 2 matches no entry
// and gives 7, as does 16 by 9.
int aspectTypeOfPair(int width, int height) {
  struct Pair {
    int width, height, type;
  } constexpr kPairs[] = {{1, 1, 0}, {2, 1, 3}, {4, 3, 5}, {9, 16, 2}, {235, 100, 4}};
  for (const Pair& p : kPairs)
    if (p.width == width && p.height == height) return p.type;
  return 7;
}

void TimelineSettings::serialize(QDomDocument& document, QDomNode& parent) const { serialize(document, parent, true); }

// keyFrameLists is passed on to the recording and affects nothing else written here.
void TimelineSettings::serialize(QDomDocument& document, QDomNode& parent, bool keyFrameLists) const {
  if (parent.isNull()) return;
  QDomElement timeline = document.createElement(QStringLiteral("timeline"));
  xml::writeFields(timeline, *this, kTimeline);
  QDomElement trim = document.createElement(QStringLiteral("trim"));
  xml::writeFields(trim, *this, kTrim);
  timeline.appendChild(trim);
  QDomElement ratio = document.createElement(QStringLiteral("aspect_ratio"));
  // The file stores width and height, not the type number; deserialize turns the pair back into a
  // type with aspectTypeOfPair.
  const auto [w, h] = aspectRatioOf(aspect_type);
  Ratio written{w, h, aspect_mode};
  xml::writeFields(ratio, written, kRatio);
  xml::writeFields(ratio, written, kMode);
  timeline.appendChild(ratio);
  recording.serialize(document, timeline, keyFrameLists);
  parent.appendChild(timeline);
}

bool TimelineSettings::deserialize(const QDomNode& node) {
  if (node.isNull()) return false;
  const QDomElement element = node.toElement();
  // Must come before the children: repairTrim checks the trim range against this duration.
  xml::readFields(element, *this, kTimeline);
  if (!node.hasChildNodes()) {
    LLOG(ERROR) << "empty node in timeline model";
    return false;
  }
  for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    const QString tag = child.tagName();
    if (tag == QLatin1String("trim")) {
      xml::readFields(child, *this, kTrim);
      repairTrim();
    } else if (tag == QLatin1String("recording")) {
      recording.deserialize(child);
    } else if (tag == QLatin1String("aspect_ratio")) {
      Ratio read;
      xml::readFields(child, read, kRatio);
      xml::readFields(child, read, kMode);
      aspect_mode = read.mode;
      aspect_type = aspectTypeOfPair(read.width, read.height);
    }
  }
  return true;
}

// The project file is outside input: a reversed range is taken the right way
// round and a range outside the clip is brought into it, each with a warning.
void TimelineSettings::repairTrim() {
  if (trim_start > trim_end) {
    LLOG(WARNING) << "project file: trim start " << trim_start << " lies after trim end " << trim_end
                  << ", swapped";
    std::swap(trim_start, trim_end);
  }
  const int64_t low = 0;
  // Without a known duration there is no upper limit, otherwise every trim end would be pulled to
  // 0.
  const int64_t high = duration > 0 ? duration : INT64_MAX;
  if (trim_start < low || trim_end > high) {
    LLOG(WARNING) << "project file: trim " << trim_start << " to " << trim_end << " lies outside the clip (0 to "
                  << duration << "), brought into it";
    // Both ends are clamped to the same limits, so their order is kept. With a duration of 10000,
    // a stored 12000 to 3000 is swapped and becomes 3000 to 10000, while 12000 to 15000 shrinks to
    // the empty range at 10000.
    trim_start = std::clamp(trim_start, low, high);
    trim_end = std::clamp(trim_end, low, high);
  }
}

void TimelineSettings::applyFileDefaults(const QString& path) {
  if (path.isEmpty()) return;
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(path, true);
  const bool video = metadata->IsVideo();
  // A photo keeps the duration it had.
  if (video) duration = metadata->GetDurationMs();
  trim_start = 0;
  trim_end = util::Helpers::getVideoDurationMs(path);
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  aspect_mode = settings.aspectRatioMode();
  const orxrender::CorvanaCamera* camera = metadata->GetCamera();
  // Bullet time takes this branch with any camera; the frame rate limit belongs to the one camera
  // named. It also overrides the aspect mode just read from the settings, which the other branches
  // keep.
  if ((camera == &orxrender::kQuillCamera && video && metadata->GetFrameRate() > 90.0f) || metadata->IsBulletTime()) {
    aspect_type = 7;
    aspect_mode = 1;
  } else if (camera == &orxrender::kHeronRCamera && metadata->IsWideAngle() && metadata->GetDisplaySize().height > 0) {
    const DisplaySize size = metadata->GetDisplaySize();
    // The cast comes before the division to keep the fraction: 1920 by 1080 gives about 1.78,
    // where whole numbers would give 1. The height test above keeps the divisor from being 0.
    aspect_type = aspectTypeFromRatio(static_cast<double>(size.width) / size.height);
  } else if (metadata->GetMediaType() && metadata->GetMediaType()->GetCode() == 4) {
    aspect_type = 3;
  } else {
    aspect_type = settings.aspectRatioType();
  }
}

}  // namespace atelier
