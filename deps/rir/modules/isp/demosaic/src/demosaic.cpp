/*
 * Drives demosaicing of a raw image on host, OpenCL or CUDA buffers, and the reverse step that
 * picks a Bayer mosaic out of a colour image. exec sorts the input/output pair by kind, checks it,
 * and hands it to the algorithm's runCPU, runOpenCL or runCUDA. runTiles serves the host
 * algorithms: it fills the border frame, then runs a tile function in parallel over the rest.
 * Buffers, size, filter code and dataType live in the object between these steps, so one instance
 * must serve one call at a time. Create returns a configured instance to keep, while DemosaicOnce
 * and MosaicOnce build one per call.
 */
#include "isp/demosaic.h"

#include <vector>

#include <opencv2/core/ocl.hpp>

#include "isp/parallel.h"
#include "isp/raw_types.h"
#include "llog/llog.h"

#if COR_WITH_CUDA
#include <cuda_runtime_api.h>

#include "demosaic_cuda.h"
#include "rir/cud/cud_stream.h"
#include "rir/gpu_availability.h"
#endif

namespace rir::isp {

DemosaicImpl::DemosaicImpl(int32_t id) : algorithmId(id) { GetFilterFromRawType(rawType, filter); }

DemosaicImpl::~DemosaicImpl() = default;

// rawType and filter must change together: exec and mosaic validate rawType, while the passes look
// up site colours in filter alone.
void DemosaicImpl::setRawType(int32_t type) {
  rawType = type;
  GetFilterFromRawType(type, filter);  // an unknown type goes on with code 0
}

namespace {
// setRawType reports no error for an unknown type, so the exec overloads and the CUDA mosaic ask
// here before they touch any buffer.
bool knownRawType(int32_t type) { return type >= 0 && type <= 3; }

// A device pair for an algorithm without a GPU form: refused before the
// output is allocated.
Status refuseDevice(const DemosaicAlgorithm& a) {
  LLOG(VERBOSE) << a.gpuRefusal;
  return Status(kNotImplement);
}
}  // namespace

// Both arguments must be of the same kind. The pair is reduced to 0 (host), 2 (UMat) or 1 (CUDA),
// the values dataType takes; a mixed pair such as Mat in and UMat out is refused, not converted.
Status DemosaicImpl::exec(cv::InputArray input, cv::OutputArray output) {
  const auto in = input.kind(), out = output.kind();
  int32_t kind;
  if (in == cv::_InputArray::MAT && out == cv::_InputArray::MAT) {
    kind = 0;
  } else if (in == cv::_InputArray::UMAT && out == cv::_InputArray::UMAT) {
    kind = 2;
  } else if (in == cv::_InputArray::CUDA_GPU_MAT && out == cv::_InputArray::CUDA_GPU_MAT) {
    kind = 1;
  } else {
    LLOG(VERBOSE) << "Unknown input data type, or input out type not matching. ";
    return Status(kInvalidParam);
  }
  if (!knownRawType(rawType)) {
    LLOG(VERBOSE) << "unknown raw type.";
    return Status(kInvalidParam);
  }
  // Comes before preprocess, which would otherwise allocate an output for a run that cannot
  // happen.
  if (kind != 0 && !algorithm().gpu) return refuseDevice(algorithm());
  if (kind == 1) {
#if COR_WITH_CUDA
    // OpenCV's CUDA matrices run through the cumat form over their memory.
    const rir::CUMat src(input.getGpuMat());
    rir::CUMat dst(output.getGpuMatRef());
    return exec(src, dst);
#else
    LLOG(VERBOSE) << "not implemented yet";
    return Status(kNotImplement);
#endif
  }
  dataType = kind;
  preprocess(input, output);
  // preprocess returns nothing; ready is how it tells that the buffers passed its checks.
  if (!ready) return Status(kInvalidParam);
  Status status;
  if (dataType == 0) {
    runCPU();
  } else {
    status = runOpenCL();
  }
  postprocess();
  return status;
}

// Validates the pair and binds it to the host or OpenCL members according to dataType, which must
// therefore be set first. ready turns true only at the very end, so any early return leaves it
// false.
void DemosaicImpl::preprocess(cv::InputArray input, cv::OutputArray output) {
  ready = false;
  height = input.rows();
  width = input.cols();
  if (input.type() != CV_16UC1) {
    LLOG(VERBOSE) << "input must be CV_16UC1";
    return;
  }
  // An empty output is allocated here. One that already has a buffer is never reallocated: it must
  // match in type and size, and the result lands in the caller's memory.
  if (output.empty()) output.create(input.size(), CV_16UC3);
  if (output.type() != CV_16UC3 || output.size() != input.size()) {
    LLOG(VERBOSE) << "output must be CV_16UC3 with same size as input";
    return;
  }
  if (dataType == 0) {
    hostInput = input.getMat();
    hostOutput = output.getMat();
  } else if (dataType == 2) {
    oclInput = input.getUMat();
    oclOutput = output.getUMat();
  }
  ready = true;
}

// RCD runs mosaics too small for its device passes on the OpenCL pair's
// buffers mapped to the host for the run.
Status DemosaicImpl::runOpenCL() {
  {
    hostInput = oclInput.getMat(cv::ACCESS_READ);
    hostOutput = oclOutput.getMat(cv::ACCESS_WRITE);
    runCPU();
  }
  // The mapped Mats must be let go before returning: while they live, the UMats stay mapped to the
  // host and the device side cannot count on seeing the written pixels.
  hostInput.release();
  hostOutput.release();
  return Status(kOk);
}

#if COR_WITH_CUDA
namespace {
bool cudaReady() {
  if (rir::IsCudaAvailable()) return true;
  LLOG(VERBOSE) << "no CUDA device answers";
  return false;
}
}  // namespace

// Parameters are checked before the device is asked for, so a bad argument gives kInvalidParam
// even on a machine without CUDA, where a valid call gives -1.
Status DemosaicImpl::exec(const rir::CUMat& input, rir::CUMat& output) {
  if (!knownRawType(rawType)) {
    LLOG(VERBOSE) << "unknown raw type.";
    return Status(kInvalidParam);
  }
  if (!algorithm().gpu) return refuseDevice(algorithm());
  if (input.empty() || input.type() != CV_16UC1) {
    LLOG(VERBOSE) << "input must be CV_16UC1";
    return Status(kInvalidParam);
  }
  if (!output.empty() && (output.type() != CV_16UC3 || output.size() != input.size())) {
    LLOG(VERBOSE) << "output must be CV_16UC3 with same size as input";
    return Status(kInvalidParam);
  }
  if (!cudaReady()) return Status(-1);
  dataType = 1;
  height = input.rows();
  width = input.cols();
  // A preallocated output is written in place, so a run that fails midway may leave it partly
  // changed.
  if (!output.empty()) return runCUDA(input, output);
  // An output allocated here is handed over only after a successful run.
  rir::CUMat fresh(input.rows(), input.cols(), CV_16UC3);
  if (fresh.data() == nullptr) {
    LLOG(ERROR) << "demosaic: no device memory for the output";
    return Status(-1);
  }
  Status status = runCUDA(input, fresh);
  if (status.ok()) output = std::move(fresh);
  return status;
}

// Unlike exec, this never allocates: the output must already be CV_16UC1 of the input's size.
Status DemosaicImpl::mosaic(const rir::CUMat& input, rir::CUMat& output) {
  if (!knownRawType(rawType)) {
    LLOG(VERBOSE) << "unknown raw type.";
    return Status(kInvalidParam);
  }
  if (input.empty() || input.type() != CV_16UC3) {
    LLOG(VERBOSE) << "mosaic input must be CV_16UC3";
    return Status(kInvalidParam);
  }
  if (output.empty() || output.type() != CV_16UC1 || output.size() != input.size()) {
    LLOG(VERBOSE) << "output not pre-allocated";
    return Status(kInvalidParam);
  }
  if (!cudaReady()) return Status(-1);
  return Status(cuda::mosaic(input, output, filter) == 0 ? kOk : -1);
}

// Fallback for algorithms that bring no CUDA passes of their own; exec normally turns those away
// earlier by their gpu flag.
Status DemosaicImpl::runCUDA(const rir::CUMat&, rir::CUMat&) { return refuseDevice(algorithm()); }

// The scratch planes stay in the object and are reused while the image size is unchanged; a new
// size reallocates all five.
Status RCDDemosaic::runCUDA(const rir::CUMat& input, rir::CUMat& output) {
  const int W = input.cols(), H = input.rows();
  if (cudaSize != cv::Size(W, H)) {
    // Planes of one row each, so that they are indexed y · width + x; zeroed,
    // so that nothing a pass reads is undefined.
    cudaSize = cv::Size();
    rir::CUMat* planes[] = {&cudaCfa, &cudaVh, &cudaPq, &cudaLpf, &cudaBgr};
    for (rir::CUMat* m : planes) {
      m->create(1, W * H, m == &cudaBgr ? CV_32FC3 : CV_32FC1);
      if (m->data() == nullptr ||
          cudaMemset(m->data(), 0, static_cast<size_t>(m->step())) != cudaSuccess) {
        LLOG(ERROR) << "RCD: no device memory for the scratch planes";
        for (rir::CUMat* k : planes) k->release();
        return Status(-1);
      }
    }
    // Recorded only once every plane is allocated and zeroed. Since the size was cleared
    // beforehand, a failure above makes the next call try again instead of running on released
    // planes.
    cudaSize = cv::Size(W, H);
  }
  rir::cud::CudStream stream;
  if (!stream.Create(-1, 0).ok()) {
    LLOG(ERROR) << "RCD: no CUDA stream";
    return Status(-1);
  }
  // The initialisers are positional and the five pointers share one type, so the order must follow
  // RcdPlanes (cfa, bgr, vh, pq, lpf); a swap would still compile.
  const rules::RcdPlanes p{reinterpret_cast<float*>(cudaCfa.data()),
                           reinterpret_cast<float*>(cudaBgr.data()),
                           reinterpret_cast<float*>(cudaVh.data()),
                           reinterpret_cast<float*>(cudaPq.data()),
                           reinterpret_cast<float*>(cudaLpf.data()),
                           W, H, filter, kEps, kEpsSq};
  const int rc = cuda::rcd(input, output, p, maxValue, rgbOutput == 1, stream.stream());
  return Status(rc == 0 ? kOk : -1);
}
#endif

namespace {

// Repeats the colour lookup of rules::fc and ownChannel in OpenCL C, so a change to one must be
// made in the other. The code holds two bits per site and repeats every 8 rows and 2 columns: y =
// 3, x = 1 gives index 6 + 1 = 7, hence a shift of 14. Steps and offsets are in bytes, so they are
// added before the cast to ushort.
const char* const kMosaicSource = R"CLC(
__kernel void mosaic16(__global const uchar* in, int inStep, int inOffset, __global uchar* out,
                       int outStep, int outOffset, int rows, int cols, uint filter)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= cols || y >= rows) return;
  const int c = (int)((filter >> ((((y << 1) & 14) + (x & 1)) << 1)) & 3u);
  const int own = c == 3 ? 1 : 2 - c;
  __global const ushort* p = (__global const ushort*)(in + inOffset + y * inStep) + 3 * x;
  *((__global ushort*)(out + outOffset + y * outStep) + x) = p[own];
}
)CLC";

}  // namespace

