/*
 * Computes the UV map and the alpha map used to stitch two fisheye lens images, frame by frame. A
 * Stitch call collects the frame's samples, feeds them to the blender, with a stabilised Steadix
 * map when that is on, and packs the two resulting lens maps into one record. In synchronous mode
 * this happens on the calling thread. In asynchronous mode a queue worker runs the blender and
 * publishes its latest result, which the caller takes and, with Steadix on, applies to the map of
 * the current frame. The mode must be set before the first Stitch, which creates the worker.
 */
#include "Algo/DynamicStitcher.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "Algo/CvUtil.h"
#include "Algo/StitchDevice.h"
#include "Media/FrameTextureData.h"
#include "SeamlessBlender/AsyncMapUpdater.h"
#include "SeamlessBlender/SeamlessBlender.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Util/TextureUtils.h"
#include "av_toolbox/frame_copy.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "jobweaver/DispatchQueue.h"
#include "llog/llog.h"
#include "maps/map_row_transform.h"
#include "rir/cud/cud_device.h"
#include "rir/gpu_availability.h"
#include "steadix/fisheye_model.h"
#include "steadix/quaternion.h"
#include "steadix/steadixBase.h"
#include "steadix/steadixPro.h"

namespace orxrender {

namespace {

// Format and role numbers written into the image records: 16 marks the one-float alpha and
// colour-adjustment maps, 17 the four-float UV map.
constexpr int kFormatFloat1 = 16;
constexpr int kFormatFloat4 = 17;
constexpr int kRoleColorAdjust = 0;
constexpr int kRoleUV = 1;
constexpr int kRoleAlpha = 2;
// Largest step in source time, forwards or backwards, that still counts as the same run of frames.
constexpr double kMaxContinuousJumpMs = 2000.0;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* formatName(int format) {
  const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
  // FFmpeg gives null for a format it does not know, and a null string must not reach the log
  // stream.
  return name ? name : "none";
}

// A matrix's rows as one image record (continuous copy).
std::shared_ptr<ImageCPUData> recordOf(const cv::Mat& m, int format, int role) {
  const size_t rowBytes = m.cols * m.elemSize();
  knife::WritableBufferRef bytes(static_cast<int32_t>(rowBytes * m.rows));
  // Copied row by row because the matrix may be a view with padding between its rows, while the
  // record is packed.
  for (int r = 0; r < m.rows; r++) std::memcpy(bytes.MutableData() + rowBytes * r, m.ptr(r), rowBytes);
  return std::make_shared<ImageCPUData>(knife::ReadOnlyBufferRef(std::move(bytes)), m.cols, m.rows, format, role);
}

}  // namespace

std::shared_ptr<ImageCPUData> StitchAlphaMapFrom(const cv::Mat& alphaMap) {
  // The record is labelled as one float a pixel, so a matrix of another type would be misread by
  // whoever uses the label.
  CHECK(alphaMap.type() == CV_32FC1);
  return recordOf(alphaMap, kFormatFloat1, kRoleAlpha);
}

// Holds the state behind DynamicStitcher. In asynchronous mode the blender, its formats, its CUDA
// context and lastSourceTime_ are used on the worker, while Steadix, the stabiliser and the frame
// cache stay with the thread that calls Stitch. The two sides exchange work through pending_ and
// result_, each under its own mutex. New code that touches the blender must run on the worker in
// that mode, as GetColorAdjustMap does.
class StitcherImpl {
 public:
  // The work for one frame. An empty steadixMap asks the worker for finished maps, a filled one
  // for flows that the caller applies later.
  struct StitchInput {
    std::vector<std::shared_ptr<cor::MediaSample>> samples;
    double sourceTime = 0.0;
    cv::Mat steadixMap;
  };
  // Holds either finished maps, or flows with the updater that applies them; Stitch tells them
  // apart by whether leftMap is empty. The alpha map comes with both.
  struct AsyncResult {
    std::shared_ptr<cor::AsyncMapUpdater> mapUpdater;
    bool useCuda = false;
    cv::Mat leftFlow, rightFlow;
    std::shared_ptr<stitch_device::DeviceFlows> deviceFlows;
    cv::Mat alpha;
    cv::Mat leftMap, rightMap;
    bool valid = false;
  };

  StitcherImpl(const std::string& lensOffset, int mapWidth, int mapHeight, double blendAngle, int hwaccelFlags)
      : hwaccelFlags_(hwaccelFlags),
        lensOffset_(lensOffset),
        mapWidth_(mapWidth),
        mapHeight_(mapHeight),
        blendAngle_(blendAngle) {}

  ~StitcherImpl() {
    // The worker goes first: it stops and joins before anything it uses.
    if (queue_) queue_->Stop();
    queue_.reset();
  }

  bool Stitch(const FrameTextureData& frameTextures, double sourceTime, StitchInfo& out);
  std::shared_ptr<ImageCPUData> GetColorAdjustMap(int width, int height);
  void SetStabilizer(const std::shared_ptr<Stabilizer>& stabilizer);
  void SetDynamicStitchAccuracyLevel(int level) {
    CHECK(0 == level || 1 == level);
    // Just stored here; the blender reads it when it is built, so a later change waits for the
    // next rebuild.
    accuracyLevel_ = level;
  }

  // Settings (the render thread, before the first Stitch).
  int dynamicStitchType_ = 2;
  // Steadix also needs a stabiliser that SetStabilizer accepted; this flag alone does not start
  // it.
  bool dynamicVertex_ = false;
  bool droneFlag_ = false;
  bool shiftedBelt_ = false;
  bool async_ = false;
  int asyncInterval_ = 0;
  bool waitFirstResult_ = true;
  int debugLevel_ = 0;
  std::string debugText_;
  bool performanceTrace_ = false;

