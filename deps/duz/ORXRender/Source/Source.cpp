/*
 * Decides how an asset is rendered and builds the stabilisers for it. ResolveRenderModelType turns
 * an automatic request into a concrete type through a table of rows, then resolves the render
 * offset and derives a fisheye model from it, falling back to PLANE when no model results. The
 * overloads for an asset first fill an AssetInfo and then take the same path. Sequence stabilisers
 * are left to Stabilizer, while the single-gyro one is built here from one metadata record.
 */
#include "Source/Source.h"

#include <cstring>

#include "Base/CorvanaCamera.h"
#include "Source/Asset.h"
#include "Source/FisheyeResolve.h"
#include "Source/LensPredefine.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

// An absent flag counts as false, so the automatic choice treats unknown facts as not given.
bool isSet(const std::optional<bool>& flag) { return flag.has_value() && *flag; }

// The facts one row of the automatic choice looks at.
struct AutoFacts {
  bool native;
  bool planeContent;
  bool zephyr180;
  bool equirectangular;
  bool steadixOnline;
  bool video;
  int lensType;
  int lensCount;
};

enum class RowLog { None, LensCount, NoFit };

// The automatic choice, first matching row: condition, then the type for a
// sphere request and for a PLANE_AUTO request.
struct AutoRow {
  bool (*matches)(const AutoFacts&);
  RenderModelType::Type sphere;
  RenderModelType::Type plane;
  RowLog log;
};

// Order matters, since later rows rely on earlier ones having failed: the second takes the
// single-lens files the first left over, and the fourth the dual-lens files that are not
// zephyr180. A native file without a lens count has 0, matches no native row and ends at
// equirectangular or at the final PLANE.
constexpr AutoRow kAutoRows[] = {
    {[](const AutoFacts& f) {
       // A still with lens type 34 becomes PLANE, while a video with the same lens and no
       // steadixOnline falls to the next row and is dewarped.
       return f.native && f.lensCount == 1 &&
              (f.planeContent || ((f.lensType == 34 || f.lensType == 35) && (f.steadixOnline || !f.video)));
     },
     RenderModelType::PLANE, RenderModelType::PLANE, RowLog::None},
    {[](const AutoFacts& f) { return f.native && f.lensCount == 1; }, RenderModelType::SPHERE_FISHEYE_DEWARP,
     RenderModelType::PLANE_FISHEYE_DEWARP, RowLog::None},
    {[](const AutoFacts& f) { return f.native && f.lensCount == 2 && f.zephyr180; },
     RenderModelType::SPHERE_FISHEYE_DEWARP, RenderModelType::PLANE_FISHEYE_DEWARP, RowLog::None},
    {[](const AutoFacts& f) { return f.native && f.lensCount == 2; }, RenderModelType::SPHERE_STITCHING,
     RenderModelType::PLANE_STITCHING, RowLog::None},
    {[](const AutoFacts& f) { return f.native && f.lensCount >= 3; }, RenderModelType::PLANE, RenderModelType::PLANE,
     RowLog::LensCount},
    {[](const AutoFacts& f) { return f.equirectangular; }, RenderModelType::SPHERE_EQUIRECTANGULAR,
     RenderModelType::PLANE_EQUIRECTANGULAR, RowLog::None},
    {[](const AutoFacts&) { return true; }, RenderModelType::PLANE, RenderModelType::PLANE, RowLog::NoFit},
};

RenderModelType::Type resolveAuto(const AssetInfo& info, bool planeRequest) {
  const AutoFacts facts{isSet(info.isCameraNativeFile), isSet(info.isPlaneContent), isSet(info.isZephyr180Mode),
                        isSet(info.isEquirectangular),  isSet(info.isSteadixOnline), isSet(info.isVideo),
                        info.lensType.value_or(-1),     info.lensCount.value_or(0)};
  for (const AutoRow& row : kAutoRows) {
    if (!row.matches(facts)) continue;
    if (row.log == RowLog::LensCount) {
      LLOG(WARNING) << "lens count not expected: " << facts.lensCount;
    } else if (row.log == RowLog::NoFit) {
      LLOG(ERROR) << "asset does not fits PLANE_AUTO, down-grade to PLANE";
    }
    // The row is the same for both requests and only the column differs: two lenses give
    // PLANE_STITCHING for a plane request and SPHERE_STITCHING otherwise.
    return planeRequest ? row.plane : row.sphere;
  }
  return RenderModelType::PLANE;  // the last row always matches
}