// The UMat pair: the output must already hold the input's size; the Bayer
// samples are picked on the device.
void DemosaicImpl::mosaicOpenCL(const cv::UMat& in, cv::OutputArray output) {
  if (output.kind() != cv::_InputArray::UMAT || output.empty() || output.size() != in.size()) {
    LLOG(VERBOSE) << "output not pre-allocated";
    return;
  }
  if (in.type() != CV_16UC3) {
    LLOG(VERBOSE) << "mosaic input must be CV_16UC3";
    return;
  }
  if (output.type() != CV_16UC1) output.create(in.size(), CV_16UC1);
  cv::UMat& out = output.getUMatRef();
  // The program is built from source once and shared by later calls; the kernel is made anew per
  // call because it carries its own arguments.
  static const cv::ocl::ProgramSource program(kMosaicSource);
  cv::ocl::Kernel k("mosaic16", program, "");
  if (k.empty()) {
    LLOG(ERROR) << "mosaic kernel not created";
    return;
  }
  k.args(cv::ocl::KernelArg::PtrReadOnly(in), static_cast<int>(in.step), static_cast<int>(in.offset),
         cv::ocl::KernelArg::PtrWriteOnly(out), static_cast<int>(out.step),
         static_cast<int>(out.offset), in.rows, in.cols, filter);
  size_t global[2] = {static_cast<size_t>(in.cols), static_cast<size_t>(in.rows)};
  // The last argument makes the run blocking, so the mosaic is complete on return.
  if (!k.run(2, global, nullptr, true)) LLOG(ERROR) << "mosaic kernel run failed";
}