  bool hasWorker() const { return queue_ != nullptr; }
  int blenderType() const { return blenderType_; }
  bool steadixOn() const { return steadix_ != nullptr; }
  int steadixPlatform() const { return steadixPlatform_; }

 private:
  void initCommon();
  bool sureInitBlender(const StitchInput& input);
  void sureInitSteadix();
  bool steadixAndBlenderToMap(const StitchInput& input, bool onWorker, cv::Mat& left, cv::Mat& right,
                              cv::Mat& alpha);
  bool blenderToFlow(const StitchInput& input, cv::Mat& leftFlow, cv::Mat& rightFlow,
                     std::shared_ptr<stitch_device::DeviceFlows>& deviceFlows, cv::Mat& alpha);
  void calSteadixMap(double sourceTime, cv::Mat& map, int64_t start);
  void setSteadixMapToBlender(const cv::Mat& map, int64_t start);
  bool setFrameToBlender(const StitchInput& input, bool twoSamples, int64_t start);
  void getMapFromBlender(bool twoSamples, cv::Mat* left, cv::Mat* right, cv::Mat* alpha, int64_t start);
  bool steadixApplyToMapUpdaterAndGetMap(const AsyncResult& result, bool twoSamples, cv::Mat& left, cv::Mat& right);
  void dispatchAsync(const std::shared_ptr<StitchInput>& input);
  void runAsyncTask();
  std::shared_ptr<AsyncResult> waitLatestResult();
  std::shared_ptr<ImageCPUData> computeColorAdjustMap(int width, int height);
  void trace(const char* text, int64_t start) const {
    // Gives whole milliseconds since start, rounded down, so the lines of one frame are running
    // totals and not the cost of single steps.
    if (performanceTrace_) LLOG(INFO) << text << (nowNs() - start) / 1000000;
  }

