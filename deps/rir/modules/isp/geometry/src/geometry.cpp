/*
 * Turns images, converts between orientation codes and takes mosaics or images apart into
 * sub-images and back. The code converters all end in the turn codes that RotateToNormal carries
 * out, with 8 for what cannot be expressed; composing and axis matching search one shared matrix
 * table. RawResize checks the array kinds and hands over to RawResizeCPU, which splits the mosaic,
 * resizes each plane and merges them. Rejected input is logged at VERBOSE and, where the function
 * returns one, reported as a status.
 */
#include "isp/geometry.h"

#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "isp/parallel.h"
#include "llog/llog.h"

namespace rir::isp {

Status RotateToNormal(cv::InputOutputArray image, int32_t orientation) {
  if (image.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "unsupported type";
    return Status(kUnsupport);
  }
  // The caller's own Mat is changed. A quarter turn of a non-square image needs a new buffer, so
  // other headers on the old data keep the unturned picture.
  cv::Mat& m = image.getMatRef();
  if (m.empty() || m.dims == 0 || m.total() == 0) {
    LLOG(VERBOSE) << "empty input";
    return Status(kInvalidParam);
  }
  if (orientation != 0 && orientation != 2) LLOG(WARNING) << "not tested orientation code";
  switch (orientation) {
    case 0:
      break;
    case 1:
      cv::rotate(m, m, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    case 2:
      cv::rotate(m, m, cv::ROTATE_180);
      break;
    case 3:
      cv::rotate(m, m, cv::ROTATE_90_CLOCKWISE);
      break;
    case 4:
      // Flip code 0 swaps top and bottom; the 1 used for code 6 swaps left and right.
      cv::flip(m, m, 0);
      break;
    case 5:
      // The order matters: flipping first and then making the same turn would give code 7.
      cv::rotate(m, m, cv::ROTATE_90_COUNTERCLOCKWISE);
      cv::flip(m, m, 0);
      break;
    case 6:
      cv::flip(m, m, 1);
      break;
    case 7:
      cv::rotate(m, m, cv::ROTATE_90_CLOCKWISE);
      cv::flip(m, m, 0);
      break;
    case 8:
      LLOG(WARNING) << "unknown orientation code";
      break;
    // Any other code also returns kOk with the pixels untouched, so the status does not tell
    // whether a turn took place.
    default:
      break;
  }
  return Status(kOk);
}

int32_t TurnCodeOfRecordOrientation(int32_t recordOrientation) {
  // Index: the record's code; value: the turn that undoes it.
  constexpr int32_t kTurn[8] = {0, 3, 2, 1, 6, 7, 4, 5};
  // A record code of 1 gives 3, a clockwise quarter turn; anything outside the table gives 8,
  // which RotateToNormal leaves alone with a warning.
  return recordOrientation >= 0 && recordOrientation < 8 ? kTurn[recordOrientation] : 8;
}

int32_t TurnCodeOfTiffOrientation(int32_t tiffOrientation) {
  // Index: the TIFF value; value: the record's code of the same turn.
  constexpr int32_t kRecord[9] = {0, 0, 4, 2, 6, 7, 1, 5, 3};
  // TIFF value 6 becomes record code 1 and then turn 3. Unlike the record's codes, an unknown
  // value gives 0, so the picture is kept without a warning. Entry 0 of the table just fills the
  // index and is not read.
  return tiffOrientation >= 1 && tiffOrientation <= 8 ? TurnCodeOfRecordOrientation(kRecord[tiffOrientation]) : 0;
}

namespace {

// Each turn code as the 2 x 2 matrix it moves a pixel's place by (x to the
// right, y down, from the picture's middle): row-major {a, b, c, d} sends
// (x, y) to (a x + b y, c x + d y).
constexpr int32_t kTurnMatrix[8][4] = {
    {1, 0, 0, 1},    // 0 none
    {0, 1, -1, 0},   // 1 a quarter turn counter-clockwise
    {-1, 0, 0, -1},  // 2 a half turn
    {0, -1, 1, 0},   // 3 a quarter turn clockwise
    {1, 0, 0, -1},   // 4 upside down
    {0, 1, 1, 0},    // 5 = 1 then upside down
    {-1, 0, 0, 1},   // 6 mirrored
    {0, -1, -1, 0},  // 7 = 3 then upside down
};

}  // namespace

int32_t ComposeTurnCodes(int32_t first, int32_t then) {
  if (first < 0 || first > 7 || then < 0 || then > 7) return 8;
  const int32_t* f = kTurnMatrix[first];
  const int32_t* t = kTurnMatrix[then];
  // The product is then x first, as the later step multiplies from the left. Turn 3 followed by 4
  // gives {0, -1, -1, 0}, code 7; the other order gives code 5.
  const int32_t m[4] = {t[0] * f[0] + t[1] * f[2], t[0] * f[1] + t[1] * f[3], t[2] * f[0] + t[3] * f[2],
                        t[2] * f[1] + t[3] * f[3]};
  // The eight matrices are all the turns and mirrorings of a square, and any two combine to
  // another of them, so valid codes find a match.
  for (int32_t code = 0; code < 8; ++code) {
    const int32_t* c = kTurnMatrix[code];
    if (c[0] == m[0] && c[1] == m[1] && c[2] == m[2] && c[3] == m[3]) return code;
  }
  return 8;
}

int32_t TurnCodeOfClockwiseDegrees(int32_t degrees) {
  if (degrees % 90 != 0) return 8;
  constexpr int32_t kQuarter[4] = {0, 3, 2, 1};
  // The remainder of a negative number is negative in C++, hence the + 4 and second % 4: -90 gives
  // index 3 and code 1, and 450 gives index 1 and code 3.
  return kQuarter[((degrees / 90) % 4 + 4) % 4];
}

int32_t TurnCodeOfAxes(cv::Point right, cv::Point down) {
  // The output's steps are the columns of the inverse of the code's matrix,
  // which is its transpose: the matrix's rows.
  for (int32_t code = 0; code < 8; ++code) {
    // For code 3 the rows are (0, -1) and (1, 0): a step right in the clockwise-turned picture is
    // a step up in the input.
    const int32_t* c = kTurnMatrix[code];
    if (c[0] == right.x && c[1] == right.y && c[2] == down.x && c[3] == down.y) return code;
  }
  return 8;
}

Status RotateToNormal(cv::InputOutputArray image, const DngImageParams& params) {
  return RotateToNormal(image, TurnCodeOfRecordOrientation(params.orientation));
}

Status RawResize(cv::InputArray input, cv::OutputArray output, cv::Size target) {
  // The output must be a plain Mat as well, because its header is replaced through getMatRef.
  if (input.kind() != cv::_InputArray::MAT || output.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "unsupported.";
    return Status(kUnsupport);
  }
  return geometry::RawResizeCPU(input.getMat(), output.getMatRef(), target);
}

namespace geometry {

Status RawResizeCPU(const cv::Mat& input, cv::Mat& output, cv::Size target) {
  // Each plane must keep at least one sample on both sides of the resize.
  if (input.empty() || input.dims == 0 || input.total() == 0 || input.type() != CV_16UC1 ||
      input.rows < 2 || input.cols < 2 || target.width < 2 || target.height < 2) {
    LLOG(VERBOSE) << "invalid input.";
    return Status(kInvalidParam);
  }
  std::vector<cv::Mat> planes;
  SplitRawPlanes(input, planes);  // before the output is touched: it may be the input
  // Halving drops an odd last unit: a target of 101 x 75 gives planes of 50 x 37 and a mosaic of
  // 100 x 74.
  const cv::Size half(target.width / 2, target.height / 2);
  for (cv::Mat& p : planes) {
    cv::Mat r;
    // Neighbouring mosaic samples have different colours, so averaging them directly would mix
    // colours; within one plane all samples share a pattern position.
    cv::resize(p, r, half, 0, 0, cv::INTER_AREA);
    p = r;
  }
  return MergeRawPlanes(planes, output);
}

}  // namespace geometry

Status SplitRawPlanes(const cv::Mat& raw, std::vector<cv::Mat>& planes) {
  if (raw.type() != CV_16UC1) {
    LLOG(VERBOSE) << "invalid input.";
    return Status(kInvalidParam);
  }
  const int h = raw.rows / 2, w = raw.cols / 2;
  planes.resize(4);
  // All planes are allocated before the parallel loop, whose ranges then write separate rows.
  for (cv::Mat& p : planes) p.create(h, w, CV_16UC1);
  ParallelFor(h, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      const uint16_t* r0 = raw.ptr<uint16_t>(2 * y);
      const uint16_t* r1 = raw.ptr<uint16_t>(2 * y + 1);
      uint16_t* p0 = planes[0].ptr<uint16_t>(y);
      uint16_t* p1 = planes[1].ptr<uint16_t>(y);
      uint16_t* p2 = planes[2].ptr<uint16_t>(y);
      uint16_t* p3 = planes[3].ptr<uint16_t>(y);
      for (int x = 0; x < w; ++x) {
        p0[x] = r0[2 * x];
        p1[x] = r0[2 * x + 1];
        p2[x] = r1[2 * x];
        p3[x] = r1[2 * x + 1];
      }
    }
  });
  return Status(kOk);
}

