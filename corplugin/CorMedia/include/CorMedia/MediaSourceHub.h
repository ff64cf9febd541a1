// The public boundary of the media-source library libCorMedia: the hub
// interface every clip goes through, the exported hub class, the three C
// functions a client takes by name, and the records that cross the boundary.
//
// A client (the importer plug-in, the settings dialog, cormedia_client)
// includes this header and links nothing of CorMedia: it loads the library,
// looks up mediaSourceAllocator, mediaSourceDeleter and setGuiLibraryPath,
// and drives the hub through its virtual operations, keyed by file path.
// Both sides exchange std::string, std::shared_ptr and virtual calls, so they
// are built with the same compiler and standard library.
//
// Order of calls: setGuiLibraryPath(install folder), mediaSourceAllocator(),
// initialize() once, then per clip prepare(path) before anything else about
// it; queries of a path that is not prepared (or was removed) answer the
// values of a default MediaInfo (frame rate 1/1, everything else 0).
// mediaSourceDeleter() finalizes and deletes the hub.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#if defined(_WIN32)
#if defined(CORMEDIA_BUILDING)
#define CORMEDIA_EXPORT __declspec(dllexport)
#else
#define CORMEDIA_EXPORT __declspec(dllimport)
#endif
#else
#define CORMEDIA_EXPORT __attribute__((visibility("default")))
#endif

class QProcess;
class MediaSourceHubImpl;

// The facts of one prepared file (returned by the library-private
// MediaSourceHub::getMediaInfo). The frame-rate pair starts at 1/1 (the same
// value the queries answer for an unregistered path); everything else at 0.
struct MediaInfo {
  bool has_video = false;        // a video stream (true for photos)
  bool has_audio = false;        // an audio stream the library can deliver
  int32_t width = 0;             // rendered frame size in pixels
  int32_t height = 0;
  int32_t fps_num = 1;           // frame rate, denominator at most 1000000; 1/1 for photos
  int32_t fps_den = 1;
  double duration_s = 0.0;
  int64_t audio_samples = 0;     // per channel, whole file
  int64_t video_frames = 0;
  int64_t sample_rate = 0;       // Hz
  int32_t channels = 0;
  int32_t audio_frame_size = 0;  // samples per coded audio frame
};

// What the library found out about a prepared file.
struct MediaAttributes {
  bool support_stabilization = true;  // motion data the stabiliser can use
  bool is_video = false;              // false for photos
  bool is_unsupported = false;        // the importer refuses a plain MP4 with this set
  int32_t source_media_type = 0;      // 0 360-degree, 1 180-degree stereo, 2 camera type 7
  int32_t sub_media_type = 0;         // 0 normal, 1 bullet time, 2 time-lapse, 6 HDR, 8 static time-lapse
  bool is_bullet_time = false;        // rendered flat at 1920 x 1080, without audio
  int32_t camera_type = 5;            // camera code 0..7, 8 for another camera
  int32_t view_aspect = 0;            // 0 16:9, 1 9:16, 2 1:1
};

// The user's settings of one clip; the field names are the keys of the
// settings file plugin.share.
struct MediaSettings {
  bool enable_stabilization = true;
  bool enable_directional = false;        // the view follows the camera's heading
  bool enable_dynamic_stitching = false;
  bool enable_image_fusion = false;
  bool enable_drone_flag = false;         // shot from a drone mount
  int32_t dewarp_type = 0;                // 0 ultra wide, 1 wide, 2 linear, 3 narrow
  int32_t accessory = 0;                  // 0 none, 1 waterproof, 2 diving above water, 3 under water, 4 protection
  int32_t projection_layout = 64;         // stereo layout 1, 2, 4, 8, 16, 32; 64 none chosen
};

// The answer of a frame operation whose picture was read but not drawn.
inline constexpr int32_t kFrameNotDrawn = -2;
// The answer of a frame or audio operation that ran out of memory on the
// way (an allocation failed, the decoder could not start its threads): the
// file may be sound, the request may succeed once memory is free again.
inline constexpr int32_t kOutOfMemory = -4;

// The hub interface. The operations are declared in their slot order; a
// client calls them through the table, so the order is part of the boundary.
class SourceHub {
 public:
  // A frame rate, denominator first (29.97 fps: {1001, 30000}).
  struct Rational {
    int32_t den = 1;
    int32_t num = 1;
  };

