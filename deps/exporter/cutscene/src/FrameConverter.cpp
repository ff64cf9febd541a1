/*
 * Supplies the deep copy of a frame and the fallback converter, one stateless instance shared by
 * all callers that set none.
 */
#include "exporter/cutscene/FrameConverter.h"

#include "av_toolbox/frame_util.h"

namespace cor {

FrameConverter::~FrameConverter() = default;

std::shared_ptr<AVFrame> SoftwareFrameConverter::CopyFrame(const std::shared_ptr<AVFrame>& frame) {
  if (!frame) return nullptr;
  auto copy = NewAVFrame();
  copy->format = frame->format;
  copy->width = frame->width;
  copy->height = frame->height;
  copy->nb_samples = frame->nb_samples;
  if (av_channel_layout_copy(&copy->ch_layout, &frame->ch_layout) < 0) return nullptr;
  copy->sample_rate = frame->sample_rate;
  // The buffer is sized from the format, dimensions and audio fields set above, so those must come
  // first; av_frame_copy then needs the allocated planes, and copies no timestamps or other
  // properties.
  if (av_frame_get_buffer(copy.get(), 0) < 0) return nullptr;
  if (av_frame_copy(copy.get(), frame.get()) < 0) return nullptr;
  if (av_frame_copy_props(copy.get(), frame.get()) < 0) return nullptr;
  return copy;
}

std::shared_ptr<FrameConverter> FrameConverterOrDefault(std::shared_ptr<FrameConverter> converter) {
  if (converter) return converter;
  static const auto software = std::make_shared<SoftwareFrameConverter>();
  return software;
}

}  // namespace cor
