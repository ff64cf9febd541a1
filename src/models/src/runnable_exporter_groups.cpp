// The merged photo groups of the export thread: an HDR bracket or a night
// burst of JPEGs merged by the group itself, stitched like a single photo,
// and for "all exposures" every member exported beside it.
#include <Engine/Offscreen/OffscreenEnv.h>
#include <RenderModel/RenderModel.h>
#include <Renderer/OffscreenRender.h>
#include <Source/ImageAsset.h>
#include <Source/SequenceSource.h>
#include <av_toolbox/media_sample.h>
#include <llog/llog.h>

#include <QDir>
#include <QFileInfo>

extern "C" {
#include <libavutil/frame.h>
}

#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

std::string local8Bit(const QString& path) { return path.toLocal8Bit().toStdString(); }

}  // namespace

bool RunnableExporter::renderMergedFrame(const std::shared_ptr<AVFrame>& merged, const QString& firstPath,
                                         const QString& dest, std::shared_ptr<orxrender::RenderModel> model) {
  // A wide-angle picture is rendered in the frame the files store (which
  // their lens offset describes) and then turned upright, as a single
  // photo of the group would be.
  const int32_t turn = photoTurn(firstPath);
  return saveFrame(turnedUpright(renderSingleFrame(merged, firstPath, std::move(model), storedFrameSize(turn)), turn),
                   firstPath, dest);
}

std::shared_ptr<AVFrame> RunnableExporter::renderSingleFrame(const std::shared_ptr<AVFrame>& merged,
                                                             const QString& firstPath,
                                                             std::shared_ptr<orxrender::RenderModel> model,
                                                             cv::Size size) {
  if (!merged) return nullptr;
  std::shared_ptr<Oryol::OffscreenEnv> env;
  std::shared_ptr<orxrender::OffscreenRender> render;
  if (!createOffscreenRender(env, render, size)) return nullptr;
  auto source = std::make_shared<orxrender::SequenceSource>(false);
  source->appContext = env->GetAppContext();
  source->Init();
  source->PushFrameGroup(std::make_shared<cor::VideoSampleGroup>(
      std::vector<std::shared_ptr<cor::MediaSample>>{cor::NewMediaSampleWithFrame(merged)},
      std::vector<std::shared_ptr<cor::MediaSample>>{}));
  if (source->HasNewFrame()) source->Update();
  // The merged picture is stitched with the first photo's lenses.
  const auto metadata = MetadataCache::instance().getMetadata(firstPath, true);
  std::shared_ptr<orxrender::Asset> asset =
      metadata ? std::dynamic_pointer_cast<orxrender::ImageAsset>(metadata->GetAsset()) : nullptr;
  if (!asset) asset = std::make_shared<orxrender::ImageAsset>(local8Bit(firstPath), orxrender::kNoNetworkId);
  render->SetRootRenderModel(model ? model : createRenderModel(asset, true));
  render->UpdateFrameGroup(source->GetFrameGroup());
  std::shared_ptr<AVFrame> rendered = readRenderedFrame(render, size);
  render->SetRootRenderModel(nullptr);
  model.reset();  // released while its context lives
  source->Deinit();
  render->Deinit();
  return rendered;
}

bool RunnableExporter::renderStackedJpeg(SourceGroup& group) {
  const std::shared_ptr<AVFrame> merged = group.processedFrame();
  const QStringList paths = group.paths();
  // A merge that left out a member that does not read is not the group's:
  // refused, naming the member and its cause.
  const QString failure = group.processedFailure();
  if (!failure.isEmpty()) {
    saveError_ = failure;
    LLOG(ERROR) << "the merged photo of " << local8Bit(group.groupPath()) << " is not exported: " << local8Bit(failure);
    return false;
  }
  if (!merged || paths.isEmpty()) {
    LLOG(VERBOSE) << "merged processing failed.";
    return false;
  }
  const QString dest = param_->exportKind == PersistentExportParam::GroupMerged
                           ? destFile_
                           : param_->outputDir + "/" + util::PathResolver::getMergedImagePath(group.groupPath(), ".jpg");
  const bool saved = renderMergedFrame(merged, paths.first(), dest);
  if (!saved) {
    LLOG(VERBOSE) << "failed to save merged file group.";
  } else if (param_->exportKind == PersistentExportParam::GroupMerged) {
    LLOG(INFO) << "succeed to save merged file group. Signal exporter finished.";
  }
  return saved;
}

void RunnableExporter::exportMergedGroupImages() {
  untaggedPanorama_.clear();
  const auto group = registry_->getSourceGroup(param_->filePath);
  if (!group) {
    finish(cor::Exporter::kStateError, -1, tr("Source group is empty."));
    return;
  }
  const QStringList paths = group->paths();
  const double step = paths.size() < 1 ? 0.25 : 1.0 / (paths.size() + 1);
  const bool raw = !paths.isEmpty() && isDngFile(local8Bit(paths.first()));
  QDir().mkpath(param_->outputDir);
  saveError_.clear();
  const bool merged = raw ? renderStackedDng(*group) : renderStackedJpeg(*group);
  const QString mergeError = saveError_;
  if (param_->exportKind == PersistentExportParam::GroupMerged) {
    if (merged)
      finish(cor::Exporter::kStateFinished, 0, "Finished");
    else if (!mergeError.isEmpty())
      finish(cor::Exporter::kStateError, -1, tr("Failed to export file: %1").arg(mergeError));
    else
      finish(cor::Exporter::kStateError, -1, tr("Failed to export file"));
    return;
  }
  emit progressChanged(destFile_, step);
  // Every exposure that reads is written; the first that does not is named
  // with its cause.
  int failed = 0;
  QString failure;
  for (int i = 0; i < paths.size(); ++i) {
    if (cancelled_.load()) {
      finish(cor::Exporter::kStateCancelled, -1, "Cancel");
      return;
    }
    const QString name = QFileInfo(paths[i]).fileName();
    const int dot = name.lastIndexOf('.');
    const QString output = param_->outputDir + "/" + (dot < 0 ? name : name.left(dot)) + (raw ? ".dng" : ".jpg");
    saveError_.clear();
    const bool written = raw ? renderSingleDng(paths[i], output) : exportSingleImage(paths[i], output);
    if (!written) {
      ++failed;
      if (failure.isEmpty())
        failure = saveError_.isEmpty()             ? paths[i]
                  : saveError_.contains(paths[i]) ? saveError_
                                                  : paths[i] + ": " + saveError_;
    }
    emit progressChanged(destFile_, (i + 2) * step);
  }
  if (failed > 0) {
    finish(cor::Exporter::kStateError, -1,
           tr("Failed to export %1 of %2 photos: %3").arg(failed).arg(paths.size()).arg(failure));
    return;
  }
  // The exposures are written either way; a merge that failed is still a
  // failed job, not "Finished".
  if (!merged) {
    finish(cor::Exporter::kStateError, -1,
           mergeError.isEmpty() ? tr("Failed to export the merged photo")
                                : tr("Failed to export the merged photo: %1").arg(mergeError));
    return;
  }
  LLOG(VERBOSE) << "Succeed to render merged file group, signal exporter finished.";
  finish(cor::Exporter::kStateFinished, 0, "Finished");
}

}  // namespace atelier