  bool commonDone_ = false;
  // Bit value 1 permits CUDA and 2 permits OpenCL; initCommon still tests whether the devices are
  // there.
  int hwaccelFlags_;
  bool useCuda_ = false;
  bool useOpenCL_ = false;
  const std::string lensOffset_;
  const int mapWidth_, mapHeight_;
  const double blendAngle_;
  // The format pair the blender was last built for. A frame with a different pair leads to a
  // rebuild.
  int lastFrameFormat_ = -1;
  int lastSoftwareFormat_ = -1;
  // Written by the computing thread, read by the owner's diagnostics.
  std::atomic<int> blenderType_{4};
  std::unique_ptr<cor::SeamlessBlender> blender_;
  // False when the blender for the last formats did not set up: frames of
  // those formats are refused without building it again.
  bool blenderReady_ = false;
  // Shared, because published results keep using the updater that belongs to their flows after a
  // rebuild has replaced this one.
  std::shared_ptr<cor::AsyncMapUpdater> mapUpdater_;
  int accuracyLevel_ = 0;
  std::shared_ptr<ImageCPUData> colorAdjustMap_;
  void* cudaContext_ = nullptr;
  int steadixPlatform_ = 1;
  std::shared_ptr<steadix::SteadixRenderProImpl> steadix_;
  bool steadixOffsetRefused_ = false;
  std::shared_ptr<SequenceStabilizer> stabilizer_;
  // The device copy of the Steadix map the CUDA blender holds.
  std::shared_ptr<void> deviceSteadixMap_;
  // Both lens maps in one matrix, the first lens above the second: with a map height of 512, rows
  // 0 to 511 and 512 to 1023.
  cv::Mat steadixMap_;
  steadix::Quatf baseRotation_{0, 0, 0, 1};
  double lastSourceTime_ = -1.0;
  int64_t frameCounter_ = 0;
  std::shared_ptr<knife::DispatchQueue> queue_;
  std::mutex pendingMutex_;
  std::condition_variable pendingCv_;
  // A single slot: a newer input replaces one that the worker has not yet taken.
  std::shared_ptr<StitchInput> pending_;
  bool hasPending_ = false;
  std::mutex resultMutex_;
  std::condition_variable resultCv_;
  std::shared_ptr<AsyncResult> result_;
  // Never cleared once set, so waiting for a result can block only before the first one.
  bool hasResult_ = false;
  int32_t cachedClip_ = -1, cachedSerial_ = 0;
  double cachedTime_ = -1.0;
  bool hasCache_ = false;
  StitchInfo cached_;
};

// Runs its body once, on the first Stitch. The devices are tested and the worker is created just
// here, so the mode and the flags have to be settled before.
void StitcherImpl::initCommon() {
  if (commonDone_) return;
  commonDone_ = true;
  // Type 3 feeds no frames to the blender, and it is switched to synchronous mode before the queue
  // would be created.
  if (dynamicStitchType_ == 3 && async_) {
    async_ = false;
    LLOG(INFO) << "use sync stitch for template stitch type";
  } else {
    LLOG(INFO) << "use " << (async_ ? "async" : "sync") << " stitch mode";
  }
  // The permission bit comes first, so no device is probed unless it is allowed. CUDA has to be
  // found by both OpenCV and the rir library.
  useCuda_ = (hwaccelFlags_ & 1) && CheckCudaAvailable() && rir::cud::CudDevice::DeviceCount() > 0;
  useOpenCL_ = (hwaccelFlags_ & 2) && rir::isOpencl2Avaliable();
  if (async_) queue_ = std::make_shared<knife::DispatchQueue>(2147483647, "DynamicStitcher");
}

// Makes sure that a blender fitting the first sample's format exists. It keeps the present one
// while the formats stay the same and otherwise builds a new one; false means that this frame gets
// no maps.
bool StitcherImpl::sureInitBlender(const StitchInput& input) {
  if (input.samples.empty() || !input.samples[0] || !input.samples[0]->GetFrame()) {
    LLOG(VERBOSE) << "empty frame list";
    return false;
  }
  const AVFrame* frame = input.samples[0]->GetFrame().get();
  AVPixelFormat software = AV_PIX_FMT_NONE;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  if (blender_) {
    // Type 3 reads no pixels, so a change of frame format does not matter to its blender.
    if (dynamicStitchType_ == 3) return blenderReady_;
    if (!cor::GetFrameSoftwareFormat(frame, &software, &range)) {
      LLOG(VERBOSE) << "hwframe format not support: " << formatName(frame->format);
      return false;
    }
    // Both formats count: CUDA frames share one frame format whether they hold NV12 or another
    // layout, and the blender's input path depends on the layout too.
    if (frame->format == lastFrameFormat_ && software == lastSoftwareFormat_) return blenderReady_;
    LLOG(INFO) << "re-init blender";
    blender_.reset();
    // The context belonged to the old frames. It is read again below when the new frame is a CUDA
    // frame.
    cudaContext_ = nullptr;
  }
  const int width = frame->width, height = frame->height;
  if (frame->format == AV_PIX_FMT_CUDA) cudaContext_ = CudaContextOfFrame(frame);
  bool bgr = false;
  if (dynamicStitchType_ == 3) {
    software = AVPixelFormat(0);
  } else {
    if (!cor::GetFrameSoftwareFormat(frame, &software, &range)) {
      LLOG(VERBOSE) << "hwframe format not support: " << formatName(frame->format);
      return false;
    }
    if (software == AV_PIX_FMT_RGBA || software == AV_PIX_FMT_RGB24) {
      bgr = true;
    } else if (software != AV_PIX_FMT_YUV420P && software != AV_PIX_FMT_YUVJ420P && software != AV_PIX_FMT_NV12) {
      LLOG(VERBOSE) << "hwframe have software format not support: " << formatName(software);
      return false;
    }
  }
  lastSoftwareFormat_ = software;
  lastFrameFormat_ = frame->format;
  LLOG(INFO) << "lens offset: " << lensOffset_;
  // The order of these tests decides. Packed RGB takes type 0 even when the frame is in CUDA
  // memory, and type 5 needs both a CUDA frame and a usable device. An NV12 frame in main memory
  // therefore gets 17 with OpenCL and 4 without, and so does a CUDA frame when CUDA is off.
  if (dynamicStitchType_ == 3) {
    blenderType_ = 4;
  } else if (bgr) {
    blenderType_ = 0;
  } else if (useCuda_ && frame->format == AV_PIX_FMT_CUDA) {
    blenderType_ = 5;
  } else if (!useOpenCL_) {
    blenderType_ = 4;
  } else {
    blenderType_ = 17;
  }
  LLOG(INFO) << "blender type: " << blenderType_;
  blender_ = std::make_unique<cor::SeamlessBlender>(blenderType_, 0);
  cor::SeamlessBlender& b = *blender_;
  if (input.samples.size() >= 2) b.setSplitInput(1);
  b.setSeamMode(4);
  b.setBeltScaleLevel(0);
  // Turns radians into degrees and divides by 16: a blend angle of 16 degrees, about 0.279 rad,
  // gives a scale of 1.
  b.setBlendWidthScale(static_cast<float>(blendAngle_ * 57.29577951308232 * 0.0625));
  b.setPanoramaSize(mapWidth_, mapHeight_);
  b.setLensImageSize(width, height);
  if (shiftedBelt_) {
    b.setShiftedBeltRange(true);
    b.setSmallestBlendAngle(0.0f);
  } else {
    b.setSmallestBlendAngle(1.0f);
  }
  b.setBeltImgAccuracyLevel(accuracyLevel_);
  b.setDroneFlag(droneFlag_ ? 1 : 0);
  const int initResult = b.init(lensOffset_);
  const int dynamicResult = b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  // A blender that did not set up would stitch nothing sensible: this
  // format is refused (one line) until the frames change.
  blenderReady_ = initResult == 0 && dynamicResult == 0 && b.hasBackEnd() && b.backEnd()->dynamicStitcherReady();
  // blender_ stays set after a failure. The next frame of the same formats then takes the early
  // return with blenderReady_ false, so neither the build nor this line is repeated.
  if (!blenderReady_) {
    LLOG(ERROR) << "blender type " << blenderType_ << " for " << formatName(lastFrameFormat_) << " frames ("
                << formatName(software) << ") is not ready (init " << initResult << ", dynamic stitcher "
                << dynamicResult << "): no maps for these frames";
    return false;
  }
  if (async_) {
    // Made anew with the blender it is initialised from, so flows and updater of one result belong
    // together.
    mapUpdater_ = std::make_shared<cor::AsyncMapUpdater>(blenderType_ == 5 ? 2 : 0);
    mapUpdater_->init(b);
  }
  return true;
}

// Keeps a stabiliser only if it is a SequenceStabilizer with the gyro library behind it, since
// Steadix uses both. Without one, Steadix is switched off on the next Stitch that reaches
// sureInitSteadix.
void StitcherImpl::SetStabilizer(const std::shared_ptr<Stabilizer>& stabilizer) {
  if (!stabilizer) {
    stabilizer_.reset();
    return;
  }
  stabilizer_ = std::dynamic_pointer_cast<SequenceStabilizer>(stabilizer);
  if (!stabilizer_) LLOG(VERBOSE) << "Not sequence stabilizer, steadix will disable";
  // Steadix samples the gyro library's stabiliser itself.
  if (stabilizer_ && !stabilizer_->GetGyroStabilizer()) {
    LLOG(VERBOSE) << "the stabiliser is not the gyro library's, steadix will disable";
    stabilizer_.reset();
  }
}

// Brings Steadix in line with the settings and is called again for new frames. It drops Steadix
// when the flag or the stabiliser is missing, leaves a running one alone, and otherwise tries to
// create it.
void StitcherImpl::sureInitSteadix() {
  if (!dynamicVertex_ || !stabilizer_) {
    if (steadix_) {
      steadix_.reset();
      LLOG(INFO) << "steadix turn to OFF";
    }
    return;
  }
  // The lens offset is constant for this object, so an offset refused once would be refused again.
  if (steadix_ || steadixOffsetRefused_) return;
  // The offset comes from the file: one that does not describe two lenses
  // leaves Steadix off (said once) instead of stopping the program.
  std::vector<std::shared_ptr<steadix::FisheyeModel>> models;
  if (!lensOffset_.empty()) steadix::ParseFisheyeModels(lensOffset_, models);
  if (models.size() != 2) {
    steadixOffsetRefused_ = true;
    LLOG(ERROR) << "steadix stays off: the lens offset \"" << lensOffset_ << "\" does not describe two lenses";
    return;
  }
  LLOG(INFO) << "steadix ON";
  baseRotation_ = {0, 0, 0, -1};
  steadixPlatform_ = useOpenCL_ ? 3 : 1;
  LLOG(INFO) << "steadix platform type: " << steadixPlatform_;
  steadix_ = steadix::CreateRenderPro(static_cast<int>(models.size()), steadixPlatform_);
  // No refusal is recorded here, so the next frame tries again.
  if (!steadix_) return;
  models[1]->halfTurn = 1;
  const float axes[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  steadix_->InitLenses(models, axes, 256, 0.95f);
  steadix_->SetSharedResource(stabilizer_->GetGyroStabilizer());
  // One matrix for both lenses: a map 1024 wide and 512 high gives 1024 rows of 1024 two-float
  // pixels.
  steadixMap_.create(static_cast<int>(models.size()) * mapHeight_, mapWidth_, CV_32FC2);
}

// Fills map with the sampling positions of both lenses for the orientation at sourceTime. It needs
// stabilizer_, which sureInitSteadix has checked whenever steadix_ is set.
void StitcherImpl::calSteadixMap(double sourceTime, cv::Mat& map, int64_t start) {
  if (!steadix_) return;
  // The gyro library's stabiliser keeps the record's own clock: the frame's
  // time on it includes the first frame's stamp, which the sequence
  // stabiliser's frame-time queries add themselves.
  const double t = stabilizer_->GetAbsoluteGyroTimestamp(sourceTime) / 1000.0;
  // Steadix takes its times in seconds, while the stabiliser gives milliseconds: a sweep of 16 ms
  // becomes 0.016.
  const double sweep = stabilizer_->GetSweepTimeMs() / 1000.0;
  const steadix::Quatf q = steadix::GetQuaternionAt(*stabilizer_->GetGyroStabilizer(), t);
  steadix::Quatf o = steadix::QuatMul(baseRotation_, q);
  // baseRotation_ is (0, 0, 0, -1) here, so the product is q with all four parts negated. Flipping
  // w back leaves (-x, -y, -z, w), the conjugate, which for a unit quaternion is the inverse
  // rotation.
  o.w = -o.w;
  for (int lens = 0; lens < 2; lens++) {
    // rowRange gives a view, so ComputeMaps writes straight into map and nothing has to be copied
    // back.
    cv::Mat rows = map.rowRange(lens * mapHeight_, (lens + 1) * mapHeight_);
    steadix_->ComputeMaps(rows, &o.x, &baseRotation_.x, lens, t, sweep, true);
  }
  trace("[stitch]    until get steadix map: ", start);
}

void StitcherImpl::setSteadixMapToBlender(const cv::Mat& map, int64_t start) {
  if (blenderType_ == 5) {
    stitch_device::SetSteadixMap(*blender_, map, deviceSteadixMap_);
  } else {
    blender_->setFisheye2SphereMapForSteadix(map);
  }
  trace("[stitch]    until set steadix map: ", start);
}

// Hands the frame's pixels to the blender in the way the stitch type asks for: type 1 treats an
// image on its own, type 2 continues from earlier frames, and type 3 takes no pixels. False means
// that a sample could not be read.
bool StitcherImpl::setFrameToBlender(const StitchInput& input, bool twoSamples, int64_t start) {
  int mode = dynamicStitchType_;
  // Type 1 accepts exactly one image, so a frame with two samples is handled as type 2.
  if (twoSamples && mode == 1) mode = 2;
  if (mode == 3) return true;
  std::vector<cv::Mat> bgrImages, lumaImages;
  std::vector<const AVFrame*> cudaFrames;
  for (const auto& sample : input.samples) {
    const AVFrame* frame = sample->GetFrame().get();
    AVPixelFormat software = AV_PIX_FMT_NONE;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    // Tested for each sample, because sureInitBlender looked at the first one only.
    if (!frame || !cor::GetFrameSoftwareFormat(frame, &software, &range)) {
      LLOG(VERBOSE) << "frame format not support: " << (frame ? formatName(frame->format) : "none");
      return false;
    }
    const int w = frame->width, h = frame->height;
    if (software == AV_PIX_FMT_RGBA || software == AV_PIX_FMT_RGB24) {
      const bool rgba = software == AV_PIX_FMT_RGBA;
      cv::Mat packed(h, w, rgba ? CV_8UC4 : CV_8UC3);
      cor::CopyVideoPlane(frame, packed.data, 0, w * (rgba ? 4 : 3));
      cv::Mat bgr;
      cv::cvtColor(packed, bgr, rgba ? cv::COLOR_RGBA2BGR : cv::COLOR_RGB2BGR);
      bgrImages.push_back(bgr);
      trace("[stitch]    until prepare bgr: ", start);
    } else if (mode == 2 && blenderType_ == 5) {
      // The device plane itself, without a copy.
      cudaFrames.push_back(frame);
    } else {
      // For YUV frames the blender gets luma alone; the chroma planes are not copied.
      cv::Mat luma(h, w, CV_8UC1);
      cor::CopyVideoPlane(frame, luma.data, 0, w);
      lumaImages.push_back(luma);
      trace("[stitch]    until copy y plane: ", start);
    }
  }
  const std::vector<cv::Mat>& inputs = bgrImages.empty() ? lumaImages : bgrImages;
  const bool bgr = !bgrImages.empty();
  if (mode == 1) {
    CHECK(inputs.size() == 1) << "image inputs should has one frame, currently: " << inputs.size();
    // Drops what earlier frames left behind, so the result depends on this image alone.
    blender_->resetDynamicStitcher();
    if (bgr) {
      blender_->setImage(inputs[0]);
    } else {
      blender_->setImage(std::vector<cv::Mat>{inputs[0]});
    }
    trace("[stitch]    until set image: ", start);
    return true;
  }
  // -1 means that no frame has been set yet. After a frame at 5000 ms, one at 7000 continues,
  // while 7001 or 2900 resets the stitcher. In asynchronous mode the gap is measured between
  // frames the worker took, so skipped frames widen it.
  if (lastSourceTime_ != -1.0 && std::abs(input.sourceTime - lastSourceTime_) > kMaxContinuousJumpMs) {
    LLOG(WARNING) << "frame not continious, reset stitcher, previous frame src time: " << lastSourceTime_
                  << "ms, current: " << input.sourceTime;
    blender_->resetDynamicStitcher();
  }
  lastSourceTime_ = input.sourceTime;
  if (blenderType_ == 5) {
    CHECK(cudaFrames.size() == 1 || cudaFrames.size() == 2) << "should have one or two cuda frames, currently: "
                                                           << cudaFrames.size();
    stitch_device::SetLumaFrames(*blender_, cudaFrames);
    trace("[stitch]    until set frame: ", start);
    return true;
  }
  // inputs is not empty here: a frame without samples was refused earlier, and the loop above
  // either adds an image for a sample or returns.
  if (inputs.size() < 2) {
    blender_->setFrame(inputs[0]);
  } else {
    blender_->setFrame(inputs[0], inputs[1]);
  }
  trace("[stitch]    until set frame: ", start);
  return true;
}

// Reads the maps the caller has asked for; a null pointer skips that map, which is how
// blenderToFlow gets the alpha alone.
void StitcherImpl::getMapFromBlender(bool twoSamples, cv::Mat* left, cv::Mat* right, cv::Mat* alpha,
                                     int64_t start) {
  if (blenderType_ == 5) {
    stitch_device::GetMaps(*blender_, left, right, alpha);
  } else {
    if (left) blender_->getLeftMap(*left, 0);
    if (right) blender_->getRightMap(*right, 0);
  }
  // For type 5, GetMaps was given the alpha pointer above. The other blenders return a list of
  // templates and the index of the one in use.
  if (alpha && blenderType_ != 5) {
    std::vector<cv::Mat> alphas;
    blender_->getLeftTemplateAlpha(alphas, 0);
    const int index = blender_->getAlphaIndex();
    CHECK(index >= 0 && index < int(alphas.size())) << "alpha index " << index << " of " << alphas.size();
    *alpha = alphas[index];
  }
  trace("[stitch]    until get map: ", start);
  // Two samples are addressed as one texture with the lens images side by side, so the first map
  // is squeezed into its left half and the second into its right half.
  if (twoSamples) {
    if (left) *left = ConvertTo2FisheyeMergedMap(*left, true);
    if (right) *right = ConvertTo2FisheyeMergedMap(*right, false);
  }
}

// The CUDA context of the blender's frames, current on this thread for one
// computation with the CUDA blender.
class CudaContextScope {
 public:
  // on_ is true only when the push reported success, which keeps pushes and pops in balance. The
  // scope must end on the thread that opened it.
  CudaContextScope(bool on, void* context) : on_(on && PushCudaContext(context)) {}
  ~CudaContextScope() {
    if (on_) PopCudaContext();
  }

 private:
  bool on_;
};

// Makes finished maps from one frame. Synchronous mode calls it directly, and the worker calls it
// for inputs that carry no Steadix map.
bool StitcherImpl::steadixAndBlenderToMap(const StitchInput& input, bool onWorker, cv::Mat& left, cv::Mat& right,
                                          cv::Mat& alpha) {
  if (!sureInitBlender(input)) return false;
  // Only the render thread switches Steadix: the worker gets inputs without
  // a Steadix map when it is off there.
  if (!onWorker) sureInitSteadix();
  // Opened after sureInitBlender, which may just have changed the blender type and the context.
  CudaContextScope cuda(blenderType_ == 5, cudaContext_);
  const int64_t start = nowNs();
  if (performanceTrace_) LLOG(INFO) << "[steadix&stitch] performance trace ==>";
  if (!onWorker && steadix_) {
    calSteadixMap(input.sourceTime, steadixMap_, start);
    setSteadixMapToBlender(steadixMap_, start);
  }
  const bool twoSamples = input.samples.size() >= 2;
  if (!setFrameToBlender(input, twoSamples, start)) return false;
  getMapFromBlender(twoSamples, &left, &right, &alpha, start);
  trace("[steadix&stitch] performance trace end ==<< total: ", start);
  return true;
}

// The worker's half of the Steadix path: it stitches with the map stored in the input but returns
// flows instead of maps, so that the caller can apply them to the Steadix map of a newer frame.
bool StitcherImpl::blenderToFlow(const StitchInput& input, cv::Mat& leftFlow, cv::Mat& rightFlow,
                                 std::shared_ptr<stitch_device::DeviceFlows>& deviceFlows, cv::Mat& alpha) {
  CHECK(!input.steadixMap.empty());
  if (!sureInitBlender(input)) return false;
  CudaContextScope cuda(blenderType_ == 5, cudaContext_);
  const int64_t start = nowNs();
  if (performanceTrace_) LLOG(INFO) << "[stitch] performance trace ==>";
  setSteadixMapToBlender(input.steadixMap, start);
  const bool twoSamples = input.samples.size() >= 2;
  if (!setFrameToBlender(input, twoSamples, start)) return false;
  if (blenderType_ == 5) {
    deviceFlows = stitch_device::GetFlows(*blender_);
  } else {
    blender_->getFlow(leftFlow, rightFlow);
  }
  getMapFromBlender(twoSamples, nullptr, nullptr, &alpha, start);
  trace("[stitch] performance trace end ==<< total: ", start);
  return true;
}

bool StitcherImpl::steadixApplyToMapUpdaterAndGetMap(const AsyncResult& result, bool twoSamples, cv::Mat& left,
                                                     cv::Mat& right) {
  CHECK(steadix_ != nullptr);
  // Changes steadixMap_ in place. This does not add up over frames, because Stitch computes the
  // whole map again before each call.
  if (!twoSamples) cor::parallelTransformMapRows(steadixMap_, 4);
  // left and right are views of steadixMap_, and the updater works on them there. They hold good
  // until the next frame's map is computed; Stitch copies them into the UV record before that.
  left = steadixMap_.rowRange(0, mapHeight_);
  right = steadixMap_.rowRange(mapHeight_, 2 * mapHeight_);
  if (result.useCuda) {
    if (!result.deviceFlows || !stitch_device::UpdateMaps(*result.mapUpdater, *result.deviceFlows, left, right)) {
      return false;
    }
  } else {
    result.mapUpdater->setFlows(result.leftFlow, result.rightFlow);
    result.mapUpdater->updateMaps(left, right);
  }
  if (twoSamples) {
    left = ConvertTo2FisheyeMergedMap(left, true);
    right = ConvertTo2FisheyeMergedMap(right, false);
  }
  return true;
}

void StitcherImpl::dispatchAsync(const std::shared_ptr<StitchInput>& input) {
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    // If inputs A and B arrive while the worker is busy, B replaces A. The first of the two queued
    // tasks then takes B and the second finds the slot empty, so the worker does not fall behind.
    pending_ = input;
    hasPending_ = true;
  }
  pendingCv_.notify_one();
  queue_->Dispatch([this] { runAsyncTask(); });
}

void StitcherImpl::runAsyncTask() {
  std::shared_ptr<StitchInput> input;
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    if (!hasPending_) return;
    input = std::move(pending_);
    hasPending_ = false;
  }
  auto result = std::make_shared<AsyncResult>();
  if (!input->steadixMap.empty()) {
    cv::Mat leftFlow, rightFlow, alpha;
    std::shared_ptr<stitch_device::DeviceFlows> deviceFlows;
    result->valid = blenderToFlow(*input, leftFlow, rightFlow, deviceFlows, alpha);
    if (result->valid) {
      // Taken together with the flows, so a blender rebuilt later does not pair them with a
      // different updater.
      result->mapUpdater = mapUpdater_;
      result->useCuda = blenderType_ == 5;
      result->deviceFlows = deviceFlows;  // already copies
      // Copying a cv::Mat shares its pixels. The clones give the result memory of its own, which
      // the caller can read while the blender works on the next frame.
      result->leftFlow = leftFlow.clone();
      result->rightFlow = rightFlow.clone();
      result->alpha = alpha.clone();
    }
  } else {
    cv::Mat left, right, alpha;
    result->valid = steadixAndBlenderToMap(*input, true, left, right, alpha);
    if (result->valid) {
      result->leftMap = left.clone();
      result->rightMap = right.clone();
      result->alpha = alpha.clone();
    }
  }
  {
    // A failed computation is published as well, with valid false. Otherwise a caller waiting for
    // the first result would not wake up.
    std::lock_guard<std::mutex> lock(resultMutex_);
    result_ = result;
    hasResult_ = true;
  }
  resultCv_.notify_all();
}

