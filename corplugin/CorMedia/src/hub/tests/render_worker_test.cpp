// The render worker through the hub's implementation object, under X
// (Xvfb): frames of a camera-less MP4 rendered flat into the caller's YUV
// planes and RGBA buffer against ffmpeg's decode of the same frame, audio
// against ffmpeg's float samples, requests the worker does not render, and
// two threads sharing the worker.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "files/FileObject.h"
#include "hub/MediaSourceHubImpl.h"
#include "knifebase/Process.h"
#include "LensOffset/OffsetConversions.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/SphereRenderModel.h"
#include "RenderObject/Fisheye/tests/fisheye_test_kit.h"
#include "Stabilization/Stabilizer.h"
#include "Util/BaseCameraController.h"
#include "Source/LensTables.h"
#include "panorama_check.h"
#include "sample_writer.h"
#include "synthcam/synth_camera.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace fs = std::filesystem;

namespace {

using namespace cormedia_test;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A YUV 4:2:0 picture in the caller's planes, rows padded beyond the width.
struct YuvPicture {
  int strides[3] = {kWidth + 32, kWidth / 2 + 16, kWidth / 2 + 16};
  std::vector<uint8_t> planes[3];
  YuvPicture() {
    planes[0].assign(size_t(strides[0]) * kHeight, 7);
    planes[1].assign(size_t(strides[1]) * kHeight / 2, 7);
    planes[2].assign(size_t(strides[2]) * kHeight / 2, 7);
  }
  int32_t Request(MediaSourceHubImpl& hub, int64_t ms, const std::string& path) {
    uint8_t* p[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    int32_t s[3] = {strides[0], strides[1], strides[2]};
    return hub.getVideoFrameYUV(ms, p, s, path);
  }
  // The planes without their padding, Y then U then V.
  std::vector<uint8_t> Packed() const {
    std::vector<uint8_t> out;
    const int widths[3] = {kWidth, kWidth / 2, kWidth / 2};
    const int heights[3] = {kHeight, kHeight / 2, kHeight / 2};
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < heights[p]; ++y)
        out.insert(out.end(), planes[p].begin() + size_t(y) * strides[p],
                   planes[p].begin() + size_t(y) * strides[p] + widths[p]);
    return out;
  }
};

class RenderWorker : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // a.mp4 with sound (lossless, so that ffmpeg's decode is the same
    // samples), b.mp4 without.
    dir = fs::temp_directory_path() / ("cormedia_worker_" + std::to_string(::getpid()));
    fs::create_directories(dir / "home");
    setenv("HOME", (dir / "home").c_str(), 1);
    for (const auto& [name, source] : {std::pair<std::string, std::string>{"a.mp4", "testsrc2"},
                                       std::pair<std::string, std::string>{"b.mp4", "smptebars"}}) {
      std::vector<std::string> args = {
          "ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
          source + "=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":rate=25:duration=2"};
      if (name == "a.mp4") {
        for (const char* a : {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:a", "alac",
                              "-ac", "2", "-shortest"})
          args.push_back(a);
      }
      for (const char* a : {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mp4"}) args.push_back(a);
      args.push_back(Path(name));
      const auto r = knife::RunProcess(args);
      ASSERT_TRUE(r.Succeeded()) << r.output;
    }
    hub = new MediaSourceHubImpl();
    hub->initialize();
    ASSERT_TRUE(hub->prepare(Path("a.mp4")));
    ASSERT_TRUE(hub->prepare(Path("b.mp4")));
  }
  static void TearDownTestSuite() {
    hub->finalize();
    delete hub;
    fs::remove_all(dir);
  }
  static std::string Path(const std::string& name) { return (dir / name).string(); }
  // ffmpeg's decode of frame `index` of the clip in the pixel format.
  static std::vector<uint8_t> Decoded(const std::string& clip, int index, const std::string& pixFmt) {
    const std::string out = Path("decoded_" + pixFmt + "_" + std::to_string(index) + ".raw");
    const auto r = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", clip, "-vf",
                                      "select=eq(n\\," + std::to_string(index) + ")", "-frames:v", "1", "-f",
                                      "rawvideo", "-pix_fmt", pixFmt, out});
    EXPECT_TRUE(r.Succeeded()) << r.output;
    return ReadAll(out);
  }
  static std::string Log() {
    std::ifstream in(dir / "home" / "corvana" / "corplugin.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static inline fs::path dir;
  static inline MediaSourceHubImpl* hub = nullptr;
};

TEST_F(RenderWorker, FlatYuvIntoTheCallersPlanes) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs under X (Xvfb)";
  for (const int frame : {0, 10, 30}) {
    YuvPicture picture;
    ASSERT_EQ(picture.Request(*hub, frame * 40, Path("a.mp4")), 0) << "frame " << frame;
    const std::vector<uint8_t> expected = Decoded(Path("a.mp4"), frame, "yuv420p");
    const std::vector<uint8_t> got = picture.Packed();
    ASSERT_EQ(got.size(), expected.size());
    // Luma straight through; chroma goes through the RGB textures of the GL
    // path (upsampled for drawing, averaged again by the read-back), which
    // softens testsrc2's sharp colour edges.
    const size_t luma = size_t(kWidth) * kHeight;
    // (Measured: luma 46.4 dB, chroma 30.9 dB; up- and down-sampling alone
    // of testsrc2's chroma gives 35.8 dB, the rest is RGB clipping.)
    const double lumaPsnr = Psnr(got.data(), expected.data(), luma);
    const double chromaPsnr = Psnr(got.data() + luma, expected.data() + luma, got.size() - luma);
    std::cout << "frame " << frame << ": luma " << lumaPsnr << " dB, chroma " << chromaPsnr << " dB\n";
    EXPECT_GE(lumaPsnr, 40.0) << "frame " << frame;
    EXPECT_GE(chromaPsnr, 28.0) << "frame " << frame;
    // The padding past each row is the caller's and stays untouched.
    EXPECT_EQ(picture.planes[0][kWidth], 7);
    EXPECT_EQ(picture.planes[1][kWidth / 2], 7);
  }
}

// Luma of a BGRA picture, rows in order, or the rows reversed.
std::vector<uint8_t> LumaOfBgra(const std::vector<uint8_t>& bgra, bool reversed) {
  std::vector<uint8_t> luma(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = bgra.data() + size_t(reversed ? kHeight - 1 - y : y) * kWidth * 4;
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = row + size_t(x) * 4;
      luma[size_t(y) * kWidth + x] = uint8_t(std::lround(0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]));
    }
  }
  return luma;
}

