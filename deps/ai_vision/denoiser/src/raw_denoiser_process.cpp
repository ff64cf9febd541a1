// The raw denoiser's shared pre- and post-processing steps: CFA phase,
// planes, normalisation, tile packing, feature maps and the way back.
#include "bva/denoiser/raw_denoiser_process.h"

#include <cstring>

#include <opencv2/core.hpp>

namespace bva::denoiser {

namespace {

// Patterns by code, letters for the cell positions (0,0), (0,1), (1,0), (1,1).
constexpr const char* kPatterns[4] = {"RGGB", "BGGR", "GRBG", "GBRG"};

// Cell position (row, column) of each plane.
constexpr int kPlaneRow[4] = {0, 0, 1, 1};
// Read with kPlaneRow, the planes go clockwise round the cell, so plane 2 is (1,1) and plane 3 is
// (1,0), unlike the letter order of kPatterns.
constexpr int kPlaneCol[4] = {0, 1, 1, 0};

}  // namespace

RawDenoiserProcess::RawDenoiserProcess(const RawDenoiserConfig& config, int layoutFlag)
    : config_(config), layoutFlag_(layoutFlag) {
  // Without a four-entry input shape both tile sizes stay 0, which Layout turns into 147.
  if (config_.description) {
    const util::ModelSpec& spec = config_.description->GetSpec();
    if (!spec.inputShapes.empty() && spec.inputShapes[0].size() >= 4) {
      tileWidth_ = spec.inputShapes[0][3];
      tileHeight_ = spec.inputShapes[0][2];
    }
  }
}

RawDenoiserProcess::~RawDenoiserProcess() = default;

int RawDenoiserProcess::CfaShift(int from, int to, int& dy, int& dx) {
  dy = dx = 0;
  if (from < 0 || from > 3 || from == 1 || from == 3) return kRawDenoiseCfaUnsupported;
  if (to < 0 || to > 3) return kRawDenoiseCfaUnreachable;
  if (from == to) return kRawDenoiseOk;
  const char* s = kPatterns[from];
  const char* d = kPatterns[to];
  // Each test asks whether the wanted cell, read one row down, one column right or both, starts
  // like the source pattern. From GRBG to RGGB the second holds: d[1] and s[0] are G, d[3] and
  // s[2] are B, so dx = 1, and dropping the first column of GR/BG indeed leaves RG/GB.
  if (d[2] == s[0] && d[3] == s[1]) {
    dy = 1;
  } else if (d[1] == s[0] && d[3] == s[2]) {
    dx = 1;
  } else if (d[3] == s[0] && d[2] == s[1]) {
    dy = dx = 1;
  } else {
    return kRawDenoiseCfaUnreachable;
  }
  return kRawDenoiseOk;
}

int RawDenoiserProcess::AlignCfaPhase(const cv::Mat& image, int from, int to, int mode, cv::Mat& out) {
  int dy = 0, dx = 0;
  const int code = CfaShift(from, to, dy, dx);
  if (code != kRawDenoiseOk) return code;
  if (mode != 0 && mode != 1) return kRawDenoiseBadAlignMode;
  if (image.empty()) return kRawDenoiseSizeUnfit;
  if (mode == 1) {
    // Reflect-101 mirrors about the edge pixel without repeating it, so an added column copies one
    // two columns away and the CFA alternation continues across the border.
    cv::copyMakeBorder(image, out, dy, dy, dx, dx, cv::BORDER_REFLECT_101);
    return kRawDenoiseOk;
  }
  // The shift is taken off both sides, which keeps an even width or height even and its cells
  // whole.
  if (image.cols - 2 * dx < 1 || image.rows - 2 * dy < 1) return kRawDenoiseSizeUnfit;
  out = image(cv::Rect(dx, dy, image.cols - 2 * dx, image.rows - 2 * dy)).clone();
  return kRawDenoiseOk;
}

void RawDenoiserProcess::SplitPlanes(const cv::Mat& image, std::vector<cv::Mat>& planes) {
  cv::Mat f = image;
  if (image.depth() != CV_32F) image.convertTo(f, CV_32F);
  planes.assign(4, cv::Mat());
  // Integer halves drop an odd last row or column, which belongs to no complete cell.
  const int rows = f.rows / 2, cols = f.cols / 2;
  for (int p = 0; p < 4; ++p) {
    planes[p] = cv::Mat::zeros(rows, cols, CV_32F);
    for (int r = 0; r < rows; ++r) {
      // Sample (r, c) of plane p comes from pixel (2r + row, 2c + column) of its cell position:
      // for plane 2, sample (1, 2) is pixel (3, 5).
      const float* src = f.ptr<float>(2 * r + kPlaneRow[p]) + kPlaneCol[p];
      float* dst = planes[p].ptr<float>(r);
      for (int c = 0; c < cols; ++c) dst[c] = src[2 * c];
    }
  }
}

void RawDenoiserProcess::Remosaic(const std::vector<cv::Mat>& planes, cv::Mat& mosaic) {
  for (int p = 0; p < 4 && p < static_cast<int>(planes.size()); ++p) {
    const cv::Mat& plane = planes[p];
    // Counts the mosaic rows that have this plane's parity, so writes stay inside an odd-sized
    // mosaic: of 5 rows, planes 0 and 1 own 3 and planes 2 and 3 own 2.
    const int rows = std::min(plane.rows, (mosaic.rows - kPlaneRow[p] + 1) / 2);
    const int cols = std::min(plane.cols, (mosaic.cols - kPlaneCol[p] + 1) / 2);
    for (int r = 0; r < rows; ++r) {
      const float* src = plane.ptr<float>(r);
      float* dst = mosaic.ptr<float>(2 * r + kPlaneRow[p]) + kPlaneCol[p];
      for (int c = 0; c < cols; ++c) dst[2 * c] = src[c];
    }
  }
}

// Maps black to 0 and white to 1, so the two levels must differ. With 1026 and 16383, a sample of
// 8704.5 becomes 7678.5 / 15357 = 0.5.
void RawDenoiserProcess::NormalizePlane(cv::Mat& plane, int index) const {
  const float black = config_.blackLevel[index];
  const float white = config_.whiteLevel[index];
  cv::subtract(plane, cv::Scalar(black), plane);
  // Samples below black are raised to 0 before the division; nothing caps those above white, which
  // come out greater than 1.
  cv::max(plane, 0.0, plane);
  cv::divide(plane, cv::Scalar(white - black), plane);
}

void RawDenoiserProcess::DenormalizePlane(cv::Mat& plane, int index) const {
  const float black = config_.blackLevel[index];
  const float white = config_.whiteLevel[index];
  cv::multiply(plane, cv::Scalar(white - black), plane);
  cv::add(plane, cv::Scalar(black), plane);
  // Only the upper end is limited here: a negative network output lands below black and is kept
  // until Finish converts to the raw's type.
  cv::min(plane, static_cast<double>(white), plane);
}

bool RawDenoiserProcess::WorkingFrame(cv::Size rawSize, bool transposed, RawTileLayout& layout) {
  layout.transposed = transposed;
  const cv::Size frame = transposed ? cv::Size(rawSize.height, rawSize.width) : rawSize;
  // The shift is already in the working frame, so it comes off after width and height are swapped,
  // and layout.dx and layout.dy must be set before this call.
  layout.work = cv::Size(frame.width - 2 * layout.dx, frame.height - 2 * layout.dy);
  layout.padded = layout.work;
  return layout.work.width >= 2 && layout.work.height >= 2;
}

// Preprocess and Postprocess both derive their geometry here from the raw's size, which is what
// makes the tiles cut and the tiles merged agree. The order matters: reset the layout, set the
// shift, then let Plan build the frame from it.
int RawDenoiserProcess::Layout(cv::Size rawSize, RawTileLayout& layout) const {
  layout = RawTileLayout();
  const int code = CfaShift(config_.bayerPattern, 0, layout.dy, layout.dx);
  if (code != kRawDenoiseOk) return code;
  if (tileWidth_ <= 0 || tileHeight_ <= 0) return kRawDenoiseSizeUnfit;
  return Plan(rawSize, layout);
}

void RawDenoiserProcess::PackTiles(const std::vector<std::vector<cv::Mat>>& groups,
                                   std::vector<cv::Mat>& packed) const {
  for (const std::vector<cv::Mat>& group : groups) {
    const int rows = group[0].rows, cols = group[0].cols;
    // The four-channel type only gives the buffer its size; the samples inside are planar, not
    // interleaved. A new matrix is continuous, so it can be filled through one pointer.
    cv::Mat tile = cv::Mat::zeros(rows, cols, CV_32FC4);
    float* dst = tile.ptr<float>();
    // Rows are copied one at a time because the group's planes are views into wider planes. In a
    // tile of 2 rows by 3 columns, plane 1 starts at float (1 * 2 + 0) * 3 = 6.
    for (std::size_t k = 0; k < group.size() && k < 4; ++k)
      for (int r = 0; r < rows; ++r)
        std::memcpy(dst + (k * rows + r) * cols, group[k].ptr<float>(r), sizeof(float) * cols);
    packed.push_back(tile);
  }
}

void RawDenoiserProcess::FeatureMapToPlanes(const FeatureMap& map, std::vector<cv::Mat>& planes) const {
  const int channels = map.GetChannel(), rows = map.GetHeight(), cols = map.GetWidth();
  for (int c = 0; c < channels; ++c) {
    cv::Mat plane(rows, cols, CV_32F);
    if (layoutFlag_ == 1) {
      // Channel by channel in the map's own memory order (interleaved or
      // planar alike).
      for (int r = 0; r < rows; ++r) {
        float* dst = plane.ptr<float>(r);
        for (int x = 0; x < cols; ++x) dst[x] = map.At(0, c, r, x);
      }
    } else {
      // This branch takes the map's buffer as planar, with channel c starting after c * rows *
      // cols floats.
      std::memcpy(plane.ptr<float>(), map.GetData() + static_cast<std::size_t>(c) * rows * cols,
                  sizeof(float) * rows * cols);
    }
    planes.push_back(plane);
  }
}

void RawDenoiserProcess::Finish(const cv::Mat& raw, const cv::Mat& mosaic, const RawTileLayout& layout,
                                cv::Mat& output) const {
  cv::Mat m;
  // For integer raws convertTo rounds and saturates, so values outside the type's range are
  // clamped, not wrapped.
  mosaic.convertTo(m, raw.type());
  // The planes cover the working image less an odd last column or row; the
  // phase crop is undone by its offset. Every other pixel keeps the raw's.
  cv::Size covered(layout.work.width / 2 * 2, layout.work.height / 2 * 2);
  // The mosaic has already been transposed back by the caller, while the layout still describes
  // the working frame; the extent and the offset are therefore swapped below for the transposed
  // case.
  int ox = layout.dx, oy = layout.dy;
  if (layout.transposed) {
    covered = cv::Size(covered.height, covered.width);
    std::swap(ox, oy);
  }
  // Working on a clone and assigning it last allows output to be the same matrix as raw.
  cv::Mat result = raw.clone();
  m(cv::Rect(cv::Point(0, 0), covered)).copyTo(result(cv::Rect(cv::Point(ox, oy), covered)));
  output = result;
}

int RawDenoiserProcess::Preprocess(const cv::Mat& raw, std::vector<cv::Mat>& tiles, int wholeImage) {
  if (raw.empty() || !raw.data) return kRawDenoiseEmptyInput;
  if (raw.channels() != 1 || raw.dims != 2) return kRawDenoiseSizeUnfit;
  RawTileLayout layout;
  int code = Layout(raw.size(), layout);
  if (code != kRawDenoiseOk) return code;

  cv::Mat img = raw;
  if (layout.transposed) cv::transpose(raw, img);
  // For a supported pattern this crop takes off exactly the dx and dy that Layout has allowed for,
  // so the image now has the size layout.work.
  if (config_.bayerPattern != 0) {
    cv::Mat aligned;
    code = AlignCfaPhase(img, config_.bayerPattern, 0, 0, aligned);
    if (code != kRawDenoiseOk) return code;
    img = aligned;
  }
  cv::Mat f;
  img.convertTo(f, CV_32F);
  // Padding follows the phase crop and is added only at the right and bottom, so the origin of the
  // planes does not move and the merge can drop the padding by width alone.
  if (layout.padded != layout.work) {
    cv::Mat padded;
    cv::copyMakeBorder(f, padded, 0, layout.padded.height - layout.work.height, 0,
                       layout.padded.width - layout.work.width, cv::BORDER_REFLECT_101);
    f = padded;
  }
  std::vector<cv::Mat> planes;
  SplitPlanes(f, planes);
  for (int i = 0; i < 4; ++i) NormalizePlane(planes[i], i);

  std::vector<cv::Mat> packed;
  // Whole planes are interleaved by cv::merge, unlike the planar buffers of PackTiles.
  if (wholeImage) {
    cv::Mat whole;
    cv::merge(planes, whole);
    packed.push_back(whole);
  } else {
    std::vector<std::vector<cv::Mat>> groups;
    // The groups are views into the normalised planes; PackTiles then copies them into buffers of
    // their own.
    SplitTiles(planes, cv::Size(tileWidth_, tileHeight_), groups);
    PackTiles(groups, packed);
  }
  tiles = std::move(packed);
  return kRawDenoiseOk;
}

int RawDenoiserProcess::Postprocess(const cv::Mat& raw, const std::vector<std::shared_ptr<FeatureMap>>& maps,
                                    cv::Mat& output) {
  if (raw.empty() || !raw.data) return kRawDenoiseEmptyInput;
  if (raw.channels() != 1 || raw.dims != 2) return kRawDenoiseSizeUnfit;
  RawTileLayout layout;
  const int code = Layout(raw.size(), layout);
  if (code != kRawDenoiseOk) return code;

  // The merge reads whole tiles: every map must be one tile of four planes,
  // of the description's output shape where it gives one.
  if (static_cast<int>(maps.size()) != TileCount()) return kRawDenoiseRunFailed;
  const std::vector<int> tileShape{1, 4, tileHeight_, tileWidth_};
  const util::ModelSpec* spec = config_.description ? &config_.description->GetSpec() : nullptr;
  if (spec && !spec->outputShapes.empty() && spec->outputShapes[0] != tileShape) return kRawDenoiseRunFailed;
  for (const std::shared_ptr<FeatureMap>& map : maps)
    if (!map || map->GetChannel() != 4 || map->GetHeight() != tileHeight_ || map->GetWidth() != tileWidth_ ||
        map->GetCount() != 4 * tileHeight_ * tileWidth_)
      return kRawDenoiseRunFailed;

  std::vector<std::vector<cv::Mat>> groups;
  for (const std::shared_ptr<FeatureMap>& map : maps) {
    std::vector<cv::Mat> planes;
    FeatureMapToPlanes(*map, planes);
    groups.push_back(std::move(planes));
  }
  std::vector<cv::Mat> planes;
  // The size passed is that of the unpadded working image, so the merged planes carry no padding
  // columns. Levels are restored after merging, once per plane, so blending happens on normalised
  // values.
  MergeTiles(groups, layout.work, cv::Size(tileWidth_, tileHeight_), planes);
  for (int i = 0; i < 4; ++i) DenormalizePlane(planes[i], i);

  // An odd last row or column of the mosaic gets no plane sample and stays 0; Finish leaves it out
  // of the copy.
  cv::Mat mosaic = cv::Mat::zeros(layout.work, CV_32F);
  Remosaic(planes, mosaic);
  if (layout.transposed) {
    cv::Mat back;
    cv::transpose(mosaic, back);
    mosaic = back;
  }
  Finish(raw, mosaic, layout, output);
  return kRawDenoiseOk;
}

}  // namespace bva::denoiser
