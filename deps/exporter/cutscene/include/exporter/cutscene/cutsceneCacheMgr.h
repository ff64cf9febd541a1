// The export's cut-scene cache: finished video units held back on disk (one
// motion-JPEG cache file per sample, the bookkeeping in memory) and handed
// out again oldest first or newest first. Serves a clip's tail for the
// transition into the next clip and the frames of the turn-back replay.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"
#include "exporter/MediaUnit.h"
#include "exporter/cutscene/FrameConverter.h"
#include "exporter/cutscene/cutsceneReader.h"
#include "exporter/cutscene/cutsceneWriter.h"

namespace cor {

// One cached sample's metadata and the file that holds its packet.
struct CacheMediaMeta : MediaSampleMeta {
  std::string path;
};

// One pushed unit.
struct UnitCacheInfo {
  std::shared_ptr<MediaPosition> position;
  std::vector<std::shared_ptr<CacheMediaMeta>> metas;
};

class CutsceneCacheMgr {
 public:
  // Most bytes read back from one cache file.
  static constexpr size_t kMaxFileBytes = 20971520;

  // The cache lies in "cscache" under directory (a "file://" prefix is
  // dropped; empty: the current folder). A folder that cannot be made is
  // logged; writes then fail on their own.
  explicit CutsceneCacheMgr(const std::string& directory);

  // Empty: frames are software frames and pass unconverted.
  void SetFrameConverter(std::shared_ptr<FrameConverter> converter);
  std::shared_ptr<Error> PushUnit(const std::shared_ptr<SuperMediaUnit>& unit);
  // Oldest first; out stays empty when nothing is left.
  std::shared_ptr<Error> NextUnit(std::shared_ptr<SuperMediaUnit>& out);
  // Newest first.
  std::shared_ptr<Error> NextUnitReserve(std::shared_ptr<SuperMediaUnit>& out);
  // Forgets everything and deletes the cache files.
  void Reset();
  bool Empty();
  int64_t Size();
  std::shared_ptr<UnitCacheInfo> Front();
  std::shared_ptr<UnitCacheInfo> Back();

  std::shared_ptr<Error> MapSuperMediaUnitCachePush(const std::shared_ptr<SuperMediaUnit>& in,
                                                    std::shared_ptr<SuperMediaUnit>& out);
  std::shared_ptr<Error> MapSuperMediaUnitCachePop(const std::shared_ptr<SuperMediaUnit>& unit);

  const std::string& StoreDir() const { return storeDir; }
  std::vector<std::string> CacheFiles();

 private:
  std::shared_ptr<Error> Pull(bool newest, std::shared_ptr<SuperMediaUnit>& out);
  std::shared_ptr<Error> DecodeEntry(const std::shared_ptr<UnitCacheInfo>& entry);
  std::shared_ptr<Error> Collect(const std::vector<std::shared_ptr<MediaSample>>& frames);
  std::shared_ptr<Error> MapPushLocked(const std::shared_ptr<SuperMediaUnit>& in,
                                       std::shared_ptr<SuperMediaUnit>& out);
  std::shared_ptr<Error> MapPopLocked(const std::shared_ptr<SuperMediaUnit>& unit);

  std::shared_ptr<CutsceneWriter> writer;
  std::shared_ptr<CutsceneReader> reader;
  std::vector<std::shared_ptr<UnitCacheInfo>> pending;
  std::vector<std::string> cacheFiles;
  std::mutex mutex;
  std::string rootUrl;
  std::string storeDir;
  std::shared_ptr<FrameConverter> converter;
  std::vector<std::shared_ptr<UnitCacheInfo>> inFlight;
  std::vector<std::shared_ptr<SuperMediaUnit>> ready;
  bool eofSent = false;
};

}  // namespace cor
