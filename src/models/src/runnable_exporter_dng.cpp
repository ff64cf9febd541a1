// The raw road of the export thread: a two-lens DNG stitched in the raw
// domain by the raw template blender and written as a DNG again, and the
// merged DNG of an HDR or night DNG group with its stitched JPEG preview.
#include <Base/CorvanaCamera.h>
#include <RenderModel/Features/LogoFeature.h>
#include <RenderModel/Features/StabilizerFeature.h>
#include <RenderModel/RenderModel.h>
#include <RenderModel/RenderModelType.h>
#include <Source/FisheyeResolve.h>
#include <Source/ImageAsset.h>
#include <Stabilization/Stabilizer.h>
#include <TemplateBlender/TemplateBlender.h>
#include <LensOffset/OffsetConversions.h>
#include <av_toolbox/frame_util.h>
#include <llog/llog.h>
#include <knifebase/AsideFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <glm/glm.hpp>
#include <vector>
#include <glm/gtx/euler_angles.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "isp/geometry.h"
#include "isp/white_balance.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/media_type.h"
#include "meta_data/metadata_cache.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/wide_angle_raw_exporter.h"
#include "project/render_model_builders.h"
#include "project/stabilizer_cache.h"
#include "utilities/helpers.h"
#include "rir/dng.h"
#include "utilities/image_metadata.h"
#include "utilities/offset_helper.h"
#include "utilities/path_resolver.h"
#include "utilities/raw_image_utils.h"

namespace atelier {
namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr int kRawBlenderType = 13;
constexpr int kStereoMedia = 0;
constexpr int kPanoramaMedia = 1;
constexpr int kHdrFootage = 4;
constexpr int kNightFootage = 10;

std::string local8Bit(const QString& path) { return path.toLocal8Bit().toStdString(); }

int mediaKind(const std::shared_ptr<CorvaMetaData>& metadata) {
  return metadata && metadata->GetMediaType() ? metadata->GetMediaType()->GetCode() : -1;
}

std::string cameraModelOf(const CorvaMetaData& metadata) {
  const auto* camera = metadata.GetAssetCamera();
  return camera ? camera->GetName() : std::string();
}

// The raw lens type each camera's offsets are rewritten for.
int rawLensTypeOf(const std::string& model) {
  static const std::pair<const char*, int> kTable[] = {
      {"Corvana Heron2", 13}, {"Corvana Heron", 3}, {"Corvana Kestrel S", 15},
      {"Corvana ZEPHYR", 21}, {"Corvana HeronR", 13},
  };
  for (const auto& [name, lens] : kTable)
    if (model == name) return lens;
  return -1;
}

// An 8-bit BGR picture as an RGB24 frame (alignment 1); null when empty.
std::shared_ptr<AVFrame> rgbFrameOf(const cv::Mat& bgr) {
  if (bgr.empty() || bgr.type() != CV_8UC3) return nullptr;
  auto frame = cor::NewVideoFrame(bgr.cols, bgr.rows, AV_PIX_FMT_RGB24, 1);
  if (!frame) return nullptr;
  cv::Mat rgb(bgr.rows, bgr.cols, CV_8UC3, frame->data[0], frame->linesize[0]);
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  return frame;
}

}  // namespace

std::string RunnableExporter::convertOffsetForRawStitching(const std::string& cameraModel, const std::string& offset) {
  if (cameraModel.empty() || offset.empty()) return offset;
  const int lens = rawLensTypeOf(cameraModel);
  if (lens < 0) {
    LLOG(VERBOSE) << "no raw lens type for camera " << cameraModel << ", the offset stays as it is";
    return offset;
  }
  std::string converted;
  cor::ConvertOffsetToLensType(offset, converted, lens);
  return converted;
}

std::shared_ptr<cor::TemplateBlender> RunnableExporter::makeRawBlender(
    const std::shared_ptr<CorvaMetaData>& metadata) const {
  if (!metadata) return nullptr;
  int value = 0;
  if (mediaKind(metadata) == kStereoMedia) value = param_->stereoLayout == 2 ? 9 : 7;
  auto blender = std::make_shared<cor::TemplateBlender>(kRawBlenderType, value);
  return blender->implementation() ? blender : nullptr;
}

