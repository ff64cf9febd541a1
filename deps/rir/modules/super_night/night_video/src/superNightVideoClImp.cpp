/*
 * Runs the brightness kernel on an OpenCL device, one colour plane at a time. init builds the
 * session, the images and the sampler; after that a frame needs upload, one exec for each of the
 * three planes, waitCompleted and download, in that order. The kernels share one gain image and
 * run on an out-of-order queue, so the results may be read only after the wait. Failed OpenCL
 * steps are logged and returned as nonzero codes.
 */
#include "superNightVideoClImp.h"

#include <string>
#include <unordered_map>

#include "llog/llog.h"

namespace rir {

namespace {

// Serves both as the key of the source and as the name GetKernel looks up, so it has to agree with
// the function name in kKernelSource.
constexpr const char kKernelName[] = "brightnessAdjustmentTaskKernel";

// One plane: out = sat(k in + bb (k - 1)), truncated toward zero.
constexpr const char kKernelSource[] = R"CLC(
__kernel void brightnessAdjustmentTaskKernel(__read_only image2d_t inImg, __read_only image2d_t gainMap,
                                             float bb, sampler_t sampler, __write_only image2d_t outImg) {
  const int2 p = (int2)(get_global_id(0), get_global_id(1));
  const uint in = read_imageui(inImg, p).x;
  const float k = read_imagef(gainMap, sampler, p).x;
  const float b = bb * (k - 1.0f);
  write_imageui(outImg, p, (uint4)(convert_uchar_sat(k * (float)in + b), 0, 0, 0));
}
)CLC";

int32_t failure(const char* message, int32_t code) {
  LLOG(ERROR) << message << " error:" << code;
  return code;
}

}  // namespace

superNightVideoClImp::~superNightVideoClImp() {
  // Images and sampler go before the session, whose context they were made in.
  releaseImages();
  if (pixelSampler_) clReleaseSampler(pixelSampler_);
  pixelSampler_ = nullptr;
  if (session_) session_->release();
}

int32_t superNightVideoClImp::init(int32_t width, int32_t height, int32_t reserved0, int32_t reserved1) {
  width_ = width;
  height_ = height;
  reserved0_ = reserved0;
  reserved1_ = reserved1;
  session_ = std::make_shared<oclSession>();
  const std::unordered_map<std::string, std::string> sources = {{kKernelName, kKernelSource}};
  // Out-of-order execution lets the three plane kernels overlap; they do not depend on each other,
  // as each writes its own output image and only reads the shared gain.
  const cl_queue_properties properties[] = {CL_QUEUE_PROPERTIES, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, 0};
  int32_t r = 0;
  try {
    r = session_->create(sources, properties);
  } catch (const CLException& e) {
    LLOG(ERROR) << e.what();
    r = -1;
  }
  if (r != 0) {
    session_.reset();
    return r;
  }
  session_->logDeviceInfo();
  if ((r = createImages()) != 0) return r;
  // Pixel coordinates with nearest filtering: the kernel reads exactly the gain of its own pixel,
  // unblended.
  const cl_sampler_properties samplerProperties[] = {CL_SAMPLER_NORMALIZED_COORDS,
                                                     CL_FALSE,
                                                     CL_SAMPLER_ADDRESSING_MODE,
                                                     CL_ADDRESS_CLAMP_TO_EDGE,
                                                     CL_SAMPLER_FILTER_MODE,
                                                     CL_FILTER_NEAREST,
                                                     0};
  cl_int err = CL_SUCCESS;
  pixelSampler_ = clCreateSamplerWithProperties(session_->context, samplerProperties, &err);
  if (err != CL_SUCCESS) {
    pixelSampler_ = nullptr;
    releaseImages();
    return failure("clCreateSamplerWithProperties error!", err);
  }
  return 0;
}

int32_t superNightVideoClImp::createImages() {
  releaseImages();
  const auto w = static_cast<uint32_t>(width_), h = static_cast<uint32_t>(height_);
  const auto make = [&](std::shared_ptr<oclMem>& mem, int32_t flags, int32_t type) {
    mem = std::make_shared<oclMem>();
    const int32_t r = mem->initSvmOrDeviceImg(w, h, 1, flags, type, session_, trySvm_);
    if (r != 0) mem.reset();
    return r;
  };
  for (int i = 0; i < 3; ++i) {
    int32_t r = make(inputPlanes_[i], CL_MEM_READ_ONLY, CL_UNSIGNED_INT8);
    if (r == 0) r = make(outputPlanes_[i], CL_MEM_READ_WRITE, CL_UNSIGNED_INT8);
    // One gain image serves all three planes, so it is made in the first round only.
    if (r == 0 && i == 0) r = make(gainImage_, CL_MEM_READ_ONLY, CL_FLOAT);
    if (r != 0) {
      releaseImages();
      return failure("createSvmImg error!", r);
    }
  }
  return 0;
}

