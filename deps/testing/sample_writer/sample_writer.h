// Builds sample camera files: media from the ffmpeg program, trailer from
// our own writer.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corv_sample {

// The lens code of the sample's own offset: lens type 16 of camera type 2
// (as the synthetic camera's), which the lens tables resolve.
constexpr int kSampleLensCode = (2 << 8) | 16;

struct SampleOptions {
  int seconds = 1;
  // The audio track: an ffmpeg lavfi source expression (for example
  // "sine=frequency=1000:sample_rate=48000"); empty: stereo silence.
  std::string audio_source;
  int lens_size = 320;  // each fisheye image is lens_size x lens_size
  int fps = 30;
  // The video's frame rate is fps / fps_den (121 and 2 give 60.5 fps); the
  // trailer's frame-rate key carries it rounded down.
  int fps_den = 1;
  int trailer_version = 3;
  std::string ffmpeg = "ffmpeg";
  // Video from an image sequence (an ffmpeg image2 pattern such as
  // "DIR/frame_%04d.png", `frames` images of width x height) instead of the
  // test pattern; the duration then follows from frames and fps.
  std::string image_sequence;
  int frames = 0;
  int width = 0;
  int height = 0;
  // Offset text of the trailer; empty: the sample's own, two lenses of
  // lens_size side by side and back to back, lens code kSampleLensCode.
  std::string offset;
  // false: the trailer carries no offset text at all.
  bool write_offset = true;
  // false: the trailer carries no gyro block (a photo may then carry one
  // motion-sensor sample under the metadata key "gyro").
  bool write_gyro = true;
  // Camera type text of the trailer ("Corvana Heron2", ...); empty: the
  // sample's own model, which no descriptor knows.
  std::string camera;
  // One square fisheye image per frame (lens_size x lens_size), as a camera
  // that writes each lens into a file of its own; otherwise two side by side.
  bool single_lens = false;
  // The video as a plain motion-JPEG stream (JPEG images one after another,
  // no container and no sound) before the trailer, as a camera stores a
  // static time-lapse; `seconds` or `frames` long at fps.
  bool motion_jpeg = false;
  // Angular rates (rad/s) at 200 Hz from the first frame on (or from
  // gyro_lead_ms before it); empty: the analytic wobble.
  std::vector<std::array<double, 3>> gyro_rates;
  // Given rates: the first record's time before the first frame's timestamp,
  // ms (a multiple of 5), as a motion sensor that runs before the recording
  // starts; 0: the first record is the first frame's.
  int gyro_lead_ms = 0;
  // Accelerometer readings (units of g) beside the rates, one per rate: the
  // direction of gravity less the camera's own acceleration. Rates and
  // readings are written as given, in the axes of the camera's motion sensor;
  // readers turn them into the camera frame by the camera's gyro type, so a
  // caller with camera-frame vectors maps them into that type's sensor axes
  // first. Empty: (0, 0, -1) for every rate.
  std::vector<std::array<double, 3>> gyro_accels;
  // Rolling-shutter sweep time (ms, first to last image row) of a video; when
  // non-zero the trailer carries it with a gyro delay of 0 ms beside it.
  double sweep_time_ms = 0.0;
  // Further metadata keys (their bytes), set after the sample's own keys and
  // so taking their place.
  std::map<std::string, std::string> extra_metadata;
  // Further raw blocks of a version 3 trailer: block type and bytes.
  std::vector<std::pair<int, std::vector<uint8_t>>> extra_blocks;
};

// A frame rate as the programs take it: "N" or "N/D" (30, 30000/1001), with
// whole N and D from 1 to 1000000. False for anything else or a rate outside
// [low, high] frames per second; num and den are then left alone.
bool ParseFrameRate(const std::string& text, double low, double high, int& num, int& den);

// 0 on success; otherwise a message in error.
int MakeVideo(const std::string& path, const SampleOptions& options, std::string& error);
int MakePhoto(const std::string& path, const SampleOptions& options, std::string& error);
// Appends the sample's trailer to a media file made elsewhere (a video's
// trailer when video is true, else a photo's).
int AppendTrailer(const std::string& path, const SampleOptions& options, bool video, std::string& error);

}  // namespace corv_sample
