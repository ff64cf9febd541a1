// Converts frames between the form the export renders into and software YUV
// frames (what the cut-scene cache encodes), and copies frames.
#pragma once

#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace cor {

class FrameConverter {
 public:
  virtual ~FrameConverter();
  // A software YUV frame of the frame; empty on failure.
  virtual std::shared_ptr<AVFrame> ToYuvFrame(const std::shared_ptr<AVFrame>& frame) = 0;
  // The reverse of ToYuvFrame; empty on failure.
  virtual std::shared_ptr<AVFrame> FromYuvFrame(const std::shared_ptr<AVFrame>& frame) = 0;
  // A frame with its own copy of the pixels and the source's properties;
  // empty on failure.
  virtual std::shared_ptr<AVFrame> CopyFrame(const std::shared_ptr<AVFrame>& frame) = 0;
};

// For software frames, which are YUV already: both conversions hand the frame
// back; CopyFrame makes a deep copy. Used wherever no converter is set.
class SoftwareFrameConverter : public FrameConverter {
 public:
  std::shared_ptr<AVFrame> ToYuvFrame(const std::shared_ptr<AVFrame>& frame) override { return frame; }
  std::shared_ptr<AVFrame> FromYuvFrame(const std::shared_ptr<AVFrame>& frame) override { return frame; }
  std::shared_ptr<AVFrame> CopyFrame(const std::shared_ptr<AVFrame>& frame) override;
};

// The converter to use: the given one, or the software one when none is set.
std::shared_ptr<FrameConverter> FrameConverterOrDefault(std::shared_ptr<FrameConverter> converter);

}  // namespace cor
