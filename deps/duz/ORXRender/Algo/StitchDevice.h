// The device side of the dynamic stitcher for the CUDA seamless blender
// (blender type 5): luma planes of CUDA frames handed over without copying,
// the Steadix map uploaded, maps and alphas downloaded, seam flows kept on
// the device and applied to stabilised maps there. Built where the CUDA
// toolkit is (StitchDevice_cuda.cpp); elsewhere every call says so and fails
// (StitchDevice_none.cpp). On the thread that drives the blender, inside the
// frames' CUDA context.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

struct AVFrame;

namespace cor {
class AsyncMapUpdater;
class SeamlessBlender;
}  // namespace cor

namespace orxrender::stitch_device {

// Deep copies of the blender's two device flows.
struct DeviceFlows;

// Hands plane 0 of one or two CUDA frames to the blender's setFrame.
bool SetLumaFrames(cor::SeamlessBlender& blender, const std::vector<const AVFrame*>& frames);
// Uploads the map and hands it to setFisheye2SphereMapForSteadix; the
// device copy lives in `keep` as long as the blender may use it.
bool SetSteadixMap(cor::SeamlessBlender& blender, const cv::Mat& map, std::shared_ptr<void>& keep);
// Downloads the maps asked for (null: not asked).
bool GetMaps(cor::SeamlessBlender& blender, cv::Mat* left, cv::Mat* right, cv::Mat* alpha);
std::shared_ptr<DeviceFlows> GetFlows(cor::SeamlessBlender& blender);
// Uploads both lens maps, applies the flows on the device and downloads the
// results into them.
bool UpdateMaps(cor::AsyncMapUpdater& updater, const DeviceFlows& flows, cv::Mat& left, cv::Mat& right);

}  // namespace orxrender::stitch_device
