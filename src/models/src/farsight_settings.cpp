/*
 * Keeps the aspect ratio and the per-clip trims of a farsight edit and moves them to and from the
 * project XML. setClips fills the list from generated clips, getClipConfig and updateClipConfig
 * work on its entries by id, and serialize and deserialize share the field tables below, so what
 * one writes the other can read.
 */
#include "models/farsight_settings.h"

#include <QDomElement>
#include <unordered_map>

#include "llog/llog.h"
#include "models/timeline_settings.h"
#include "models/xml_fields.h"
#include "utilities/presets.h"

namespace atelier {

namespace {

using C = FarsightSettings::FarsightClipConfig;
// One row per attribute: its name, the member it fills and its default text. Renaming an entry
// makes clips saved under the old name unreadable.
const std::initializer_list<xml::Field<C>> kClip = {{"id", &C::id, "0", true},
                                                    {"trim_start", &C::trim_start, "0", true},
                                                    {"trim_end", &C::trim_end, "0", true},
                                                    {"clip_duration", &C::clip_duration, "0", true}};
struct Ratio {
  int width = 16;
  int height = 9;
};
const std::initializer_list<xml::Field<Ratio>> kRatio = {{"width", &Ratio::width, "16", true},
                                                         {"height", &Ratio::height, "9", true}};

}  // namespace

// Clones each clip config instead of sharing the pointer; otherwise updateClipConfig on the copy
// would also change the trims of the source.
FarsightSettings::FarsightSettings(const FarsightSettings& other)
    : Serializable(), aspect_type_(other.aspect_type_) {
  for (const auto& clip : other.clips_) clips_.push_back(std::make_shared<FarsightClipConfig>(*clip));
}

// Appends one untrimmed config per clip. Trims count from the clip's own start: a clip from 4000
// to 10000 gets clip_duration 6000 and trim_end 6000.
void FarsightSettings::setClips(const std::vector<GeneratedClip>& clips) {
  for (const GeneratedClip& clip : clips) {
    auto config = std::make_shared<FarsightClipConfig>();
    config->id = clip.id;
    config->clip_duration = clip.end - clip.start;
    config->trim_end = config->clip_duration;
    clips_.push_back(std::move(config));
  }
}

// Hands out the stored object itself, so edits through the pointer reach the list. An unknown id
// logs an error and gives null, which callers must check.
std::shared_ptr<FarsightSettings::FarsightClipConfig> FarsightSettings::getClipConfig(int64_t id) const {
  for (const auto& clip : clips_)
    if (clip->id == id) return clip;
  LLOG(ERROR) << "get clip config failed, clip id " << id << " doesn't even exist!!!";
  return nullptr;
}

// Copies only the two trims; clip_duration stays as stored, and an unknown id changes nothing.
void FarsightSettings::updateClipConfig(const std::shared_ptr<FarsightClipConfig>& config) {
  if (!config) return;
  for (const auto& clip : clips_) {
    if (clip->id != config->id) continue;
    clip->trim_start = config->trim_start;
    clip->trim_end = config->trim_end;
  }
}

void FarsightSettings::serialize(QDomDocument& document, QDomNode& parent) const {
  if (parent.isNull()) return;
  QDomElement farsight = document.createElement(QStringLiteral("farsight"));
  QDomElement config = document.createElement(QStringLiteral("config"));
  QDomElement ratio = document.createElement(QStringLiteral("aspect_ratio"));
  const auto [w, h] = aspectRatioOf(aspect_type_);
  xml::writeFields(ratio, Ratio{w, h}, kRatio);
  config.appendChild(ratio);
  farsight.appendChild(config);
  QDomElement list = document.createElement(QStringLiteral("clips"));
  for (const auto& clip : clips_) {
    QDomElement element = document.createElement(QStringLiteral("clip"));
    xml::writeFields(element, *clip, kClip);
    list.appendChild(element);
  }
  farsight.appendChild(list);
  parent.appendChild(farsight);
}

// Fails only on a null node or one without child elements. Unknown tags are skipped, and a config
// without an aspect_ratio keeps the current ratio.
bool FarsightSettings::deserialize(const QDomNode& node) {
  if (node.isNull()) return false;
  const QDomElement element = node.toElement();
  if (element.firstChildElement().isNull()) {
    LLOG(ERROR) << "empty node in farsight settings";
    return false;
  }
  for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    if (child.tagName() == QLatin1String("config")) {
      const QDomElement ratio = child.firstChildElement(QStringLiteral("aspect_ratio"));
      if (ratio.isNull()) continue;
      Ratio read;
      xml::readFields(ratio, read, kRatio);
      aspect_type_ = aspectTypeOfPair(read.width, read.height);
    } else if (child.tagName() == QLatin1String("clips")) {
      // A clip read again replaces the first of its id; the ids are looked
      // up in a table, so a project of many clips loads in linear time.
      std::unordered_map<int64_t, size_t> at;
      at.reserve(clips_.size());
      // emplace keeps the first index when an id occurs twice in the list.
      for (size_t i = 0; i < clips_.size(); ++i) at.emplace(clips_[i]->id, i);
      for (QDomElement item = child.firstChildElement(QStringLiteral("clip")); !item.isNull();
           item = item.nextSiblingElement(QStringLiteral("clip"))) {
        auto config = std::make_shared<FarsightClipConfig>();
        xml::readFields(item, *config, kClip);
        // The index offered is where push_back would put the clip. With ids 7 and 9 stored,
        // reading 12 records index 2 and appends, while reading 9 finds index 1 and replaces that
        // entry.
        const auto [it, added] = at.emplace(config->id, clips_.size());
        if (added)
          clips_.push_back(std::move(config));
        else
          clips_[it->second] = std::move(config);
      }
    }
  }
  return true;
}

}  // namespace atelier
