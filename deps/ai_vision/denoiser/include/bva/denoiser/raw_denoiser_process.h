// Pre- and post-processing of the neural raw denoiser: a 16-bit Bayer raw is
// brought to the network's RGGB phase, split into four half-size CFA planes,
// normalised by the planes' black and white levels and cut into tiles of the
// network's input size; the network's outputs are merged back into four
// planes, de-normalised, woven into a mosaic and put back at the raw
// positions they came from.
//
// Planes are CV_32F in the order of the CFA cell positions (0,0), (0,1),
// (1,1), (1,0) (red, green, blue, green for RGGB); entry i of the
// configuration's levels belongs to plane i.
//
// Three variants lay the tiles differently:
// - Vellum: four corner tiles of the planes, blended linearly where they
//   overlap. The planes must hold between one and two tiles each way.
// - Wide: the raw is transposed, padded on the right to two tile widths and
//   cut into two full-width strips, blended where they overlap. The
//   transposed width may not exceed two tile widths and the plane height must
//   lie between one and two tile heights.
// - Pano: the raw is padded on the right by two columns and cut into three
//   full-width strips; the result takes three bands, one from each strip,
//   without blending. The padded plane width must be the tile width, and each
//   band must lie inside its strip.
// Sizes outside these ranges are refused with 147 before any tile is cut, so
// the network only ever sees tiles of its input size.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/denoiser/raw_denoiser_description.h"
#include "bva/util/feature_map.h"

namespace bva::denoiser {

// Result codes of the raw denoiser and its processing.
enum RawDenoiseCode : int {
  kRawDenoiseOk = 0,
  kRawDenoiseEmptyInput = 2,        // the input raw has no data
  kRawDenoiseRunFailed = 25,        // the network run failed, or gave outputs of another shape
  kRawDenoiseCfaUnreachable = 142,  // no one-pixel shift maps the pattern onto the wanted one
  kRawDenoiseBadAlignMode = 143,    // an alignment mode other than crop (0) and pad (1)
  kRawDenoiseCfaUnsupported = 145,  // input pattern BGGR (1), GBRG (3) or not a pattern code
  kRawDenoiseBadProcessType = 146,  // processType other than 0, 1, 2
  kRawDenoiseSizeUnfit = 147,       // the raw does not fit the variant's tile layout (or is not one channel)
};

// How a variant lays its tiles over one raw. The working image is the raw
// (transposed for the wide variant) less the phase crop; its planes are cut
// after the variant's padding.
struct RawTileLayout {
  bool transposed = false;
  int dx = 0, dy = 0;  // phase crop on each side, in the working image's frame
  cv::Size work;       // the working image
  cv::Size padded;     // the working image after the variant's padding
};

class RawDenoiserProcess {
 public:
  RawDenoiserProcess(const RawDenoiserConfig& config, int layoutFlag);
  virtual ~RawDenoiserProcess();

  // Packed tiles (CV_32FC4 of the tile's size, its buffer the four tile
  // planes one after another) in the variant's tile order. With
  // `wholeImage` set, the one entry is the four whole planes interleaved.
  // 0, 2, 142, 145 or 147; `tiles` is left alone on failure.
  virtual int Preprocess(const cv::Mat& raw, std::vector<cv::Mat>& tiles, int wholeImage);
  // `raw` is the input of Preprocess and `maps` the network's outputs, one
  // per packed tile in the same order. The output gets the raw's size and
  // type: the denoised samples at the positions they came from, the raw's
  // own values where no plane reaches (the columns or rows cut for the CFA
  // phase, an odd last column or row). 0, 2, 25 (maps of another number or
  // shape than the tiles), 142, 145 or 147; `output` is left alone on
  // failure. `raw` and `output` may be the same matrix.
  virtual int Postprocess(const cv::Mat& raw, const std::vector<std::shared_ptr<FeatureMap>>& maps,
                          cv::Mat& output);
  // Cuts the four planes (after padding) into tile groups of four planes.
  virtual int SplitTiles(const std::vector<cv::Mat>& planes, cv::Size tileSize,
                         std::vector<std::vector<cv::Mat>>& groups) = 0;
  // Merges the network's tile groups into four planes of half the working
  // image's size (`imageSize`: the working image before padding).
  virtual int MergeTiles(const std::vector<std::vector<cv::Mat>>& groups, cv::Size imageSize, cv::Size tileSize,
                         std::vector<cv::Mat>& planes) = 0;