void superNightVideoClImp::releaseImages() {
  for (auto& p : inputPlanes_) p.reset();
  for (auto& p : outputPlanes_) p.reset();
  gainImage_.reset();
}

int32_t superNightVideoClImp::uploadBrightnessAdjustmentTaskTextures(const cv::Mat& bgr, const cv::Mat& gain) {
  if (!imagesReady()) return failure("clEnqueueWriteImage err!", CL_INVALID_MEM_OBJECT);
  cv::split(bgr, hostPlanes_);
  for (int i = 0; i < 3; ++i) {
    const int32_t r = inputPlanes_[i]->uploadImg(hostPlanes_[i]);
    if (r != 0) return r;
  }
  if (gain.isContinuous()) return gainImage_->uploadImg(gain);
  // clone packs the rows without gaps; the temporary lives until uploadImg returns.
  return gainImage_->uploadImg(gain.clone());
}

int32_t superNightVideoClImp::initBrightnessAdjustmentTaskKernel(int32_t plane, float strength) {
  cl_kernel kernel = session_->GetKernel(kKernelName);
  // The gain map was built with a pedestal of (1 - strength) 255; dividing by strength expresses
  // it in pixel values, 51 / 0.8 = 63.75. The strength must not be 0.
  const float bb = (1.0f - strength) * 255.0f / strength;
  // Argument numbers follow the kernel's parameter list. OpenCL takes the values at enqueue time,
  // so the same kernel object can be set up again for the next plane while this one is pending.
  cl_int err = clSetKernelArg(kernel, 0, sizeof(cl_mem), &inputPlanes_[plane]->image);
  if (err == CL_SUCCESS) err = clSetKernelArg(kernel, 1, sizeof(cl_mem), &gainImage_->image);
  if (err == CL_SUCCESS) err = clSetKernelArg(kernel, 2, sizeof(float), &bb);
  if (err == CL_SUCCESS) err = clSetKernelArg(kernel, 3, sizeof(cl_sampler), &pixelSampler_);
  if (err == CL_SUCCESS) err = clSetKernelArg(kernel, 4, sizeof(cl_mem), &outputPlanes_[plane]->image);
  return err == CL_SUCCESS ? 0 : failure("clSetKernelArg", err);
}

int32_t superNightVideoClImp::execBrightnessAdjustmentTask(int32_t plane, float strength) {
  if (!imagesReady() || plane < 0 || plane > 2) return failure("clSetKernelArg", CL_INVALID_MEM_OBJECT);
  int32_t r = initBrightnessAdjustmentTaskKernel(plane, strength);
  if (r != 0) return r;
  const size_t global[2] = {static_cast<size_t>(width_), static_cast<size_t>(height_)};
  const cl_int err = clEnqueueNDRangeKernel(session_->queue, session_->GetKernel(kKernelName), 2, nullptr, global,
                                            nullptr, 0, nullptr, nullptr);
  if (err != CL_SUCCESS) return failure("clEnqueueNDRangeKernel error!", err);
  // Submits the kernel now, so that the device can work while the caller computes the next gain
  // map; otherwise it might wait in the queue until clFinish.
  clFlush(session_->queue);
  return 0;
}

int32_t superNightVideoClImp::waitCompleted() {
  const cl_int err = clFinish(session_->queue);
  return err == CL_SUCCESS ? 0 : failure("clFinish error!", err);
}

int32_t superNightVideoClImp::downloadBrightnessAdjustmentTaskTextures(cv::Mat& bgr) {
  if (!imagesReady()) return failure("dumpSingleDeviceImg err!", CL_INVALID_MEM_OBJECT);
  return downloadDeviceImg(outputPlanes_, bgr);
}

int32_t superNightVideoClImp::downloadDeviceImg(const std::shared_ptr<oclMem> planes[3], cv::Mat& bgr) {
  int32_t combined = 0;
  // The codes are or-ed: nonzero means that at least one plane failed, but the logged value need
  // not be any single plane's code. bgr is written only when all three arrived.
  for (int i = 0; i < 3; ++i) combined |= planes[i]->downloadImg(hostPlanes_[i]);
  if (combined != 0) return failure("dumpSingleDeviceImg err!", combined);
  cv::merge(hostPlanes_, 3, bgr);
  return 0;
}

}  // namespace rir