TEST_F(RenderWorker, RgbaArrivesAsBgraTopRowFirst) {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 0);
  ASSERT_EQ(hub->getVideoFrameRGBA(400, pixels.data(), Path("a.mp4")), 0);
  const std::vector<uint8_t> expected = Decoded(Path("a.mp4"), 10, "bgra");
  ASSERT_EQ(expected.size(), pixels.size());
  const std::vector<uint8_t> got = LumaOfBgra(pixels, false), want = LumaOfBgra(expected, false);
  // Bytes B, G, R: the luma weights fit only in this order; top row first.
  std::cout << "BGRA: luma " << Psnr(got.data(), want.data(), got.size()) << " dB, bytes "
            << Psnr(pixels.data(), expected.data(), pixels.size()) << " dB\n";
  EXPECT_GE(Psnr(got.data(), want.data(), got.size()), 36.0);
  const std::vector<uint8_t> flipped = LumaOfBgra(expected, true);
  EXPECT_LT(Psnr(got.data(), flipped.data(), got.size()), 20.0);
  // The colours as a whole, through the chroma of the GL path.
  EXPECT_GE(Psnr(pixels.data(), expected.data(), pixels.size()), 26.0);
  for (size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 255) << i;
}

// Slot 23 hands the caller's planar buffers to the file's audio reader on
// the calling thread: the samples equal ffmpeg's float decode of the clip's
// lossless (ALAC, 4096 samples a frame) sound; a clip without sound answers
// -1 with its warning. The reader copies from the start of a coded frame and
// turns positions into whole milliseconds, so the requests start where both
// fall together; they go forward as a player asks, with a jump, then back.
TEST_F(RenderWorker, AudioThroughTheCallersBuffersEqualsFfmpeg) {
  const std::string raw = Path("a.f32le");
  const auto r = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", Path("a.mp4"), "-map", "0:a",
                                    "-f", "f32le", raw});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  const std::vector<uint8_t> bytes = ReadAll(raw);
  std::vector<float> interleaved(bytes.size() / sizeof(float));
  std::memcpy(interleaved.data(), bytes.data(), interleaved.size() * sizeof(float));
  const std::vector<std::pair<int64_t, int64_t>> requests = {
      {0, 4096}, {3 * 4096, 10000}, {6 * 4096, 1000}, {15 * 4096, 2000}, {3 * 4096, 4096}};
  for (const auto& [start, count] : requests) {
    std::vector<float> left(size_t(count), 7.0f), right(size_t(count), 7.0f);
    float* buffers[2] = {left.data(), right.data()};
    ASSERT_EQ(hub->getAudioFrame(start, count, buffers, Path("a.mp4")), 0) << start;
    ASSERT_LE(size_t(2 * (start + count)), interleaved.size());
    double worst = 0.0, peak = 0.0;
    for (int64_t i = 0; i < count; ++i) {
      const size_t k = size_t(2 * (start + i));
      worst = std::max({worst, std::fabs(double(left[i]) - interleaved[k]),
                        std::fabs(double(right[i]) - interleaved[k + 1])});
      peak = std::max(peak, double(std::fabs(left[i])));
    }
    EXPECT_LE(worst, 1e-6) << "samples " << start << " to " << start + count;
    EXPECT_GT(peak, 0.05) << "the sine, not silence";
  }
  float left[16], right[16];
  float* buffers[2] = {left, right};
  EXPECT_EQ(hub->getAudioFrame(0, 16, buffers, Path("b.mp4")), -1);
  EXPECT_NE(Log().find("failed to get audio, no audio in the media source"), std::string::npos);
}

