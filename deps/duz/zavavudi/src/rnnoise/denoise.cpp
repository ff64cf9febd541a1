// The spectral noise suppressor behind our rnnoise calls (see rnnoise.h).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "rnnoise/rnnoise.h"

// Suppresses stationary noise in a stream of 480-sample blocks by scaling each frequency bin with
// a gain between 0.1 and 1. Each call transforms the previous and the current block together,
// estimates a noise floor per bin, applies the gains and overlap-adds the inverse transform, so
// the output is the previous call's block. DenoiseState carries the history between calls, so one
// stream needs its own state and its blocks must arrive in order. A model with delay_only set
// bypasses the spectral work but keeps the same one-block delay.
struct RNNModel {
  int delay_only;
};

namespace {

constexpr int kFrame = 480;
constexpr int kWindow = 2 * kFrame;
constexpr int kBins = kFrame + 1;
constexpr int kMedianHalfWidth = 10;
constexpr float kGainFloor = 0.1f;        // -20 dB
constexpr float kDecisionDirected = 0.98f;
constexpr float kSmooth = 0.7f;           // spectrum smoothing over time
constexpr float kNoiseFall = 0.7f;
constexpr float kNoiseRise = 0.98f;

using cpx = std::complex<float>;

// Mixed-radix decimation-in-time FFT of one fixed size, single precision,
// with every twiddle precomputed and no allocation per transform.
class Fft {
 public:
  explicit Fft(int n) : n_(n), twiddles_(n), conj_(n) {
    for (int i = 0; i < n; ++i) {
      twiddles_[i] = cpx(static_cast<float>(std::cos(-2.0 * M_PI * i / n)),
                         static_cast<float>(std::sin(-2.0 * M_PI * i / n)));
    }
    // Radix 4 is taken first because its butterfly needs no multiplications; 960 splits into 4, 4,
    // 4, 3, 5. A factor must not exceed kMaxRadix, the size of the scratch arrays in Run.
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
  // Uses the forward transform on conjugated input, then conjugates and divides by n. The shared
  // scratch conj_ means one instance can't run two inverses at once.
  void Inverse(const cpx* in, cpx* out) {
    for (int i = 0; i < n_; ++i) conj_[i] = std::conj(in[i]);
    Run(conj_.data(), out, n_, 1, 0);
    const float scale = 1.0f / static_cast<float>(n_);
    for (int i = 0; i < n_; ++i) out[i] = std::conj(out[i]) * scale;
  }

 private:
  static constexpr int kMaxRadix = 16;

  // Transforms n values read every stride-th from in into n adjacent values of out, with n *
  // stride equal to n_. The p sub-transforms fill out in runs of m and are then combined in place,
  // so in and out must not overlap.
  void Run(const cpx* in, cpx* out, int n, int stride, size_t fi) {
    const int p = factors_[fi];
    const int m = n / p;
    if (m == 1) {
      for (int j = 0; j < p; ++j) out[j] = in[j * stride];
    } else {
      for (int q = 0; q < p; ++q) Run(in + q * stride, out + q * m, m, stride * p, fi + 1);
    }
    const int step = n_ / n;    // twiddle index step for size n
    const int root = n_ / p;    // W_p == W_N^(N/p)
    cpx t[kMaxRadix], r[kMaxRadix];
    for (int k = 0; k < m; ++k) {
      t[0] = out[k];
      // The index needs no wrap: q * k is below n, so q * k * step stays below n_.
      for (int q = 1; q < p; ++q) t[q] = Mul(out[q * m + k], twiddles_[q * k * step]);
      switch (p) {
        case 2:
          r[0] = t[0] + t[1];
          r[1] = t[0] - t[1];
          break;
        case 4: {
          // W_4 = -i: multiplying by -i maps (x, y) to (y, -x).
          const cpx a0 = t[0] + t[2], a1 = t[0] - t[2];
          const cpx b0 = t[1] + t[3], b1 = t[1] - t[3];
          const cpx b1j(b1.imag(), -b1.real());
          r[0] = a0 + b0;
          r[1] = a1 + b1j;
          r[2] = a0 - b0;
          r[3] = a1 - b1j;
          break;
        }
        default:
          for (int q2 = 0; q2 < p; ++q2) {
            cpx sum = t[0];
            // The modulo keeps the index inside the table: for p = 5 and q = q2 = 4, 16 % 5 = 1
            // selects entry 192 of 960.
            for (int q = 1; q < p; ++q) sum += Mul(t[q], twiddles_[((q * q2) % p) * root]);
            r[q2] = sum;
          }
      }
      for (int q2 = 0; q2 < p; ++q2) out[q2 * m + k] = r[q2];
    }
  }

  // Plain product (no special handling of infinities).
  static cpx Mul(cpx a, cpx b) {
    return cpx(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
  }

  int n_;
  std::vector<cpx> twiddles_;
  std::vector<cpx> conj_;
  std::vector<int> factors_;
};

// Median of each bin's neighbourhood [k - h, k + h] (clipped to the spectrum),
// kept as a sorted window that slides one bin at a time.
void NeighbourhoodMedians(const float* values, int count, int h, float* medians) {
  // Must hold 2h + 2 values, since the slide inserts before it erases: 22 for h = 10.
  float window[64];
  int size = 0;
  auto insert = [&](float v) {
    int pos = static_cast<int>(std::upper_bound(window, window + size, v) - window);
    std::memmove(window + pos + 1, window + pos, sizeof(float) * (size - pos));
    window[pos] = v;
    ++size;
  };
  auto erase = [&](float v) {
    int pos = static_cast<int>(std::lower_bound(window, window + size, v) - window);
    std::memmove(window + pos, window + pos + 1, sizeof(float) * (size - pos - 1));
    --size;
  };
  for (int i = 0; i <= std::min(h, count - 1); ++i) insert(values[i]);
  for (int k = 0; k < count; ++k) {
    // With an even count this is the upper middle value: at k = 1 and h = 10 the window holds 12
    // values and index 6 is taken.
    medians[k] = window[size / 2];
    if (k + h + 1 < count) insert(values[k + h + 1]);
    if (k - h >= 0) erase(values[k - h]);
  }
}

RNNModel g_delay_only_model{1};

}  // namespace

struct DenoiseState {
  bool delay_only = false;
  Fft fft{kWindow};
  float window[kWindow];
  float previous[kFrame] = {};   // the input of the last call
  float overlap[kFrame] = {};    // second half of the last synthesis
  float smoothed[kBins] = {};
  float noise[kBins] = {};
  float last_clean_snr[kBins] = {};  // |G X|^2 / noise of the last frame
  // Zero makes the next spectral frame seed smoothed and noise directly instead of blending with
  // their zeros.
  long frames = 0;
  cpx spectrum[kWindow];
  cpx time[kWindow];
};

extern "C" {

// Excludes the heap storage of the FFT tables, so copying this many bytes does not duplicate a
// state.
int rnnoise_get_size(void) { return static_cast<int>(sizeof(DenoiseState)); }
int rnnoise_get_frame_size(void) { return kFrame; }
RNNModel* rnnoise_delay_only_model(void) { return &g_delay_only_model; }

DenoiseState* rnnoise_create(RNNModel* model) {
  auto* st = new DenoiseState();
  st->delay_only = model != nullptr && model->delay_only != 0;
  // Square root of a Hann window, applied before and after the transforms. The squares of entries
  // 480 apart add to 1 (0.5 + 0.5 at 240 and 720), so unit gains rebuild the signal.
  for (int i = 0; i < kWindow; ++i)
    st->window[i] = static_cast<float>(std::sqrt(0.5 * (1.0 - std::cos(2.0 * M_PI * i / kWindow))));
  return st;
}

void rnnoise_destroy(DenoiseState* st) { delete st; }

float rnnoise_process_frame(DenoiseState* st, float* out, const float* in) {
  float input[kFrame];
  // Copied first because out may be the same buffer as in and is written before the input is
  // stored.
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

  float power[kBins];
  for (int k = 0; k < kBins; ++k) {
    power[k] = std::norm(st->spectrum[k]);
    st->smoothed[k] = st->frames == 0 ? power[k]
                                      : kSmooth * st->smoothed[k] + (1.0f - kSmooth) * power[k];
  }
  // The noise floor follows the median across neighbouring bins, so narrow
  // stationary peaks (tones, harmonics) do not count as noise.
  float medians[kBins];
  NeighbourhoodMedians(st->smoothed, kBins, kMedianHalfWidth, medians);
  for (int k = 0; k < kBins; ++k) {
    const float median = medians[k];
    if (st->frames == 0) {
      st->noise[k] = median;
    } else if (median < st->noise[k]) {
      // The floor falls fast and rises slowly, so short loud passages barely lift it: from 100, a
      // median of 50 gives 85, a median of 200 only 102.
      st->noise[k] = kNoiseFall * st->noise[k] + (1.0f - kNoiseFall) * median;
    } else {
      st->noise[k] = kNoiseRise * st->noise[k] + (1.0f - kNoiseRise) * median;
    }
  }
  double kept = 0.0, total = 0.0;
  for (int k = 0; k < kBins; ++k) {
    // Keeps the division finite on digital silence.
    const float noise = std::max(st->noise[k], 1e-9f);
    const float posterior = power[k] / noise;
    // Leaning on the last frame damps isolated peaks. With no history and a posterior of 11, prior
    // is 0.2 and gain 0.167; the same posterior next frame gives about 0.5 and 0.33.
    const float prior = kDecisionDirected * st->last_clean_snr[k] +
                        (1.0f - kDecisionDirected) * std::max(posterior - 1.0f, 0.0f);
    const float gain = std::max(prior / (1.0f + prior), kGainFloor);
    st->last_clean_snr[k] = gain * gain * posterior;
    st->spectrum[k] *= gain;
    // Restores the conjugate symmetry that makes the inverse real; bins 0 and 480 have no separate
    // mirror.
    if (k > 0 && k < kFrame) st->spectrum[kWindow - k] = std::conj(st->spectrum[k]);
    kept += static_cast<double>(gain) * gain * power[k];
    total += power[k];
  }
  st->fft.Inverse(st->spectrum, st->time);
  for (int i = 0; i < kFrame; ++i) {
    // Adds the two halves that cover the previous block, then saves the half that waits for the
    // next call.
    out[i] = st->overlap[i] + st->time[i].real() * st->window[i];
    st->overlap[i] = st->time[kFrame + i].real() * st->window[kFrame + i];
  }
  std::memcpy(st->previous, input, sizeof(input));
  ++st->frames;
  // Share of the power that the gains let through; an all-zero spectrum returns 0.
  return total > 0.0 ? static_cast<float>(kept / total) : 0.0f;
}

}  // extern "C"
