#pragma once
// The render engine's GL test fixture: an engine offscreen environment (an
// OpenGL 3.3 core context, real GL: Mesa under X, Xvfb here) on the test
// thread. Any
// GL debug error, and any non-empty compile or link log of a program that
// the test creates, fails the test.
// Drawing goes through the draw kit (gl_draw_kit.h).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Core/AppContext.h"
#include "Engine/Offscreen/OffscreenEnv.h"
#include "Gfx/Gfx.h"
#include "gl_draw_kit.h"

namespace orxrender_test {

// Engine log lines (all levels) since the fixture's set-up.
std::vector<std::string> EngineLogLines();
void ClearEngineLog();

// The driver's view of one active uniform of a linked program.
struct ActiveUniform {
  std::string name;  // as the driver reports it ("VSParam[0]" for arrays)
  int size = 0;      // array length
  unsigned type = 0;
  bool vertex = false;    // referenced by the vertex stage
  bool fragment = false;  // referenced by the fragment stage
};

class GLProgramTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The program through the engine. Its sources are also compiled and linked
  // by the driver directly; a non-empty log there fails the test.
  Oryol::Id CreateProgram(const Oryol::ShaderSetup& setup);
  // The driver's compile and link of the setup's GLSL 3.30 sources (attributes
  // bound to their codes); compile and link logs go to `log`. 0 on failure.
  unsigned CompileDirect(const Oryol::ShaderSetup& setup, std::string& log);
  // Active uniforms (blocks and samplers) of the setup's program.
  std::vector<ActiveUniform> Reflect(const Oryol::ShaderSetup& setup);

  // Textures from images: CV_8UC1 (R8), CV_8UC2 (RG8), CV_8UC4 (RGBA8),
  // CV_32FC4 (RGBA32F). Linear or nearest filtering, clamp to edge.
  Oryol::Id MakeTexture(const cv::Mat& image, bool linear = true);
  Target MakeTarget(int width, int height, bool floats = false);
  // Clears the target to clear, draws the grid once and reads it back
  // (CV_8UC4 RGBA, or CV_32FC4 for float targets).
  cv::Mat Render(const Target& target, const DrawSpec& spec, const cv::Scalar& clear = cv::Scalar(0, 0, 0, 0));

  // Samples a pixel of the environment's passes (set before SetUp).
  int sampleCount = 1;
  std::unique_ptr<Oryol::OffscreenEnv> env;
  Oryol::AppContext* ctx = nullptr;
  Oryol::Gfx* gfx = nullptr;
};

// RGB channels of an RGBA (or BGR-ordered RGB) image as BGR for OpenCV.
cv::Mat RgbaToBgr(const cv::Mat& rgba);
cv::Mat BgrToRgba(const cv::Mat& bgr);
// Largest absolute difference over the RGB channels (of two RGBA images, or
// within a mask when given).
double MaxRgbDifference(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask = cv::Mat());
// PSNR of the RGB channels within a mask (8-bit images).
double RgbPsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask);

}  // namespace orxrender_test
