// atelier::DefaultFrameMapper: the frame mapper the project exporter gives
// the exporter's frame insertion. Its images are 8-bit BGR both ways, so
// the insertion uses them unconverted; frames come back in the stored pixel
// format (YUV420P when made). No lock: the exporter calls it from its own
// threads, one at a time.
#pragma once

#include <cstdint>
#include <exporter/Exporter.h>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace atelier {

class DefaultFrameMapper : public cor::FrameMapper {
 public:
  int32_t GetPixelLayout() override { return cor::kFrameMapperBGR; }
  void SetPixelFormat(int32_t format) override { pixelFormat_ = format; }
  std::shared_ptr<cv::Mat> MapMediaSample2CVMat(const std::shared_ptr<AVFrame>& frame) override;
  std::shared_ptr<AVFrame> MapCVMat2MediaSample(const cv::Mat& image) override;

  int32_t pixelFormat() const { return pixelFormat_; }

 private:
  int32_t pixelFormat_ = AV_PIX_FMT_YUV420P;
};

}  // namespace atelier
