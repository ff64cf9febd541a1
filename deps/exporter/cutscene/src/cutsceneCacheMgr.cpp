/*
 * Stores units as files and turns them back into units on demand. A push converts the frames, has
 * the writer encode them and queues an entry in pending. A pull closes the writer, moves entries
 * from pending to inFlight while their packets are decoded, and collects the frames in ready, from
 * where units are converted back and handed out. Writer and reader are dropped and rebuilt as the
 * cache switches between pushing and pulling. One mutex guards this state, and the files stay on
 * disk until Reset.
 */
#include "exporter/cutscene/cutsceneCacheMgr.h"

#include <cerrno>
#include <cstring>

#include "av_toolbox/packet_util.h"
#include "editor2/preview2/cutscenes/CutscenesEncoder.h"
#include "exporter/ExporterErrors.h"
#include "knifebase/FileUtil.h"
#include "knifebase/Path.h"
#include "knifebase/Uuid.h"
#include "llog/llog.h"

namespace cor {

namespace {

constexpr const char* kFilePrefix = "file://";

// A sample holding the frame, with a copy of the source sample's metadata.
std::shared_ptr<MediaSample> WithFrame(const std::shared_ptr<AVFrame>& frame,
                                       const std::shared_ptr<MediaSample>& source) {
  auto sample = std::make_shared<MediaSample>(frame);
  if (source && source->GetMeta()) *sample->GetMeta() = *source->GetMeta();
  return sample;
}

}  // namespace

CutsceneCacheMgr::CutsceneCacheMgr(const std::string& directory) {
  rootUrl = directory.empty() ? knife::GetCurrentDir() : directory;
  if (rootUrl.rfind(kFilePrefix, 0) == 0) rootUrl = rootUrl.substr(std::strlen(kFilePrefix));
  storeDir = knife::JoinPath(rootUrl, "cscache");
  LLOG(INFO) << "cache dir: " << storeDir;
  if (!knife::MakeDirs(storeDir))
    LLOG(ERROR) << "failed create cache directory: " << storeDir << ", err: " << std::strerror(errno);
  converter = FrameConverterOrDefault(nullptr);
  writer = std::make_shared<CutsceneWriter>();
  reader = std::make_shared<CutsceneReader>();
}

void CutsceneCacheMgr::SetFrameConverter(std::shared_ptr<FrameConverter> c) {
  std::lock_guard<std::mutex> lock(mutex);
  converter = FrameConverterOrDefault(std::move(c));
}

std::shared_ptr<Error> CutsceneCacheMgr::PushUnit(const std::shared_ptr<SuperMediaUnit>& unit) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!writer) writer = std::make_shared<CutsceneWriter>();
  // A reader that has been sent end of input cannot take more packets. Dropping it makes the next
  // Pull build a new one and clear eofSent.
  reader.reset();
  std::shared_ptr<SuperMediaUnit> converted;
  if (auto err = MapPushLocked(unit, converted)) return err;
  auto info = std::make_shared<UnitCacheInfo>();
  info->position = converted->position;
  for (const auto& sample : converted->unit->samples) {
    const std::string path = knife::JoinPath(storeDir, knife::GenerateUuid());
    if (auto err = writer->Write(sample, path)) {
      LLOG(ERROR) << "cutscene cache encode error";
      return MakeExporterError(ExporterErrorSite::CutsceneEncode, err->desc);
    }
    auto meta = std::make_shared<CacheMediaMeta>();
    // Copies only the base part of the metadata; the path is this entry's own and is set next.
    static_cast<MediaSampleMeta&>(*meta) = *sample->GetMeta();
    meta->path = path;
    info->metas.push_back(meta);
    cacheFiles.push_back(path);
  }
  // The entry is queued only after all its samples were accepted, so a failed write leaves no half
  // unit to pull. Paths recorded before the failure remain in cacheFiles for Reset to delete.
  pending.push_back(info);
  return nullptr;
}

std::shared_ptr<Error> CutsceneCacheMgr::NextUnit(std::shared_ptr<SuperMediaUnit>& out) {
  return Pull(false, out);
}

std::shared_ptr<Error> CutsceneCacheMgr::NextUnitReserve(std::shared_ptr<SuperMediaUnit>& out) {
  return Pull(true, out);
}