TEST_F(RenderWorker, RequestsThatAreNotRenderedAnswerMinusOne) {
  YuvPicture picture;
  EXPECT_EQ(picture.Request(*hub, 0, Path("none.mp4")), -1);
  EXPECT_EQ(hub->getVideoFrameRGBA(0, nullptr, Path("a.mp4")), -1);
  // Rows shorter than the picture.
  uint8_t* p[3] = {picture.planes[0].data(), picture.planes[1].data(), picture.planes[2].data()};
  int32_t shortRows[3] = {kWidth - 1, kWidth / 2, kWidth / 2};
  EXPECT_EQ(hub->getVideoFrameYUV(0, p, shortRows, Path("a.mp4")), -1);
  float left[16], right[16];
  float* buffers[2] = {left, right};
  EXPECT_EQ(hub->getAudioFrame(0, 16, buffers, Path("none.mp4")), -1);
}

TEST_F(RenderWorker, TwoThreadsAlternatingTwoFilesMatchOneThread) {
  const std::vector<std::string> clips = {Path("a.mp4"), Path("b.mp4")};
  constexpr int kFrames = 6;
  // One thread, both files in turn.
  std::vector<std::vector<uint8_t>> single[2];
  for (int i = 0; i < kFrames; ++i) {
    for (int c = 0; c < 2; ++c) {
      YuvPicture picture;
      ASSERT_EQ(picture.Request(*hub, i * 40, clips[c]), 0);
      single[c].push_back(picture.Packed());
    }
  }
  std::vector<std::vector<uint8_t>> threaded[2];
  std::vector<int> failures(2, 0);
  std::vector<std::thread> threads;
  for (int c = 0; c < 2; ++c) {
    threads.emplace_back([&, c] {
      for (int i = 0; i < kFrames; ++i) {
        YuvPicture picture;
        if (picture.Request(*hub, i * 40, clips[c]) != 0) failures[c]++;
        threaded[c].push_back(picture.Packed());
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(failures[c], 0);
    ASSERT_EQ(threaded[c].size(), single[c].size());
    for (int i = 0; i < kFrames; ++i) EXPECT_TRUE(threaded[c][i] == single[c][i]) << "file " << c << " frame " << i;
  }
  // Every switch logged the file that was active.
  EXPECT_NE(Log().find("Active file: " + clips[0] + ", quieting other files..."), std::string::npos);
  EXPECT_NE(Log().find("Active file: " + clips[1] + ", quieting other files..."), std::string::npos);
}

TEST_F(RenderWorker, RemovedFileAndFinalizedHubAnswerMinusOne) {
  MediaSourceHubImpl own;
  own.initialize();
  const std::string clip = Path("a.mp4");
  ASSERT_TRUE(own.prepare(clip));
  YuvPicture picture;
  ASSERT_EQ(picture.Request(own, 0, clip), 0);
  own.remove(clip);
  EXPECT_EQ(picture.Request(own, 40, clip), -1);
  ASSERT_TRUE(own.prepare(clip));
  own.finalize();
  ASSERT_TRUE(own.prepare(clip));
  EXPECT_EQ(picture.Request(own, 40, clip), -1);
  // A second start after finalize starts no worker.
  own.initialize();
  EXPECT_EQ(picture.Request(own, 40, clip), -1);
}

// The "Active file: " lines of the file switch: the first YUV request of a
// hub logs the empty active path and quiets every file, a request for the
// active file logs nothing, one for another file logs the file that was
// active; an RGBA request switches only once a file is active.
TEST_F(RenderWorker, ActiveFileLinesFollowTheSwitches) {
  const std::string a = Path("a.mp4"), b = Path("b.mp4");
  const auto linesSince = [&](size_t from) {
    std::vector<std::string> lines;
    std::istringstream in(Log().substr(from));
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find("Active file: ");
      if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
  };
  const auto line = [](const std::string& active) { return "Active file: " + active + ", quieting other files..."; };
  {
    MediaSourceHubImpl own;
    own.initialize();
    ASSERT_TRUE(own.prepare(a));
    ASSERT_TRUE(own.prepare(b));
    size_t from = Log().size();
    YuvPicture picture;
    ASSERT_EQ(picture.Request(own, 0, a), 0);
    EXPECT_EQ(linesSince(from), std::vector<std::string>{line("")});
    EXPECT_EQ(own.activeFile(), a);
    from = Log().size();
    ASSERT_EQ(picture.Request(own, 40, a), 0);
    EXPECT_TRUE(linesSince(from).empty());
    ASSERT_EQ(picture.Request(own, 0, b), 0);
    EXPECT_EQ(own.activeFile(), b);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    ASSERT_EQ(own.getVideoFrameRGBA(0, pixels.data(), a), 0);
    EXPECT_EQ(linesSince(from), (std::vector<std::string>{line(a), line(b)}));
    own.finalize();
  }
  MediaSourceHubImpl fresh;
  fresh.initialize();
  ASSERT_TRUE(fresh.prepare(a));
  const size_t from = Log().size();
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  ASSERT_EQ(fresh.getVideoFrameRGBA(0, pixels.data(), a), 0);
  EXPECT_TRUE(linesSince(from).empty()) << "an RGBA request switches only from an active file";
  EXPECT_EQ(fresh.activeFile(), a);
  fresh.finalize();
}

// `remove` of the file whose frame the worker renders waits until the frame
// is rendered (the worker holds the files lock): the frame arrives, then the
// file is gone.
TEST_F(RenderWorker, RemoveDuringARenderWaitsForTheFrame) {
  const std::string clip = Path("a.mp4");
  MediaSourceHubImpl own;
  std::thread remover;
  std::atomic<bool> started{false}, removed{false};
  bool removedDuringRender = true;
  own.whileRendering = [&] {
    if (remover.joinable()) return;
    remover = std::thread([&] {
      started = true;
      own.remove(clip);
      removed = true;
    });
    while (!started) std::this_thread::yield();
    for (int i = 0; i < 100000 && !removed; ++i) std::this_thread::yield();
    removedDuringRender = removed;
  };
  own.initialize();
  ASSERT_TRUE(own.prepare(clip));
  YuvPicture picture;
  EXPECT_EQ(picture.Request(own, 0, clip), 0);
  remover.join();
  EXPECT_FALSE(removedDuringRender) << "remove returned while the frame was rendered";
  EXPECT_TRUE(removed);
  EXPECT_FALSE(own.fileObject(clip));
  const std::vector<uint8_t> expected = Decoded(clip, 0, "yuv420p");
  EXPECT_GE(Psnr(picture.Packed().data(), expected.data(), size_t(kWidth) * kHeight), 40.0);
  own.finalize();
}

// `finalize` while a frame is rendered and another caller waits: the frame
// being rendered arrives, the waiting caller answers -1, finalize joins the
// worker and later requests answer -1 at once.
TEST_F(RenderWorker, FinalizeWhileCallersWaitAnswersMinusOneAndJoins) {
  const std::string clip = Path("a.mp4");
  MediaSourceHubImpl own;
  std::thread finalizer, waiting;
  std::atomic<bool> finalizing{false}, asking{false}, finalized{false};
  std::atomic<int32_t> waitingResult{99};
  own.whileRendering = [&] {
    if (finalizer.joinable()) return;
    finalizer = std::thread([&] {
      finalizing = true;
      own.finalize();
      finalized = true;
    });
    while (!finalizing) std::this_thread::yield();
    for (int i = 0; i < 20000; ++i) std::this_thread::yield();
    waiting = std::thread([&] {
      asking = true;
      YuvPicture picture;
      waitingResult = picture.Request(own, 40, clip);
    });
    while (!asking) std::this_thread::yield();
    for (int i = 0; i < 20000; ++i) std::this_thread::yield();
    EXPECT_FALSE(finalized) << "finalize waits for the frame being rendered";
  };
  own.initialize();
  ASSERT_TRUE(own.prepare(clip));
  YuvPicture first;
  EXPECT_EQ(first.Request(own, 0, clip), 0);
  finalizer.join();
  waiting.join();
  EXPECT_TRUE(finalized);
  EXPECT_EQ(waitingResult, -1);
  EXPECT_EQ(first.Request(own, 80, clip), -1);
}

// An exception inside a task is caught on the worker and logged; that
// request answers that its frame, read, was not drawn, and the next one
// renders.
TEST_F(RenderWorker, AnExceptionInATaskFailsOnlyThatTask) {
  const std::string clip = Path("a.mp4");
  MediaSourceHubImpl own;
  std::atomic<int> calls{0};
  own.whileRendering = [&] {
    if (calls++ == 0) throw std::runtime_error("a fault inside the render");
  };
  own.initialize();
  ASSERT_TRUE(own.prepare(clip));
  YuvPicture picture;
  EXPECT_EQ(picture.Request(own, 0, clip), kFrameNotDrawn);
  EXPECT_NE(Log().find("render worker: the frame of " + clip + " failed: a fault inside the render"),
            std::string::npos);
  EXPECT_EQ(picture.Request(own, 40, clip), 0);
  own.finalize();
}

// cormedia_client through the built library: the frame of a time as a y4m
// file equal to the hub's own YUV frame of it, as a PNG of its BGRA bytes,
// and a range of samples as interleaved f32le equal to ffmpeg's; settings
// from a share file's "Response".
TEST_F(RenderWorker, ClientWritesFramesAndAudio) {
  const std::string clip = Path("a.mp4"), y4m = Path("client.y4m"), png = Path("client.png"),
                    f32 = Path("client.f32le"), settings = Path("client.json");
  std::ofstream(settings) << R"({"Attributes": {}, "Response": {"enable_stabilization": 0, "accessory": 0}})";
  auto r = knife::RunProcess({CORMEDIA_CLIENT, "--settings", settings, "--frame", "400", "--yuv", y4m, "--audio",
                              "12288,4096", f32, CORMEDIA_LIBRARY, clip});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  EXPECT_NE(r.output.find("frame=0"), std::string::npos);
  EXPECT_NE(r.output.find("audio=0"), std::string::npos);
  const std::vector<uint8_t> file = ReadAll(y4m);
  const std::string header = "YUV4MPEG2 W320 H240 F25:1 Ip A1:1 C420mpeg2\nFRAME\n";
  ASSERT_EQ(file.size(), header.size() + size_t(kWidth) * kHeight * 3 / 2);
  EXPECT_EQ(std::string(file.begin(), file.begin() + header.size()), header);
  YuvPicture picture;
  ASSERT_EQ(picture.Request(*hub, 400, clip), 0);
  const std::vector<uint8_t> ours = picture.Packed();
  EXPECT_TRUE(std::equal(ours.begin(), ours.end(), file.begin() + header.size()));
  const std::vector<uint8_t> audio = ReadAll(f32), reference = [&] {
    const std::string raw = Path("client_ref.f32le");
    EXPECT_TRUE(knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", clip, "-map", "0:a", "-f", "f32le",
                                   raw})
                    .Succeeded());
    return ReadAll(raw);
  }();
  ASSERT_EQ(audio.size(), size_t(4096) * 2 * sizeof(float));
  ASSERT_GE(reference.size(), size_t(12288 + 4096) * 2 * sizeof(float));
  std::vector<float> got(audio.size() / 4), want(got.size());
  std::memcpy(got.data(), audio.data(), audio.size());
  std::memcpy(want.data(), reference.data() + size_t(12288) * 2 * sizeof(float), audio.size());
  double worst = 0.0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs(double(got[i]) - want[i]));
  EXPECT_LE(worst, 1e-6);

  r = knife::RunProcess({CORMEDIA_CLIENT, "--frame", "400", "--rgba", png, CORMEDIA_LIBRARY, clip});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  const cv::Mat bgra = cv::imread(png, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(bgra.type(), CV_8UC4);
  ASSERT_EQ(bgra.cols, kWidth);
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  ASSERT_EQ(hub->getVideoFrameRGBA(400, pixels.data(), clip), 0);
  EXPECT_EQ(std::memcmp(bgra.data, pixels.data(), pixels.size()), 0);
  // A frame without an output is refused.
  EXPECT_EQ(knife::RunProcess({CORMEDIA_CLIENT, "--frame", "400", CORMEDIA_LIBRARY, clip}).exitCode, 2);
}

// A Heron2 clip of synthetic-camera frames (lens type 29, no motion data),
// its panorama through the worker into the caller's YUV planes against
// ffmpeg's v360 of the decoded frame and against the scene the synthetic
// lenses saw (the camera's truth chart), outside the seam band and the poles.
// The Heron2 lens types are not equidistant (up to 3.3 degrees off), so v360
// gets the decoded lenses redrawn equidistant; its dfisheye lenses look along
// its horizon where these look along the rig's vertical axis, which its pitch
// 90 and roll -90 turn into place; then one fixed longitude shift remains.
TEST_F(RenderWorker, SynthcamPanoramaAgainstV360AndTheScene) {
  synthcam::Options o;
  o.offset = "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_541";
  o.sceneWidth = 1024;
  o.frames = 3;
  std::string error;
  auto camera = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(camera) << error;
  const std::string frames = Path("synth_v360"), clip = Path("synth_v360.corv");
  ASSERT_EQ(camera->WriteAll(frames, error), 0) << error;
  corv_sample::SampleOptions so;
  so.image_sequence = frames + "/frame_%04d.png";
  so.frames = o.frames;
  so.fps = 30;
  so.width = 640;
  so.height = 320;
  so.offset = o.offset;
  so.camera = "Corvana Heron2";
  so.write_gyro = false;
  ASSERT_EQ(corv_sample::MakeVideo(clip, so, error), 0) << error;
  ASSERT_TRUE(hub->prepare(clip));
  const MediaInfo info = hub->readMediaInfo(clip);
  ASSERT_EQ(info.width, 640);
  ASSERT_EQ(info.height, 320);
  const int w = info.width, h = info.height;
  std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
  uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  int32_t strides[3] = {w, w / 2, w / 2};
  ASSERT_EQ(hub->getVideoFrameYUV(0, planes, strides, clip), 0);
  const cv::Mat ours = LumaOf(y, w, h);

  // ffmpeg's decode of the frame, its lenses redrawn equidistant, through v360.
  const cormedia_test::V360Match match =
      cormedia_test::MatchV360(ours, clip, 0, 29, 196.0, {{160.0, 160.0}, {480.0, 160.0}}, 160.0, Path("synth_v360"));
  ASSERT_TRUE(match.error.empty()) << match.error;
  const cv::Mat& theirs = match.theirs;
  const cv::Mat mask = cormedia_test::OutsideSeamAndPoles(w, h, 10.0);
  const int bestShift = match.shift;
  const double best = match.psnr;
  std::cout << "panorama against v360: longitude shift " << bestShift << " columns, " << best << " dB\n";
  // v360 puts longitude 0 at another column: a whole quarter turn.
  EXPECT_EQ(bestShift % (w / 4), 0);
  EXPECT_GE(best, 28.0);

  // The scene itself: each panorama pixel's direction in the synthetic
  // camera's world, sampled from the scene it rendered.
  const cv::Mat& sceneBgr = camera->Scene();
  cv::Mat sceneGray;
  cv::cvtColor(sceneBgr, sceneGray, cv::COLOR_BGR2GRAY);
  cv::GaussianBlur(sceneGray, sceneGray, cv::Size(0, 0), 0.5 * sceneGray.cols / w);
  cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F);
  const glm::dmat3 world = orxrender_test::RenderToCameraWorld();
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const glm::dvec3 d = world * glm::normalize(PanoramaPixelDirection(r, c, w, h));
      const cv::Point2d p = synthcam::SceneCoordinates(cv::Vec3d(d.x, d.y, d.z), sceneGray.cols, sceneGray.rows);
      mapX.at<float>(r, c) = float(p.x);
      mapY.at<float>(r, c) = float(p.y);
    }
  }
  cv::Mat truth;
  cv::remap(sceneGray, truth, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_WRAP);
  // The lens circles' resolution (1.6 pixels a degree) and the clip's coding
  // bound both panoramas' sharpness alike: ours within 1 dB of v360's.
  const double truthPsnr = MaskedPsnr(ours, truth, mask);
  const double v360TruthPsnr = MaskedPsnr(ShiftedColumns(theirs, bestShift), truth, mask);
  std::cout << "against the scene: ours " << truthPsnr << " dB, v360's " << v360TruthPsnr << " dB\n";
  EXPECT_GE(truthPsnr, 21.0);
  EXPECT_GE(truthPsnr, v360TruthPsnr - 1.0);
}