void DemosaicImpl::mosaic(cv::InputArray input, cv::OutputArray output) {
  if (input.kind() == cv::_InputArray::UMAT && dataType != 1) {
    height = input.rows();
    width = input.cols();
    mosaicOpenCL(input.getUMat(), output);
    return;
  }
  if (dataType != 0) {
    LLOG(VERBOSE) << "not implemented yet";
    return;
  }
  cv::Mat in = input.getMat();
  height = in.rows;
  width = in.cols;
  if (!output.empty() && output.size() != in.size()) {
    LLOG(VERBOSE) << "output not pre-allocated";
    return;
  }
  if (in.type() != CV_16UC3) {
    LLOG(VERBOSE) << "mosaic input must be CV_16UC3";
    return;
  }
  // Keeps a buffer that already fits. An output of the right size but another type is replaced
  // here, whereas a wrong size was refused above.
  output.create(in.size(), CV_16UC1);
  cv::Mat out = output.getMat();
  mosaicHost(in, out);
}

void DemosaicImpl::mosaicHost(const cv::Mat& input, cv::Mat& output) {
  const uint32_t f = filter;
  ParallelFor(input.rows, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      const uint16_t* in = input.ptr<uint16_t>(y);
      uint16_t* out = output.ptr<uint16_t>(y);
      for (int x = 0; x < input.cols; ++x) out[x] = in[3 * x + OwnChannel(y, x, f)];
    }
  });
}

