#include "files/FileObject.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

#include "Base/CorvanaCamera.h"
#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetCheck.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/ImageAsset.h"
#include "Source/LensPredefine.h"
#include "Source/RenderOffset.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "Stabilization/Stabilizer.h"
#include "Util/CudaLibraries.h"
#include "Util/ImageUtils.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/stream_index.h"
#include "files/PhotoData.h"
#include "files/StabilizerRegistry.h"
#include "helpers.h"
#include "llog/llog.h"
#include "player/Clip.h"
#include "readers/FrameExtractor.h"
#include "readers/SingleFrameReader.h"
#include "rir/jpeg_whole.h"

namespace cormedia {

FileObject::FileObject()
    : appliedSettings(std::make_shared<MediaSettings>()),
      requestedSettings(std::make_shared<MediaSettings>()),
      attributes(std::make_shared<MediaAttributes>()),
      info(std::make_shared<MediaInfo>()) {
  loadCudaLibrary();
}

FileObject::~FileObject() {
  uninitFrameExtractor();
  releaseCudaContext();
}

namespace {

// The library's own table pair, made once and never destroyed (the tables
// stay loaded until the process ends).
orxrender::CudaLibraries& CorMediaCuda() {
  static orxrender::CudaLibraries* libraries = new orxrender::CudaLibraries();
  return *libraries;
}

// The blocking-synchronisation flag of a context: the CPU thread sleeps
// while it waits for the GPU.
constexpr unsigned int kCudaContextBlockingSync = 4;

}  // namespace

void FileObject::loadCudaLibrary() { orxrender::LoadCudaOnce(CorMediaCuda()); }

void FileObject::loadCudaLibrary(const char* const* driverLibraries, const char* const* runtimeLibraries) {
  orxrender::LoadCudaOnce(CorMediaCuda(), driverLibraries, runtimeLibraries);
}

const orxrender::CudaLibraries& FileObject::cudaLibraries() { return CorMediaCuda(); }

void FileObject::activate() {
  initCudaLibrary();
  createVideoFrameExtractor();
  createAudioFrameExtractor();
}

void FileObject::initCudaLibrary() {
  if (cudaContextHandle) return;
  const orxrender::CudaLibraries& cuda = CorMediaCuda();
  if (!cuda.driver || !cuda.runtime) return;
  const orxrender::CudaDriverFunctions& d = *cuda.driver;
  if (d.cuInit(0) != 0) {
    LLOG(ERROR) << "Could not initialize the CUDA driver API";
    return;
  }
  int device = 0;
  if (d.cuDeviceGet(&device, 0) != 0) {
    LLOG(ERROR) << "Could not get the device number";
    return;
  }
  void* context = nullptr;
  const int result = d.cuCtxCreate_v2(&context, kCudaContextBlockingSync, device);
  if (result != 0) {
    LLOG(ERROR) << "create cuda context failed: " << result;
    return;
  }
  cudaContextHandle = context;
  void* popped = nullptr;
  d.cuCtxPopCurrent_v2(&popped);
}

void FileObject::releaseCudaContext() {
  std::lock_guard<std::recursive_mutex> lock(videoMutex);
  if (!cudaContextHandle) return;
  const orxrender::CudaLibraries& cuda = CorMediaCuda();
  if (cuda.driver) cuda.driver->cuCtxDestroy_v2(cudaContextHandle);
  cudaContextHandle = nullptr;
}

namespace {

constexpr int32_t kPhotoParse = 0x11D;
constexpr int32_t kVideoParse = 0x1021D;
constexpr int32_t kSecondVideoParse = 0x10001;
// The camera metadata of the file.
constexpr int32_t kCameraMetadata = 1;

// Up to the first four bytes of a metadata value as a little-endian int.
bool ReadSmallInt(const orxrender::Asset& asset, const std::string& key, int32_t& out) {
  if (!asset.HasExtraMetadata(key, kCameraMetadata)) return false;
  const auto& value = asset.GetExtraMetadata(key);
  uint8_t bytes[4] = {0, 0, 0, 0};
  std::memcpy(bytes, value.data(), std::min<std::size_t>(value.length(), 4));
  out = static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24));
  return true;
}

