/*
 * Reads the command line into options, draws the progress line and runs one export from input file
 * to encoded output. ParseExportArgs checks values one by one and then together, and
 * RefusalBeforeExport turns down inputs that would come to nothing. RunExportRoad repeats that
 * refusal, probes the media, fills the job's info and the render setup from options, trailer and
 * video track, and hooks a shared RoadFrameRender into the job through callbacks. The job reports
 * from its own threads while the caller waits on a condition variable, so the result is filled in
 * once an end state has arrived.
 */
#include "cor_export/export_road.h"

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <mutex>
#include <sstream>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
#include <libavutil/pixfmt.h>
}

#include "Source/ExtraInfoAsset.h"
#include "LensOffset/OffsetCheck.h"
#include "Stabilization/RollingShutterDefaults.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "av_toolbox/media_asset.h"
#include "exporter/ExportPace.h"
#include "exporter/renderExporter.h"
#include "exporter/util/VideoWriter.h"
#include "knifebase/AsideFile.h"
#include "llog/held_folder.h"
#include "llog/llog.h"
#include "road_frame_render.h"
#include "trailer_info/trailer_info.h"

namespace cor_export {

namespace {

// std::stod throws on empty, non-numeric or out-of-range text, hence the catch. It also stops
// quietly at trailing characters and accepts "nan" and "inf", so "12x" fails on the used count (2
// of 3) and the other two on isfinite. out may be overwritten even when the answer is false.
bool Number(const std::string& text, double& out) {
  try {
    size_t used = 0;
    out = std::stod(text, &used);
    return used == text.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

// std::from_chars takes no leading spaces or plus sign and reports overflow through ec. The
// pointer check refuses leftovers, so "1e6" fails after the 1. Both bounds are inclusive, and out
// can hold an out-of-range number after a false return.
bool Whole(const std::string& text, int64_t low, int64_t high, int64_t& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= low && out <= high;
}

// The maker's name leads the camera type ("<maker> <model words>").
std::string MakerOf(const std::string& cameraType) {
  const auto space = cameraType.find(' ');
  // A type of one word counts wholly as the maker.
  return space == std::string::npos ? cameraType : cameraType.substr(0, space);
}

}  // namespace

std::string ExportUsage() {
  return "usage: cor_export [--size WxH] [--fps F] [--bitrate B] [--start MS --end MS]\n"
         "                  [--flat --yaw D --pitch D --fov D] [--no-stabilize] [--codec h264|hevc|prores]\n"
         "                  [--turn-back] [--offset TEXT] [--road auto|gl|cpu] [--dynamic-stitch] IN OUT\n";
}

// Values go into o as they are read, so after a false return o may be partly filled. A repeated
// option overwrites the earlier one. Checks that involve two options wait until the loop is over,
// because options and files may come in either order.
bool ParseExportArgs(const std::vector<std::string>& args, ExportRoadOptions& o, std::string& error) {
  std::vector<std::string> files;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-stabilize") {
      o.stabilize = false;
      continue;
    }
    if (a == "--turn-back") {
      o.turnBack = true;
      continue;
    }
    if (a == "--flat") {
      o.flat = true;
      continue;
    }
    if (a == "--dynamic-stitch") {
      o.dynamicStitch = true;
      continue;
    }
    // Values are consumed together with their option further down, so "--yaw -30" does not bring
    // -30 here. A word with a single dash counts as a file name.
    if (a.rfind("--", 0) != 0) {
      files.push_back(a);
      continue;
    }
    // The flags without a value have been dealt with above; whatever is left takes the next
    // argument as its value, even one that begins with "--". An unknown option in last place
    // therefore gets this message too.
    if (i + 1 >= args.size()) {
      error = "missing value after " + a;
      return false;
    }
    const std::string& v = args[++i];
    int64_t whole = 0;
    double number = 0;
    if (a == "--size") {
      const auto x = v.find('x');
      int64_t w = 0, h = 0;
      // The split is at the first x, so a second one as in "1920x1080x2" lands in the height text
      // and fails there. Width and height are set together or not at all, which lets later code
      // test the width alone.
      if (x == std::string::npos || !Whole(v.substr(0, x), 2, 16384, w) || !Whole(v.substr(x + 1), 2, 16384, h) ||
          w % 2 || h % 2) {
        error = "--size takes WxH, both even, 2..16384";
        return false;
      }
      o.width = static_cast<int>(w);
      o.height = static_cast<int>(h);
    } else if (a == "--fps") {
      if (!Number(v, number) || !(number > 0 && number <= 240)) {
        error = "--fps takes a rate above 0 and at most 240";
        return false;
      }
      o.fps = number;
    } else if (a == "--bitrate") {
      if (!Whole(v, 1000, 2000000000, whole)) {
        error = "--bitrate takes bits per second, 1000..2000000000";
        return false;
      }
      o.bitrate = whole;
    } else if (a == "--start" || a == "--end") {
      if (!Whole(v, 0, INT64_C(1) << 40, whole)) {
        error = a + " takes milliseconds";
        return false;
      }
      (a == "--start" ? o.startMs : o.endMs) = whole;
    } else if (a == "--offset") {
      o.offset = v;
    } else if (a == "--road") {
      if (v != "auto" && v != "gl" && v != "cpu") {
        error = "--road takes auto, gl or cpu";
        return false;
      }
      o.road = v;
    } else if (a == "--yaw" || a == "--pitch") {
      if (!Number(v, number) || std::fabs(number) > 360) {
        error = a + " takes degrees, -360..360";
        return false;
      }
      (a == "--yaw" ? o.yaw : o.pitch) = number;
    } else if (a == "--codec") {
      if (v != "h264" && v != "hevc" && v != "prores") {
        error = "--codec takes h264, hevc or prores";
        return false;
      }
      o.codec = v;
    } else if (a == "--fov") {
      if (!Number(v, number) || !(number >= 1 && number <= 170)) {
        error = "--fov takes degrees, 1..170";
        return false;
      }
      o.fov = number;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  if (files.size() != 2) {
    error = "IN and OUT are required";
    return false;
  }
  // An end of 0 stands for the source's end, which is not known yet, so the comparison is left out
  // for it. Equal times are refused, as they would give an empty range.
  if (o.endMs != 0 && o.endMs <= o.startMs) {
    error = "--end must lie after --start";
    return false;
  }
  o.input = files[0];
  o.output = files[1];
  // The container follows from the output name, which is known once the files have been sorted
  // out, so this check comes last.
  if (o.codec == "prores" && std::string(cor::ExportContainerFormat(o.output)) != "mov") {
    error = "ProRes is written into a .mov";
    return false;
  }
  return true;
}

ProgressMeter::ProgressMeter(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

std::string ProgressMeter::Line(double progress, double fps, double secondsLeft, int barWidth) {
  progress = std::clamp(progress, 0.0, 1.0);
  // The small addition keeps floor from losing a step to binary rounding: 0.29 * 100 comes out
  // just below 29 and would show as 28%. At progress 0.5 and a width of 30, 15 marks are filled.
  const int filled = static_cast<int>(std::floor(progress * barWidth + 1e-9));
  std::ostringstream s;
  s << '[' << std::string(filled, '#') << std::string(barWidth - filled, ' ') << "] " << std::setw(3)
    << static_cast<int>(std::floor(progress * 100 + 1e-9)) << "%  " << cor::ExportPaceText(fps, secondsLeft);
  return s.str();
}

void ProgressMeter::Update(double progress, int64_t totalFrames, double elapsed) {
  const cor::ExportPace pace = cor::ExportPaceBetween(0.0, progress, totalFrames, elapsed);
  if (terminal_) {
    out_ << '\r' << Line(progress, pace.fps, pace.secondsLeft) << std::flush;
    drawn_ = true;
    return;
  }
  // A report can jump over several tenths, and each gets its own line with the same pace: going
  // from 0.05 to 0.35 writes 10, 20 and 30% and leaves nextTenth_ at 4. After 100% it stands at 11
  // and nothing more is written.
  while (nextTenth_ <= 10 && progress + 1e-9 >= nextTenth_ / 10.0) {
    out_ << Line(nextTenth_ / 10.0, pace.fps, pace.secondsLeft) << '\n' << std::flush;
    ++nextTenth_;
  }
}

void ProgressMeter::Finish() {
  // Without a drawn line there is nothing to end. Clearing drawn_ makes a second call write no
  // further newline.
  if (terminal_ && drawn_) out_ << '\n' << std::flush;
  drawn_ = false;
}

// A picture format's stream that holds no timed frames (FFmpeg opens a photo
// as a one-picture video of unknown length).
static bool IsStillPicture(const cor::MediaAssetTrack& track) {
  // The codec alone does not decide, since a motion JPEG video shares its id with a JPEG photo. A
  // known duration with a frame count other than 1 makes it a video.
  switch (track.codec_id) {
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_PNG:
    case AV_CODEC_ID_BMP:
    case AV_CODEC_ID_TIFF:
    case AV_CODEC_ID_WEBP:
    case AV_CODEC_ID_JPEG2000:
    case AV_CODEC_ID_JPEGLS:
      return track.duration <= 0 || track.nb_frames == 1;
    default:
      return false;
  }
}

// An empty answer does not mean the file is good: one that fails to load or has no sized video
// track passes here too, and RunExportRoad reports it with the proper message.
std::string RefusalBeforeExport(const ExportRoadOptions& o) {
  // A size the blend cannot stitch (a value the options take, refused as
  // the window's export refuses it).
  if (const std::string cause = o.flat || o.width == 0 ? std::string() : cor::UnstitchableSizeCause(o.width, o.height);
      !cause.empty())
    return "no export of " + o.input + " at --size " + std::to_string(o.width) + "x" + std::to_string(o.height) +
           ": " + cause;
  // A given offset declares the picture to be lens images, so the test for a plain 360 video is
  // left out.
  if (!o.offset.empty()) return {};
  cor_tools::TrailerInfo trailer;
  std::string error;
  if (cor_tools::ReadTrailerInfo(o.input, trailer, error)) return {};
  auto media = std::make_shared<cor::MediaAsset>(o.input);
  if (media->Load(cor::kNoNetworkId)) return {};
  const auto videos = media->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  if (videos.empty() || videos.front()->width <= 0 || videos.front()->height <= 0) return {};
  // The picture as a player shows it (a quarter turn stands it the other
  // way).
  const auto& track = *videos.front();
  // Rotation is rounded to quarter turns, and an odd count swaps the sides: 270 gives 3, -90 gives
  // -1. The remainder of a negative odd number is -1 in C++, so the test is against 0 and not for
  // 1. A 1920x3840 picture turned by 90 is thus judged as 3840x1920.
  const bool across = std::lround(track.rotation / 90.0) % 2 != 0;
  const int width = across ? track.height : track.width, height = across ? track.width : track.height;
  if (width != 2 * height) return {};
  return o.input + " is a plain 360 video (an equirectangular picture, no camera's metadata trailer): cor_export "
                   "stitches camera files; export it with cor_footage export " + o.input + " " + o.output +
         ", and reframe it into a flat view with --view PAN,TILT,FOV";
}

// Blocks the calling thread until the job ends. The early returns leave finished and cancelled
// false and put the cause into error.
ExportRoadResult RunExportRoad(const ExportRoadOptions& o, const std::atomic<bool>* cancel,
                               const ProgressReport& progress) {
  ExportRoadResult result;
  // What earlier runs to this output left unfinished beside it (killed
  // runs), removed before anything else; a run still writing keeps its file.
  knife::RemoveStaleAsides(o.output);
  cor_tools::TrailerInfo trailer;
  std::string error;
  const bool hasTrailer = cor_tools::ReadTrailerInfo(o.input, trailer, error);
  // An offset from the command line outranks the trailer's.
  const std::string offset = !o.offset.empty() ? o.offset : trailer.offset;
  if (const std::string refusal = RefusalBeforeExport(o); !refusal.empty()) {
    result.error = refusal;
    return result;
  }
  // error still holds the trailer reader's message at this point, which the text for a file
  // without a trailer quotes; the lens check that follows reuses the variable.
  if (offset.empty()) {
    result.error = hasTrailer ? o.input + ": the camera file has no lens offset; give one with --offset"
                              : o.input + ": " + error + "; a plain dual-fisheye video needs --offset";
    return result;
  }
  // The stitching tools' check: lenses that cor_transcode refuses are refused here.
  if (!cor::CheckLensOffset(offset, 2, error)) {
    result.error = o.input + ": " + error;
    return result;
  }

  auto media = std::make_shared<cor::MediaAsset>(o.input);
  if (auto err = media->Load(cor::kNoNetworkId)) {
    result.error = "cannot open " + o.input + " as media: " + err->desc;
    return result;
  }
  const auto videos = media->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  // The denominator is tested because the rescaling to milliseconds below divides by it.
  if (videos.empty() || videos.front()->width <= 0 || videos.front()->time_base.den <= 0) {
    result.error = o.input + " has no usable video track";
    return result;
  }
  const auto& track = *videos.front();
  if (IsStillPicture(track)) {
    result.error = o.input +
                   " is a photo: cor_export exports videos (camera videos and dual-fisheye videos) into an MP4; "
                   "stitch a photo with cor_stitch";
    return result;
  }
  // A track that states no frame rate is taken as 30 fps, for the output and for the
  // rolling-shutter timing alike.
  AVRational sourceRate = track.frame_rate.num > 0 && track.frame_rate.den > 0 ? track.frame_rate : AVRational{30, 1};
  const int64_t sourceMs =
      track.duration > 0 ? av_rescale_q(cor::TrackEnd(track), track.time_base, AVRational{1, 1000}) : 0;
  media.reset();

  // The export's cut-scene cache: a folder of this run's own in the
  // temporary folder, removed with everything in it when the run ends.
  struct RunFolder {
    std::string path;
    // Runs on the early returns as well. The error_code form of remove_all reports failure without
    // throwing, which a destructor must not do, and an empty path means no folder was made.
    ~RunFolder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  } cache;
  {
    // Held while the run lasts: one that a killed run left, held by no
    // process, is removed by the next run (main).
    std::string pattern = (std::filesystem::temp_directory_path() / "cor_export-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so pattern is the folder's path
    // afterwards. cache.path is set after success, which keeps the destructor away from a name
    // that was not created.
    if (mkdtemp(pattern.data()) == nullptr) {
      result.error = "cannot make a folder in " + std::filesystem::temp_directory_path().string();
      return result;
    }
    cache.path = pattern;
    llog::HoldFolder(cache.path);
  }
  auto info = std::make_shared<cor::ExporterInfo>();
  info->destFile = o.output;
  info->cacheDir = cache.path;
  // Clearing the lowest bit makes the track's width even: 3841 becomes 3840, and the panorama's
  // height then 1920.
  info->width = o.width > 0 ? o.width : (o.flat ? 1280 : (track.width & ~1));
  info->height = o.height > 0 ? o.height : (o.flat ? 720 : info->width / 2);
  if (o.fps > 0) {
    // Turns the decimal rate into a fraction with terms up to 120000: 29.97 becomes 2997/100.
    info->frameRate = std::make_shared<AVRational>(av_d2q(o.fps, 120000));
  } else {
    info->frameRate = std::make_shared<AVRational>(sourceRate);
  }
  const double rate = static_cast<double>(info->frameRate->num) / info->frameRate->den;
  // The default for 3840x1920 at 30 fps is 44236800 bits per second. It is worked out in 64 bits
  // and capped before the cast, since a large picture at a high rate can exceed what 32 bits hold;
  // the limit on --bitrate already fits.
  info->bitrate = static_cast<int32_t>(o.bitrate > 0 ? o.bitrate
                                                     : std::min<int64_t>(INT32_MAX, static_cast<int64_t>(
                                                                                        0.2 * info->width * info->height * rate)));
  info->spherical = !o.flat;
  info->turnBack = o.turnBack;
  info->softwareDecoder = true;
  info->softwareEncoder = true;
  info->writerQueueSize = 5;
  if (hasTrailer && !trailer.camera_type.empty()) {
    info->metadataMake = std::make_shared<std::string>(MakerOf(trailer.camera_type));
    info->metadataModel = std::make_shared<std::string>(trailer.camera_type);
  }

  const int64_t end = o.endMs > 0 ? o.endMs : sourceMs;
  auto clip = std::make_shared<cor::ExporterFileClip>(o.input, o.startMs, end, std::vector<cor::ClipSpeedSegment>{},
                                                      nullptr);
  RoadRenderSetup setup;
  setup.width = info->width;
  setup.height = info->height;
  setup.offset = offset;
  setup.flat = o.flat;
  setup.codec = o.codec;
  setup.road = o.road;
  setup.dynamicStitch = o.dynamicStitch;
  constexpr double kRadian = 3.14159265358979323846 / 180.0;
  // --yaw counts as ffmpeg's v360 filter does; the view camera turns the
  // other way.
  setup.yaw = static_cast<float>(-o.yaw * kRadian);
  setup.pitch = static_cast<float>(o.pitch * kRadian);
  setup.fov = static_cast<float>(o.fov * kRadian);
  // Stabilising is optional: if the gyro data cannot be parsed or resolved, the export goes on
  // without it and a warning is logged.
  if (o.stabilize && hasTrailer && trailer.has_gyro) {
    orxrender::ExtraInfoAsset asset(o.input, orxrender::kNoNetworkId);
    if (asset.Parse(orxrender::ExtraMetadata)) {
      orxrender::ResolveGyroOptions gyro;
      gyro.autoStabType = false;
      gyro.stabType = orxrender::kStill;
      setup.stabilizer = orxrender::Stabilizer::ResolveSequenceStabilizer(&asset, gyro);
      // The gyro read at the time the program's exports and the media-source
      // library read it: a file without its rolling-shutter timing gets its
      // camera's.
      if (setup.stabilizer)
        orxrender::ApplyDefaultRollingShutterTiming(asset, static_cast<double>(sourceRate.num) / sourceRate.den,
                                                    *setup.stabilizer);
    }
    if (!setup.stabilizer) LLOG(WARNING) << "cor_export: no stabiliser from the camera file's gyro data";
  }
  // One render object serves the whole job. The callbacks below hold it by shared pointer, so the
  // road chosen here stays in force for the clip's frames.
  auto render = std::make_shared<RoadFrameRender>(setup);
  // The road is chosen once, before the job asks for the encoder's format.
  if (!render->ChooseRoad(o.road == "gl" ? cor::RendererFacts{} : cor::ProbeRenderer(), result.road, error)) {
    result.error = error;
    return result;
  }
  // Computed from the time range, not counted from what is written: 2000 to 10000 ms at 30 fps
  // gives 240 frames, and 480 with turnBack, which doubles the number.
  result.frames = static_cast<int64_t>(std::llround((end - o.startMs) * rate / 1000.0)) * (o.turnBack ? 2 : 1);

  auto job = std::make_shared<cor::RenderExporter>(std::vector<std::shared_ptr<cor::ExporterClip>>{clip}, nullptr, info);
  // The state callback captures these locals by reference, so the job has to be let go before this
  // function returns.
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  cor::Exporter::State state = cor::Exporter::kStateError;
  std::shared_ptr<cor::Error> jobError;
  job->stateCallback = [&](cor::Exporter::State s, int32_t, const std::shared_ptr<cor::Error>& e) {
    // A message is no end of the job; whatever other state comes is taken as final and wakes the
    // waiting thread.
    if (s == cor::Exporter::kStateMessage) return;
    std::lock_guard<std::mutex> lock(mutex);
    state = s;
    jobError = e;
    done = true;
    cv.notify_all();
  };
  const int64_t total = result.frames;
  // An empty std::function throws when called, so the job gets no progress callback if the caller
  // gave none.
  if (progress) job->progressCallback = [progress, total](double p) { progress(p, total); };
  job->SetConfigureRenderCallback(
      [render](const cor::ClipInfo&, std::shared_ptr<cor::FrameRenderInfo>& r, const cor::TransformRenderInfo&) {
        r->render = render;
        return true;
      });
  job->SetClipFinishedCallback([render](int32_t) {
    render->ClipFinished();
    return true;
  });
  const AVPixelFormat encoderFormat = render->EncoderPixelFormat();
  job->SetPixelFormatCallback([encoderFormat](AVPixelFormat& f) { f = encoderFormat; });
  const std::string codec = o.codec;
  // For h264 the settings stay as the job made them. HEVC counts levels on another scale, so the
  // level goes. ProRes codes each frame by itself and has no use for level, preset or GOP size.
  job->SetEncoderSettingsCallback([codec](cor::InputSettings& s) {
    using K = cor::InputSettingKey;
    if (codec == "hevc") {
      cor::SetSetting<K::kCodecID>(s, AV_CODEC_ID_HEVC);
      s.erase(K::kVideoLevel);
    } else if (codec == "prores") {
      cor::SetSetting<K::kCodecID>(s, AV_CODEC_ID_PRORES);
      cor::SetSetting<K::kProresPreferApple>(s, false);
      cor::SetSetting<K::kVideoProfile>(s, std::string("standard"));
      s.erase(K::kVideoLevel);
      s.erase(K::kVideoPreset);
      s.erase(K::kVideoGopSize);
    }
  });
  // The callbacks are set before this, as the job may call them from its threads once started.
  job->Start();
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!done) {
      // The cancel flag wakes nobody when it turns true, so the wait wakes every 100 ms to look at
      // it. Until the end state arrives, Cancel may be called again on later rounds; testing done
      // first spares a job that has already ended.
      cv.wait_for(lock, std::chrono::milliseconds(100));
      if (!done && cancel && cancel->load()) job->Cancel();
    }
  }
  job->Release();
  job.reset();
  result.finished = state == cor::Exporter::kStateFinished;
  result.cancelled = state == cor::Exporter::kStateCancelled;
  // A cancelled run leaves error empty, so callers tell it apart by the cancelled flag.
  if (state == cor::Exporter::kStateError) {
    result.error = jobError ? jobError->desc + " (" + jobError->domain + " " + std::to_string(jobError->code) + ")"
                            : "the export failed";
  }
  return result;
}

}  // namespace cor_export