// The luma plane of the frame at `ms` (the caller's planes of the file's
// size); empty when the request did not answer 0.
cv::Mat RenderLuma(MediaSourceHubImpl& hub, const std::string& path, int64_t ms) {
  const MediaInfo info = hub.readMediaInfo(path);
  const int w = info.width, h = info.height;
  if (w <= 0 || h <= 0) return cv::Mat();
  std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
  uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  int32_t strides[3] = {w, w / 2, w / 2};
  if (hub.getVideoFrameYUV(ms, planes, strides, path) != 0) return cv::Mat();
  return LumaOf(y, w, h);
}

double LumaPsnr(const cv::Mat& a, const cv::Mat& b) {
  if (a.empty() || a.size() != b.size()) return 0.0;
  return Psnr(a.data, b.data, a.total());
}

// The requested settings of a file, changed by `change`, handed to the hub.
template <typename Fn>
void Request(MediaSourceHubImpl& hub, const std::string& path, Fn change) {
  auto file = hub.fileObject(path);
  ASSERT_TRUE(file && file->getRequestedSettings());
  auto settings = std::make_shared<MediaSettings>(*file->getRequestedSettings());
  change(*settings);
  hub.updateSettings(settings, path);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Camera clips made once per run of the suite: synthetic-camera frames or an
// ffmpeg filter graph's frames, through our sample writer.
class RenderWorkerClips : public RenderWorker {
 protected:
  // PNG frames DIR/frame_%04d.png of a graph of ffmpeg sources.
  static void GraphFrames(const std::string& graph, int frames, const std::string& dir) {
    fs::create_directories(dir);
    const auto r = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-nostdin", "-filter_complex", graph,
                                      "-frames:v", std::to_string(frames), "-start_number", "0",
                                      dir + "/frame_%04d.png"});
    ASSERT_TRUE(r.Succeeded()) << r.output;
  }
  static std::string Clip(const std::string& name, const std::string& frames, corv_sample::SampleOptions o) {
    o.image_sequence = frames + "/frame_%04d.png";
    std::string error;
    EXPECT_EQ(corv_sample::MakeVideo(Path(name), o, error), 0) << error;
    EXPECT_TRUE(hub->prepare(Path(name)));
    return Path(name);
  }
  // Heron2 frames of the synthetic camera with lens type 29 (3 frames,
  // 640 x 320), without motion data.
  static constexpr const char* kHeronOffset =
      "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_541";
  static std::string HeronClip(const std::string& name, const std::string& offset,
                               const std::map<std::string, std::string>& metadata = {}) {
    const std::string frames = Path("heron_frames");
    if (!fs::exists(frames + "/frame_0000.png")) {
      synthcam::Options o;
      o.offset = kHeronOffset;
      o.sceneWidth = 1024;
      o.frames = 3;
      std::string error;
      auto camera = synthcam::SynthCamera::Create(o, error);
      EXPECT_TRUE(camera) << error;
      if (camera) {
        EXPECT_EQ(camera->WriteAll(frames, error), 0) << error;
      }
    }
    corv_sample::SampleOptions so;
    so.frames = 3;
    so.width = 640;
    so.height = 320;
    so.offset = offset;
    so.camera = "Corvana Heron2";
    so.write_gyro = false;
    so.extra_metadata = metadata;
    return Clip(name, frames, so);
  }
  // A Kestrel S clip of the synthetic camera turning about the vertical at
  // kYawRate degrees a second, with its gyro rates: one second at 30 fps.
  static constexpr double kYawRate = 60.0;
  static const std::string& TurningClip() {
    static const std::string clip = [] {
      synthcam::Options o;
      o.offset = "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
      o.sceneWidth = 1024;
      o.frames = 30;
      o.rotateAxis = {0.0, 0.0, 1.0};
      o.rotateDegPerSecond = kYawRate;
      o.camera = "Corvana Kestrel S";
      std::string error;
      auto camera = synthcam::SynthCamera::Create(o, error);
      EXPECT_TRUE(camera) << error;
      const std::string frames = Path("turning_frames"), path = Path("turning.corv");
      EXPECT_EQ(camera->WriteAll(frames, error), 0) << error;
      EXPECT_EQ(camera->WriteCorv(frames, path, error), 0) << error;
      EXPECT_TRUE(hub->prepare(path));
      return path;
    }();
    return clip;
  }
  // Columns the panorama moved between two frames (cv::phaseCorrelate over
  // the rows within 60 degrees of the horizon).
  static double ShiftBetween(const std::string& clip, int64_t ms0, int64_t ms1) {
    const cv::Mat a = RenderLuma(*hub, clip, ms0), b = RenderLuma(*hub, clip, ms1);
    EXPECT_FALSE(a.empty() || b.empty());
    if (a.empty() || b.empty()) return 1e9;
    return PanoramaShift(a, b);
  }
};

