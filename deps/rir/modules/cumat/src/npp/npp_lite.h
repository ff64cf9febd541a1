// A small image-primitive layer on CUDA with the semantics of the vendor's
// image library: integer results scaled by 2^-sf and saturated, float results
// in single precision, NPP_RND_FINANCIAL rounding for float-to-integer
// conversion, border replication, the fixed Gaussian masks. Every function
// launches on the default stream of the current device and returns 0 on
// success or a negative value (an argument refusal, or minus the CUDA error
// of the launch). Depths are OpenCV depth codes: 0 8U, 2 16U, 3 16S, 5 32F.
#pragma once

namespace rir {
namespace npl {

constexpr int kSuccess = 0;
constexpr int kBadArgument = -1;

struct Size {
  int width;
  int height;
};

// The OpenCV types that have primitives: 8U, 16U and 32F with 1 or 3 channels.
inline bool IsPrimitiveType(int type) {
  return type == 0 || type == 2 || type == 5 || type == 16 || type == 18 || type == 21;
}

enum ArithKind { kAdd, kSub, kMul };

// Add: src1 + src2. Sub: src2 - src1 (the library's operand order). Mul: src1 * src2.
// dst may be src2 (the in-place forms).
int Arith(ArithKind kind, int depth, int channels, const void* src1, int step1, const void* src2,
          int step2, void* dst, int dstStep, Size roi, int scaleFactor);

// Depth conversion; roundMode 1 rounds to nearest, halves away from zero.
int Convert(int srcDepth, int dstDepth, int channels, const void* src, int srcStep, void* dst,
            int dstStep, Size roi, int roundMode);

// Three channels reordered: dst channel i = src channel order[i].
int SwapChannels(int depth, const void* src, int srcStep, void* dst, int dstStep, Size roi,
                 const int order[3]);

// Three channels to one: w[0] * c0 + w[1] * c1 + w[2] * c2.
int ColorToGray(int depth, const void* src, int srcStep, void* dst, int dstStep, Size roi,
                const float weights[3]);

// Interpolation modes.
constexpr int kInterNN = 1;
constexpr int kInterLinear = 2;
constexpr int kInterSuper = 8;
constexpr int kInterLanczos = 16;

// The whole source scaled onto the whole destination.
int Resize(int depth, int channels, const void* src, int srcStep, Size srcSize, void* dst,
           int dstStep, Size dstSize, int interpolation);

// Mask-size values and the replicate border.
constexpr int kMask3x3 = 200;
constexpr int kMask5x5 = 201;
constexpr int kMask7x7 = 400;
constexpr int kMask9x9 = 500;
constexpr int kMask11x11 = 600;
constexpr int kMask13x13 = 700;
constexpr int kMask15x15 = 800;
constexpr int kBorderReplicate = 2;

// Side length of a mask-size value; 0 for an unknown value.
int MaskSide(int maskSize);

// Gaussian filter with the fixed mask of `maskSize`, borders replicated.
int FilterGaussBorder(int depth, int channels, const void* src, int srcStep, Size srcSize,
                      void* dst, int dstStep, Size roi, int maskSize, int borderType);

}  // namespace npl
}  // namespace rir
