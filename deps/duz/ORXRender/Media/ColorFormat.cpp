/*
 * Maps an FFmpeg pixel format and colour range to one texture format and classifies that format by
 * depth, planes and range. MakeColorFormat comes first, and the predicates take its result. A pair
 * without a match gives UNDEFINED_FORMAT, for which every predicate returns false; the failure
 * text can then name the pair.
 */
#include "Media/ColorFormat.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

namespace orxrender {

ColorFormat MakeColorFormat(int pixelFormat, int colorRange) {
  // Any range other than JPEG, unspecified included, counts as video range: unspecified YUV420P
  // becomes YUV420P_VIDEO, but unspecified YUV422P is undefined. The YUVJ formats below are full
  // range whatever the argument says.
  const bool full = colorRange == AVCOL_RANGE_JPEG;
  switch (pixelFormat) {
    case AV_PIX_FMT_YUV420P: return full ? YUV420P_FULL : YUV420P_VIDEO;
    case AV_PIX_FMT_YUVJ420P: return YUV420P_FULL;
    case AV_PIX_FMT_NV12: return full ? NV12_FULL : NV12_VIDEO;
    case AV_PIX_FMT_P010LE: return full ? P010_FULL : P010_VIDEO;
    case AV_PIX_FMT_YUV420P10LE: return full ? YUV420P10_FULL : YUV420P10_VIDEO;
    case AV_PIX_FMT_YUV422P: return full ? YUV422P_FULL : UNDEFINED_FORMAT;
    case AV_PIX_FMT_YUVJ422P: return YUV422P_FULL;
    // One value serves both ranges here, and IsFullRangeYuvColorFormat returns false for it.
    case AV_PIX_FMT_YUV422P10LE: return YUV422P10;
    case AV_PIX_FMT_YUV444P: return full ? YUV444P_FULL : UNDEFINED_FORMAT;
    case AV_PIX_FMT_YUVJ444P: return YUV444P_FULL;
    case AV_PIX_FMT_YUV444P10LE: return YUV444P10;
    case AV_PIX_FMT_RGB24: return RGB8;
    case AV_PIX_FMT_RGBA: return RGBA8;
    case AV_PIX_FMT_RGB48LE: return RGB16;
    case AV_PIX_FMT_RGBA64LE: return RGBA16;
    default: return UNDEFINED_FORMAT;
  }
}

std::string ColorFormatFailureText(int pixelFormat, int colorRange) {
  const char* fmt = av_get_pix_fmt_name(static_cast<AVPixelFormat>(pixelFormat));
  const char* range = av_color_range_name(static_cast<AVColorRange>(colorRange));
  // Both name lookups can return null, which must not be added to a std::string.
  return std::string("pixel format: ") + (fmt ? fmt : "unknown") + ", color range: " + (range ? range : "unknown");
}

bool Is16BitColorFormat(int32_t f) {
  switch (f) {
    case P010_VIDEO:
    case P010_FULL:
    case YUV420P10_VIDEO:
    case YUV420P10_FULL:
    case YUV422P10:
    case YUV444P10:
    case RGB16:
    case RGBA16: return true;
    default: return false;
  }
}

bool IsRgbColorFormat(int32_t f) { return f >= RGB8 && f <= RGBA16; }

bool IsTwoPlaneColorFormat(int32_t f) { return f == NV12_VIDEO || f == NV12_FULL || f == P010_VIDEO || f == P010_FULL; }

// Relies on values 6 to 11 being consecutive three-plane formats, so renumbering the enum would
// break it.
bool IsThreePlaneColorFormat(int32_t f) { return f == YUV420P_VIDEO || f == YUV420P_FULL || (f >= 6 && f <= 11); }

// The 8-bit 4:2:2 and 4:4:4 formats exist in full range only; expanding them
// as video range would stretch their contrast.
bool IsFullRangeYuvColorFormat(int32_t f) {
  return f == NV12_FULL || f == YUV420P_FULL || f == P010_FULL || f == YUV420P10_FULL || f == YUV422P_FULL ||
         f == YUV444P_FULL;
}

}  // namespace orxrender
