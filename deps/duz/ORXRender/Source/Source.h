// What a renderer draws from: the frame-source protocol (Init, Deinit,
// HasNewFrame, Update, GetFrameGroup on the render thread) and the static
// decisions that turn an asset into render settings: the render model type,
// the render offset and the gyro stabilisers. The static operations keep no
// state and may run on any thread.
#pragma once

#include <memory>
#include <string>

#include "Base/MediaTextureGroup.h"
#include "Core/AppContext.h"
#include "Gfx/Gfx.h"
#include "RenderModel/RenderModelType.h"
#include "Source/AssetInfo.h"
#include "Source/RenderOffset.h"

namespace orxrender {

class Asset;
class SequenceStabilizer;
class SingleGyroStabilizer;
class StabilizerBackend;
struct ResolveGyroOptions;

class Source {
 public:
  virtual ~Source() = default;
  virtual void Init() = 0;
  virtual void Deinit() = 0;
  virtual bool HasNewFrame() = 0;
  virtual void Update() = 0;
  virtual std::shared_ptr<MediaTextureGroup> GetFrameGroup() = 0;
  virtual void SetRealtime(bool) {}

  // The graphics of appContext; an engine assertion without one.
  Oryol::Gfx* gfx() const;

  // The concrete model type for an asset's facts (AUTO reads as
  // SPHERE_AUTO); never fails: it downgrades to PLANE with a log line.
  static RenderModelType ResolveRenderModelType(const AssetInfo& info, const ZedeVazurozaRer::ShellFlags& shell,
                                                const RenderModelType& requested);
  static RenderModelType ResolveRenderModelType(const AssetInfo& info, const RenderModelType& requested);
  static RenderModelType ResolveRenderModelTypeForAsset(Asset* asset, const RenderModelType& requested);
  static std::string ResolveRenderOffsetForAsset(Asset* asset, const ZedeVazurozaRer::ShellFlags& shell);
  static std::string ResolveRenderOffset(const AssetInfo& info, const ZedeVazurozaRer::ShellFlags& shell);
  // The sources' options (automatic type, streaming as `flag`, batches of
  // 8192, loaded at once, whole range, automatic filter 10).
  static ResolveGyroOptions SourceGyroOptions(bool flag);
  static std::shared_ptr<SequenceStabilizer> ResolveSequenceStabilizerForAsset(Asset* asset, bool flag);
  static std::shared_ptr<SequenceStabilizer> ResolveSequenceStabilizerForAsset(Asset* asset,
                                                                               const ResolveGyroOptions& options);
  // The levelling of a photo from its one "gyro" record; empty for a missing
  // or short value and for a record without a direction.
  static std::shared_ptr<SingleGyroStabilizer> ResolveSingleGyroStabilizerForAsset(Asset* asset,
                                                                                   const ResolveGyroOptions& options);
  // The same over a stabilisation back end (the gyro library's when empty).
  static std::shared_ptr<SingleGyroStabilizer> ResolveSingleGyroStabilizerForAsset(
      Asset* asset, const ResolveGyroOptions& options, std::shared_ptr<const StabilizerBackend> backend);

  Oryol::AppContext* appContext = nullptr;
};

}  // namespace orxrender
