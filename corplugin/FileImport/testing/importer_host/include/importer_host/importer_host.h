// A host of the importer plug-in: it loads CorvanaImporter.so, finds
// xImportEntry and gives it what the video editor gives an importer: the
// standard parameters (interface version 23 unless told otherwise, the
// importer callbacks, the suites record), the memory and utility function
// tables with every slot filled, the basic suite and the five frame and time
// suites (a frame store in host memory whose BGRA rows may carry padding, a
// frame cache that misses unless told to hit, pixel and YUV-plane access,
// and a time suite whose tick rate gives exact ticks per frame at
// 30000/1001, 60000/1001 and 24000/1001).
//
// The records the host passes are raw bytes written and read at the
// interface's byte offsets (RawRecord), never through the plug-in's structs.
// One host at a time: the suites' functions reach the host that is alive.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "importer_host_api.h"

namespace importer_host {

// A host record: size bytes, all set to fill, followed by a guard of canary
// bytes that the plug-in must never write.
class RawRecord {
 public:
  static constexpr std::size_t kGuardBytes = 64;
  static constexpr uint8_t kCanary = 0xA5;

  explicit RawRecord(std::size_t size, uint8_t fill = 0);
  void* data() { return bytes_.data(); }
  uint8_t* bytes() { return bytes_.data(); }
  const uint8_t* bytes() const { return bytes_.data(); }
  std::size_t size() const { return size_; }

  template <typename T>
  T Get(std::size_t offset) const {
    T value{};
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }
  template <typename T>
  void Set(std::size_t offset, T value) {
    std::memcpy(bytes_.data() + offset, &value, sizeof(T));
  }
  // The text at offset, at most max bytes, up to its terminator.
  std::string Text(std::size_t offset, std::size_t max) const;
  // Every guard byte still holds the canary.
  bool GuardIntact() const;
  // Bytes [from, to) all equal value.
  bool BytesAre(std::size_t from, std::size_t to, uint8_t value) const;

 private:
  std::size_t size_;
  std::vector<uint8_t> bytes_;
};

// A frame in host memory (the suites' frame handles point to these).
struct Frame {
  int32_t pixelFormat = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;
  int32_t rowBytes[3] = {0, 0, 0};
  std::size_t planeOffset[3] = {0, 0, 0};
  bool cached = false;  // made by the frame cache, not the creator suite
};

struct HostOptions {
  int32_t interfaceVersion = importer_api::kHostInterfaceVersion;
  bool cacheHit = false;     // the frame cache answers every request with a frame of its own
  bool createFails = false;  // the frame creator refuses every frame
  int32_t rowPadding = 0;    // bytes after each BGRA row (the frame's row bytes are width x 4 + this)
};

class ImporterHost {
 public:
  // Ticks per second of the time suite: divisible by 120000, so the common
  // rates (also 30000/1001, 60000/1001, 24000/1001) have whole ticks per frame.
  static constexpr int64_t kTicksPerSecond = 120'000'000'000;

  explicit ImporterHost(HostOptions options = {});
  ~ImporterHost();
  ImporterHost(const ImporterHost&) = delete;
  ImporterHost& operator=(const ImporterHost&) = delete;

  // Loads the plug-in through the library seam and finds xImportEntry.
  bool Load(const std::string& pluginPath, std::string* error);
  // Frees the plug-in (as a host does after shutdown when the importer does
  // not ask to be kept loaded).
  void Unload();
  // Calls the entry point with the host's standard parameters.
  int32_t Call(int32_t selector, void* param1 = nullptr, void* param2 = nullptr);
  int32_t Call(importer_api::Selector selector, void* param1 = nullptr, void* param2 = nullptr) {
    return Call(static_cast<int32_t>(selector), param1, param2);
  }

  const HostOptions& options() const { return options_; }
  void* stdParams() { return stdParams_.data(); }

  // Memory: what the host handed out and took back.
  importer_api::Handle NewHandle(int32_t size);  // zero-filled, as the plug-in's would be
  int HandlesLive() const { return static_cast<int>(handles_.size()); }
  int HandlesDisposed() const { return handlesDisposed_; }
  int BadDisposals() const { return badDisposals_; }

  // Suites: acquisitions and releases by name.
  int Acquired(const std::string& name) const;
  int Released(const std::string& name) const;
  const void* Suite(const std::string& name) const;
  // The names of the suites the host has.
  static std::vector<std::string> SuiteNames();

  // Ticks per frame of a host frame-rate code (0 when the code is unknown).
  static int64_t TicksPerFrame(int32_t rateCode);

  // Frames made through the creator suite (and the cache on a hit).
  Frame* FrameOf(importer_api::FrameHandle handle);
  int FramesCreated() const { return framesCreated_; }
  // Frames given back through the pixel suite's dispose.
  int FramesDisposed() const { return framesDisposed_; }
  // Calls of the creator suite's ClonePPix (slot 1): each is a fault of the
  // importer.
  int CloneCalls() const { return cloneCalls_; }
  // Byte `byte` of a BGRA frame lies in a row's padding.
  static bool IsPadding(const Frame& frame, std::size_t byte);
  // Every padding byte of a BGRA frame still holds the canary.
  static bool PaddingIntact(const Frame& frame);
  int CacheRequests() const { return cacheRequests_; }

  // The clip's preferences block as the host keeps it (with the project):
  // empty until the importer named its size; it stays across a reload.
  std::vector<char>& Preferences() { return preferences_; }

  // The C callbacks reach the host through this.
  static ImporterHost* Current();

  // Callback bodies (public for the C functions in the implementation).
  importer_api::Handle OnNewHandle(int32_t size);
  void OnDisposeHandle(importer_api::Handle handle);
  int16_t OnSetHandleSize(importer_api::Handle handle, int32_t size);
  int32_t OnGetHandleSize(importer_api::Handle handle) const;
  char* OnNewPtr(int32_t size);
  void OnSetPtrSize(char** ptr, int32_t size);
  int32_t OnGetPtrSize(char* ptr) const;
  void OnDisposePtr(char* ptr);
  int32_t OnAcquire(const char* name, int32_t version, const void** suite);
  int32_t OnRelease(const char* name, int32_t version);
  importer_api::FrameHandle OnCreateFrame(int32_t pixelFormat, int32_t width, int32_t height);
  int32_t OnDisposeFrame(importer_api::FrameHandle frame);
  int32_t OnCloneFrame(importer_api::FrameHandle frame);
  int32_t OnCacheGet(const importer_api::FrameFormat* format, importer_api::FrameHandle* out);

 private:
  HostOptions options_;
  void* library_ = nullptr;
  importer_api::ImportEntryFn entry_ = nullptr;
  importer_api::FrameHandle MakeFrame(int32_t pixelFormat, int32_t width, int32_t height);

  RawRecord stdParams_;
  RawRecord callbacks_;
  RawRecord suites_;
  struct HandleSlot;
  std::map<importer_api::Handle, std::unique_ptr<HandleSlot>> handles_;
  std::map<char*, std::pair<std::unique_ptr<char[]>, int32_t>> pointers_;
  int handlesDisposed_ = 0;
  int badDisposals_ = 0;
  std::map<std::string, int> acquired_, released_;
  std::vector<std::unique_ptr<Frame>> frames_;
  int framesCreated_ = 0;
  int framesDisposed_ = 0;
  int cloneCalls_ = 0;
  std::vector<char> preferences_;
  int cacheRequests_ = 0;
};

// A host path in UTF-16, terminated.
std::u16string Utf16(const std::string& utf8);

}  // namespace importer_host