bool isCamera(const AssetInfo& info, const CorvanaCamera& camera) {
  return info.cameraName.value_or(std::string()) == camera.GetName();
}

bool isSpecialHeronR(const AssetInfo& info) {
  return info.batteryType.has_value() && *info.batteryType == 2 && isCamera(info, kHeronRCamera);
}

}  // namespace

Oryol::Gfx* Source::gfx() const {
  // appContext must be set before this is called, as it is dereferenced right after.
  CHECK(this->appContext != nullptr) << "this->appContext";
  return appContext->gfx();
}

RenderModelType Source::ResolveRenderModelType(const AssetInfo& info, const ZedeVazurozaRer::ShellFlags& shell,
                                               const RenderModelType& requested) {
  RenderModelType::Type t = requested.GetType();
  // Plain AUTO is handled as a sphere request. Concrete types skip the table and stay as
  // requested.
  if (t == RenderModelType::AUTO) t = RenderModelType::SPHERE_AUTO;
  if (t == RenderModelType::SPHERE_AUTO || t == RenderModelType::PLANE_AUTO) {
    t = resolveAuto(info, t == RenderModelType::PLANE_AUTO);
  }
  // Copying the request keeps its other settings, including a fisheye model the caller may have
  // supplied.
  RenderModelType result = requested;
  result.SetType(t);

  const std::string offset = ZedeVazurozaRer::Func::ResolveRenderOffset(info, shell);
  // A model already in the request is kept and no new one is derived. Otherwise one is sought when
  // the type needs it or when an offset happens to exist, so even a type that needs none receives
  // a model if the file has an offset.
  if ((result.NeedsOffset() || !offset.empty()) && !result.GetFisheyeModel()) {
    std::shared_ptr<FisheyeModel> model;
    if (!offset.empty()) {
      model = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset);
    } else {
      LLOG(ERROR) << "After ResolveRenderOffset, offset is empty, origin offset: "
                  << info.offset.value_or(std::string());
    }
    if (model) {
      // Changes only the model just derived here; one supplied with the request never reaches this
      // line.
      if (isSpecialHeronR(info) && info.lensCount.value_or(0) == 2) model->fisheyeParameter = 12;
      result.SetFisheyeModel(model);
    } else {
      LLOG(ERROR) << "asset does not contain an valid offset, down-grade to PLANE from" << result.Describe();
      // Applies to whatever type was chosen: a non-empty offset that gives no model also ends in
      // PLANE.
      result.SetType(RenderModelType::PLANE);
    }
  }
  // Tested after the fallback, so a Quill file that was just reduced to PLANE gets its rotation
  // too.
  if (result.GetType() == RenderModelType::PLANE && isCamera(info, kQuillCamera)) {
    result.SetPlaneRotationDegree(info.planeRotationDegree.value_or(0));
  }
  if (isSpecialHeronR(info)) result.SetSpecialBlendMode(true);
  return result;
}

RenderModelType Source::ResolveRenderModelType(const AssetInfo& info, const RenderModelType& requested) {
  return ResolveRenderModelType(info, ZedeVazurozaRer::ShellFlags(), requested);
}

RenderModelType Source::ResolveRenderModelTypeForAsset(Asset* asset, const RenderModelType& requested) {
  AssetInfo info;
  asset->GetAssetInfo(info);
  return ResolveRenderModelType(info, ZedeVazurozaRer::ShellFlags(), requested);
}

