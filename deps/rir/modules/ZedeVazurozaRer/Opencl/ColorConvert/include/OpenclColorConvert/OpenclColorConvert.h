// BGR images (cv::UMat) to and from YUV 4:2:0 planes on the OpenCL device of
// OpenCV's own OpenCL layer (cv::ocl).
//
// Twelve members: direction (YUV to BGR, BGR to YUV) × layout (semi-planar
// "sp": luma plus one chroma plane of U, V pairs; planar "P": Y, U, V) × range
// (limited; full, marked J) × depth (8-bit; for the full range also 10-bit
// values in the low bits of 16-bit samples, with a CV_16UC3 BGR image on the
// same 10-bit scale).
//
// Frames: width W and height H even; the BGR image is H × W, whole and
// continuous (it is addressed with pitch W whatever the plane strides). Luma
// H × W; semi-planar chroma H/2 rows of W samples; planar U and V H/2 × W/2.
// Chroma is that of the top-left pixel of each 2 × 2 block.
//
// Memory mode 0: the planes are host pointers and the strides byte strides.
// Memory mode 3: the planes are OpenCL buffers (cl_mem) of OpenCV's default
// context cast to the pointer type, the strides row strides in samples.
//
// Entry operations. YUV to BGR creates an empty BGR image as H × W (CV_8UC3,
// or CV_16UC3 for the 10-bit members) before anything else is looked at; a
// BGR image that is not empty is used as it is and must match. Results:
//    0  converted
//   -2  no kernel (no OpenCL device, or the program did not build); nothing
//       written
//   -3  argument error: a BGR image of another size or type, or not whole, a
//       null plane, a stride too small for a row; nothing read or written
//   -4  the run failed; in memory mode 0 the host planes are not written
//   -5  a memory mode other than 0 and 3, or a width or height that is odd or
//       not positive; nothing read or written
// Calls keep no state; each returns after its kernel (and, in memory mode 0,
// the copy back) has finished. Calls on different images from several threads
// are independent.
#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

namespace cor {

// ---- Entry operations: semi-planar (one stride for both planes) ----
int convertYUV420sp2BGR(const uint8_t* luma, const uint8_t* chroma, cv::UMat& bgr, int width,
                        int stride, int height, int memoryMode);
int convertYUVJ420sp2BGR(const uint8_t* luma, const uint8_t* chroma, cv::UMat& bgr, int width,
                         int stride, int height, int memoryMode);
int convertYUVJ420sp2BGR10(const uint8_t* luma, const uint8_t* chroma, cv::UMat& bgr, int width,
                           int stride, int height, int memoryMode);
int convertBGR2YUV420sp(const cv::UMat& bgr, uint8_t* luma, uint8_t* chroma, int width,
                        int stride, int height, int memoryMode);
int convertBGR2YUVJ420sp(const cv::UMat& bgr, uint8_t* luma, uint8_t* chroma, int width,
                         int stride, int height, int memoryMode);
int convertBGR2YUVJ420sp10(const cv::UMat& bgr, uint8_t* luma, uint8_t* chroma, int width,
                           int stride, int height, int memoryMode);

// ---- Entry operations: planar (strides of Y, U, V) ----
int convertYUV420PToBGR(const uint8_t* y, const uint8_t* u, const uint8_t* v, cv::UMat& bgr,
                        int width, int yStride, int uStride, int vStride, int height,
                        int memoryMode);
int convertYUVJ420PToBGR(const uint8_t* y, const uint8_t* u, const uint8_t* v, cv::UMat& bgr,
                         int width, int yStride, int uStride, int vStride, int height,
                         int memoryMode);
int convertYUVJ420PToBGR10(const uint8_t* y, const uint8_t* u, const uint8_t* v, cv::UMat& bgr,
                           int width, int yStride, int uStride, int vStride, int height,
                           int memoryMode);
int convertBGRToYUV420P(const cv::UMat& bgr, uint8_t* y, uint8_t* u, uint8_t* v, int width,
                        int yStride, int uStride, int vStride, int height, int memoryMode);
int convertBGRToYUVJ420P(const cv::UMat& bgr, uint8_t* y, uint8_t* u, uint8_t* v, int width,
                         int yStride, int uStride, int vStride, int height, int memoryMode);
int convertBGRToYUVJ420P10(const cv::UMat& bgr, uint8_t* y, uint8_t* u, uint8_t* v, int width,
                           int yStride, int uStride, int vStride, int height, int memoryMode);

// ---- Kernel steps on device buffers (cl_mem handles), strides in samples;
// W and H are the BGR image's columns and rows. 0, -2, -3 or -4 as above. ----
int openclYUV420sp2BGR(void* luma, void* chroma, cv::UMat& bgr, int widthStep);
int openclYUVJ420sp2BGR(void* luma, void* chroma, cv::UMat& bgr, int widthStep);
int openclYUVJ420sp2BGR10(void* luma, void* chroma, cv::UMat& bgr, int widthStep);
int openclBGR2YUV420sp(const cv::UMat& bgr, void* luma, void* chroma, int widthStep);
int openclBGR2YUVJ420sp(const cv::UMat& bgr, void* luma, void* chroma, int widthStep);
int openclBGR2YUVJ420sp10(const cv::UMat& bgr, void* luma, void* chroma, int widthStep);
int openclYUV420PToBGR(void* y, void* u, void* v, cv::UMat& bgr, int yWidthStep, int uWidthStep,
                       int vWidthStep);
int openclYUVJ420PToBGR(void* y, void* u, void* v, cv::UMat& bgr, int yWidthStep, int uWidthStep,
                        int vWidthStep);
int openclYUVJ420PToBGR10(void* y, void* u, void* v, cv::UMat& bgr, int yWidthStep,
                          int uWidthStep, int vWidthStep);
int openclBGRToYUV420P(const cv::UMat& bgr, void* y, void* u, void* v, int yWidthStep,
                       int uWidthStep, int vWidthStep);
int openclBGRToYUVJ420P(const cv::UMat& bgr, void* y, void* u, void* v, int yWidthStep,
                        int uWidthStep, int vWidthStep);
int openclBGRToYUVJ420P10(const cv::UMat& bgr, void* y, void* u, void* v, int yWidthStep,
                          int uWidthStep, int vWidthStep);

}  // namespace cor
