// The OpenCL back end on OpenGL textures shared with OpenCL.
#include <vector>

#include "llog/llog.h"
#include "rir/ocl_exec.h"
#include "singleImageHdrCl.h"

namespace rir {

namespace {

// Also the test value in stepFailure and in init: a step that returns it is reported with the text
// below instead of its own name.
constexpr int32_t kGlToClFailed = -1;
constexpr const char kGlToClText[] = "gl texture to cl err";
constexpr const char kNotReady[] = "not initialised";

int32_t logged(const char* what, int32_t code) {
  LLOG(VERBOSE) << what << " error:" << code;
  return code;
}

// The OpenGL sharing calls (acquire or release a list of images), where a
// runtime without them answers as an invalid operation.
using GlObjectsCall = cl_int (*)(cl_command_queue, cl_uint, const cl_mem*, cl_uint, const cl_event*, cl_event*);

// An empty list counts as success without reaching the runtime. The calls pass no wait list and
// ask for no event, so their order rests on the queue.
int32_t glObjects(GlObjectsCall call, cl_command_queue queue, const std::vector<cl_mem>& images) {
  if (images.empty()) return 0;
  try {
    return call(queue, static_cast<cl_uint>(images.size()), images.data(), 0, nullptr, nullptr);
  } catch (const CLException& e) {
    LLOG(VERBOSE) << e.what();
    return CL_INVALID_OPERATION;
  }
}

int32_t acquire(cl_command_queue queue, const std::vector<cl_mem>& images) {
  // A lambda without captures converts to the plain function pointer, and the OpenCL call then
  // runs inside the try block of glObjects, where an exception becomes an error code.
  return glObjects([](cl_command_queue q, cl_uint n, const cl_mem* m, cl_uint w, const cl_event* l, cl_event* e) {
    return clEnqueueAcquireGLObjects(q, n, m, w, l, e);
  }, queue, images);
}

int32_t release(cl_command_queue queue, const std::vector<cl_mem>& images) {
  return glObjects([](cl_command_queue q, cl_uint n, const cl_mem* m, cl_uint w, const cl_event* l, cl_event* e) {
    return clEnqueueReleaseGLObjects(q, n, m, w, l, e);
  }, queue, images);
}

Status stepFailure(const char* step, int32_t code) {
  if (code == kGlToClFailed) return Status(kGlToClFailed, kGlToClText);
  return Status(code, std::string(step) + " failed");
}

}  // namespace

// On success the image is found in the record's cl_image, which the callers read afterwards. The
// OpenCL code is only logged; callers see -1 for every failure.
int32_t singleImageHdrCl::makeClImage(const GpuMem& mem, uint64_t flags) {
  const int32_t r = mem.createClMem(oclSess_->context, flags);
  if (r == 0) return 0;
  LLOG(VERBOSE) << "gl texture to cl err:" << r;
  return kGlToClFailed;
}

// A record of another kind is queried through the cl_image it already carries, with no acquire or
// release. width_ and height_ change only when every step has succeeded.
int32_t singleImageHdrCl::getGpuMemImgSize(const GpuMem& src) {
  const bool gl = src.kind == GpuMem::kOpenGLTexture;
  // No image over the texture: nothing to ask (never a null image).
  if (gl && !src.cl_image && makeClImage(src, CL_MEM_READ_ONLY) != 0) return kGlToClFailed;
  int32_t r = 0;
  if (gl && (r = acquire(oclSess_->queue, {src.cl_image})) != 0) return logged("clEnqueueAcquireGLObjects", r);
  size_t w = 0, h = 0;
  r = clGetImageInfo(src.cl_image, CL_IMAGE_WIDTH, sizeof(w), &w, nullptr);
  if (r != 0) {
    logged("clGetImageInfo width", r);
  } else if ((r = clGetImageInfo(src.cl_image, CL_IMAGE_HEIGHT, sizeof(h), &h, nullptr)) != 0) {
    logged("clGetImageInfo height", r);
  }
  // The texture goes back to OpenGL even when a size query failed; the query's error is then the
  // one returned.
  const int32_t back = gl ? release(oclSess_->queue, {src.cl_image}) : 0;
  if (r != 0) return r;
  if (back != 0) return logged("clEnqueueReleaseGLObjects", back);
  width_ = static_cast<int32_t>(w);
  height_ = static_cast<int32_t>(h);
  return 0;
}

// Both images are made before either is acquired, so a failure to make one leaves nothing to hand
// back. A source with texture name 0, as at the end of a video, is skipped and only dst is
// acquired.
int32_t singleImageHdrCl::getClMemFromGl(const GpuMem& src, const GpuMem& dst) {
  std::vector<cl_mem> images;
  const GpuMem* records[2] = {&src, &dst};
  const uint64_t access[2] = {CL_MEM_READ_ONLY, CL_MEM_READ_WRITE};
  for (int k = 0; k < 2; k++) {
    const GpuMem& m = *records[k];
    if (m.kind != GpuMem::kOpenGLTexture || m.texture_name == 0) continue;
    // A texture without its image fails the frame instead of passing a
    // null image on.
    if (makeClImage(m, access[k]) != 0) return kGlToClFailed;
    images.push_back(m.cl_image);
  }
  const int32_t r = acquire(oclSess_->queue, images);
  if (r != 0) return logged("clEnqueueAcquireGLObjects", r);
  return 0;
}

// Both records must be OpenGL textures. Name 0 is skipped as in getClMemFromGl, so the list
// released matches the list acquired.
int32_t singleImageHdrCl::releaseClMemFromGl(const GpuMem& src, const GpuMem& dst) {
  if (src.kind != GpuMem::kOpenGLTexture || dst.kind != GpuMem::kOpenGLTexture) {
    LLOG(INFO) << "GpuMem error!";
    return -1;
  }
  std::vector<cl_mem> images;
  for (const GpuMem* m : {&src, &dst}) {
    if (m->texture_name != 0) images.push_back(m->cl_image);
  }
  const int32_t r = release(oclSess_->queue, images);
  if (r != 0) return logged("clEnqueueReleaseGLObjects", r);
  return 0;
}

// Leaves the grey in two places: on the device in grayImg_, which the colour kernel reads
// directly, and in the host matrix for the CPU analysis.
int32_t singleImageHdrCl::convertBgra2Gray(cl_mem src, cv::Mat& gray) {
  const int32_t skin = enableSkin_ ? 1 : 0;
  const std::vector<oclExec::KernelArg> args = {
      {sizeof(cl_mem), &src},
      {sizeof(int32_t), &skin},
      {sizeof(cl_mem), &grayImg_->image},
      {sizeof(cl_mem), &skinImg_->image},
  };
  int32_t r = oclExec::AddTaskKernels(oclSess_, "convertBGRA2Gray", args);
  if (r != 0) return logged("AddTaskKernels error", r);
  // One work item per work-size pixel; the kernel reads the full-size source and writes the small
  // images.
  const size_t global[2] = {static_cast<size_t>(smallWidth_), static_cast<size_t>(smallHeight_)};
  r = oclExec::ExecWithWait(oclSess_, "convertBGRA2Gray", global, nullptr);
  if (r != 0) return logged("ExecWithWait error", r);
  if ((r = grayImg_->downloadImg(gray)) != 0) return logged("grayImg_->downloadImg", r);
  // skinConf_ is refreshed only with skin protection on; otherwise it keeps its earlier contents.
  if (enableSkin_ && (r = skinImg_->downloadImg(skinConf_)) != 0) return logged("skinImg_->downloadImg", r);
  return 0;
}

// Uploads just the enhanced grey. The grey comes from grayImg_ as the last convertBgra2Gray left
// it, so this must run before another frame is reduced.
int32_t singleImageHdrCl::calcReflectAndEnhanceWithCl(cl_mem src, const cv::Mat& enhanced, cl_mem dst) {
  int32_t r = EImgMem_->uploadImg(enhanced);
  if (r != 0) return logged("EImgMem_->uploadImg", r);
  return runReflectAndEnhance(src, grayImg_->image, EImgMem_->image, dst);
}

// The session comes first because the size query needs its context and queue; the work size and
// the images then follow from the size found. The size is taken from the source record alone.
Status singleImageHdrCl::init(const GpuMem& src, const GpuMem&) {
  ready_ = false;
  Status s = createSession();
  if (!s.ok()) return s;
  const int32_t size = getGpuMemImgSize(src);
  if (size == kGlToClFailed) return Status(kGlToClFailed, kGlToClText);
  if (size != 0) {
    logged("getGpuMemImgSize err!", size);
    return Status(kOpenCL2Error, "getGpuMemImgSize err!");
  }
  const cv::Size work = WorkSize(width_, height_);
  singleImageHdrBase::init(work.width, work.height);
  const int32_t r = initOcl();
  if (r != 0) {
    logged("initOcl err!", r);
    return Status(kOpenCL2Error, "initOcl err!");
  }
  oclSess_->logDeviceInfo();
  glFramePending_ = false;
  ready_ = true;
  return Status(kOk);
}

// Once the textures are acquired, every path runs on to the release below, so a failed step is
// kept in s instead of being returned at once.
Status singleImageHdrCl::hdrImage(const GpuMem& src, const GpuMem& dst) {
  if (!ready_) return Status(kUninited, kNotReady);
  int32_t r = getClMemFromGl(src, dst);
  if (r != 0) return stepFailure("getClMemFromGl", r);
  Status s(kOk);
  r = convertBgra2Gray(src.cl_image, grayLevels_[0]);
  if (r != 0) {
    s = stepFailure("convertBgra2Gray", r);
  } else {
    cv::Mat none;
    // No source is passed, because convertBgra2Gray has just read the grey back into
    // grayLevels_[0].
    calcEnhancedGray(cv::Mat(), none);
    r = calcReflectAndEnhanceWithCl(src.cl_image, enhancedLum_, dst.cl_image);
    if (r != 0) s = stepFailure("calcReflectAndEnhanceWithCl", r);
  }
  r = releaseClMemFromGl(src, dst);
  // A failed release is reported only if no earlier step failed.
  if (s.ok() && r != 0) s = stepFailure("releaseClMemFromGl", r);
  return s;
}

// For textures A, B and then a source with name 0, the calls return kEagain, kOk with A in dst,
// and kEof with B in dst. Unlike the host version, the last frame therefore arrives together with
// kEof.
Status singleImageHdrCl::hdrVideoFrame(const GpuMem& src, const GpuMem& dst) {
  if (!ready_) return Status(kUninited, kNotReady);
  const bool hasSource = src.texture_name != 0;
  int32_t r = getClMemFromGl(src, dst);
  if (r != 0) {
    glFramePending_ = false;
    return stepFailure("getClMemFromGl", r);
  }
  Status s(kOk);
  // The enhancement of the pending frame reads its copy, its grey and its E,
  // which the analysis of the new frame overwrites: it runs first.
  if (glFramePending_) {
    r = calcReflectAndEnhanceWithCl(tmpImgMem_->image, enhancedLum_, dst.cl_image);
    if (r != 0) s = stepFailure("calcReflectAndEnhanceWithCl", r);
  }
  if (s.ok() && hasSource) {
    r = convertBgra2Gray(src.cl_image, grayLevels_[0]);
    if (r != 0) s = stepFailure("convertBgra2Gray", r);
  }
  if (s.ok() && hasSource) {
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {static_cast<size_t>(width_), static_cast<size_t>(height_), 1};
    // The pending frame needs its own copy, since the source texture goes back to OpenGL at the
    // end of this call and may be redrawn before the next one. OpenCL requires both images to have
    // the same format for this copy.
    r = clEnqueueCopyImage(oclSess_->queue, src.cl_image, tmpImgMem_->image, origin, origin, region, 0, nullptr,
                           nullptr);
    if (r != 0) s = stepFailure("clEnqueueCopyImage", logged("clEnqueueCopyImage", r));
  }
  if (s.ok() && hasSource) {
    cv::Mat none;
    // The copy is only queued, so this CPU work can overlap it; clFinish then waits until the copy
    // is complete.
    calcEnhancedGray(cv::Mat(), none);
    r = clFinish(oclSess_->queue);
    if (r != 0) s = stepFailure("clFinish", logged("clFinish", r));
  }
  r = releaseClMemFromGl(src, dst);
  if (s.ok() && r != 0) s = stepFailure("releaseClMemFromGl", r);
  if (!s.ok()) {
    // Drops the pending frame, so the next source starts a new stream and gets kEagain.
    glFramePending_ = false;
    return s;
  }
  if (!hasSource) {
    glFramePending_ = false;
    return Status(kEof);
  }
  // The flag still has its value from before this call: true means dst now holds the previous
  // frame. It stays true because the new frame has become the pending one.
  if (glFramePending_) return Status(kOk);
  glFramePending_ = true;
  return Status(kEagain);
}

}  // namespace rir