  // Shifts `image` from CFA pattern `from` to `to` by one row and/or column:
  // mode 0 crops that many rows or columns on each side, mode 1 adds them
  // (reflect-101). 0, 142, 143 or 145; 147 when a crop would leave nothing.
  static int AlignCfaPhase(const cv::Mat& image, int from, int to, int mode, cv::Mat& out);
  // The shift of AlignCfaPhase: 0, 142 or 145.
  static int CfaShift(int from, int to, int& dy, int& dx);
  // Four CV_32F planes of (rows / 2, columns / 2) in plane order.
  static void SplitPlanes(const cv::Mat& image, std::vector<cv::Mat>& planes);
  // The inverse: every mosaic pixel that a plane sample covers gets it; the
  // mosaic keeps its size and type (CV_32F) and its other pixels.
  static void Remosaic(const std::vector<cv::Mat>& planes, cv::Mat& mosaic);

  void NormalizePlane(cv::Mat& plane, int index) const;
  void DenormalizePlane(cv::Mat& plane, int index) const;

  // The layout of a raw of this size for this variant; 0, 142, 145 or 147.
  int Layout(cv::Size rawSize, RawTileLayout& layout) const;

  int TileWidth() const { return tileWidth_; }
  int TileHeight() const { return tileHeight_; }
  const RawDenoiserConfig& Config() const { return config_; }

 protected:
  // The variant's working frame, padding and size ranges; 0 or 147.
  virtual int Plan(cv::Size rawSize, RawTileLayout& layout) const = 0;
  // The number of tiles the variant cuts.
  virtual int TileCount() const = 0;
  // Fills the working frame of `layout` (its shift already set), unpadded;
  // false when the phase crop would leave less than one CFA cell.
  static bool WorkingFrame(cv::Size rawSize, bool transposed, RawTileLayout& layout);

  void PackTiles(const std::vector<std::vector<cv::Mat>>& groups, std::vector<cv::Mat>& packed) const;
  void FeatureMapToPlanes(const FeatureMap& map, std::vector<cv::Mat>& planes) const;
  void Finish(const cv::Mat& raw, const cv::Mat& mosaic, const RawTileLayout& layout, cv::Mat& output) const;

  RawDenoiserConfig config_;
  int layoutFlag_ = 1;
  int cfaPeriod_ = 2;
  int tileWidth_ = 0;
  int tileHeight_ = 0;
};

class VellumRawDenoiserProcess : public RawDenoiserProcess {
 public:
  using RawDenoiserProcess::RawDenoiserProcess;
  int SplitTiles(const std::vector<cv::Mat>& planes, cv::Size tileSize,
                 std::vector<std::vector<cv::Mat>>& groups) override;
  int MergeTiles(const std::vector<std::vector<cv::Mat>>& groups, cv::Size imageSize, cv::Size tileSize,
                 std::vector<cv::Mat>& planes) override;

 protected:
  int Plan(cv::Size rawSize, RawTileLayout& layout) const override;
  int TileCount() const override { return 4; }
};

class WideRawDenoiserProcess : public RawDenoiserProcess {
 public:
  using RawDenoiserProcess::RawDenoiserProcess;
  int SplitTiles(const std::vector<cv::Mat>& planes, cv::Size tileSize,
                 std::vector<std::vector<cv::Mat>>& groups) override;
  int MergeTiles(const std::vector<std::vector<cv::Mat>>& groups, cv::Size imageSize, cv::Size tileSize,
                 std::vector<cv::Mat>& planes) override;

 protected:
  int Plan(cv::Size rawSize, RawTileLayout& layout) const override;
  int TileCount() const override { return 2; }
};

class PanoRawDenoiserProcess : public RawDenoiserProcess {
 public:
  using RawDenoiserProcess::RawDenoiserProcess;
  int SplitTiles(const std::vector<cv::Mat>& planes, cv::Size tileSize,
                 std::vector<std::vector<cv::Mat>>& groups) override;
  int MergeTiles(const std::vector<std::vector<cv::Mat>>& groups, cv::Size imageSize, cv::Size tileSize,
                 std::vector<cv::Mat>& planes) override;

  // Plane rows [0, b), [b, e) and [e, plane rows) come from strips 0, 1 and
  // 2: b = (int)(rows / 6), e = (int)(2 * rows / 6) of the working image's
  // rows (single precision, as the strips' tops are).
  static void Bands(int imageRows, int& first, int& second);
  // Top row of strip 1 in planes of `planeRows` rows.
  static int MiddleStripTop(int planeRows, int tileHeight);

 protected:
  int Plan(cv::Size rawSize, RawTileLayout& layout) const override;
  int TileCount() const override { return 3; }
};

}  // namespace bva::denoiser