// Between frames 0.3 s apart the turning rig's panorama moves by the turn
// (18 degrees, 32 columns) unstabilised, and by less than a fifth of it
// stabilised (the view held still).
TEST_F(RenderWorkerClips, YawRateShiftsOnlyTheUnstabilisedPanorama) {
  const std::string& clip = TurningClip();
  auto file = hub->fileObject(clip);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->getStabilizer()) << "the clip carries gyro rates";
  ASSERT_TRUE(file->getAppliedSettings()->enable_stabilization);
  const double turn = kYawRate * 0.3 * 640.0 / 360.0;
  const double stabilised = ShiftBetween(clip, 200, 500);
  Request(*hub, clip, [](MediaSettings& s) { s.enable_stabilization = false; });
  const double unstabilised = ShiftBetween(clip, 200, 500);
  std::cout << "shift over 0.3 s: unstabilised " << unstabilised << ", stabilised " << stabilised << " columns (turn "
            << turn << ")\n";
  EXPECT_NEAR(std::fabs(unstabilised), turn, 2.0);
  EXPECT_LT(std::fabs(stabilised), 0.2 * turn);
  Request(*hub, clip, [](MediaSettings& s) { s.enable_stabilization = true; });
}

// enable_directional switches the stabiliser between kZDirectional and
// kStill at the next rendered frame, without a new rendering context.
TEST_F(RenderWorkerClips, DirectionalSwitchesTheStabiliserAtTheNextFrame) {
  const std::string& clip = TurningClip();
  auto file = hub->fileObject(clip);
  ASSERT_TRUE(file && file->getStabilizer());
  ASSERT_FALSE(RenderLuma(*hub, clip, 100).empty());
  const size_t builds = Count(Log(), "Crop offset: ");
  ASSERT_EQ(file->getStabilizer()->GetStabType(), orxrender::kStill);
  Request(*hub, clip, [](MediaSettings& s) { s.enable_directional = true; });
  EXPECT_EQ(file->getStabilizer()->GetStabType(), orxrender::kStill) << "nothing changes before the next frame";
  ASSERT_FALSE(RenderLuma(*hub, clip, 133).empty());
  EXPECT_EQ(file->getStabilizer()->GetStabType(), orxrender::kZDirectional);
  EXPECT_TRUE(file->getAppliedSettings()->enable_directional);
  Request(*hub, clip, [](MediaSettings& s) { s.enable_directional = false; });
  ASSERT_FALSE(RenderLuma(*hub, clip, 166).empty());
  EXPECT_EQ(file->getStabilizer()->GetStabType(), orxrender::kStill);
  EXPECT_EQ(Count(Log(), "Crop offset: "), builds) << "the context was rebuilt";
}

