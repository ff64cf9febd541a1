// Re-encodes the video track of a camera file as H.264 in an MP4, through the
// media framework's pull reader and writer. With `stitch` set every frame goes
// through the seamless blender (the YUV420P class, dynamic seam on) and the
// output is an equirectangular panorama carrying the 360-degree description
// (spherical mapping, mono); without it the picture stays what the camera
// recorded (the two fisheye images side by side) and carries no such
// description. The audio track is copied when MP4 can carry it, and the
// trailer's gyro samples become a camera-motion ('camm') track.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extra_info/gyro_data_parser.h"

namespace cor_transcode {

struct TranscodeOptions {
  // Container-level tags of the output (e.g. make, model).
  std::map<std::string, std::string> tags;
  std::string preset = "veryfast";
  // Gyro samples for the camera-motion track (none: no track), and the time
  // of the first video frame on their clock (ms).
  std::vector<extra_info::GyroSample> gyro;
  int64_t gyro_time_of_first_frame_ms = 0;
  // Stitch with this lens offset into a panorama of the given size (0 × 0:
  // the width of the lens frames, half as high).
  bool stitch = false;
  std::string offset;
  int panorama_width = 0;
  int panorama_height = 0;
  // Called after each frame: frames done, frames expected (0 when unknown).
  std::function<void(int64_t, int64_t)> progress;
};

struct TranscodeResult {
  int64_t frames = 0;
  double duration_seconds = 0.0;
  int width = 0;
  int height = 0;
  bool stitched = false;
  std::string encoder;
  // What became of the input's audio: "copied (aac)", "none in the input",
  // or "dropped (<why>)".
  std::string audio;
  // Gyro samples written as camera-motion records.
  int64_t motion_samples = 0;
  // Wall time of the set-up (open, first frame, stitcher, writer) and of the
  // frames after it (decode, stitch, encode and finishing the file).
  double setup_seconds = 0.0;
  double frames_seconds = 0.0;
  // Wall time each stage was busy with its frames (each runs on its own
  // thread beside the others): decoding, stitching (0 unstitched), and
  // encoding and writing.
  double decode_seconds = 0.0;
  double stitch_seconds = 0.0;
  double encode_seconds = 0.0;
};

// False with a message in error on any failure, an input that ends before
// all its indexed frames were read included; the output path then keeps
// whatever it held before.
bool Transcode(const std::string& input, const std::string& output, const TranscodeOptions& options,
               TranscodeResult& result, std::string& error);

// Removes what killed transcodes to `output` left beside it (their writers'
// unfinished files); the output path and running writers are not touched.
void RemoveStaged(const std::string& output);

}  // namespace cor_transcode
