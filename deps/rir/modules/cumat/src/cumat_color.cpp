/*
 * Converts three-channel images on the GPU, either exchanging the outer channels or reducing them
 * to one grey channel. The code selects the case, the shapes are checked, and an npl primitive
 * then writes into dst, which must already be allocated because nothing here resizes it.
 */
#include "cumat/cumatimpl.h"
#include "cumat/pixel_rules.h"
#include "llog/llog.h"
#include "npp/npp_lite.h"

namespace rir {

void CUMatImpl::cvtColorTo(CUMatImpl& dst, int code) const {
  const npl::Size roi{cols, rows};
  const int d = depth();
  const bool primitive_depth = d == CV_8U || d == CV_16U || d == CV_32F;
  switch (code) {
    case 0:
    case 3: {  // BGR <-> RGB
      if (channels() != 3 || dst.type != type || dst.cols != cols || dst.rows != rows) {
        LLOG(ERROR) << "Channels/Size not matching ";
        return;
      }
      // An unsupported depth returns without a log line and leaves dst untouched, unlike a shape
      // mismatch.
      if (!primitive_depth) return;
      // Reversing the order is its own inverse, so codes 0 and 3 can share this branch.
      const int order[3] = {2, 1, 0};
      npl::SwapChannels(d, data, static_cast<int>(step), dst.data, static_cast<int>(dst.step), roi,
                        order);
      return;
    }
    case 1:    // RGB to grey
    case 2: {  // BGR to grey
      if (channels() != 3 || dst.channels() != 1 || dst.depth() != d || dst.cols != cols ||
          dst.rows != rows) {
        LLOG(ERROR) << "Channels/Size not matching ";
        return;
      }
      if (!primitive_depth) return;
      const float rgb[3] = {pixel::kLumaR, pixel::kLumaG, pixel::kLumaB};
      const float bgr[3] = {pixel::kLumaB, pixel::kLumaG, pixel::kLumaR};
      // The weights follow the channel order in memory. For 8U channels 200, 100, 50, code 1 gives
      // 42.52 + 71.52 + 3.61 = 117.65, stored as 118; code 2 gives 14.44 + 71.52 + 10.63 = 96.59,
      // stored as 97.
      npl::ColorToGray(d, data, static_cast<int>(step), dst.data, static_cast<int>(dst.step), roi,
                       code == 1 ? rgb : bgr);
      return;
    }
    default:
      return;
  }
}

}  // namespace rir
