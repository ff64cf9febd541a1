/* Our frame-synchronous noise suppressor behind the rnnoise calls: frames of
 * 480 mono samples on the int16 scale (floats in -32768..32767), processed in
 * or out of place with exactly one frame of latency: the output of a call is
 * the denoised input of the call before it (zeros for the first call).
 *
 * The default model is a spectral suppressor (short-time Fourier transform
 * with a 960-sample square-root Hann window, hop 480, a noise floor tracked
 * from the frequency-median of the smoothed spectrum, decision-directed Wiener
 * gains with a floor). rnnoise_delay_only_model() selects a pass-through that
 * only delays, for alignment checks. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DenoiseState DenoiseState;
typedef struct RNNModel RNNModel;

int rnnoise_get_size(void);
int rnnoise_get_frame_size(void);
/* model: NULL for the built-in spectral suppressor. */
DenoiseState* rnnoise_create(RNNModel* model);
void rnnoise_destroy(DenoiseState* st);
/* Returns the share (0..1) of the frame's energy the suppressor kept. */
float rnnoise_process_frame(DenoiseState* st, float* out, const float* in);

/* The delay-only model (a static object; never freed). */
RNNModel* rnnoise_delay_only_model(void);

#ifdef __cplusplus
}
#endif