bool RunnableExporter::computeDngStabilization(const QString& path, cv::Mat& rotation) {
  const auto metadata = MetadataCache::instance().getMetadata(path, true);
  std::shared_ptr<orxrender::Asset> asset = metadata ? metadata->GetAsset() : nullptr;
  if (!asset) {
    auto image = std::make_shared<orxrender::ImageAsset>(local8Bit(path), orxrender::kNoNetworkId);
    if (image->Parse(285)) asset = image;
  }
  if (!asset) return false;
  const auto stabilizer = StabilizerCache::instance().getStabilizer(asset.get(), true);
  if (!stabilizer) return false;
  const glm::mat4 q = stabilizer->GetStabilizerMatrix(0.0);
  const glm::mat4 m =
      glm::yawPitchRoll(-kPi / 2, 0.0f, -kPi / 2) * q * glm::yawPitchRoll(kPi / 2, -kPi / 2, 0.0f);
  rotation.create(3, 3, CV_32FC1);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rotation.at<float>(i, j) = m[i][j];
  return true;
}

bool RunnableExporter::blendingDng(rir::Dng* dng, const std::shared_ptr<CorvaMetaData>& metadata,
                                   const std::shared_ptr<cor::TemplateBlender>& blender) {
  if (!dng || !metadata || !blender) {
    LLOG(VERBOSE) << "params for blending dng is invalid.";
    return false;
  }
  if (metadata->IsWideAngle()) {
    // A wide-angle raw is written as the camera stored it, its Orientation
    // saying how a reader turns it to show what the job's JPEG shows: the
    // turn the one-lens dewarp gives the stored frame (from the lens record
    // the photo road dewarps with), then the camera's posture and the
    // file's own Orientation (photoTurn). The record's table is its own
    // inverse, so the code of a turn is the turn that undoes it.
    const std::string lensRecord =
        OffsetHelper::protectionCaseOffset(metadata->GetStoredOffset(), param_->accessory, metadata->GetAsset());
    int32_t dewarp = WideAngleRawExporter::dewarpTurn(lensRecord);
    if (dewarp == 8) {
      LLOG(VERBOSE) << "the lens record of " << metadata->GetPath() << " gives the dewarp no turn: " << lensRecord;
      dewarp = 0;
    }
    const int32_t turn =
        rir::isp::ComposeTurnCodes(dewarp, photoTurn(QString::fromLocal8Bit(metadata->GetPath().c_str())));
    try {
      dng->SetOrientation(rir::isp::TurnCodeOfRecordOrientation(turn == 8 ? 0 : turn));
    } catch (const rir::DngException& e) {
      LLOG(VERBOSE) << "the orientation of " << metadata->GetPath() << " was not set: " << e.reason();
      return false;
    }
    return true;
  }
  std::string offset = metadata->GetStoredOffset();
  if (offset.empty()) {
    LLOG(VERBOSE) << "Image offset is empty. File name: " << metadata->GetPath();
    return false;
  }
  const std::string model = cameraModelOf(*metadata);
  offset = OffsetHelper::protectionCaseOffset(offset, param_->accessory, metadata->GetAsset());
  offset = convertOffsetForRawStitching(model, offset);
  if (model == "Corvana HeronR") blender->setBlendWidth(param_->accessory != 0 ? 4.0f : 6.0f);
  if (!blender->init(offset)) {
    LLOG(VERBOSE) << "the offset builds no raw stitching maps: " << offset;
    return false;
  }
  if (param_->stabilization && mediaKind(metadata) == kPanoramaMedia) {
    cv::Mat rotation = cv::Mat::eye(3, 3, CV_32FC1);
    if (computeDngStabilization(QString::fromLocal8Bit(metadata->GetPath().c_str()), rotation))
      blender->setRotationMatrix(rotation);
    else
      LLOG(VERBOSE) << "The dng file can't be stabilized because of missing of gyro data";
  }
  try {
    const rir::DngImageParams params = dng->GetImageParams();
    blender->setRawType(params.bayerPattern);
    blender->setDemosaicParam(static_cast<uint16_t>(std::lround(params.whiteLevel)));
    cv::Mat raw = dng->GetRawImage();
    if (raw.empty() || raw.type() != CV_16UC1) {
      LLOG(VERBOSE) << "the dng holds no 16-bit raw mosaic: " << metadata->GetPath();
      return false;
    }
    if (rir::isp::RawSubtractBlack(raw, raw, params).code != 0) return false;
    // The raw panorama has the transposed shape of the lens mosaic.
    cv::Mat out = cv::Mat::zeros(raw.cols, raw.rows, CV_16UC1);
    if (blender->blendImage(raw, out) != 0) {
      LLOG(VERBOSE) << "the raw blend wrote nothing: " << metadata->GetPath();
      return false;
    }
    if (rir::isp::RawAddBackBlack(out, out, params).code != 0) return false;
    dng->SetRawImage(out);
    // The stitched panorama stands upright whatever the camera's turn was.
    dng->SetOrientation(0);
  } catch (const rir::DngException& e) {
    LLOG(VERBOSE) << "dng exception while blending: " << e.reason();
    return false;
  }
  return true;
}

