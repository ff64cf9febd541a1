// The selectors about a file as a whole: quiet and close, save (move or
// copy), delete, the trim (a copy of the whole clip) and the size
// calculation.
#include <climits>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "CorMedia/MediaSourceHub.h"
#include "clip_records.h"
#include "file_ops.h"
#include "media_binding.h"
#include "selectors.h"

namespace corimport {
namespace {

using namespace importer_api;

// The file object behind a pointer to a file reference, or null.
ClipFileRef* RefAt(void* reference) {
  auto* value = static_cast<const uint64_t*>(reference);
  return value ? FileRefFromValue(*value) : nullptr;
}

void Quiet(const ClipFileRef* ref) {
  if (!ref) return;
  if (std::shared_ptr<SourceHub> hub = Hub()) hub->quiet(ref->path);
}

void Release(BasicSuite* basic, const void* suite, const char* name, int32_t version) {
  if (suite && basic->releaseSuite) basic->releaseSuite(name, version);
}

int64_t ChannelCount(int32_t channelType) {
  switch (channelType) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 6;
    default: return -1;
  }
}

// The copy's progress in the host's 32-bit counts: bytes, or larger units
// for files beyond their range. The host's answer kProgressAbort (0) stops
// the copy, which is kept in *stopped; the copy then calls no more.
CopyProgress HostProgress(CopyProgressFn callback, void* data, bool* stopped) {
  return [callback, data, stopped](uint64_t done, uint64_t total) {
    if (!callback) return true;
    const uint64_t unit = total / INT32_MAX + 1;
    if (callback(static_cast<int32_t>(done / unit), static_cast<int32_t>(total / unit), data) != kProgressAbort)
      return true;
    *stopped = true;
    return false;
  };
}

}  // namespace

int32_t QuietFile(const SelectorCall& call) {
  Quiet(RefAt(call.param1));
  return Code(Result::Ok);
}

int32_t CloseFile(const SelectorCall& call) {
  const ClipFileRef* ref = RefAt(call.param1);
  Quiet(ref);
  auto handle = static_cast<Handle>(call.param2);
  ClipLocalRec* rec = LocalRec(handle);
  if (!rec || !rec->basicSuite) return Code(Result::Ok);
  // Only what the information and frame selectors could acquire is given
  // back.
  BasicSuite* basic = rec->basicSuite;
  Release(basic, rec->creatorSuite, kFrameCreatorSuite, kFrameCreatorSuiteVersion);
  Release(basic, rec->cacheSuite, kFrameCacheSuite, kFrameCacheSuiteVersion);
  Release(basic, rec->pixelSuite, kFramePixelSuite, kFramePixelSuiteVersion);
  Release(basic, rec->timeSuite, kTimeSuite, kTimeSuiteVersion);
  Release(basic, rec->planesSuite, kFramePlanesSuite, kFramePlanesSuiteVersion);
  Quiet(ref);
  MemoryFuncs* mem = rec->memFuncs;
  if (!mem && call.stdParams && call.stdParams->suites) mem = call.stdParams->suites->memFuncs;
  if (mem && mem->disposeHandle) mem->disposeHandle(handle);
  return Code(Result::Ok);
}

int32_t SaveFile(const SelectorCall& call) {
  const auto* rec = static_cast<const SaveFileRec*>(call.param1);
  if (!rec) return Code(Result::SaveFailed);
  const std::string source = Utf8Path(rec->sourcePath), dest = Utf8Path(rec->destPath);
  // A copy tells the host its progress as the trim does; a move is a rename
  // (across file systems a copy, told likewise, and the source removed).
  bool stopped = false;
  const CopyProgress progress = HostProgress(rec->progress, rec->progressData, &stopped);
  const bool done = rec->move ? MoveFileNoReplace(source, dest, progress) : CopyFileNoReplace(source, dest, progress);
  if (stopped) return Code(kCopyCanceled);
  return done ? Code(Result::Ok) : Code(Result::SaveFailed);
}

int32_t DeleteFile(const SelectorCall& call) {
  const auto* rec = static_cast<const DeleteFileRec*>(call.param1);
  if (!rec) return Code(Result::DeleteFailed);
  return DeleteFileAt(Utf8Path(rec->path)) ? Code(Result::Ok) : Code(Result::DeleteFailed);
}

// A camera file cannot be cut: the project manager is told so and copies
// the whole file instead.
int32_t CheckTrim(const SelectorCall&) { return Code(Result::CantTrim); }

int32_t TrimFile(const SelectorCall& call) {
  const auto* access = static_cast<const FileAccessRec*>(call.param1);
  const auto* rec = static_cast<const CopyFileRec*>(call.param2);
  const ClipLocalRec* local = rec ? LocalRec(rec->privateData) : nullptr;
  if (!access || !local) return Code(Result::OtherError);
  const ClipHeader& header = local->header;
  // The whole clip: every frame and every stream it has. A part of a camera
  // file cannot be cut out as a file of its own here: the trim as asked
  // cannot be done (as the trim check answers), which no disk failure is.
  const bool wholeClip = rec->trimStart == 0 && static_cast<int64_t>(header.frameCount) * rec->videoScale == rec->duration &&
                         (!header.hasVideo || rec->video) && (!header.hasAudio || rec->audio);
  if (!wholeClip) return Code(Result::CantTrim);
  // A copy the host stops answers the save's cancel code; a destination
  // without room the trim's disk-full code; any other failure the trim's
  // disk error.
  bool stopped = false, full = false;
  const bool done = CopyFileNoReplace(Utf8Path(access->filePath), Utf8Path(rec->destPath),
                                      HostProgress(rec->progress, rec->progressData, &stopped), &full);
  if (stopped) return Code(kCopyCanceled);
  if (done) return Code(Result::Ok);
  return full ? Code(Result::DiskFull) : Code(Result::DiskError);
}

// A size that cannot be worked out: the host's record lacking what it needs
// is the other error, a clip file missing or unreadable a bad file (as at
// open), never the memory error.
int32_t CalcSize(const SelectorCall& call) {
  auto* rec = static_cast<CalcSizeRec*>(call.param1);
  if (!rec) return Code(Result::OtherError);
  const ClipLocalRec* local = LocalRec(rec->privateData);
  if (rec->duration == 0) {
    // The size of the clip's file on disk.
    const auto* access = static_cast<const FileAccessRec*>(call.param2);
    const ClipFileRef* ref = access ? FileRefFromValue(access->fileRef) : nullptr;
    if (!ref && local) ref = local->fileRef;
    std::string path = ref ? ref->path : std::string();
    if (path.empty() && access) path = Utf8Path(access->filePath);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return Code(Result::FileRefused);
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return Code(Result::FileReadFailed);
    rec->size = static_cast<int64_t>(size);
    return Code(Result::Ok);
  }
  if (!local) return Code(Result::OtherError);
  const ClipHeader& header = local->header;
  const int64_t duration = rec->duration;
  int64_t video = 0, audio = 0;
  if (header.hasVideo) {
    if (rec->videoScale == 0) return Code(Result::OtherError);
    video = (4 * static_cast<int64_t>(header.width) * header.height + 4) * duration / rec->videoScale;
  }
  if (header.hasAudio) {
    int64_t samples = duration;
    if (header.hasVideo) {
      if (rec->audioRateBase == 0) return Code(Result::OtherError);
      samples = static_cast<int64_t>(static_cast<double>(duration) * header.audioSampleRate / rec->audioRateBase);
    }
    audio = 4 * ChannelCount(header.audioChannelType) * samples;
  }
  rec->size = 602 + video + audio;
  return Code(Result::Ok);
}

}  // namespace corimport
