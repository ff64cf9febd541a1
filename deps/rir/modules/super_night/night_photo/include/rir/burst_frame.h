// One frame of a night burst (or any picture) read from its file, only when
// its picture is whole: a JPEG cut short (or whose data ends before its last
// row, or is damaged) decodes to a picture whose missing rows are flat grey,
// with nothing but a warning of the decoder, and such a frame would be
// merged into the photo.
#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace rir {

// The frame as 8-bit BGR, as cv::imread reads it (turned upright by its
// Exif orientation); empty, with the reason in `why`, when the file does not
// read or a JPEG's data ends before its picture does or is damaged.
cv::Mat ReadBurstFrame(const std::string& path, std::string* why = nullptr);

// Any picture read with cv::imread's `flags`, only when its decoder read it
// whole: empty, with the reason naming the file in `why`, when the file does
// not read, or a JPEG's data ends before its picture does or holds coded
// data the decoder could not follow (it would fill the missing or damaged
// blocks with grey and only warn: "Premature end of JPEG file", "Corrupt
// JPEG data: ...").
cv::Mat ReadWholePicture(const std::string& path, int flags, std::string* why = nullptr);

// The same check without keeping the picture: a JPEG's coded data is run
// through the decoder at an eighth of its size, any other picture decoded.
// False with the reason naming the file in `why`.
bool PictureDecodesWhole(const std::string& path, std::string* why = nullptr);

}  // namespace rir
