#pragma once
// Frames and a scene for the render objects' GL tests: smooth pictures, frames
// made from them (RGB and RGBA packed; NV12 and I420 planes by libyuv) with
// the picture OpenCV gives back from the same planes, media textures through
// the loaders, and one scene with an orthographic camera drawn into
// offscreen passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libyuv.h>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Engine/Render/RenderObject.h"
#include "Media/FrameTextureData.h"
#include "Media/TextureLoader/TextureLoader.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "gl_program_fixture.h"
#include "texture_kit.h"

namespace orxrender_test {

constexpr double kObjectPi = 3.14159265358979323846;

// A smooth picture with detail in both directions and no symmetry.
inline cv::Mat SmoothPicture(int w, int h) {
  cv::Mat m(h, w, CV_8UC3);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const double u = double(c) / w, v = double(r) / h;
      m.at<cv::Vec3b>(r, c) = cv::Vec3b(uint8_t(30 + 190 * u), uint8_t(128 + 90 * std::sin(2 * kObjectPi * (u + 2 * v))),
                                        uint8_t(20 + 200 * v * v));
    }
  }
  return m;
}

// A frame of the pixel format with 64-byte rows, BT.601 limited range.
inline std::shared_ptr<AVFrame> NewFrame(int w, int h, AVPixelFormat format) {
  std::shared_ptr<AVFrame> f = cor::NewVideoFrame(w, h, format, 64);
  if (f) {
    f->color_range = AVCOL_RANGE_MPEG;
    f->colorspace = AVCOL_SPC_BT470BG;
  }
  return f;
}

inline void CopyRows(const cv::Mat& packed, AVFrame* f, int plane) {
  for (int r = 0; r < packed.rows; r++) {
    std::memcpy(f->data[plane] + size_t(r) * size_t(f->linesize[plane]), packed.ptr(r), packed.cols * packed.elemSize());
  }
}

// The picture as a frame of `kind` ("RGB", "RGBA", "NV12", "I420") and the
// BGR(A) picture the frame's planes give by OpenCV (cvtColor for the YUV
// kinds). BGRA pictures keep their alpha.
struct Frame {
  std::shared_ptr<AVFrame> frame;
  cv::Mat expected;  // RGBA, as read back
};

inline Frame MakeFrame(const cv::Mat& bgrOrBgra, const std::string& kind) {
  const int w = bgrOrBgra.cols, h = bgrOrBgra.rows;
  Frame out;
  if (kind == "RGB" || kind == "RGBA") {
    const bool alpha = kind == "RGBA";
    out.frame = NewFrame(w, h, alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24);
    cv::Mat packed;
    cv::cvtColor(bgrOrBgra, packed, alpha ? cv::COLOR_BGRA2RGBA : cv::COLOR_BGR2RGB);
    CopyRows(packed, out.frame.get(), 0);
    if (alpha) {
      out.expected = packed;
    } else {
      out.expected = BgrToRgba(bgrOrBgra);
    }
    return out;
  }
  // I420 planes by libyuv from the BGR bytes (libyuv's RGB24 is B, G, R in
  // memory), then NV12 from them.
  cv::Mat i420(h * 3 / 2, w, CV_8UC1);
  uint8_t* y = i420.data;
  uint8_t* u = y + w * h;
  uint8_t* v = u + (w / 2) * (h / 2);
  libyuv::RGB24ToI420(bgrOrBgra.data, int(bgrOrBgra.step), y, w, u, w / 2, v, w / 2, w, h);
  cv::Mat bgr;
  if (kind == "I420") {
    out.frame = NewFrame(w, h, AV_PIX_FMT_YUV420P);
    CopyRows(cv::Mat(h, w, CV_8UC1, y), out.frame.get(), 0);
    CopyRows(cv::Mat(h / 2, w / 2, CV_8UC1, u), out.frame.get(), 1);
    CopyRows(cv::Mat(h / 2, w / 2, CV_8UC1, v), out.frame.get(), 2);
    cv::cvtColor(i420, bgr, cv::COLOR_YUV2BGR_I420);
  } else {
    cv::Mat nv12(h * 3 / 2, w, CV_8UC1);
    libyuv::I420ToNV12(y, w, u, w / 2, v, w / 2, nv12.data, w, nv12.data + w * h, w, w, h);
    out.frame = NewFrame(w, h, AV_PIX_FMT_NV12);
    CopyRows(cv::Mat(h, w, CV_8UC1, nv12.data), out.frame.get(), 0);
    CopyRows(cv::Mat(h / 2, w, CV_8UC1, nv12.data + w * h), out.frame.get(), 1);
    cv::cvtColor(nv12, bgr, cv::COLOR_YUV2BGR_NV12);
  }
  out.expected = BgrToRgba(bgr);
  return out;
}

class ObjectTest : public GLProgramTest {
 protected:
  void SetUp() override {
    GLProgramTest::SetUp();
    scene = std::make_shared<Oryol::Scene>("Scene", glm::vec3(0, 1, 0));
    camera = std::make_shared<Oryol::OrthographicCamera>();
    camera->SetPosition(glm::vec3(0, 0, 1));
    loaders = MemoryLoaders(ctx);
  }
  // Render objects, media textures and texture frames go on the context's
  // thread before it is destroyed.
  void TearDown() override {
    objects.clear();
    scene.reset();
    held.clear();
    loaders.clear();
    GLProgramTest::TearDown();
  }

