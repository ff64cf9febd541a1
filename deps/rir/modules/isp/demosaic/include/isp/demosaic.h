// Demosaicing of 16-bit Bayer mosaics (CV_16UC1) into 16-bit colour images
// (CV_16UC3, blue, green, red), and mosaicing back.
//
// A caller that demosaics frame after frame keeps one handle:
//   auto d = rir::isp::Demosaic::Create(rawType, whiteLevel, 0, 0);  // RCD
//   d->exec(mosaic, colour);     // colour: empty, or CV_16UC3 of the size
//   d->mosaic(colour, mosaic2);  // the Bayer samples of the handle's pattern
// The kind of the arrays decides where the work runs: host matrices run on the
// CPU with every algorithm; an OpenCL (cv::UMat) pair runs RCD on the device
// and mosaics there (the output must then be allocated with the input's
// size); CUDA memory (rir::CUMat, through the overloads) runs RCD and the
// mosaic with nvcc-built kernels. The algorithms without a GPU form refuse
// device arrays (−2) and leave the output as it was. A handle serves one run
// at a time.
#pragma once

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "rir/status.h"

#if COR_WITH_CUDA
#include "cumat/cumat.h"
#endif

namespace rir::isp {

// The demosaic algorithms: id, class, host tile and the shared margins of the
// host tiling (tiles overlap by `overlap`, the frame of width `border` is set
// from 3 × 3 same-colour means), and whether device arrays run on the GPU.
struct DemosaicAlgorithm {
  int32_t id;
  const char* name;
  int32_t tileWidth, tileHeight, overlap, border;
  bool gpu;
  const char* gpuRefusal;  // logged for a device pair when `gpu` is false
};
inline constexpr DemosaicAlgorithm kDemosaicAlgorithms[] = {
    {0, "RCDDemosaic", 64, 64, 4, 6, true, ""},
    {1, "DFPDDemosaic", 128, 128, 2, 5, false, "not implemented yet"},
    {2, "SimpleDemosaic", 128, 128, 2, 5, false, "not implemented yet"},
    {3, "LDIDemosaic", 256, 256, 2, 5, false, "not implemented yet"},
    {4, "BlurDemosaic", 64, 64, 2, 5, false, "BlurDemosaic runs on host matrices only"},
};
inline constexpr int32_t kDemosaicAlgorithmCount =
    static_cast<int32_t>(sizeof(kDemosaicAlgorithms) / sizeof(kDemosaicAlgorithms[0]));

// The algorithm base: pattern, white level and the headers of the current run.
class DemosaicImpl {
 public:
  explicit DemosaicImpl(int32_t algorithmId = 0);
  virtual ~DemosaicImpl();
  DemosaicImpl(const DemosaicImpl&) = delete;
  DemosaicImpl& operator=(const DemosaicImpl&) = delete;

  // One demosaic: host/host, OpenCL/OpenCL or CUDA/CUDA; any other pair logs
  // "Unknown input data type, or input out type not matching. " and gives
  // −10. An input that is not CV_16UC1, or an output that holds data but is
  // not CV_16UC3 of the input's size, is logged and not demosaiced (−10), as
  // is an unknown raw type. A device pair for an algorithm without a GPU form
  // gives −2; a failed device allocation or launch −1. A refused run leaves
  // the output as it was.
  Status exec(cv::InputArray input, cv::OutputArray output);
#if COR_WITH_CUDA
  // The CUDA form: a CV_16UC1 mosaic into a CV_16UC3 image of its size
  // (allocated when empty), on the device.
  Status exec(const rir::CUMat& input, rir::CUMat& output);
  // The CUDA mosaic: a CV_16UC3 image into a CV_16UC1 output already of its size.
  Status mosaic(const rir::CUMat& input, rir::CUMat& output);
#endif
  // The colour image's sample of each site's colour (channel 2 − FC) into a
  // CV_16UC1 output of the input's size; an output that holds data of another
  // size logs "output not pre-allocated" and is left alone. A UMat input runs
  // on the device (its output a UMat of the input's size already); otherwise
  // on the kind of the last exec (host for a fresh object).
  void mosaic(cv::InputArray input, cv::OutputArray output);

  void setRawType(int32_t type);  // also sets the filter code
  const DemosaicAlgorithm& algorithm() const { return kDemosaicAlgorithms[algorithmId]; }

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
  virtual Status runOpenCL();
#if COR_WITH_CUDA
  virtual Status runCUDA(const rir::CUMat& input, rir::CUMat& output);
#endif

