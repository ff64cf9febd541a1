// Demosaicing of 16-bit Bayer mosaics (CV_16UC1) into 16-bit colour images
// (CV_16UC3, blue, green, red), and mosaicing back.
//
// A caller that demosaics frame after frame keeps one handle:
//   auto d = rir::isp::Demosaic::Create(rawType, whiteLevel, 0, 0);  // RCD
//   d->exec(mosaic, colour);     // colour: empty, or CV_16UC3 of the size
//   d->mosaic(colour, mosaic2);  // the Bayer samples of the handle's pattern
// The kind of the arrays decides where the work runs: host matrices run on the
// CPU; an OpenCL (cv::UMat) pair demosaics with the host algorithm on the
// mapped device buffers and mosaics on the device (the output must then be
// allocated with the input's size); CUDA pairs have no implementation in this
// build yet (they log "not implemented yet" and leave the output as it was).
// A handle serves one run at a time.
#pragma once

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir::isp {

// The algorithm base: pattern, white level and the headers of the current run.
class DemosaicImpl {
 public:
  DemosaicImpl();
  virtual ~DemosaicImpl();
  DemosaicImpl(const DemosaicImpl&) = delete;
  DemosaicImpl& operator=(const DemosaicImpl&) = delete;

  // One demosaic: host/host, OpenCL/OpenCL or CUDA/CUDA; any other pair logs
  // "Unknown input data type, or input out type not matching. " and does
  // nothing. An input that is not CV_16UC1, or an output that holds data but
  // is not CV_16UC3 of the input's size, is logged and not demosaiced.
  void exec(cv::InputArray input, cv::OutputArray output);
  // The colour image's sample of each site's colour (channel 2 − FC) into a
  // CV_16UC1 output of the input's size; an output that holds data of another
  // size logs "output not pre-allocated" and is left alone. A UMat input runs
  // on the device (its output a UMat of the input's size already); otherwise
  // on the kind of the last exec (host for a fresh object).
  void mosaic(cv::InputArray input, cv::OutputArray output);

  void setRawType(int32_t type);  // also sets the filter code

  int32_t rgbOutput = 0;  // 1: results in red, green, blue order
  int32_t rawType = 1;
  int32_t dataType = 0;   // 0 host, 1 CUDA, 2 OpenCL (of the last exec)
  float maxValue = 0.0f;  // white level
  uint32_t filter = 0x94949494u;
  int32_t height = 0, width = 0;
  cv::Mat hostInput, hostOutput;
  cv::UMat oclInput, oclOutput;

  // One tile of the host tiling: its first column and row, width and height.
  struct Tile {
    int x0, y0, w, h;
  };

 protected:
  virtual void mosaicHost(const cv::Mat& input, cv::Mat& output);
  void mosaicOpenCL(const cv::UMat& input, cv::OutputArray output);
  virtual void preprocess(cv::InputArray input, cv::OutputArray output);
  virtual void postprocess() {}
  virtual void runCPU() = 0;
  virtual void runCUDA();
  virtual void runOpenCL();

  // Host tiling shared by the algorithms: the border frame of width `border`
  // from 3 × 3 same-colour means, then `tile` over the tile grid in parallel.
  // Tiles of tileW × tileH overlapping by `overlap` cover columns and rows 4
  // to size − 5.
  void runTiles(int tileW, int tileH, int overlap, int border,
                void (*tile)(DemosaicImpl& self, const Tile& t));
  // Exchanges channels 0 and 2 of every pixel of the host output.
  void swapRedBlue();

  bool ready = false;  // the checks of the current run passed
};

// Ratio Corrected Demosaicing (algorithm 0): 64 × 64 tiles, samples
// normalised by the white level; every site keeps its own sample. On the
// OpenCL device the same steps run as whole-image passes and give the host's
// image (mosaics narrower or lower than 16 take the host path on the mapped
// buffers).
class RCDDemosaic : public DemosaicImpl {
 public:
  RCDDemosaic() = default;
  ~RCDDemosaic() override = default;

  static constexpr int kTileSize = 64;
  static constexpr float kEps = 1e-5f;
  static constexpr float kEpsSq = 1e-10f;

 protected:
  void runCPU() override;
  void runOpenCL() override;
};

// The handle a caller keeps.
class Demosaic {
 public:
  // Algorithm 0 is RCD. Other ids log "not implemented yet." and give an empty
  // pointer. The filter code follows the raw type (an unknown type runs with
  // code 0).
  static std::shared_ptr<Demosaic> Create(int32_t rawType, float maxValue, int32_t algorithm,
                                          int32_t rgbOutput);

  void exec(cv::InputArray input, cv::OutputArray output) { impl->exec(input, output); }
  void mosaic(cv::InputArray input, cv::OutputArray output) { impl->mosaic(input, output); }
  void SetMaxValue(float value) { impl->maxValue = value; }
  void SetRawType(int32_t type) { impl->setRawType(type); }

  std::shared_ptr<DemosaicImpl> impl;
};

// One demosaic with a fresh object: −2 ("unknown algorithm") for an unknown
// id; a white level below 1000 logs "invalid max value (<1000)" at W and runs.
Status DemosaicOnce(cv::InputArray input, cv::OutputArray output, int32_t rawType, float maxValue,
                    int32_t algorithm, int32_t rgbOutput);
// One host mosaic of a colour image with the pattern of `rawType`.
Status MosaicOnce(cv::InputArray input, cv::OutputArray output, int32_t rawType);

}  // namespace rir::isp
