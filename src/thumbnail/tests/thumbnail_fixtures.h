// Footage made by ffmpeg and the synthetic camera for the thumbnail tests,
// made once per build tree (each test runs in its own process) and shared.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

namespace thumbnail_testing {

// The file `name` in the shared fixture folder, made by `make(path)` into a
// side name and renamed when it is missing. Empty when making it failed.
std::string fixture(const std::string& name, const std::function<bool(const std::string&)>& make);
// Runs ffmpeg with the arguments (after -y -v error); true on status 0.
bool ffmpeg(const std::vector<std::string>& args);
// testsrc2 of 320 x 240 at 25 fps for `seconds`, H.264 with key frames every
// `gop` frames (1: all intra), yuv420p, moov first.
std::string h264Clip(int gop, int seconds = 4);
// The same, a second content (a moving colour pattern).
std::string otherClip();
// An H.264 file cut right after its index: it opens, and no frame decodes.
std::string undecodableClip();
// Raw motion JPEG, 60 frames of testsrc2.
std::string mjpegClip();
// A WAV file: no video stream.
std::string audioOnly();
// A synthetic camera file (.corv, two lenses at 3840 x 1920) of a still rig
// and its scene (scene.png beside it).
std::string synthCameraFile();
std::string synthScene();

// ffmpeg's framemd5 hash of the frame at `ms` (-ss before -i), or of frame
// `index` when ms < 0.
std::string ffmpegFrameMd5(const std::string& path, double ms, int index = -1);
// The md5 of a frame's planes as framemd5 hashes them (rows without padding).
std::string frameMd5(const AVFrame& frame);
// ffmpeg's decoding of the frame at ms as BGR.
std::vector<unsigned char> ffmpegFrameBgr(const std::string& path, double ms, int width, int height);
// A frame as BGR bytes (via swscale).
std::vector<unsigned char> frameBgr(const AVFrame& frame);
double psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);

}  // namespace thumbnail_testing