std::shared_ptr<orxrender::RenderModel> RunnableExporter::createRawPreviewModel(
    const std::shared_ptr<CorvaMetaData>& metadata) {
  using orxrender::RenderModelType;
  if (!metadata) return nullptr;
  const std::shared_ptr<orxrender::Asset> asset = metadata->GetAsset();
  RenderModelType type(RenderModelType::PLANE_STITCHING);
  type.SetDynamicVertex(true);
  const auto stabilizer = asset ? StabilizerCache::instance().getStabilizer(asset.get(), true) : nullptr;
  // A wide-angle raw is dewarped as the single photo road dewarps it.
  if (metadata->IsWideAngle()) return createRenderModel(asset, true);
  std::string offset = OffsetHelper::adjustOffsetForAccessory(metadata->GetStoredOffset(), asset, true);
  offset = OffsetHelper::protectionCaseOffset(offset, param_->accessory, asset);
  type.SetFisheyeModel(ZedeVazurozaRer::Func::ResolveFisheyeModel(offset));
  type.SetImageLayout(orxrender::ImageLayout(0));
  util::Helpers::setupDynamicStitching(type, true, param_->accessory, param_->skykit, true, false, true);
  auto model = atelier::createRenderModel(type);
  if (!model) return nullptr;
  if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(model.get()); feature && stabilizer) {
    feature->SetStabilizer(stabilizer);
    feature->SetStabilizerEnabled(param_->stabilization);
  }
  if (auto* logo = dynamic_cast<orxrender::LogoFeature*>(model.get())) logo->SetLogoEnabled(false);
  return model;
}

bool RunnableExporter::renderSingleDng(const QString& sourcePath, const QString& destPath) {
  // Read first: a DNG cut short has lost its camera trailer too, and would
  // be refused for the missing lens record without its cause.
  rir::Dng dng;
  if (dng.Read(local8Bit(sourcePath)) != 0) {
    saveError_ = sourcePath + ": " + QString::fromStdString(dng.GetReadError());
    LLOG(ERROR) << "failed to read dng file: " << local8Bit(saveError_);
    return false;
  }
  const auto metadata = MetadataCache::instance().getMetadata(sourcePath, true);
  const auto blender = makeRawBlender(metadata);
  if (!blender) {
    LLOG(VERBOSE) << "failed to create blender for raw stitching.";
    return false;
  }
  if (!blendingDng(&dng, metadata, blender)) {
    LLOG(VERBOSE) << "failed to blend dng file.";
    return false;
  }
  const bool panorama = mediaKind(metadata) == kPanoramaMedia;
  try {
    return writeDng(dng, destPath, sourcePath, panorama || metadata->IsWideAngle(), panorama);
  } catch (const rir::DngException& e) {
    // The job's one end report, with the writer's code.
    LLOG(VERBOSE) << "dng exception. " << e.code() << " " << e.reason();
    finish(cor::Exporter::kStateError, e.code(), "dng exception.");
    return false;
  }
}

bool RunnableExporter::writeDng(rir::Dng& dng, const QString& destPath, const QString& metadataSource,
                                bool copyMetadata, bool panorama) {
  // The negative's bytes first (the writer's exception passes on before
  // anything is made), then a file of this writer's own beside the
  // destination, shortened where the destination's name is long. A file that
  // cannot be made or written is the writer's failure, with its code.
  const std::vector<uint8_t> bytes = dng.WriteMemory();
  knife::AsideFile aside;
  if (!aside.Create(local8Bit(destPath))) {
    throw rir::DngException(rir::kDngErrorUnknown,
                            "cannot create a file beside " + local8Bit(destPath) + ": " + std::strerror(errno));
  }
  {
    QFile file(QString::fromLocal8Bit(aside.path().c_str()));
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
                             static_cast<qint64>(bytes.size()) &&
                         file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError)
      throw rir::DngException(rir::kDngErrorUnknown,
                              "cannot write " + local8Bit(destPath) + ": " + file.errorString().toStdString());
  }
  if (copyMetadata && !ImageMetadata().copyMetadata(local8Bit(metadataSource), aside.path(), panorama))
    LLOG(VERBOSE) << "the metadata of " << local8Bit(metadataSource) << " was not copied";
  // rename(2) replaces the destination in one step.
  if (!aside.Commit()) {
    LLOG(ERROR) << "failed to move the dng into place: " << local8Bit(destPath) << ": " << std::strerror(errno);
    return false;
  }
  return true;
}

