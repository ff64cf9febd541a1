/*
 * Remaps 8-bit images through a float position map, in bands of rows on one shared thread pool.
 * The two public remaps differ only in the policy object that deals with empty pixels, which
 * either keeps them or fills them with a byte. Both return without touching dst when src, dst or
 * map is empty, so dst has to be allocated beforehand. remapPositions writes out just the
 * positions, taken from the same kind of map reader.
 */
#include "SeamlessBlender/parallel_remap.h"

#include "maps/remap_core.h"
#include "maps/row_bands.h"

namespace cor {
namespace {

constexpr auto kSum = bilinear::Sum::TopRightFirst;

// One remap: the sampler is picked once from the mode table, then every band
// runs the row loop instantiated for it.
template <class Empty>
void remapOnPool(const cv::Mat& src, cv::Mat& dst, const cv::Mat& map, int border,
                 int normalised, int jobs, const Empty& empty) {
  if (src.empty() || dst.empty() || map.empty()) return;
  const remapcore::MapReader<kSum> reader(map, dst.rows, dst.cols);
  const auto view = bilinear::viewOf<uint8_t>(src, 1);
  // Border and normalised share one mode number: border 1 with normalised 1 gives 5, so border has
  // to stay within 0 to 3 for the two not to mix.
  bilinear::dispatchSamplerMode<uint8_t, uint8_t, kSum>(
      border + 4 * normalised, [&](auto sampler) {
        using SamplerT = decltype(sampler);
        runRowBandsOnPool(seamlessRemapPool(), RowSplit::Ceiling, jobs, dst.rows,
                          [&](int first, int end) {
                            remapcore::remapRows<SamplerT, kSum, 1>(view, dst, reader, first,
                                                                    end, 1, 1, empty);
                          });
      });
}

}  // namespace

void remapPositions(const cv::Mat& map, int rows, int cols, cv::Mat& positions) {
  positions.create(rows, cols, CV_32FC2);
  const remapcore::MapReader<kSum> reader(map, rows, cols);
  for (int i = 0; i < rows; ++i) {
    float* out = positions.ptr<float>(i);
    const float* same = reader.sameSize() ? reader.row(i) : nullptr;
    for (int j = 0; j < cols; ++j) {
      if (same) {
        out[2 * j] = same[2 * j];
        out[2 * j + 1] = same[2 * j + 1];
      } else {
        reader.sampled(i, j, out + 2 * j);
      }
    }
  }
}

ThreadPool& seamlessRemapPool() {
  static ThreadPool pool(10, std::string());
  return pool;
}

void parallelRemap(const cv::Mat& src, cv::Mat& dst, const cv::Mat& map, int border,
                   int normalised, int jobs) {
  remapOnPool(src, dst, map, border, normalised, jobs, remapcore::KeepPixel{});
}

void parallelRemapWithFill(const cv::Mat& src, cv::Mat& dst, const cv::Mat& map,
                           const uint8_t* fill, int border, int normalised, int jobs) {
  // Just the first byte of fill is read, and a null fill means 0.
  remapOnPool(src, dst, map, border, normalised, jobs,
              remapcore::FillPixel<uint8_t>{fill ? *fill : uint8_t{0}});
}

}  // namespace cor
