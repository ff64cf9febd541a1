/*
 * Turns the previewed footage into a two-level Qt item tree, one row per track with a single clip
 * below it, and supplies the width, trim points and tick labels a timeline view needs. A new
 * preview enters through addClip, which clears the tracks and appends one. Widths are computed on
 * request from the track lengths, the project's play rates and the ruler's scale, so a change in
 * one of these has to be announced by signal. Trim points are not kept here either: they are read
 * from and written to the project or a clip's configuration.
 */
#include "widgets/timeline/timeline_tracks_model.h"

#include <QTime>
#include <algorithm>
#include <cmath>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "widgets/timeline/ruler.h"

namespace atelier {
namespace {

// Preview record type of an auto-framed sequence; the application's
// preview types of a whole file and of one auto-framed clip.
constexpr int kFarsightSequence = 2;
constexpr int kSingleFile = 0;
constexpr int kFarsightClip = 3;

const AtelierApplication* app() { return AtelierApplication::instance(); }

std::shared_ptr<ProjectSettings> currentProject() {
  return app() ? app()->currentProjectSettings() : nullptr;
}

bool previewsSequence() { return app() && app()->currentPreview().type == kFarsightSequence; }

}  // namespace

TimelineTracksModel::TimelineTracksModel(Ruler* ruler, QObject* parent)
    : FlatItemModel(parent), ruler_(ruler) {}

TimelineTracksModel::~TimelineTracksModel() {
  if (const auto prefs = listened_.lock()) prefs->removeListener(PrefsListener{this});
}

namespace {
// The largest quintptr, which no clip carries because clips store their track's row number there.
constexpr quintptr kTrackRow = static_cast<quintptr>(-1);
}  // namespace

QModelIndex TimelineTracksModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return QModelIndex();
  if (!parent.isValid()) return row < itemCount() ? createIndex(row, 0, kTrackRow) : QModelIndex();
  // A track's one clip; a clip has nothing below it.
  if (parent.internalId() != kTrackRow || row != 0 || parent.row() >= itemCount()) return QModelIndex();
  // The clip keeps its track's row as internal id, which is all parent() has to rebuild the
  // track's index: the clip of track 2 carries id 2.
  return createIndex(0, 0, static_cast<quintptr>(parent.row()));
}

QModelIndex TimelineTracksModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == kTrackRow) return QModelIndex();
  return createIndex(static_cast<int>(child.internalId()), 0, kTrackRow);
}

int TimelineTracksModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return itemCount();
  return parent.internalId() == kTrackRow && parent.row() < itemCount() ? 1 : 0;
}

QVariant TimelineTracksModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  const int track = index.internalId() == kTrackRow ? index.row() : static_cast<int>(index.internalId());
  if (track < 0 || track >= itemCount()) return QVariant();
  if (role == NameRole) return tracks_[track]->name;
  // Each row reports the width of the whole area, not of its own track.
  if (role == LengthRole) return static_cast<uint>(tracksAreaLength());
  return QVariant();
}

QHash<int, QByteArray> TimelineTracksModel::roleNames() const {
  return {{NameRole, "Name"}, {LengthRole, "Length"}};
}

int TimelineTracksModel::tracksAreaLength() const {
  double seconds = 0;
  for (const auto& track : tracks_) seconds += track->end - track->start;
  seconds = std::max(seconds, 0.0);
  // Track lengths are source time, except for a sequence, whose length is used unconverted. With 2
  // to 4 s of the source at double rate, 5 s play in 4 s, and 50 pixels a second give 200 pixels;
  // the cast drops a fraction.
  if (!previewsSequence()) {
    if (const auto project = currentProject())
      seconds = project->toPlayedTime(static_cast<int64_t>(seconds * 1000)) / 1000.0;
  }
  return static_cast<int>(ruler_->pixelsPerSecond() * seconds);
}

double TimelineTracksModel::trimOf(TrimEnd end) const {
  const auto project = currentProject();
  if (!project) return 0;
  const int64_t played =
      end == TrimEnd::kIn ? project->playedTrimStart() : project->playedTrimEnd();
  if (previewsSequence()) {
    const auto farsight = project->farsightSettings();
    const auto config =
        farsight ? farsight->getClipConfig(app()->currentPreview().clipId) : nullptr;
    if (config) return (end == TrimEnd::kIn ? config->trim_start : config->trim_end) / 1000.0;
  }
  return played / 1000.0;
}

double TimelineTracksModel::trimIn() const { return trimOf(TrimEnd::kIn); }
double TimelineTracksModel::trimOut() const { return trimOf(TrimEnd::kOut); }
void TimelineTracksModel::setTrimIn(double seconds) { setTrim(TrimEnd::kIn, seconds); }
void TimelineTracksModel::setTrimOut(double seconds) { setTrim(TrimEnd::kOut, seconds); }