// Border first, tiles second: tile windows copy finished border pixels out of hostOutput, so the
// two stages must not be swapped or overlapped.
void DemosaicImpl::runTiles(void (*tile)(DemosaicImpl& self, const Tile& t)) {
  const int tileW = algorithm().tileWidth, tileH = algorithm().tileHeight;
  const int overlap = algorithm().overlap, border = algorithm().border;
  const cv::Mat& raw = hostInput;
  cv::Mat& out = hostOutput;
  const int W = raw.cols, H = raw.rows;
  const uint32_t f = filter;
  // Border frame: 3 × 3 same-colour means (integer), own sample kept.
  auto borderPixel = [&](int r, int c) {
    int sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
    for (int y = std::max(r - 1, 0); y <= std::min(r + 1, H - 1); ++y) {
      const uint16_t* row = raw.ptr<uint16_t>(y);
      for (int x = std::max(c - 1, 0); x <= std::min(c + 1, W - 1); ++x) {
        const int ch = OwnChannel(y, x, f);
        sum[ch] += row[x];
        ++count[ch];
      }
    }
    uint16_t* o = out.ptr<uint16_t>(r) + 3 * c;
    const int own = OwnChannel(r, c, f);
    for (int ch = 0; ch < 3; ++ch) {
      if (ch == own) {
        o[ch] = raw.ptr<uint16_t>(r)[c];
      } else if (count[ch] > 0) {
        // Integer division drops the fraction: two greens of 100 and 103 give 101. A colour absent
        // from the neighbourhood, as can happen in an image one pixel wide, leaves its channel
        // untouched.
        o[ch] = static_cast<uint16_t>(sum[ch] / count[ch]);
      }
    }
  };
  for (int r = 0; r < H; ++r) {
    if (r < border || r >= H - border) {
      for (int c = 0; c < W; ++c) borderPixel(r, c);
    } else {
      for (int c = 0; c < std::min(border, W); ++c) borderPixel(r, c);
      // Starting no earlier than border keeps narrow images from doing pixels twice: with W = 6
      // and border = 4 the left loop takes 0 to 3 and this one 4 and 5.
      for (int c = std::max(W - border, border); c < W; ++c) borderPixel(r, c);
    }
  }
  const int stepX = tileW - overlap, stepY = tileH - overlap;
  // Tiles start at column 4 and end at W - 4. With tileW = 64, overlap = 2 and W = 200 the step is
  // 62 and nx = 251 / 62 = 4, so tiles start at 4, 66, 128 and 190.
  const int nx = (W + tileW - 11 - overlap) / stepX;
  const int ny = (H + tileH - 11 - overlap) / stepY;
  // Also keeps a negative count from being cast to a huge size in reserve.
  if (nx <= 0 || ny <= 0) return;
  std::vector<Tile> tiles;
  tiles.reserve(static_cast<size_t>(nx) * ny);
  for (int i = 0; i < ny; ++i) {
    for (int j = 0; j < nx; ++j) {
      Tile t{4 + j * stepX, 4 + i * stepY, tileW, tileH};
      // The last tile takes what remains: in the example 200 - 8 - 3 · 62 = 6 columns, ending at
      // 196 = W - 4. The rounding of nx keeps this between 3 and stepX + 2.
      if (j == nx - 1) t.w = W - 8 - (nx - 1) * stepX;
      if (i == ny - 1) t.h = H - 8 - (ny - 1) * stepY;
      if (t.w > 0 && t.h > 0) tiles.push_back(t);
    }
  }
  ParallelFor(static_cast<int64_t>(tiles.size()), [&](int64_t begin, int64_t end) {
    for (int64_t k = begin; k < end; ++k) tile(*this, tiles[static_cast<size_t>(k)]);
  });
}