int32_t CameraTypeOf(const orxrender::CorvanaCamera* camera) {
  using namespace orxrender;
  if (!camera) return FileObject::kNoCameraRecord;
  if (camera == &kTernCamera) return 0;
  if (camera == &kKestrelCamera) return 1;
  if (camera == &kPloverCamera) return 2;
  if (camera == &kHeronCamera) return 3;
  if (camera == &kKestrelSCamera) return 4;
  if (camera == &kHeron2Camera) return 5;
  if (camera == &kZephyrCamera) return 6;
  if (camera == &kQuillCamera) return 7;
  return FileObject::kOtherCamera;
}

// The clip's accessory (1 waterproof case, 2 diving case above water, 3
// under water; 0 none) of the shell its offset was written for, as the
// engine reads it from the lens type: shells 1 and 2 are the two cameras'
// waterproof shells, 3 the diving case under water, 4 above it.
int32_t AccessoryOfLensType(int lensType) {
  switch (ZedeVazurozaRer::ResolveShellTypeByLensType(lensType)) {
    case 1:
    case 2: return 1;
    case 4: return 2;
    case 3: return 3;
    default: return 0;
  }
}

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Whether the photo's data is a picture the render's decoder reads whole:
// a JPEG (what the cameras write) up to its end marker whose coded data
// decodes without damage, or any other data the decoder decodes. `reason`
// says why not.
bool PictureReadsWhole(const std::vector<uint8_t>& bytes, std::string& reason) {
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    if (!cormedia::JpegReachesItsEnd(bytes.data(), bytes.size())) {
      reason = "the JPEG data ends before its last scan (a cut or half-copied file)";
      return false;
    }
    // Markers that reach the end may still frame damaged coded data, which
    // the decoder fills with grey and only warns of; the picture may be
    // coded in a way the decoders do not read, or claim more than the
    // program holds.
    std::string why;
    switch (rir::JudgeJpeg(bytes.data(), bytes.size(), &why)) {
      case rir::JpegVerdict::kWhole: return true;
      case rir::JpegVerdict::kDamaged: reason = "the JPEG's coded data is damaged (" + why + ")"; break;
      case rir::JpegVerdict::kUnsupported: reason = "the JPEG is coded in a way this program does not read (" + why + ")"; break;
      case rir::JpegVerdict::kTooLarge: reason = "the JPEG is too large to decode (" + why + ")"; break;
    }
    return false;
  }
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    reason = "no picture data";
    return false;
  }
  orxrender::image_detail::DecodedImage image;
  if (orxrender::image_detail::Decode(bytes.data(), static_cast<int>(bytes.size()), 4, 0, image, reason)) return true;
  reason = "no picture the decoder reads (" + reason + ")";
  return false;
}

// A .corv or .mp4 path (in any case) is read as a video.
bool ReadAsVideo(const std::string& path) {
  return Helper::isCameraVideoFile(path) || EndsWithNoCase(path, ".corv") || EndsWithNoCase(path, ".mp4");
}

}  // namespace

