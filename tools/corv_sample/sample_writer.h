// Builds sample camera files: media from the ffmpeg program, trailer from
// our own writer.
#pragma once

#include <string>

namespace corv_sample {

struct SampleOptions {
  int seconds = 1;
  int lens_size = 320;  // each fisheye image is lens_size x lens_size
  int fps = 30;
  int trailer_version = 3;
  std::string ffmpeg = "ffmpeg";
};

// 0 on success; otherwise a message in error.
int MakeVideo(const std::string& path, const SampleOptions& options, std::string& error);
int MakePhoto(const std::string& path, const SampleOptions& options, std::string& error);

}  // namespace corv_sample
