#pragma once
// The colour format of a texture frame: plane layout, bit depth and range of
// its textures, made from an FFmpeg pixel format and colour range.
#include <cstdint>
#include <string>

namespace orxrender {

enum ColorFormat : int32_t {
  NV12_VIDEO = 0,
  NV12_FULL = 1,
  YUV420P_VIDEO = 2,
  YUV420P_FULL = 3,
  P010_VIDEO = 4,
  P010_FULL = 5,
  YUV420P10_VIDEO = 6,
  YUV420P10_FULL = 7,
  YUV422P_FULL = 8,
  YUV422P10 = 9,
  YUV444P_FULL = 10,
  YUV444P10 = 11,
  RGB8 = 12,
  RGBA8 = 13,
  RGB16 = 14,
  RGBA16 = 15,
  UNDEFINED_FORMAT = 18,
};

// UNDEFINED_FORMAT when the pixel format and range have no colour format
// (8-bit 4:2:2 and 4:4:4 planar in video range, formats outside the table).
ColorFormat MakeColorFormat(int pixelFormat, int colorRange);
// "pixel format: <name>, color range: <name>" with FFmpeg's names.
std::string ColorFormatFailureText(int pixelFormat, int colorRange);

// 16-bit textures: 4, 5, 6, 7, 9, 11, 14, 15.
bool Is16BitColorFormat(int32_t format);
bool IsRgbColorFormat(int32_t format);        // 12 to 15
bool IsTwoPlaneColorFormat(int32_t format);    // 0, 1, 4, 5
bool IsThreePlaneColorFormat(int32_t format);  // 2, 3, 6 to 11
bool IsFullRangeYuvColorFormat(int32_t format);  // 1, 3, 5, 7, 8, 10

}  // namespace orxrender
