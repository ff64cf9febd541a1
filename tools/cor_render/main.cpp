// cor_render: one frame of a camera video, a photo or a dual-fisheye image
// through a render model of the render engine, drawn off screen and written
// as a PNG.
//
//   cor_render [--type plane-stitching|plane-equirect|plane-mercator|sphere|plane]
//              [--size WxH] [--frame N] [--yaw D --pitch D --fov D]
//              [--offset TEXT | --offset-file FILE] IN OUT.png
//
// The model type is resolved for the input (a camera file's own lens offset,
// or the offset given); without --type the plane form that fits the input is
// taken. --yaw, --pitch (degrees) aim the sphere's view and turn the sphere
// behind a plane; --fov (degrees) is the sphere's vertical field of view.
// Without --size the panorama is as wide as the frame (its height by the
// model's aspect), a sphere view 1280 x 720 and a flat picture its own size.
// A lens offset (given or the input's own) that the lens offset check
// refuses is a failure unless --type plane is asked. Needs an OpenGL context
// (an X display). Exit status 0 on success, 1 on a failure with a message
// and no OUT written, 2 on bad arguments, 3 where no display opens.
#include <QGuiApplication>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "rir/whole_picture.h"
#include "Core/private/qt/qtPlatform.h"
#include "Engine/Offscreen/OffscreenEnv.h"
#include "LensOffset/OffsetCheck.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/SphereRenderModel.h"
#include "Renderer/OffscreenRender.h"
#include "Source/FisheyeResolve.h"
#include "Source/ImageAsset.h"
#include "Source/SequenceSource.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "Util/BaseCameraController.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "common/tool_display.h"
#include "common/tool_io.h"
#include "common/video_frames.h"
#include "llog/program_help.h"

namespace {

using orxrender::RenderModelType;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

struct Options {
  std::string type;  // empty: the plane form that fits
  int width = 0, height = 0;
  int frame = 0;
  double yaw = 0.0, pitch = 0.0, fov = 90.0;
  std::string offset, offsetFile;
  std::string in, out;
};

int Usage(const std::string& why) {
  if (!why.empty()) std::cerr << "cor_render: " << why << "\n";
  std::cerr << "usage: cor_render [--type plane-stitching|plane-equirect|plane-mercator|sphere|plane]\n"
               "                  [--size WxH] [--frame N] [--yaw D --pitch D --fov D]\n"
               "                  [--offset TEXT | --offset-file FILE] IN OUT.png\n";
  return 2;
}

int Fail(const std::string& message) {
  std::cerr << "cor_render: error: " << message << "\n";
  return 1;
}

bool Size(const std::string& text, int& w, int& h) {
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  const std::string a = text.substr(0, x), b = text.substr(x + 1);
  return cor_tools::ParseNumber(a.c_str(), w) && cor_tools::ParseNumber(b.c_str(), h) && w >= 2 && h >= 2 &&
         w <= 16384 && h <= 16384 && w % 2 == 0 && h % 2 == 0;
}

// 0 when parsed; otherwise the exit status of a usage error.
int Parse(int argc, char** argv, Options& o) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool valued = a == "--type" || a == "--size" || a == "--frame" || a == "--yaw" || a == "--pitch" ||
                        a == "--fov" || a == "--offset" || a == "--offset-file";
    if (valued) {
      if (i + 1 >= argc) return Usage("missing value after " + a);
      const std::string v = argv[++i];
      if (a == "--type") {
        if (v != "plane-stitching" && v != "plane-equirect" && v != "plane-mercator" && v != "sphere" &&
            v != "plane")
          return Usage("unknown --type " + v);
        o.type = v;
      } else if (a == "--size") {
        if (!Size(v, o.width, o.height)) return Usage("--size takes WxH, even sizes from 2 to 16384");
      } else if (a == "--frame") {
        if (!cor_tools::ParseNumber(v.c_str(), o.frame) || o.frame < 0) return Usage("--frame takes a frame index");
      } else if (a == "--offset") {
        o.offset = v;
      } else if (a == "--offset-file") {
        o.offsetFile = v;
      } else {
        double d = 0.0;
        if (!cor_tools::ParseNumber(v.c_str(), d) || !std::isfinite(d)) return Usage(a + " takes degrees");
        if (a == "--fov" && !(d > 1.0 && d < 179.0)) return Usage("--fov takes 1 to 179 degrees");
        (a == "--yaw" ? o.yaw : a == "--pitch" ? o.pitch : o.fov) = d;
      }
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) return Usage("IN and OUT.png are needed");
  if (!o.offset.empty() && !o.offsetFile.empty()) return Usage("give one of --offset and --offset-file");
  o.in = paths[0];
  o.out = paths[1];
  return 0;
}

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool IsVideo(const std::string& path) {
  const auto dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == "corv" || ext == "mp4" || ext == "mov" || ext == "m4v" || ext == "mkv";
}