bool FileObject::initialize(const std::string& path) {
  if (path.empty()) return false;
  paths = Helper::getRecordingFiles(path);
  if (paths.empty()) paths.push_back(path);
  const bool ok = ReadAsVideo(paths.front()) ? initializeVideo() : initializePhoto();
  if (!ok) {
    // Media that cannot be read.
    attributes->is_unsupported = true;
    return false;
  }
  stabilizer = StabilizerRegistry::instance().stabilizerFor(asset);
  attributes->support_stabilization = stabilizer != nullptr;
  appliedSettings->enable_stabilization = stabilizer != nullptr;
  const orxrender::CorvanaCamera* camera = asset->GetCamera();
  attributes->camera_type = CameraTypeOf(camera);
  // A lens record the exports refuse (a radius or an image width of 0, ...)
  // describes no lenses: the clip is taken as one without its camera record,
  // described and drawn without VR projection.
  std::string lensProblem;
  if (camera && attributes->camera_type != 7 && !asset->GetOffset().empty() &&
      !cor::CheckLensOffset(asset->GetOffset(), 2, lensProblem)) {
    LLOG(WARNING) << paths.front() << ": " << lensProblem << "; the clip is described without VR projection";
    attributes->camera_type = kNoCameraRecord;
    camera = nullptr;
  }
  if (camera == &orxrender::kZephyrCamera) {
    int32_t mode = 0;
    if (ReadSmallInt(*asset, "zephyr_status_mode", mode) && mode == 1) {
      attributes->source_media_type = 1;
      appliedSettings->projection_layout = 1;
      if (attributes->is_video) appliedSettings->enable_directional = true;
    }
  } else if (camera == &orxrender::kQuillCamera) {
    attributes->source_media_type = 2;
  }
  if (camera && attributes->camera_type != 7) {
    const std::string offset = asset->GetOffset();
    if (!offset.empty()) {
      cor::LensOffset parsed;
      parsed.SetOffset(offset);
      int lensType = 0;
      parsed.GetLensType(lensType, 0);
      appliedSettings->accessory = AccessoryOfLensType(lensType);
    }
  }
  requestedSettings->projection_layout = appliedSettings->projection_layout;
  requestedSettings->enable_directional = appliedSettings->enable_directional;
  requestedSettings->accessory = appliedSettings->accessory;
  requestedSettings->enable_stabilization = appliedSettings->enable_stabilization;
  return true;
}

bool FileObject::initializePhoto() {
  auto image = std::make_shared<orxrender::ImageAsset>(paths.front(), orxrender::kNoNetworkId);
  if (!image->Parse(kPhotoParse)) {
    LLOG(ERROR) << "Failed to parse image info: " << paths.front();
    return false;
  }
  // A photo is refused when its picture cannot be shown whole: a file cut
  // short (half copied from a card), or a video or other file named as a
  // photo.
  std::string reason;
  if (image->GetWidth() <= 0 || image->GetHeight() <= 0) {
    LLOG(ERROR) << paths.front() << ": no picture size, no camera photo";
    return false;
  }
  if (!image->LoadFileData() || !PictureReadsWhole(image->GetFileData(), reason)) {
    LLOG(ERROR) << paths.front() << ": " << (reason.empty() ? "cannot be read" : reason);
    return false;
  }
  // The frames come from FFmpeg's decoder, which refuses a picture whose
  // rows and padding pass its own bound (about 2^28 bytes of eight-byte
  // pixels: under 16384 x 16384) before it decodes a byte: such a photo is
  // refused here with its size, not opened to fail at its first frame.
  if (av_image_check_size2(static_cast<unsigned>(image->GetWidth()), static_cast<unsigned>(image->GetHeight()),
                           INT64_MAX, AV_PIX_FMT_NONE, 0, nullptr) < 0) {
    LLOG(ERROR) << paths.front() << ": the picture of " << image->GetWidth() << " x " << image->GetHeight()
                << " pixels is larger than the frame decoder takes (FFmpeg's picture size check)";
    return false;
  }
  info->has_video = true;
  info->width = image->GetWidth();
  info->height = image->GetHeight();
  if (image->GetCamera() == &orxrender::kQuillCamera) {
    attributes->view_aspect = Helper::getQuillAspectRatio(paths.front());
    const auto size = Helper::getOutputSize(attributes->view_aspect, false);
    info->width = size.first;
    info->height = size.second;
  }
  info->has_audio = false;
  info->fps_num = 1;
  info->fps_den = 1;
  int32_t subType = 0;
  if (ReadSmallInt(*image, "sub_media_type", subType)) attributes->sub_media_type = subType;
  asset = image;
  return true;
}

