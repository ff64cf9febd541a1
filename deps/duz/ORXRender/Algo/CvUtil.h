// Vision utilities of the render side, used by the dynamic stitcher's CPU
// and CUDA work: a CUDA availability test, the lens-map operations, the
// conversion of decoded YUV planes to BGR and the CUDA context calls over
// the render side's own CUDA tables.
//
// Lens maps are CV_32FC2 images: per output pixel the (x, y) position to
// sample in a lens image, both normalised to 0..1 of that image.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

struct AVFrame;

namespace orxrender {

// True when OpenCV has a CUDA device it can run its kernels on; otherwise
// the I line "no comptiable device for cuda accel" and false. Never throws.
bool CheckCudaAvailable();

// Interleaves two lens maps of one size into `output`, four floats a pixel
// (left x, left y, right x, right y), rows packed: rows x cols x 16 bytes.
// Both maps must be CV_32FC2 of the same size (checked); the bytes of each
// element are copied unchanged.
void MergeUVMap(const cv::Mat& leftUVMap, const cv::Mat& rightUVMap, float* output);

// The map addressing a texture of the two lens images side by side: x
// halved, and moved into the right half for the second lens
// (firstLens false); y unchanged. `map` must be CV_32FC2 (checked).
cv::Mat ConvertTo2FisheyeMergedMap(const cv::Mat& map, bool firstLens);

// Decoded 8-bit planes to a BGR image of the first plane's size: two planes
// are NV12 (Y, interleaved UV), three are I420 (Y, U, V); BT.601, full range
// (the JPEG matrix) or limited range. Chroma planes of odd sizes are
// (width + 1) / 2 x (height + 1) / 2, as FFmpeg lays them out. Other plane
// counts stop with the check "yuv.size() == 3"; planes must be continuous
// and hold their bytes (checked).
cv::Mat YUV2BGR(const std::vector<cv::Mat>& yuv, bool fullRange);

// The render side's CUDA driver and runtime tables, loaded once in the
// process (a missing library or entry point leaves its table absent, with
// one "Cannot load ..." line on standard error).
void EnsureCudaTablesLoaded();
// Makes `context` current on the calling thread; false without a driver.
// Its pop runs on the same thread.
bool PushCudaContext(void* context);
void PopCudaContext();
// The calling thread's current CUDA context; null without a driver or when
// the thread has none.
void* GetCurrentCudaContext();
// The CUDA context that owns a CUDA frame's device memory; null for frames
// of any other pixel format.
void* CudaContextOfFrame(const AVFrame* frame);

namespace cvutil_detail {
// The scalar twins of the vector paths (same bytes), for the tests.
void MergeUVMapScalar(const cv::Mat& leftUVMap, const cv::Mat& rightUVMap, float* output);
cv::Mat ConvertTo2FisheyeMergedMapScalar(const cv::Mat& map, bool firstLens);
}  // namespace cvutil_detail

}  // namespace orxrender
