// The dynamic stitcher: turns the two fisheye lens images of every frame into
// a UV look-up map (per output pixel where to sample the left and the right
// lens) and an alpha map (the blend weight between them), with seams that
// follow the picture (the seamless blender's dynamic stitching) and, when
// the clip has a sequence stabiliser and the render model asks for it,
// rolling-shutter-corrected stabilised lens maps (Steadix).
//
// The owning render object configures it once, then calls SetStabilizer,
// SetDynamicVertex and Stitch on its render thread for every frame. The mode
// is fixed at the first Stitch: synchronous (everything on the render
// thread) or asynchronous (a worker named "DynamicStitcher" stitches the
// newest frame; with Steadix on the render thread applies the worker's
// newest seam flows to each frame's own stabilised maps).
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace orxrender {

class FrameTextureData;
class ImageCPUData;
class Stabilizer;
class StitcherImpl;

// The maps of one frame: uvMap (format 17, role 1: left u, v, right u, v per
// pixel) and alphaMap (format 16, role 2).
struct StitchInfo {
  std::shared_ptr<ImageCPUData> uvMap;
  std::shared_ptr<ImageCPUData> alphaMap;
};

// The alpha map record of a one-channel float matrix (checked).
std::shared_ptr<ImageCPUData> StitchAlphaMapFrom(const cv::Mat& alpha);

class DynamicStitcher {
 public:
  // lensOffset: the two-lens offset text; the map size of the returned
  // maps; blendAngle in radians; hwaccelFlags bit 0 CUDA, bit 1 OpenCL.
  DynamicStitcher(const std::string& lensOffset, int mapWidth, int mapHeight, double blendAngle, int hwaccelFlags);
  // In asynchronous mode a computation in flight is not waited for: the
  // worker finishes it on a thread of its own and then ends.
  ~DynamicStitcher();
  DynamicStitcher(const DynamicStitcher&) = delete;
  DynamicStitcher& operator=(const DynamicStitcher&) = delete;

  // True fills out with the frame's maps; false leaves out untouched (the
  // render object keeps its previous textures).
  bool Stitch(const FrameTextureData& frameTextures, double sourceTime, StitchInfo& out);
  // The colour-adjustment map of that size (format 16, role 0), cached per
  // size; after a successful Stitch. Null (E line) without a blender.
  std::shared_ptr<ImageCPUData> GetColorAdjustMap(int width, int height);

  // Kept only when it is a sequence stabiliser.
  void SetStabilizer(const std::shared_ptr<Stabilizer>& stabilizer);
  // 0 or 1 (checked); reaches the blender when it is next created.
  void SetDynamicStitchAccuracyLevel(int level);

  // 1 photo, 2 video, 3 template.
  void SetDynamicStitchType(int type);
  int GetDynamicStitchType() const;
  void SetDynamicVertex(bool on);
  bool GetDynamicVertex() const;
  void SetDroneFlag(bool flag);
  void SetShiftedBelt(bool shifted);
  bool GetShiftedBelt() const;
  void SetAsync(bool async);
  bool GetAsync() const;
  void SetAsyncInterval(int interval);
  int GetAsyncInterval() const;
  // Asynchronous mode: whether the first Stitch waits for the worker's
  // first result (the default) or returns false until one is published, so
  // that the render thread never waits for a computation.
  void SetWaitForFirstResult(bool wait);
  bool GetWaitForFirstResult() const;
  // A level above 9 also switches the performance trace lines on.
  void SetDebugOptions(int level, const std::string& text);

  // What the stitcher chose, for its owner's diagnostics: the blender type
  // code of the current blender (4 before the first), whether Steadix is
  // on, the Steadix platform code.
  int GetBlenderType() const;
  bool IsSteadixOn() const;
  int GetSteadixPlatform() const;

  // Workers of destroyed stitchers still finishing their computation, and a
  // bounded wait for them (true when none is left). The program waits up to
  // 1.5 s for them at exit.
  static int RetiringWorkers();
  static bool WaitForRetiringWorkers(int milliseconds);

 private:
  std::unique_ptr<StitcherImpl> impl_;
};

}  // namespace orxrender
