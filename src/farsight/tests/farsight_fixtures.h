// Clips of the analysis tests, made once per build folder (the first test
// that needs one writes it aside and renames it into place): synthcam camera
// files, the two lens files cut from one, and plain ffmpeg clips.
#pragma once

#include <functional>
#include <optional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "farsight/model/tracks_model_serializer.h"
#include "synthcam/synth_camera.h"

namespace farsight_testing {

// Longitude of a state's orientation: the look direction of the inverse of
// its quaternion (the state holds the inverse of the look-at rotation); its
// colatitude too when asked.
double stateLongitude(const atelier::ObjectState& state, double* colatitude);
// The angle between two longitudes (radians), in degrees, in [0, 180].
double degreesApart(double a, double b);

// The path of `name` in the fixture folder, made by `make(path)` when it is
// missing; empty when it cannot be made.
std::string fixture(const std::string& name, const std::function<bool(const std::string&)>& make);
// A camera file at `out` of `frames` frames, frame f rendered by the camera
// cameraAt(f) gives (a new one per frame where the scene changes), the file
// written by the last; false when a camera or a write fails.
bool writeCameraFile(const std::string& out, int frames,
                     const std::function<std::optional<synthcam::SynthCamera>(int frame)>& cameraAt);
// Runs ffmpeg -y -v error ARGS; true on exit status 0.
bool ffmpeg(const std::vector<std::string>& args);
// A still synthcam camera (default offset, 3840 x 1920) of `frames` frames at 30 fps.
std::string cameraClip(int frames);
// Its two lens halves as separate files (left lens first).
std::vector<std::string> twoFileClip(int frames);
// The camera's equirectangular scene (BGR).
cv::Mat cameraScene();
std::string cameraOffset();
// An ffmpeg test picture clip without offset: `rate` as ffmpeg takes it
// ("30000/1001"), `frames` frames of 64 x 32.
std::string plainClip(const std::string& rate, int frames);
// 40 frames at 25 fps with the index in front, cut to 60 % of its size: the
// reader fails part way through.
std::string truncatedClip();
// A camera file (1920 x 960, 15 fps, still rig) whose dark scene holds a
// white disc of 30 degrees' radius on the equator, its panorama column
// moving from 0.35 to 0.45 of the width over the clip; the disc is there in
// the frames [0, visibleFrames). The analyzers' longitude of the disc at
// frame f is discLongitude(f, frames), its colatitude π/2.
// With a gap, the disc is also hidden in the frames [gapFrom, gapTo).
std::string discClip(int frames, int visibleFrames, int gapFrom = 0, int gapTo = 0, int fps = 15);
double discLongitude(int frame, int frames);
// A camera file (1920 x 960, 15 fps, the small offset) of a rig that
// travels without turning through a room whose walls show a dimmed scene
// with a white disc of 12 degrees' radius: the options travelOptions(frames)
// give (heading, speed, start, room; their scene is left out), the disc at
// the scene direction travelDiscDirection() seen from the room's centre.
std::string travelClip(int frames);
synthcam::Options travelOptions(int frames);
cv::Vec3d travelDiscDirection();
// A still camera file of two lenses side by side in 2880 x 1440 (15 fps,
// sideBySideOffset()).
std::string sideBySideClip(int frames);
std::string sideBySideOffset();
std::string smallOffset();
// Frame times in ms of a file's video stream, as ffprobe reports them.
std::vector<int64_t> probeFrameTimes(const std::string& path);

}  // namespace farsight_testing