// Accessory 1 on a Heron2 file renders the offset rewritten for it: the
// frame equals that of a clip recorded with the rewritten offset.
TEST_F(RenderWorkerClips, AccessoryRendersTheRewrittenOffset) {
  const std::string plain = HeronClip("heron_accessory.corv", kHeronOffset);
  std::string rewritten;
  cor::ConvertOffsetToLensType(kHeronOffset, rewritten, 5);
  ASSERT_NE(rewritten, kHeronOffset);
  const std::string recorded = HeronClip("heron_waterproof.corv", rewritten);
  auto file = hub->fileObject(plain);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->getAppliedSettings()->accessory, 2) << "lens type 29 is the diving lens";
  const cv::Mat before = RenderLuma(*hub, plain, 0);
  Request(*hub, plain, [](MediaSettings& s) { s.accessory = 1; });
  const cv::Mat after = RenderLuma(*hub, plain, 0);
  const cv::Mat expected = RenderLuma(*hub, recorded, 0);
  EXPECT_EQ(file->getAppliedSettings()->accessory, 1);
  std::cout << "accessory 1 against the recorded offset " << LumaPsnr(after, expected) << " dB, before "
            << LumaPsnr(before, expected) << " dB\n";
  // (Measured 46.0 dB, and 16.3 dB before the change.)
  EXPECT_GE(LumaPsnr(after, expected), 40.0);
  EXPECT_LT(LumaPsnr(before, expected), 25.0);
}