  // Host tiling shared by the algorithms (the sizes of algorithm()): the
  // border frame from 3 × 3 same-colour means, then `tile` over the tile grid
  // in parallel. The tiles cover columns and rows 4 to size − 5.
  void runTiles(void (*tile)(DemosaicImpl& self, const Tile& t));
  // Exchanges channels 0 and 2 of every pixel of the host output.
  void swapRedBlue();

  bool ready = false;  // the checks of the current run passed
  int32_t algorithmId = 0;
};

// Ratio Corrected Demosaicing (algorithm 0): 64 × 64 tiles, samples
// normalised by the white level; every site keeps its own sample. On the
// OpenCL device the same steps run as whole-image passes and give the host's
// image (mosaics narrower or lower than 16 take the host path on the mapped
// buffers).
class RCDDemosaic : public DemosaicImpl {
 public:
  RCDDemosaic() : DemosaicImpl(0) {}
  ~RCDDemosaic() override;

  static constexpr int kTileSize = 64;
  static constexpr float kEps = 1e-5f;
  static constexpr float kEpsSq = 1e-10f;

 protected:
  void runCPU() override;
  Status runOpenCL() override;
#if COR_WITH_CUDA
  Status runCUDA(const rir::CUMat& input, rir::CUMat& output) override;
  // Device scratch planes of the last size: cfa, vhDir, pqDir, lpf (one float
  // each) and bgr (three floats), zeroed at allocation.
  rir::CUMat cudaCfa, cudaVh, cudaPq, cudaLpf, cudaBgr;
  cv::Size cudaSize;  // of the image the planes were allocated for
#endif
};

// The host-only algorithms work on the 16-bit samples directly and clip
// interpolated values to the white level. Each tile computes the values its
// passes read around it itself, so the image does not depend on the tiling or
// on the order in which tiles run.

// Directional filtering with an a posteriori decision (algorithm 1).
class DFPDDemosaic : public DemosaicImpl {
 public:
  DFPDDemosaic() : DemosaicImpl(1) {}
 protected:
  void runCPU() override;
};

// Gradient-weighted green, colour-difference red and blue (algorithm 2).
class SimpleDemosaic : public DemosaicImpl {
 public:
  SimpleDemosaic() : DemosaicImpl(2) {}
  // Weight of a gradient sum: 16 / sqrt(v + 4) · 1024 to the nearest integer,
  // table built once; sums above 65535 read the last entry.
  static int32_t Weight(int64_t gradientSum);
 protected:
  void runCPU() override;
};

// Inverse-gradient weighted directional interpolation (algorithm 3).
class LDIDemosaic : public DemosaicImpl {
 public:
  LDIDemosaic() : DemosaicImpl(3) {}
 protected:
  void runCPU() override;
};

// Fixed neighbour means (algorithm 4); greens are means too, nothing is
// clipped and the RGB flag is ignored.
class BlurDemosaic : public DemosaicImpl {
 public:
  BlurDemosaic() : DemosaicImpl(4) {}
 protected:
  void runCPU() override;
};

// The handle a caller keeps.
class Demosaic {
 public:
  // Algorithm ids of kDemosaicAlgorithms; other ids log "not implemented yet."
  // and give an empty pointer, as does an unknown raw type.
  static std::shared_ptr<Demosaic> Create(int32_t rawType, float maxValue, int32_t algorithm,
                                          int32_t rgbOutput);

  Status exec(cv::InputArray input, cv::OutputArray output) { return impl->exec(input, output); }
  void mosaic(cv::InputArray input, cv::OutputArray output) { impl->mosaic(input, output); }
#if COR_WITH_CUDA
  Status exec(const rir::CUMat& input, rir::CUMat& output) { return impl->exec(input, output); }
  Status mosaic(const rir::CUMat& input, rir::CUMat& output) { return impl->mosaic(input, output); }
#endif
  void SetMaxValue(float value) { impl->maxValue = value; }
  void SetRawType(int32_t type) { impl->setRawType(type); }

  std::shared_ptr<DemosaicImpl> impl;
};

// One demosaic with a fresh object: −2 ("unknown algorithm") for an unknown
// id, −10 for an unknown raw type; a white level below 1000 logs "invalid max
// value (<1000)" at W and runs. Otherwise the status of exec.
Status DemosaicOnce(cv::InputArray input, cv::OutputArray output, int32_t rawType, float maxValue,
                    int32_t algorithm, int32_t rgbOutput);
// One host mosaic of a colour image with the pattern of `rawType` (−10 for an
// unknown raw type).
Status MosaicOnce(cv::InputArray input, cv::OutputArray output, int32_t rawType);

}  // namespace rir::isp
