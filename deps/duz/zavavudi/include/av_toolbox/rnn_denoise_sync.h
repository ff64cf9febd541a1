// cor::RnnDenoiseSync: the frame-synchronous state of the noise suppressor.
// Mono signed 16-bit frames go in; the same frame objects come back in order,
// with their samples replaced in place by the denoised ones, once the
// suppressor's one block (480 samples) of latency has been filled behind them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

#include "rnnoise/rnnoise.h"

namespace cor {

class RnnDenoiseSync {
 public:
  static constexpr int kBlockSamples = 480;

  RnnDenoiseSync();
  // With a model of the suppressor layer (rnnoise_delay_only_model() for
  // exact alignment checks); null is the built-in model.
  explicit RnnDenoiseSync(RNNModel* model);
  ~RnnDenoiseSync();
  RnnDenoiseSync(const RnnDenoiseSync&) = delete;
  RnnDenoiseSync& operator=(const RnnDenoiseSync&) = delete;

  void SendFrame(std::shared_ptr<AVFrame> frame);
  void SendEof();
  std::shared_ptr<AVFrame> RecvFrame();

  // State, for diagnostics and tests.
  const DenoiseState* denoise_state() const { return st_; }
  const std::shared_ptr<AVFrame>& current_frame() const { return current_; }
  int read_position() const { return read_pos_; }
  int write_position() const { return write_pos_; }
  size_t finished_count() const { return finished_.size(); }
  bool eof() const { return eof_; }
  bool first_block() const { return first_block_; }

 private:
  DenoiseState* st_;
  std::shared_ptr<AVFrame> current_;
  int32_t read_pos_;
  int32_t write_pos_;
  std::deque<std::shared_ptr<AVFrame>> finished_;
  bool eof_;
  bool first_block_;
};

}  // namespace cor
