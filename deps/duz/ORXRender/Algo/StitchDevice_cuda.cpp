/*
 * Moves images between AVFrames, cv::Mat and the CUDA blender, mostly as GpuMat headers over
 * memory owned elsewhere. rir::CUMat owns the uploads and the cloned flows. Flows taken from the
 * blender by GetFlows can later go to UpdateMaps, which needs only an updater and not the blender.
 * Blender and updater calls that return a status count as successful only at 0.
 */
#include "Algo/StitchDevice.h"

#include <opencv2/core/cuda.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "SeamlessBlender/AsyncMapUpdater.h"
#include "SeamlessBlender/SeamlessBlender.h"
#include "cumat/cumat.h"
#include "llog/llog.h"

namespace orxrender::stitch_device {

struct DeviceFlows {
  rir::CUMat left, right;
};

namespace {

// A header over the frame's device plane 0 (not owned).
cv::cuda::GpuMat lumaOf(const AVFrame* frame) {
  // The step is linesize, not the width, because rows may be padded. The frame must outlive the
  // header.
  return cv::cuda::GpuMat(frame->height, frame->width, CV_8UC1, frame->data[0], size_t(frame->linesize[0]));
}

bool download(const cv::cuda::GpuMat& device, cv::Mat& host) {
  if (device.empty()) return false;
  rir::CUMat(device).download(host);
  return !host.empty();
}

}  // namespace

bool SetLumaFrames(cor::SeamlessBlender& blender, const std::vector<const AVFrame*>& frames) {
  if (frames.size() == 1) {
    const cv::cuda::GpuMat y = lumaOf(frames[0]);
    return blender.setFrame(cv::InputArray(y)) == 0;
  }
  // The code below indexes frames 0 and 1, so counts such as 0 or 3 have to stop here.
  CHECK(frames.size() == 2) << "should have two cuda frames, currently: " << frames.size();
  const cv::cuda::GpuMat left = lumaOf(frames[0]), right = lumaOf(frames[1]);
  return blender.setFrame(cv::InputArray(left), cv::InputArray(right)) == 0;
}

bool SetSteadixMap(cor::SeamlessBlender& blender, const cv::Mat& map, std::shared_ptr<void>& keep) {
  auto device = std::make_shared<rir::CUMat>(map.rows, map.cols, map.type());
  device->upload(map);
  const cv::cuda::GpuMat header = device->toGpuMat();
  // The local pointer ends with this function, so keep has to hold the upload for the blender.
  keep = device;
  return blender.setFisheye2SphereMapForSteadix(header) == 0;
}

bool GetMaps(cor::SeamlessBlender& blender, cv::Mat* left, cv::Mat* right, cv::Mat* alpha) {
  bool ok = true;
  if (left) {
    cv::cuda::GpuMat m;
    blender.getLeftMap(m, 0);
    // The download stands before ok so that it still runs after an earlier failure.
    ok = download(m, *left) && ok;
  }
  if (right) {
    cv::cuda::GpuMat m;
    blender.getRightMap(m, 0);
    ok = download(m, *right) && ok;
  }
  if (alpha) {
    std::vector<cv::cuda::GpuMat> alphas;
    blender.getLeftTemplateAlpha(alphas, 0);
    const int index = blender.getAlphaIndex();
    // An index of -1, or one equal to the list's size, yields false before any element is read.
    ok = index >= 0 && index < int(alphas.size()) && download(alphas[size_t(index)], *alpha) && ok;
  }
  return ok;
}

std::shared_ptr<DeviceFlows> GetFlows(cor::SeamlessBlender& blender) {
  cv::cuda::GpuMat left, right;
  blender.getFlow(left, right);
  // One missing flow drops both, so a non-null result has two filled sides.
  if (left.empty() || right.empty()) return nullptr;
  auto flows = std::make_shared<DeviceFlows>();
  flows->left = rir::CUMat(left).clone();
  flows->right = rir::CUMat(right).clone();
  return flows;
}

bool UpdateMaps(cor::AsyncMapUpdater& updater, const DeviceFlows& flows, cv::Mat& left, cv::Mat& right) {
  rir::CUMat l(left), r(right);
  const cv::cuda::GpuMat lh = l.toGpuMat(), rh = r.toGpuMat();
  if (updater.setFlows(flows.left.toGpuMat(), flows.right.toGpuMat()) != 0) return false;
  // These headers share pixels with l and r, so results written in place reach the downloads.
  // Early returns leave the host maps untouched.
  cv::cuda::GpuMat lm = lh, rm = rh;
  if (updater.updateMaps(lm, rm) != 0) return false;
  l.download(left);
  r.download(right);
  return true;
}

}  // namespace orxrender::stitch_device