std::shared_ptr<Error> CutsceneCacheMgr::DecodeEntry(const std::shared_ptr<UnitCacheInfo>& entry) {
  for (const auto& meta : entry->metas) {
    std::vector<uint8_t> bytes;
    if (!knife::ReadFileToBytes(meta->path, kMaxFileBytes, &bytes)) {
      LLOG(ERROR) << "cutscene cache read file to vector error, maybe no cache at path:" << meta->path;
      return MakeExporterError(ExporterErrorSite::CutsceneReadFile);
    }
    // A file too short for its header, or with an extradata length the
    // header cannot hold, is refused before anything is read past it.
    CutscenesFileHead head;
    if (!head.Parse(bytes.data(), bytes.size()) || head.extradataSize < 0 ||
        head.extradataSize > CutscenesFileHead::kExtradataCapacity) {
      LLOG(ERROR) << "cutscene cache damaged file: " << meta->path << " (" << bytes.size() << " bytes)";
      return MakeExporterError(ExporterErrorSite::CutsceneDamagedFile);
    }
    const int64_t pts = static_cast<int64_t>(meta->srcTime);
    // The encoded picture starts right after the fixed-size header, so a file of kSize + 500 bytes
    // gives a packet of 500.
    auto packet = NewPacketFromBuf(bytes.data() + CutscenesFileHead::kSize,
                                   static_cast<int32_t>(bytes.size() - CutscenesFileHead::kSize), pts,
                                   pts, true, 0);
    auto sample = std::make_shared<MediaSample>(packet);
    // The decoder's parameters go into a copy, which keeps the queued metadata as it was pushed.
    auto fresh = std::make_shared<MediaSampleMeta>(static_cast<const MediaSampleMeta&>(*meta));
    // CutsceneReader takes these out with any_cast, which needs the exact type: hence the casts to
    // int and the comparison that yields a bool.
    fresh->extras.emplace("width", any(static_cast<int>(head.width)));
    fresh->extras.emplace("height", any(static_cast<int>(head.height)));
    fresh->extras.emplace("isFullRange", any(head.isFullRange != 0));
    fresh->extras.emplace("extradata", any(std::make_shared<std::vector<uint8_t>>(
                                           head.extradata, head.extradata + head.extradataSize)));
    sample->SetMeta(fresh);
    std::vector<std::shared_ptr<MediaSample>> frames;
    if (auto err = reader->Read(sample, frames))
      return MakeExporterError(ExporterErrorSite::CutsceneDecode, err->desc);
    if (auto err = Collect(frames)) return err;
  }
  return nullptr;
}

// Decoded frames, in order, become units with the position of the oldest
// unit whose frames are still out.
std::shared_ptr<Error> CutsceneCacheMgr::Collect(const std::vector<std::shared_ptr<MediaSample>>& frames) {
  for (const auto& frame : frames) {
    // Each frame uses up one inFlight entry, so a frame with no entry left has no position to take
    // and is an error.
    if (inFlight.empty()) {
      LLOG(ERROR) << "cutscene cache decoded a frame without a cached unit";
      return MakeExporterError(ExporterErrorSite::CutsceneFrameWithoutUnit);
    }
    auto unit = std::make_shared<MediaUnit>(kMediaUnitVideo, static_cast<int64_t>(frame->GetMeta()->srcTime));
    unit->samples.push_back(frame);
    auto super = std::make_shared<SuperMediaUnit>();
    super->unit = unit;
    super->position = inFlight.front()->position;
    ready.push_back(super);
    inFlight.erase(inFlight.begin());
  }
  return nullptr;
}

// The flag only chooses which end of pending is decoded next: with A, B, C queued, oldest first
// feeds A and newest first feeds C. Units already decoded come out in the order they were fed.
// When nothing is left, out is not touched, so the caller must pass it in empty.
std::shared_ptr<Error> CutsceneCacheMgr::Pull(bool newest, std::shared_ptr<SuperMediaUnit>& out) {
  std::lock_guard<std::mutex> lock(mutex);
  if (writer) {
    // Closing drains the encoder; without it, the last packets might not be in their files when
    // DecodeEntry reads them.
    writer->Close();
    writer.reset();
  }
  if (!reader) {
    reader = std::make_shared<CutsceneReader>();
    eofSent = false;
  }
  // A decoder may hold a frame back, so entries are fed until one comes out. If it lags by one,
  // the first pull feeds A and B and returns A, with B still in flight.
  while (ready.empty() && !pending.empty()) {
    std::shared_ptr<UnitCacheInfo> entry;
    if (newest) {
      entry = pending.back();
      pending.pop_back();
    } else {
      entry = pending.front();
      pending.erase(pending.begin());
    }
    inFlight.push_back(entry);
    if (auto err = DecodeEntry(entry)) return err;
  }
  // With no entries left to feed, end of input brings out the frames still held. It is sent once
  // per reader; later pulls just empty ready.
  if (ready.empty() && !eofSent) {
    eofSent = true;
    std::vector<std::shared_ptr<MediaSample>> frames;
    if (auto err = reader->SendEOF(frames)) {
      if (!newest) LLOG(ERROR) << "cutscene cahce send EOF error";
      return MakeExporterError(ExporterErrorSite::CutsceneDecode, err->desc);
    }
    if (auto err = Collect(frames)) return err;
  }
  if (!ready.empty()) {
    out = ready.front();
    ready.erase(ready.begin());
    if (auto err = MapPopLocked(out)) {
      if (!newest) LLOG(ERROR) << "cutscene cahce map error";
      return err;
    }
  }
  return nullptr;
}

