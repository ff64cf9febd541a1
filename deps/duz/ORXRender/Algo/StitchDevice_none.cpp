// Without the CUDA toolkit there is no CUDA blender to feed.
#include "Algo/StitchDevice.h"

#include "llog/llog.h"

namespace orxrender::stitch_device {

// Completes the type that the header only declares; no object of it is made here, since GetFlows
// returns null.
struct DeviceFlows {};

namespace {
// Returns false after logging, so callers can pass the result straight on.
bool notBuilt(const char* what) {
  LLOG(ERROR) << what << ": this build has no CUDA";
  return false;
}
}  // namespace

bool SetLumaFrames(cor::SeamlessBlender&, const std::vector<const AVFrame*>&) { return notBuilt("cuda frames"); }
bool SetSteadixMap(cor::SeamlessBlender&, const cv::Mat&, std::shared_ptr<void>&) {
  return notBuilt("cuda steadix map");
}
bool GetMaps(cor::SeamlessBlender&, cv::Mat*, cv::Mat*, cv::Mat*) { return notBuilt("cuda maps"); }
std::shared_ptr<DeviceFlows> GetFlows(cor::SeamlessBlender&) {
  // The bool has no place in a pointer result; null reports the failure.
  notBuilt("cuda flows");
  return nullptr;
}
bool UpdateMaps(cor::AsyncMapUpdater&, const DeviceFlows&, cv::Mat&, cv::Mat&) { return notBuilt("cuda map update"); }

}  // namespace orxrender::stitch_device
