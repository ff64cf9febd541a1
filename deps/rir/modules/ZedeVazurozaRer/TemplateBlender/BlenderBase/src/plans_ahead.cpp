// The template blender's rotated plans built ahead: while one frame blends,
// the plans of the next frame's rotation are built beside it.
#include <algorithm>
#include <cstring>

#include "TemplateBlender/TemplateBlenderImpl.h"
#include "llog/llog.h"

namespace cor {

namespace {

bool sameTurn(const cv::Mat& a, const cv::Mat& b) {
  return !a.empty() && !b.empty() && a.isContinuous() && b.isContinuous() &&
         std::memcmp(a.ptr<float>(0), b.ptr<float>(0), 9 * sizeof(float)) == 0;
}

}  // namespace

void TemplateBlenderImpl::setNextRotationMatrix(cv::InputArray rotation) {
  cv::Mat r = rotation.getMat();
  if (r.empty()) {
    nextRotation.release();
    return;
  }
  if (r.rows != 3 || r.cols != 3 || r.type() != CV_32F) {
    LLOG(INFO) << "cor::TemplateBlenderImpl::setNextRotationMatrix" << "wrong input!";
    return;
  }
  // Copied into the one matrix kept for it (the caller's may change).
  r.copyTo(nextRotation);
}

void TemplateBlenderImpl::finishPlansAhead() {
  // (Nothing ahead: nothing is touched, so the seam step may ask while a
  // blend runs on the plans.)
  if (nextBuilds.empty() && nextPlans.empty()) return;
  for (std::future<void>& f : nextBuilds) f.wait();
  nextBuilds.clear();
  takenAhead.clear();
  for (NextPlan& next : nextPlans) {
    if (!next.plan || !next.plan->ready()) continue;
    takenAhead.push_back(next.plan.get());
    blendPlans.insert(blendPlans.begin(), std::move(next.plan));
  }
  nextPlans.clear();
}

void TemplateBlenderImpl::buildAhead(const BlendPlanInputs& in, int bandCount) {
  if (!in.rotated() || nextRotation.empty() || sameTurn(nextRotation, in.rotation)) return;
  // One plan a layout: the chroma pair's call adds its own.
  for (const NextPlan& next : nextPlans)
    if (BlendPlan::sameLayout(next.in, in) && sameTurn(next.rotation, nextRotation)) return;
  NextPlan next;
  // The plan of this layout that this frame does not blend with (the last
  // frame's) is built again; a new one only until there is such a plan.
  for (auto p = blendPlans.begin() + (blendPlans.empty() ? 0 : 1); p != blendPlans.end(); ++p) {
    if ((*p)->arithmetic() == planArithmetic && (*p)->fitsAnyRotation(in)) {
      next.plan = std::move(*p);
      blendPlans.erase(p);
      break;
    }
  }
  if (!next.plan) next.plan = std::make_unique<BlendPlan>(planArithmetic);
  next.rotation = nextRotation.clone();
  next.in = in;
  next.in.rotation = next.rotation;
  if (!nextDriver) nextDriver = std::make_unique<ThreadPool>(1, "plans ahead");
  if (!nextPool) nextPool = std::make_unique<ThreadPool>(static_cast<uint32_t>(blendBandCount()), "plan ahead strips");
  BlendPlan* plan = next.plan.get();
  // The grid of a plan twice its size built ahead for the same turn (on
  // the one driver thread, so before it; its inputs as started).
  plan->takeGridOf(nullptr);
  for (const NextPlan& larger : nextPlans)
    if (BlendPlan::halfOf(larger.in, next.in) && sameTurn(larger.rotation, next.rotation))
      plan->takeGridOf(larger.plan.get());
  ThreadPool* pool = nextPool.get();
  const BlendPlanInputs job = next.in;
  nextPlans.push_back(std::move(next));
  try {
    nextBuilds.push_back(nextDriver->enqueue([plan, pool, job, bandCount] { plan->build(job, *pool, bandCount); }));
  } catch (const std::exception&) {
    // No thread to build on: the frame builds its plan when it comes.
    nextPlans.pop_back();
  }
}

}  // namespace cor
