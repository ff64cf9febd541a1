// The asynchronous map updater: applies the seam flow of a seamless blender to
// fisheye-to-sphere maps the blender does not own (for example the per-frame
// stabilised maps of the render engine's stitcher).
//
// The updater takes the blender's static seam geometry once (sphere-to-line
// maps, line-to-sphere map, the two alphas and the working belt size) and,
// per frame, the blender's two flows; updateMaps then rebuilds the
// fisheye-to-line maps from the given lens maps, cuts them at their first
// jump and moves the blend-zone entries (0 < alpha < 1) by (1 − alpha)·flow,
// in place. The left lens moves by the second flow, the right lens by the
// first, as in the blender itself.
//
// Two kinds: 0, the CPU updater on host matrices (cv::Mat), which runs on its
// own pool of 8 threads (two lens jobs of six row bands each) and returns when
// all are done; 2, the CUDA updater on device matrices (cv::cuda::GpuMat
// headers over rir::CUMat memory), which overlaps the lenses on two streams
// and waits for both before it returns. The stored matrices share their
// buffers with whatever handed them in (no copies), so the blender's storage
// must outlive the updater's use of it; a new init of the blender needs a new
// init of the updater.
//
// One thread drives an updater; it takes no lock. Calling order: constructor,
// init (or setMaps), then per frame setFlows and updateMaps.
#pragma once

#include <memory>

#include <opencv2/core.hpp>

#include "knifebase/ThreadPool.h"

namespace cor {

class SeamlessBlender;
class SeamlessBlenderBase;

class AsyncMapUpdaterBase {
 public:
  AsyncMapUpdaterBase();
  // Stops the worker pool (joins its threads), then releases the matrices.
  virtual ~AsyncMapUpdaterBase();
  AsyncMapUpdaterBase(const AsyncMapUpdaterBase&) = delete;
  AsyncMapUpdaterBase& operator=(const AsyncMapUpdaterBase&) = delete;

  // Stores the seam geometry. 0, or −1 (logged, nothing stored) for matrices
  // of the wrong kind, type or shape: sphere-to-line maps of belt height ×
  // belt width (CV_32FC2), a line-to-sphere map (CV_32FC2) and two alphas
  // (CV_32FC1) of one panorama size.
  virtual int setMaps(cv::InputArray leftSphere2Line, cv::InputArray rightSphere2Line,
                      cv::InputArray line2Sphere, cv::InputArray leftAlpha,
                      cv::InputArray rightAlpha, int beltWidth, int beltHeight) = 0;
  // Takes the geometry from a seamless blender back end of the matching kind
  // (a CPU blender for the CPU updater, the CUDA blender for the CUDA one).
  // 0, or −1 when what it handed out does not fit (as setMaps).
  virtual int init(SeamlessBlenderBase& blender) = 0;
  // The same through the facade (its back end); −1 when it has none.
  int init(SeamlessBlender& facade);
  // Stores the two flows (shared, not copied). 0, or −1 for the wrong kind.
  virtual int setFlows(cv::InputArray first, cv::InputArray second) = 0;
  // Rewrites the blend zone of both lens maps (panorama grid, CV_32FC2,
  // normalised fisheye positions) in place. The lens maps are of one size,
  // which may be smaller than the panorama, not larger. 0, or −1
  // (logged, the maps untouched) before init, for flows that are not of the
  // belt size, or for lens maps of the wrong kind, type or size.
  virtual int updateMaps(cv::InputOutputArray leftLensMap, cv::InputOutputArray rightLensMap) = 0;

  int beltWidth() const { return beltWidth_; }
  int beltHeight() const { return beltHeight_; }

 protected:
  int beltWidth_ = 180;
  int beltHeight_ = 3240;
  // 8 threads, started by the first CPU update; only the CPU updater queues
  // on it. Every job has ended when an update returns.
  ThreadPool workerPool_;
};

// The state both updaters hold, over their matrix type M (cv::Mat for the
// CPU updater, rir::CUMat for the CUDA one), and the steps that do not
// depend on it: storing the geometry and the flows (shared, not copied) and
// checking the lens maps of an update.
template <class M>
class AsyncMapUpdaterOf : public AsyncMapUpdaterBase {
 public:
  int setMaps(cv::InputArray leftSphere2Line, cv::InputArray rightSphere2Line,
              cv::InputArray line2Sphere, cv::InputArray leftAlpha, cv::InputArray rightAlpha,
              int beltWidth, int beltHeight) override;
  int init(SeamlessBlenderBase& blender) override;
  using AsyncMapUpdaterBase::init;
  int setFlows(cv::InputArray first, cv::InputArray second) override;

  // The fisheye-to-line maps of the last update.
  const M& leftBeltMap() const { return leftBeltMap_; }
  const M& rightBeltMap() const { return rightBeltMap_; }

 protected:
  // The two lens maps of an update over the caller's buffers, after the
  // checks updateMaps documents; false after a log line.
  bool takeLensMaps(cv::InputOutputArray leftLensMap, cv::InputOutputArray rightLensMap, M& left,
                    M& right) const;

  M leftBeltMap_, rightBeltMap_;
  M leftSphere2LineMap_, rightSphere2LineMap_;
  M line2SphereMap_;
  M leftAlpha_, rightAlpha_;
  M firstFlow_, secondFlow_;
};

class AsyncMapUpdaterCpu : public AsyncMapUpdaterOf<cv::Mat> {
 public:
  AsyncMapUpdaterCpu();
  ~AsyncMapUpdaterCpu() override;
  int updateMaps(cv::InputOutputArray leftLensMap, cv::InputOutputArray rightLensMap) override;
};

// The handle the caller holds: kind 0 makes the CPU updater, kind 2 the CUDA
// updater (where this build has CUDA). For any other kind there is no updater
// and every operation logs and returns −1.
class AsyncMapUpdater {
 public:
  explicit AsyncMapUpdater(int kind);
  ~AsyncMapUpdater();

  int kind() const { return kind_; }
  const std::shared_ptr<AsyncMapUpdaterBase>& updater() const { return updater_; }

  int init(SeamlessBlender& facade);
  int init(SeamlessBlenderBase& blender);
  int setMaps(cv::InputArray leftSphere2Line, cv::InputArray rightSphere2Line,
              cv::InputArray line2Sphere, cv::InputArray leftAlpha, cv::InputArray rightAlpha,
              int beltWidth, int beltHeight);
  int setFlows(cv::InputArray first, cv::InputArray second);
  int updateMaps(cv::InputOutputArray leftLensMap, cv::InputOutputArray rightLensMap);

 private:
  bool ready(const char* operation) const;

  int kind_;
  std::shared_ptr<AsyncMapUpdaterBase> updater_;
};

}  // namespace cor