std::string Source::ResolveRenderOffsetForAsset(Asset* asset, const ZedeVazurozaRer::ShellFlags& shell) {
  AssetInfo info;
  asset->GetAssetInfo(info);
  return ZedeVazurozaRer::Func::ResolveRenderOffset(info, shell);
}

std::string Source::ResolveRenderOffset(const AssetInfo& info, const ZedeVazurozaRer::ShellFlags& shell) {
  return ZedeVazurozaRer::Func::ResolveRenderOffset(info, shell);
}

// Fixed settings for a caller that gives only a flag, which decides nothing but streamGyroData.
// Callers needing other values use the overload that takes the options.
ResolveGyroOptions Source::SourceGyroOptions(bool flag) {
  ResolveGyroOptions options;
  options.autoStabType = true;
  options.stabType = 0;
  options.streamGyroData = flag;
  options.batchConsumeCount = 8192;
  options.loadData = true;
  options.rangeStart = 0.0;
  options.rangeEnd = 0.0;
  options.serializedBuffer.reset();
  options.allowSparseGyroData = false;
  options.autoFilterKind = true;
  options.filterKind = 10;
  options.motionFilterType = 0;
  return options;
}

std::shared_ptr<SequenceStabilizer> Source::ResolveSequenceStabilizerForAsset(Asset* asset, bool flag) {
  return Stabilizer::ResolveSequenceStabilizer(asset, SourceGyroOptions(flag));
}

std::shared_ptr<SequenceStabilizer> Source::ResolveSequenceStabilizerForAsset(Asset* asset,
                                                                              const ResolveGyroOptions& options) {
  return Stabilizer::ResolveSequenceStabilizer(asset, options);
}

std::shared_ptr<SingleGyroStabilizer> Source::ResolveSingleGyroStabilizerForAsset(Asset* asset,
                                                                                  const ResolveGyroOptions& options) {
  return ResolveSingleGyroStabilizerForAsset(asset, options, nullptr);
}

std::shared_ptr<SingleGyroStabilizer> Source::ResolveSingleGyroStabilizerForAsset(
    Asset* asset, const ResolveGyroOptions& options, std::shared_ptr<const StabilizerBackend> backend) {
  // The absence of a usable record is an ordinary result, reported as a null pointer, so callers
  // must test for it.
  if (!asset->HasExtraMetadata("gyro", static_cast<int32_t>(MetadataOption::ExtraMetadata))) return nullptr;
  const extra_info::MetadataValue& value = asset->GetExtraMetadata("gyro");
  // The value must hold a whole 56-byte record before it is copied; bytes beyond the first record
  // are ignored.
  if (value.length() < sizeof(RawGyroItem)) return nullptr;
  RawGyroItem item;
  // Copied byte by byte because the metadata is raw storage with no promise of alignment for the
  // record's fields.
  std::memcpy(&item, value.data(), sizeof(RawGyroItem));
  const double lengthSquared =
      item.values[0] * item.values[0] + item.values[1] * item.values[1] + item.values[2] * item.values[2];
  // Rejects a first vector that is practically zero: (0, 0, 0.0003) gives 9e-8 and is refused, (0,
  // 0, 0.001) gives 1e-6 and passes. The negated comparison refuses NaN as well, which a plain
  // less-or-equal test would let through.
  if (!(lengthSquared > 1e-7)) return nullptr;
  auto stabilizer =
      std::make_shared<SingleGyroStabilizer>(item, asset->GetCamera(), asset->GetOffset(), std::move(backend));
  // Compares the camera's address, not its name, so only the shared kHeronRCamera object matches.
  if (asset->GetCamera() == &kHeronRCamera) stabilizer->SetGyroType(ZedeVazurozaRer::Func::ResolveGyroType(asset));
  // stabType counts only when the automatic choice is off. Gyro type and stabiliser type are both
  // set before LoadData runs.
  if (!options.autoStabType) stabilizer->SetStabType(options.stabType);
  stabilizer->LoadData();
  return stabilizer;
}

}  // namespace orxrender
