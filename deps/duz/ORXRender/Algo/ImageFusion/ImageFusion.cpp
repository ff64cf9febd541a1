/*
 * Computes a pair of colour-scale maps that match the left and right lens pictures of a frame.
 * Each frame is dewarped twice through the UV map, turned into BGR images and given to the ratio
 * module, whose two maps are repacked as four-float records. The UV map's size sets the size of
 * the panoramas and the maps, and a change of it rebuilds dewarpers and module. The public class
 * forwards to an implementation object that holds this state; the application context has to be
 * set before the first frame. On failure the caller's maps stay as they were.
 */
#include "Algo/ImageFusion/ImageFusion.h"

#include <chrono>
#include <cstring>
#include <utility>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Algo/ImageFusion/ImageFusionImpl.h"
#include "Core/AppContext.h"
#include "Media/FrameTextureData.h"
#include "Util/FisheyeGpuDewarp/FisheyeGpuDewarp.h"
#include "Util/TextureUtils.h"
#include "llog/llog.h"
#include "rir/image_fusion2.h"

namespace orxrender {

namespace {

constexpr int kFormatFloat4 = 17;
constexpr int kRoleLeftFusionMap = 3;
constexpr int kRoleRightFusionMap = 4;
// The dewarpers' render size.
constexpr int kRenderWidth = 1000;
constexpr int kRenderHeight = 500;

// Sixteen bytes per texel are four 32-bit floats, so a 1000 x 500 map takes 8,000,000 bytes. The
// buffer is filled first and then moved into a read-only reference, so the pixels are not written
// after that.
std::shared_ptr<ImageCPUData> floatMapRecord(const cv::Mat& map, int role) {
  knife::WritableBufferRef bytes(int32_t(size_t(map.rows) * size_t(map.cols) * 16));
  FloatMapFromFusionMap(map, reinterpret_cast<float*>(bytes.MutableData()));
  return std::make_shared<ImageCPUData>(knife::ReadOnlyBufferRef(std::move(bytes)), map.cols, map.rows, kFormatFloat4,
                                        role);
}

// The identity maps are never written: one pair serves every result.
std::shared_ptr<ImageCPUData> makeIdentityMap(int role) {
  const float texel[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  return std::make_shared<ImageCPUData>(
      knife::ReadOnlyBufferRef(reinterpret_cast<const uint8_t*>(texel), int32_t(sizeof(texel))), 1, 1, kFormatFloat4,
      role);
}

// The two records are made on the first call and live until the program ends. A role other than
// the left one gets the right record.
const std::shared_ptr<ImageCPUData>& identityMap(int role) {
  static const std::shared_ptr<ImageCPUData> left = makeIdentityMap(kRoleLeftFusionMap);
  static const std::shared_ptr<ImageCPUData> right = makeIdentityMap(kRoleRightFusionMap);
  return role == kRoleLeftFusionMap ? left : right;
}

// Whole milliseconds, rounded down: 1,999,999 ns gives 1.
int64_t millisecondsSince(std::chrono::steady_clock::time_point t0) {
  return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count() /
                 1000000);
}

const char* matTypeName(int type) {
  switch (type) {
    case CV_32FC3: return "CV_32FC3";
    case CV_32FC1: return "CV_32FC1";
    case CV_32FC4: return "CV_32FC4";
    case CV_8UC3: return "CV_8UC3";
    default: return "another type";
  }
}

}  // namespace

void ImageFusionResult::SetIdentity() {
  leftMap = identityMap(kRoleLeftFusionMap);
  rightMap = identityMap(kRoleRightFusionMap);
}

ImageFusionResult ImageFusionResult::Identity() {
  ImageFusionResult r;
  r.SetIdentity();
  return r;
}

void FloatMapFromFusionMap(const cv::Mat& map, float* destination) {
  CHECK_EQ(map.type(), CV_32FC3);
  const size_t count = size_t(map.rows) * size_t(map.cols);
  const float* source = map.ptr<float>(0);
  for (size_t i = 0; i < count; i++) {
    destination[4 * i + 0] = source[3 * i + 2];
    destination[4 * i + 1] = source[3 * i + 1];
    destination[4 * i + 2] = source[3 * i + 0];
    destination[4 * i + 3] = 0.0f;
  }
}

// Zero selects the CPU and any other request selects auto; the value itself is not passed on to
// the module.
ImageFusionImpl::ImageFusionImpl(int32_t computeTypeRequest) : computeTypeRequest_(computeTypeRequest) {
  if (computeTypeRequest != 0) {
    computeType_ = rir::kComputeAuto;
    LLOG(INFO) << "compute type set to auto";
  } else {
    computeType_ = rir::kComputeCpu;
    LLOG(INFO) << "compute type set to CPU";
  }
}

ImageFusionImpl::~ImageFusionImpl() {
  releaseDewarpers();
  module_.reset();
}

void ImageFusionImpl::releaseDewarpers() {
  // Both pointers are null until the first SureInit, and again after a release, so this may run at
  // any time.
  if (leftDewarper_) leftDewarper_->Release();
  if (rightDewarper_) rightDewarper_->Release();
  rightDewarper_.reset();
  leftDewarper_.reset();
}

void ImageFusionImpl::SureInit(int32_t width, int32_t height, bool twoTextures) {
  // The module is the sign that a set-up exists: it is made last, after both dewarpers, and is
  // kept as long as the UV map's size stays the same.
  if (module_ && width == width_ && height == height_) return;
  if (module_) {
    LLOG(INFO) << "image fusion: the UV map is now " << width << "x" << height << " (was " << width_ << "x" << height_
               << "); dewarpers and module made again";
  }
  releaseDewarpers();
  module_.reset();
  leftDewarper_ = std::make_unique<FisheyeGpuDewarp>(width, height, kRenderWidth, kRenderHeight, width, height);
  rightDewarper_ = std::make_unique<FisheyeGpuDewarp>(width, height, kRenderWidth, kRenderHeight, width, height);
  leftDewarper_->Init(appContext_, twoTextures ? 1 : 0);
  rightDewarper_->Init(appContext_, twoTextures ? 1 : 0);
  std::ostringstream line;
  line << "image fusion compute type: ";
  rir::PrintComputeType(line, computeType_) << ", algo: mgp";
  LLOG(INFO) << line.str();
  // A factory, when set, replaces the real module but gets the same compute type and algorithm,
  // and its product is initialised in the same way below.
  module_ = moduleFactory_ ? moduleFactory_(computeType_, rir::MGP)
                           : std::make_unique<rir::ImageFusion2>(computeType_, rir::MGP);
  module_->Init(width, height);
  width_ = width;
  height_ = height;
  // Counts the set-ups: the first frame makes it one higher, and so does each later change of
  // size.
  generations_++;
}

bool ImageFusionImpl::Process(const std::shared_ptr<FrameTextureData>& frame,
                              const std::shared_ptr<ImageCPUData>& uvMap, ImageFusionResult& result) {
  CHECK(appContext_ != nullptr) << "appContext_";
  if (!frame || !uvMap || uvMap->Width() <= 0 || uvMap->Height() <= 0) {
    LLOG(ERROR) << "image fusion: no frame or UV look-up map; the fusion maps stay";
    return false;
  }
  const int32_t width = uvMap->Width(), height = uvMap->Height();
  // Must come before the dewarping, since it creates the dewarpers on the first frame and replaces
  // them when the size changes.
  SureInit(width, height, frame->GetTextureDataCount() == 2);
  const std::shared_ptr<ImageCPUData> leftPano = leftDewarper_->Dewarp(frame, uvMap, 1);
  const std::shared_ptr<ImageCPUData> rightPano = rightDewarper_->Dewarp(frame, uvMap, 0);

  // The clock starts after both dewarps, so the traced times leave them out.
  const auto t0 = std::chrono::steady_clock::now();
  if (performanceTrace_) LLOG(INFO) << "[fusion] performance trace ==>";
  // These images only wrap the panoramas' bytes without copying. The conversions below change the
  // channel count from 4 to 3, so OpenCV allocates new memory and the panoramas are not
  // overwritten.
  cv::Mat left(height, width, CV_8UC4, const_cast<uint8_t*>(leftPano->Data().Data()));
  cv::Mat right(height, width, CV_8UC4, const_cast<uint8_t*>(rightPano->Data().Data()));
  cv::cvtColor(left, left, cv::COLOR_RGBA2BGR);
  cv::cvtColor(right, right, cv::COLOR_RGBA2BGR);
  if (performanceTrace_) {
    LLOG(INFO) << "[fusion]    until preapre left right pano bgr image: " << millisecondsSince(t0);
  }
  cv::Mat leftRatio, rightRatio;
  const rir::Status status = module_->GetRatioMap(left, right, leftRatio, rightRatio);
  if (performanceTrace_) LLOG(INFO) << "[fusion]    until getRatioMap: " << millisecondsSince(t0);
  // Written before the status is checked, so the inputs of a failed call can be looked at too. The
  // directory is joined to the file name as it is and has to end with its separator.
  if (!debugDirectory_.empty() && debugLevel_ > 10) {
    cv::imwrite(debugDirectory_ + "fusion_ipnut_left.png", left);
    cv::imwrite(debugDirectory_ + "fusion_ipnut_right.png", right);
  }
  if (!status.ok()) {
    LLOG(ERROR) << "image fusion: the ratio maps failed (" << status << "); the fusion maps stay";
    return false;
  }
  const cv::Size size(width, height);
  // Both maps are checked before either is stored, so the result never pairs a new map with an old
  // one.
  for (const cv::Mat* m : {&leftRatio, &rightRatio}) {
    if (m->type() != CV_32FC3 || m->size() != size || !m->isContinuous()) {
      LLOG(ERROR) << "image fusion: a ratio map (" << m->cols << "x" << m->rows << ", " << matTypeName(m->type())
                  << ") is not CV_32FC3 of the UV map's size " << width << "x" << height
                  << "; the fusion maps stay";
      return false;
    }
  }
  // Each success makes new records, so whoever still holds the previous maps keeps them unchanged.
  result.leftMap = floatMapRecord(leftRatio, kRoleLeftFusionMap);
  result.rightMap = floatMapRecord(rightRatio, kRoleRightFusionMap);
  if (performanceTrace_) LLOG(INFO) << "[fusion] performance trace ==<< total: " << millisecondsSince(t0);
  return true;
}

// The implementation is owned through a raw pointer and deleted in the destructor.
ImageFusion::ImageFusion(int computeTypeRequest) : impl_(new ImageFusionImpl(computeTypeRequest)) {
  LLOG(INFO) << "image fusion created: " << static_cast<const void*>(this);
}

ImageFusion::~ImageFusion() {
  delete impl_;
  LLOG(INFO) << "image fusion destructed: " << static_cast<const void*>(this);
}

void ImageFusion::SetAppContext(Oryol::AppContext* context) {
  impl_->appContext_ = context;
  impl_->gfx_ = context != nullptr ? context->gfx() : nullptr;
}

void ImageFusion::SetDebugOptions(int level, const std::string& directory) {
  impl_->debugLevel_ = level;
  impl_->debugDirectory_ = directory;
  // Level 10 turns on the trace alone; from 11 on the input images are written as well, if a
  // directory is set.
  if (level > 9) impl_->performanceTrace_ = true;
}

bool ImageFusion::Process(const std::shared_ptr<FrameTextureData>& frame, const std::shared_ptr<ImageCPUData>& uvMap,
                          ImageFusionResult& result) {
  return impl_->Process(frame, uvMap, result);
}

// Takes effect when SureInit next makes a module; one that already exists stays in use.
void ImageFusion::SetModuleFactory(ModuleFactory factory) { impl_->moduleFactory_ = std::move(factory); }

}  // namespace orxrender
