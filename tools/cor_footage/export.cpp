// cor_footage export IN OUT [--codec h264|hevc|prores] [--size WxH] [--start S --end S] [--stereo FLAGS]
//                     [--effect hdr|denoise] [--stabilize | --no-stabilize] [--no-dynamic-stitch]
//                     [--no-image-fusion] [--bitrate B] [--road auto|gl|cpu] [--filter enhance|underwater]
//                     [--logo IMAGE] [--view PAN,TILT,FOV]
//
// export: the project export an export job runs, headless: a project source
// of one clip of IN (the range in seconds, the whole video unless given), a
// project exporter with its export render, software decoding and encoding,
// the file's size and frame rate unless given. Progress goes to standard
// error, one JSON line of the result to standard output ("stitched" true
// for a dual-lens panorama stitched from its lenses; false for other footage,
// and when the file's lens offset could not be stitched: the frames exported
// as they are, with a line saying so and no 360-degree tags; a flat clip
// carries no 360-degree tags either, an equirectangular one keeps them;
// "stabilized" the choice it ran with, "dynamic_stitch" and "image_fusion"
// those it stitched with, false where it stitched nothing). --effect turns on
// the export dialogs' AI effect of that name ("Huelift" or "Remove Grain"):
// the frames go through the export's enhancement. The stitching and picture
// choices are a new project's of IN, as the window's export takes them
// (dynamic stitching and image fusion on, stabilised by a camera file's
// gyro); --no-dynamic-stitch, --no-image-fusion and --no-stabilize turn one
// off, --stabilize turns the stabilisation on; --bitrate sets the video's
// bits per second;
// --filter turns on the project's colour enhancement or underwater colour
// filter (repeatable); --logo puts IMAGE at the nadir as the export's logo;
// --road forces the render engine (gl) or the CPU blend plan (cpu) where the
// automatic choice would take the other; --view reframes the export to the
// flat view of pan, tilt and vertical field of view in degrees (a project's
// key frame at the start, seen from the sphere's centre), as the window
// exports a reframed clip; a second --view is the view at the end, the view
// moving from the first to it. "road" in the result tells which
// road drew the frames and why. Needs an X display.
// Exit status 0 only when the export finished; 1 when it failed or the input
// is not a video (or cannot be exported as asked: a size below the least
// the blend stitches, --view of a flat video), with the reason on standard
// error and no file at OUT; 2 with the usage for bad arguments (a --view
// value outside its range named with the range).
#include <QApplication>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "Core/private/qt/qtPlatform.h"
#include "av_toolbox/demuxer.h"
#include "common/tool_display.h"
#include "cor_footage/commands.h"
#include "exporter/util/VideoWriter.h"
#include "knifebase/MemoryRelease.h"
#include "llog/llog.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_loader.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"
#include "project/rendering/project_export_render.h"
#include "project/rendering/project_exporter.h"
#include "project/rendering/project_source.h"