Status MergeRawPlanes(const std::vector<cv::Mat>& planes, cv::Mat& raw) {
  bool ok = planes.size() == 4;
  // The ok test in the loop condition stops at the first mismatch and keeps planes[i] from being
  // read when the count is not 4.
  for (size_t i = 0; ok && i < 4; ++i) {
    ok = planes[i].type() == CV_16UC1 && planes[i].size() == planes[0].size();
  }
  if (!ok) {
    LLOG(VERBOSE) << "invalid input.";
    return Status(kInvalidParam);
  }
  const int h = planes[0].rows, w = planes[0].cols;
  // Building in a new buffer leaves raw untouched until the end, even if it shares data with one
  // of the planes.
  cv::Mat out(2 * h, 2 * w, CV_16UC1);
  ParallelFor(h, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      uint16_t* r0 = out.ptr<uint16_t>(2 * y);
      uint16_t* r1 = out.ptr<uint16_t>(2 * y + 1);
      const uint16_t* p0 = planes[0].ptr<uint16_t>(y);
      const uint16_t* p1 = planes[1].ptr<uint16_t>(y);
      const uint16_t* p2 = planes[2].ptr<uint16_t>(y);
      const uint16_t* p3 = planes[3].ptr<uint16_t>(y);
      for (int x = 0; x < w; ++x) {
        r0[2 * x] = p0[x];
        r0[2 * x + 1] = p1[x];
        r1[2 * x] = p2[x];
        r1[2 * x + 1] = p3[x];
      }
    }
  });
  raw = out;
  return Status(kOk);
}

