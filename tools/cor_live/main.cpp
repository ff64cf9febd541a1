// cor_live: a camera video shown by the live preview renderer (in a preview
// widget on the display) and N of its frames recorded through the
// renderer's capturer as YUV 4:2:0 into a Y4M file.
//
//   cor_live IN --frames N [--type sphere|plane-stitching] [--size WxH] [--stab T] OUT.y4m
//
// The model type is resolved for the camera file; --stab T switches on the
// file's stabiliser with stabilisation type T. Each decoded frame is handed
// to the renderer's sequence source and captured once it is shown. Without
// --size a panorama is as wide as the frame and half as high, a sphere view
// 1280 x 720. Needs an X display. Exit status 0 on success, 1 on a failure
// with a message and no OUT written, 2 on bad arguments, 3 where no display
// opens.
#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "Core/private/qt/OryolWidget.h"
#include "llog/program_help.h"
#include "Core/private/qt/qtPlatform.h"
#include "RenderModel/Features/StabilizerFeature.h"
#include "RenderModel/RenderModelFactory.h"
#include "Renderer/HybridRender.h"
#include "Source/SequenceSource.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "Stabilization/SequenceStabilizer.h"
#include "av_toolbox/media_sample.h"
#include "common/tool_display.h"
#include "common/tool_io.h"
#include "common/video_frames.h"

namespace {

using orxrender::RenderModelType;

// Plays the first frames of a video through the preview renderer and gathers a capture of each
// into a Y4M stream in memory, which goes to disk only once the last frame is in. Arguments, model
// type, stabiliser and first frame are settled before the application object exists, so those
// failures need no teardown. After that the work runs in lockstep: push one frame, wait until it
// is shown, request a capture, wait for its callback, append. The callbacks set flags that WaitFor
// polls while it runs the GUI thread's events.
struct Options {
  std::string in, out, type;
  // Zero means not given for the frame count and size, which Parse never accepts as values. The
  // stabilisation type starts at -1 because 0 is a valid type.
  int frames = 0, width = 0, height = 0, stab = -1;
};

// Returns the status so that a caller can report and leave in one statement.
int Usage(const std::string& why) {
  if (!why.empty()) std::cerr << "cor_live: " << why << "\n";
  std::cerr << "usage: cor_live IN --frames N [--type sphere|plane-stitching] [--size WxH] [--stab T] OUT.y4m\n";
  return 2;
}

// Once the renderer exists, main stores this status in result instead of returning it, so that the
// teardown still runs.
int Fail(const std::string& message) {
  std::cerr << "cor_live: error: " << message << "\n";
  return 1;
}

// Returns 0 with the options filled in, or 2 after a message, when o may be partly filled. Options
// and paths may be mixed: the first path is the input, the second the output. A repeated option
// takes its last value.
int Parse(int argc, char** argv, Options& o) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" || a == "--type" || a == "--size" || a == "--stab") {
      if (i + 1 >= argc) return Usage("missing value after " + a);
      const std::string v = argv[++i];
      if (a == "--frames" && (!cor_tools::ParseNumber(v.c_str(), o.frames) || o.frames < 1 || o.frames > 100000))
        return Usage("--frames takes 1 to 100000");
      if (a == "--type") {
        if (v != "sphere" && v != "plane-stitching") return Usage("unknown --type " + v);
        o.type = v;
      }
      if (a == "--stab" && (!cor_tools::ParseNumber(v.c_str(), o.stab) || o.stab < 0 || o.stab > 10))
        return Usage("--stab takes a stabilisation type 0 to 10");
      if (a == "--size") {
        const auto x = v.find('x');
        const std::string w = x == std::string::npos ? "" : v.substr(0, x), h = x == std::string::npos ? "" : v.substr(x + 1);
        // Odd sizes are refused because the recorded chroma planes are half as wide and high: a
        // width of 1281 would leave the last column without a chroma sample.
        if (!cor_tools::ParseNumber(w.c_str(), o.width) || !cor_tools::ParseNumber(h.c_str(), o.height) || o.width < 2 ||
            o.height < 2 || o.width > 8192 || o.height > 8192 || o.width % 2 || o.height % 2)
          return Usage("--size takes WxH, even sizes from 2 to 8192");
      }
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) return Usage("IN and OUT.y4m are needed");
  if (o.frames == 0) return Usage("--frames is needed");
  o.in = paths[0];
  o.out = paths[1];
  return 0;
}

