// Allocation, description and release of rir::oclMem objects.

#include <climits>

#include "llog/llog.h"
#include "ocl_mem_formats.h"
#include "rir/ocl_shared_memory.h"
#include "rir/ocl_mem.h"

namespace rir {

using ocl_formats::FindCreationType;
using ocl_formats::OrderForChannels;
using ocl_formats::StoredChannels;

// A borrowed object is neither released nor waited for. The session is dropped last because the
// releases and the wait need its queue, and this may be the last reference to it.
oclMem::~oclMem() {
  if (!external && session) {
    releaseOwned();
    // Waits for everything queued on the session, the SVM free included.
    if (session->queue) clFinish(session->queue);
    zero();
  }
  session.reset();
}

void oclMem::releaseOwned() {
  if (external || !session) return;
  // From the top layer down: an image may lie over the buffer, and the buffer over the shared
  // memory, so the memory goes last.
  if (image) clReleaseMemObject(image);
  if (buffer) clReleaseMemObject(buffer);
  if (svmPtr) ocl_shared::Free(*session, svmPtr);
}

// Leaves session and external alone. A zeroed allocType equals kDeviceImage, so whether the object
// holds anything shows in its handles, not in its kind.
void oclMem::zero() {
  svmPtr = nullptr;
  buffer = nullptr;
  image = nullptr;
  rowPitch = width = height = size = flags = 0;
  channels = hostChannels = dataType = allocType = elemSize = 0;
}

void oclMem::reset() {
  releaseOwned();
  zero();
}

int32_t oclMem::initImg(int32_t kind, uint32_t w, uint32_t h, uint32_t channelCount,
                        int32_t memFlags, int32_t type, std::shared_ptr<oclSession> s) {
  // Checked before reset(), so a refused kind leaves the present contents untouched.
  if (kind != kDeviceImage && kind != kSvmImage) return -1;
  // A second initialisation gives back what the first one made.
  reset();
  external = false;
  allocType = kind;
  // Replaced only after reset(), because shared memory has to go back through the session it was
  // allocated with.
  session = s;
  return kind == kDeviceImage ? createDeviceImg(w, h, channelCount, memFlags, type, s)
                              : createSvmImg(w, h, channelCount, memFlags, type, s);
}

int32_t oclMem::initSvmOrDeviceImg(uint32_t w, uint32_t h, uint32_t channelCount, int32_t memFlags,
                                   int32_t type, std::shared_ptr<oclSession> s, bool& trySvm) {
  if (trySvm) {
    // Passes a copy of the session, since the device attempt below still needs it. A failed
    // attempt leaves no handles behind, so the second one starts from an empty object.
    const int32_t r = initImg(kSvmImage, w, h, channelCount, memFlags, type, s);
    if (r == 0) return 0;
    trySvm = false;
    LLOG(INFO) << "shared virtual memory images are not available on this device (" << r
               << "); using device images";
  }
  return initImg(kDeviceImage, w, h, channelCount, memFlags, type, std::move(s));
}

// hostPtr reaches device buffers only; for the shared kind it is ignored.
int32_t oclMem::initBuffer(int32_t kind, uint32_t bytes, int32_t memFlags, void* hostPtr,
                           std::shared_ptr<oclSession> s) {
  if (kind != kDeviceBuffer && kind != kSvmBuffer) return -1;
  reset();
  external = false;
  allocType = kind;
  session = s;
  return kind == kDeviceBuffer ? createDeviceBuffer(bytes, memFlags, hostPtr, s)
                               : createSvmBuffer(bytes, memFlags, s);
}

// Runs before anything is allocated, which is why its failures call zero() and not reset(): zero()
// would drop live handles without releasing them. On success, the recorded fields are what
// createImageObject and the transfers build on.
int32_t oclMem::recordImage(uint32_t w, uint32_t h, uint32_t channelCount, int32_t memFlags,
                            int32_t type, uint32_t pitchPixels, bool svm) {
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  flags = memFlags;
  const ocl_formats::CreationType* info = FindCreationType(type);
  if (!info) {
    zero();
    LLOG(ERROR) << (svm ? "dataType is illagal! dataType:" : "dataType is illegal! dataType:")
                << static_cast<uint32_t>(type);
    return -1;
  }
  if (!OrderForChannels(channelCount)) {
    zero();
    if (svm) {
      LLOG(ERROR) << "img channel size is illegal! channel size:"
                  << static_cast<int32_t>(channelCount);
    } else {
      LLOG(ERROR) << "img channel size is illegal!";
    }
    return -1;
  }
  // Computed in 64 bits because the size fields are 32-bit. With 4-byte elements and 4 stored
  // channels, 20000 pixels make a row of 320000 bytes; 10000 such rows are 3.2 billion bytes,
  // above INT32_MAX, and are refused.
  const int64_t pitch = int64_t(pitchPixels) * info->elemSize * StoredChannels(channelCount);
  if (pitch * h > INT32_MAX) {
    zero();
    LLOG(ERROR) << "img size is illegal! width:" << w << " height:" << h;
    return -1;
  }
  dataType = type;
  elemSize = info->elemSize;
  channels = StoredChannels(channelCount);
  // The caller's count is kept beside the stored one, since the two can differ; the sizes above
  // use the stored one.
  hostChannels = static_cast<int32_t>(channelCount);
  rowPitch = static_cast<int32_t>(pitch);
  size = static_cast<int32_t>(pitch * h);
  return 0;
}

int32_t oclMem::createImageObject(const cl_image_desc& desc) {
  // Uses hostChannels because recordImage checked the channel order for the caller's count, not
  // for the stored one.
  const cl_image_format format{OrderForChannels(uint32_t(hostChannels)),
                               static_cast<cl_channel_type>(dataType)};
  cl_int err = CL_SUCCESS;
  image = clCreateImage(session->context, static_cast<cl_mem_flags>(flags), &format, &desc,
                        nullptr, &err);
  if (err != CL_SUCCESS) {
    LLOG(ERROR) << "clCreateImage error!" << "error:" << err;
    // Cleared first so that reset() does not release a handle from a failed call. For a shared
    // image, reset() also gives back the buffer and memory allocated just before.
    image = nullptr;
    reset();
    return err;
  }
  return 0;
}

// Unlike initImg, this neither releases earlier contents nor sets allocType, so a direct call
// belongs on an empty object.
int32_t oclMem::createDeviceImg(uint32_t w, uint32_t h, uint32_t channelCount, int32_t memFlags,
                                int32_t type, std::shared_ptr<oclSession> s) {
  session = s;
  if (recordImage(w, h, channelCount, memFlags, type, w, false) != 0) return -1;
  // The row pitch stays 0, as OpenCL requires for an image without host pointer or buffer. The
  // recorded rowPitch is therefore the unpadded width, not the driver's own layout.
  cl_image_desc desc{};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = w;
  desc.image_height = h;
  return createImageObject(desc);
}

int32_t oclMem::createSvmImg(uint32_t w, uint32_t h, uint32_t channelCount, int32_t memFlags,
                             int32_t type, std::shared_ptr<oclSession> s) {
  session = s;
  // Rows of an image over a buffer must start at multiples of the device's pitch alignment. With
  // alignment 64, a width of 100 becomes 128 pixels, which is 512 bytes a row for 1-byte elements
  // and 4 stored channels.
  const uint32_t pitchPixels = ocl_shared::PaddedWidth(w, session->device->pitchAlignment);
  if (recordImage(w, h, channelCount, memFlags, type, pitchPixels, true) != 0) return -1;
  const int32_t alloc = ocl_shared::Allocate(*session, static_cast<cl_mem_flags>(memFlags),
                                             static_cast<size_t>(size), &svmPtr, &buffer);
  if (alloc != 0) {
    // Allocate may have made the memory but not the buffer; whatever it left in the two members is
    // released here.
    reset();
    return alloc;
  }
  cl_image_desc desc{};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = w;
  desc.image_height = h;
  // Must be given: with 0, OpenCL would assume unpadded rows, and the image would disagree with
  // the rowPitch used for host access.
  desc.image_row_pitch = static_cast<size_t>(rowPitch);
  desc.mem_object = buffer;
  return createImageObject(desc);
}

int32_t oclMem::createDeviceBuffer(uint32_t bytes, int32_t memFlags, void* hostPtr,
                                   std::shared_ptr<oclSession> s) {
  session = s;
  size = static_cast<int32_t>(bytes);
  flags = memFlags;
  cl_int err = CL_SUCCESS;
  // OpenCL accepts a non-null hostPtr only with flags that use or copy host memory, and demands
  // one with those flags.
  buffer = clCreateBuffer(session->context, static_cast<cl_mem_flags>(memFlags), bytes, hostPtr,
                          &err);
  if (err != CL_SUCCESS) {
    LLOG(ERROR) << "clCreateBuffer error!" << "error:" << err;
    buffer = nullptr;
    reset();
    return err;
  }
  return 0;
}

int32_t oclMem::createSvmBuffer(uint32_t bytes, int32_t memFlags, std::shared_ptr<oclSession> s) {
  session = s;
  flags = memFlags;
  const int32_t alloc = ocl_shared::Allocate(*session, static_cast<cl_mem_flags>(memFlags), bytes,
                                             &svmPtr, &buffer);
  if (alloc != 0) {
    reset();
    return alloc;
  }
  size = static_cast<int32_t>(bytes);
  return 0;
}

// Asks the object itself whether it is a buffer or an image and whether shared memory lies under
// it, then picks the matching describe variant. A failed query empties this object, while a pipe
// is refused with the contents left as they were.
int32_t oclMem::initMem(cl_mem mem, std::shared_ptr<oclSession> s) {
  // Already describing (or owning) this object: nothing changes.
  if (mem && (mem == image || mem == buffer)) return 0;
  cl_bool usesSvm = CL_FALSE;
  cl_mem_object_type type = 0;
  cl_int err = clGetMemObjectInfo(mem, CL_MEM_USES_SVM_POINTER, sizeof(usesSvm), &usesSvm, nullptr);
  if (err == CL_SUCCESS) err = clGetMemObjectInfo(mem, CL_MEM_TYPE, sizeof(type), &type, nullptr);
  if (err != CL_SUCCESS) {
    LLOG(ERROR) << "clGetMemObjectInfo error!" << "error:" << err;
    reset();
    return err;
  }
  if (type == CL_MEM_OBJECT_PIPE) {
    LLOG(ERROR) << "type error!";
    return -1;
  }
  int32_t result;
  if (type == CL_MEM_OBJECT_BUFFER) {
    result = usesSvm ? initSvmBuffer(mem, s) : initDeviceBuffer(mem, s);
  } else {
    result = usesSvm ? initSvmImg(mem, s) : initDeviceImg(mem, s);
  }
  external = true;
  return result;
}

int32_t oclMem::initDeviceImg(cl_mem mem, std::shared_ptr<oclSession> s) {
  return describe(mem, std::move(s), true, false);
}
int32_t oclMem::initSvmImg(cl_mem mem, std::shared_ptr<oclSession> s) {
  return describe(mem, std::move(s), true, true);
}
int32_t oclMem::initDeviceBuffer(cl_mem mem, std::shared_ptr<oclSession> s) {
  return describe(mem, std::move(s), false, false);
}
int32_t oclMem::initSvmBuffer(cl_mem mem, std::shared_ptr<oclSession> s) {
  return describe(mem, std::move(s), false, true);
}

int32_t oclMem::describe(cl_mem mem, std::shared_ptr<oclSession> s, bool isImage, bool svm) {
  // Without this, reset() could release the very object about to be described. Ownership stays as
  // it was.
  if (mem && mem == (isImage ? image : buffer)) return 0;
  // What the object owned before goes back first; values read from `mem`
  // below are only ever borrowed.
  reset();
  // All handles are null from here until the final assignments, so a failed query can call reset()
  // without releasing the borrowed object.
  external = false;

  cl_mem_flags memFlags = 0;
  size_t bytes = 0;
  void* host = nullptr;
  cl_int err = clGetMemObjectInfo(mem, CL_MEM_FLAGS, sizeof(memFlags), &memFlags, nullptr);
  if (err == CL_SUCCESS) err = clGetMemObjectInfo(mem, CL_MEM_SIZE, sizeof(bytes), &bytes, nullptr);
  if (err == CL_SUCCESS && svm) {
    err = clGetMemObjectInfo(mem, CL_MEM_HOST_PTR, sizeof(host), &host, nullptr);
  }
  if (err != CL_SUCCESS) {
    LLOG(ERROR) << "clGetMemObjectInfo error!" << "error:" << err;
    reset();
    return err;
  }
  cl_image_format format{};
  size_t pitch = 0, w = 0, h = 0;
  if (isImage) {
    err = clGetImageInfo(mem, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr);
    if (err == CL_SUCCESS) err = clGetImageInfo(mem, CL_IMAGE_ROW_PITCH, sizeof(pitch), &pitch, nullptr);
    if (err == CL_SUCCESS) err = clGetImageInfo(mem, CL_IMAGE_WIDTH, sizeof(w), &w, nullptr);
    if (err == CL_SUCCESS) err = clGetImageInfo(mem, CL_IMAGE_HEIGHT, sizeof(h), &h, nullptr);
    if (err != CL_SUCCESS) {
      LLOG(ERROR) << "clGetImageInfo error!" << "error:" << err;
      reset();
      return err;
    }
  }
  flags = static_cast<int32_t>(memFlags);
  size = static_cast<int32_t>(bytes);
  svmPtr = host;
  if (isImage) {
    dataType = static_cast<int32_t>(format.image_channel_data_type);
    elemSize = ocl_formats::DescribedElemSize(format.image_channel_data_type);
    channels = ocl_formats::DescribedChannels(format.image_channel_order);
    // The count a caller once asked for cannot be read back, so host images take the stored count.
    hostChannels = channels;
    // This is the runtime's own pitch, which may include padding, also for device images.
    rowPitch = static_cast<int32_t>(pitch);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    allocType = svm ? kSvmImage : kDeviceImage;
    image = mem;
  } else {
    allocType = svm ? kSvmBuffer : kDeviceBuffer;
    buffer = mem;
  }
  // Set last, so the reset() calls above still work with the previous session. No reference to the
  // memory object is taken: its owner must keep it alive while this object uses it.
  session = std::move(s);
  external = true;
  return 0;
}

}  // namespace rir
