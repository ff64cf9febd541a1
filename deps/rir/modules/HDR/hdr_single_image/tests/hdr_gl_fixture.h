// OpenGL textures for the texture-road tests of the GPU back ends: a real
// context from the engine's offscreen environment (Xvfb, Mesa here), a few
// RGBA8 textures of noise, their records and read-backs. The tests skip
// where no X display answers (hdr_gl_main.cpp makes no application then).
#pragma once

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "Engine/Offscreen/OffscreenEnv.h"
#include "Gfx/Gfx.h"
#include "rir/gpu_mem.h"
#include "rir/ocl_session.h"

// GLX's own queries, declared here (its header's X11 macros clash with the
// engine's names).
extern "C" {
struct _XDisplay;
struct __GLXcontextRec;
__GLXcontextRec* glXGetCurrentContext();
_XDisplay* glXGetCurrentDisplay();
}

class HdrGlTextures : public testing::Test {
 protected:
  HdrGlTextures(int count, int width, int height) : count_(count), width_(width), height_(height) {}

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (start Xvfb and set DISPLAY)";
    env_ = std::make_unique<Oryol::OffscreenEnv>();
    ASSERT_TRUE(env_->IsValid());
    share_.glContext = glXGetCurrentContext();
    share_.display = glXGetCurrentDisplay();
    share_.kind = 2;
    ASSERT_NE(share_.glContext, nullptr);
    ASSERT_NE(share_.display, nullptr);
    names_.assign(count_, 0);
    pixels_.resize(count_);
    for (int k = 0; k < count_; k++) {
      pixels_[k] = cv::Mat(height_, width_, CV_8UC4);
      cv::RNG(k + 1).fill(pixels_[k], cv::RNG::UNIFORM, 0, 256);
      ::glGenTextures(1, &names_[k]);
      ::glBindTexture(GL_TEXTURE_2D, names_[k]);
      ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_[k].data);
    }
    ::glBindTexture(GL_TEXTURE_2D, 0);
    ::glFinish();
  }
  void TearDown() override {
    if (env_ && !names_.empty()) ::glDeleteTextures(count_, names_.data());
    env_.reset();
  }

  rir::GpuMem record(int k) const { return rir::GpuMem(names_[k], GL_TEXTURE_2D, width_, height_); }
  // The texture's pixels as they are now.
  cv::Mat texture(int k) const {
    ::glFinish();
    cv::Mat back(height_, width_, CV_8UC4, cv::Scalar::all(0));
    ::glBindTexture(GL_TEXTURE_2D, names_[k]);
    ::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data);
    ::glBindTexture(GL_TEXTURE_2D, 0);
    return back;
  }
  void expectUntouched() const {
    for (int k = 0; k < count_; k++) {
      EXPECT_EQ(cv::norm(texture(k), pixels_[k], cv::NORM_INF), 0.0) << "texture " << k;
    }
  }

  std::unique_ptr<Oryol::OffscreenEnv> env_;
  rir::oclGlShareInfo share_;
  std::vector<GLuint> names_;
  std::vector<cv::Mat> pixels_;

 private:
  int count_, width_, height_;
};
