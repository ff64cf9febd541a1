// One thumbnail request and one finished thumbnail waiting to be taken. The
// requester fills the first nine fields of a task; the service's worker
// fills the rest while it prepares the task.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>
#include <string>

struct AVFrame;

namespace cor {
class VideoSampleGroup;
}

namespace atelier {

struct ThumbnailTask {
  QString filePath;          // a footage file, or the path (name) of a photo group
  int32_t clipId = 0;        // 0 for a whole file; auto-framed clips use their id
  int64_t timeStampMs = 0;   // time in the footage
  int32_t kind = 0;          // 1 timeline requests, 0 all others
  int32_t width = 0;         // requested size
  int32_t height = 0;        // also the side of a square image
  int32_t viewKind = 0;      // 0 panorama, 1 sphere view, 2 flat wide view, 3 stereo
  int32_t square = 0;        // 1: a square of side `height` is delivered
  QObject* owner = nullptr;  // the requester, not owned
  std::string offset;        // stitching offset text (filled by the preparation)
  int32_t renderWidth = -1;
  int32_t renderHeight = -1;
  glm::mat4 viewMatrix{1.0f};  // camera matrix of the sphere view
  std::shared_ptr<cor::VideoSampleGroup> frameGroup;
  std::string failure;       // why a photo gives no picture (the file and the cause)
};

struct ThumbnailResult {
  QString filePath;
  int32_t clipId = 0;
  int64_t timeStampMs = 0;
  int32_t width = 0;   // the requested values, not the image's size
  int32_t height = 0;
  std::shared_ptr<AVFrame> image;  // RGBA, rows of exactly 4 x width bytes
};

}  // namespace atelier
