// Lens-shading gain maps on raws and on BGR images.
#include <algorithm>
#include <vector>

#include "curve_dispatch.h"
#include "isp/raw_types.h"
#include "isp/tone_curve.h"

namespace rir::isp {

namespace {

// An empty map counts as no correction supplied, so the public entries answer kCanceled; a filled
// map of the wrong shape goes to refuseMap and gives kInvalidParam.
bool emptyMap(const cv::Mat& m) { return m.empty() || m.data == nullptr || m.dims == 0; }

// Four planes of at least one row, one float channel.
bool planeMap(const cv::Mat& m) { return m.type() == CV_32FC1 && m.dims == 2 && m.rows >= 4 && m.rows % 4 == 0; }

Status refuseMap() {
  LLOG(VERBOSE) << "gain map must be CV_32FC1 of four equal planes";
  return Status(kInvalidParam);
}

}  // namespace

// Sorts the four stacked planes into blue, green, red order. Plane p takes its colour from bits 2p
// and 2p+1 of the filter; code 0 lands in out[2], 1 in out[1] and 2 in out[0]. Code 3 is skipped,
// which can leave a slot empty, so callers must test all three.
std::vector<cv::Mat> curve::GainMapToBgr(int32_t bayerPattern, const cv::Mat& gainMap) {
  if (emptyMap(gainMap)) return {};
  uint32_t filter = 0;
  GetFilterFromRawType(bayerPattern, filter);
  const int h = gainMap.rows / 4;
  std::vector<cv::Mat> out(3);
  for (int p = 0; p < 4; ++p) {
    const cv::Mat plane = gainMap.rowRange(p * h, p * h + h);
    const int c = static_cast<int>((filter >> (2 * p)) & 3u);
    if (c > 2) continue;
    cv::Mat& o = out[static_cast<size_t>(2 - c)];
    if (o.empty()) {
      // A deep copy, because the averaging below writes into o and a mere view would change the
      // caller's map.
      o = plane.clone();
    } else {
      o = (o + plane) / 2;
    }
  }
  return out;
}

Status curve::RawGainMapCPU(const cv::Mat& src, cv::Mat& dst, const DngImageParams& params) {
  if (src.empty() || src.type() != CV_16UC1) {
    LLOG(VERBOSE) << "input is empty or not CV_16UC1";
    return Status(kInvalidParam);
  }
  if (!planeMap(params.gainMap)) return refuseMap();
  if (!dst.empty() && (dst.type() != CV_16UC1 || dst.size() != src.size())) {
    LLOG(WARNING) << "input/output size or type not matching";
  }
  double m = 0;
  cv::minMaxLoc(params.gainMap, &m);
  // The first output of minMaxLoc is the minimum, so the map is scaled until its smallest gain is
  // just above 1: gains from 2 to 4 become about 1 to 2.
  const float scale = 1.0f / (static_cast<float>(m) - 0.00001f);
  cv::Mat norm;
  params.gainMap.convertTo(norm, CV_32F, scale);
  // A second header on the source pixels, which may also be those of dst; each sample is read and
  // written at its own position only.
  const cv::Mat in = src;
  dst.create(in.size(), in.type());
  const bool odd = (in.rows | in.cols) & 1;
  if (odd && dst.data != in.data) in.copyTo(dst);  // the edge outside whole blocks stays
  const int h = norm.rows / 4, wm = norm.cols;
  cv::Mat planes[4];
  for (int p = 0; p < 4; ++p) planes[p] = norm.rowRange(p * h, p * h + h);
  const auto top = static_cast<int32_t>(params.whiteLevel);
  forEachRow(in.rows / 2, [&](int y) {
    // All four sites of a block share one map position, taken at the block's centre. With 5 image
    // rows and 3 map rows, block row 1 gives 2.5 / 4 * 2 = 1.25.
    const curve::Axis ay = axisAt((2.0f * y + 0.5f) / static_cast<float>(in.rows - 1) * static_cast<float>(h - 1), h);
    for (int x = 0; x + 1 < in.cols; x += 2) {
      const curve::Axis ax =
          axisAt((static_cast<float>(x) + 0.5f) / static_cast<float>(in.cols - 1) * static_cast<float>(wm - 1), wm);
      // Plane p belongs to site p of the 2x2 block: 0 and 1 on top, 2 and 3 below. blackLevel uses
      // the same order.
      for (int p = 0; p < 4; ++p) {
        const int r = 2 * y + p / 2, c = x + p % 2;
        const float g = bilinear(planes[p], ay, ax);
        const float k = params.blackLevel[p];
        // Only the signal above black is amplified: sample 164 with black 64 and gain 1.5 gives
        // 150 + 64 + 0.5, stored as 214.
        const float o = g * (static_cast<float>(in.ptr<uint16_t>(r)[c]) - k) + k + 0.5f;
        // Limits the float first, since converting one outside the int32_t range is undefined. The
        // max with 0 keeps the bounds of std::clamp in order for a negative white level.
        const float t = std::clamp(o, -1.0f, 65536.0f);
        dst.ptr<uint16_t>(r)[c] = static_cast<uint16_t>(std::clamp(static_cast<int32_t>(t), 0, std::max(top, 0)));
      }
    }
  });
  return Status(kOk);
}

Status RawGainMap(cv::InputArray src, cv::OutputArray dst, const DngImageParams& params) {
  if (emptyMap(params.gainMap)) {
    LLOG(WARNING) << "skip since gain map is empty. ";
    src.copyTo(dst);
    return Status(kCanceled);
  }
  if (!planeMap(params.gainMap)) return refuseMap();
  return curve::dispatchHost(src, dst, [&](const cv::Mat& in, cv::Mat& o) {
    return curve::RawGainMapCPU(in, o, params);
  });
}

Status curve::BgrGainMapCPU(cv::Mat& image, const DngImageParams& params) {
  if (image.empty() || image.type() != CV_16UC3) {
    LLOG(VERBOSE) << "input is empty or not CV_16UC3";
    return Status(kInvalidParam);
  }
  if (!planeMap(params.gainMap)) return refuseMap();
  const std::vector<cv::Mat> planes = GainMapToBgr(params.bayerPattern, params.gainMap);
  if (planes.size() != 3 || planes[0].empty() || planes[1].empty() || planes[2].empty()) return refuseMap();
  const int hp = planes[0].rows, wp = planes[0].cols;
  const float white = params.whiteLevel;
  forEachRow(image.rows, [&](int d) {
    const curve::Axis ay = axisAt(stretch(static_cast<float>(d), image.rows, hp), hp);
    uint16_t* row = image.ptr<uint16_t>(d);
    for (int i = 0; i < image.cols; ++i) {
      const curve::Axis ax = axisAt(stretch(static_cast<float>(i), image.cols, wp), wp);
      for (int c = 0; c < 3; ++c) {
        // Unlike the raw path, no black level is taken off and the gains are used without scaling
        // by their minimum.
        const float o = bilinear(planes[static_cast<size_t>(c)], ay, ax) * static_cast<float>(row[3 * i + c]) + 0.5f;
        row[3 * i + c] = static_cast<uint16_t>(std::clamp(std::trunc(o), 0.0f, std::min(white, 65535.0f)));
      }
    }
  });
  return Status(kOk);
}

Status BgrGainMap(cv::InputOutputArray image, const DngImageParams& params) {
  if (emptyMap(params.gainMap)) {
    LLOG(WARNING) << "skip since gain map is empty. ";
    return Status(kCanceled);
  }
  if (!planeMap(params.gainMap)) return refuseMap();
  switch (image.kind()) {
    case cv::_InputArray::MAT:
      return curve::BgrGainMapCPU(image.getMatRef(), params);
    case cv::_InputArray::UMAT: {
      cv::Mat host;
      // The work is done on a host copy, written back only on success, so a refused image keeps
      // its pixels.
      image.copyTo(host);
      Status status = curve::BgrGainMapCPU(host, params);
      if (status.code == kOk) host.copyTo(image);
      return status;
    }
    case cv::_InputArray::CUDA_GPU_MAT:
      return Status(kUnsupport);
    default:
      LLOG(VERBOSE) << "unsupported data type.";
      return Status(kUnsupport);
  }
}

}  // namespace rir::isp