void SplitPhases(const cv::Mat& src, int a, int b, std::vector<cv::Mat>& phases) {
  if (a < 1 || b < 1 || src.depth() != CV_8U || src.dims != 2) {
    LLOG(VERBOSE) << "invalid input.";
    phases.clear();
    return;
  }
  const int rows = src.rows / b, cols = src.cols / a, ch = src.channels();
  // The cast widens the product before it is formed, so a x b is not computed in int.
  phases.resize(static_cast<size_t>(a) * b);
  for (cv::Mat& p : phases) p.create(rows, cols, src.type());
  ParallelFor(rows, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      for (int j = 0; j < b; ++j) {
        const uint8_t* s = src.ptr<uint8_t>(y * b + j);
        for (int k = 0; k < a; ++k) {
          // With a = 3 and b = 2, column phase 2 and row phase 1 go to sub-image 5. There x = 4
          // reads source column 4 x 3 + 2 = 14.
          uint8_t* d = phases[k + j * a].ptr<uint8_t>(y);
          for (int x = 0; x < cols; ++x) {
            for (int l = 0; l < ch; ++l) d[x * ch + l] = s[(x * a + k) * ch + l];
          }
        }
      }
    }
  });
}

void MergePhases(cv::Mat& dst, int a, int b, const std::vector<cv::Mat>& phases, int threshold) {
  bool ok = a >= 1 && b >= 1 && dst.depth() == CV_8U && dst.dims == 2 &&
            phases.size() == static_cast<size_t>(a) * b;
  for (size_t i = 0; ok && i < phases.size(); ++i) {
    ok = phases[i].type() == dst.type() && phases[i].size() == phases[0].size();
  }
  // The sub-images may cover less than dst, as they do when SplitPhases dropped a remainder; the
  // rows and columns beyond them keep their pixels.
  if (ok) ok = phases[0].rows * b <= dst.rows && phases[0].cols * a <= dst.cols;
  if (!ok) {
    LLOG(VERBOSE) << "invalid input.";
    return;
  }
  const int rows = phases[0].rows, cols = phases[0].cols, ch = dst.channels();
  ParallelFor(rows, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      for (int j = 0; j < b; ++j) {
        uint8_t* d = dst.ptr<uint8_t>(y * b + j);
        for (int k = 0; k < a; ++k) {
          const uint8_t* s = phases[k + j * a].ptr<uint8_t>(y);
          for (int x = 0; x < cols; ++x) {
            for (int l = 0; l < ch; ++l) {
              uint8_t& D = d[(x * a + k) * ch + l];
              const uint8_t S = s[x * ch + l];
              // The comparison is strict and made per byte: at threshold 5 a difference of 5 keeps
              // the old byte and 6 replaces it, so one pixel may mix old and new channels.
              if (threshold == 0 || std::abs(int(D) - int(S)) > threshold) D = S;
            }
          }
        }
      }
    }
  });
}

}  // namespace rir::isp
