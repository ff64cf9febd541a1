// The wide-angle raw photo export: develop, dewarp, save.
#include "models/wide_angle_raw_exporter.h"

#include <llog/llog.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>
#include <CameraModel/FisheyeImageModel.h>
#include <Source/FisheyeResolve.h>
#include <Source/ImageAsset.h>
#include <glm/glm.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include <av_toolbox/frame_util.h>

#include "isp/geometry.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/persistent_export_param.h"
#include "models/runnable_exporter.h"
#include "utilities/path_resolver.h"
#include "utilities/raw_image_utils.h"
#include "rir/dng.h"

namespace atelier {
namespace {

// The DNG reader and developer take narrow strings, so Qt paths are converted to the local 8-bit
// encoding first.
std::string local8Bit(const QString& path) { return path.toLocal8Bit().toStdString(); }

}  // namespace

// Appended directly to the application's folder, which Qt returns without a closing slash, so the
// leading slash is needed.
const char WideAngleRawExporter::kModelPath[] = "/data/raw_denoise/raw_denoise_17ef97fd.mnn";
const char WideAngleRawExporter::kLutPath[] = "/data/lut/577wide.ilut";

// The exporter is held as a plain pointer and must outlive this object. exportDngImage meets this
// by running a temporary inside one of the exporter's own methods.
WideAngleRawExporter::WideAngleRawExporter(std::shared_ptr<PersistentExportParam> param, RunnableExporter* exporter)
    : param_(std::move(param)), exporter_(exporter) {}

cv::Mat WideAngleRawExporter::loadRawImage() {
  return RunnableExporter::developWideAngleRaw(param_->filePath, param_->clearix());
}

bool WideAngleRawExporter::renderAndSave(const cv::Mat& image, const QString& path) {
  // Takes 8-bit, three-channel pictures in BGR order; an empty picture or another type counts as a
  // failed save.
  if (image.empty() || image.type() != CV_8UC3) return false;
  auto frame = cor::NewVideoFrame(image.cols, image.rows, AV_PIX_FMT_RGB24, 1);
  if (!frame) return false;
  // This matrix wraps the frame's own buffer, with the frame's line size as step because rows may
  // be padded. cvtColor fills it in place since size and type already match; with a mismatch it
  // would allocate new memory and leave the frame unfilled.
  cv::Mat rgb(image.rows, image.cols, CV_8UC3, frame->data[0], frame->linesize[0]);
  cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
  // The picture is dewarped in the frame the file stores, which its lens
  // offset describes, and then turned upright by the camera's posture and
  // the file's orientation, so a record of the upright size renders the
  // stored frame's view with its sides swapped where the turn swaps them.
  const auto metadata = MetadataCache::instance().getMetadata(param_->filePath, true);
  std::shared_ptr<orxrender::Asset> asset = metadata ? metadata->GetAsset() : nullptr;
  if (!asset) return false;
  return exporter_->renderMergedFrame(frame, param_->filePath, path, exporter_->createRenderModel(asset, true));
}

// Returns 0 both when the reader reports an error and when it throws, so a caller cannot tell
// these from a stored 0.
int32_t WideAngleRawExporter::recordOrientation(const QString& path) {
  rir::Dng dng;
  try {
    if (dng.Read(local8Bit(path)) != 0) return 0;
    return dng.GetImageParams().orientation;
  } catch (const rir::DngException& e) {
    LLOG(VERBOSE) << "the orientation of " << local8Bit(path) << " was not read: " << e.reason();
    return 0;
  }
}

// Finds how the stored picture is turned by nudging the view direction right and down from the
// centre and seeing which way the matching pixel moves. The two moves, reduced to whole axes, give
// the turn code. A record that is empty or resolves to no lens gives 8.
int32_t WideAngleRawExporter::dewarpTurn(const std::string& lensRecord) {
  const auto fisheye = lensRecord.empty() ? nullptr : ZedeVazurozaRer::Func::ResolveFisheyeModel(lensRecord);
  if (!fisheye || fisheye->GetModelCount() == 0) return 8;
  const orxrender::FisheyeImageModel& lens = fisheye->GetModel(0);
  // The sphere's point under a screen direction is looked up in the picture
  // through the lens's rotation (the one-lens dewarp's texture coordinates).
  const glm::mat3 toLens(lens.RotateMatrix() * orxrender::FisheyeBaseRotation());
  const auto pixelOf = [&](const glm::vec3& direction) {
    float u = 0.0f, v = 0.0f;
    lens.Project(toLens * glm::normalize(direction), &u, &v);
    // Scaled to pixels so that steps along both axes compare equally in a picture that is not
    // square.
    return cv::Point2d(double(u) * lens.width, double(v) * lens.height);
  };
  // A small step keeps the measured move close to the lens's direction at the centre, before its
  // curvature matters.
  constexpr float kStep = 1e-3f;
  const glm::vec3 centre(0.0f, 0.0f, -1.0f), right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
  const cv::Point2d at = pixelOf(centre);
  // One axis must move more than twice as far as the other to count: a step of (3, 1) becomes (1,
  // 0), while (3, 2) is undecided and becomes (0, 0).
  const auto axisOf = [](const cv::Point2d& step) {
    if (std::abs(step.x) > 2.0 * std::abs(step.y)) return cv::Point(step.x > 0 ? 1 : -1, 0);
    if (std::abs(step.y) > 2.0 * std::abs(step.x)) return cv::Point(0, step.y > 0 ? 1 : -1);
    return cv::Point(0, 0);
  };
  // The second nudge subtracts up, thus points down, as picture rows do: an upright picture gives
  // (1, 0) and (0, 1).
  return rir::isp::TurnCodeOfAxes(axisOf(pixelOf(centre + kStep * right) - at),
                                  axisOf(pixelOf(centre - kStep * up) - at));
}

// Each way through ends in one call of finish, with the error state when developing or saving
// fails. The work is done on the calling thread.
void WideAngleRawExporter::run() {
  // Progress is reported under the requested name throughout, even if the picture is saved under
  // another one.
  const QString dest = exporter_->destFile_;
  emit exporter_->progressChanged(dest, 0.25);
  const cv::Mat image = loadRawImage();
  emit exporter_->progressChanged(dest, 0.5);
  if (image.empty() || image.rows == 0 || image.cols == 0) {
    exporter_->finish(cor::Exporter::kStateError, -1, RunnableExporter::tr("Read dng failed."));
    return;
  }
  emit exporter_->progressChanged(dest, 0.75);
  const QFileInfo info(dest);
  const QString folder = info.absolutePath();
  // The output name is settled after developing has succeeded, right before the save that uses it.
  const QString output = folder + "/" + util::PathResolver::makeUniqueFileName(folder, info.fileName());
  if (!renderAndSave(image, output))
    exporter_->finish(cor::Exporter::kStateError, -1, RunnableExporter::tr("Save image failed."));
  else
    exporter_->finish(cor::Exporter::kStateFinished, 0, "Finished");
}

// The AI development is an attempt: a missing model, a missing table or an empty result each leads
// on to the simple development. An empty result from here therefore means that the simple one
// failed as well.
cv::Mat RunnableExporter::developWideAngleRaw(const QString& path, bool aiRaw) {
  const std::string file = local8Bit(path);
  if (aiRaw) {
    const QString folder = QCoreApplication::applicationDirPath();
    const QString model = folder + WideAngleRawExporter::kModelPath;
    const QString lut = folder + WideAngleRawExporter::kLutPath;
    // One W line names what is missing; the simple development stands in.
    if (!QFileInfo::exists(model)) {
      LLOG(WARNING) << "the raw denoise model is missing, developing simply: " << local8Bit(model);
    } else if (!QFileInfo::exists(lut)) {
      LLOG(WARNING) << "the colour table is missing, developing simply: " << local8Bit(lut);
    } else {
      cv::Mat developed = DngUtility::processAiRaw(file, local8Bit(lut), local8Bit(model), false);
      if (!developed.empty()) return developed;
      LLOG(WARNING) << "the AI raw development failed, developing simply: " << file;
    }
  }
  return DngUtility::loadDngAsStoredRgb(file);
}

void RunnableExporter::exportDngImage() {
  const auto metadata = MetadataCache::instance().getMetadata(param_->filePath, true);
  // Files without metadata take the ordinary export, as do those that are not wide-angle.
  if (metadata && metadata->IsWideAngle()) {
    WideAngleRawExporter(param_, this).run();
    return;
  }
  exportSingleDng();
}

}  // namespace atelier
