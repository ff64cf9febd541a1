// CUDA template blender: host set-up and uploads, the per-frame device blend,
// the device views handed out and the device map build.
#include "CudaTemplateBlender/CudaTemplateBlenderImpl.h"

#include <algorithm>
#include <future>
#include <mutex>

#include "Cuda/CudaDevice.h"
#include "Cuda/cudaTransform.h"
#include "Cuda/cuda_cor.h"
#include "Cuda/cuda_cor_template.h"
#include "llog/llog.h"
#include "rir/cud/cud_stream.h"
#include "rir/gpu_availability.h"

namespace cor {
namespace {

using GpuMat = cv::cuda::GpuMat;

bool isDeviceImage(const cv::_InputArray& a) { return a.kind() == cv::_InputArray::CUDA_GPU_MAT; }
bool isDeviceList(const cv::_InputArray& a) {
  return a.kind() == cv::_InputArray::STD_VECTOR_CUDA_GPU_MAT;
}
// OpenCV's own GpuMat accessors need its CUDA build; the header itself is
// read through the array's object.
const GpuMat& deviceImage(const cv::_InputArray& a) {
  // The cast is unchecked, so a caller must test the kind first; the conditions in this file put
  // isDeviceImage or isDeviceList ahead of the read for that reason.
  return *static_cast<const GpuMat*>(a.getObj());
}
const std::vector<GpuMat>& deviceList(const cv::_InputArray& a) {
  return *static_cast<const std::vector<GpuMat>*>(a.getObj());
}

bool hasMemory(const rir::CUMat& m) { return !m.empty() && m.data() != nullptr; }

// A device image of ours from a host image; empty when the upload failed.
rir::CUMat uploaded(const cv::Mat& host) {
  rir::CUMat m(host);
  // A failed upload comes back as an empty matrix, not as an error, so init can still store it and
  // keep the list positions in step with the host sets.
  if (!hasMemory(m)) m.release();
  return m;
}

}  // namespace

CudaTemplateBlenderImpl::CudaTemplateBlenderImpl() = default;

CudaTemplateBlenderImpl::~CudaTemplateBlenderImpl() {
  mapThreadPool.reset();
  releaseDevice();
}

// The rotation is not among the images dropped, so one set before init is still held after this
// call.
void CudaTemplateBlenderImpl::releaseDevice() {
  deviceLensMaps.release();
  deviceWeightSets.clear();
  deviceCoverageIndexSets.clear();
  deviceDirectionMap.release();
}

void CudaTemplateBlenderImpl::setRotationMatrix(cv::InputArray rotation) {
  constexpr const char* fn = "cor::CudaTemplateBlenderImpl::setRotationMatrix";
  // Tested before the shape checks, because an empty cv::Mat would otherwise fail the 3 × 3 test
  // and the old rotation would stay.
  if (rotation.empty()) {
    deviceRotationMatrix.release();
    return;
  }
  if (isDeviceImage(rotation)) {
    const GpuMat& g = deviceImage(rotation);
    if (g.rows != 3 || g.cols != 3 || g.type() != CV_32F) {
      LLOG(INFO) << fn << "wrong input!";
      return;
    }
    deviceRotationMatrix = rir::CUMat(g);
    return;
  }
  if (rotation.kind() != cv::_InputArray::MAT) {
    LLOG(INFO) << fn << "wrong input!";
    return;
  }
  cv::Mat r = rotation.getMat();
  if (r.rows != 3 || r.cols != 3 || r.type() != CV_32F) {
    LLOG(INFO) << fn << "wrong input!";
    return;
  }
  if (!rir::IsCudaAvailable()) {
    LLOG(INFO) << fn << " no CUDA device answers: the rotation is not uploaded";
    return;
  }
  // The clone packs the rows, so a 3 × 3 view into a larger matrix is uploaded from continuous
  // memory.
  deviceRotationMatrix = uploaded(r.clone());
}

void CudaTemplateBlenderImpl::init(const std::string& offset) {
  constexpr const char* fn = "cor::CudaTemplateBlenderImpl::init";
  // Each return below calls afterInit first, which keeps the two calls paired; a new early return
  // has to do the same.
  beforeInit();
  initialised = false;
  // The old device images go before the offset is parsed, so after a rejected offset blend finds
  // no templates and returns −1 instead of using the previous set-up.
  releaseDevice();
  colorAdjustWarned = false;
  if (!parseOffset(offset)) {
    LLOG(ERROR) << fn << " offset rejected: " << offset;
    afterInit();
    return;
  }
  if (!lensSetUsable(fn)) {
    afterInit();
    return;
  }
  rebuildMaps(blendMode);
  // Set once the host templates exist and before the device is asked for, so an initialised
  // blender may still have nothing to blend with on the device.
  initialised = true;
  if (!rir::IsCudaAvailable()) {
    LLOG(INFO) << fn << " no CUDA device answers: the templates stay on the host, nothing uploaded";
    afterInit();
    return;
  }
  const int W = templateWidth, H = templateHeight;
  // Rows come first: a 64 × 32 template gives 32 rows of 64 directions. If the allocation or the
  // fill fails, the map is released, so no partly filled map remains, and init goes on.
  deviceDirectionMap.create(H, W, CV_32FC4);
  if (!hasMemory(deviceDirectionMap) ||
      cuda_cor_template::getSphereMap(deviceDirectionMap, nullptr) != 0)
    deviceDirectionMap.release();
  deviceLensMaps = uploaded(lensMaps);
  // One entry is pushed per host set even when its upload failed, so weightSetIndex means the same
  // set on both sides; blend tests the chosen entry for memory.
  for (const cv::Mat& w : weightSets) deviceWeightSets.push_back(uploaded(w));
  // The flag is read here and not in blend, so changing it later takes effect at the next init.
  if (cudaAsBlenderFlag)
    for (const cv::Mat& c : coverageIndexSets) deviceCoverageIndexSets.push_back(uploaded(c));
  afterInit();
}

void CudaTemplateBlenderImpl::setFisheye2SphereMap(cv::InputArray maps) {
  // The kind test has to stay on the left, since deviceImage may only be called on a device image.
  // The map's size is not compared with the lens rectangles here; viewInto does that when a view
  // is asked for.
  if (!isDeviceImage(maps) || deviceImage(maps).type() != CV_32FC2) {
    LLOG(INFO) << "cor::CudaTemplateBlenderImpl::setFisheye2SphereMap" << "wrong input!";
    return;
  }
  deviceLensMaps = rir::CUMat(deviceImage(maps));
}

void CudaTemplateBlenderImpl::setFisheye2SphereMapForSteadix(cv::InputArray maps) {
  if (!isDeviceImage(maps) || deviceImage(maps).type() != CV_32FC2) {
    LLOG(INFO) << "cor::CudaTemplateBlenderImpl::setFisheye2SphereMapForSteadix" << "wrong input!";
    return;
  }
  deviceLensMaps = rir::CUMat(deviceImage(maps));
  // The conversion writes through the shared header into the caller's own image, so handing over
  // the same image again would convert it a second time.
  if (mapsUnfolded == 0) cudaTransform::convertFisheye2SphereMap_57KTo4K(deviceLensMaps);
}

cv::Scalar CudaTemplateBlenderImpl::fillValue(int plane) const {
  // The white of plane 0 is used whatever plane is asked for, because the chroma middles are taken
  // from its channels 1 and 2 and only then moved to the plane's own channels.
  const cv::Scalar base = getMaxVal(0);
  cv::Scalar f(0, 0, 0, 0);
  const int t = blenderType;
  if (t == 4 || t == 5 || (t >= 7 && t <= 12)) {
    // The middle is half of white plus one: a white of 255 gives 128, and one of 1023 gives 512.
    f = cv::Scalar(0, (base[1] + 1) / 2, (base[2] + 1) / 2, 0);
  } else if (t >= 13 && t <= 15) {
    const double v = whiteLevelCode == 3 ? 1026 : 4096;
    f = cv::Scalar(v, v, v, 0);
  }
  // A separate plane is read from channel 0 on, so the chroma values move to the front: type 5
  // turns (0, 128, 128) into (128, 128, 128). Plane 2 starts with the second chroma value.
  if (plane == 1) return cv::Scalar(f[1], f[2], f[2], 0);
  if (plane == 2) return cv::Scalar(f[2], f[1], f[2], 0);
  return f;
}

int CudaTemplateBlenderImpl::blend(cv::InputArray input, cv::OutputArray output, int plane) {
  constexpr const char* fn = "cor::CudaTemplateBlenderImpl::blend";
  std::vector<rir::CUMat> images;
  if (isDeviceImage(input)) {
    // The same image is entered twice, so the code below sees one entry per lens in either input
    // form.
    images.emplace_back(deviceImage(input));
    images.emplace_back(deviceImage(input));
  } else if (isDeviceList(input)) {
    for (const GpuMat& g : deviceList(input)) images.emplace_back(g);
  } else {
    LLOG(INFO) << fn << "wrong input!";
    return -1;
  }
  // An empty list has to stop here, because the input size is read from images[0] at the end.
  if (output.kind() != cv::_InputArray::CUDA_GPU_MAT || images.empty()) {
    LLOG(INFO) << fn << "wrong input!";
    return -1;
  }
  const bool logoBlend = !lensTypes.empty() && lensTypes[0] == 27 && blenderType == 0;
  if (outputLayout != 0 || logoBlend || blendMode != 0) {
    LLOG(INFO) << fn << " not supported: output layout " << outputLayout << ", blend mode "
               << blendMode << (logoBlend ? ", logo blend" : "") << " (nothing written)";
    return -1;
  }
  // The flag limits the warning to one per init; without it the line would be logged for every
  // frame and plane.
  if (colorAdjustEnabled && !colorAdjustWarned) {
    LLOG(WARNING) << fn << " colour adjustment has no device path: blending without it";
    colorAdjustWarned = true;
  }
  // A negative index becomes a huge size_t, so the range test below catches it as well.
  const size_t set = static_cast<size_t>(weightSetIndex);
  if (!hasMemory(deviceLensMaps) || set >= deviceWeightSets.size() ||
      !hasMemory(deviceWeightSets[set])) {
    LLOG(INFO) << fn << " no templates on the device (no CUDA device, or init did not run): "
               << "nothing blended";
    return -1;
  }
  if (set >= deviceCoverageIndexSets.size() || !hasMemory(deviceCoverageIndexSets[set])) {
    LLOG(INFO) << fn << " no coverage index on the device (init ran with the CUDA blender flag "
               << "off): nothing blended";
    return -1;
  }
  rir::cud::CudStream stream;
  if (!stream.Create(-1, 0).ok()) {
    LLOG(INFO) << fn << " no CUDA stream: nothing blended";
    return -1;
  }
  // This is a header over the caller's memory, which is neither allocated nor resized here; the
  // result lands directly in the caller's image.
  rir::CUMat out(*static_cast<GpuMat*>(output.getObj()));
  const cv::Scalar white = getMaxVal(plane);
  const cv::Scalar fill = fillValue(plane);
  const rir::CUMat none;
  // The size of images[0] is passed for the whole list, so the lens images are expected to share
  // one size. An unset rotation goes in as an empty matrix.
  return cuda_cor_template::alphaBlendAll(
      images, out, deviceLensMaps, deviceWeightSets[set], deviceCoverageIndexSets[set],
      deviceDirectionMap, deviceRotationMatrix, none, false, none,
      cv::Vec3d(white[0], white[1], white[2]), cv::Vec3d(fill[0], fill[1], fill[2]),
      templateWidth, templateHeight, images[0].cols(), images[0].rows(), stream.stream());
}

int CudaTemplateBlenderImpl::blendImage(cv::InputArray first, cv::InputArray second,
                                        cv::OutputArray out) {
  constexpr const char* fn = "cor::CudaTemplateBlenderImpl::blendImage";
  if (isDeviceImage(first) && isDeviceImage(second)) {
    std::vector<GpuMat> lenses{deviceImage(first), deviceImage(second)};
    return blend(lenses, out, 0) == 0 ? 0 : -1;
  }
  if (isDeviceList(first) && isDeviceList(second) &&
      out.kind() == cv::_InputArray::STD_VECTOR_CUDA_GPU_MAT) {
    const std::vector<GpuMat>& a = deviceList(first);
    const std::vector<GpuMat>& b = deviceList(second);
    auto& o = *static_cast<std::vector<GpuMat>*>(out.getObj());
    // The first list sets the number of planes; extra entries in the others are ignored. With two
    // planes and three outputs, the third output stays untouched. An empty first list gives 0.
    if (b.size() >= a.size() && o.size() >= a.size()) {
      bool failed = false;
      for (size_t i = 0; i < a.size(); ++i) {
        std::vector<GpuMat> lenses{a[i], b[i]};
        // A failed plane does not end the loop, so later planes are still written although the
        // result is −1. The index selects the plane's white and fill.
        if (blend(lenses, o[i], static_cast<int>(i)) != 0) failed = true;
      }
      return failed ? -1 : 0;
    }
  }
  LLOG(INFO) << fn << "wrong input!";
  return -1;
}

int CudaTemplateBlenderImpl::blendImage(cv::InputArray frame, cv::OutputArray out) {
  bool failed = false;
  if (isDeviceImage(frame)) {
    failed = blend(frame, out, 0) != 0;
  } else if (isDeviceList(frame)) {
    // A list means planes here, each holding both lenses, whereas blend takes a list as lens
    // images; that is why the planes are passed on one at a time.
    const std::vector<GpuMat>& planes = deviceList(frame);
    if (out.kind() != cv::_InputArray::STD_VECTOR_CUDA_GPU_MAT ||
        static_cast<const std::vector<GpuMat>*>(out.getObj())->size() < planes.size()) {
      LLOG(INFO) << "cor::CudaTemplateBlenderImpl::blendImage" << "wrong input!";
      return -1;
    }
    auto& o = *static_cast<std::vector<GpuMat>*>(out.getObj());
    for (size_t i = 0; i < planes.size(); ++i)
      if (blend(planes[i], o[i], static_cast<int>(i)) != 0) failed = true;
  } else {
    // Host images (or anything else): nothing is blended.
    LLOG(INFO) << "cor::CudaTemplateBlenderImpl::blendImage" << "wrong input!";
    return -1;
  }
  // The stop flag can make the result non-zero even though every output was written.
  return failed ? -1 : stopFlag.load();
}

void CudaTemplateBlenderImpl::viewInto(const rir::CUMat& stacked, int lens, cv::OutputArray out,
                                       const char* fn) const {
  if (out.kind() != cv::_InputArray::CUDA_GPU_MAT) {
    LLOG(INFO) << fn << "wrong input!";
    return;
  }
  if (!hasMemory(stacked) || static_cast<int>(lensRects.size()) <= lens) {
    LLOG(INFO) << fn << " nothing on the device to hand out";
    return;
  }
  const cv::Rect r = lensRects[lens];
  // A shared map may differ in size from the one the rectangles were made for. With a 64 × 32
  // template, lens 1 is at y = 32 and needs 64 rows; a 32-row image could only give lens 0.
  if (r.x < 0 || r.y < 0 || r.x + r.width > stacked.cols() || r.y + r.height > stacked.rows()) {
    LLOG(INFO) << fn << " the device image does not hold lens " << lens;
    return;
  }
  *static_cast<GpuMat*>(out.getObj()) = stacked.roi(r).toGpuMat();
}

const rir::CUMat& CudaTemplateBlenderImpl::currentWeightSet() const {
  // Static, because the function returns a reference and the empty matrix must outlive the call.
  static const rir::CUMat none;
  const size_t set = static_cast<size_t>(weightSetIndex);
  return set < deviceWeightSets.size() ? deviceWeightSets[set] : none;
}

void CudaTemplateBlenderImpl::getLeftAlpha(cv::OutputArray out) {
  viewInto(currentWeightSet(), 0, out, "cor::CudaTemplateBlenderImpl::getLeftAlpha");
}
void CudaTemplateBlenderImpl::getRightAlpha(cv::OutputArray out) {
  viewInto(currentWeightSet(), 1, out, "cor::CudaTemplateBlenderImpl::getRightAlpha");
}
void CudaTemplateBlenderImpl::getLeftMap(cv::OutputArray out) {
  viewInto(deviceLensMaps, 0, out, "cor::CudaTemplateBlenderImpl::getLeftMap");
}
void CudaTemplateBlenderImpl::getRightMap(cv::OutputArray out) {
  viewInto(deviceLensMaps, 1, out, "cor::CudaTemplateBlenderImpl::getRightMap");
}

void CudaTemplateBlenderImpl::selectWeightSet(int i) {
  // Either list may justify the index, so a set can be chosen while only the host templates exist;
  // blend checks it again against the device list.
  if (i < 0 || static_cast<size_t>(i) >= std::max(weightSets.size(), deviceWeightSets.size())) {
    LLOG(INFO) << "cor::CudaTemplateBlenderImpl::selectWeightSet" << "wrong input!";
    return;
  }
  weightSetIndex = i;
}

void CudaTemplateBlenderImpl::getWeightSets(std::vector<cv::cuda::GpuMat>& sets) const {
  sets.clear();
  for (const rir::CUMat& m : deviceWeightSets) sets.push_back(m.toGpuMat());
}

void CudaTemplateBlenderImpl::buildMapsOnDevice(int mode) {
  constexpr const char* fn = "cor::CudaTemplateBlenderImpl::buildMapsOnDevice";
  if (!lensSetUsable(fn)) return;
  if (!rir::IsCudaAvailable()) {
    LLOG(INFO) << fn << " no CUDA device answers: no maps built";
    return;
  }
  const int W = templateWidth, H = templateHeight, n = lensCount;
  deviceDirectionMap.create(H, W, CV_32FC4);
  if (!hasMemory(deviceDirectionMap) ||
      cuda_cor_template::getSphereMap(deviceDirectionMap, nullptr) != 0) {
    deviceDirectionMap.release();
    return;
  }
  // An image of the right size is reused, so after setFisheye2SphereMap the new maps are written
  // into the caller's shared image.
  if (!hasMemory(deviceLensMaps) || deviceLensMaps.cols() != W || deviceLensMaps.rows() != n * H) {
    deviceLensMaps.create(n * H, W, CV_32FC2);
    if (!hasMemory(deviceLensMaps)) {
      deviceLensMaps.release();
      return;
    }
  }
  lensRects.clear();
  // The bands are stacked at full width: with two lenses and H = 32, lens 1 starts at row 32. The
  // list must be complete before the tasks start, as they read it.
  for (int i = 0; i < n; ++i) lensRects.emplace_back(0, i * H, W, H);
  if (!mapThreadPool) mapThreadPool = std::make_shared<ThreadPool>(static_cast<uint32_t>(n));
  // Each task writes its own lens band; the first failure is kept.
  std::mutex failureMutex;
  cv::Exception failure;
  // Code 0 stands for no failure yet; the tasks and the final throw both test it.
  failure.code = 0;
  std::vector<std::future<void>> tasks;
  for (int i = 0; i < n; ++i) {
    // All but i is captured by reference, so this function must not return while a task runs. The
    // index is copied because the loop changes it.
    tasks.push_back(mapThreadPool->enqueue([&, i] {
      try {
        CudaDevice::checkDevice();
        // Mode 0 makes lens 0 the front one, and any other mode lens 1.
        const bool front = mode != 0 ? i == 1 : i == 0;
        const std::array<float, 9> R = lensRotation(i, front);
        // cv::Mat's constructor wants a non-const pointer; the values are only read, and cloned
        // before the upload.
        rir::CUMat rotation(cv::Mat(3, 3, CV_32F, const_cast<float*>(R.data())).clone());
        rir::CUMat band = deviceLensMaps.roi(lensRects[i]);
        cuda_cor::getMapNorm(band, lensCenterX[i], lensCenterY[i], lensRadius[i],
                             lensImageWidths[i], lensImageHeights[i], W, H, lensTypes[i], rotation,
                             0, 0, 0, 0, 0, 0.0f, nullptr);
        // Must follow getMapNorm, since it flips the finished band in place.
        if (offsetSubtype == 5 && i == 0) cuda_cor_template::flipLeftMap(band);
      } catch (const cv::Exception& e) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (failure.code == 0) failure = e;
      }
    }));
  }
  // Waiting first means that failure can then be read without the lock.
  for (auto& t : tasks) t.get();
  if (failure.code != 0) throw failure;
}

}  // namespace cor
