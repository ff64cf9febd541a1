// One frame of a night burst (or any picture) read from its file, only when
// its picture is whole: a JPEG cut short (or whose data ends before its last row) decodes
// to a picture whose missing rows are flat grey, with nothing but a warning
// of the decoder, and such a frame would be merged into the photo.
#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace rir {

// The frame as 8-bit BGR, as cv::imread reads it (turned upright by its
// Exif orientation); empty, with the reason in `why`, when the file does not
// read or a JPEG's data ends before its picture does.
cv::Mat ReadBurstFrame(const std::string& path, std::string* why = nullptr);

// Any picture read with cv::imread's `flags`, only when its decoder read it
// whole: empty, with the reason naming the file in `why`, when the file does
// not read or a JPEG's data ends before its picture does (the decoder would
// fill the missing rows with grey and only warn).
cv::Mat ReadWholePicture(const std::string& path, int flags, std::string* why = nullptr);

}  // namespace rir