// A 180-degree stereo Zephyr clip (two different eye pictures): layout 2
// swaps the eyes of layout 1 at the next frame; 64 renders as 1.
TEST_F(RenderWorkerClips, ProjectionLayoutSwapsTheEyesOfAZephyrClip) {
  const std::string frames = Path("zephyr_frames");
  GraphFrames("testsrc2=s=320x320:r=30[a];smptebars=s=320x320:r=30[b];[a][b]hstack", 3, frames);
  corv_sample::SampleOptions so;
  so.frames = 3;
  so.width = 640;
  so.height = 320;
  so.offset = "2_160.000_160.000_158.000_0.000_0.000_0.000_480.000_160.000_158.000_0.000_0.000_0.000_640_320_1056";
  so.camera = "Corvana ZEPHYR";
  so.write_gyro = false;
  so.extra_metadata["zephyr_status_mode"] = std::string("\x01\x00\x00\x00", 4);
  const std::string clip = Clip("zephyr.corv", frames, so);
  auto file = hub->fileObject(clip);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->getMediaAttributes()->source_media_type, 1);
  ASSERT_EQ(file->getAppliedSettings()->projection_layout, 1);
  const cv::Mat first = RenderLuma(*hub, clip, 0);
  ASSERT_FALSE(first.empty());
  const int half = first.cols / 2;
  const cv::Rect left(0, 0, half, first.rows), right(half, 0, half, first.rows);
  ASSERT_LT(LumaPsnr(first(left).clone(), first(right).clone()), 20.0) << "the eyes differ";
  Request(*hub, clip, [](MediaSettings& s) { s.projection_layout = 2; });
  const cv::Mat swapped = RenderLuma(*hub, clip, 0);
  EXPECT_GE(LumaPsnr(swapped(left).clone(), first(right).clone()), 40.0);
  EXPECT_GE(LumaPsnr(swapped(right).clone(), first(left).clone()), 40.0);
  Request(*hub, clip, [](MediaSettings& s) { s.projection_layout = 64; });
  EXPECT_GE(LumaPsnr(RenderLuma(*hub, clip, 0), first), 60.0);
}