// Frame `index` of the file's first video track, as decoded.
std::shared_ptr<AVFrame> DecodeVideoFrame(const std::string& path, int index, std::string& error) {
  cor_tools::VideoFrames frames;
  if (!frames.Open(path, error)) return nullptr;
  std::shared_ptr<AVFrame> frame;
  while (frames.Next(frame, error)) {
    if (!frame) {
      error = path + " has " + std::to_string(frames.Decoded()) + " frames, no frame " + std::to_string(index);
      return nullptr;
    }
    if (frames.Decoded() == index + 1) return frame;
  }
  return nullptr;
}

// The image as an RGB frame; `raw` keeps the pixels as stored (no Exif turn).
std::shared_ptr<AVFrame> ReadImageFrame(const std::string& path, bool raw, std::string& error) {
  // A JPEG cut short or damaged, coded in a way the decoders do not read,
  // or claiming more than the program holds is refused with its cause.
  std::string unread;
  const cv::Mat bgr = rir::ReadWholePicture(
      path, raw ? cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION : cv::IMREAD_COLOR, &unread);
  if (bgr.empty()) {
    error = unread.rfind("cannot read ", 0) == 0 ? "cannot read " + path + " as an image" : unread;
    return nullptr;
  }
  std::shared_ptr<AVFrame> frame = cor::NewVideoFrame(bgr.cols, bgr.rows, AV_PIX_FMT_RGB24, 32);
  if (!frame) {
    error = "no memory for a " + std::to_string(bgr.cols) + " x " + std::to_string(bgr.rows) + " picture";
    return nullptr;
  }
  cv::Mat rgb(bgr.rows, bgr.cols, CV_8UC3, frame->data[0], size_t(frame->linesize[0]));
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  frame->color_range = AVCOL_RANGE_JPEG;
  return frame;
}

RenderModelType::Type Requested(const std::string& type) {
  if (type == "plane-stitching") return RenderModelType::PLANE_STITCHING;
  if (type == "plane-equirect") return RenderModelType::PLANE_EQUIRECTANGULAR;
  if (type == "plane-mercator") return RenderModelType::PLANE_MERCATOR;
  if (type == "sphere") return RenderModelType::SPHERE_AUTO;
  if (type == "plane") return RenderModelType::PLANE;
  return RenderModelType::PLANE_AUTO;
}

// The input as a parsed asset (a camera file's metadata), or null.
std::unique_ptr<orxrender::Asset> OpenAsset(const std::string& path, bool video) {
  std::unique_ptr<orxrender::Asset> asset;
  if (video) {
    asset = std::make_unique<orxrender::VideoAsset>(path, orxrender::kNoNetworkId);
  } else {
    asset = std::make_unique<orxrender::ImageAsset>(path, orxrender::kNoNetworkId);
  }
  if (!asset->Parse(orxrender::MediaInfo | orxrender::ExtraMetadata)) return nullptr;
  return asset;
}