bool FileObject::initializeVideo() {
  auto video = std::make_shared<orxrender::VideoAsset>(paths.front(), orxrender::kNoNetworkId);
  if (!video->Parse(kVideoParse)) {
    LLOG(ERROR) << "Failed to parse video info: " << paths.front();
    return false;
  }
  double duration = video->GetDuration();
  if (paths.size() >= 2) {
    auto second = std::make_shared<orxrender::VideoAsset>(paths[1], orxrender::kNoNetworkId);
    if (!second->Parse(kSecondVideoParse)) {
      LLOG(ERROR) << "Failed to parse video info: " << paths[1];
      return false;
    }
    const double d1 = second->GetDuration();
    LLOG(INFO) << "v0 duration: " << duration << " v1 duration: " << d1;
    if (d1 < duration) duration = d1;
  }
  info->duration_s = duration;
  info->has_video = video->HasVideoTrack();
  const AVRational rate = av_d2q(video->GetFrameRate(), 1000000);
  info->fps_num = rate.num;
  info->fps_den = rate.den;
  int32_t subType = 0;
  if (ReadSmallInt(*video, "sub_media_type", subType)) attributes->sub_media_type = subType;
  const bool quill = video->GetCamera() == &orxrender::kQuillCamera;
  if (quill && attributes->sub_media_type == 8) {
    const orxrender::ExtraInfoAsset* extra = video->GetExtraInfoAsset();
    info->video_frames = extra ? extra->GetTotalFrames() : 0;
  } else if (info->fps_den != 0) {
    // The asset's duration is cut to whole milliseconds, so rate x duration
    // falls just short of the count for rates such as 30000/1001 (301 frames
    // would be 300); a millisecond more keeps the last frame and stays below
    // the next one for any rate under 500 frames a second.
    info->video_frames =
        static_cast<int64_t>(static_cast<double>(info->fps_num) / info->fps_den * (info->duration_s + 0.001));
  }
  LLOG(INFO) << "video frames count: " << info->video_frames;
  // A video whose time base places no frame (a media time scale of 0 makes
  // a rate of one frame in 1001 s) is no clip the library can read.
  if (info->has_video && (info->video_frames <= 0 || info->fps_num <= 0 || info->fps_den <= 0)) {
    LLOG(ERROR) << "no usable time base: " << info->video_frames << " frames at " << info->fps_num << "/"
                << info->fps_den << " fps in " << info->duration_s << " s: " << paths.front();
    return false;
  }
  info->width = paths.size() >= 2 ? 2 * video->GetHeight() : video->GetWidth();
  info->height = video->GetHeight();
  if (quill && video->GetFrameRate() < 90.0) {
    attributes->view_aspect = Helper::getQuillAspectRatio(paths.front());
    const auto size = Helper::getOutputSize(attributes->view_aspect, true);
    info->width = size.first;
    info->height = size.second;
  }
  info->has_audio = video->HasAudioTrack();
  if (video->IsBulletTime()) {
    attributes->is_bullet_time = true;
    info->width = 1920;
    info->height = 1080;
    info->has_audio = false;
  }
  cor::MediaAsset media(paths.front(), 0);
  const bool loaded = !media.Load(0);
  // Nor is one whose index puts frames at one time (a time-to-sample delta
  // of 0): its frames have no times to be found by.
  if (loaded && info->has_video && media.demuxer()) {
    if (AVStream* stream = cor::FirstIndexedVideoStream(*media.demuxer());
        stream && !SingleFrameReader::IndexTimesAdvance(stream, nullptr)) {
      LLOG(ERROR) << "no usable time base: the index's frame times do not advance: " << paths.front();
      return false;
    }
  }
  if (info->has_audio) {
    if (!loaded) {
      LLOG(ERROR) << "Failed to load media asset: " << paths.front();
      return false;
    }
    const auto tracks = media.GetTracksWithMediaType(1);
    if (!tracks.empty() && tracks[0]->codecpar) {
      const auto& track = *tracks[0];
      info->sample_rate = track.sample_rate;
      info->channels = track.codecpar->ch_layout.nb_channels;
      int64_t frameSize = track.codecpar->frame_size;
      if (frameSize <= 0) frameSize = static_cast<int64_t>(info->duration_s * track.sample_rate);
      info->audio_frame_size = static_cast<int32_t>(frameSize);
      // To the sound's end as the file places it: the silence before a
      // sound that starts late, then the stream's own duration (the coded
      // frames less the encoder's priming and padding, what a decoder
      // delivers). A stream without one lasts as long as the file.
      if (const int64_t end = SingleFrameReader::SoundEndSamples(track); end >= 0)
        info->audio_samples = end;
      else
        info->audio_samples = static_cast<int64_t>(info->duration_s * track.sample_rate);
    }
  }
  attributes->is_video = true;
  asset = video;
  return true;
}

