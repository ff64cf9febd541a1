// A camera photo of the sample writer's (1920 x 960, the camera's trailer
// after it) and the hostile copies jpeg_whole_testing makes of it, for the
// tests of the roads that read a user's photo.
#pragma once

#include <string>
#include <vector>

#include "jpeg_whole_testing/hostile_jpegs.h"
#include "sample_writer.h"

namespace hostile_photos {

inline constexpr int kPhotoWidth = 1920, kPhotoHeight = 960;

// Writes "photo.jpg" and its hostile copies into `dir`; empty with `error`
// set when a tool failed.
inline std::vector<jpeg_whole_testing::HostilePhoto> MakeCameraPhotoAndCopies(const std::string& dir,
                                                                              std::string& error) {
  corv_sample::SampleOptions options;
  options.lens_size = kPhotoWidth / 2;
  if (corv_sample::MakePhoto(dir + "/photo.jpg", options, error) != 0) return {};
  return jpeg_whole_testing::MakeHostilePhotos(dir + "/photo.jpg", dir, error);
}

}  // namespace hostile_photos
