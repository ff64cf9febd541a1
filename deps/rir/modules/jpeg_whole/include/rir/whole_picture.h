// A picture file read only when its decoder reads it whole and within the
// memory the program holds: every reader of camera photos (the import's
// check, the photo job, the thumbnails, the stitching and photo tools, the
// night and HDR groups) goes through these, so that all of them agree on
// every file.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "rir/jpeg_whole.h"

namespace rir {

// Any picture read with cv::imread's `flags`, only when its decoder read it
// whole: empty, with the reason naming the file in `why`, when the file does
// not read, or a JPEG is refused by rir::JudgeJpeg (its data ends before its
// picture does or is damaged, it is coded in a way the decoders do not read,
// or it claims a picture larger than the program holds), which is judged
// before anything is allocated for the picture. `verdict` (when given)
// receives JudgeJpeg's verdict; kDamaged for any other file that does not
// read.
cv::Mat ReadWholePicture(const std::string& path, int flags, std::string* why = nullptr,
                         JpegVerdict* verdict = nullptr);

// A JPEG's picture size from its frame header, nothing of the picture
// decoded: what a road asks before it allocates for the picture (and picks
// the decoder's reduction by). False for a file that is no JPEG, whose
// headers do not read, or whose claim JpegClaimFits refuses (ReadWholePicture
// then refuses it with the check's words).
bool JpegFileSize(const std::string& path, cv::Size& size);

// The same check without keeping the picture: a JPEG's coded data is run
// through the decoder at an eighth of its size, any other picture decoded.
// False with the reason naming the file in `why`.
bool PictureDecodesWhole(const std::string& path, std::string* why = nullptr, JpegVerdict* verdict = nullptr);

}  // namespace rir