// A bullet-time Heron2 clip renders 1920 x 1080 through the stitching sphere
// seen with field of view 1.0421360 and distance 0.8125.
TEST_F(RenderWorkerClips, BulletTimeRendersAPerspectiveView) {
  const std::string clip =
      HeronClip("heron_bullet.corv", kHeronOffset, {{"sub_media_type", std::string("\x01\x00\x00\x00", 4)}});
  auto file = hub->fileObject(clip);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->getMediaAttributes()->is_bullet_time);
  const MediaInfo info = hub->readMediaInfo(clip);
  ASSERT_EQ(info.width, 1920);
  ASSERT_EQ(info.height, 1080);
  const cv::Mat picture = RenderLuma(*hub, clip, 0);
  ASSERT_FALSE(picture.empty());
  cv::Scalar mean, deviation;
  cv::meanStdDev(picture, mean, deviation);
  EXPECT_GT(deviation[0], 10.0) << "the scene, not an empty view";
  auto sphere = std::dynamic_pointer_cast<orxrender::SphereRenderModel>(hub->activeRenderModel());
  ASSERT_TRUE(sphere);
  ASSERT_TRUE(sphere->GetCameraController());
  EXPECT_FLOAT_EQ(sphere->GetCameraController()->GetFov(), 1.0421360f);
  EXPECT_FLOAT_EQ(sphere->GetCameraController()->GetDistance(), 0.8125f);
}

// A Quill clip above 90 fps (camera type 7) is rendered flat, as decoded,
// and gets no settings dialog.
TEST_F(RenderWorkerClips, QuillAbove90FpsRendersFlatWithoutADialog) {
  const std::string frames = Path("quill_frames");
  GraphFrames("testsrc2=s=320x320:r=120", 6, frames);
  corv_sample::SampleOptions so;
  so.frames = 6;
  so.fps = 120;
  so.width = 320;
  so.height = 320;
  so.lens_size = 320;
  so.single_lens = true;
  so.offset = "1_160.000_160.000_158.000_0.000_0.000_0.000_320_320_30";
  so.camera = "Corvana Quill";
  so.write_gyro = false;
  const std::string clip = Clip("quill120.corv", frames, so);
  auto file = hub->fileObject(clip);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->getMediaAttributes()->camera_type, 7);
  EXPECT_FALSE(hub->shouldShowSettingsDialog(clip));
  const cv::Mat picture = RenderLuma(*hub, clip, 0);
  ASSERT_FALSE(picture.empty());
  auto plane = std::dynamic_pointer_cast<orxrender::PlaneRenderModel>(hub->activeRenderModel());
  ASSERT_TRUE(plane) << "flat";
  // Against the luma plane of ffmpeg's decode in limited-range YUV 4:2:0.
  const std::vector<uint8_t> decoded = Decoded(clip, 0, "yuv420p");
  ASSERT_EQ(decoded.size(), picture.total() * 3 / 2);
  EXPECT_GE(Psnr(picture.data, decoded.data(), picture.total()), 40.0);
}

}  // namespace

