#pragma once
// Drawing with the engine for the render engine's GL tests and benchmarks:
// textures from images, render targets, grid meshes for a program's input
// layout, one draw with uniform blocks, read-back. All on the thread of the
// engine's graphics context; failures give invalid ids.
//
// Images cross as cv::Mat with row 0 at texture coordinate v = 0; rendered
// targets come back the same way (row 0 = the bottom row of the
// framebuffer), so a texture drawn 1:1 comes back unchanged.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Gfx/Gfx.h"

namespace orxrender_test {

// A uniform block's data for one draw: stage, slot and vec4 values.
struct BlockData {
  Oryol::ShaderStage::Code stage = Oryol::ShaderStage::FragmentShader;
  int slot = 0;
  std::vector<float> values;  // 4 per vec4
};

// Per-vertex values of a grid mesh: (u, v) in 0..1 of the grid; `out` holds
// the attribute's floats. The default gives position (2u - 1, 2v - 1, 0, 1),
// texture coordinates (u, v) and identity instance columns.
using VertexFunction = std::function<void(Oryol::VertexAttr::Code attr, float u, float v, float* out)>;
void DefaultVertex(Oryol::VertexAttr::Code attr, float u, float v, float* out);

struct DrawSpec {
  Oryol::Id shader;
  Oryol::VertexLayout layout;  // the program's input layout
  int gridColumns = 1;
  int gridRows = 1;
  VertexFunction vertex = DefaultVertex;
  std::vector<Oryol::Id> vsTextures;  // by slot
  std::vector<Oryol::Id> fsTextures;  // by slot
  std::vector<BlockData> blocks;
};

struct Target {
  Oryol::Id texture;
  Oryol::Id pass;
  int width = 0;
  int height = 0;
  bool floats = false;
};

// Textures from images: CV_8UC1 (R8), CV_8UC2 (RG8), CV_8UC4 (RGBA8),
// CV_32FC4 (RGBA32F); linear or nearest filtering, clamp to edge.
Oryol::Id CreateImageTexture(Oryol::Gfx* gfx, const cv::Mat& image, bool linear = true,
                             Oryol::Usage::Code usage = Oryol::Usage::Static);
Target CreateTarget(Oryol::Gfx* gfx, int width, int height, bool floats = false);
Oryol::Id CreateGrid(Oryol::Gfx* gfx, const DrawSpec& spec);
Oryol::Id CreatePipeline(Oryol::Gfx* gfx, const DrawSpec& spec);
// One draw of the grid into the pass already begun on target.
void DrawGrid(Oryol::Gfx* gfx, const Target& target, const DrawSpec& spec, Oryol::Id mesh, Oryol::Id pipeline);
// CV_8UC4 RGBA, or CV_32FC4 for float targets.
cv::Mat ReadTarget(Oryol::Gfx* gfx, const Target& target);

// Benchmarks: the GL driver's thread count N, LP_NUM_THREADS as given, else
// 15 (then set, so call it before any GL context exists).
int BenchDriverThreads();
// Frames per second by name, for a benchmark's closing summary.
std::map<std::string, double>& BenchRates();

}  // namespace orxrender_test