void TimelineTracksModel::setTrim(TrimEnd end, double seconds) {
  // Writing back the value just read stops here, so a view that echoes a trim signal causes no
  // second commit.
  if (seconds == trimOf(end)) return;
  const auto project = currentProject();
  if (!project) return;
  // Rounds to the nearest millisecond instead of truncating: 1.0006 s becomes 1001 ms.
  const int64_t ms = std::llround(seconds * 1000);
  const int type = app()->currentPreviewType();
  if (type == kFarsightClip) {
    const auto farsight = project->farsightSettings();
    if (const auto config =
            farsight ? farsight->getClipConfig(app()->currentPreview().clipId) : nullptr)
      (end == TrimEnd::kIn ? config->trim_start : config->trim_end) = ms;
  } else if (type == kSingleFile) {
    if (end == TrimEnd::kIn)
      project->setTrimStart(ms);
    else
      project->setTrimEnd(ms);
  }
  commitTrim();
  if (end == TrimEnd::kIn)
    emit trimInChanged();
  else
    emit trimOutChanged();
}

void TimelineTracksModel::commitTrim() { CorvanaAtelier::commitProjectChange(true); }

void TimelineTracksModel::addClip(const PreviewFilePath& preview) {
  removeAllTracks();
  appendTrack(preview);
}

void TimelineTracksModel::appendTrack(const PreviewFilePath& preview) {
  // Stays 0 when no metadata is found or the file is not a video; the track is then still added,
  // with no width.
  int64_t length = 0;
  const QString name = preview.paths.isEmpty() ? QString() : preview.paths.first();
  if (preview.type == kFarsightSequence) {
    length = preview.endMs - preview.startMs;
  } else if (const auto metadata = MetadataCache::instance().getMetadata(name, true)) {
    if (metadata->IsVideo()) length = metadata->GetDurationMs();
  }
  const int row = rowCount();
  beginInsertRows(QModelIndex(), row, row);
  tracks_.push_back(std::make_unique<Track>(Track{name, 0.0, length / 1000.0}));
  endInsertRows();
  emit trimInChanged();
  emit trimOutChanged();
  emit tracksAreaLengthChanged();
}

void TimelineTracksModel::removeAllTracks() {
  // Removal from the back leaves the numbers of the remaining rows unchanged, so the row ids held
  // by their clips stay right.
  while (!tracks_.empty()) {
    const int row = rowCount() - 1;
    beginRemoveRows(QModelIndex(), row, row);
    tracks_.pop_back();
    endRemoveRows();
  }
  emit tracksAreaLengthChanged();
  const auto project = currentProject();
  if (const auto prefs = project ? project->stitchingPrefs() : nullptr) {
    // One listener of this kind per preferences object (the preferences
    // refuse a second one).
    prefs->addListener(PrefsListener{this});
    listened_ = prefs;
  }
}

void TimelineTracksModel::onPrefsChanged(int kind) {
  // The play rate decides how long the source plays, so widths and trims have to be read again;
  // other kinds are ignored.
  if (kind != StitchingPrefs::kPlayRateChanged) return;
  emit tickIntervalChanged();
  emit tracksAreaLengthChanged();
  emit trimOutChanged();
  emit trimInChanged();
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(0, 0), {LengthRole});
}

void TimelineTracksModel::applyZoomLevel(int value) {
  // Levels up to 3 are computed: level 1 gives a tick interval of 50, level 3 gives 30. Higher
  // ones come from the table, which starts at index 0, hence value - 1. Above its end only the
  // interval is set, and the previous tick time factor stays.
  if (value <= 3) {
    ruler_->setTickTimeFactor(1.0);
    emit tracksAreaLengthChanged();
    ruler_->setTickInterval(60 - 10 * value);
  } else if (value <= kRulerZoomLevelCount) {
    ruler_->setTickTimeFactor(kRulerZoomLevels[value - 1].tickTimeFactor);
    emit tracksAreaLengthChanged();
    ruler_->setTickInterval(kRulerZoomLevels[value - 1].tickInterval);
  } else {
    ruler_->setTickInterval(30);
  }
  emit tickIntervalChanged();
  emit tracksAreaLengthChanged();
}

QString TimelineTracksModel::tickTimeCode(int second) const {
  // Counts from midnight, so 3725 becomes 01:02:05 and 86400 wraps round to 00:00:00.
  return QTime(0, 0, 0).addSecs(second).toString(Qt::TextDate);
}

}  // namespace atelier
