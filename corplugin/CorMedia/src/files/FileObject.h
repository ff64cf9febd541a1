// cormedia::FileObject: what the library knows and holds about one prepared
// clip. The hub keeps one per registered path.
//
// initialize() reads the clip through the render engine's assets (a .corv or
// .mp4 path, in any case, as a video; every other path as a photo) and fills
// the records; the frame extractors and the CUDA context exist while the clip
// is active (or, for the extractors, from a request until it is quieted).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CorMedia/MediaSourceHub.h"

namespace orxrender {
struct CudaLibraries;
class Asset;
class Stabilizer;
}  // namespace orxrender

namespace cor {
class VideoSampleGroup;
}

namespace cormedia {

class FrameExtractor;
struct FrameTime;

class FileObject {
 public:
  // Loads the CUDA libraries of the process (once).
  FileObject();
  ~FileObject();
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  // Reads the clip at path. False when the clip cannot be read; the object
  // stays usable and answers its initial records.
  bool initialize(const std::string& path);
  // Releases the frame extractors and the GPU decoding context; the next
  // request re-creates them.
  void quiet();
  // Releases everything the clip holds before the hub forgets it.
  void finalize();
  // Keeps the caller's record (the pointer itself) as the settings to apply
  // at the next rendered frame.
  void updateSettings(const std::shared_ptr<MediaSettings>& settings);

  // The file becomes the active one: its CUDA context (when the process has
  // both CUDA tables, see initCudaLibrary), then its video and audio
  // extractors (existing ones are kept).
  void activate();

  // Camera type codes of the records (camera_type).
  static constexpr int32_t kNoCameraRecord = 100;
  static constexpr int32_t kOtherCamera = 8;

  // Under the video / audio lock, the extractor made on demand.
  std::shared_ptr<cor::VideoSampleGroup> extractVideoFrame(int64_t timeMs);
  // A failure for want of memory sets *outOfMemory (when given).
  std::shared_ptr<cor::VideoSampleGroup> extractVideoFrame(const FrameTime& time, bool* outOfMemory = nullptr);
  int extractAudio(int64_t first, int64_t count, float** buffers);
  void createVideoFrameExtractor();
  void createAudioFrameExtractor();
  // Stops and drops both extractors (audio first).
  void uninitFrameExtractor();
  bool hasVideoExtractor();
  bool hasAudioExtractor();

  bool isDualFile() const { return paths.size() >= 2; }
  const std::shared_ptr<orxrender::Asset>& getAsset() const { return asset; }
  const std::shared_ptr<orxrender::Stabilizer>& getStabilizer() const { return stabilizer; }

  // The CUDA driver and runtime tables of the library, loaded once per
  // process by name ("load cuda result: " and "load cuda runtime result: "
  // with 0 or -1 in the log); later calls wait for the first and return.
  static void loadCudaLibrary();
  // The same from the given library names (null-terminated lists); only the
  // first load of the process counts.
  static void loadCudaLibrary(const char* const* driverLibraries, const char* const* runtimeLibraries);
  static const orxrender::CudaLibraries& cudaLibraries();
  // Makes the file's context on device 0 (blocking synchronisation) when it
  // has none and both tables are loaded; the context is current on no thread
  // afterwards. Failures are logged; the file then works without a context.
  void initCudaLibrary();
  // Destroys the file's context (under the video lock).
  void releaseCudaContext();
  void* cudaContext() const { return cudaContextHandle; }

  // The offset text to render with: the asset's render offset (no shell
  // options), converted for the requested accessory and the camera type.
  // Empty before a successful initialize.
  std::string renderOffset() const;
  // The RGBA output buffer of one request, info.width x info.height x 4
  // bytes, made on first use; releaseRgbaBuffer drops it.
  const std::shared_ptr<std::vector<uint8_t>>& rgbaBuffer();
  void releaseRgbaBuffer() { rgbaOutput.reset(); }

  const std::vector<std::string>& getPaths() const { return paths; }
  const std::shared_ptr<MediaInfo>& getMediaInfo() const { return info; }
  const std::shared_ptr<MediaAttributes>& getMediaAttributes() const { return attributes; }
  const std::shared_ptr<MediaSettings>& getAppliedSettings() const { return appliedSettings; }
  const std::shared_ptr<MediaSettings>& getRequestedSettings() const { return requestedSettings; }

 private:
  bool initializePhoto();
  bool initializeVideo();

  std::vector<std::string> paths;
  std::shared_ptr<orxrender::Asset> asset;
  std::shared_ptr<orxrender::Stabilizer> stabilizer;
  std::shared_ptr<MediaSettings> appliedSettings;
  std::shared_ptr<MediaSettings> requestedSettings;
  std::shared_ptr<MediaAttributes> attributes;
  std::shared_ptr<MediaInfo> info;
  std::recursive_mutex videoMutex;
  std::recursive_mutex audioMutex;
  std::shared_ptr<FrameExtractor> videoExtractor;
  std::shared_ptr<FrameExtractor> audioExtractor;
  std::shared_ptr<std::vector<uint8_t>> rgbaOutput;
  void* cudaContextHandle = nullptr;
};

}  // namespace cormedia