std::shared_ptr<cor::VideoSampleGroup> FileObject::extractVideoFrame(int64_t timeMs) {
  return extractVideoFrame(FrameTime::Milliseconds(timeMs));
}

std::shared_ptr<cor::VideoSampleGroup> FileObject::extractVideoFrame(const FrameTime& time, bool* outOfMemory) {
  std::lock_guard<std::recursive_mutex> lock(videoMutex);
  createVideoFrameExtractor();
  return videoExtractor ? videoExtractor->Extract(time, outOfMemory) : nullptr;
}

int FileObject::extractAudio(int64_t first, int64_t count, float** buffers) {
  std::lock_guard<std::recursive_mutex> lock(audioMutex);
  createAudioFrameExtractor();
  return audioExtractor ? audioExtractor->ExtractAudio(first, count, buffers) : -1;
}

namespace {
std::shared_ptr<cor::FileClip> ClipOver(std::vector<std::string> urls, double durationS, cor::AVType type) {
  const double ms = durationS * 1000.0;
  return std::make_shared<cor::FileClip>(std::move(urls), 0.0, ms, ms, type, std::vector<cor::TimeScale>{}, 0.0,
                                         1.0, 1.0, 0.0, 0.0, false, 0.0, 0.0, false, 0.0);
}
}  // namespace

void FileObject::createVideoFrameExtractor() {
  std::lock_guard<std::recursive_mutex> lock(videoMutex);
  if (videoExtractor || !info->has_video || paths.empty()) return;
  videoExtractor = std::make_shared<FrameExtractor>(ClipOver(paths, info->duration_s, cor::AVType::VIDEO), 0,
                                                    cudaContextHandle);
}

void FileObject::createAudioFrameExtractor() {
  std::lock_guard<std::recursive_mutex> lock(audioMutex);
  if (audioExtractor || !info->has_audio || paths.empty()) return;
  audioExtractor =
      std::make_shared<FrameExtractor>(ClipOver({paths.front()}, info->duration_s, cor::AVType::AUDIO), 1, nullptr);
}

void FileObject::uninitFrameExtractor() {
  {
    std::lock_guard<std::recursive_mutex> lock(audioMutex);
    if (audioExtractor) {
      audioExtractor->stopReaders();
      audioExtractor.reset();
      LLOG(WARNING) << "Uninit audio frame extractor for file: " << (paths.empty() ? std::string() : paths.front());
    }
  }
  std::lock_guard<std::recursive_mutex> lock(videoMutex);
  if (videoExtractor) {
    videoExtractor->stopReaders();
    videoExtractor.reset();
    LLOG(WARNING) << "Uninit video frame extractor for file: " << (paths.empty() ? std::string() : paths.front());
  }
}

bool FileObject::hasVideoExtractor() {
  std::lock_guard<std::recursive_mutex> lock(videoMutex);
  return videoExtractor != nullptr;
}

bool FileObject::hasAudioExtractor() {
  std::lock_guard<std::recursive_mutex> lock(audioMutex);
  return audioExtractor != nullptr;
}

void FileObject::quiet() {
  uninitFrameExtractor();
  releaseCudaContext();
}

void FileObject::finalize() {
  uninitFrameExtractor();
  releaseCudaContext();
}

std::string FileObject::renderOffset() const {
  if (!asset) return std::string();
  const std::string offset = orxrender::Source::ResolveRenderOffsetForAsset(asset.get(), ZedeVazurozaRer::ShellFlags());
  return Helper::convertAccessoryOffset(offset, requestedSettings->accessory, attributes->camera_type);
}

const std::shared_ptr<std::vector<uint8_t>>& FileObject::rgbaBuffer() {
  if (!rgbaOutput) {
    const std::size_t bytes = static_cast<std::size_t>(std::max(info->width, 0)) *
                              static_cast<std::size_t>(std::max(info->height, 0)) * 4;
    rgbaOutput = std::make_shared<std::vector<uint8_t>>(bytes);
  }
  return rgbaOutput;
}

void FileObject::updateSettings(const std::shared_ptr<MediaSettings>& settings) {
  if (settings) requestedSettings = settings;
}

}  // namespace cormedia