// Returns the newest published result, which may belong to an earlier frame and may be handed out
// several times. The shared pointer keeps it alive when the worker publishes the next one.
std::shared_ptr<StitcherImpl::AsyncResult> StitcherImpl::waitLatestResult() {
  std::unique_lock<std::mutex> lock(resultMutex_);
  // Without the wait for the first result, none is there until the worker
  // publishes one.
  if (!waitFirstResult_ && !hasResult_) return nullptr;
  resultCv_.wait(lock, [this] { return hasResult_; });
  return result_;
}

bool StitcherImpl::Stitch(const FrameTextureData& frameTextures, double sourceTime, StitchInfo& out) {
  initCommon();
  const TextureData* first = frameTextures.GetTextureDataCount() > 0 ? frameTextures.GetTextureData(0) : nullptr;
  std::shared_ptr<cor::MediaSampleMeta> meta = first && first->sample ? first->sample->GetMeta() : nullptr;
  // A redraw of the same frame gets the stored maps without new work. Times may differ by less
  // than 0.001, so 0.0005 is a match and 0.002 is not.
  if (meta && hasCache_ && meta->clipIndex == cachedClip_ && meta->serialId == cachedSerial_ &&
      std::abs(meta->srcTime - cachedTime_) < 0.001) {
    out = cached_;
    return true;
  }
  auto input = std::make_shared<StitchInput>();
  for (const TextureData& entry : frameTextures.GetTextureDatas()) {
    // Missing samples are left out, so the size of this list tells later steps whether they have
    // one lens image or two.
    if (entry.sample) input->samples.push_back(entry.sample);
  }
  input->sourceTime = sourceTime;
  cv::Mat left, right, alpha;
  if (async_) {
    sureInitSteadix();
    const int64_t start = nowNs();
    if (steadix_) {
      calSteadixMap(sourceTime, steadixMap_, start);
      // The worker needs its own copy, since this thread goes on to change steadixMap_ in place.
      input->steadixMap = steadixMap_.clone();
    }
    bool dispatch = true;
    if (asyncInterval_ >= 1) {
      // With an interval of 3, frames 0, 3 and 6 are computed and those between reuse the latest
      // result. The counter starts at 0, so the first frame is dispatched; without that, the wait
      // below would have nothing to wait for.
      dispatch = frameCounter_ % asyncInterval_ == 0;
      frameCounter_++;
    }
    if (dispatch) dispatchAsync(input);
    const std::shared_ptr<AsyncResult> result = waitLatestResult();
    if (!result || !result->valid) return false;
    alpha = result->alpha;
    // Finished maps are used as they are; they come from inputs taken while Steadix was off.
    if (!result->leftMap.empty()) {
      left = result->leftMap;
      right = result->rightMap;
    } else {
      // Flows without a Steadix map to apply them to (Steadix went off since
      // the worker took its input): no maps until finished ones arrive.
      if (!steadix_ || !result->mapUpdater) return false;
      if (!steadixApplyToMapUpdaterAndGetMap(*result, input->samples.size() >= 2, left, right)) return false;
    }
  } else if (!steadixAndBlenderToMap(*input, false, left, right, alpha)) {
    return false;
  }
  // Four floats, 16 bytes, a pixel: a map of 1024 x 512 takes 8388608 bytes. The buffer size is a
  // 32-bit integer, so a map has to stay below 134217728 pixels.
  knife::WritableBufferRef uv(static_cast<int32_t>(size_t(left.rows) * left.cols * 16));
  MergeUVMap(left, right, reinterpret_cast<float*>(uv.MutableData()));
  out.uvMap = std::make_shared<ImageCPUData>(knife::ReadOnlyBufferRef(std::move(uv)), left.cols, left.rows,
                                             kFormatFloat4, kRoleUV);
  out.alphaMap = StitchAlphaMapFrom(alpha);
  // Reached only with complete maps, so a frame that failed is tried again. Without metadata there
  // is no key, and nothing is stored.
  if (meta) {
    cachedClip_ = meta->clipIndex;
    cachedSerial_ = meta->serialId;
    cachedTime_ = meta->srcTime;
    hasCache_ = true;
    cached_ = out;
  }
  return true;
}

