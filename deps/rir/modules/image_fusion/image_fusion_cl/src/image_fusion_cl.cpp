/*
 * Fuses two panoramas with OpenCL kernels and a host-side Poisson solve, and returns a ratio map
 * for each. Init builds the session, device memory, rotation maps and solver denominators for one
 * image size, and sets ready_ only when all of that succeeded. GetRatioMap then uploads the pair,
 * queues the turning and the divergence kernels, waits for both, and does the rest on the host:
 * solve, crop, ratio maps, smoothing and turning back. Its intermediate images are members, so
 * calls on one object must not overlap.
 */
#include "rir/image_fusion_cl.h"

#include <vector>

#include <opencv2/imgproc.hpp>

#include "image_fusion_cl_kernels.h"
#include "llog/llog.h"
#include "rir/ocl_exec.h"
#include "rir/screened_poisson_solver.h"

namespace rir {

namespace {

constexpr char kRotationExtend[] = "ocl_kernel_image_rotation_extend";
constexpr char kInitRotateMap[] = "ocl_kernel_init_rotate_map";
constexpr char kBlendLaplacian[] = "ocl_kernel_calc_blend_gradient_and_lap";
constexpr float kQuarterTurn = 1.5707964f;

// Hands the code back so that a caller can log and return in one statement.
int32_t logged(const char* text, int32_t code) {
  LLOG(ERROR) << text << " error:" << code;
  return code;
}

// The numeric OpenCL code goes to the log only; the caller's Status carries kOpenCL2Error and the
// step's text.
Status stepFailed(const char* text, int32_t code) {
  logged(text, code);
  return Status(kOpenCL2Error, text);
}

// Asks for the number of formats first, then for the list itself. A failed query counts as no
// support, which leads InitOclEnv to the four-channel layout.
bool HasTwoChannelFloatImages(const oclSession& session) {
  cl_uint count = 0;
  if (clGetSupportedImageFormats(session.context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count) !=
      CL_SUCCESS) {
    return false;
  }
  std::vector<cl_image_format> formats(count);
  if (count == 0 || clGetSupportedImageFormats(session.context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, count,
                                               formats.data(), nullptr) != CL_SUCCESS) {
    return false;
  }
  for (const cl_image_format& f : formats) {
    if (f.image_channel_order == CL_RG && f.image_channel_data_type == CL_FLOAT) return true;
  }
  return false;
}

// Stores the address of the value, not a copy, so the value must live until the kernel arguments
// are set. Its size is passed along too, so its type must match the kernel's parameter, such as
// int32_t for int.
template <class T>
oclExec::KernelArg arg(const T& value) {
  return {static_cast<uint32_t>(sizeof(T)), &value};
}

}  // namespace

// The kernel reads entry y - bandTop_ + 1 and its two neighbours. At height 100 the band is rows
// 47 to 52, so row 49 takes entry 3, 0.6 of the top image, and rows 47 and 52 still have a
// neighbour at entries 0 and 7.
const float ImageFusionCl::kBlendWeights[8] = {1.0f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f};

std::unordered_map<std::string, std::string> ImageFusionCl::KernelSources() {
  return {{kRotationExtend, fusion_cl::kImageRotationExtend},
          {kInitRotateMap, fusion_cl::kInitRotateMap},
          {kBlendLaplacian, fusion_cl::kCalcBlendGradientAndLap}};
}

ImageFusionCl::~ImageFusionCl() { releaseOcl(); }

void ImageFusionCl::releaseOcl() {
  // The memory objects go before the context they were made in.
  rotationMap_.reset();
  invRotationMap_.reset();
  for (auto& m : inputImg_) m.reset();
  for (auto& m : extendImg_) m.reset();
  laplacianMap_.reset();
  blendWeight_.reset();
  if (session_) session_->release();
  session_.reset();
}

// Starts by releasing what an earlier Init made, so Init can be repeated with another size. Stops
// at the first failure; whatever was made by then stays in the members until the next release.
int32_t ImageFusionCl::InitOclEnv() {
  releaseOcl();
  session_ = std::make_shared<oclSession>();
  int32_t r = 0;
  try {
    r = session_->create(ProgramSources());
  } catch (const CLException& e) {
    LLOG(ERROR) << e.what();
    r = -1;
  }
  if (r != 0) return logged("p_shared_ocl_sess_->create error!", r);
  session_->logDeviceInfo();

  const auto W = static_cast<uint32_t>(width_), H = static_cast<uint32_t>(height_);
  const auto E = static_cast<uint32_t>(extendedWidth_);
  // Not every device has two-channel float images (PoCL has none); the
  // kernels read and write the first two of four alike.
  const uint32_t mapChannels = HasTwoChannelFloatImages(*session_) ? 2 : 4;
  const auto deviceImage = [&](std::shared_ptr<oclMem>& mem, const char* text) {
    mem = std::make_shared<oclMem>();
    const int32_t code =
        mem->initImg(oclMem::kDeviceImage, W, H, mapChannels, CL_MEM_READ_WRITE, CL_FLOAT, session_);
    return code == 0 ? 0 : logged(text, code);
  };
  const auto sharedImage = [&](std::shared_ptr<oclMem>& mem, uint32_t w, int32_t type, const char* text) {
    mem = std::make_shared<oclMem>();
    const int32_t code = mem->initSvmOrDeviceImg(w, H, 3, CL_MEM_READ_WRITE, type, session_, trySvm_);
    return code == 0 ? 0 : logged(text, code);
  };
  if ((r = deviceImage(rotationMap_, "p_shared_ocl_mem_rotation_map_->initMem error!")) != 0) return r;
  if ((r = deviceImage(invRotationMap_, "p_shared_ocl_mem_inv_rotation_map_->initMem error!")) != 0) return r;
  // The inputs are normalised images because the rotation kernel samples them with linear
  // filtering, which OpenCL defines only for reads that return floats. The kernel scales the
  // result back by 255.
  if ((r = sharedImage(inputImg_[0], W, CL_UNORM_INT8, "p_shared_ocl_mem_input_img0_->initMem error!")) != 0) {
    return r;
  }
  if ((r = sharedImage(inputImg_[1], W, CL_UNORM_INT8, "p_shared_ocl_mem_input_img1_->initMem error!")) != 0) {
    return r;
  }
  // Unsigned integer format, as the kernels write and read these with write_imageui and
  // read_imageui; another channel type would not match those calls.
  if ((r = sharedImage(extendImg_[0], E, CL_UNSIGNED_INT8, "p_shared_ocl_mem_extend_img0_->initMem error!")) != 0) {
    return r;
  }
  if ((r = sharedImage(extendImg_[1], E, CL_UNSIGNED_INT8, "p_shared_ocl_mem_extend_img1_->initMem error!")) != 0) {
    return r;
  }
  if ((r = sharedImage(laplacianMap_, E, CL_FLOAT, "p_shared_ocl_mem_laplacian_map_->initMem error!")) != 0) {
    return r;
  }
  blendWeight_ = std::make_shared<oclMem>();
  // CL_MEM_COPY_HOST_PTR copies the weights when the buffer is created, so the constant array is
  // only read despite the cast.
  r = blendWeight_->initBuffer(oclMem::kDeviceBuffer, sizeof(kBlendWeights), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                               const_cast<float*>(kBlendWeights), session_);
  if (r != 0) return logged("p_shared_ocl_mem_blend_weight_->initMem error!", r);
  return 0;
}

// One kernel run fills both the forward and the inverse map. It needs the images from InitOclEnv,
// and it waits, so a failure of the run can still fail Init.
int32_t ImageFusionCl::InitRotationMap() {
  int32_t r = oclExec::AddTaskKernels(session_, kInitRotateMap,
                                      {arg(rotationMap_->image), arg(invRotationMap_->image)});
  if (r != 0) return logged("AddTaskKernels error!", r);
  const size_t global[2] = {static_cast<size_t>(width_), static_cast<size_t>(height_)};
  r = oclExec::ExecWithWait(session_, kInitRotateMap, global, nullptr);
  if (r != 0) return logged("ExecWithWait error!", r);
  return 0;
}

void ImageFusionCl::InitPoissonDenominator() {
  ScreenedPoissonSolver solver;
  solver.PrepareEigenvalueMap(cv::Size(extendedWidth_, height_), denominators_);
}

Status ImageFusionCl::Init(int32_t width, int32_t height) {
  // Cleared first, so that a failed repeat of Init leaves GetRatioMap refusing work instead of
  // using half-built state.
  ready_ = false;
  width_ = width;
  height_ = height;
  // The fraction is dropped: width 205 gives margin 20 and a widened width of 245.
  margin_ = static_cast<int32_t>(static_cast<double>(width) * 0.1);
  extendedWidth_ = width + 2 * margin_;
  // Six rows around the middle. For very low images the limits leave the image but the weights
  // still fit: height 2 gives -2 to 3, and rows 0 and 1 take entries 3 and 4.
  bandTop_ = height / 2 - 3;
  bandBottom_ = height / 2 + 2;
  // The map kernel also divides by width - 1 and height - 1, so a size of 1 has no valid grid.
  if (width < 2 || height < 2) {
    // No image of that size can be made; the first step would say so less
    // plainly.
    return stepFailed("InitOclEnv error!", CL_INVALID_IMAGE_SIZE);
  }
  int32_t r = InitOclEnv();
  if (r != 0) return stepFailed("InitOclEnv error!", r);
  r = InitRotationMap();
  if (r != 0) return stepFailed("InitRotationMap error!", r);
  InitPoissonDenominator();
  spatial_.assign(channels_, cv::Mat());
  for (cv::Mat& p : spatial_) p.create(height, extendedWidth_, CV_32F);
  // The host needs its own inverse map, because the finished ratio maps are turned back there and
  // not on the device.
  InitRotationMaps(0, -kQuarterTurn, 0, cv::Size(width, height), backMapX_, backMapY_);
  ready_ = true;
  return Status(kOk);
}

int32_t ImageFusionCl::UploadSrcImages(const cv::Mat& first, const cv::Mat& second) {
  int32_t r = inputImg_[0]->uploadImg(first);
  if (r != 0) return logged("uploadImg error!", r);
  r = inputImg_[1]->uploadImg(second);
  if (r != 0) return logged("uploadImg error!", r);
  return 0;
}

int32_t ImageFusionCl::RotateAndExtendImages() {
  const int32_t extend = margin_;
  int32_t r = oclExec::AddTaskKernels(session_, kRotationExtend,
                                      {arg(inputImg_[0]->image), arg(inputImg_[1]->image), arg(rotationMap_->image),
                                       arg(extend), arg(extendImg_[0]->image), arg(extendImg_[1]->image)});
  if (r != 0) return logged("AddTaskKernels error", r);
  // The range is the unwidened size; work items near an edge write twice. With width 200 and
  // margin 20, column 5 goes to 25 and 225, and column 190 to 210 and 10.
  const size_t global[2] = {static_cast<size_t>(width_), static_cast<size_t>(height_)};
  r = oclExec::ExecWithoutWait(session_, kRotationExtend, global, nullptr);
  if (r != 0) return logged("ExecWithWait error", r);
  return 0;
}

// Reads the widened images that RotateAndExtendImages writes, so it must be queued after it. It
// does not wait either; GetRatioMap does that once for both.
int32_t ImageFusionCl::CalcLaplacian() {
  const int32_t top = bandTop_, bottom = bandBottom_;
  int32_t r = oclExec::AddTaskKernels(session_, kBlendLaplacian,
                                      {arg(extendImg_[0]->image), arg(extendImg_[1]->image), arg(top), arg(bottom),
                                       arg(blendWeight_->buffer), arg(laplacianMap_->image)});
  if (r != 0) return logged("AddTaskKernels error", r);
  const size_t global[2] = {static_cast<size_t>(extendedWidth_), static_cast<size_t>(height_)};
  r = oclExec::ExecWithoutWait(session_, kBlendLaplacian, global, nullptr);
  if (r != 0) return logged("ExecWithWait error", r);
  return 0;
}

void ImageFusionCl::DivideSpectrum(const cv::Mat& dct, const cv::Mat& denominators, cv::Mat& quotient) {
  // Keeps the existing storage when size and type already match, which lets SolvePoisson pass the
  // same plane as input and output.
  quotient.create(dct.size(), CV_32F);
  for (int y = 0; y < dct.rows; ++y) {
    const float* d = dct.ptr<float>(y);
    const float* n = denominators.ptr<float>(y);
    float* q = quotient.ptr<float>(y);
    for (int x = 0; x < dct.cols; ++x) q[x] = d[x] / n[x];
  }
}

void ImageFusionCl::SolvePoisson(cv::Mat& fused) {
  cv::split(divergence_, spatial_);
  // The transforms and the division work in place: one float plane a
  // channel.
  for (int k = 0; k < channels_; ++k) {
    // The cosine transform turns the Poisson equation into one division per coefficient. It fits
    // because the kernel repeats the edge pixel, making the gradient across the image border zero.
    cv::dct(spatial_[k], spatial_[k], 0);
    DivideSpectrum(spatial_[k], denominators_, spatial_[k]);
    cv::idct(spatial_[k], spatial_[k], 0);
  }
  cv::Mat merged;
  cv::merge(spatial_, merged);
  // Rounds and saturates: a solved value of 260 is stored as 255 and -3 as 0.
  merged.convertTo(fused, CV_8UC3, 1, 0);
}

int32_t ImageFusionCl::DownloadRotationMap(bool inverse, cv::Mat& map) const {
  const auto& mem = inverse ? invRotationMap_ : rotationMap_;
  // No map exists before Init has reached that allocation.
  if (!mem) return CL_INVALID_MEM_OBJECT;
  cv::Mat stored;
  const int32_t r = mem->downloadImg(stored);
  if (r != 0) return r;
  if (stored.channels() == 2) {
    map = stored;
  } else {
    // Keeps channels 0 and 1, the source column and row; the kernel writes zeros to the other two.
    const int from_to[] = {0, 0, 1, 1};
    map.create(stored.size(), CV_32FC2);
    cv::mixChannels(&stored, 1, &map, 1, from_to, 2);
  }
  return 0;
}

Status ImageFusionCl::GetRatioMap(cv::InputArray first, cv::InputArray second, cv::OutputArray out1,
                                  cv::OutputArray out2) {
  if (!ready_) {
    LLOG(ERROR) << "image fusion: GetRatioMap before a successful Init";
    return Status(kUninited, "not inited");
  }
  const cv::Mat a = first.getMat(), b = second.getMat();
  if (a.empty() || b.empty()) {
    LLOG(ERROR) << "input image empty";
    return Status(kInvalidParam, "input image empty");
  }
  if (a.size() != cv::Size(width_, height_) || b.size() != cv::Size(width_, height_)) {
    LLOG(ERROR) << "input image size invalid";
    return Status(kInvalidParam, "input image size invalid");
  }
  int32_t r = UploadSrcImages(a, b);
  if (r != 0) return stepFailed("UploadSrcImages error!", r);
  r = RotateAndExtendImages();
  if (r != 0) return stepFailed("RotateAndExtendImages error!", r);
  r = CalcLaplacian();
  if (r != 0) return stepFailed("CalcLaplacian error!", r);
  // Both kernels were queued without waiting, so the results may be read only after this.
  r = oclSession::finish(session_);
  if (r != 0) return stepFailed("CalcLaplacian error!", r);

  r = DownloadImage(*laplacianMap_, divergence_);
  if (r != 0) return stepFailed("DownloadLaplacian error!", r);
  SolvePoisson(fused_);
  CropExtendedImageInPlace(fused_);
  for (int k = 0; k < 2; ++k) {
    r = DownloadImage(*extendImg_[k], extendedHost_[k]);
    if (r != 0) return stepFailed("DownloadExtendImages error!", r);
  }
  // Selects the unwidened columns without copying, for example 20 to 219 at width 200, to line up
  // with the cropped fused image.
  const cv::Rect core(margin_, 0, width_, height_);
  cv::Mat map1, map2;
  CalcRatioMaps(extendedHost_[0](core), extendedHost_[1](core), fused_, map1, map2);
  // Smooths while the maps are still turned, where the seam is horizontal, so the 11-row side of
  // the window runs across it.
  cv::blur(map1, map1, cv::Size(3, 11), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  cv::blur(map2, map2, cv::Size(3, 11), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  FadeRatioMapPoles(map1, map2);
  RotateImageInPlace(map1, backMapX_, backMapY_);
  RotateImageInPlace(map2, backMapX_, backMapY_);
  BalanceRatioMapBorders(map1);
  BalanceRatioMapBorders(map2);
  // The outputs are assigned last, after every step that can return an error.
  out1.assign(map1);
  out2.assign(map2);
  return Status(kOk);
}

}  // namespace rir
