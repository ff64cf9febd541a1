/*
 * Enhances host frames in two stages: base-class steps on the CPU produce a small grey and its
 * enhanced version, then one OpenCL kernel combines them with the full-size BGRA frame. An init
 * must succeed first, since it creates the session, the images and the worker pool that the frame
 * calls use. Still images go through upload, kernel and read-back in one call. Video keeps two
 * sets of input images, a current and a next one, and swaps them after each new frame, so each
 * result comes out one call late.
 */
#include "singleImageHdrCl.h"

#include <future>
#include <utility>

#include "llog/llog.h"
#include "rir/ocl_exec.h"
#include "singleImageHdrClKernels.h"

namespace rir {

namespace {

constexpr const char kNotReady[] = "not initialised";

// For a still image a false result ends the call with kEof; for video it marks the end of the
// stream.
bool holdsData(const cv::Mat& m) { return m.data != nullptr && m.total() > 0 && m.dims > 0; }

// Hands the code back unchanged, so a caller can log and return in one statement.
int32_t logged(const char* what, int32_t code) {
  LLOG(VERBOSE) << what << " error:" << code;
  return code;
}

}  // namespace

// Each handle gets an unallocated oclMem, so none of them is null before init; the device storage
// comes from initOcl. The worker pool stays null until the size-based init.
singleImageHdrCl::singleImageHdrCl()
    : oclSess_(std::make_shared<oclSession>()),
      srcImgMem_(std::make_shared<oclMem>()),
      tmpImgMem_(std::make_shared<oclMem>()),
      dstImgMem_(std::make_shared<oclMem>()),
      illuminationImgMem_(std::make_shared<oclMem>()),
      tmpIlluminationImgMem_(std::make_shared<oclMem>()),
      EImgMem_(std::make_shared<oclMem>()),
      tmpEImgMem_(std::make_shared<oclMem>()),
      grayImg_(std::make_shared<oclMem>()),
      skinImg_(std::make_shared<oclMem>()),
      tapsMem_(std::make_shared<oclMem>()) {}

// Members go in reverse order: the workers first (they join), the images,
// then the session.
singleImageHdrCl::~singleImageHdrCl() = default;

Status singleImageHdrCl::createSession() {
  // Every set-up builds its own context, queue and program.
  oclSess_ = std::make_shared<oclSession>();
  int32_t r = 0;
  try {
    r = oclSess_->create(hdrcl::KernelSources(), nullptr, &glContextInfo_);
  } catch (const CLException& e) {
    // An exception is turned into -1 here, so both kinds of failure leave through the same check
    // below.
    LLOG(VERBOSE) << e.what();
    r = -1;
  }
  if (r != 0) {
    logged("oclSess_->create error!", r);
    return Status(kOpenCL2Error, "oclSess_->create error!");
  }
  return Status(kOk);
}

Status singleImageHdrCl::init(int32_t width, int32_t height) {
  // Cleared before the size check, so a rejected size also stops an object that was working until
  // then.
  ready_ = false;
  if (width < 1 || height < 1) return Status(kInvalidParam);
  // The base gets the reduced work size, while width_ and height_ keep the full frame size.
  // initOcl needs both sizes and the new session, hence its place after all of them.
  const cv::Size work = WorkSize(width, height);
  singleImageHdrBase::init(work.width, work.height);
  width_ = width;
  height_ = height;
  Status s = createSession();
  if (!s.ok()) return s;
  const int32_t r = initOcl();
  if (r != 0) {
    logged("initOcl err!", r);
    return Status(kOpenCL2Error, "initOcl err!");
  }
  oclSess_->logDeviceInfo();
  // One thread for each of the three tasks that hdrVideoFrame can queue at once.
  threadPool_ = std::make_shared<ThreadPool>(3);
  // The images were just remade, so a frame still pending from before this init is dropped.
  firstFrame_ = true;
  noPrevFrame_ = false;
  ready_ = true;
  return Status(kOk);
}

int32_t singleImageHdrCl::initOcl() {
  struct Image {
    // Points at the member handle itself, because the first loop below replaces the handle and the
    // second allocates through the new one.
    MemPtr* mem;
    bool full;
    int32_t type;
    const char* message;
  };
  const Image images[] = {
      {&srcImgMem_, true, CL_UNORM_INT8, "srcImgMem_->initMem error!"},
      {&tmpImgMem_, true, CL_UNORM_INT8, "tmpImgMem_->initMem error!"},
      {&dstImgMem_, true, CL_UNORM_INT8, "dstmgMem_->initMem error!"},
      {&illuminationImgMem_, false, CL_UNORM_INT8, "illuminationImgMem_->initMem error!"},
      {&tmpIlluminationImgMem_, false, CL_UNORM_INT8, "tmpIlluminationImgMem_->initMem error!"},
      {&EImgMem_, false, CL_FLOAT, "EImgMem_->initMem error!"},
      {&tmpEImgMem_, false, CL_FLOAT, "tmpEImgMem_->initMem error!"},
      {&grayImg_, false, CL_UNORM_INT8, "grayImg_->initMem error!"},
      {&skinImg_, false, CL_FLOAT, "skinImg_->initMem error!"},
  };
  // The images of an earlier set-up go first (each made anew, unallocated).
  for (const Image& im : images) *im.mem = std::make_shared<oclMem>();
  tapsMem_ = std::make_shared<oclMem>();
  for (const Image& im : images) {
    const uint32_t w = static_cast<uint32_t>(im.full ? width_ : smallWidth_);
    const uint32_t h = static_cast<uint32_t>(im.full ? height_ : smallHeight_);
    // Full-size images have four channels and work-size images one. The first failure ends the
    // set-up, leaving the later images unallocated.
    const int32_t r = (*im.mem)->initSvmOrDeviceImg(w, h, im.full ? 4 : 1, CL_MEM_READ_WRITE, im.type, oclSess_,
                                                     trySvm_);
    if (r != 0) return logged(im.message, r);
  }
  std::vector<int32_t> taps = hdrcl::StretchTaps(smallWidth_, smallHeight_, width_, height_);
  // The size is in bytes, four per table entry. CL_MEM_COPY_HOST_PTR has the contents copied at
  // creation, so the local vector may go when the function returns.
  const int32_t r = tapsMem_->initBuffer(oclMem::kDeviceBuffer, static_cast<uint32_t>(taps.size() * sizeof(int32_t)),
                                         CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, taps.data(), oclSess_);
  if (r != 0) return logged("tapsMem_->initMem error!", r);
  return 0;
}

// Shared by the host and texture paths, which differ only in the images they pass. The argument
// list holds addresses, so the by-value parameters must stay alive while the kernel is set up;
// they do, until this function returns.
int32_t singleImageHdrCl::runReflectAndEnhance(cl_mem src, cl_mem gray, cl_mem enhanced, cl_mem dst) {
  const std::vector<oclExec::KernelArg> args = {
      {sizeof(cl_mem), &src},           {sizeof(cl_mem), &gray}, {sizeof(cl_mem), &enhanced},
      {sizeof(float), &effectWeight_}, {sizeof(cl_mem), &dst},  {sizeof(cl_mem), &tapsMem_->buffer},
  };
  int32_t r = oclExec::AddTaskKernels(oclSess_, "calcReflectAndEnhance", args);
  if (r != 0) return logged("AddTaskKernels error", r);
  // One work item per pixel of the full frame, although the grey and enhanced inputs are of work
  // size.
  const size_t global[2] = {static_cast<size_t>(width_), static_cast<size_t>(height_)};
  r = oclExec::ExecWithWait(oclSess_, "calcReflectAndEnhance", global, nullptr);
  if (r != 0) return logged("ExecWithWait error", r);
  return 0;
}

int32_t singleImageHdrCl::calcReflectAndEnhanceWithCl(const cv::Mat& src, const cv::Mat& gray,
                                                      const cv::Mat& enhanced, bool skipUpload, cv::Mat& dst) {
  int32_t r = 0;
  // With skipUpload the three input matrices are ignored and the kernel reads what the current
  // images already hold, as the video path needs for its previous frame.
  if (!skipUpload) {
    if ((r = srcImgMem_->uploadImg(src)) != 0) return logged("srcImgMem_->uploadImg", r);
    if ((r = illuminationImgMem_->uploadImg(gray)) != 0) return logged("illuminationImgMem_->uploadImg", r);
    if ((r = EImgMem_->uploadImg(enhanced)) != 0) return logged("EImgMem_->uploadImg", r);
  }
  r = runReflectAndEnhance(srcImgMem_->image, illuminationImgMem_->image, EImgMem_->image, dstImgMem_->image);
  if (r != 0) return r;
  if ((r = dstImgMem_->downloadImg(dst)) != 0) return logged("dstImgMem_->downloadImg", r);
  return 0;
}

Status singleImageHdrCl::hdrImage(const cv::Mat& src, cv::Mat& dst) {
  if (!ready_) return Status(kUninited, kNotReady);
  if (!holdsData(src)) return Status(kEof);
  // Fills bgraFull_, grayLevels_[0] and enhancedLum_, the three inputs uploaded below.
  calcEnhancedGray(src, bgraFull_);
  // A dst that already has the frame's shape and type keeps its memory.
  if (!(dst.dims == 2 && dst.rows == bgraFull_.rows && dst.cols == bgraFull_.cols &&
        dst.type() == bgraFull_.type() && dst.data)) {
    dst.create(bgraFull_.rows, bgraFull_.cols, bgraFull_.type());
  }
  const int32_t r = calcReflectAndEnhanceWithCl(bgraFull_, grayLevels_[0], enhancedLum_, false, dst);
  if (r != 0) return Status(r, "calcReflectAndEnhanceWithCl failed");
  fromBgra(dst);
  return Status(kOk);
}

Status singleImageHdrCl::streamFailure(const char* step, int32_t code) {
  // What the device holds no longer belongs to one frame: start anew.
  firstFrame_ = true;
  noPrevFrame_ = false;
  return Status(code, std::string(step) + " failed");
}

// For frames A, B and then two empty ones, the calls return kEagain, kOk with A, kOk with B, and
// kEof with dst released.
Status singleImageHdrCl::hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) {
  if (!ready_) return Status(kUninited, kNotReady);
  bool flush = false;
  if (holdsData(src)) {
    // Done on the calling thread before any task starts, because T1 reads this grey and T2 this
    // BGRA frame.
    toBgraAndGray(src, grayLevels_[0], bgraFull_);
    // Takes the old flag before it is cleared, so it is true just for the first frame of a stream.
    noPrevFrame_ = firstFrame_;
    firstFrame_ = false;
  } else {
    if (firstFrame_) {
      dst.release();
      return Status(kEof);
    }
    // The pending frame goes out now, the only one of a stream as well;
    // nothing new comes in.
    firstFrame_ = true;
    noPrevFrame_ = false;
    flush = true;
  }
  // T1: E of this call's grey; T2: this call's frame into the next source
  // image; T3: the previous frame (the current images) into dst. They touch
  // disjoint data, and this thread waits for all three before it goes on.
  std::future<void> t1, t3;
  std::future<int32_t> t2;
  int32_t code3 = 0;
  if (!flush) {
    t1 = threadPool_->enqueue([this] {
      cv::Mat none;
      calcEnhancedGray(cv::Mat(), none);
    });
    t2 = threadPool_->enqueue([this] { return tmpImgMem_->uploadImg(bgraFull_); });
  }
  if (!noPrevFrame_) {
    // dst and code3 are captured by reference, so this call must not return or unwind while the
    // task runs.
    t3 = threadPool_->enqueue([this, &dst, &code3] {
      code3 = calcReflectAndEnhanceWithCl(cv::Mat(), cv::Mat(), cv::Mat(), true, dst);
      if (code3 == 0) fromBgra(dst);
    });
  }
  // All tasks are waited for before any get(), since a get() that rethrows would otherwise leave
  // the function while T3 still writes to dst and code3.
  for (std::future<void>* f : {&t1, &t3}) {
    if (f->valid()) f->wait();
  }
  if (t2.valid()) t2.wait();
  // Exceptions come back here, in enqueue order.
  if (t1.valid()) t1.get();
  const int32_t code2 = t2.valid() ? t2.get() : 0;
  if (t3.valid()) t3.get();
  if (code3 != 0) return streamFailure("calcReflectAndEnhanceWithCl", code3);
  if (code2 != 0) return streamFailure("tmpImgMem_->uploadImg", logged("tmpImgMem_->uploadImg", code2));
  if (flush) return Status(kOk);
  // Has to follow T1, which produces enhancedLum_. The targets are the next images, so the current
  // set stays whole until the swap.
  int32_t r = tmpIlluminationImgMem_->uploadImg(grayLevels_[0]);
  if (r != 0) return streamFailure("tmpIlluminationImgMem_->uploadImg", logged("tmpIlluminationImgMem_->uploadImg", r));
  r = tmpEImgMem_->uploadImg(enhancedLum_);
  if (r != 0) return streamFailure("tmpEImgMem_->uploadImg", logged("tmpEImgMem_->uploadImg", r));
  // Reached only when all three uploads succeeded, so the current images always belong to one
  // frame. The next call's T3 reads them, and the former current set is free for new uploads.
  std::swap(srcImgMem_, tmpImgMem_);
  std::swap(illuminationImgMem_, tmpIlluminationImgMem_);
  std::swap(EImgMem_, tmpEImgMem_);
  // kEagain tells the caller that the frame was taken in but dst was not written.
  return noPrevFrame_ ? Status(kEagain) : Status(kOk);
}

}  // namespace rir