// Must run on the thread that uses the blender: the worker if there is one, otherwise the caller.
std::shared_ptr<ImageCPUData> StitcherImpl::computeColorAdjustMap(int width, int height) {
  if (!blender_) {
    LLOG(ERROR) << "no colour-adjustment map before the first stitched frame";
    return nullptr;
  }
  cv::Mat mat(height, width, CV_32FC1);
  blender_->calcFisheyeColorAdjustMap(mat, width, height);
  // Checked after the call, because the blender receives the matrix itself and recordOf labels the
  // result as one float a pixel.
  CHECK(mat.type() == CV_32FC1);
  return recordOf(mat, kFormatFloat1, kRoleColorAdjust);
}

std::shared_ptr<ImageCPUData> StitcherImpl::GetColorAdjustMap(int width, int height) {
  if (colorAdjustMap_ && colorAdjustMap_->Width() == width && colorAdjustMap_->Height() == height) {
    return colorAdjustMap_;
  }
  std::shared_ptr<ImageCPUData> map;
  if (queue_) {
    // The worker owns the blender in asynchronous mode: the map is made
    // there, after the computation it may be running.
    std::promise<std::shared_ptr<ImageCPUData>> made;
    std::future<std::shared_ptr<ImageCPUData>> done = made.get_future();
    // The references captured here stay valid because done.get() blocks until the task has set its
    // value.
    queue_->Dispatch([&] { made.set_value(computeColorAdjustMap(width, height)); });
    map = done.get();
  } else {
    map = computeColorAdjustMap(width, height);
  }
  // A null map is not kept, so a request made before the first frame can succeed later.
  if (map) colorAdjustMap_ = map;
  return map;
}