std::shared_ptr<Error> CutsceneCacheMgr::MapSuperMediaUnitCachePush(
    const std::shared_ptr<SuperMediaUnit>& in, std::shared_ptr<SuperMediaUnit>& out) {
  std::lock_guard<std::mutex> lock(mutex);
  // The mutex is not recursive, so PushUnit and Pull, which already hold it, call the Locked forms
  // directly.
  return MapPushLocked(in, out);
}

std::shared_ptr<Error> CutsceneCacheMgr::MapSuperMediaUnitCachePop(const std::shared_ptr<SuperMediaUnit>& unit) {
  std::lock_guard<std::mutex> lock(mutex);
  return MapPopLocked(unit);
}

// The converted samples keep their source's metadata: the cache hands units
// back with their times and map.
std::shared_ptr<Error> CutsceneCacheMgr::MapPushLocked(const std::shared_ptr<SuperMediaUnit>& in,
                                                       std::shared_ptr<SuperMediaUnit>& out) {
  out = std::make_shared<SuperMediaUnit>();
  if (in) {
    out->unit = in->unit;
    out->position = in->position;
  }
  if (!in || !in->unit) return MakeExporterError(ExporterErrorSite::CutsceneToYuvInputNull);
  std::vector<std::shared_ptr<MediaSample>> converted;
  for (const auto& sample : in->unit->samples) {
    auto frame = converter->ToYuvFrame(sample ? sample->GetFrame() : nullptr);
    if (!frame) {
      LLOG(ERROR) << "cutscene cache videotool_box to yuv frame error";
      return MakeExporterError(ExporterErrorSite::CutsceneToYuvFrame);
    }
    converted.push_back(WithFrame(frame, sample));
  }
  // The unit is copied before its samples are replaced, so the caller's unit keeps its own frames.
  out->unit = std::make_shared<MediaUnit>(*in->unit);
  out->unit->samples = converted;
  return nullptr;
}

std::shared_ptr<Error> CutsceneCacheMgr::MapPopLocked(const std::shared_ptr<SuperMediaUnit>& unit) {
  std::vector<std::shared_ptr<MediaSample>> converted;
  for (const auto& sample : unit->unit->samples) {
    auto frame = converter->FromYuvFrame(sample->GetFrame());
    if (!frame) {
      LLOG(ERROR) << "cutscene cache yuv to videotool_box frame error";
      return MakeExporterError(ExporterErrorSite::CutsceneFromYuvFrame);
    }
    converted.push_back(WithFrame(frame, sample));
  }
  // The unit is changed in place, but only once every frame has converted; after a failure it
  // still holds the YUV samples.
  unit->unit->samples = converted;
  return nullptr;
}

void CutsceneCacheMgr::Reset() {
  std::lock_guard<std::mutex> lock(mutex);
  reader.reset();
  if (writer) {
    // The writer is closed before the files are removed, since draining it can still write packets
    // to them.
    writer->Close();
    writer.reset();
  }
  eofSent = false;
  pending.clear();
  ready.clear();
  inFlight.clear();
  for (const auto& path : cacheFiles) knife::RemovePath(path, false);
  cacheFiles.clear();
}

bool CutsceneCacheMgr::Empty() {
  std::lock_guard<std::mutex> lock(mutex);
  return pending.empty() && ready.empty() && inFlight.empty();
}

int64_t CutsceneCacheMgr::Size() {
  std::lock_guard<std::mutex> lock(mutex);
  // Counts only entries not yet fed to the decoder. After the pull that returns A while B is in
  // flight, Size is 0 but Empty is still false.
  return static_cast<int64_t>(pending.size());
}

std::shared_ptr<UnitCacheInfo> CutsceneCacheMgr::Front() {
  std::lock_guard<std::mutex> lock(mutex);
  // The returned entry is a new object, but its position and metas point to the same data as the
  // queued one.
  return pending.empty() ? nullptr : std::make_shared<UnitCacheInfo>(*pending.front());
}

std::shared_ptr<UnitCacheInfo> CutsceneCacheMgr::Back() {
  std::lock_guard<std::mutex> lock(mutex);
  return pending.empty() ? nullptr : std::make_shared<UnitCacheInfo>(*pending.back());
}

std::vector<std::string> CutsceneCacheMgr::CacheFiles() {
  std::lock_guard<std::mutex> lock(mutex);
  return cacheFiles;
}

}  // namespace cor
