/*
 * Turns preview requests into timeline items for still images and video clips, which answer for
 * their size, frame count, files and speed segments. The media behind an item comes from the
 * shared metadata cache, and the constructors narrow it to an image or a video. Sizes read as 0
 * when that narrowing fails. A clip settles its trim range and first speed segments while it is
 * constructed, so later calls only read that state, apart from setSegments, which replaces the
 * segments. Times are in milliseconds.
 */
#include "project/project_items.h"

#include "Source/ImageAsset.h"
#include "Source/VideoAsset.h"
#include "extra_info/io_source.h"
#include "extra_info/io_tool.h"
#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/source_group.h"

namespace atelier {

namespace {

constexpr int32_t kImageParseOptions = 0x11D;

std::shared_ptr<orxrender::Asset> AssetOf(const QString& path) {
  return MetadataCache::instance().getMetadata(path, true)->GetAsset();
}

// The factor stretches time, so it is the inverse of the play rate: 4.0 plays at a quarter of the
// speed and 1.0 leaves it unchanged.
cor::TimeScale Segment(int64_t start, int64_t end, double factor) {
  cor::TimeScale segment;
  segment.scaleStartTimeMs = static_cast<double>(start);
  segment.scaleEndTimeMs = static_cast<double>(end);
  segment.factor = factor;
  segment.repeatFps = 30.0;
  segment.keyFramesOnly = false;
  return segment;
}

// The cast gives null both for a null asset and for one that is not an image, so either case
// yields 0.
int ImageWidth(const std::shared_ptr<orxrender::Asset>& asset) {
  return dynamic_cast<orxrender::ImageAsset*>(asset.get()) ? asset->GetWidth() : 0;
}
int ImageHeight(const std::shared_ptr<orxrender::Asset>& asset) {
  return dynamic_cast<orxrender::ImageAsset*>(asset.get()) ? asset->GetHeight() : 0;
}

}  // namespace

SingleImageItem::SingleImageItem(const PreviewFilePath& request, int64_t duration, float frameRate)
    : duration_(duration), frame_rate_(frameRate), path_(request.name) {
  asset_ = AssetOf(path_);
  // When the cache yields no image for the path, the item builds and parses its own, so asset_ is
  // not null after this constructor.
  if (!dynamic_cast<orxrender::ImageAsset*>(asset_.get())) {
    auto image = std::make_shared<orxrender::ImageAsset>(path_.toLocal8Bit().toStdString(), orxrender::kNoNetworkId);
    image->Parse(kImageParseOptions);
    asset_ = image;
  }
}

int64_t SingleImageItem::frameCount() const {
  // The division is done in floating point to keep fractions of a second, and the result is cut
  // down: 1050 ms at 30 frames a second is 31.5, so 31 frames.
  return static_cast<int64_t>(static_cast<double>(duration_) / 1000 * frame_rate_);
}

int SingleImageItem::width() const { return ImageWidth(asset_); }
int SingleImageItem::height() const { return ImageHeight(asset_); }

void SingleImageItem::Split(int64_t at, std::shared_ptr<ProjectItem>& first,
                            std::shared_ptr<ProjectItem>& second) const {
  // The split point counts from the item's own start: 5000 ms split at 2000 gives 2000 and 3000.
  first = std::make_shared<SingleImageItem>(at, frame_rate_);
  second = std::make_shared<SingleImageItem>(duration_ - at, frame_rate_);
}

std::vector<std::string> SingleImageItem::filePaths() const { return {path_.toLocal8Bit().toStdString()}; }

VirtualImageItem::VirtualImageItem(const PreviewFilePath& request, int64_t duration, float frameRate)
    : SingleImageItem(duration, frameRate) {
  path_ = request.name;
  // The name and the picture have different sources: filePaths() reports the request's name, while
  // width and height come from the first of its paths.
  if (!request.paths.isEmpty()) asset_ = AssetOf(request.paths.first());
}

// Only logs; both output pointers stay as the caller passed them.
void VirtualImageItem::Split(int64_t, std::shared_ptr<ProjectItem>&, std::shared_ptr<ProjectItem>&) const {
  LLOG(INFO) << "Split() not implemented.";
}

VideoClipItem::VideoClipItem(const PreviewFilePath& request) : trim_start_(request.startMs), trim_end_(request.endMs) {
  for (const QString& path : request.paths) paths_.push_back(path.toLocal8Bit().toStdString());
  if (!request.paths.isEmpty())
    asset_ = std::dynamic_pointer_cast<orxrender::VideoAsset>(AssetOf(request.paths.first()));
  // Without a video the trim values stay as requested and there are no segments, since prepare()
  // reads the asset.
  if (!asset_) return;
  const auto group = MetadataCache::instance().getMetadata(QString::fromLocal8Bit(asset_->GetPath().c_str()), true)
                         ->GetSourceGroup();
  prepare(group && group->projectSettings());
}

// Here the caller supplies the project instead of the cache's source group, and only its presence
// matters, not its settings.
VideoClipItem::VideoClipItem(const std::vector<std::string>& paths, const std::shared_ptr<ProjectSettings>& project,
                             int64_t start, int64_t end)
    : trim_start_(start), trim_end_(end), paths_(paths) {
  if (!paths_.empty())
    asset_ = std::dynamic_pointer_cast<orxrender::VideoAsset>(AssetOf(QString::fromLocal8Bit(paths_[0].c_str())));
  if (!asset_) return;
  prepare(project != nullptr);
}

void VideoClipItem::prepare(bool hasProject) {
  if (trim_start_ < 0) trim_start_ = 0;
  const double duration = asset_->GetDuration() * 1000;
  // The asset's duration is in seconds, hence the 1000 above. An empty or reversed range, or an
  // end past the video, runs to the video's end: for a 10 s video, 0 to 0 becomes 0 to 10000, and
  // 2000 to 12000 becomes 2000 to 10000.
  if (trim_start_ >= trim_end_ || duration < static_cast<double>(trim_end_)) trim_end_ = static_cast<int64_t>(duration);
  // Must follow the trimming, as the segment spans the final range. Bullet time takes precedence
  // over a project, and a clip with neither gets no segment.
  if (asset_->IsBulletTime())
    segments_.push_back(Segment(trim_start_, trim_end_, 4.0));
  else if (hasProject)
    segments_.push_back(Segment(trim_start_, trim_end_, 1.0));
}

int64_t VideoClipItem::frameCount() const {
  // Counts source frames in the trimmed range and ignores the speed segments: 1000 to 3500 at 30
  // frames a second is 75. Without an asset the rate is 0, and so is the count.
  return static_cast<int64_t>(static_cast<double>(trim_end_ - trim_start_) * 0.001 * frameRate());
}

float VideoClipItem::frameRate() const { return asset_ ? static_cast<float>(asset_->GetFrameRate()) : 0.0f; }
int VideoClipItem::width() const { return asset_ ? asset_->GetWidth() : 0; }
int VideoClipItem::height() const { return asset_ ? asset_->GetHeight() : 0; }

void VideoClipItem::Split(int64_t, std::shared_ptr<ProjectItem>&, std::shared_ptr<ProjectItem>&) const {
  LLOG(ERROR) << "NOT IMPLEMENTED~~~";
}

// Gives one entry per path, in the order of paths_, with the trailer left out: a 1000-byte file
// with a 200-byte trailer counts 800. A file that fails to open still gets its entry, so the
// indexes keep matching.
std::vector<int64_t> VideoClipItem::dataSizes() const {
  std::vector<int64_t> sizes;
  for (const std::string& path : paths_) {
    extra_info::FileSource source(path);
    int64_t length = 0;
    if (source.Open(length) != 0) length = 0;
    extra_info::IOTool tool(&source);
    const int64_t trailer = tool.Open() == 0 ? tool.GetTrailerSize() : 0;
    sizes.push_back(length - trailer);
  }
  return sizes;
}

void VideoClipItem::setSegments(const std::vector<cor::TimeScale>& segments) {
  // Passing the clip's own list back in changes nothing and skips the copy.
  if (&segments != &segments_) segments_ = segments;
}

std::shared_ptr<orxrender::Asset> VideoClipItem::asset() const { return asset_; }

}  // namespace atelier
