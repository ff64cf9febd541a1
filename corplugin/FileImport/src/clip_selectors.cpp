// The clip selectors: the file formats and pixel formats the importer
// offers, open, the file information, frames and audio. Everything about a
// clip comes from the media-source hub, addressed by the clip path kept in
// the file object.
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CorMedia/MediaSourceHub.h"
#include "clip_records.h"
#include "clip_settings.h"
#include "clip_tables.h"
#include "llog/llog.h"
#include "media_binding.h"
#include "selectors.h"

namespace corimport {
namespace {

using namespace importer_api;

MemoryFuncs* MemoryOf(const SelectorCall& call) {
  return call.stdParams && call.stdParams->suites ? call.stdParams->suites->memFuncs : nullptr;
}

BasicSuite* BasicSuiteOf(const SelectorCall& call) {
  if (!call.stdParams || !call.stdParams->suites || !call.stdParams->suites->utilFuncs) return nullptr;
  UtilityFuncs* util = call.stdParams->suites->utilFuncs;
  return util->getBasicSuite ? util->getBasicSuite() : nullptr;
}

// The handle of the private record: `handle` when it holds one, or one made
// zero-filled through the host's memory functions when the host has none
// yet (`handle` again when none can be made). Taken and given by value: the
// handle fields of the SDK's packed records are not aligned as pointers.
Handle EnsureLocalHandle(const SelectorCall& call, Handle handle) {
  if (LocalRec(handle)) return handle;
  MemoryFuncs* mem = MemoryOf(call);
  if (!mem || !mem->newHandle) return handle;
  Handle made = mem->newHandle(static_cast<int32_t>(sizeof(ClipLocalRec)));
  if (!made || !*made) return handle;
  std::memset(*made, 0, sizeof(ClipLocalRec));
  return made;
}

template <typename Suite>
void Acquire(BasicSuite* basic, const char* name, int32_t version, const Suite*& into) {
  if (into || !basic->acquireSuite) return;
  const void* suite = nullptr;
  if (basic->acquireSuite(name, version, &suite) == 0) into = static_cast<const Suite*>(suite);
}

bool IsVideo(const ClipLocalRec& rec) { return rec.fileType == kFileTypeVideo; }

// The code of a frame or audio request the library could not serve: memory
// the library could not have is the host's memory error (the file is not
// at fault); a picture read but not drawn (no display for the library's
// off-screen OpenGL contexts) is a frame that could not be made; the clip's
// file gone is a bad file (as the host is told at open); a file still there
// that could not be read is a read failure.
int32_t FailureCode(const std::string& path, int32_t answer) {
  if (answer == kOutOfMemory) return Code(Result::MemoryError);
  if (answer == kFrameNotDrawn) return Code(Result::DecompressionError);
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? Code(Result::FileReadFailed) : Code(Result::FileRefused);
}

// The lock of every clip record's audio position.
std::mutex& AudioPositionMutex() {
  static std::mutex mutex;
  return mutex;
}

// "\\?\" in front of a host path.
constexpr char kLongPathPrefix[] = "\\\\?\\";

}  // namespace

std::string ClipPathFromHost(const char16_t* hostPath) {
  std::string path = Utf8Path(hostPath);
  if (path.compare(0, sizeof(kLongPathPrefix) - 1, kLongPathPrefix) == 0) path.erase(0, sizeof(kLongPathPrefix) - 1);
  return path;
}

int32_t GetIndFormat(const SelectorCall& call) {
  const auto index = reinterpret_cast<intptr_t>(call.param1);
  auto* rec = static_cast<FormatRec*>(call.param2);
  if (index < 0 || index >= static_cast<intptr_t>(std::size(kFileFormats))) return Code(Result::IndexPastEnd);
  if (!rec) return Code(Result::IndexPastEnd);
  const FileFormat& format = kFileFormats[index];
  rec->fileType = format.fileType;
  rec->flags = 0;
  BoundedCopy(rec->formatName, sizeof(rec->formatName), format.name, std::strlen(format.name));
  BoundedCopy(rec->shortName, sizeof(rec->shortName), format.name, std::strlen(format.name));
  // The extensions one after another, each ended by a null, and an empty one
  // after the last (as far as the field holds them whole).
  std::size_t at = 0;
  for (const char* extension : format.extensions) {
    if (!extension) continue;
    const std::size_t n = std::strlen(extension);
    if (at + n + 2 > sizeof(rec->platformExtension)) break;
    std::memcpy(rec->platformExtension + at, extension, n + 1);
    at += n + 1;
  }
  rec->platformExtension[at] = '\0';
  return Code(Result::Ok);
}

int32_t GetIndPixelFormat(const SelectorCall& call) {
  const auto index = reinterpret_cast<intptr_t>(call.param1);
  auto* rec = static_cast<PixelFormatRec*>(call.param2);
  if (index != 0 || !rec) return Code(Result::IndexPastEnd);
  const ClipLocalRec* local = LocalRec(rec->privateData);
  rec->pixelFormat = PixelFormatOf(local ? local->fileType : 0);
  return Code(Result::Ok);
}

namespace {

int32_t OpenClip(uint64_t* reference, OpenRec* open, ClipLocalRec* rec) {
  ClipFileRef* ref = reference ? FileRefFromValue(*reference) : nullptr;
  if (!ref) {
    ref = NewClipFileRef();
    if (reference) *reference = reinterpret_cast<uintptr_t>(ref);
  }
  rec->fileRef = ref;
  ref->path = ClipPathFromHost(open->filePath);

  std::shared_ptr<SourceHub> hub = Hub();
  // A file the library cannot read (missing, or no media at all) is no clip.
  if (hub && (!hub->prepare(ref->path) || (!hub->hasVideo(ref->path) && !hub->hasAudio(ref->path))))
    return Code(Result::FileRefused);
  const std::size_t dot = ref->path.find_last_of('.');
  if (dot == std::string::npos) return Code(Result::FileRefused);
  // Media the library found but cannot read by (no usable time base).
  if (hub) {
    const std::shared_ptr<MediaAttributes> attributes = hub->getMediaAttributes(ref->path);
    if (attributes && attributes->is_unsupported) return Code(Result::BadHeader);
  }
  const std::string extension = ref->path.substr(dot);
  if (hub && (extension == ".mp4" || extension == ".MP4")) {
    // Only camera-made MP4 files are clips of this importer.
    const std::shared_ptr<MediaAttributes> attributes = hub->getMediaAttributes(ref->path);
    if (attributes && (attributes->camera_type == 100 || attributes->is_unsupported)) return Code(Result::FileRefused);
  }
  rec->header.version = 5;
  const uint64_t value = reinterpret_cast<uintptr_t>(ref);
  if (reference) *reference = value;
  open->fileRefOut = value;
  return Code(Result::Ok);
}

}  // namespace

int32_t OpenFile(const SelectorCall& call) {
  auto* reference = static_cast<uint64_t*>(call.param1);
  auto* open = static_cast<OpenRec*>(call.param2);
  if (!open) return Code(Result::FileRefused);
  const bool made = LocalRec(open->privateData) == nullptr;
  open->privateData = EnsureLocalHandle(call, open->privateData);
  ClipLocalRec* rec = LocalRec(open->privateData);
  if (!rec) return Code(Result::FileRefused);
  if (made) {
    rec->importerId = open->importerId;
    rec->fileType = open->fileType;
  }
  const int32_t result = OpenClip(reference, open, rec);
  // The host sends no close for a file it could not open: a record made
  // here is disposed of here.
  if (result != Code(Result::Ok) && made) {
    MemoryFuncs* mem = MemoryOf(call);
    if (mem && mem->disposeHandle) mem->disposeHandle(open->privateData);
    open->privateData = nullptr;
  }
  return result;
}

int32_t GetInfo(const SelectorCall& call) {
  const auto* access = static_cast<const FileAccessRec*>(call.param1);
  auto* info = static_cast<FileInfoRec*>(call.param2);
  if (!info) return Code(Result::FileRefused);
  const int32_t version = call.stdParams ? call.stdParams->interfaceVersion : 0;
  info->accessModes = version >= 6 ? kInfoPresets.accessModesFromVersion6 : 0;
  info->field50 = kInfoPresets.field50;
  info->field54 = kInfoPresets.field54;
  info->hasDataRate = kInfoPresets.hasDataRate;
  VrFields vr = kVrPreset;
  const auto writeVr = [&] {
    info->vrProjection = vr.projection;
    info->vrStereoType = vr.stereoType;
    info->vrHorizontalView = vr.horizontalView;
    info->vrVerticalView = vr.verticalView;
  };
  writeVr();

  info->privateData = EnsureLocalHandle(call, info->privateData);
  ClipLocalRec* rec = LocalRec(info->privateData);
  if (!rec) return Code(Result::FileRefused);
  if (!rec->fileRef && access) rec->fileRef = FileRefFromValue(access->fileRef);
  std::shared_ptr<SourceHub> hub = Hub();
  if (!rec->fileRef || !hub) return Code(Result::FileRefused);
  const std::string& path = rec->fileRef->path;
  const std::shared_ptr<MediaAttributes> attributes = hub->getMediaAttributes(path);
  if (!attributes) return Code(Result::FileRefused);

  for (const VrOverride& o : kVrOverrides) {
    const bool matches = o.bulletTime ? attributes->is_bullet_time
                                      : (o.sourceMediaType == kAny || o.sourceMediaType == attributes->source_media_type);
    if (!matches) continue;
    if (o.fields.projection >= 0) vr.projection = o.fields.projection;
    if (o.fields.stereoType >= 0) vr.stereoType = o.fields.stereoType;
    if (o.fields.horizontalView >= 0) vr.horizontalView = o.fields.horizontalView;
    if (o.fields.verticalView >= 0) vr.verticalView = o.fields.verticalView;
    break;
  }
  if (attributes->camera_type == kNoCameraRecord) vr.projection = 0;
  writeVr();

  ClipHeader& header = rec->header;
  const bool video = IsVideo(*rec);
  if (!video) {
    header.hasVideo = 1;
    header.videoSubtype = kSubtypeRle;
    header.width = hub->width(path);
    header.height = hub->height(path);
    header.pixelFormat = kPixelFormatBgra;
    header.depth = 32;
    header.frameCount = 1;
    header.pixelAspectNum = header.pixelAspectDen = 1;
    header.fieldType = 0;
  } else {
    if (hub->hasVideo(path)) {
      header.hasVideo = 1;
      header.videoSubtype = kSubtypeRle;
      rec->videoWidth = header.width = hub->width(path);
      rec->videoHeight = header.height = hub->height(path);
      header.depth = 32;
      header.pixelFormat = kPixelFormatYuv420Planar;
      header.frameCount = static_cast<int32_t>(static_cast<uint32_t>(hub->totalVideoFrames(path)));
      header.pixelAspectNum = header.pixelAspectDen = 1;
      header.fieldType = 0;
    }
    if (hub->hasAudio(path)) {
      header.hasAudio = 1;
      header.audioSubtype = kSubtypeRle;
      header.audioSampleRate = hub->sampleRate(path);
      header.audioChannelType = 1;
      header.audioSampleCount = hub->numAudioSamples(path);
    } else {
      header.hasAudio = 0;
    }
  }

  rec->memFuncs = MemoryOf(call);
  rec->basicSuite = BasicSuiteOf(call);
  if (BasicSuite* basic = rec->basicSuite) {
    // Held until close; a second information call acquires nothing again.
    Acquire(basic, kFrameCreatorSuite, kFrameCreatorSuiteVersion, rec->creatorSuite);
    Acquire(basic, kFrameCacheSuite, kFrameCacheSuiteVersion, rec->cacheSuite);
    Acquire(basic, kFramePixelSuite, kFramePixelSuiteVersion, rec->pixelSuite);
    Acquire(basic, kTimeSuite, kTimeSuiteVersion, rec->timeSuite);
  }
  if (access && access->filePath) {
    std::size_t n = 0;
    while (n + 1 < std::size(rec->fileName) && access->filePath[n] != u'\0') {
      rec->fileName[n] = access->filePath[n];
      ++n;
    }
    rec->fileName[n] = u'\0';
  }
  rec->importerId = info->importerId;
  {
    std::lock_guard<std::mutex> lock(AudioPositionMutex());
    rec->audioPosition = 0;
  }

  int64_t ticksPerSecond = 0;
  if (!rec->timeSuite || !rec->timeSuite->getTicksPerSecond || rec->timeSuite->getTicksPerSecond(&ticksPerSecond) != 0)
    ticksPerSecond = 0;

  info->hasVideo = video ? (header.hasVideo ? 1 : 0) : 1;
  info->width = info->hasVideo ? header.width : 0;
  info->height = info->hasVideo ? header.height : 0;
  info->depth = header.depth;
  info->subtype = header.videoSubtype;
  info->fieldType = static_cast<uint8_t>(header.fieldType);
  // No frame of this importer carries alpha (BGRA's fourth byte is opaque).
  info->alphaType = kAlphaNone;
  info->pixelAspectNum = 1;
  info->pixelAspectDen = 1;
  if (video) {
    const SourceHub::Rational rate = hub->framerate(path);
    const double rateValue = hub->framerateVal(path);
    info->rateScale = rate.num;
    info->rateSampleSize = rate.den;
    info->videoDuration = header.frameCount * rate.den;
    info->hasAudio = header.hasAudio ? 1 : 0;
    info->audioChannels = hub->channels(path);
    info->audioSampleRate = static_cast<float>(header.audioSampleRate);
    info->audioSampleType = kAudioSampleFloat32;
    info->audioDuration = header.audioSampleCount;
    header.ticksPerFrame = rateValue > 0.0 ? static_cast<int64_t>(static_cast<double>(ticksPerSecond) / rateValue) : 0;
  } else {
    info->stillImage = 1;
    info->stillDuration = 2;
    info->rateScale = 1;
    info->rateSampleSize = 1;
    info->videoDuration = 1;
    info->hasAudio = 0;
    header.ticksPerFrame = ticksPerSecond;
  }
  return Code(Result::Ok);
}

namespace {

// Gives a frame the importer made back to the host, through the pixel
// suite's dispose (the creator suite has no dispose).
void DisposeFrame(const ClipLocalRec& rec, FrameHandle& frame) {
  if (frame && rec.pixelSuite && rec.pixelSuite->disposeFrame) rec.pixelSuite->disposeFrame(frame);
  frame = nullptr;
}

// The settings the host's preferences block carries go to the hub before a
// frame is made, once for each block content.
void ApplyBlockSettings(SourceHub& hub, ClipLocalRec& rec, const void* block, int32_t length) {
  static_assert(sizeof(rec.handedSettings) == kSettingsBytes);
  auto settings = std::make_shared<MediaSettings>();
  if (!LoadSettings(block, length, *settings)) return;
  if (rec.settingsHanded == 1 && std::memcmp(rec.handedSettings, block, kSettingsBytes) == 0) return;
  hub.updateSettings(settings, rec.fileRef->path);
  std::memcpy(rec.handedSettings, block, kSettingsBytes);
  rec.settingsHanded = 1;
}

// The time of a frame: exact, timeNum / timeDen seconds from the clip's
// start (a photo's is 0).
struct FrameTimeOf {
  int64_t num = 0;
  int64_t den = 1;
  bool video = false;
};

// The clip's BGRA picture (top row first, tightly packed) into the host's
// frame: the bottom row first, each row at the frame's row bytes.
int32_t RenderBgra(SourceHub& hub, const ClipLocalRec& rec, const FrameTimeOf& time, FrameHandle frame,
                   int32_t width, int32_t height) {
  const FramePixelSuite* pixels = rec.pixelSuite;
  // The host's frame without its pixels: the host's failure, no content's.
  if (!pixels || !pixels->getPixels) return Code(Result::OtherError);
  char* base = nullptr;
  if (pixels->getPixels(frame, kAccessReadWrite, &base) != 0 || !base) return Code(Result::OtherError);
  const int32_t tight = width * 4;
  int32_t rowBytes = tight;
  if (pixels->getRowBytes && pixels->getRowBytes(frame, &rowBytes) != 0) return Code(Result::OtherError);
  if (rowBytes < tight) return Code(Result::OtherError);
  std::vector<uint8_t> picture(static_cast<std::size_t>(tight) * static_cast<std::size_t>(height));
  const int32_t rendered = time.video ? hub.getVideoFrameRGBAAt(time.num, time.den, picture.data(), rec.fileRef->path)
                                      : hub.getVideoFrameRGBA(0, picture.data(), rec.fileRef->path);
  if (rendered != 0) return FailureCode(rec.fileRef->path, rendered);
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(base + static_cast<std::ptrdiff_t>(height - 1 - row) * rowBytes,
                picture.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(tight),
                static_cast<std::size_t>(tight));
  return Code(Result::Ok);
}

int32_t RenderYuv(SourceHub& hub, ClipLocalRec& rec, const FrameTimeOf& time, FrameHandle frame) {
  if (!rec.planesSuite && rec.basicSuite) Acquire(rec.basicSuite, kFramePlanesSuite, kFramePlanesSuiteVersion, rec.planesSuite);
  if (!rec.planesSuite || !rec.planesSuite->getYuvPlanes) return Code(Result::OtherError);
  char* y = nullptr;
  char* u = nullptr;
  char* v = nullptr;
  int32_t strides[3] = {0, 0, 0};
  if (rec.planesSuite->getYuvPlanes(frame, kAccessReadWrite, &y, &strides[0], &u, &strides[1], &v, &strides[2]) != 0)
    return Code(Result::OtherError);
  uint8_t* planes[3] = {reinterpret_cast<uint8_t*>(y), reinterpret_cast<uint8_t*>(u), reinterpret_cast<uint8_t*>(v)};
  const int32_t rendered = time.video ? hub.getVideoFrameYUVAt(time.num, time.den, planes, strides, rec.fileRef->path)
                                      : hub.getVideoFrameYUV(0, planes, strides, rec.fileRef->path);
  return rendered == 0 ? Code(Result::Ok) : FailureCode(rec.fileRef->path, rendered);
}

}  // namespace

namespace {

// The format a frame is made in: the first of the host's requested formats
// (its order of preference) that the importer makes, at the clip's own size
// (0 x 0 stands for it); without a list, any format will do and the
// importer's own is taken. False when the list holds none it makes.
bool ChooseFormat(const SourceVideoRec& video, const ClipLocalRec& rec, FrameFormat& chosen) {
  const ClipHeader& header = rec.header;
  if (header.width <= 0 || header.height <= 0) return false;
  if (!video.formats || video.formatCount <= 0) {
    chosen = FrameFormat{header.width, header.height, PixelFormatOf(rec.fileType)};
    return true;
  }
  for (int32_t i = 0; i < video.formatCount; ++i) {
    FrameFormat f = video.formats[i];
    if (f.width == 0 && f.height == 0) {
      f.width = header.width;
      f.height = header.height;
    }
    // Frames come at the clip's own size only (the one size the preferred
    // frame size selector names), as limited-range planes (never handed out
    // as full range) or BGRA.
    if (f.width == header.width && f.height == header.height &&
        (f.pixelFormat == kPixelFormatYuv420Planar || f.pixelFormat == kPixelFormatBgra)) {
      chosen = f;
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t GetSourceVideo(const SelectorCall& call) {
  auto* video = static_cast<SourceVideoRec*>(call.param2);
  ClipLocalRec* rec = video ? LocalRec(video->privateData) : nullptr;
  if (!rec || !video->frameOut) return Code(Result::NoContent);
  ClipHeader& header = rec->header;
  FrameFormat format{};
  if (!ChooseFormat(*video, *rec, format)) return Code(Result::Unsupported);
  // A frame is made only when it can be given back.
  if (!rec->creatorSuite || !rec->creatorSuite->createFrame || !rec->pixelSuite || !rec->pixelSuite->disposeFrame)
    return Code(Result::OtherError);
  // A clip described without a time suite has no ticks per frame: its
  // first frame.
  const int64_t frameIndex = header.ticksPerFrame > 0 ? video->frameTime / header.ticksPerFrame : 0;
  ClipFileRef* ref = rec->fileRef;
  std::shared_ptr<SourceHub> hub = Hub();
  if (!ref || !hub) return Code(Result::NoContent);

  // The host's cache first: a frame it holds needs no frame of ours.
  if (rec->cacheSuite && rec->cacheSuite->getFrame) {
    FrameHandle cached = nullptr;
    if (rec->cacheSuite->getFrame(rec->importerId, 0, frameIndex, 1, &format, &cached, video->preferences,
                                  video->preferencesLength) == 0 &&
        cached) {
      *video->frameOut = cached;
      return Code(Result::Ok);
    }
  }

  ApplyBlockSettings(*hub, *rec, video->preferences, video->preferencesLength);
  FrameHandle frame = nullptr;
  const FrameRect bounds = MakeFrameRect(0, 0, format.width, format.height);
  // A frame the host would not make: its memory refused.
  if (rec->creatorSuite->createFrame(&frame, kAccessReadWrite, format.pixelFormat, &bounds) != 0 || !frame)
    return Code(Result::MemoryError);

  // A video frame's time on the clip's own frame grid, exactly: index x
  // den / num seconds, never cut to milliseconds on the way (a picture that
  // starts a fraction of a millisecond before that time is the one shown).
  FrameTimeOf time;
  if (IsVideo(*rec)) {
    const SourceHub::Rational rate = hub->framerate(ref->path);
    if (rate.num > 0 && rate.den > 0) {
      // A frame before the clip is its first; one past any clip's length
      // is held in range.
      const int64_t index = std::clamp<int64_t>(frameIndex, 0, INT64_MAX / rate.den);
      time = FrameTimeOf{index * rate.den, rate.num, true};
    } else {
      time = FrameTimeOf{0, 1, true};
    }
    const int64_t timeMs = time.num / time.den * 1000 + time.num % time.den * 1000 / time.den;
    LogMessage("corplugin/FileImport/SDK_File_Import", "SDKGetSourceVideo", 1709, LLOG_INFO).stream()
        << "theFrame: " << frameIndex << ", frame_time_ms: " << timeMs << ", inFrameTime: " << video->frameTime
        << ", frameRate: " << header.ticksPerFrame;
  }

  const int32_t result = format.pixelFormat == kPixelFormatYuv420Planar
                             ? RenderYuv(*hub, *rec, time, frame)
                             : RenderBgra(*hub, *rec, time, frame, format.width, format.height);
  if (result != Code(Result::Ok)) {
    DisposeFrame(*rec, frame);
    *video->frameOut = nullptr;
    return result;
  }
  *video->frameOut = frame;
  return Code(Result::Ok);
}

int32_t ImportAudio(const SelectorCall& call) {
  auto* audio = static_cast<AudioRec*>(call.param2);
  ClipLocalRec* rec = audio ? LocalRec(audio->privateData) : nullptr;
  if (!rec) return Code(Result::NoContent);
  if (!IsVideo(*rec)) return Code(Result::Ok);
  const int64_t total = rec->header.audioSampleCount;
  const int64_t asked = audio->sampleCount > 0 ? audio->sampleCount : 0;
  int64_t start = 0;
  {
    // A host may ask from several threads at once: each request claims its
    // range, and one that continues (a negative start) goes on from the end
    // of the request claimed before it.
    std::lock_guard<std::mutex> lock(AudioPositionMutex());
    start = audio->startPosition < 0 ? rec->audioPosition : audio->startPosition;
    rec->audioPosition = start + asked;
  }
  // The clip's samples up to its end; the rest of the host's buffers is
  // silence.
  const int64_t count = start + asked > total ? std::max<int64_t>(0, total - start) : asked;
  ClipFileRef* ref = rec->fileRef;
  std::shared_ptr<SourceHub> hub = Hub();
  if (!ref || !hub) return Code(Result::NoContent);
  const int32_t channels = hub->channels(ref->path);
  const auto silence = [&](int64_t from) {
    for (int32_t c = 0; audio->channels && c < channels; ++c)
      if (float* buffer = audio->channels[c]) std::fill(buffer + from, buffer + asked, 0.0f);
  };
  if (hub->hasAudio(ref->path))
    if (const int32_t answer = hub->getAudioFrame(start, count, audio->channels, ref->path); answer != 0)
      return FailureCode(ref->path, answer);
  // A clip without sound is silence in every channel the host was told of.
  silence(hub->hasAudio(ref->path) ? count : 0);
  return Code(Result::Ok);
}

}  // namespace corimport
