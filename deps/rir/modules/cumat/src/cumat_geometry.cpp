/*
 * Scales a whole GPU matrix onto another through the npl primitive; the factors follow from the
 * two sizes, so dst must be allocated at the wanted size beforehand.
 */
#include "cumat/cumat.h"
#include "llog/llog.h"
#include "npp/npp_lite.h"

namespace rir {

void resize(const CUMat& src, CUMat& dst, int interpolation) {
  if (src.empty() || dst.empty()) return;
  const CUMatImpl& s = *src.impl();
  CUMatImpl& d = *dst.impl();
  if (s.type != d.type) {
    LLOG(ERROR) << "src and dst type not matching. ";
    return;
  }
  int mode = -1;
  // The caller's codes differ from the primitive's values: 2 becomes 16 and 4 becomes 8, while 3
  // has no mapping and ends in the default.
  switch (interpolation) {
    case 0:
      mode = npl::kInterLinear;
      break;
    case 1:
      mode = npl::kInterNN;
      break;
    case 2:
      mode = npl::kInterLanczos;
      break;
    case 4:
      mode = npl::kInterSuper;
      break;
    default:
      return;  // not a valid mode: no resize
  }
  if (!npl::IsPrimitiveType(s.type)) return;  // other types: nothing happens
  npl::Resize(s.depth(), s.channels(), s.data, static_cast<int>(s.step), npl::Size{s.cols, s.rows},
              d.data, static_cast<int>(d.step), npl::Size{d.cols, d.rows}, mode);
}

}  // namespace rir
