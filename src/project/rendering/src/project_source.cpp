/*
 * Keeps the project's items in one ordered list and reads it as a timeline in which an item starts
 * where the durations before it end. The add methods wrap their input in an item and hand it to
 * addItem, which decides the place. Time queries sum the durations anew on each call, so a changed
 * item length shows at once. buildExporterClips turns the same list into the clips an export
 * reads.
 */
#include "project/rendering/project_source.h"

#include <Source/Asset.h>
#include <Source/VideoAsset.h>
#include <algorithm>

#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/preview_file_path.h"
#include "project/project_items.h"
#include "project/rendering/time_scale_creators.h"
#include "utilities/helpers.h"

namespace atelier {

// An item already held counts as success but stays at its old place, whatever position is asked
// for. A negative position appends, as does one equal to count(); anything beyond that is refused.
bool ProjectSource::addItem(const std::shared_ptr<ProjectItem>& item, int position) {
  if (contains(item)) return true;
  if (position < 0) position = count();
  if (position > count()) return false;
  items_.insert(items_.begin() + position, item);
  return true;
}

bool ProjectSource::addVideoClip(const std::vector<std::string>& paths, const std::shared_ptr<ProjectSettings>& project,
                                 int64_t trimStartMs, int64_t trimEndMs, int position) {
  return addItem(std::make_shared<VideoClipItem>(paths, project, trimStartMs, trimEndMs), position);
}

bool ProjectSource::addVideoClip(const PreviewFilePath& request, int position) {
  return addItem(std::make_shared<VideoClipItem>(request), position);
}

bool ProjectSource::addVirtualImage(const QStringList& fileNames, int64_t durationMs, float frameRate, int position) {
  // The group is known by its first file, as its footage unit is.
  PreviewFilePath request;
  request.paths = fileNames;
  request.name = request.firstPath();
  request.type = PreviewKind::kPhotoGroup;
  return addItem(std::make_shared<VirtualImageItem>(request, durationMs, frameRate), position);
}

bool ProjectSource::addSingleImage(const PreviewFilePath& request, int64_t durationMs, float frameRate, int position) {
  return addItem(std::make_shared<SingleImageItem>(request, durationMs, frameRate), position);
}

// Items are compared by pointer, so an equal copy does not match; an item not in the list changes
// nothing.
void ProjectSource::removeItem(const std::shared_ptr<ProjectItem>& item) {
  const auto it = std::find(items_.begin(), items_.end(), item);
  if (it != items_.end()) items_.erase(it);
}

bool ProjectSource::contains(const std::shared_ptr<ProjectItem>& item) const {
  return std::find(items_.begin(), items_.end(), item) != items_.end();
}

void ProjectSource::clear() { items_.clear(); }

std::shared_ptr<orxrender::Asset> ProjectSource::assetAt(int index) const {
  return validIndex(index) ? items_[index]->asset() : nullptr;
}

std::vector<std::string> ProjectSource::filePathsAt(int index) const {
  return validIndex(index) ? items_[index]->filePaths() : std::vector<std::string>{};
}

std::vector<int64_t> ProjectSource::mediaSizesAt(int index) const {
  return validIndex(index) ? items_[index]->dataSizes() : std::vector<int64_t>{};
}

std::vector<cor::TimeScale> ProjectSource::timeScalesAt(int index) const {
  return validIndex(index) ? items_[index]->segments() : std::vector<cor::TimeScale>{};
}

std::vector<cor::ClipSpeedSegment> ProjectSource::exporterTimeScalesAt(int index) const {
  return toExporterSegments(timeScalesAt(index));
}

int64_t ProjectSource::totalDuration() const {
  int64_t total = 0;
  for (const auto& item : items_) total += item->duration();
  return total;
}

// An item not in the list gives the total duration, because the loop then adds up all of them.
int64_t ProjectSource::startOffsetOf(const std::shared_ptr<ProjectItem>& item) const {
  int64_t offset = 0;
  for (const auto& held : items_) {
    if (held == item) return offset;
    offset += held->duration();
  }
  return offset;
}

// An index below the list gives 0 and one past its end the total duration, so the result stays on
// the timeline.
int64_t ProjectSource::startOffsetAt(int index) const {
  if (index < 0) return 0;
  if (index >= count()) return totalDuration();
  return startOffsetOf(items_[index]);
}

// A time on a border belongs to the earlier item. With items of 1000 and 500 ms, 1000 gives item 0
// at offset 1000, and 1001 gives item 1 at offset 1. A time past the end gives a default location.
ProjectSource::ItemLocation ProjectSource::locate(int64_t timeMs) const {
  int64_t end = 0;
  for (int i = 0; i < count(); ++i) {
    const int64_t start = end;
    end += items_[i]->duration();
    if (end >= timeMs) return ItemLocation{items_[i], timeMs - start, i};
  }
  return ItemLocation{};
}

// Reverses locate: in the same list, item 1 at offset 200 gives 1000 + 200 = 1200.
int64_t ProjectSource::positionOf(const ItemLocation& location) const {
  return startOffsetOf(location.item) + location.offsetMs;
}

// Unlike locate, a border belongs to the later item: with items of 1000 and 500 ms, 1000 gives
// item 1. A time past the end gives the last item, a negative one or an empty list gives null.
std::shared_ptr<ProjectItem> ProjectSource::itemAtTime(int64_t timeMs) const {
  std::shared_ptr<ProjectItem> found;
  int64_t start = 0;
  for (const auto& item : items_) {
    if (start > timeMs) break;
    found = item;
    start += item->duration();
  }
  return found;
}

std::shared_ptr<orxrender::Asset> ProjectSource::assetAtTime(int64_t timeMs) const {
  const auto item = itemAtTime(timeMs);
  return item ? item->asset() : nullptr;
}

std::vector<std::shared_ptr<cor::ExporterClip>> ProjectSource::buildExporterClips() const {
  std::vector<std::shared_ptr<cor::ExporterClip>> clips;
  for (int i = 0; i < count(); ++i) {
    const ProjectItem& item = *items_[i];
    const std::vector<std::string> paths = item.filePaths();
    // Stops instead of skipping, so that clip i is still item i; the items behind one without
    // files are left out as well.
    if (paths.empty()) break;
    // The reader's context comes from the first file, as the reader of a
    // lens pair gives it to the first lens only.
    const auto metadata = MetadataCache::instance().getMetadata(QString::fromLocal8Bit(paths.front().c_str()), true);
    auto clip = std::make_shared<cor::ExporterFileClip>(
        paths, item.trimStart(), item.trimEnd(), exporterTimeScalesAt(i),
        util::Helpers::exportSourceContext(metadata, metadata ? metadata->GetSourceGroup() : nullptr));
    const auto video = std::dynamic_pointer_cast<orxrender::VideoAsset>(item.asset());
    // Anything that is not a video asset with a video track goes out as an image clip, a missing
    // asset included.
    clip->type = video && video->HasVideoTrack() ? cor::kExporterFileClip : cor::kExporterImageClip;
    const std::vector<int64_t> sizes = item.dataSizes();
    // Only the first file's size is passed on, even when the item has several files.
    clip->mediaDataLength = sizes.empty() ? 0 : sizes.front();
    clips.push_back(std::move(clip));
  }
  return clips;
}

}  // namespace atelier
