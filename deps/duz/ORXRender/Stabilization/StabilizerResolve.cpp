// Stabiliser::ResolveSequenceStabilizer: the sequence stabiliser of an asset,
// its stabilisation type, gyro filter kind, sub-type and delay chosen by the
// camera's rules below.
#include <iterator>

#include "Base/CorvanaCamera.h"
#include "CameraModel/FisheyeModel.h"
#include "Core/Assertion.h"
#include "Source/Asset.h"
#include "Source/FisheyeResolve.h"
#include "Source/LensPredefine.h"
#include "Source/LensTables.h"
#include "Source/RenderOffset.h"
#include "Stabilization/SequenceStabilizer.h"
#include "gyrostab/gyro_stabilizer.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

// What one camera changes in the resolution. Unset functions change nothing.
struct CameraRule {
  // RuleOf matches this pointer by address, so an entry must name the very camera object that
  // Asset::GetCamera returns; an equal copy would not match.
  const CorvanaCamera* camera;
  // With autoStabType: the stabilisation type from the requested one.
  int (*stabType)(const Asset& asset, int requested);
  // With autoFilterKind: whether the gyro filter kind becomes 6.
  bool (*akfFilter)(const Asset& asset);
  // Stab sub-type of the camera's videos; -1 leaves it.
  int videoSubType;
  // The gyro data's gyro type from the asset (its offset and selfie forms).
  bool resolvesGyroType;
  // Without "gyro_filter_type" the delay is lowered by 1 ms (with a sweep time).
  bool lowersDelay;
  // A serialized buffer holds no main rotation or bullet-time direction:
  // these are computed again from the gyro samples.
  bool (*recomputesAfterBuffer)(const Asset& asset);
};

// The first entry whose camera matches wins, and a camera without an entry gets no rule, which is
// why each use below checks the rule for null and then its function.
const CameraRule kCameraRules[] = {
    {&kQuillCamera,
     [](const Asset&, int requested) -> int { return requested == kStabOff ? kStabOff : kFullDirectional; },
     [](const Asset& a) { return a.IsTimelapse(); }, 0, false, false, [](const Asset& a) { return a.IsVideo(); }},
    {&kHeronRCamera,
     [](const Asset& a, int requested) -> int {
       // A request for no stabilisation holds here before the lens is looked at. The
       // kHeronX2Camera entry differs: it turns a one-lens asset to kFullDirectional whatever was
       // requested.
       if (requested == kStabOff) return requested;
       const int lens = a.GetLensType();
       return a.IsVideo() && (lens == 34 || lens == 35) ? kFreeFootage : requested;
     },
     nullptr, 1, true, true, [](const Asset& a) { return a.IsBulletTime(); }},
    {&kHeronX2Camera,
     [](const Asset& a, int requested) -> int { return a.GetLensCount() == 1 ? kFullDirectional : requested; },
     nullptr, -1, false, false, nullptr},
    {&kHeron2Camera, nullptr, [](const Asset& a) { return !a.IsBulletTime(); }, -1, false, false, nullptr},
};

const CameraRule* RuleOf(const CorvanaCamera* camera) {
  for (const CameraRule& rule : kCameraRules)
    if (camera && rule.camera == camera) return &rule;
  return nullptr;
}

// RawDataRange takes a start and a length, not an end: rangeStart 2 and rangeEnd 5 give {2, 3}.
RawDataRange RangeOf(const ResolveGyroOptions& o) { return RawDataRange{o.rangeStart, o.rangeEnd - o.rangeStart}; }

// The gyro data of step "copy": in range when a range end is given, else whole.
std::shared_ptr<GyroRawData> CopyGyro(Asset& asset, const ResolveGyroOptions& o) {
  // A range end of 0 means no range at all, so a rangeStart given without an end has no effect and
  // the whole record is copied.
  if (o.rangeEnd != 0.0) return asset.CopyGyroRawDataInRange(RangeOf(o));
  return asset.CopyGyroRawData(o.streamGyroData);
}

// A record of the clip's gyro type and first-frame time that holds no sample
// (a negative span selects none), for a stabiliser loaded from a buffer.
std::shared_ptr<GyroRawData> EmptyGyro(Asset& asset) { return asset.CopyGyroRawDataInRange(RawDataRange{0.0, -1.0}); }

}  // namespace

std::shared_ptr<SequenceStabilizer> Stabilizer::ResolveSequenceStabilizer(Asset* asset,
                                                                          const ResolveGyroOptions& options) {
  return ResolveSequenceStabilizer(asset, options, nullptr);
}