bool RunnableExporter::writeDngPreview(const cv::Mat& developed, const QString& sourcePath, const QString& dngPath) {
  const QString jpgPath = util::PathResolver::replaceSuffix(dngPath, "jpg");
  const auto metadata = MetadataCache::instance().getMetadata(sourcePath, true);
  // The raw's lenses (lens 0 above lens 1) side by side, as its offset for
  // the raw lens type and the raw blender have them.
  cv::Mat picture = developed;
  if (!picture.empty() && picture.rows > picture.cols && !(metadata && metadata->IsWideAngle()))
    cv::hconcat(picture.rowRange(0, picture.rows / 2), picture.rowRange(picture.rows / 2, picture.rows / 2 * 2),
                picture);
  if (renderMergedFrame(rgbFrameOf(picture), sourcePath, jpgPath, createRawPreviewModel(metadata))) return true;
  LLOG(VERBOSE) << "failed to write the preview of " << local8Bit(dngPath);
  return false;
}

void RunnableExporter::exportSingleDng() {
  emit progressChanged(destFile_, 0.5);
  saveError_.clear();
  if (!renderSingleDng(param_->filePath, destFile_)) {
    // A write error has ended the job with its code already.
    finish(cor::Exporter::kStateError, -1,
           saveError_.isEmpty() ? tr("failed to export dng image.") : tr("failed to export dng image: %1").arg(saveError_));
    return;
  }
  // The stitched JPEG of the same raw beside it, stitched from the frame the
  // file stores (its lens offset's frame) as the negative was.
  writeDngPreview(DngUtility::loadDngAsStoredRgb(local8Bit(param_->filePath)), param_->filePath, destFile_);
  finish(cor::Exporter::kStateFinished, 0, "Finished");
}

bool RunnableExporter::renderStackedDng(SourceGroup& group) {
  const QStringList paths = group.paths();
  if (paths.isEmpty()) return false;
  // A member that does not read is named with its cause; the merge would
  // only say that the group does not stack.
  for (const QString& path : paths) {
    rir::Dng member;
    if (member.Read(local8Bit(path)) != 0) {
      saveError_ = path + ": " + QString::fromStdString(member.GetReadError());
      LLOG(ERROR) << "the merged raw is not exported: " << local8Bit(saveError_);
      return false;
    }
  }
  const auto metadata = MetadataCache::instance().getMetadata(paths.first(), true);
  const auto blender = makeRawBlender(metadata);
  if (!blender) {
    LLOG(VERBOSE) << "failed to create blender for raw stitching.";
    return false;
  }
  std::shared_ptr<rir::Dng> stacked;
  if (group.footageType() == kHdrFootage)
    stacked = HDRFileProcessor::mergeRawBracketsForExport(paths);
  else if (group.footageType() == kNightFootage)
    stacked = HDRFileProcessor::processSuperNightRawStackingForExport(paths);
  bool hasRaw = false;
  if (stacked) {
    try {
      hasRaw = !stacked->GetRawImage().empty();
    } catch (const rir::DngException&) {
    }
  }
  if (!hasRaw) {
    // Nothing is written for a group that does not stack.
    LLOG(VERBOSE) << "failed to process raw photo sequences.";
    return false;
  }
  if (!blendingDng(stacked.get(), metadata, blender)) {
    LLOG(VERBOSE) << "failed to blend dng file";
    return false;
  }
  const QString dngPath =
      param_->exportKind == PersistentExportParam::GroupMerged
          ? destFile_
          : param_->outputDir + "/" + util::PathResolver::getMergedImagePath(group.groupPath(), ".dng");
  const bool panorama = mediaKind(metadata) == kPanoramaMedia;
  try {
    if (!writeDng(*stacked, dngPath, paths.first(), panorama, true)) return false;
  } catch (const rir::DngException& e) {
    LLOG(VERBOSE) << "dng exception. " << e.code() << " " << e.reason();
    return false;
  }
  // The preview: the group merged for display, stitched and tagged like the
  // photo road's pictures.
  // The frame the files store, which their lens offset describes.
  writeDngPreview(group.footageType() == kHdrFootage
                      ? HDRFileProcessor::mergeRawBracketsForPreview(paths, false)
                      : HDRFileProcessor::processSuperNightRawStackingForPreview(paths, false),
                  paths.first(), dngPath);
  return true;
}

}  // namespace atelier
