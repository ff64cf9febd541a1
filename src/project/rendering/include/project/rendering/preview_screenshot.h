// Saving a captured preview picture: the renderer's RGBA frame written to the
// file named when the picture was asked for (each request carries its own
// name, so a second request never renames the first picture), at quality
// 100 in the format of the file's suffix; a 2:1 picture of the
// equirectangular view (pano view mode 4) also gets the panorama metadata.
// The file appears whole: it is written under a hidden name beside it and
// renamed when complete.
#pragma once

#include <QString>

#include <memory>

struct AVFrame;

namespace atelier {

// False (with "Failed to save screen shot: " and the path, a verbose line,
// an error line with `errorLevel`) when the frame is missing or empty or the
// file cannot be written.
bool savePreviewScreenShot(const std::shared_ptr<AVFrame>& frame, const QString& path, int panoViewMode,
                           bool errorLevel = false);

}  // namespace atelier