std::shared_ptr<SequenceStabilizer> Stabilizer::ResolveSequenceStabilizer(
    Asset* asset, const ResolveGyroOptions& options, std::shared_ptr<const StabilizerBackend> backend) {
  o_assert(nullptr != asset);
  // The options are copied because the steps below change them: a static time-lapse clears the
  // range, and a refused buffer is let go. The caller's options stay as they were.
  ResolveGyroOptions o = options;
  const bool staticTimelapse = asset->IsStaticTimelapse();
  // A static time-lapse is taken whole and in one go. Clearing the range here also sends the
  // exposure and time-lapse copies below down their whole-clip branch.
  if (staticTimelapse) {
    o.streamGyroData = false;
    o.rangeStart = o.rangeEnd = 0.0;
  }
  const CorvanaCamera* camera = asset->GetCamera();
  const CameraRule* rule = RuleOf(camera);
  const bool video = asset->IsVideo();

  int stabType = o.stabType;
  // The later choice overrides the earlier one: the camera's rule first, then bullet time, then
  // the Zephyr 180 mode. A bullet-time video therefore gets kBulletTime even when the request was
  // kStabOff.
  if (o.autoStabType) {
    if (rule && rule->stabType) stabType = rule->stabType(*asset, stabType);
    if (video) {
      if (asset->IsBulletTime()) stabType = kBulletTime;
      if (asset->IsZephyr180Mode()) stabType = kZDirectional;
    }
  }
  int filterKind = o.filterKind;
  if (o.autoFilterKind) {
    // The requested kind is dropped in automatic mode. A kHeron2Camera asset gets 6, but its
    // bullet-time clip stays at 10 unless it is also a static time-lapse.
    filterKind = 10;
    if ((rule && rule->akfFilter && rule->akfFilter(*asset)) || staticTimelapse) filterKind = 6;
  }

  bool hasBuffer = o.serializedBuffer && !o.serializedBuffer->empty();
  std::shared_ptr<GyroRawData> gyro = hasBuffer ? EmptyGyro(*asset) : CopyGyro(*asset, o);
  // One sample is enough only with allowSparseGyroData; otherwise at least two are needed. The
  // buffer case is let through because EmptyGyro's record holds no samples by design.
  if (!(gyro && (o.allowSparseGyroData || gyro->GetCount() > 1 || hasBuffer))) {
    LLOG(ERROR) << "Craete GyroRawData failed.";
    return nullptr;
  }
  // The type must be set before the stabiliser is built from this record. Each fresh copy made
  // further down needs the same call again.
  if (rule && rule->resolvesGyroType) gyro->SetGyroType(ZedeVazurozaRer::Func::ResolveGyroType(asset));

  std::shared_ptr<ExposureRawData> exposure, secondExposure;
  std::shared_ptr<TimelapseRawData> timelapse;
  // These records are cut to the same range as the gyro data, so that all of them cover the same
  // part of the clip.
  if (o.rangeEnd != 0.0) {
    exposure = asset->CopyExposureRawDataInRange(RangeOf(o));
    secondExposure = asset->CopySecondaryExposureRawDataInRange(RangeOf(o));
    timelapse = asset->CopyTimelapseRawDataInRange(RangeOf(o));
  } else {
    exposure = asset->CopyExposureRawData(false);
    secondExposure = asset->CopySecondaryExposureRawData(false);
    timelapse = asset->CopyTimelapseRawData(false);
  }
  // When the two first times differ, their difference goes through the time-lapse record as a
  // video time, and the result, cut to a whole number, becomes the gyro record's first-frame time.
  // With 5000 and 2000, the value passed in is 3000.
  if (video && timelapse && gyro->GetFirstFrameTimestamp() != timelapse->GetFirstTimestamp()) {
    const double moved = timelapse->SystemTimestampFromVideoPts(
        static_cast<double>(gyro->GetFirstFrameTimestamp() - timelapse->GetFirstTimestamp()));
    gyro->SetFirstFrameTimestamp(static_cast<int64_t>(moved));
  }

  auto stabilizer = std::make_shared<SequenceStabilizer>(gyro, exposure, secondExposure, timelapse, stabType,
                                                         filterKind, o.motionFilterType, std::move(backend));
  AssetInfo info;
  if (asset->GetAssetInfo(info)) {
    const std::string offset = ZedeVazurozaRer::Func::ResolveRenderOffset(info, ZedeVazurozaRer::ShellFlags{});
    if (!offset.empty()) stabilizer->SetSourceOffset(offset);
  }
  // Sub-type 0 is a real choice (kQuillCamera uses it), so the test is for zero or more and -1
  // stands for no change.
  if (video && rule && rule->videoSubType >= 0) stabilizer->SetStabSubType(rule->videoSubType);
  if (staticTimelapse) stabilizer->SetMultiBatch(true);
  if (o.streamGyroData) {
    stabilizer->SetBatchConsumeCount(o.batchConsumeCount);
    stabilizer->SetBidirectionOptimize(false);
  }

  // Delay and sweep are set together or not at all: without a delay entry, or with a missing or
  // zero sweep time, the stabiliser keeps its own values for both.
  if (asset->HasExtraMetadata("gyro_delay_time", ExtraMetadata)) {
    double delay = asset->GetExtraMetadata("gyro_delay_time").As<double>();
    const double sweep =
        asset->HasExtraMetadata("sweep_time", ExtraMetadata) ? asset->GetExtraMetadata("sweep_time").As<double>() : 0.0;
    if (sweep != 0.0) {
      // An explicit filter type decides alone: value 1 lowers the delay by 1 ms, another value
      // leaves it, and the camera rule is not asked. For a kHeronRCamera asset a delay of 3.5
      // stays 3.5 with type 0 but becomes 2.5 when the entry is missing.
      if (asset->HasExtraMetadata("gyro_filter_type", ExtraMetadata)) {
        if (asset->GetExtraMetadata("gyro_filter_type").As<int32_t>() == 1) delay -= 1.0;
      } else if ((rule && rule->lowersDelay) ||
                 orxrender::UtilFunc::ResolveCameraNameByCameraLensType(asset->GetLensType()) ==
                     kHeronRCamera.GetName()) {
        delay -= 1.0;
      }
      stabilizer->SetDelayTimeMs(static_cast<float>(delay));
      stabilizer->SetSweepTimeMs(static_cast<float>(sweep));
    }
  }

  if (hasBuffer) {
    if (stabilizer->IsSerializedBufferAccepted(o.serializedBuffer)) {
      stabilizer->SetSerializedStabilizerBuffer(o.serializedBuffer);
    } else {
      // The size is read before the buffer is released, since the log line below still needs it.
      const size_t size = o.serializedBuffer->size();
      hasBuffer = false;
      o.serializedBuffer.reset();
      gyro = CopyGyro(*asset, o);
      // This fallback is stricter than the first check: allowSparseGyroData is not consulted, so a
      // single sample gives no stabiliser.
      if (!gyro || gyro->GetCount() <= 1) return nullptr;
      LLOG(INFO) << "can't load from this serialized buffer(size: " << size << "), set gyro data for it.";
      if (rule && rule->resolvesGyroType) gyro->SetGyroType(ZedeVazurozaRer::Func::ResolveGyroType(asset));
      stabilizer->SetGyroRawData(gyro);
    }
  }
  if (o.loadData) stabilizer->LoadData();
  // A buffer can pass the acceptance check and still load nothing, which shows only after
  // LoadData. The buffer is then dropped before the second LoadData, so that the load works from
  // the gyro record just set.
  if (hasBuffer && o.loadData && !stabilizer->IsLoaded()) {
    // The back end's store took nothing from the buffer: the gyro data are used.
    o.serializedBuffer.reset();
    hasBuffer = false;
    gyro = CopyGyro(*asset, o);
    if (!gyro || gyro->GetCount() <= 1) return nullptr;
    LLOG(INFO) << "the serialized buffer loaded no orientations, set gyro data for it.";
    if (rule && rule->resolvesGyroType) gyro->SetGyroType(ZedeVazurozaRer::Func::ResolveGyroType(asset));
    stabilizer->SetGyroRawData(gyro);
    stabilizer->DropSerializedStabilizerBuffer();
    stabilizer->LoadData();
  }
  if (hasBuffer) {
    if (!o.loadData) LLOG(ERROR) << "Load GyroData from Cache. But Cache is not set to Stabilizer.";
    if (rule && rule->recomputesAfterBuffer && rule->recomputesAfterBuffer(*asset)) {
      // This copy differs from o only in having no buffer. A range end, if set, still applies, so
      // CopyGyro then returns the samples of that range.
      ResolveGyroOptions whole = o;
      whole.serializedBuffer.reset();
      stabilizer->CaculateDataFromRawGyroData(CopyGyro(*asset, whole));
    }
  }

  const std::string offset = asset->GetOffset();
  if (!offset.empty()) {
    const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset);
    // Only the first lens model's rotation is used. If the offset gives no model, the error is
    // logged and the stabiliser is still returned, without a lens rotation.
    if (model && model->GetModelCount() > 0) {
      stabilizer->SetLensRotation(model->GetModel(0).RotateMatrix());
    } else {
      LLOG(ERROR) << "the offset gives no lens model, the stabiliser has no lens rotation: " << offset;
    }
  }
  return stabilizer;
}

}  // namespace orxrender
