/*
 * Generates an OpenCL kernel for one window size, makes the images, weight buffer and samplers it
 * reads, and runs it for one reference at a time. After init, a full window of frames is uploaded;
 * each reference then takes uploadScaleFlowTextures, weightAverage, waitCompleted and
 * downloadDenoiseTexture, in that order. noiseTextures_ stays oldest first, and the reference
 * index counts in that order. What the device refused is remembered for the whole process, so
 * later instances start with the settings that worked.
 */
#include "sequenceDenoiseClImpl.h"

#include <atomic>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "llog/llog.h"
#include "rir/ocl_shared_memory.h"

namespace rir {

namespace {

// Hands the code back unchanged, so a caller can log and return in one statement.
int32_t failure(const char* message, int32_t code) {
  LLOG(ERROR) << message << " error:" << code;
  return code;
}

// The window without its reference. The default stands for 9 frames; the back end refuses other
// counts before it gets here.
int32_t neighboursFor(uint32_t refCount) {
  switch (refCount) {
    case 5:
      return 4;
    case 7:
      return 6;
    case 8:
      return 7;
    default:
      return 8;
  }
}

// What the process device refused once is not asked for again (each
// refusal leaves an E line of the memory layer): images over shared virtual
// memory, two-channel float images.
std::atomic<bool> gTrySvmImages{true};
// Changes only from 2 to 4, and atomically, as instances may be set up on different threads.
std::atomic<uint32_t> gFlowChannels{2};

}  // namespace

// The parameter order is a contract with initKernel, which sets the arguments by position: flows,
// neighbours, reference, two samplers, output, weights. For 5 frames that makes 4 + 4 + 1 + 2 + 1
// + 1 = 13 arguments.
std::string sequenceDenoiseClImpl::kernelSource(uint32_t refCount) {
  const int n = neighboursFor(refCount);
  std::ostringstream k;
  k << "__kernel void step1(";
  for (int i = 0; i < n; ++i) k << "__read_only image2d_t scaleFlowImg" << i << ", ";
  for (int i = 0; i < n; ++i) k << "__read_only image2d_t srcImg" << i << ", ";
  k << "__read_only image2d_t refImg, sampler_t sampler, sampler_t sampler2, __write_only image2d_t dstImg,\n"
       "                    __global const float* weightDic) {\n"
       "  const int x = get_global_id(0), y = get_global_id(1);\n"
       "  const float width = (float)get_image_width(refImg), height = (float)get_image_height(refImg);\n"
       "  const int ref = (int)read_imageui(refImg, sampler2, (int2)(x, y)).x;\n"
       // Pixel centres: the flow at the centre of the output pixel (the
       // bilinear upscale of the flow image), the neighbour's texel nearest
       // to the displaced position.
       "  const float2 at = (float2)(((float)x + 0.5f) / width, ((float)y + 0.5f) / height);\n"
       "  const float2 centre = (float2)((float)x + 0.5f, (float)y + 0.5f);\n"
       "  float sum = (float)ref;\n"
       "  float wsum = 1.0f;\n";
  // Flow i belongs to neighbour i. At x = 10 a flow of 1.3 gives 10.5 + 1.3 = 11.8, which reads
  // texel 11. Both lumas lie in 0..255, so the table index stays in 1..511: ref 100 and s 110 read
  // entry 246, the weight for a difference of -10.
  for (int i = 0; i < n; ++i) {
    k << "  {\n"
         "    const float2 f = read_imagef(scaleFlowImg" << i << ", sampler, at).xy;\n"
         "    const int s = (int)read_imageui(srcImg" << i << ", sampler2, centre + f).x;\n"
         "    const float w = weightDic[ref - s + 256];\n"
         "    sum += w * (float)s;\n"
         "    wsum += w;\n"
         "  }\n";
  }
  k << "  write_imageui(dstImg, (int2)(x, y), (uint4)((uint)(sum / wsum), 0, 0, 0));\n"
       "}\n";
  return k.str();
}

// The images, buffer and samplers belong to the session's context, so they are released before the
// session.
sequenceDenoiseClImpl::~sequenceDenoiseClImpl() {
  releaseResources();
  if (session_) session_->release();
}

int32_t sequenceDenoiseClImpl::init(int32_t width, int32_t height, int32_t flowWidth, int32_t flowHeight,
                                    const float* weights, uint32_t refCount) {
  width_ = width;
  height_ = height;
  flowWidth_ = flowWidth;
  flowHeight_ = flowHeight;
  refCount_ = refCount;
  session_ = std::make_shared<oclSession>();
  // The kernel text fixes the number of neighbours, so another window size needs another init.
  const std::unordered_map<std::string, std::string> sources = {{kKernelName, kernelSource(refCount)}};
  int32_t r = 0;
  try {
    r = session_->create(sources);
  } catch (const CLException& e) {
    // An exception becomes -1 here, so callers only have to check the returned code. The session
    // is dropped below, and waitCompleted and initKernel test for that.
    LLOG(ERROR) << e.what();
    r = -1;
  }
  if (r != 0) {
    LLOG(ERROR) << "oclSess create kernel error!";
    session_.reset();
    return r;
  }
  const oclDevice& device = *session_->device;
  if (device.svmCapabilities & CL_DEVICE_SVM_FINE_GRAIN_BUFFER) {
    LLOG(INFO) << "CL_DEVICE_SVM_FINE_GRAIN_BUFFER is enabled![deviceCap:" << device.svmCapabilities
               << " CL_DEVICE_SVM_FINE_GRAIN_BUFFER:" << CL_DEVICE_SVM_FINE_GRAIN_BUFFER << "]";
    svmFineGrain_ = true;
  }
  if (device.extensions && std::strstr(device.extensions, "cl_arm_import_memory_host")) {
    LLOG(INFO) << "cl_arm_import_memory_host enable";
    importHostMemory_ = true;
  }
  // Rows padded to the device's pitch alignment (0: no padding).
  flowPitch_ = static_cast<int32_t>(ocl_shared::PaddedWidth(static_cast<uint32_t>(flowWidth_), device.pitchAlignment));
  imagePitch_ = static_cast<int32_t>(ocl_shared::PaddedWidth(static_cast<uint32_t>(width_), device.pitchAlignment));
  return allocResources(refCount, weights);
}

// Makes n - 1 flow images, n frame images, one output image, the weight buffer and both samplers.
// It runs once per instance: a second call is refused with -1. Each failure after that check
// releases whatever was made so far and returns the failing code.
int32_t sequenceDenoiseClImpl::allocResources(uint32_t n, const float* weights) {
  if (!noiseTextures_.empty() || !flowTextures_.empty()) {
    LLOG(ERROR) << "allocResources called again!";
    return -1;
  }
  trySvm_ = gTrySvmImages.load();
  flowChannels_ = gFlowChannels.load();
  const cl_mem_flags inputFlags = CL_MEM_READ_ONLY | (svmFineGrain_ ? CL_MEM_SVM_FINE_GRAIN_BUFFER : 0);
  LLOG(INFO) << "svmFlags:" << inputFlags;
  const auto make = [&](uint32_t w, uint32_t h, uint32_t channels, int32_t flags, int32_t type,
                        std::shared_ptr<oclMem>& mem) {
    mem = std::make_shared<oclMem>();
    const int32_t r = mem->initSvmOrDeviceImg(w, h, channels, flags, type, session_, trySvm_);
    // A refused image is dropped at once, so mem is either null or ready to use.
    if (r != 0) mem.reset();
    return r;
  };
  const auto fw = static_cast<uint32_t>(flowWidth_), fh = static_cast<uint32_t>(flowHeight_);
  const auto w = static_cast<uint32_t>(width_), h = static_cast<uint32_t>(height_);
  int32_t r = 0;
  for (uint32_t i = 0; r == 0 && i + 1 < n; ++i) {
    std::shared_ptr<oclMem> mem;
    r = make(fw, fh, flowChannels_, CL_MEM_READ_ONLY, CL_FLOAT, mem);
    // Only the first flow image may switch to four channels. All flow images then share one
    // layout, which uploadScaleFlowTextures relies on when it picks the upload form from
    // flowChannels_.
    if (r != 0 && i == 0 && flowChannels_ == 2) {
      // Some devices (PoCL) have no two-channel float images: the flows
      // then travel as RGBA with two unused channels.
      LLOG(INFO) << "two-channel float images refused (" << r << "); flows as four channels";
      flowChannels_ = 4;
      r = make(fw, fh, flowChannels_, CL_MEM_READ_ONLY, CL_FLOAT, mem);
    }
    if (r == 0) flowTextures_.push_back(mem);
  }
  for (uint32_t i = 0; r == 0 && i < n; ++i) {
    std::shared_ptr<oclMem> mem;
    if ((r = make(w, h, 1, CL_MEM_READ_ONLY, CL_UNSIGNED_INT8, mem)) == 0) noiseTextures_.push_back(mem);
  }
  if (r == 0) r = make(w, h, 1, CL_MEM_WRITE_ONLY, CL_UNSIGNED_INT8, denoiseTexture_);
  // The findings are shared only once every image exists, so a failure for some other reason does
  // not change how later instances start.
  if (r == 0) {
    if (!trySvm_) gTrySvmImages = false;
    if (flowChannels_ == 4) gFlowChannels = 4;
  }
  if (r != 0) {
    releaseResources();
    return failure("clCreateImage error!", r);
  }
  cl_int err = CL_SUCCESS;
  // The 512 weights are copied when the buffer is made, so a later change of the caller's table
  // does not reach the device. The cast only satisfies the API's parameter type; the table is not
  // written.
  weightBuffer_ = clCreateBuffer(session_->context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR | CL_MEM_HOST_NO_ACCESS,
                                 512 * sizeof(float), const_cast<float*>(weights), &err);
  if (err != CL_SUCCESS) {
    weightBuffer_ = nullptr;
    releaseResources();
    return failure("clCreateBuffer error!", err);
  }
  // Normalised coordinates stretch the small flow image over the full frame, with linear filtering
  // between its texels. For a frame 1920 wide and flows 480 wide, x = 100 samples at 100.5 / 1920
  // * 480 = 25.125.
  const cl_sampler_properties flowProps[] = {CL_SAMPLER_NORMALIZED_COORDS, CL_TRUE, CL_SAMPLER_ADDRESSING_MODE,
                                             CL_ADDRESS_REPEAT, CL_SAMPLER_FILTER_MODE, CL_FILTER_LINEAR, 0};
  flowSampler_ = clCreateSamplerWithProperties(session_->context, flowProps, &err);
  if (err == CL_SUCCESS) {
    // Pixel coordinates with nearest filtering return whole luma values. Clamp addressing reads
    // the border colour outside the image, so a neighbour displaced out of the frame counts as
    // luma 0: it adds nothing to sum, but its weight still enters wsum.
    const cl_sampler_properties pixelProps[] = {CL_SAMPLER_NORMALIZED_COORDS, CL_FALSE, CL_SAMPLER_ADDRESSING_MODE,
                                                CL_ADDRESS_CLAMP, CL_SAMPLER_FILTER_MODE, CL_FILTER_NEAREST, 0};
    pixelSampler_ = clCreateSamplerWithProperties(session_->context, pixelProps, &err);
  }
  // One check covers both samplers, since the second is attempted only when the first succeeded.
  if (err != CL_SUCCESS) {
    releaseResources();
    return failure("clCreateSamplerWithProperties error!", err);
  }
  return 0;
}

// Works on a partly built set and may be called repeatedly: each raw handle is tested and then
// cleared, so the destructor does not release it again after a failed allocation.
void sequenceDenoiseClImpl::releaseResources() {
  flowTextures_.clear();
  noiseTextures_.clear();
  denoiseTexture_.reset();
  if (weightBuffer_) clReleaseMemObject(weightBuffer_);
  weightBuffer_ = nullptr;
  if (flowSampler_) clReleaseSampler(flowSampler_);
  flowSampler_ = nullptr;
  if (pixelSampler_) clReleaseSampler(pixelSampler_);
  pixelSampler_ = nullptr;
}

int32_t sequenceDenoiseClImpl::uploadNoiseTexture(const cv::Mat& frame) {
  if (noiseTextures_.empty()) return failure("clEnqueueSVMMap error!", CL_INVALID_MEM_OBJECT);
  std::shared_ptr<oclMem> slot;
  // With 5 images, the first five uploads fill slots 0 to 4. The sixth overwrites the image of
  // frame 0 and moves it to the back, leaving frames 1 to 5 in order. The slots move on even if
  // the upload then fails.
  if (nextNoiseSlot_ < static_cast<int32_t>(noiseTextures_.size())) {
    slot = noiseTextures_[static_cast<size_t>(nextNoiseSlot_++)];
  } else {
    // The oldest frame's image takes the newest: the vector stays oldest first.
    slot = noiseTextures_.front();
    noiseTextures_.erase(noiseTextures_.begin());
    noiseTextures_.push_back(slot);
  }
  // The luma is the first height_ rows of the I420 frame. Rows with gaps between them are copied
  // into one continuous block first.
  const cv::Mat luma = frame.rowRange(0, height_).colRange(0, width_);
  return slot->uploadImg(luma.isContinuous() ? luma : luma.clone());
}

// flows has one entry per slot, while the flow images leave no gap for the reference: with 5
// frames and refIndex 2, flows 0, 1, 3 and 4 go to images 0, 1, 2 and 3. initKernel skips the same
// slot, which keeps each flow with its frame.
int32_t sequenceDenoiseClImpl::uploadScaleFlowTextures(int32_t refIndex, const std::vector<cv::Mat>& flows) {
  size_t next = 0;
  for (size_t i = 0; i < flows.size() && i < noiseTextures_.size(); ++i) {
    if (static_cast<int32_t>(i) == refIndex) continue;
    if (next >= flowTextures_.size()) return failure("clEnqueueSVMMap error!", CL_INVALID_MEM_OBJECT);
    const cv::Mat& f = flows[i];
    int32_t r;
    if (flowChannels_ == 4) {
      // The two zero channels only fill up the RGBA texel; the kernel reads just x and y.
      const cv::Mat planes[] = {f, cv::Mat::zeros(f.size(), CV_32FC2)};
      cv::merge(planes, 2, wideFlow_);
      r = flowTextures_[next++]->uploadImg(wideFlow_);
    } else {
      r = flowTextures_[next++]->uploadImg(f.isContinuous() ? f : f.clone());
    }
    if (r != 0) return r;
  }
  return 0;
}

// The arguments are set anew for each reference, because both the reference slot and the order of
// the frame images change between calls.
int32_t sequenceDenoiseClImpl::initKernel(int32_t refIndex) {
  cl_kernel kernel = session_ ? session_->GetKernel(kKernelName) : nullptr;
  if (!kernel || !denoiseTexture_) return failure("clSetKernelArg", CL_INVALID_KERNEL);
  cl_uint arg = 0;
  cl_int err = CL_SUCCESS;
  const auto set = [&](size_t size, const void* value) {
    // After the first error the remaining arguments are skipped, so err keeps the code of the one
    // that failed.
    if (err == CL_SUCCESS) err = clSetKernelArg(kernel, arg++, size, value);
  };
  for (size_t i = 0; i + 1 < noiseTextures_.size() && i < flowTextures_.size(); ++i)
    set(sizeof(cl_mem), &flowTextures_[i]->image);
  for (size_t i = 0; i < noiseTextures_.size(); ++i)
    if (static_cast<int32_t>(i) != refIndex) set(sizeof(cl_mem), &noiseTextures_[i]->image);
  set(sizeof(cl_mem), &noiseTextures_[static_cast<size_t>(refIndex)]->image);
  set(sizeof(cl_sampler), &flowSampler_);
  set(sizeof(cl_sampler), &pixelSampler_);
  set(sizeof(cl_mem), &denoiseTexture_->image);
  set(sizeof(cl_mem), &weightBuffer_);
  return err == CL_SUCCESS ? 0 : failure("clSetKernelArg", err);
}

// Queues one work item per luma pixel and returns without waiting for the result. The frame and
// flow images must not be overwritten before waitCompleted returns.
int32_t sequenceDenoiseClImpl::weightAverage(int32_t refIndex) {
  if (refIndex < 0 || static_cast<size_t>(refIndex) >= noiseTextures_.size())
    return failure("clSetKernelArg", CL_INVALID_ARG_INDEX);
  int32_t r = initKernel(refIndex);
  if (r != 0) return r;
  const size_t global[2] = {static_cast<size_t>(width_), static_cast<size_t>(height_)};
  cl_int err = clEnqueueNDRangeKernel(session_->queue, session_->GetKernel(kKernelName), 2, nullptr, global, nullptr,
                                      0, nullptr, nullptr);
  if (err != CL_SUCCESS) return failure("clEnqueueNDRangeKernel error!", err);
  // The flush submits the kernel to the device now, so that it can run while the caller computes
  // the next flows.
  err = clFlush(session_->queue);
  return err == CL_SUCCESS ? 0 : failure("clFlush error!", err);
}

// Blocks until everything queued so far has finished, and so marks the point from which the images
// may be refilled.
int32_t sequenceDenoiseClImpl::waitCompleted() {
  if (!session_) return failure("clFinish error!", CL_INVALID_COMMAND_QUEUE);
  const cl_int err = clFinish(session_->queue);
  return err == CL_SUCCESS ? 0 : failure("clFinish error!", err);
}

// Called after waitCompleted, when the kernel has finished writing the output image.
int32_t sequenceDenoiseClImpl::downloadDenoiseTexture(cv::Mat& out) {
  if (!denoiseTexture_) return failure("clEnqueueSVMMap error!", CL_INVALID_MEM_OBJECT);
  return denoiseTexture_->downloadImg(out);
}

}  // namespace rir
