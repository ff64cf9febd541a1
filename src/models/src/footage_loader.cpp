/*
 * Turns a list of picked files into prepared source groups. LoadFootagesAsync guards one run,
 * which first groups the files on a pool task, then registers each unit and prepares it in a task
 * of its own, and finally collects the results in order. Grouping sorts files into a path map,
 * where the photos of one bracket, interval or burst share a unit, and then names every unit. A
 * file or unit that throws is recorded by refuse and the rest go on, while an exception that
 * reaches the run itself empties the result.
 */
#include "models/footage_loader.h"

#include <QFileInfo>
#include <QSet>
#include <chrono>
#include <exception>

#include "Base/CorvanaCamera.h"
#include "Source/ImageAsset.h"
#include "Source/VideoAsset.h"
#include "llog/llog.h"
#include "models/footage_type.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "utilities/path_resolver.h"
#include "utilities/pool_task.h"

namespace atelier {

namespace {

using util::PathResolver;

constexpr int32_t kTypeParseOptions = 0x10001;

std::string Local(const QString& path) { return path.toLocal8Bit().toStdString(); }

std::shared_ptr<orxrender::Asset> PhotoAsset(const QString& path) {
  return std::make_shared<orxrender::ImageAsset>(Local(path), orxrender::kNoNetworkId);
}

}  // namespace

FootageLoader::FootageLoader(const QStringList& files, std::shared_ptr<SourceGroupManager> registry, QObject* parent)
    : QObject(parent), files_(files), registry_(std::move(registry)) {}

// Blocks its caller until the run is over, and load_mutex_ keeps two runs from overlapping. The
// refusals have their own mutex because pool tasks add to them while this thread still holds
// load_mutex_.
void FootageLoader::LoadFootagesAsync() {
  std::lock_guard<std::mutex> lock(load_mutex_);
  failure_.clear();
  {
    std::lock_guard<std::mutex> refused(refusals_mutex_);
    refusals_.clear();
  }
  try {
    run();
  } catch (const std::exception& e) {
    // The import shows nothing; the log and failure() say why.
    failure_ = e.what();
    // An empty description is replaced so that a non-empty failure_ marks every run that ended in
    // an exception caught here.
    if (failure_.empty()) failure_ = "an error without a description";
    LLOG(ERROR) << "footage import failed: " << e.what();
    // Units collected before the exception are dropped too, so no partial import is left behind.
    loaded_groups_.clear();
    emit progressChanged(1, tr("Loading file...(%1/%1)").arg(0));
  }
}

// Called from pool threads as well as from grouping, hence the lock around the list. A null or
// empty cause gets a general text.
void FootageLoader::refuse(const QString& path, const char* cause) {
  const QString why =
      cause != nullptr && *cause != '\0' ? QString::fromLocal8Bit(cause) : tr("an error without a description");
  LLOG(ERROR) << "footage import: " << Local(path) << " is refused: " << Local(why);
  std::lock_guard<std::mutex> lock(refusals_mutex_);
  refusals_ << path + ": " + why;
}

// Steps in order: group, register and start all tasks, collect by index, wait for the stragglers.
// The final wait is essential, since the tasks capture this.
void FootageLoader::run() {
  std::vector<std::shared_ptr<SourceGroup>> units;
  if (!files_.isEmpty())
    units = util::PoolTask<std::vector<std::shared_ptr<SourceGroup>>>([this] { return groupFootages(files_); }).result();
  const int n = static_cast<int>(units.size());
  // Grouping can change the count, for example three bracketed photos becoming one unit, so the
  // range is announced again when it differs from the number of files.
  if (n != files_.size()) emit progressRangeChanged(n);
  // Registered, then prepared all at once; a stop keeps the tasks not yet
  // begun from preparing.
  auto cancelFrom = std::make_shared<std::atomic<int>>(n);
  std::vector<util::PoolTask<std::shared_ptr<SourceGroup>>> tasks;
  tasks.reserve(n);
  for (int i = 0; i < n; ++i) {
    const std::shared_ptr<SourceGroup> unit = units[i];
    if (registry_) registry_->addSourceGroup(unit->groupPath(), unit);
    // The loader outlives its tasks: the run waits for every one.
    // A unit whose preparation throws is refused by name; the others load.
    tasks.emplace_back([this, unit, i, cancelFrom]() -> std::shared_ptr<SourceGroup> {
      // cancelFrom starts at n, which no index reaches. If a stop is noticed while collecting unit
      // 3 of 10, it becomes 3, and tasks 3 to 9 that have not begun return without preparing.
      if (i >= cancelFrom->load()) return unit;
      try {
        // The predicate lets a preparation that is already running ask whether a stop was
        // requested.
        unit->init([this] { return stop_requested_.load(); });
        return unit;
      } catch (const std::exception& e) {
        refuse(unit->paths().isEmpty() ? unit->groupPath() : unit->paths().first(), e.what());
      } catch (...) {
        refuse(unit->paths().isEmpty() ? unit->groupPath() : unit->paths().first(), nullptr);
      }
      // Null tells the collecting loop that this unit was refused.
      return nullptr;
    });
  }
  loaded_groups_.clear();
  // The progress dialog hears of the collected units at most every 50 ms,
  // however fast they come: the run never waits for the dialog's sake, so
  // units already prepared are collected at once.
  constexpr auto kProgressEvery = std::chrono::milliseconds(50);
  // Set one interval back so that the first collected unit is reported at once.
  auto lastTold = std::chrono::steady_clock::now() - kProgressEvery;
  for (int i = 0; i < n; ++i) {
    if (stop_requested_.load()) {
      cancelFrom->store(i);
      break;
    }
    if (std::shared_ptr<SourceGroup> loaded = tasks[i].result()) {
      loaded_groups_.push_back(std::move(loaded));
    } else if (registry_) {
      // Units are registered before they are prepared, so a refused one has to be taken out of the
      // registry again.
      registry_->removeSourceGroup(units[i]->groupPath());
    }
    const auto now = std::chrono::steady_clock::now();
    // A skipped report loses nothing lasting: the next one carries its own index, and the closing
    // signal after the loop gives the full count.
    if (now - lastTold < kProgressEvery || stop_requested_.load()) continue;
    lastTold = now;
    emit progressChanged(i, tr("Loading file...(%1/%2)").arg(i + 1).arg(n));
  }
  // Tasks already running finish before the run ends.
  for (auto& task : tasks) task.wait();
  emit progressChanged(n, tr("Loading file...(%1/%1)").arg(n));
}

// Works in two passes: the first fills byPath with units that have no group path yet, the second
// names them and builds the result. It needs a mutex of its own, because it runs while
// LoadFootagesAsync holds load_mutex_. A stop ends the first pass early, and the files read so far
// are still named.
std::vector<std::shared_ptr<SourceGroup>> FootageLoader::groupFootages(const QStringList& files) {
  std::lock_guard<std::mutex> lock(grouping_mutex_);
  std::vector<std::shared_ptr<SourceGroup>> result;
  if (files.isEmpty()) return result;
  ByPath byPath;
  for (const QString& path : files) {
    if (stop_requested_.load()) break;
    auto unit = std::make_shared<SourceGroup>();
    // A file whose reading throws is refused by name; the others are grouped.
    try {
      if (PathResolver::isVideoFile(path))
        processVideoGroup(byPath, unit, path);
      else
        processPhotoFile(byPath, unit, path);
    } catch (const std::exception& e) {
      refuse(path, e.what());
    } catch (...) {
      refuse(path, nullptr);
    }
  }
  // The names taken so far, so that a folder of thousands of files is
  // grouped in time linear in its files (containsGroupNamed's answer, kept).
  QSet<QString> taken;
  // The first unit with a given group path wins, and later ones are dropped.
  auto append = [&result, &taken](const std::shared_ptr<SourceGroup>& unit) {
    if (taken.contains(unit->groupPath())) return;
    taken.insert(unit->groupPath());
    result.push_back(unit);
  };
  for (const auto& [key, unit] : byPath) {
    // A shared unit sits in the map once per photo. Once named under the first key reached, it is
    // skipped under the others.
    if (!unit->groupPath().isEmpty()) continue;
    const int type = unit->footageType();
    if (type == FootageType::kPhotoHdr || type == FootageType::kPhotoSuperNight) {
      // An incomplete group keeps an empty group path, so it is split again for each of its
      // photos. The repeated singles carry paths already taken, and append drops them.
      if (unit->updateComplete()) {
        // The first file decides for the whole group: an HDR set of DNG files gets the suffix
        // DNG_HDR, otherwise HDR.
        const bool dng = isDngFile(Local(unit->paths().first()));
        QString suffix = type == FootageType::kPhotoHdr ? "HDR" : "DUSKMODE";
        if (dng) suffix = "DNG_" + suffix;
        unit->setGroupPath(PathResolver::getBracketGroupName(key, unit->groupIdentity(), suffix));
        append(unit);
      } else {
        // Too few for a merge: single photos.
        for (const QString& path : unit->paths()) {
          auto single = std::make_shared<SourceGroup>();
          single->setFootageType(isDngFile(Local(path)) ? FootageType::kPhotoRaw : FootageType::kPhotoNormal);
          single->addPath(path);
          single->setGroupPath(path);
          single->setBadgeCode(BadgeCode::kNone);
          append(single);
        }
      }
    } else if (type == FootageType::kPhotoInterval || type == FootageType::kPhotoBurst) {
      unit->setGroupPath(PathResolver::getSequenceGroupName(key, unit->groupIdentity(),
                                                            type == FootageType::kPhotoInterval ? "INTERVAL" : "BURST"));
      append(unit);
    } else {
      unit->setGroupPath(key);
      append(unit);
    }
  }
  return result;
}

// One recording can consist of several files. They are all added to a single unit keyed by the
// first resolved name, so picking a second file of the same set finds that key and adds nothing.
void FootageLoader::processVideoGroup(ByPath& byPath, const std::shared_ptr<SourceGroup>& unit, const QString& path) {
  if (path.isEmpty() || !unit) return;
  QStringList files = PathResolver::resolveInputFileNames(path);
  if (files.isEmpty()) files = QStringList{path};
  if (byPath.count(files.first())) return;
  const auto asset = std::make_shared<orxrender::VideoAsset>(Local(files.first()), orxrender::kNoNetworkId);
  int type = footageTypeOf(asset);
  // Bullet time on this camera overrides the type read from the metadata, and must do so before
  // the badge is derived from it.
  if (asset->IsBulletTime() && asset->GetCamera() == &orxrender::kHeronCamera) type = FootageType::kVideoBulletTime;
  unit->setFootageType(type);
  unit->setBadgeCode(badgeCodeOf(type, asset));
  unit->addPaths(files);
  byPath[files.first()] = unit;
}

// A DNG takes its type from the companion photo when that exists, but the path stored is still the
// DNG's own. Normal, interval and burst companions make it a single raw photo, while HDR and super
// night keep their type and go on to grouping. Without a companion there is no asset, so the badge
// becomes kNoAsset.
void FootageLoader::processPhotoFile(ByPath& byPath, const std::shared_ptr<SourceGroup>& unit, const QString& path) {
  if (path.isEmpty() || !unit) return;
  std::shared_ptr<orxrender::Asset> asset;
  int type;
  if (isDngFile(Local(path))) {
    const QString companion = PathResolver::getDngCompanionPhotoPath(path);
    if (QFileInfo::exists(companion)) {
      asset = PhotoAsset(companion);
      type = footageTypeOf(asset);
      if (type == FootageType::kPhotoNormal || type == FootageType::kPhotoInterval || type == FootageType::kPhotoBurst)
        type = FootageType::kPhotoRaw;
    } else {
      type = FootageType::kPhotoRaw;
    }
  } else {
    asset = PhotoAsset(path);
    type = footageTypeOf(asset);
  }
  unit->setBadgeCode(badgeCodeOf(type, asset));
  if (type == FootageType::kPhotoHdr || type == FootageType::kPhotoInterval || type == FootageType::kPhotoBurst ||
      type == FootageType::kPhotoSuperNight) {
    addToFileGroup(type, asset, unit, byPath, path);
    return;
  }
  unit->setFootageType(type);
  unit->addPath(path);
  byPath[path] = unit;
}

// Joins photos that carry the same identity text. The first one's unit becomes the group, with
// that photo's type and badge; the units made for later photos are not used. A photo without an
// identity is logged and gets no entry in byPath.
void FootageLoader::addToFileGroup(int type, const std::shared_ptr<orxrender::Asset>& asset,
                                   const std::shared_ptr<SourceGroup>& unit, ByPath& byPath, const QString& path) {
  if (!asset || !unit) return;
  if (!asset->HasExtraMetadata("file_group_info_identify", orxrender::ExtraMetadata)) {
    LLOG(ERROR) << "Failed to identify photo: " << Local(path);
    return;
  }
  std::string identity = asset->GetExtraMetadata("file_group_info_identify").ToString();
  // The identity comes from the companion, so it is rewritten to keep the DNG files in a group
  // apart from the companions' own.
  if (isDngFile(Local(path))) identity = dngGroupIdentity(identity);
  auto found = identity_groups_.find(identity);
  if (found == identity_groups_.end()) {
    unit->setFootageType(type);
    found = identity_groups_.emplace(identity, unit).first;
  }
  const std::shared_ptr<SourceGroup>& group = found->second;
  byPath[path] = group;
  group->addPath(path);
  group->setGroupIdentity(QString::fromLocal8Bit(identity.c_str()));
}

// The sub_media_type entry decides when present; otherwise the asset is plain video or plain
// photo. A null asset or a failed parse gives kUnknown.
int FootageLoader::footageTypeOf(const std::shared_ptr<orxrender::Asset>& asset) {
  if (!asset || !asset->Parse(kTypeParseOptions)) return FootageType::kUnknown;
  if (asset->HasExtraMetadata("sub_media_type", orxrender::ExtraMetadata))
    return static_cast<int>(asset->GetExtraMetadata("sub_media_type").As<uint32_t>());
  return asset->IsVideo() ? FootageType::kVideoNormal : FootageType::kPhotoNormal;
}

// The order of the tests is the priority. Photos are settled by type alone; for video, VR180 comes
// first, then the special types, then slow motion, and the resolution counts last. A timelapse at
// 120 frames per second therefore still gets the timelapse badge.
int FootageLoader::badgeCodeOf(int type, const std::shared_ptr<orxrender::Asset>& asset) {
  if (!asset) return BadgeCode::kNoAsset;
  if (!asset->IsVideo()) {
    switch (type) {
      case FootageType::kPhotoHdr: return BadgeCode::kPhotoHdr;
      case FootageType::kPhotoInterval: return BadgeCode::kInterval;
      case FootageType::kPhotoBurst: return BadgeCode::kBurst;
      case FootageType::kPhotoSuperNight: return BadgeCode::kNightShot;
      default: return BadgeCode::kNone;
    }
  }
  if (asset->IsZephyr180Mode()) return BadgeCode::kVr180;
  switch (type) {
    case FootageType::kVideoBulletTime: return BadgeCode::kBulletTime;
    case FootageType::kVideoTimelapse: return BadgeCode::kTimelapse;
    case FootageType::kVideoHdr: return BadgeCode::kVideoHdr;
    case FootageType::kVideoStaticTimelapse: return BadgeCode::kStaticTimelapse;
    case FootageType::kVideoPacewarp: return BadgeCode::kPacewarp;
    default: break;
  }
  const orxrender::CorvanaCamera* camera = asset->GetCamera();
  if (camera == &orxrender::kQuillCamera && asset->IsPlaneContent() && asset->IsCameraNativeFile())
    return BadgeCode::kSlowMotion;
  const auto* video = dynamic_cast<const orxrender::VideoAsset*>(asset.get());
  // Strictly above 90: a video at 90 frames per second goes on to the resolution badges.
  if (video && video->GetFrameRate() > 90) return BadgeCode::kSlowMotion;
  int w = asset->GetWidth(), h = asset->GetHeight();
  if (camera == &orxrender::kHeronRCamera) {
    orxrender::AssetInfo info;
    asset->GetAssetInfo(info);
    const int rw = info.resolutionSize.width.value_or(0), rh = info.resolutionSize.height.value_or(0);
    // The asset's own width and height stay in use unless both values of the info are known.
    if (rw != 0 && rh != 0) {
      w = rw;
      h = rh;
    }
  }
  // Square frames are tested before the width ranges. After that, 5312x2988 gives k5_3K, 5312x3984
  // gives kVideoNone, 3840 wide gives k4K, 2720 wide gives k2_7K, and 1920 wide gives kVideoNone.
  if (w == h && camera && camera != &orxrender::kQuillCamera) return BadgeCode::k5_7K;
  if (w == 5312) return h == 2988 ? BadgeCode::k5_3K : BadgeCode::kVideoNone;
  if (w >= 3840 && w < 5312) return BadgeCode::k4K;
  if (w >= 2720 && w < 3840) return BadgeCode::k2_7K;
  return BadgeCode::kVideoNone;
}

// Replaces only the part after the last dot: /a/IMG.01.jpg becomes /a/IMG.01.dng. A name without a
// dot is replaced as a whole.
std::string FootageLoader::dngGroupIdentity(const std::string& identity) {
  const QFileInfo info(QString::fromLocal8Bit(identity.c_str()));
  QStringList parts = info.fileName().split('.');
  parts.last() = "dng";
  return Local(info.path() + "/" + parts.join('.'));
}

// Compares group paths, not pointers, and scans the whole list on each call.
bool FootageLoader::containsGroupNamed(const std::vector<std::shared_ptr<SourceGroup>>& list,
                                       const std::shared_ptr<SourceGroup>& unit) {
  for (const auto& other : list)
    if (other->groupPath() == unit->groupPath()) return true;
  return false;
}

}  // namespace atelier
