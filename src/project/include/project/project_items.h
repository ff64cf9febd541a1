// The three kinds of project item: one photo, a group of photos, and a video
// clip (one file or a lens pair) with its trim range and speed segments.
#pragma once

#include <QString>

#include "models/preview_file_path.h"
#include "project/project_item.h"

namespace orxrender {
class VideoAsset;
}

namespace atelier {

class ProjectSettings;

class SingleImageItem : public ProjectItem {
 public:
  // The request's footage; the photo's image asset from its metadata, or a
  // freshly parsed one.
  SingleImageItem(const PreviewFilePath& request, int64_t duration, float frameRate);
  // An item without path or asset.
  SingleImageItem(int64_t duration, float frameRate) : duration_(duration), frame_rate_(frameRate) {}

  int64_t frameCount() const override;
  int64_t duration() const override { return duration_; }
  float frameRate() const override { return frame_rate_; }
  int width() const override;
  int height() const override;
  // Two photo items of at and (duration - at) ms, without path or asset.
  void Split(int64_t at, std::shared_ptr<ProjectItem>& first, std::shared_ptr<ProjectItem>& second) const override;
  std::vector<std::string> filePaths() const override;
  std::vector<int64_t> dataSizes() const override { return {}; }
  std::shared_ptr<orxrender::Asset> asset() const override { return asset_; }

 protected:
  int64_t duration_;
  float frame_rate_;
  QString path_;
  std::shared_ptr<orxrender::Asset> asset_;
};

// A photo group: the first photo's asset, whatever its kind.
class VirtualImageItem : public SingleImageItem {
 public:
  VirtualImageItem(const PreviewFilePath& request, int64_t duration, float frameRate);
  void Split(int64_t at, std::shared_ptr<ProjectItem>& first, std::shared_ptr<ProjectItem>& second) const override;
};

class VideoClipItem : public ProjectItem {
 public:
  explicit VideoClipItem(const PreviewFilePath& request);
  // For an export: the paths in local 8-bit; the project (may be empty)
  // stands for the footage unit's.
  VideoClipItem(const std::vector<std::string>& paths, const std::shared_ptr<ProjectSettings>& project,
                int64_t start, int64_t end);

  int64_t frameCount() const override;
  int64_t duration() const override { return trim_end_ - trim_start_; }
  float frameRate() const override;
  int width() const override;
  int height() const override;
  void Split(int64_t at, std::shared_ptr<ProjectItem>& first, std::shared_ptr<ProjectItem>& second) const override;
  std::vector<std::string> filePaths() const override { return paths_; }
  // Each file's size without its metadata trailer.
  std::vector<int64_t> dataSizes() const override;
  int64_t trimStart() const override { return trim_start_; }
  int64_t trimEnd() const override { return trim_end_; }
  void setSegments(const std::vector<cor::TimeScale>& segments) override;
  std::shared_ptr<orxrender::Asset> asset() const override;

 private:
  // Clamps the trims to the asset and makes the one segment (4 for bullet
  // time, 1 with a project).
  void prepare(bool hasProject);

  int64_t trim_start_;
  int64_t trim_end_;
  std::shared_ptr<orxrender::VideoAsset> asset_;
  std::vector<std::string> paths_;
};

}  // namespace atelier