DynamicStitcher::DynamicStitcher(const std::string& lensOffset, int mapWidth, int mapHeight, double blendAngle,
                                 int hwaccelFlags)
    : impl_(std::make_unique<StitcherImpl>(lensOffset, mapWidth, mapHeight, blendAngle, hwaccelFlags)) {
  LLOG(INFO) << "dynamic stitcher created: " << static_cast<const void*>(this);
}

namespace {

// Workers of destroyed stitchers that are still finishing a computation. The
// record is never destroyed: a retiring thread may end after the program's
// own static objects are gone. At exit the program waits a little for them.
struct Retirement {
  std::mutex mutex;
  std::condition_variable done;
  int running = 0;

  static Retirement& Instance() {
    static Retirement* retirement = [] {
      auto* r = new Retirement;
      // Registered once, when the record is made. It gives retiring workers at most 1.5 seconds at
      // exit.
      std::atexit([] { Retirement::Instance().WaitFor(std::chrono::milliseconds(1500)); });
      return r;
    }();
    return *retirement;
  }
  bool WaitFor(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex);
    // True at once when nothing is running, and false when the bound passes first.
    return done.wait_for(lock, bound, [this] { return running == 0; });
  }
};

}  // namespace

DynamicStitcher::~DynamicStitcher() {
  if (impl_->hasWorker()) {
    // A computation in flight is not waited for: the worker finishes it and
    // ends on a thread of its own, which then releases everything it used.
    Retirement& retirement = Retirement::Instance();
    {
      std::lock_guard<std::mutex> lock(retirement.mutex);
      // Counted before the thread starts; otherwise a waiter could see zero while a worker is
      // still about to retire.
      retirement.running++;
    }
    std::thread([impl = std::move(impl_), &retirement]() mutable {
      // Destroying the implementation stops and joins its worker. This happens before the lock is
      // taken, so the others are not held up, and the count drops only after everything is
      // released.
      impl.reset();
      std::lock_guard<std::mutex> lock(retirement.mutex);
      retirement.running--;
      retirement.done.notify_all();
    }).detach();
  }
  // Does nothing after the move above. Without a worker it destroys the implementation here, on
  // the calling thread.
  impl_.reset();
  LLOG(INFO) << "dynamic stitcher destructed: " << static_cast<const void*>(this);
}

