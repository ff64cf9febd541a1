// One frame of a night burst read from its file, only when its picture is
// whole: a JPEG cut short (or whose data ends before its last row, or is
// damaged) decodes to a picture whose missing rows are flat grey, with
// nothing but a warning of the decoder, and such a frame would be merged
// into the photo. The readers of any picture (ReadWholePicture,
// PictureDecodesWhole) are the whole-picture check's own.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "rir/whole_picture.h"

namespace rir {

// The frame as 8-bit BGR as the camera stored it (the frame its lens offset
// describes, whatever its Orientation tag says); empty, with the reason in
// `why`, when ReadWholePicture refuses it.
cv::Mat ReadBurstFrame(const std::string& path, std::string* why = nullptr);

}  // namespace rir
