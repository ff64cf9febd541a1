// atelier::PhotoSequenceRender: the frame provider of a photo-group merge.
// For each index the sequence exporter asks for, it opens that photo of the
// group as an image asset, builds a render model for it from the export
// parameters, renders it offscreen at the export size and hands the picture
// back as a YUV 4:2:0 media sample.
//
// Threads: GetMediaSample and Release run on the sequence exporter's thread;
// the offscreen environment and renderer are made there on the first frame
// and released there, and nothing else touches them.
#pragma once

#include <QString>
#include <cstdint>
#include <exporter/sequenceExporter.h>
#include <memory>

#include "models/persistent_export_param.h"
#include "models/source_group_manager.h"
#include "project/rendering/export_model_setup.h"

namespace Oryol {
class OffscreenEnv;
}

namespace orxrender {
class ImageAsset;
class ImageAssetSource;
class OffscreenRender;
class RenderModel;
}  // namespace orxrender

namespace atelier {

class CorvaMetaData;

class PhotoSequenceRender : public cor::SequenceRender {
 public:
  // The group of the parameters' source path, looked up in the registry.
  PhotoSequenceRender(std::shared_ptr<PersistentExportParam> param, const SourceGroupManager& registry);
  ~PhotoSequenceRender() override;
  PhotoSequenceRender(const PhotoSequenceRender&) = delete;
  PhotoSequenceRender& operator=(const PhotoSequenceRender&) = delete;

  // False without a group, for an index outside the group (E line), for a
  // photo that does not decode whole (JudgeMember; its refusal kept in
  // failure()), when the offscreen environment cannot be made, for a photo
  // without metadata and when the picture cannot be read back.
  bool GetMediaSample(int32_t total, int32_t index, std::shared_ptr<cor::MediaSample>& out) override;
  // Whether the group's photo `index` decodes whole, by the whole-picture
  // check every photo road asks (the render engine's decoder asks only its
  // headers): empty when it does, else the refusal naming the photo's place
  // in the group, its file and the cause (damaged, coded in a way the
  // program does not read, too large, or gone).
  QString JudgeMember(int32_t index) const;
  // The refusal of the last photo GetMediaSample did not draw for its
  // picture; empty when there was none.
  const QString& failure() const { return failure_; }
  // Drops the model, ends and drops the renderer and the environment.
  void Release();

  const std::shared_ptr<SourceGroup>& group() const { return group_; }
  const std::shared_ptr<orxrender::RenderModel>& rootRenderModel() const { return rootRenderModel_; }
  const std::shared_ptr<orxrender::OffscreenRender>& offscreenRender() const { return offscreenRender_; }

 private:
  bool CreateOffscreenRender();
  bool SetupRenderModel(const std::shared_ptr<orxrender::ImageAsset>& asset,
                        const std::shared_ptr<orxrender::ImageAssetSource>& source);
  void ApplyDefaultView(const std::shared_ptr<orxrender::ImageAsset>& asset, const CorvaMetaData& meta);

  std::shared_ptr<PersistentExportParam> param_;
  std::shared_ptr<Oryol::OffscreenEnv> offscreenEnv_;
  std::shared_ptr<orxrender::OffscreenRender> offscreenRender_;
  std::shared_ptr<orxrender::RenderModel> rootRenderModel_;
  std::shared_ptr<SourceGroup> group_;
  QString failure_;
};

}  // namespace atelier
