// The CPU half of the learned HDR tone mapping: per frame the handle copies
// the rendered frame through the frame pipeline, shrinks it to the grid
// model's input size and runs the model, which predicts a bilateral grid of
// affine colour transforms; once, it loads the guide parameters (colour
// matrix, per-channel curves, mixing weights) from six float32 files. The
// HDR filter uploads the grid as three 3-D textures and the guide block as
// uniforms. InitMNN opens the grid model file through the vision library's
// network pipeline (MNNGridModel) unless a model was installed on the
// handle. Render thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Algo/BufferItemQueue.h"
#include "Algo/HandleStep.h"

namespace orxrender {

// The grid model behind the handle.
class HDRGridModel {
 public:
  virtual ~HDRGridModel() = default;
  // Loads the model file; 0 on success.
  virtual int32_t Open(const std::string& modelFile) = 0;
  // Input width and height in pixels (RGBA8).
  virtual std::array<int32_t, 2> InputSize() const = 0;
  // The output shape: cells across, cells down, depth, coefficients per
  // cell (12: a 3 x 4 transform).
  virtual std::array<int32_t, 4> OutputShape() const = 0;
  // The grid of one input image: `count` floats in three equal parts (the
  // red, green and blue rows of the cells' transforms), each cell by cell
  // (across fastest, then down, then depth) with 4 floats per cell; 0 on
  // success.
  virtual int32_t Run(const uint8_t* rgba, int width, int height, float* grid, size_t count) = 0;
};

// The grid model on the vision library's network pipeline
// (bva::util::MNNPipeline) with the neural HDR model's description and
// configuration (CPU, normal precision, 4 threads; input "lowres_input:0" of
// 1 x 3 x 256 x 256, output "output_coefficients", grid {3, 8, 16, 16}): the
// input image is taken as RGBA and fed as its RGB channels (the input
// tensor has three), each channel value / 255, nearest sampling.
// Codes: the pipeline's (20 no model, 21 no session, 23 an input missing,
// 22 no pre-processor, 25 a failed run), 54 an output whose element count
// is not the grid's.
class MNNGridModel : public HDRGridModel {
 public:
  MNNGridModel();
  ~MNNGridModel() override;
  int32_t Open(const std::string& modelFile) override;
  std::array<int32_t, 2> InputSize() const override;
  std::array<int32_t, 4> OutputShape() const override;
  int32_t Run(const uint8_t* rgba, int width, int height, float* grid, size_t count) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The guide parameters as the filter's block wants them.
struct HDRGuide {
  // Rows (m0, m1, m2, 0), (m3, m4, m5, 0), (m6, m7, m8, 0) of the matrix
  // file, then the bias (b0, b1, b2, 1).
  std::array<float, 16> colourMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Knot k: (s[k], s[16 + k], s[32 + k]) of the channel-major file values.
  std::array<float, 48> shifts = {};
  std::array<float, 48> slopes = {};
  std::array<float, 3> mixingWeights = {};
  float mixingBias = 0.0f;
};

class HDRProHandle {
 public:
  // The guide files, read from the guide folder text + name.
  static constexpr const char* kGuideFiles[6] = {
      "ccm_float32_3x3.bin",           "ccm_bias_float32_3.bin",
      "shifts_float32_1x1x3x16.bin",   "slopes_float32_1x1x1x3x16.bin",
      "mixing_weight_float32_1x1x3x1.bin", "mixing_bias_float32_1.bin"};

  HDRProHandle() = default;
  HDRProHandle(const HDRProHandle&) = delete;
  HDRProHandle& operator=(const HDRProHandle&) = delete;

  void SetModel(std::shared_ptr<HDRGridModel> model) { model_ = std::move(model); }
  // The guide folder text must end with a separator: names are appended.
  void SetPaths(const std::string& gridModelFile, const std::string& guideFolder);
  // Opens the model and loads the guide files (once; a failure is retried
  // at the next call). False with an E line on failure.
  bool InitMNN();
  bool ModelReady() const { return modelReady_; }
  // The pipeline for the size (same size and copy mode: nothing). False,
  // with an E line, for a copy mode other than 1 or 2.
  bool Init(Oryol::AppContext* context, int width, int height);
  // True while the pipeline fills or when the model ran; false (grid kept)
  // on a model error or without a ready model.
  bool Process(Oryol::Gfx* gfx, const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes);
  // With copy mode 2: the texture of the frame processed last (invalid
  // before the first); otherwise an E line and an invalid id.
  Oryol::Id GetRenderTexture() const;

  const HDRGuide& Guide() const { return guide_; }
  const std::array<int32_t, 4>& GridShape() const { return gridShape_; }
  const std::vector<float>& Grid() const { return grid_; }
  // Whether some frame's grid was computed since InitMNN.
  bool HasGrid() const { return hasGrid_; }
  // Bytes of each of the grid's three equal parts: d0 d1 d2 d3 4 / 3.
  int GetGridPartBytes() const;

  int32_t copyMode_ = 0;
  bool inited_ = false;

 private:
  bool loadGuide();

  std::string gridModelFile_;
  std::string guideFolder_;
  std::shared_ptr<HDRGridModel> model_;
  bool modelReady_ = false;
  HDRGuide guide_;
  std::array<int32_t, 4> gridShape_ = {0, 0, 0, 0};
  std::vector<float> grid_;
  bool hasGrid_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t initedCopyMode_ = 0;
  std::vector<uint8_t> hostImage_;
  std::vector<uint8_t> modelInput_;
  Oryol::Id renderTexture_;
  std::unique_ptr<BufferItemQueue> queue_;
};

}  // namespace orxrender