  virtual ~SourceHub() = default;                                              // slot 0
  virtual void initialize() = 0;                                               // 1
  virtual bool prepare(const std::string& path) = 0;                           // 2
  virtual void finalize() = 0;                                                 // 3
  virtual void quiet(const std::string& path) = 0;                             // 4
  virtual void remove(const std::string& path) = 0;                            // 5
  virtual int32_t width(const std::string& path) = 0;                          // 6
  virtual int32_t height(const std::string& path) = 0;                         // 7
  virtual Rational framerate(const std::string& path) = 0;                     // 8
  virtual double framerateVal(const std::string& path) = 0;                    // 9
  virtual double durationS(const std::string& path) = 0;                       // 10
  virtual int64_t totalVideoFrames(const std::string& path) = 0;               // 11
  virtual std::shared_ptr<MediaAttributes> getMediaAttributes(const std::string& path) = 0;  // 12
  virtual void updateSettings(const std::shared_ptr<MediaSettings>& settings,
                              const std::string& path) = 0;                    // 13
  virtual void showSettingsDialog(const std::string& path, const std::string& shareFilePath) = 0;  // 14
  virtual bool shouldShowSettingsDialog(const std::string& path) = 0;          // 15
  virtual bool hasVideo(const std::string& path) = 0;                          // 16
  virtual double sampleRate(const std::string& path) = 0;                      // 17
  virtual int32_t channels(const std::string& path) = 0;                       // 18
  virtual int64_t numAudioSamples(const std::string& path) = 0;                // 19
  virtual bool hasAudio(const std::string& path) = 0;                          // 20
  // Time: milliseconds from the clip's start (0 for photos), answered by the
  // first picture at or after it. pixels: width x height x 4 bytes (B, G, R,
  // A; top row first). 0; -1 no picture (a path not prepared, a file that
  // cannot be read); -2 the picture was read but could not be drawn (no
  // off-screen OpenGL context, as without a display, or the renderer
  // failed); kOutOfMemory.
  virtual int32_t getVideoFrameRGBA(int64_t time, uint8_t* pixels, const std::string& path) = 0;  // 21
  // Planes Y, U, V of 4:2:0; Y has height rows, U and V height / 2 rows of
  // their strides. Results as getVideoFrameRGBA's.
  virtual int32_t getVideoFrameYUV(int64_t time, uint8_t* planes[3], int32_t strides[3],
                                   const std::string& path) = 0;               // 22
  // count samples per channel from sample start into one float array per
  // channel. 0; kOutOfMemory; another negative answer when the samples cannot
  // be read.
  virtual int32_t getAudioFrame(int64_t start, int64_t count, float** channelBuffers,
                                const std::string& path) = 0;                  // 23
  // The two frame operations at the exact clip time timeNum / timeDen
  // seconds (frame k of a clip at num/den frames a second: k * den / num),
  // without rounding to milliseconds: the picture shown then, the last one
  // whose time is at or before it (the first one before every picture's
  // time); buffers and results as above.
  virtual int32_t getVideoFrameRGBAAt(int64_t timeNum, int64_t timeDen, uint8_t* pixels,
                                      const std::string& path) = 0;            // 24
  virtual int32_t getVideoFrameYUVAt(int64_t timeNum, int64_t timeDen, uint8_t* planes[3], int32_t strides[3],
                                     const std::string& path) = 0;             // 25
};

// The library's hub. Copies share one implementation object, which lives
// until the library is unloaded; destroying a hub leaves it in place
// (finalize, which mediaSourceDeleter calls, releases the clips and stops the
// worker).
class CORMEDIA_EXPORT MediaSourceHub : public SourceHub {
 public:
  MediaSourceHub();
  MediaSourceHub(const MediaSourceHub&) = default;
  MediaSourceHub& operator=(const MediaSourceHub&) = default;
  ~MediaSourceHub() override;

  void initialize() override;
  bool prepare(const std::string& path) override;
  void finalize() override;
  void quiet(const std::string& path) override;
  void remove(const std::string& path) override;
  int32_t width(const std::string& path) override;
  int32_t height(const std::string& path) override;
  Rational framerate(const std::string& path) override;
  double framerateVal(const std::string& path) override;
  double durationS(const std::string& path) override;
  int64_t totalVideoFrames(const std::string& path) override;
  std::shared_ptr<MediaAttributes> getMediaAttributes(const std::string& path) override;
  void updateSettings(const std::shared_ptr<MediaSettings>& settings, const std::string& path) override;
  void showSettingsDialog(const std::string& path, const std::string& shareFilePath) override;
  bool shouldShowSettingsDialog(const std::string& path) override;
  bool hasVideo(const std::string& path) override;
  double sampleRate(const std::string& path) override;
  int32_t channels(const std::string& path) override;
  int64_t numAudioSamples(const std::string& path) override;
  bool hasAudio(const std::string& path) override;
  int32_t getVideoFrameRGBA(int64_t time, uint8_t* pixels, const std::string& path) override;
  int32_t getVideoFrameYUV(int64_t time, uint8_t* planes[3], int32_t strides[3],
                           const std::string& path) override;
  int32_t getAudioFrame(int64_t start, int64_t count, float** channelBuffers,
                        const std::string& path) override;
  int32_t getVideoFrameRGBAAt(int64_t timeNum, int64_t timeDen, uint8_t* pixels, const std::string& path) override;
  int32_t getVideoFrameYUVAt(int64_t timeNum, int64_t timeDen, uint8_t* planes[3], int32_t strides[3],
                             const std::string& path) override;

 private:
  // The file's own record, or empty for an unregistered path.
  std::shared_ptr<MediaInfo> getMediaInfo(const std::string& path);

  MediaSourceHubImpl* impl = nullptr;
  QProcess* dialogProcess = nullptr;  // the settings dialog while showSettingsDialog runs
};

extern "C" {
// A hub with a new implementation object; the caller owns the hub.
CORMEDIA_EXPORT MediaSourceHub* mediaSourceAllocator();
// Null: nothing. Otherwise the hub's finalize, then the hub is deleted.
CORMEDIA_EXPORT void mediaSourceDeleter(MediaSourceHub* hub);
// The process's Qt library search paths become this one folder (local 8-bit
// text); the previous list is replaced.
CORMEDIA_EXPORT void setGuiLibraryPath(const std::string& folder);
// 1: a hybrid-graphics driver runs the process's CUDA work on the discrete card.
CORMEDIA_EXPORT extern int32_t NvOptimusEnablementCuda;
}

// The C functions' types, for a client that takes them by name.
using MediaSourceAllocatorFn = MediaSourceHub* (*)();
using MediaSourceDeleterFn = void (*)(MediaSourceHub*);
using SetGuiLibraryPathFn = void (*)(const std::string&);
