// cor_export's road: a camera file (or a plain dual-fisheye video with an
// offset text) exported through the timeline export job with a frame render
// of its own over the render engine: stitched into an equirectangular
// panorama, stabilised by the camera's gyro unless told not to, encoded as
// H.264 with the 360-degree tags and the camera's sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace cor_export {

struct ExportRoadOptions {
  std::string input;
  std::string output;
  int width = 0;  // 0: twice the lens image's height by itself
  int height = 0;
  double fps = 0;  // 0: the source's rate
  int64_t bitrate = 0;  // 0: 0.2 bits per pixel and frame
  int64_t startMs = 0;
  int64_t endMs = 0;  // 0: the source's end
  bool stabilize = true;
  bool turnBack = false;
  std::string offset;  // the lens offset; empty: the camera file's
  // A flat reframe (1280 x 720 unless --size) seen in the direction yaw,
  // pitch (degrees, as ffmpeg's v360 filter counts them) with a vertical
  // field of view of fov degrees.
  bool flat = false;
  double yaw = 0, pitch = 0, fov = 90;
  // "h264" (libx264), "hevc" (libx265) or "prores" (prores_ks, 10-bit 4:2:2,
  // into a ".mov").
  std::string codec = "h264";
  // Who draws the panorama: "auto" (the CPU blend plan where the renderer is
  // a software one and the plan can draw the picture, else the render
  // engine), "gl" (the render engine) or "cpu" (the blend plan; the
  // panorama, stabilised when no rolling shutter is to be corrected).
  std::string road = "auto";
  // The panorama or the flat view through the dynamic stitcher's seam maps
  // (video type, synchronous) in place of the fixed seam; always drawn by
  // the render engine.
  bool dynamicStitch = false;
};

// Parses the command line (argv[0] is the program). False with a message.
bool ParseExportArgs(const std::vector<std::string>& args, ExportRoadOptions& options, std::string& error);
std::string ExportUsage();

// The progress line: a bar, the percent, frames per second and the time left.
// On a terminal it is redrawn in place; otherwise a line is written at every
// further 10 %.
class ProgressMeter {
 public:
  ProgressMeter(std::ostream& out, bool terminal);
  // progress 0..1 of totalFrames, elapsed seconds since the start.
  void Update(double progress, int64_t totalFrames, double elapsedSeconds);
  // Ends the line on a terminal.
  void Finish();
  // "[#####     ]  50%  24.0 fps  0:03 left"
  static std::string Line(double progress, double fps, double secondsLeft, int barWidth = 30);

 private:
  std::ostream& out_;
  bool terminal_;
  int nextTenth_ = 1;
  bool drawn_ = false;
};

struct ExportRoadResult {
  bool finished = false;
  std::string error;  // when not finished and not cancelled
  bool cancelled = false;
  int64_t frames = 0;
  // Which road drew the frames and why.
  std::string road;
};

// What the export cannot take before any work, with its way out: a size
// below the least the blend stitches, or a plain 360 video (an
// equirectangular picture without a camera's metadata trailer or a given
// offset), which cor_footage export exports and reframes. Empty where the
// export may begin.
std::string RefusalBeforeExport(const ExportRoadOptions& options);

// Runs the export to its end. cancel, when it turns true, cancels the job.
// progress gets every progress report with the number of frames the export
// writes (on the job's threads).
using ProgressReport = std::function<void(double progress, int64_t totalFrames)>;
ExportRoadResult RunExportRoad(const ExportRoadOptions& options, const std::atomic<bool>* cancel,
                               const ProgressReport& progress);

}  // namespace cor_export