namespace cor_footage {
namespace {

struct ExportRequest {
  std::string in, out;
  int codec = 0;  // 0 H.264, 1 HEVC, 2 ProRes
  int width = 0, height = 0;  // 0: the file's display size
  double start = 0.0, end = -1.0;  // seconds; end < 0: the whole video
  int stereo = 64;  // 64: no stereo layout
  bool huelift = false, removeGrain = false;  // --effect hdr, --effect denoise
  // Against a new project's choices: 1 on, 0 off, -1 the project's.
  int stabilize = -1;  // --stabilize, --no-stabilize
  int dynamicStitch = -1;  // --no-dynamic-stitch
  int imageFusion = -1;  // --no-image-fusion
  int64_t bitrate = 0;  // --bitrate: bits per second; 0: a third of a bit per pixel and frame
  std::string road = "auto";  // --road auto|gl|cpu
  bool enhance = false, underwater = false;  // --filter enhance, --filter underwater
  std::string logo;  // --logo: the logo's picture
  // --view PAN,TILT,FOV (degrees): the view at the start, and at the end
  // where given twice.
  std::vector<std::array<double, 3>> views;
};

// The least and most field of view of a reframed view, in degrees: the
// range over which the CPU remap plan and the renderer draw the view alike
// (cor_export's --fov takes the same).
constexpr double kLeastViewFov = 1.0, kMostViewFov = 170.0;

// One --view value into the angles; what is wrong with it otherwise, naming
// the value and its range.
std::string parseView(const std::string& v, std::array<double, 3>& angles) {
  std::string parts[3];
  size_t from = 0;
  for (int k = 0; k < 3; ++k) {
    const size_t comma = k < 2 ? v.find(',', from) : std::string::npos;
    if (k < 2 && comma == std::string::npos) return "--view takes PAN,TILT,FOV in degrees, not " + v;
    parts[k] = v.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    from = comma + 1;
    char* end = nullptr;
    angles[k] = std::strtod(parts[k].c_str(), &end);
    if (parts[k].empty() || *end || !std::isfinite(angles[k]))
      return "--view takes PAN,TILT,FOV in degrees, not " + v;
  }
  const struct {
    const char* name;
    double least, most;
    const char* range;
  } bounds[3] = {{"pan", -360.0, 360.0, "-360 to 360"},
                 {"tilt", -90.0, 90.0, "-90 to 90"},
                 {"field of view", kLeastViewFov, kMostViewFov, "1 to 170"}};
  for (int k = 0; k < 3; ++k)
    if (!(angles[k] >= bounds[k].least && angles[k] <= bounds[k].most))
      return "--view " + v + ": the " + bounds[k].name + " " + parts[k] + " is outside " + bounds[k].range +
             " degrees";
  return {};
}

// The request of the command line; false with what was wrong where it can
// say more than the usage.
bool parseExport(int argc, char** argv, ExportRequest& r, std::string& why) {
  std::vector<std::string> files;
  bool hasStart = false, hasEnd = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.empty() || a[0] != '-') {
      files.push_back(a);
      continue;
    }
    if (a == "--stabilize" || a == "--no-stabilize") {
      r.stabilize = a == "--stabilize" ? 1 : 0;
      continue;
    }
    if (a == "--no-dynamic-stitch") {
      r.dynamicStitch = 0;
      continue;
    }
    if (a == "--no-image-fusion") {
      r.imageFusion = 0;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    char* end = nullptr;
    if (a == "--codec") {
      static const std::map<std::string, int> codecs = {{"h264", 0}, {"hevc", 1}, {"prores", 2}};
      const auto found = codecs.find(v);
      if (found == codecs.end()) return false;
      r.codec = found->second;
    } else if (a == "--size") {
      if (!parseSize(v, r.width, r.height)) return false;
    } else if (a == "--start" || a == "--end") {
      const double seconds = std::strtod(v.c_str(), &end);
      if (v.empty() || *end || !(seconds >= 0.0) || seconds > 1e7) return false;
      (a == "--start" ? r.start : r.end) = seconds;
      (a == "--start" ? hasStart : hasEnd) = true;
    } else if (a == "--stereo") {
      const long flags = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || flags < 0 || flags > 0xffff) return false;
      r.stereo = int(flags);
    } else if (a == "--road") {
      if (v != "auto" && v != "gl" && v != "cpu") return false;
      r.road = v;
    } else if (a == "--bitrate") {
      const long long bits = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end || bits < 1000 || bits > 2000000000) return false;
      r.bitrate = bits;
    } else if (a == "--filter") {
      if (v == "enhance") {
        r.enhance = true;
      } else if (v == "underwater") {
        r.underwater = true;
      } else {
        return false;
      }
    } else if (a == "--logo") {
      if (v.empty()) return false;
      r.logo = v;
    } else if (a == "--view") {
      std::array<double, 3> angles{};
      why = parseView(v, angles);
      if (!why.empty()) return false;
      if (r.views.size() == 2) {
        why = "--view is given at most twice: the view at the start and the view at the end";
        return false;
      }
      r.views.push_back(angles);
    } else if (a == "--effect") {
      if (v == "hdr") {
        r.huelift = true;
      } else if (v == "denoise") {
        r.removeGrain = true;
      } else {
        return false;
      }
    } else {
      return false;
    }
  }
  if (hasStart != hasEnd || (hasEnd && r.end <= r.start) || files.size() != 2) return false;
  r.in = files[0];
  r.out = files[1];
  return true;
}

}  // namespace