// A snapshot: the number may have changed by the time the caller reads it.
int DynamicStitcher::RetiringWorkers() {
  Retirement& retirement = Retirement::Instance();
  std::lock_guard<std::mutex> lock(retirement.mutex);
  return retirement.running;
}

bool DynamicStitcher::WaitForRetiringWorkers(int milliseconds) {
  return Retirement::Instance().WaitFor(std::chrono::milliseconds(milliseconds));
}

bool DynamicStitcher::Stitch(const FrameTextureData& frameTextures, double sourceTime, StitchInfo& out) {
  return impl_->Stitch(frameTextures, sourceTime, out);
}
std::shared_ptr<ImageCPUData> DynamicStitcher::GetColorAdjustMap(int width, int height) {
  return impl_->GetColorAdjustMap(width, height);
}
void DynamicStitcher::SetStabilizer(const std::shared_ptr<Stabilizer>& stabilizer) { impl_->SetStabilizer(stabilizer); }
void DynamicStitcher::SetDynamicStitchAccuracyLevel(int level) { impl_->SetDynamicStitchAccuracyLevel(level); }
void DynamicStitcher::SetDynamicStitchType(int type) { impl_->dynamicStitchType_ = type; }
int DynamicStitcher::GetDynamicStitchType() const { return impl_->dynamicStitchType_; }
void DynamicStitcher::SetDynamicVertex(bool on) { impl_->dynamicVertex_ = on; }
bool DynamicStitcher::GetDynamicVertex() const { return impl_->dynamicVertex_; }
void DynamicStitcher::SetDroneFlag(bool flag) { impl_->droneFlag_ = flag; }
void DynamicStitcher::SetShiftedBelt(bool shifted) { impl_->shiftedBelt_ = shifted; }
bool DynamicStitcher::GetShiftedBelt() const { return impl_->shiftedBelt_; }
void DynamicStitcher::SetAsync(bool async) { impl_->async_ = async; }
bool DynamicStitcher::GetAsync() const { return impl_->async_; }
void DynamicStitcher::SetAsyncInterval(int interval) { impl_->asyncInterval_ = interval; }
int DynamicStitcher::GetAsyncInterval() const { return impl_->asyncInterval_; }
void DynamicStitcher::SetWaitForFirstResult(bool wait) { impl_->waitFirstResult_ = wait; }
bool DynamicStitcher::GetWaitForFirstResult() const { return impl_->waitFirstResult_; }
void DynamicStitcher::SetDebugOptions(int level, const std::string& text) {
  impl_->debugLevel_ = level;
  impl_->debugText_ = text;
  // Level 10 and above turns the timing lines on; a later call with a lower level does not turn
  // them off.
  if (level > 9) impl_->performanceTrace_ = true;
}
// Reads 4 until the first blender is chosen. The field is atomic, so this may be called while the
// worker sets it.
int DynamicStitcher::GetBlenderType() const { return impl_->blenderType(); }
bool DynamicStitcher::IsSteadixOn() const { return impl_->steadixOn(); }
int DynamicStitcher::GetSteadixPlatform() const { return impl_->steadixPlatform(); }

}  // namespace orxrender
