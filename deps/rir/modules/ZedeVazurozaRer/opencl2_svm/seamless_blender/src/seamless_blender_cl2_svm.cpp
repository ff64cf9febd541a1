/*
 * Carries out the blender's OpenCL steps and hands their results to the base class as ordinary
 * matrices. init builds the session, then the map and belt images, and sets oclReady_ last; the
 * frame and map steps test that flag before using the device. A new sphere map goes through
 * GenFish2LineMap, which computes the line maps on the device, filters them on the CPU and uploads
 * them again. Each setFrame form fills cl_sources_ and ends in processFrame, where MapLineImage
 * produces the two belts that the seam update reads.
 */
#include "seamless_blender/seamless_blender_cl2_svm.h"

#include <unordered_map>

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"
#include "rir/ocl_exec.h"
#include "seamless_blender_cl2_svm_kernels.h"

namespace cor {

namespace {

constexpr const char kSetFrame[] = "cor::SeamlessBlenderCl2Svm::setFrame";

// An OpenCL failure: the E line (message, " error:", code) and the record.
rir::Status clFailure(const char* message, int32_t code) {
  LLOG(ERROR) << message << " error:" << code;
  // The status carries only the message; the numeric code appears in the log alone.
  return rir::Status(rir::kOpenCL2Error, message);
}

}  // namespace

SeamlessBlenderCl2Svm::SeamlessBlenderCl2Svm() = default;

// Members go in reverse order: the sources (and the images made from OpenGL
// textures) first, the session last.
SeamlessBlenderCl2Svm::~SeamlessBlenderCl2Svm() = default;

// InitOcl reads this when it creates the session, so a call after init takes effect only at the
// next init.
void SeamlessBlenderCl2Svm::setCl2SvmParams(const rir::oclGlShareInfo& share) {
  gl_share_context_ = share;
}

// Returns 0 on success. Every kind other than kSvmImage is made as a plain device image, and only
// kSvmImage goes through the call that can fall back.
int32_t SeamlessBlenderCl2Svm::makeImage(rir::oclMem& mem, int32_t kind, int width, int height,
                                         int channels, int32_t flags, int32_t dataType) {
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const auto c = static_cast<uint32_t>(channels);
  if (kind == rir::oclMem::kSvmImage)
    return mem.initSvmOrDeviceImg(w, h, c, flags, dataType, ocl_session_, svmImages_);
  return mem.initImg(rir::oclMem::kDeviceImage, w, h, c, flags, dataType, ocl_session_);
}

bool SeamlessBlenderCl2Svm::supportsImageFormat(cl_channel_order order, cl_channel_type type,
                                                cl_mem_flags flags) const {
  // The first call asks only for the number of formats, the second fills a list of that size. If
  // the count fails the format is treated as unsupported, which leads InitOcl to four-channel
  // maps.
  cl_uint n = 0;
  if (rir::clGetSupportedImageFormats(ocl_session_->context, flags, CL_MEM_OBJECT_IMAGE2D, 0,
                                      nullptr, &n) != CL_SUCCESS)
    return false;
  std::vector<cl_image_format> formats(n);
  rir::clGetSupportedImageFormats(ocl_session_->context, flags, CL_MEM_OBJECT_IMAGE2D, n,
                                  formats.data(), nullptr);
  for (const cl_image_format& f : formats)
    if (f.image_channel_order == order && f.image_channel_data_type == type) return true;
  return false;
}

// Brings a two-float map into the layout of the image and uploads it. mapHost_ is shared scratch
// space, overwritten by the next transfer that needs it.
int32_t SeamlessBlenderCl2Svm::uploadMap(rir::oclMem& mem, const cv::Mat& map) {
  const cv::Mat* from = &map;
  if (mapChannels_ == 4) {
    mapHost_.create(map.size(), CV_32FC4);
    // Pairs of source and destination channel: 0 goes to 0 and 1 to 1. Channels 2 and 3 are not
    // written and carry no meaning.
    const int fromTo[] = {0, 0, 1, 1};
    cv::mixChannels(&map, 1, &mapHost_, 1, fromTo, 2);
    from = &mapHost_;
  } else if (!map.isContinuous()) {
    // A sub-matrix, such as one lens's part of the sphere map, has gaps between its rows; the copy
    // packs them. The four-channel branch gets packed rows from create.
    map.copyTo(mapHost_);
    from = &mapHost_;
  }
  return mem.uploadImg(*from);
}

// Reverse of uploadMap. The map must already be allocated with its final size and two channels:
// the four-channel path takes its size from it, and mixChannels does not allocate its destination.
int32_t SeamlessBlenderCl2Svm::downloadMap(rir::oclMem& mem, cv::Mat& map) {
  if (mapChannels_ == 2) return mem.downloadImg(map);
  mapHost_.create(map.size(), CV_32FC4);
  const int32_t r = mem.downloadImg(mapHost_);
  if (r != 0) return r;
  const int fromTo[] = {0, 0, 1, 1};
  cv::mixChannels(&mapHost_, 1, &map, 1, fromTo, 2);
  return 0;
}

// ---------------------------------------------------------------------------
// Set-up

rir::Status SeamlessBlenderCl2Svm::InitOcl(const cv::Mat& leftFish2Line,
                                           const cv::Mat& rightFish2Line) {
  // Stays false until the last image exists, so each early return below leaves the blender
  // refusing device work.
  oclReady_ = false;
  // Kernel name to program source; the same names select the kernels in GenFish2LineMap and
  // MapLineImage.
  const std::unordered_map<std::string, std::string> sources = {
      {cl2svm::kGenFishToLineMap, cl2svm::kGenSource},
      {cl2svm::kMapLineImage, cl2svm::kMapSource}};
  ocl_session_ = std::make_shared<rir::oclSession>();
  int32_t r = 0;
  try {
    r = ocl_session_->create(sources, nullptr, &gl_share_context_);
  } catch (const rir::CLException& e) {
    // Turns an exception into an error code, so both ways of failing share the clean-up below.
    LLOG(ERROR) << e.what();
    r = -1;
  }
  if (r != 0) {
    ocl_session_.reset();
    return clFailure("session create error!", r);
  }
  ocl_session_->logDeviceInfo();
  // Maps are two floats per texel; a runtime without two-channel float images
  // holds them in the first two of four channels.
  mapChannels_ = supportsImageFormat(CL_RG, CL_FLOAT, CL_MEM_READ_ONLY) &&
                         supportsImageFormat(CL_RG, CL_FLOAT, CL_MEM_READ_WRITE)
                     ? 2
                     : 4;
  if (mapChannels_ == 4)
    LLOG(INFO) << "two-channel float images are not available on this device; maps use four "
                  "channels";

  const int W = panoramaWidth_, H = panoramaHeight_;
  const int Bw = beltWidth_, Bh = beltHeight_;
  // From here on the images need the session and mapChannels_, so both must be settled first.
  left_fish_sphere_map_tex_ = std::make_shared<rir::oclMem>();
  if ((r = makeImage(*left_fish_sphere_map_tex_, rir::oclMem::kSvmImage, W, H, mapChannels_,
                     CL_MEM_READ_ONLY, CL_FLOAT)) != 0)
    return clFailure("left_fish_sphere_map_tex_ initMem error!", r);
  right_fish_sphere_map_tex_ = std::make_shared<rir::oclMem>();
  if ((r = makeImage(*right_fish_sphere_map_tex_, rir::oclMem::kSvmImage, W, H, mapChannels_,
                     CL_MEM_READ_ONLY, CL_FLOAT)) != 0)
    return clFailure("right_fish_sphere_map_tex_ initMem error!", r);
  // Writes into both images made above, so neither may be created after it.
  UploadFish2SphereMap();

  // The sphere-to-line maps are filled once here; afterwards they serve only as kernel input,
  // hence read-only device images.
  left_sphere_line_map_tex_ = std::make_shared<rir::oclMem>();
  if ((r = makeImage(*left_sphere_line_map_tex_, rir::oclMem::kDeviceImage, Bw, Bh, mapChannels_,
                     CL_MEM_READ_ONLY, CL_FLOAT)) != 0)
    return clFailure("left_sphere_line_map_tex_ initMem error!", r);
  uploadMap(*left_sphere_line_map_tex_, leftSphere2LineMap_);
  right_sphere_line_map_tex_ = std::make_shared<rir::oclMem>();
  if ((r = makeImage(*right_sphere_line_map_tex_, rir::oclMem::kDeviceImage, Bw, Bh, mapChannels_,
                     CL_MEM_READ_ONLY, CL_FLOAT)) != 0)
    return clFailure("right_sphere_line_map_tex_ initMem error!", r);
  uploadMap(*right_sphere_line_map_tex_, rightSphere2LineMap_);

  const cv::Mat* given[2] = {&leftFish2Line, &rightFish2Line};
  for (int k = 0; k < 2; ++k) {
    // Read and write, because one kernel produces these maps and the other reads them.
    if ((r = makeImage(fish_line_map[k], rir::oclMem::kSvmImage, Bw, Bh, mapChannels_, CL_MEM_READ_WRITE,
                       CL_FLOAT)) != 0)
      return clFailure("fish_line_map initMem error!", r);
    uploadMap(fish_line_map[k], *given[k]);
  }
  for (int k = 0; k < 2; ++k) {
    // Normalised 8-bit format: a kernel writes values from 0 to 1 and the image stores bytes, 1.0
    // becoming 255.
    if ((r = makeImage(line_image_tex[k], rir::oclMem::kSvmImage, Bw, Bh, 1, CL_MEM_WRITE_ONLY,
                       CL_UNORM_INT8)) != 0)
      return clFailure("line_image_tex initMem error!", r);
  }
  oclReady_ = true;
  return rir::Status();
}

int SeamlessBlenderCl2Svm::init(const std::string& offset) {
  oclReady_ = false;
  // The old source images belong to the session that InitOcl replaces, so they are dropped first
  // and the next frame makes new ones.
  src_image_tex.clear();
  cl_sources_.clear();
  if (SeamlessBlenderImpl::init(offset) != 0) return -1;
  ensureBelts();
  const rir::Status s = InitOcl(leftFish2LineMap_, rightFish2LineMap_);
  if (!s.ok()) {
    LLOG(ERROR) << "cor::SeamlessBlenderCl2Svm::init: " << s;
    return -1;
  }
  return 0;
}

// Appends to src_image_tex and cl_sources_, so the caller empties both first. An image is entered
// in each list at the same index: the first keeps it alive, the second holds the handle that
// MapLineImage uses. A failure on the second image leaves the first one in the lists for the
// caller to clear.
rir::Status SeamlessBlenderCl2Svm::InitSrcImageTex(int width, int height, int count) {
  if (count != 1 && count != 2) return rir::Status(rir::kInvalidParam);
  if (!oclReady_) return clFailure("src_image_tex initMem error!", -1);
  for (int k = 0; k < count; ++k) {
    auto mem = std::make_shared<rir::oclMem>();
    const int32_t r = makeImage(*mem, rir::oclMem::kSvmImage, width, height, 1, CL_MEM_READ_ONLY,
                                CL_UNORM_INT8);
    if (r != 0) return clFailure("src_image_tex initMem error!", r);
    src_image_tex.push_back(mem);
    ClImageSource entry;
    entry.kind = 1;
    entry.clImage = mem->image;
    cl_sources_.push_back(std::move(entry));
  }
  LLOG(INFO) << "init src image texture count:" << count;
  return rir::Status();
}

// ---------------------------------------------------------------------------
// Maps

rir::Status SeamlessBlenderCl2Svm::UploadFish2SphereMap() {
  // The sphere map covers both lenses; lensRects_ gives each lens's part, and each part goes to
  // its own image.
  rir::oclMem* targets[2] = {left_fish_sphere_map_tex_.get(), right_fish_sphere_map_tex_.get()};
  const char* failures[2] = {"upload left fish sphere map error",
                             "upload right fish sphere map error"};
  for (int k = 0; k < 2; ++k) {
    // Tested before lensRects_ is indexed, so fewer than two rectangles is a reported failure and
    // not a read out of range.
    if (!targets[k] || lensRects_.size() < 2) return clFailure(failures[k], -1);
    const int32_t r = uploadMap(*targets[k], fish2SphereMap_(lensRects_[static_cast<size_t>(k)]));
    if (r != 0) return clFailure(failures[k], r);
  }
  return rir::Status();
}

// Runs upload, kernel, download, filter and upload in that order, leaving the base's matrices and
// the device images with the same filtered maps.
rir::Status SeamlessBlenderCl2Svm::GenFish2LineMap() {
  if (!oclReady_) return clFailure("GenFish2LineMap: OpenCL is not initialised", -1);
  UploadFish2SphereMap();
  // Each entry holds the address of a cl_mem handle, not the handle itself, and the entries must
  // follow the kernel's parameter order.
  const std::vector<rir::oclExec::KernelArg> args = {
      {sizeof(cl_mem), &left_fish_sphere_map_tex_->image},
      {sizeof(cl_mem), &right_fish_sphere_map_tex_->image},
      {sizeof(cl_mem), &left_sphere_line_map_tex_->image},
      {sizeof(cl_mem), &right_sphere_line_map_tex_->image},
      {sizeof(cl_mem), &fish_line_map[0].image},
      {sizeof(cl_mem), &fish_line_map[1].image}};
  int32_t r = rir::oclExec::AddTaskKernels(ocl_session_, cl2svm::kGenFishToLineMap, args);
  if (r != 0) return clFailure("AddTaskKernels error", r);
  // One work item for each belt pixel.
  const size_t global[2] = {static_cast<size_t>(beltWidth_), static_cast<size_t>(beltHeight_)};
  // Waits for the kernel, since the downloads below need finished maps.
  r = rir::oclExec::ExecWithWait(ocl_session_, cl2svm::kGenFishToLineMap, global, nullptr);
  if (r != 0) return clFailure("ExecWithWait error", r);
  if ((r = downloadMap(fish_line_map[0], leftFish2LineMap_)) != 0)
    return clFailure("download left fish2line map error", r);
  if ((r = downloadMap(fish_line_map[1], rightFish2LineMap_)) != 0)
    return clFailure("download right fish2line map error", r);
  // The filter works on the host matrices, which is why the maps leave the device and are uploaded
  // again afterwards.
  filterFisheye2LineMaps(leftFish2LineMap_, rightFish2LineMap_, workerPool_, 4);
  // The mapping kernel reads the filtered maps, as the CPU belts do.
  uploadMap(fish_line_map[0], leftFish2LineMap_);
  uploadMap(fish_line_map[1], rightFish2LineMap_);
  return rir::Status();
}

void SeamlessBlenderCl2Svm::updateFish2LineMap() { GenFish2LineMap(); }

// Without a working device the CPU keeps the maps current.
void SeamlessBlenderCl2Svm::calcFisheye2LineMap() {
  if (!oclReady_) {
    SeamlessBlenderImpl::calcFisheye2LineMap();
    return;
  }
  GenFish2LineMap();
}

// ---------------------------------------------------------------------------
// Per frame

rir::Status SeamlessBlenderCl2Svm::MapLineImage(cv::Mat& left, cv::Mat& right) {
  // Also guards the access to cl_sources_[0] below.
  if (!oclReady_ || cl_sources_.empty())
    return clFailure("MapLineImage: no sources", -1);
  // A single source holds both lenses, so the kernel gets the same image for left and right.
  cl_mem handles[2] = {cl_sources_[0].clImage,
                       cl_sources_.size() >= 2 ? cl_sources_[1].clImage : cl_sources_[0].clImage};
  if (!handles[0] || !handles[1]) return clFailure("MapLineImage: a source image is missing", -1);
  // The first entry's kind stands for the whole list.
  const bool gl = cl_sources_[0].kind == 0;
  // With one source both handles are equal, and the shared image is acquired and released just
  // once.
  const cl_uint glCount = cl_sources_.size() >= 2 ? 2u : 1u;
  int32_t r = 0;
  if (gl) {
    try {
      // OpenCL may use images made from OpenGL textures only between this acquire and the matching
      // release.
      r = rir::clEnqueueAcquireGLObjects(ocl_session_->queue, glCount, handles, 0, nullptr,
                                         nullptr);
    } catch (const rir::CLException& e) {
      LLOG(ERROR) << e.what();
      r = -1;
    }
    if (r != 0) return clFailure("clEnqueueAcquireGLObjects", r);
  }
  // Hands the sources back to OpenGL; also on the error paths.
  auto releaseGl = [&]() -> int32_t {
    if (!gl) return 0;
    try {
      return rir::clEnqueueReleaseGLObjects(ocl_session_->queue, glCount, handles, 0, nullptr,
                                            nullptr);
    } catch (const rir::CLException& e) {
      LLOG(ERROR) << e.what();
      return -1;
    }
  };
  const std::vector<rir::oclExec::KernelArg> args = {
      {sizeof(cl_mem), &handles[0]},           {sizeof(cl_mem), &handles[1]},
      {sizeof(cl_mem), &fish_line_map[0].image}, {sizeof(cl_mem), &fish_line_map[1].image},
      {sizeof(cl_mem), &line_image_tex[0].image}, {sizeof(cl_mem), &line_image_tex[1].image}};
  r = rir::oclExec::AddTaskKernels(ocl_session_, cl2svm::kMapLineImage, args);
  if (r != 0) {
    releaseGl();
    return clFailure("AddTaskKernels error", r);
  }
  const size_t global[2] = {static_cast<size_t>(beltWidth_), static_cast<size_t>(beltHeight_)};
  // Does not wait, so the release can be queued right behind the kernel and one finish covers
  // both.
  r = rir::oclExec::ExecWithoutWait(ocl_session_, cl2svm::kMapLineImage, global, nullptr);
  if (r != 0) {
    releaseGl();
    // The release may still be queued, so the queue is drained before the error goes back to the
    // caller.
    rir::oclSession::finish(ocl_session_);
    return clFailure("ExecWithWait error", r);
  }
  if ((r = releaseGl()) != 0) {
    rir::oclSession::finish(ocl_session_);
    return clFailure("clEnqueueReleaseGLObjects", r);
  }
  // The kernel must be done before the belts are read, and the release before the caller uses its
  // textures again.
  rir::oclSession::finish(ocl_session_);
  // The right belt is read only if the left succeeded, so r keeps the code of the step that
  // failed.
  if ((r = line_image_tex[0].downloadImg(left)) != 0 ||
      (r = line_image_tex[1].downloadImg(right)) != 0)
    return clFailure("download line image error", r);
  return rir::Status();
}

// The seam and map update comes after both belts have been read; a failure before that returns
// with the map as it was.
int SeamlessBlenderCl2Svm::processFrame(cv::Mat& map, bool flag) {
  constexpr const char* kName = "cor::SeamlessBlenderCl2Svm::processFrame";
  if (!frameStepReady(map, true, kName)) return -1;
  ensureBelts();
  if (!MapLineImage(leftBelt_, rightBelt_).ok()) return -1;
  updateSeamFromBelts(map, flag, true);
  return 0;
}

// Keeps the existing images when count, size and kind all match. Going from a two-image frame to a
// single image fails the count test (2 against 1) and rebuilds the list.
int SeamlessBlenderCl2Svm::ensureSources(int width, int height, int count) {
  bool fits = src_image_tex.size() == static_cast<size_t>(count) &&
              cl_sources_.size() == src_image_tex.size();
  for (const auto& m : src_image_tex)
    fits = fits && m->width == width && m->height == height;
  // Kind 1 marks images made by InitSrcImageTex; an entry of another kind, such as an OpenGL
  // texture, cannot take an upload here and forces a rebuild.
  for (const ClImageSource& s : cl_sources_) fits = fits && s.kind == 1;
  if (fits) return 0;
  cl_sources_.clear();
  src_image_tex.clear();
  // May fail with one of two images already listed, so both lists are emptied again and the next
  // frame starts afresh.
  if (!InitSrcImageTex(width, height, count).ok()) {
    cl_sources_.clear();
    src_image_tex.clear();
    return -1;
  }
  return 0;
}

// Takes one picture with both lenses: one grey image and one source, which MapLineImage hands to
// the kernel twice.
int SeamlessBlenderCl2Svm::setFrame(cv::InputArray images) {
  if (takeFrameGrey(images, cv::noArray(), false, LLOG_ERROR) != 0) return -1;
  if (!oclReady_) {
    LLOG(ERROR) << kSetFrame << ": OpenCL is not initialised";
    return -1;
  }
  const cv::Mat& g = greyImages_[0];
  if (ensureSources(g.cols, g.rows, 1) != 0) return -1;
  if (src_image_tex[0]->uploadImg(g) != 0) return -1;
  return processFrame(fish2SphereMap_, true);
}

int SeamlessBlenderCl2Svm::setFrame(cv::InputArray left, cv::InputArray right) {
  if (takeFrameGrey(left, right, true, LLOG_ERROR) != 0) return -1;
  if (!oclReady_) {
    LLOG(ERROR) << kSetFrame << ": OpenCL is not initialised";
    return -1;
  }
  const cv::Mat& g = greyImages_[0];
  // Both source images get the size of the left grey image.
  if (ensureSources(g.cols, g.rows, 2) != 0) return -1;
  if (src_image_tex[0]->uploadImg(greyImages_[0]) != 0 ||
      src_image_tex[1]->uploadImg(greyImages_[1]) != 0)
    return -1;
  return processFrame(fish2SphereMap_, true);
}

int SeamlessBlenderCl2Svm::setFrame(const std::vector<ClImageSource>& sources) {
  if (sources.empty()) {
    LLOG(ERROR) << kSetFrame << ": no sources";
    return -1;
  }
  if (!oclReady_) {
    LLOG(ERROR) << kSetFrame << ": OpenCL is not initialised";
    return -1;
  }
  // The list is adopted only while none is stored. Later calls keep the images already made and do
  // not read the entries passed in, so textures are wrapped once rather than every frame.
  if (cl_sources_.empty()) {
    cl_sources_ = sources;
    for (ClImageSource& s : cl_sources_) {
      // An entry that already has an OpenCL image, or is not an OpenGL texture, is used as it
      // stands.
      if (s.kind != 0 || s.clImage) continue;
      cl_int err = CL_SUCCESS;
      try {
        s.clImage = rir::clCreateFromGLTexture(ocl_session_->context, CL_MEM_READ_ONLY,
                                               s.glTarget, 0, s.glTexture, &err);
      } catch (const rir::CLException& e) {
        LLOG(ERROR) << e.what();
        // Gives the exception an error code, so it takes the same path as a failed call.
        err = CL_INVALID_OPERATION;
      }
      if (err != CL_SUCCESS || !s.clImage) {
        if (s.clImage) rir::clReleaseMemObject(s.clImage);
        // A null handle among the first two sources makes MapLineImage refuse the frame, so
        // processFrame returns −1 without queuing the kernel.
        s.clImage = nullptr;
        LLOG(ERROR) << "gl texture to cl err:" << err;
      }
    }
  }
  return processFrame(fish2SphereMap_, true);
}

}  // namespace cor