// The model type for the input: the asset's own facts, or with the given
// offset in place of its own.
RenderModelType ResolveType(orxrender::Asset* asset, const std::string& offset, const RenderModelType& requested) {
  if (offset.empty() && asset) return orxrender::Source::ResolveRenderModelTypeForAsset(asset, requested);
  orxrender::AssetInfo info;
  if (asset) asset->GetAssetInfo(info);
  if (!offset.empty()) {
    info.offset = offset;
    info.isCameraNativeFile = true;
    if (auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset)) {
      info.lensCount = int32_t(model->GetModelCount());
    }
  }
  return orxrender::Source::ResolveRenderModelType(info, requested);
}

std::shared_ptr<orxrender::RenderModel> MakeModel(const RenderModelType& type, const Options& o) {
  const glm::quat aim = glm::angleAxis(float(o.yaw * kDegree), glm::vec3(0, 1, 0)) *
                        glm::angleAxis(float(o.pitch * kDegree), glm::vec3(1, 0, 0));
  switch (type.GetCategory()) {
    case 1: {
      auto sphere = std::make_shared<orxrender::SphereRenderModel>(type);
      orxrender::BaseCameraController& view = *sphere->GetCameraController();
      view.SetDistance(0.0f);
      view.SetFov(float(o.fov * kDegree));
      view.SetYaw(float(o.yaw * kDegree));
      view.SetPitch(float(o.pitch * kDegree));
      return sphere;
    }
    case 2: {
      auto plane = std::make_shared<orxrender::PlaneStitchingRenderModel>(type);
      // The panorama's centre looks along (yaw, pitch).
      plane->SetRotationMatrix(glm::mat4_cast(glm::inverse(aim)));
      return plane;
    }
    default:
      return std::make_shared<orxrender::PlaneRenderModel>(type);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: cor_render [--type plane-stitching|plane-equirect|plane-mercator|sphere|plane]\n"
        "                  [--size WxH] [--frame N] [--yaw D --pitch D --fov D]\n"
        "                  [--offset TEXT | --offset-file FILE] IN OUT.png",
        {{"--type plane-stitching|plane-equirect|plane-mercator|sphere|plane",
          "the render model (default: the plane form that fits IN)"},
         {"--size WxH", "the picture size, even, 2 to 16384"},
         {"--frame N", "the frame of a video"},
         {"--yaw D --pitch D", "the view's direction in degrees"},
         {"--fov D", "the sphere's vertical field of view, 1 to 179 degrees"},
         {"--offset TEXT", "the lens offset in place of the file's own"},
         {"--offset-file FILE", "the lens offset read from FILE"}},
        {{0, "OUT.png was written"},
         {1, "a missing or unreadable input, or another failure, with a message; no OUT written"},
         {2, "bad arguments"},
         {3, "no display could be opened"}});
  Options o;
  if (const int rc = Parse(argc, argv, o)) return rc;
  if (!o.offsetFile.empty()) {
    std::ifstream in(o.offsetFile);
    if (!in) return Fail("cannot read " + o.offsetFile);
    std::stringstream text;
    text << in.rdbuf();
    o.offset = Trimmed(text.str());
    if (o.offset.empty()) return Fail(o.offsetFile + " holds no offset");
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(o.in, ec)) return Fail("cannot open " + o.in + ": no such file");
  if (!cor_tools::DisplayOpens("cor_render", argc, argv)) return cor_tools::kNoDisplayStatus;

  const bool video = IsVideo(o.in);
  const std::unique_ptr<orxrender::Asset> asset = OpenAsset(o.in, video);
  // The lens offset check that every road shares: lenses it refuses are not
  // drawn as a plain picture in their place, unless a plain one is asked.
  if (o.type != "plane") {
    const std::string offset = !o.offset.empty() || !asset
                                   ? o.offset
                                   : orxrender::Source::ResolveRenderOffsetForAsset(asset.get(),
                                                                                    ZedeVazurozaRer::ShellFlags());
    std::string why;
    if (!offset.empty() && !cor::CheckLensOffset(offset, 1, why))
      return Fail("the lens offset of " + o.in + " cannot be drawn: " + why);
  }
  const RenderModelType type = ResolveType(asset.get(), o.offset, RenderModelType(Requested(o.type)));
  if (!o.type.empty() && o.type != "plane" && type.GetType() == RenderModelType::PLANE)
    return Fail("the input has no lens offset for --type " + o.type + " (give --offset)");

  std::string error;
  const std::shared_ptr<AVFrame> frame =
      video ? DecodeVideoFrame(o.in, o.frame, error) : ReadImageFrame(o.in, type.GetFisheyeModel() != nullptr, error);
  if (!frame) return Fail(error);
  if (!video && o.frame != 0) return Fail("an image has frame 0 only");

  Oryol::PlatformSetupStage0();
  QGuiApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);
  Oryol::OffscreenEnv env;
  if (!env.IsValid()) return Fail("no offscreen OpenGL context");
  Oryol::AppContext* ctx = env.GetAppContext();

  std::shared_ptr<orxrender::RenderModel> model = MakeModel(type, o);
  int w = o.width, h = o.height;
  if (w == 0) {
    const float aspect = model->PreferredContentAspectRatio();
    if (type.GetCategory() == 1) {
      w = 1280, h = 720;
    } else if (type.GetCategory() == 2 && aspect > 0.0f) {
      w = frame->width & ~1;
      h = std::max(2, int(std::lround(w / aspect)) & ~1);
    } else {
      const int rotation = type.GetPlaneRotationDegree();
      const bool turned = rotation == 90 || rotation == 270;
      w = (turned ? frame->height : frame->width) & ~1;
      h = (turned ? frame->width : frame->height) & ~1;
    }
  }

  cv::Mat rgba;
  {
    orxrender::SequenceSource source(false);
    source.appContext = ctx;
    source.Init();
    source.PushFrameGroup(std::make_shared<cor::VideoSampleGroup>(
        std::vector<std::shared_ptr<cor::MediaSample>>{cor::NewMediaSampleWithFrame(frame)},
        std::vector<std::shared_ptr<cor::MediaSample>>{}));
    // Synchronous: the check uploads the pushed frame on this thread.
    if (source.HasNewFrame()) source.Update();
    const std::shared_ptr<orxrender::MediaTextureGroup> group = source.GetFrameGroup();
    orxrender::OffscreenRender render(w, h, true);
    render.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    render.SetPreferOryolTextureReader(true);
    render.Init(ctx);
    bool ok = render.ResolvePixelFormat({AV_PIX_FMT_RGBA}) == AV_PIX_FMT_RGBA;
    if (ok && group) {
      render.SetRootRenderModel(model);
      render.UpdateFrameGroup(group);
      auto sample = cor::NewMediaSampleWithFrame(cor::NewVideoFrame(w, h, AV_PIX_FMT_RGBA, 32));
      ok = sample && render.RenderToSample(sample);
      if (ok) {
        const AVFrame* out = sample->GetFrame().get();
        cv::cvtColor(cv::Mat(h, w, CV_8UC4, out->data[0], size_t(out->linesize[0])), rgba, cv::COLOR_RGBA2BGRA);
      }
    }
    render.Deinit();
    model.reset();
    source.Deinit();
    if (!group) return Fail("the frame could not be uploaded");
    if (!ok) return Fail("the frame could not be rendered and read back");
  }
  std::vector<uint8_t> png;
  if (!cv::imencode(".png", rgba, png)) return Fail("cannot encode the PNG");
  if (!cor_tools::WriteFileAside(o.out, png.data(), png.size())) return Fail("cannot write " + o.out);
  std::cout << o.out << ": " << w << " x " << h << " " << RenderModelType::TypeToString(type.GetType()) << "\n";
  return 0;
}