// Must run after all tiles have finished, because they read and write hostOutput in blue, green,
// red order.
void DemosaicImpl::swapRedBlue() {
  cv::Mat& out = hostOutput;
  ParallelFor(out.rows, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      uint16_t* p = out.ptr<uint16_t>(y);
      for (int x = 0; x < out.cols; ++x) std::swap(p[3 * x], p[3 * x + 2]);
    }
  });
}

namespace {
std::shared_ptr<DemosaicImpl> makeAlgorithm(int32_t algorithm) {
  switch (algorithm) {
    case 0: return std::make_shared<RCDDemosaic>();
    case 1: return std::make_shared<DFPDDemosaic>();
    case 2: return std::make_shared<SimpleDemosaic>();
    case 3: return std::make_shared<LDIDemosaic>();
    case 4: return std::make_shared<BlurDemosaic>();
    default: return nullptr;
  }
}
void configure(DemosaicImpl& d, int32_t rawType, float maxValue, int32_t rgbOutput) {
  d.maxValue = maxValue;
  d.setRawType(rawType);
  d.rgbOutput = rgbOutput;
}
}  // namespace

std::shared_ptr<Demosaic> Demosaic::Create(int32_t rawType, float maxValue, int32_t algorithm,
                                           int32_t rgbOutput) {
  auto impl = makeAlgorithm(algorithm);
  if (!impl) {
    LLOG(VERBOSE) << "not implemented yet.";
    return nullptr;
  }
  uint32_t code = 0;
  // Checked here because configure would accept an unknown type without a word.
  if (!GetFilterFromRawType(rawType, code).ok()) return nullptr;
  configure(*impl, rawType, maxValue, rgbOutput);
  auto handle = std::make_shared<Demosaic>();
  handle->impl = std::move(impl);
  return handle;
}

Status DemosaicOnce(cv::InputArray input, cv::OutputArray output, int32_t rawType, float maxValue,
                    int32_t algorithm, int32_t rgbOutput) {
  auto impl = makeAlgorithm(algorithm);
  if (!impl) {
    LLOG(VERBOSE) << "unknown algorithm";
    return Status(kNotImplement);
  }
  // A low white level is only logged; the run goes ahead with the value as given.
  if (maxValue < 1000.0f) LLOG(WARNING) << "invalid max value (<1000)";
  uint32_t code = 0;
  if (const Status s = GetFilterFromRawType(rawType, code); !s.ok()) return s;
  configure(*impl, rawType, maxValue, rgbOutput);
  return impl->exec(input, output);
}

Status MosaicOnce(cv::InputArray input, cv::OutputArray output, int32_t rawType) {
  uint32_t code = 0;
  if (const Status s = GetFilterFromRawType(rawType, code); !s.ok()) return s;
  RCDDemosaic rcd;
  // Picking samples uses neither the white level nor the channel order, so both are passed as
  // zero.
  configure(rcd, rawType, 0.0f, 0);
  rcd.mosaic(input, output);
  return Status(kOk);
}

}  // namespace rir::isp
