// The exported hub: every operation goes to the shared implementation object.
#include "CorMedia/MediaSourceHub.h"

#include <mutex>
#include <vector>

#include "hub/MediaSourceHubImpl.h"
#include "readers/SingleFrameReader.h"

namespace {

// Implementation objects live until the library is unloaded, whatever
// becomes of the hubs (and their copies) that address them.
MediaSourceHubImpl* NewImplementation() {
  // Guards the list, since hubs may be constructed on several threads at once.
  static std::mutex mutex;
  static std::vector<std::unique_ptr<MediaSourceHubImpl>> kept;
  std::lock_guard<std::mutex> lock(mutex);
  // The list holds pointers, so its growth moves those and not the objects, and addresses handed
  // out earlier stay valid.
  kept.push_back(std::make_unique<MediaSourceHubImpl>());
  return kept.back().get();
}

}  // namespace

MediaSourceHub::MediaSourceHub() : impl(NewImplementation()) {}

// Does not stop the render worker or close files; finalize does that.
MediaSourceHub::~MediaSourceHub() = default;

// Starts the render worker that frame requests wait for. A second call while it runs starts
// nothing, and neither does a call after finalize, because the stop request is not taken back.
void MediaSourceHub::initialize() { impl->initialize(); }
// Registers the file under this exact path, the key for the other calls. A path already registered
// answers true without being opened again; an empty one answers false.
bool MediaSourceHub::prepare(const std::string& path) { return impl->prepare(path); }
void MediaSourceHub::finalize() { impl->finalize(); }
// The file stays registered, whereas remove drops it from the hub.
void MediaSourceHub::quiet(const std::string& path) { impl->quiet(path); }
void MediaSourceHub::remove(const std::string& path) { impl->remove(path); }

// Null for an unregistered path, unlike the field queries below.
std::shared_ptr<MediaInfo> MediaSourceHub::getMediaInfo(const std::string& path) { return impl->getMediaInfo(path); }

// The queries read one field of the file's MediaInfo; an unregistered path
// reads the default record, whose values are the fallbacks.
int32_t MediaSourceHub::width(const std::string& path) { return impl->readMediaInfo(path).width; }
int32_t MediaSourceHub::height(const std::string& path) { return impl->readMediaInfo(path).height; }

SourceHub::Rational MediaSourceHub::framerate(const std::string& path) {
  // One copy of the record, so both numbers belong together even if the file is removed meanwhile.
  const MediaInfo info = impl->readMediaInfo(path);
  return Rational{info.fps_den, info.fps_num};
}

double MediaSourceHub::framerateVal(const std::string& path) {
  const MediaInfo info = impl->readMediaInfo(path);
  // Divides as doubles: 30000 over 1001 gives about 29.97, where integers would give 29.
  return static_cast<double>(info.fps_num) / static_cast<double>(info.fps_den);
}

double MediaSourceHub::durationS(const std::string& path) { return impl->readMediaInfo(path).duration_s; }
int64_t MediaSourceHub::totalVideoFrames(const std::string& path) { return impl->readMediaInfo(path).video_frames; }
bool MediaSourceHub::hasVideo(const std::string& path) { return impl->readMediaInfo(path).has_video; }

double MediaSourceHub::sampleRate(const std::string& path) {
  return static_cast<double>(impl->readMediaInfo(path).sample_rate);
}

int32_t MediaSourceHub::channels(const std::string& path) { return impl->readMediaInfo(path).channels; }
int64_t MediaSourceHub::numAudioSamples(const std::string& path) { return impl->readMediaInfo(path).audio_samples; }
bool MediaSourceHub::hasAudio(const std::string& path) { return impl->readMediaInfo(path).has_audio; }

std::shared_ptr<MediaAttributes> MediaSourceHub::getMediaAttributes(const std::string& path) {
  return impl->getMediaAttributes(path);
}

void MediaSourceHub::updateSettings(const std::shared_ptr<MediaSettings>& settings, const std::string& path) {
  impl->updateSettings(settings, path);
}

// Blocks the caller until the dialog ends or its time limit passes. Does nothing when the share
// path is empty or the file is not registered.
void MediaSourceHub::showSettingsDialog(const std::string& path, const std::string& shareFilePath) {
  impl->showSettingsDialog(path, shareFilePath);
}

bool MediaSourceHub::shouldShowSettingsDialog(const std::string& path) { return impl->shouldShowSettingsDialog(path); }

// The time is in milliseconds. The buffer needs width * height * 4 bytes; it is cleared before the
// request, and a rendered frame ends up in it as BGRA. 0 means rendered, other values are
// failures.
int32_t MediaSourceHub::getVideoFrameRGBA(int64_t time, uint8_t* pixels, const std::string& path) {
  return impl->getVideoFrameRGBA(time, pixels, path);
}

// Strides are in bytes and must be at least the width for the first plane and half the width,
// rounded up, for the other two; shorter ones answer -1.
int32_t MediaSourceHub::getVideoFrameYUV(int64_t time, uint8_t* planes[3], int32_t strides[3],
                                         const std::string& path) {
  return impl->getVideoFrameYUV(time, planes, strides, path);
}

int32_t MediaSourceHub::getVideoFrameRGBAAt(int64_t timeNum, int64_t timeDen, uint8_t* pixels,
                                            const std::string& path) {
  // Takes the time as a fraction, so it need not be rounded to whole milliseconds first.
  return impl->getVideoFrameRGBA(cormedia::FrameTime::ShownAt(timeNum, timeDen), pixels, path);
}

int32_t MediaSourceHub::getVideoFrameYUVAt(int64_t timeNum, int64_t timeDen, uint8_t* planes[3], int32_t strides[3],
                                           const std::string& path) {
  return impl->getVideoFrameYUV(cormedia::FrameTime::ShownAt(timeNum, timeDen), planes, strides, path);
}

int32_t MediaSourceHub::getAudioFrame(int64_t start, int64_t count, float** channelBuffers,
                                      const std::string& path) {
  // Does not pass through the render worker; a file without audio answers -1.
  return impl->getAudioFrame(start, count, channelBuffers, path);
}
