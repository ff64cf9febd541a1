// The spectral noise suppressor behind our rnnoise calls (see rnnoise.h).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "rnnoise/rnnoise.h"

struct RNNModel {
  int delay_only;
};

namespace {

constexpr int kFrame = 480;
constexpr int kWindow = 2 * kFrame;
constexpr int kBins = kFrame + 1;
constexpr int kMedianHalfWidth = 10;
constexpr double kGainFloor = 0.1;        // -20 dB
constexpr double kDecisionDirected = 0.98;
constexpr double kSmooth = 0.7;           // spectrum smoothing over time
constexpr double kNoiseFall = 0.7;
constexpr double kNoiseRise = 0.98;

using cpx = std::complex<double>;

// Mixed-radix decimation-in-time FFT of one fixed size.
class Fft {
 public:
  explicit Fft(int n) : n_(n), twiddles_(n), scratch_(n) {
    for (int i = 0; i < n; ++i) twiddles_[i] = std::polar(1.0, -2.0 * M_PI * i / n);
    int rest = n;
    for (int p : {4, 2, 3, 5}) {
      while (rest % p == 0) {
        factors_.push_back(p);
        rest /= p;
      }
    }
    for (int p = 7; rest > 1; p += 2) {
      while (rest % p == 0) {
        factors_.push_back(p);
        rest /= p;
      }
    }
  }

  void Forward(const cpx* in, cpx* out) { Run(in, out, n_, 1, 0); }
  void Inverse(const cpx* in, cpx* out) {
    std::vector<cpx> conj(in, in + n_);
    for (cpx& v : conj) v = std::conj(v);
    Run(conj.data(), out, n_, 1, 0);
    for (int i = 0; i < n_; ++i) out[i] = std::conj(out[i]) / static_cast<double>(n_);
  }

 private:
  void Run(const cpx* in, cpx* out, int n, int stride, size_t fi) {
    int p = factors_[fi];
    int m = n / p;
    if (m == 1) {
      for (int j = 0; j < p; ++j) out[j] = in[j * stride];
    } else {
      for (int q = 0; q < p; ++q) Run(in + q * stride, out + q * m, m, stride * p, fi + 1);
    }
    int step = n_ / n;  // twiddle index step for size n
    cpx t[16];
    std::vector<cpx> tmp(p);
    for (int k = 0; k < m; ++k) {
      for (int q = 0; q < p; ++q) {
        cpx w = twiddles_[(static_cast<int64_t>(q) * k * step) % n_];
        (p <= 16 ? t[q] : tmp[q]) = out[q * m + k] * w;
      }
      for (int q2 = 0; q2 < p; ++q2) {
        cpx sum = 0.0;
        for (int q = 0; q < p; ++q) {
          // W_p^(q*q2) == W_N^(q*q2*N/p)
          cpx w = twiddles_[(static_cast<int64_t>(q) * q2 * (n_ / p)) % n_];
          sum += (p <= 16 ? t[q] : tmp[q]) * w;
        }
        scratch_[q2] = sum;
      }
      for (int q2 = 0; q2 < p; ++q2) out[q2 * m + k] = scratch_[q2];
    }
  }

  int n_;
  std::vector<cpx> twiddles_;
  std::vector<cpx> scratch_;
  std::vector<int> factors_;
};

RNNModel g_delay_only_model{1};

}  // namespace

struct DenoiseState {
  bool delay_only = false;
  Fft fft{kWindow};
  double window[kWindow];
  float previous[kFrame] = {};   // the input of the last call
  double overlap[kFrame] = {};   // second half of the last synthesis
  double smoothed[kBins] = {};
  double noise[kBins] = {};
  double last_clean_snr[kBins] = {};  // |G X|^2 / noise of the last frame
  long frames = 0;
  cpx spectrum[kWindow];
  cpx time[kWindow];
};

extern "C" {

int rnnoise_get_size(void) { return static_cast<int>(sizeof(DenoiseState)); }
int rnnoise_get_frame_size(void) { return kFrame; }
RNNModel* rnnoise_delay_only_model(void) { return &g_delay_only_model; }

DenoiseState* rnnoise_create(RNNModel* model) {
  auto* st = new DenoiseState();
  st->delay_only = model != nullptr && model->delay_only != 0;
  for (int i = 0; i < kWindow; ++i)
    st->window[i] = std::sqrt(0.5 * (1.0 - std::cos(2.0 * M_PI * i / kWindow)));
  return st;
}

void rnnoise_destroy(DenoiseState* st) { delete st; }

float rnnoise_process_frame(DenoiseState* st, float* out, const float* in) {
  float input[kFrame];
  std::memcpy(input, in, sizeof(input));
  if (st->delay_only) {
    std::memcpy(out, st->previous, sizeof(input));
    std::memcpy(st->previous, input, sizeof(input));
    return 1.0f;
  }
  for (int i = 0; i < kFrame; ++i) {
    st->time[i] = st->previous[i] * st->window[i];
    st->time[kFrame + i] = input[i] * st->window[kFrame + i];
  }
  st->fft.Forward(st->time, st->spectrum);

  double power[kBins];
  for (int k = 0; k < kBins; ++k) {
    power[k] = std::norm(st->spectrum[k]);
    st->smoothed[k] = st->frames == 0 ? power[k]
                                      : kSmooth * st->smoothed[k] + (1.0 - kSmooth) * power[k];
  }
  // The noise floor follows the median across neighbouring bins, so narrow
  // stationary peaks (tones, harmonics) do not count as noise.
  double window_values[2 * kMedianHalfWidth + 1];
  for (int k = 0; k < kBins; ++k) {
    int lo = std::max(0, k - kMedianHalfWidth);
    int hi = std::min(kBins - 1, k + kMedianHalfWidth);
    int count = hi - lo + 1;
    std::copy(st->smoothed + lo, st->smoothed + hi + 1, window_values);
    std::nth_element(window_values, window_values + count / 2, window_values + count);
    double median = window_values[count / 2];
    if (st->frames == 0) {
      st->noise[k] = median;
    } else if (median < st->noise[k]) {
      st->noise[k] = kNoiseFall * st->noise[k] + (1.0 - kNoiseFall) * median;
    } else {
      st->noise[k] = kNoiseRise * st->noise[k] + (1.0 - kNoiseRise) * median;
    }
  }
  double kept = 0.0, total = 0.0;
  for (int k = 0; k < kBins; ++k) {
    double noise = std::max(st->noise[k], 1e-9);
    double posterior = power[k] / noise;
    double prior = kDecisionDirected * st->last_clean_snr[k] +
                   (1.0 - kDecisionDirected) * std::max(posterior - 1.0, 0.0);
    double gain = std::max(prior / (1.0 + prior), kGainFloor);
    st->last_clean_snr[k] = gain * gain * posterior;
    st->spectrum[k] *= gain;
    if (k > 0 && k < kFrame) st->spectrum[kWindow - k] = std::conj(st->spectrum[k]);
    kept += gain * gain * power[k];
    total += power[k];
  }
  st->fft.Inverse(st->spectrum, st->time);
  for (int i = 0; i < kFrame; ++i) {
    out[i] = static_cast<float>(st->overlap[i] + st->time[i].real() * st->window[i]);
    st->overlap[i] = st->time[kFrame + i].real() * st->window[kFrame + i];
  }
  std::memcpy(st->previous, input, sizeof(input));
  ++st->frames;
  return total > 0.0 ? static_cast<float>(kept / total) : 0.0f;
}

}  // extern "C"