// The frames as one Y4M stream (4:2:0, the pictures' own planes).
class Y4mText {
 public:
  // The rate is fixed at 30 frames a second whatever the input's own rate, so 90 recorded frames
  // play for 3 seconds.
  Y4mText(int w, int h) : w_(w), h_(h) {
    text_ = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F30:1 Ip A1:1 C420jpeg\n";
  }
  // The frame must be planar 4:2:0 of the size given to the constructor; nothing here checks it,
  // and main asks the renderer for exactly that.
  void Add(const AVFrame& f) {
    text_ += "FRAME\n";
    for (int p = 0; p < 3; ++p) {
      const int pw = p ? w_ / 2 : w_, ph = p ? h_ / 2 : h_;
      // Copied row by row because a row in memory may be longer than its visible part, and the
      // padding must not reach the stream. A 1280 x 720 picture adds 921600 + 2 * 230400 = 1382400
      // bytes, all kept in memory until the end.
      for (int r = 0; r < ph; ++r) text_.append(reinterpret_cast<const char*>(f.data[p] + r * f.linesize[p]), size_t(pw));
    }
  }
  const std::string& Text() const { return text_; }

 private:
  int w_, h_;
  std::string text_;
};

// Runs the GUI thread's events until `done` or the time runs out.
template <class F>
bool WaitFor(F done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tested before the clock, so one that already holds succeeds whatever the time
  // limit.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

constexpr int kWaitMs = 60000;  // a frame that takes longer ends the program

}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: cor_live IN --frames N [--type sphere|plane-stitching] [--size WxH] [--stab T] OUT.y4m",
        {{"--frames N", "the number of frames recorded, 1 to 100000"},
         {"--type sphere|plane-stitching", "the render model (default: resolved for the file)"},
         {"--size WxH", "the recorded size (default: a panorama as wide as the frame, a sphere 1280 x 720)"},
         {"--stab T", "stabilise with stabilisation type T, 0 to 10"}},
        {{0, "OUT.y4m was written"},
         {1, "a missing or unreadable input, or another failure, with a message; no OUT written"},
         {2, "bad arguments"},
         {3, "no display could be opened"}});
  Options o;
  if (const int rc = Parse(argc, argv, o)) return rc;
  std::error_code ec;
  // Tested ahead of the display, so a missing file gives status 1 even where no display opens.
  if (!std::filesystem::is_regular_file(o.in, ec)) return Fail("cannot open " + o.in + ": no such file");
  if (!cor_tools::DisplayOpens("cor_live", argc, argv)) return cor_tools::kNoDisplayStatus;

  orxrender::VideoAsset asset(o.in, orxrender::kNoNetworkId);
  if (!asset.Parse(orxrender::MediaInfo | orxrender::ExtraMetadata)) return Fail("cannot read " + o.in + " as a video");
  // A sphere: the sphere that fits the file, else its stitched sphere.
  RenderModelType type = orxrender::Source::ResolveRenderModelTypeForAsset(
      &asset, RenderModelType(o.type == "sphere" ? RenderModelType::SPHERE_AUTO
                              : o.type.empty()   ? RenderModelType::PLANE_AUTO
                                                 : RenderModelType::PLANE_STITCHING));
  if (o.type == "sphere" && type.GetCategory() != 1) {
    type = orxrender::Source::ResolveRenderModelTypeForAsset(&asset, RenderModelType(RenderModelType::SPHERE_STITCHING));
  }
  // A plain plane is refused only when a type was asked for; without --type such a file is shown
  // and recorded as it is.
  if (!o.type.empty() && type.GetType() == RenderModelType::PLANE)
    return Fail(o.in + " has no lens offset for --type " + o.type);
  std::shared_ptr<orxrender::Stabilizer> stabilizer;
  if (o.stab >= 0) {
    auto s = orxrender::Source::ResolveSequenceStabilizerForAsset(&asset, false);
    if (!s) return Fail(o.in + " has no gyro data for --stab");
    s->SetStabType(o.stab);
    stabilizer = s;
  }
  cor_tools::VideoFrames frames;
  std::string error;
  if (!frames.Open(o.in, error)) return Fail(error);
  std::shared_ptr<AVFrame> first;
  // Decoded this early because its size sets the default output size; the loop below then uses it
  // as frame 0. No frame and no error text means the stream ended at once.
  if (!frames.Next(first, error) || !first) return Fail(error.empty() ? o.in + " has no video frame" : error);
  int w = o.width, h = o.height;
  // Zero can only mean that --size was absent, as Parse refuses anything below 2.
  if (w == 0) {
    const bool sphere = type.GetCategory() == 1;
    w = sphere ? 1280 : first->width & ~1;
    // Halving can give an odd number, so the result is rounded down to even: a panorama 5762 wide
    // gives 2881, recorded as 2880. A plain plane keeps the frame's own height, rounded the same
    // way.
    h = sphere ? 720 : (type.GetCategory() == 2 ? (w / 2) & ~1 : first->height & ~1);
  }

  Oryol::PlatformSetupStage0();
  QApplication app(argc, argv);
  // Takes the application object, so it has to come after its construction, while stage 0 is
  // called before it.
  Oryol::PlatformSetupStage1(&app);
  auto model = orxrender::RenderModelFactory::CreateRenderModel(type);
  if (stabilizer) {
    if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(model.get())) {
      feature->SetStabilizer(stabilizer);
      feature->SetStabilizerEnabled(true);
    }
  }
  auto source = std::make_shared<orxrender::SequenceSource>(false);
  // Counts the source's changes to a non-null group. The loop compares it with the number of
  // frames pushed, so the callback must add exactly one for each frame.
  std::atomic<int> shown{0};
  source->SetChangedCallback([&](orxrender::SequenceSource*, const std::shared_ptr<cor::VideoSampleGroup>&,
                                 const std::shared_ptr<cor::VideoSampleGroup>& current) {
    if (current) shown++;
  });
  auto render = std::make_shared<orxrender::HybridRender>();
  // The listener is set before the widget gets the renderer and is shown, so the event cannot
  // arrive unheard.
  std::atomic<bool> inited{false};
  render->SetEventListener([&](orxrender::HybridRender::NotifyType t, int, int, const orxrender::HybridRender::State&) {
    if (t == orxrender::HybridRender::INITED) inited = true;
  });
  render->SetClearColor(0, 0, 0, 1);
  render->SetSource(source);
  render->SetRootRenderModel(model);
  model.reset();  // the renderer releases it on its render thread
  auto widget = std::make_unique<Oryol::OryolWidget>();
  // Limits the window only. The recorded size comes from the capture request, so a 5760 x 2880
  // recording still uses a window of 1280 x 720.
  widget->resize(std::min(w, 1280), std::min(h, 720));
  // The widget gets a plain pointer; the shared pointer in main has to stay alive until
  // removeRenderer below.
  widget->setRenderer(render.get());
  widget->show();

  Y4mText y4m(w, h);
  int result = 0;
  if (!WaitFor([&] { return inited.load(); }, kWaitMs)) {
    result = Fail("the preview did not start");
  } else {
    render->Start();
    std::shared_ptr<AVFrame> frame = first;
    for (int i = 0; i < o.frames && result == 0; ++i) {
      // Frame 0 is already decoded. With 10 frames in the file and --frames 20, the loop ends at i
      // = 10 with "has only 10 frames", and nothing is written.
      if (i > 0 && (!frames.Next(frame, error) || !frame)) {
        result = Fail(error.empty() ? o.in + " has only " + std::to_string(i) + " frames" : error);
        break;
      }
      source->PushFrameGroup(std::make_shared<cor::VideoSampleGroup>(
          std::vector<std::shared_ptr<cor::MediaSample>>{cor::NewMediaSampleWithFrame(frame)},
          std::vector<std::shared_ptr<cor::MediaSample>>{}));
      // The next frame is not pushed until this one is shown and captured, so a capture cannot
      // hold a later frame. After frame 0 is pushed the count must reach 1.
      if (!WaitFor([&] { return shown.load() == i + 1; }, kWaitMs)) {
        result = Fail("frame " + std::to_string(i) + " was not shown");
        break;
      }
      // The capture of the shown frame, in the next drawn frame.
      std::mutex mutex;
      std::shared_ptr<AVFrame> captured;
      std::atomic<bool> called{false};
      orxrender::SnapShotRequest request(w, h, [&](const std::shared_ptr<AVFrame>& f) {
        // The picture is stored before the flag is set, so whoever sees the flag also finds the
        // picture.
        std::lock_guard<std::mutex> lock(mutex);
        captured = f;
        called = true;
      });
      // Y4mText::Add copies three separate planes with halved chroma, so no other format may come
      // back.
      request.pixelFormats = {AV_PIX_FMT_YUV420P};
      render->SnapShot(request);
      if (!WaitFor([&] { return called.load(); }, kWaitMs)) {
        result = Fail("frame " + std::to_string(i) + " was not captured");
        break;
      }
      // Waits for the callback to leave its locked section before the picture is read.
      std::lock_guard<std::mutex> lock(mutex);
      // The callback did run but brought no picture, which is reported apart from a capture that
      // never came.
      if (!captured) {
        result = Fail("frame " + std::to_string(i) + " could not be read back");
        break;
      }
      y4m.Add(*captured);
    }
  }
  // Reached after success and failure alike, which is why the loop breaks instead of returning.
  // The widget lets go of its plain pointer first, then the renderer is stopped and released, and
  // the widget goes last.
  widget->removeRenderer();
  render->StopMainLoop();
  render.reset();
  widget.reset();
  if (result != 0) return result;
  // The only write to the output, made with the complete stream, so a run that failed earlier
  // leaves no partial recording.
  if (!cor_tools::WriteFileAside(o.out, y4m.Text().data(), y4m.Text().size())) return Fail("cannot write " + o.out);
  std::cout << o.out << ": " << o.frames << " frames of " << w << " x " << h << " "
            << RenderModelType::TypeToString(type.GetType()) << "\n";
  return 0;
}