int exportVideo(int argc, char** argv) {
  ExportRequest r;
  std::string why;
  if (!parseExport(argc, argv, r, why)) {
    if (!why.empty()) std::cerr << "cor_footage: " << why << "\n";
    return Usage();
  }
  const auto fail = [](const std::string& why) {
    std::cerr << "cor_footage: " << why << "\n";
    return 1;
  };
  const QString in = QString::fromLocal8Bit(r.in.c_str());
  const QString out = QString::fromLocal8Bit(r.out.c_str());
  if (!QFileInfo(in).isFile()) return fail("no file " + r.in);
  if (QFileInfo(in).canonicalFilePath() == QFileInfo(out).canonicalFilePath())
    return fail("the output would overwrite " + r.in);
  if (!cor_tools::DisplayOpens("cor_footage", argc, argv)) return cor_tools::kNoDisplayStatus;
  // The allocator set up as the window sets it before its first window
  // (frame-sized blocks mapped on their own, small pages): the export costs
  // the memory the window's export costs.
  knife::KeepLargeBlocksReturnable();
  Oryol::PlatformSetupStage0();
  QApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);
  LogOptions::Instance().min_severity = LLOG_WARNING;

  const auto meta = atelier::MetadataCache::instance().getMetadata(in, true);
  if (!meta || !meta->IsVideo() || !meta->GetAsset()) {
    // A movie box the media reader refuses (a time scale or an edit list it
    // cannot read as it stands) is named with its cause.
    cor::Demuxer probe(r.in, 0, cor::kNoNetworkId);
    probe.SetFastParse(true);
    const std::string refusal = probe.Open(nullptr, nullptr) != 0 ? probe.GetRefusal() : std::string();
    probe.Close();
    if (!refusal.empty()) return fail("no export of " + r.in + ": " + refusal);
    return fail(r.in + " is not a video");
  }
  // The file's footage unit, of the type the window's list gives it (a
  // static time-lapse reads its frames bounded by its media length).
  if (!meta->GetSourceGroup()) {
    auto group = std::make_shared<atelier::SourceGroup>();
    group->addPath(in);
    group->setGroupPath(in);
    group->setFootageType(atelier::FootageLoader::footageTypeOf(meta->GetAsset()));
    meta->SetSourceGroup(group);
  }
  const double duration = meta->GetDurationMs() / 1000.0;
  if (r.end < 0.0) r.end = duration;
  if (r.end <= r.start || (duration > 0.0 && r.end > duration + 1e-3))
    return fail("the range " + std::to_string(r.start) + " to " + std::to_string(r.end) + " s is not within the " +
                std::to_string(duration) + " s of " + r.in);
  const bool sized = r.width != 0;
  if (!sized) {
    // The file's size, or the nearest the encoder takes (as the window's
    // export dialog offers it).
    const atelier::DisplaySize size = meta->GetDisplaySize();
    std::tie(r.width, r.height) = cor::EncodableFrameSize(size.width, size.height);
  }
  const int fps = int(meta->GetFrameRate() + 0.5f);
  if (r.width < 2 || r.height < 2 || fps <= 0) return fail(r.in + " has no usable size or frame rate");
  // A dual-lens panorama is stitched: below the least its blend draws it is
  // refused before the export, the size named (a plain 360 clip is not
  // blended, and takes any size the encoder takes).
  const bool panorama = atelier::PersistentExportParam::isSphericalFootage(meta.get());
  const bool stitched = meta->GetMediaType() && meta->GetMediaType()->GetCode() == 1;
  // (The least first, so that the size an odd one is told to take is one
  // that exports.)
  std::string sizeCause = stitched ? cor::UnstitchableSizeCause(r.width, r.height) : std::string();
  if (sizeCause.empty() && sized) sizeCause = cor::UnencodableSizeCause(r.width, r.height);
  if (!sizeCause.empty())
    return fail("no export of " + r.in + " at --size " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                ": " + sizeCause);
  // A flat view is looked at inside a 360 clip: a flat clip has none.
  if (!r.views.empty() && !panorama)
    return fail("no export of " + r.in + " with --view: it is a flat video, and --view reframes a 360 clip");

  auto source = std::make_shared<atelier::ProjectSource>();
  if (!source->addVideoClip(std::vector<std::string>{r.in}, nullptr, int64_t(r.start * 1000.0 + 0.5),
                            int64_t(r.end * 1000.0 + 0.5), -1))
    return fail("cannot make a clip of " + r.in);
  auto param = std::make_shared<atelier::PersistentExportParam>();
  param->filePath = in;
  param->exportKind = atelier::PersistentExportParam::Video;
  param->setResolution(r.width, r.height);
  param->startTime = float(r.start);
  param->endTime = float(r.end);
  param->encodingFormat = r.codec;
  param->stereoLayout = r.stereo;
  param->setAiEffects(false, r.huelift, r.removeGrain);
  // The choices a new project of the file has, as the window's export
  // dialog takes them, then the options.
  atelier::StitchingPrefs prefs;
  prefs.applyFileDefaults(in);
  param->takeStitchingChoices(prefs);
  if (r.stabilize >= 0) param->stabilization = r.stabilize == 1;
  if (r.dynamicStitch >= 0) param->dynamicStitching = r.dynamicStitch == 1;
  if (r.imageFusion >= 0) param->imageFusion = r.imageFusion == 1;
  param->colorEnhancement = param->colorEnhancement || r.enhance;
  param->underWaterCorrection = param->underWaterCorrection || r.underwater;
  if (!r.logo.empty()) {
    if (!QFileInfo(QString::fromLocal8Bit(r.logo.c_str())).isFile()) return fail("no logo picture " + r.logo);
    param->logoEnabled = true;
    param->logoPath = QString::fromLocal8Bit(r.logo.c_str());
    // 30 degrees square, at the nadir.
    param->logoSize = 0.5235988f;
    param->logoLocation = 0;
  }
  if (!r.views.empty()) {
    // The player's capture mode with a key frame at the start (and one at
    // the end of the range where two views are given).
    param->wideroamMode = true;
    param->projectSettings = std::make_shared<atelier::ProjectSettings>();
    for (size_t k = 0; k < r.views.size(); ++k) {
      atelier::CameraTransform view;
      view.distance = 0.0;
      view.pan = atelier::Angle::degrees(r.views[k][0]);
      view.tilt = atelier::Angle::degrees(r.views[k][1]);
      view.roll = atelier::Angle::degrees(0.0);
      view.fov = atelier::Angle::degrees(r.views[k][2]);
      const int64_t at = k == 0 ? 0 : int64_t((r.end - r.start) * 1000.0 + 0.5);
      param->projectSettings->addKeyFrame(atelier::KeyFrame(k == 0 ? "start" : "end", at, view));
    }
  }
  param->destFile = out;
  param->frameRate = meta->GetFrameRate();
  // About a third of a bit per pixel and frame.
  param->bitrate = r.bitrate > 0 ? r.bitrate : std::min<int64_t>(int64_t(r.width) * r.height * fps / 3, 400000000);
  // A panorama's own tags unless a stereo layout gives its own; a flat clip
  // carries none, as in the window's export.
  param->spherical = r.stereo == 64 && panorama;
  // The export queue's own set-up of the job (its frame rate, its queues
  // between decoder, render and writer), on software decoding and encoding.
  auto info = atelier::RunnableExporter::makeSoftwareExporterInfo(*param);
  param->exporterInfo = info;

  std::mutex mutex;
  std::condition_variable ended;
  bool done = false, finished = false, plain = false;
  std::string outcome;
  std::shared_ptr<atelier::ProjectExportRender> render;
  {
    atelier::ProjectExporter exporter(source, param, nullptr);
    render = std::make_shared<atelier::ProjectExportRender>(source, param, nullptr);
    render->setRoad(r.road);
    exporter.SetRender(render);
    const auto end = [&](bool ok, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex);
      if (done) return;
      done = true, finished = ok, outcome = text;
      ended.notify_all();
    };
    QObject::connect(
        &exporter, &atelier::ProjectExporter::exportFinished, &exporter,
        [&](cor::Exporter::State state, int addition, QString desc) {
          end(state == cor::Exporter::kStateFinished,
              desc.toStdString() + " (state " + std::to_string(int(state)) + ", " + std::to_string(addition) + ")");
        },
        Qt::DirectConnection);
    QObject::connect(
        &exporter, &atelier::ProjectExporter::exportFailed, &exporter,
        [&](int subState) { end(false, "the export failed (" + std::to_string(subState) + ")"); },
        Qt::DirectConnection);
    QObject::connect(
        &exporter, &atelier::ProjectExporter::exportWarned, &exporter,
        [](cor::Exporter::State state, int addition) {
          std::cerr << "warning: state " << int(state) << ", " << addition << "\n";
        },
        Qt::DirectConnection);
    QObject::connect(
        &exporter, &atelier::ProjectExporter::plainPictureExport, &exporter,
        [&](QString note) {
          plain = true;
          std::cerr << "cor_footage: " << r.in << ": " << note.toStdString() << "\n";
        },
        Qt::DirectConnection);
    QObject::connect(
        &exporter, &atelier::ProjectExporter::progressChanged, &exporter,
        [](double progress) { std::cerr << "progress " << progress << "\n"; }, Qt::DirectConnection);
    exporter.Start();
    {
      std::unique_lock<std::mutex> lock(mutex);
      ended.wait(lock, [&] { return done; });
    }
    exporter.Release();
  }
  // A failed export leaves the output as it was: its writer removes only the
  // file it wrote beside it, never a file another run put at the output.
  if (!finished) {
    return fail("no export of " + r.in + ": " + outcome);
  }
  // The rate the file was written at, as ffprobe gives it (29.97 for a
  // 30000/1001 file, not the whole number the bit rate is worked out from).
  const double writtenFps = std::round(double(meta->GetFrameRate()) * 1000.0) / 1000.0;
  const bool drewStitch = !plain && stitched;
  std::cout << Json({{"path", r.out}, {"width", r.width}, {"height", r.height}, {"fps", writtenFps},
                     {"start", r.start}, {"end", r.end}, {"stitched", drewStitch}, {"road", render->roadNote()},
                     {"stabilized", param->stabilization},
                     // What was drawn: a seam and a fusion only where lenses were stitched.
                     {"dynamic_stitch", drewStitch && param->dynamicStitching},
                     {"image_fusion", drewStitch && param->imageFusion}})
            << "\n";
  return 0;
}

}  // namespace cor_footage
