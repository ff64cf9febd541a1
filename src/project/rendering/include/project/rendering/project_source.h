// atelier::ProjectSource: the ordered list of project items (video clips and
// photos) that one player canvas shows or one export job renders, played one
// after another. A project time on the source is the sum of the durations of
// the items before a point plus the time inside the item, in milliseconds.
// Always held by shared pointer, with no QObject parent; an item is held at
// most once (by identity).
//
// Threads: nothing is locked. The source is filled on the GUI thread before
// the previewer or export job that reads it starts; the readers on other
// threads (the previewer's preparation, the exporter's thread) only read it.
#pragma once

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <exporter/ExporterClip.h>
#include <memory>
#include <player/TimeScale.h>
#include <string>
#include <vector>

#include "project/project_item.h"

struct PreviewFilePath;

namespace orxrender {
class Asset;
}

namespace atelier {

class ProjectSettings;

class ProjectSource : public QObject {
  Q_OBJECT

 public:
  struct ItemLocation {
    std::shared_ptr<ProjectItem> item;  // empty when none
    int64_t offsetMs = 0;               // time inside the item
    int32_t index = 0;                  // position of the item
  };

  ProjectSource() = default;
  ProjectSource(const ProjectSource&) = delete;
  ProjectSource& operator=(const ProjectSource&) = delete;

  // Places the item before position (negative: after the last item). An item
  // already held changes nothing and gives true; a position past the end
  // gives false.
  bool addItem(const std::shared_ptr<ProjectItem>& item, int position);
  // Item builders: each makes its item and places it with addItem. A video
  // clip of an export job (the files in local 8-bit, the job's project,
  // which may be empty, and its trim range) or of a preview request; a
  // merged photo group from its files; any other photo from its request.
  // The player canvas gives photos 30000000 ms at 1 frame a second.
  bool addVideoClip(const std::vector<std::string>& paths, const std::shared_ptr<ProjectSettings>& project,
                    int64_t trimStartMs, int64_t trimEndMs, int position);
  bool addVideoClip(const PreviewFilePath& request, int position);
  bool addVirtualImage(const QStringList& fileNames, int64_t durationMs, float frameRate, int position);
  bool addSingleImage(const PreviewFilePath& request, int64_t durationMs, float frameRate, int position);
  // Removes the first occurrence of the item.
  void removeItem(const std::shared_ptr<ProjectItem>& item);
  bool contains(const std::shared_ptr<ProjectItem>& item) const;
  void clear();

  const std::vector<std::shared_ptr<ProjectItem>>& items() const { return items_; }
  int count() const { return static_cast<int>(items_.size()); }

  // By index; an empty result for an index out of range.
  std::shared_ptr<orxrender::Asset> assetAt(int index) const;
  std::vector<std::string> filePathsAt(int index) const;
  std::vector<int64_t> mediaSizesAt(int index) const;
  std::vector<cor::TimeScale> timeScalesAt(int index) const;
  std::vector<cor::ClipSpeedSegment> exporterTimeScalesAt(int index) const;

  int64_t totalDuration() const;
  // Sum of the durations before the item's first occurrence; the total for
  // an item not held.
  int64_t startOffsetOf(const std::shared_ptr<ProjectItem>& item) const;
  // 0 for a negative index, the total at or past the end.
  int64_t startOffsetAt(int index) const;
  // The first item whose end is not before t: at the end of item i, item i
  // with an offset of its duration. Empty past the total.
  ItemLocation locate(int64_t timeMs) const;
  int64_t positionOf(const ItemLocation& location) const;
  // The last item that starts at or before t: at the end of item i, item i + 1.
  std::shared_ptr<ProjectItem> itemAtTime(int64_t timeMs) const;
  std::shared_ptr<orxrender::Asset> assetAtTime(int64_t timeMs) const;

  // The export job's clips, one per item up to the first item without files:
  // a video asset with a video track makes a file clip, anything else an
  // image clip; the media data length is the item's first data size, and
  // the reader's context that of the item's first file
  // (util::Helpers::exportSourceContext, with the group its metadata holds).
  std::vector<std::shared_ptr<cor::ExporterClip>> buildExporterClips() const;
  // No background music: always empty.
  std::shared_ptr<cor::ExporterAudioClip> backgroundMusic() const { return nullptr; }

 private:
  bool validIndex(int index) const { return static_cast<unsigned>(index) < items_.size(); }

  std::vector<std::shared_ptr<ProjectItem>> items_;
};

}  // namespace atelier
