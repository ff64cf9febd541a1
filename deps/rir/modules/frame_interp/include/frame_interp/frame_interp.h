// rir::FrameInterp: intermediate frames between two video frames from dense
// optical flow (OpenCV's DIS flow).
//
// Image type codes, given with every call:
//   0, 1  8-bit image of 1, 3 or 4 channels, used unchanged;
//   2     planar YUV 4:2:0 (I420) in one single-channel image of 1.5 × height
//         rows, worked on as three-channel colour and converted back;
//   3     semi-planar YUV 4:2:0 (NV12) of 1.5 × height rows (panoImageInterp
//         only);
//   4     8-bit image that keeps its channels (BGRA, or packed BGR).
// Grey images for the flows are made by channel count, whatever the type.
//
// Three ways in:
//   - setFrame, then interpolate: the two-frame blend, warping both frames
//     along the flows between them (DIS preset ultra fast);
//   - frameInterpolation: the forward warp, pushing the first frame along
//     the flow (DIS preset medium) with the flow inversion of FlowInverter;
//   - panoImageInterp: the forward warp on an equirectangular panorama, with
//     wrapped columns across the left–right seam and the poles seen from
//     above as disks.
// Unknown type codes print a line to standard output and leave the outputs
// as they were. One interpolator serves one thread at a time; its work images
// are members, reused by later calls on frames of the same size.
#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include "frame_interp/flow_inversion.h"

namespace rir {

class FrameInterp {
 public:
  FrameInterp();

  // Stores the pair (types 0, 1: copies; 4: copies converted to 8 bits with
  // their channels; 2: converted from I420 to BGR) and invalidates the flows.
  // Another type prints "FrameInterp::setFrame() : invalid image format" and
  // drops the stored pair.
  void setFrame(const cv::Mat& first, const cv::Mat& second, int imageType);

  // The frame at fraction x = (index + 1) / (n + 1) between the stored frames,
  // in the stored type: both frames warped toward x along the flows and
  // blended with weights 1 − x and x. The flows are computed by the first call
  // after setFrame. Without a stored pair `out` is left alone.
  void interpolate(int n, int index, cv::Mat& out);

  // n frames at fractions (i + 1) / (n + 1), the flow computed on both frames
  // resized by `scale` (at 1 within 0.000001: full size) and the first frame
  // pushed along it. Types 0, 1, 4 and 2; another prints
  // "FrameInterp::frameInterpolation(): unsupported format." and leaves
  // `outList` alone.
  void frameInterpolation(const cv::Mat& first, const cv::Mat& second, float scale, int n,
                          std::vector<cv::Mat>& outList, int imageType);

  // n panoramas at fractions (i + 1) / (n + 1), in the inputs' type and size.
  // Types 0 to 4; another prints "FrameInterp::panoImageInterp(): imageType is
  // unsupported." and leaves `out` alone. The panoramas must have the same
  // size and type, at least 100 columns, and at least 40 rows of picture (the
  // pole disks, twice 15 % of the rows, must reach the optical flow's 12
  // pixels): others print a line and leave `out` alone.
  void panoImageInterp(const cv::Mat& pano0, const cv::Mat& pano1, int n, std::vector<cv::Mat>& out,
                       int imageType);

  // The forward warp of frames given as separate planes: type 2 is Y, U, V
  // (full, half, half size), type 3 is Y and interleaved UV. The flow is
  // computed on the Y planes resized by `scale` (nearest neighbour, DIS preset
  // medium) and smoothed by a 5 x 5 box before each frame; U and V move by
  // half of it at half size. `outList` gets n x 3 (type 2) or n x 2 (type 3)
  // planes, frame after frame. Another type returns at once; planes that do
  // not fit their type print a line and leave `outList` alone.
  void frameInterpolationPlanar(const std::vector<cv::Mat>& planes0, const std::vector<cv::Mat>& planes1,
                                float scale, int n, std::vector<cv::Mat>& outList, int imageType);

 private:
  // What one forward warp works with. The panorama interpolation keeps one
  // set per region (main, south, north), so that no region's sizes make
  // another's images be reallocated.
  struct ForwardWarpWork {
    cv::Mat resized0, resized1, grey0, grey1, flow, flowFull, mapX, mapY;
    FlowInverter inverter;
    cv::Ptr<cv::DISOpticalFlow> dis;
  };

  void computeFlows();
  void warp(const cv::Mat& src, cv::Mat& flow, float k, cv::Mat& out);
  static void forwardWarp(ForwardWarpWork& work, const cv::Mat& first, const cv::Mat& second,
                          float scale, int n, std::vector<cv::Mat>& outList);

  bool releaseGrey = true;
  cv::Mat frame0, frame1;
  int imageType = -1;
  cv::Mat grey0, grey1;
  cv::Mat flow01, flow10;
  cv::Mat warped0, warped1, blend;
  bool flowsReady = false;
  cv::Mat scratch;
  cv::Ptr<cv::DISOpticalFlow> disFast;

  // The pair of frameInterpolation converted from I420, and its work set.
  cv::Mat bgr0, bgr1;
  ForwardWarpWork warpWork;

  // Panorama work images: the converted inputs (kept apart from the pair of
  // setFrame), widened panoramas, disks, strips and results.
  cv::Mat panoFrame0, panoFrame1;
  cv::Mat wide0, wide1;
  cv::Mat southDisk0, southDisk1, northDisk0, northDisk1;
  std::vector<cv::Mat> southDisks, northDisks, southStrips, northStrips;
  std::vector<cv::Mat> wideResults;
  ForwardWarpWork southWork, northWork;

  // Work planes of frameInterpolationPlanar.
  struct PlanarWork {
    cv::Mat y0, y1, flow, flowFull, f, fSmooth, fHalf, mapX, mapY, mapHalfX, mapHalfY;
    cv::Mat u0, v0, u1, v1, uOut, vOut;
    FlowInverter inverter, halfInverter;
    cv::Ptr<cv::DISOpticalFlow> dis;
  };
  PlanarWork planar;

  int acosSize = 200000;
  std::vector<float> acosTable;
};

}  // namespace rir