  // An object in the scene, initialised (the scene's Init answering
  // `initResult`); the programs it creates compile and link without a log.
  template <class T>
  std::shared_ptr<T> add(std::shared_ptr<T> object, int32_t initResult = 0) {
    scene->AddChild(object);
    objects.push_back(object);
    EXPECT_EQ(scene->Init(ctx), initResult);
    for (const auto& [format, setup] : object->ShaderSetups()) {
      std::string log;
      EXPECT_NE(CompileDirect(setup, log), 0u) << format;
      EXPECT_EQ(log, "") << format;
    }
    return object;
  }

  // The frame's media texture, loaded by the loader that accepts it (with
  // `nearest`, nearest filtering: chroma replicated per pixel, as OpenCV's
  // conversion does; else the loaders' linear filtering).
  std::shared_ptr<orxrender::MediaTexture> upload(const std::shared_ptr<AVFrame>& frame, bool nearest = true) {
    const auto sample = SampleOf(frame);
    for (const auto& loader : loaders) {
      if (!loader->CanLoad(sample)) continue;
      auto tf = loader->CreateTextureFrame(sample);
      EXPECT_TRUE(tf && loader->LoadFrame(sample, tf));
      if (!tf) return nullptr;
      if (nearest) UseNearest(*tf);
      return std::make_shared<orxrender::MediaTexture>(gfx, frame->width, frame->height, tf, Oryol::Id::InvalidId());
    }
    ADD_FAILURE() << "no loader";
    return nullptr;
  }

  static std::shared_ptr<orxrender::FrameTextureData> frameOf(std::vector<std::shared_ptr<orxrender::MediaTexture>> textures) {
    std::vector<orxrender::TextureData> entries;
    for (auto& t : textures) entries.push_back(orxrender::TextureData{t, nullptr, 0});
    return std::make_shared<orxrender::FrameTextureData>(entries);
  }

  // The frames' textures, kept in `held` (with their decoded samples, of
  // clip 1 at `time`, when `samples`).
  std::shared_ptr<orxrender::FrameTextureData> texturesOf(const std::vector<std::shared_ptr<AVFrame>>& frames,
                                                          double time, bool samples) {
    std::vector<orxrender::TextureData> entries;
    for (const auto& f : frames) {
      auto t = upload(f, false);
      held.push_back(t);
      std::shared_ptr<cor::MediaSample> s;
      if (samples) {
        s = cor::NewMediaSampleWithFrame(f);
        s->GetMeta()->clipIndex = 1;
        s->GetMeta()->srcTime = time;
      }
      entries.push_back(orxrender::TextureData{t, s, 0});
    }
    return std::make_shared<orxrender::FrameTextureData>(entries);
  }

  // One pass of the scene into a w x h target cleared to `clear`, read back;
  // through `view` when given, else the orthographic camera; into `into`
  // when given (a target of that size kept by the caller), else a new one.
  cv::Mat drawPass(int w, int h, const Oryol::PassColor& clear = Oryol::PassColor(0, 0, 0, 0),
                   Oryol::Camera* view = nullptr, const Target* into = nullptr) {
    Oryol::Camera* pass = view ? view : camera.get();
    const Target t = into ? *into : MakeTarget(w, h);
    scene->SetViewport(0, 0, w, h);
    gfx->BeginPass(t.pass, Oryol::PassAction::Clear(clear));
    scene->OnBeforeRenderPass(pass, glm::vec4(0, 0, w, h));
    scene->Render(pass);
    scene->OnAfterRenderPass(pass);
    gfx->EndPass();
    return ReadTarget(gfx, t);
  }

  // One frame in the engine's order: the objects hear of the pass (and may
  // draw passes of their own) before it begins; read back.
  cv::Mat drawEngineFrame(int w, int h, Oryol::Camera* view) {
    const Target t = MakeTarget(w, h);
    scene->SetViewport(0, 0, w, h);
    scene->OnBeforeRenderPass(view, glm::vec4(0, 0, w, h));
    gfx->BeginPass(t.pass, Oryol::PassAction::Clear(Oryol::PassColor(0, 0, 0, 0)));
    scene->Render(view);
    gfx->EndPass();
    scene->OnAfterRenderPass(view);
    return ReadTarget(gfx, t);
  }

  // The pass as shown, top row first (the read-back flipped).
  static cv::Mat shown(const cv::Mat& readBack) {
    cv::Mat m;
    cv::flip(readBack, m, 0);
    return m;
  }

  std::shared_ptr<Oryol::Scene> scene;
  std::shared_ptr<Oryol::OrthographicCamera> camera;
  std::vector<std::shared_ptr<orxrender::TextureLoader>> loaders;
  std::vector<std::shared_ptr<Oryol::RenderObject>> objects;
  std::vector<std::shared_ptr<orxrender::MediaTexture>> held;
};

}  // namespace orxrender_test
