/*
 * Denoises a stream of equally sized 16-bit audio frames in place, in blocks of kBlockSamples,
 * with RNNoise. SendFrame holds one frame back, since its last samples are completed with audio
 * from the next. The read position runs one block ahead of the write position, because the first
 * denoised block is discarded. Completed frames queue up for RecvFrame, and SendEof pushes the
 * held frame out with silence.
 */
#include "av_toolbox/rnn_denoise_sync.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/frame_util.h"
#include "llog/llog.h"

namespace cor {

RnnDenoiseSync::RnnDenoiseSync() : RnnDenoiseSync(nullptr) {}

RnnDenoiseSync::RnnDenoiseSync(RNNModel* model)
    : st_(nullptr), current_(), read_pos_(0), write_pos_(0), finished_(), eof_(false),
      first_block_(true) {
  st_ = rnnoise_create(model);
}

RnnDenoiseSync::~RnnDenoiseSync() {
  if (st_ != nullptr) {
    rnnoise_destroy(st_);
    st_ = nullptr;
  }
}

namespace {

int16_t* Samples(const std::shared_ptr<AVFrame>& frame) {
  return reinterpret_cast<int16_t*>(frame->data[0]);
}

}  // namespace

// With frames of 960 samples, the first is just held. On the second, block 0-480 of the held frame
// is dropped after processing, block 480-960 is written to 0-480, and the new frame's first block
// fills 480-960. The held frame is then finished, and the new one takes its place with 480 samples
// already read.
void RnnDenoiseSync::SendFrame(std::shared_ptr<AVFrame> frame) {
  if (eof_) {
    LLOG(ERROR) << "send frame after send eof";
    return;
  }
  if (!frame || frame->data[0] == nullptr) {
    LLOG(ERROR) << "empty audio frame";
    return;
  }
  if (frame->nb_samples < kBlockSamples) {
    LLOG(ERROR) << "samples:" << frame->nb_samples << " < " << kBlockSamples;
    return;
  }
  // The samples are read as signed 16-bit: any other layout would be turned
  // into noise, so it is refused.
  if (frame->format != AV_SAMPLE_FMT_S16 && frame->format != AV_SAMPLE_FMT_S16P) {
    LLOG(ERROR) << "unsupported audio sample format: " << frame->format;
    return;
  }
  // Blocks stay aligned only while each frame brings a whole block beyond the
  // one the read position leads by: equal sizes of 480 or of at least 960.
  if (frame->nb_samples > kBlockSamples && frame->nb_samples < 2 * kBlockSamples) {
    LLOG(ERROR) << "samples:" << frame->nb_samples << " < " << 2 * kBlockSamples;
    return;
  }
  if (current_ && frame->nb_samples != current_->nb_samples) {
    LLOG(ERROR) << "samples:" << frame->nb_samples << " != " << current_->nb_samples;
    return;
  }
  if (!current_) {
    current_ = frame;
    return;
  }
  bool reading_sent = false;  // the read position indexes the frame being sent
  float block[kBlockSamples];
  for (;;) {
    int filled = 0;
    while (filled < kBlockSamples) {
      const std::shared_ptr<AVFrame>& from = reading_sent ? frame : current_;
      int available = from->nb_samples - read_pos_;
      if (available <= 0) {
        if (reading_sent) return;  // cannot happen with the sizes admitted above
        reading_sent = true;
        read_pos_ = 0;
        continue;
      }
      int take = std::min(available, kBlockSamples - filled);
      const int16_t* src = Samples(from) + read_pos_;
      // RNNoise works on floats in the 16-bit range, so the samples are not scaled to -1..1.
      for (int i = 0; i < take; ++i) block[filled + i] = src[i];
      filled += take;
      read_pos_ += take;
    }
    rnnoise_process_frame(st_, block, block);
    if (first_block_) {
      first_block_ = false;
      continue;
    }
    int written = 0;
    bool frame_done = false;
    while (written < kBlockSamples) {
      int room = current_->nb_samples - write_pos_;
      // A block can straddle two frames. With 1024 samples, a block written at 960 puts 64 in the
      // held frame and 416 at the start of the new one, whose samples there have already been
      // read.
      if (room <= 0) {
        finished_.push_back(current_);
        current_ = frame;
        write_pos_ = 0;
        frame_done = true;
        continue;
      }
      int put = std::min(room, kBlockSamples - written);
      int16_t* dst = Samples(current_) + write_pos_;
      for (int i = 0; i < put; ++i) {
        // Saturated, then truncated toward zero.
        dst[i] = static_cast<int16_t>(std::clamp(block[written + i], -32768.0f, 32767.0f));
      }
      written += put;
      write_pos_ += put;
    }
    // Catches a frame that ends exactly with the block; the loop above switches frames only when
    // samples are left to write.
    if (!frame_done && write_pos_ == current_->nb_samples) {
      finished_.push_back(current_);
      current_ = frame;
      write_pos_ = 0;
      frame_done = true;
    }
    if (frame_done) return;
  }
}

void RnnDenoiseSync::SendEof() {
  if (eof_) return;
  if (!current_) {
    eof_ = true;
    return;
  }
  LLOG(INFO) << "rnndenoisesync recv eof";
  // The silence supplies the block still missing from the held frame. The silent frame then
  // becomes the held one and is not delivered.
  std::shared_ptr<AVFrame> silent = NewAudioFrame(AV_CH_LAYOUT_MONO, current_->sample_rate,
                                                  current_->nb_samples, current_->format);
  if (silent) {
    std::memset(silent->data[0], 0, static_cast<size_t>(silent->nb_samples) * sizeof(int16_t));
    SendFrame(silent);
  }
  // Set after the silent frame is sent, because SendFrame refuses input once this is true.
  eof_ = true;
}

// Null means that nothing is finished yet, or that the queue is drained. Frames can still be
// fetched after SendEof.
std::shared_ptr<AVFrame> RnnDenoiseSync::RecvFrame() {
  if (finished_.empty()) return nullptr;
  std::shared_ptr<AVFrame> frame = finished_.front();
  finished_.pop_front();
  return frame;
}

}  // namespace cor
