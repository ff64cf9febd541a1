/*
 * Keeps an image in a CUDA array and exposes it through texture and surface objects. SetDesc
 * stores the sampling settings, which CreateFromArray reads, so it has to run before Create for
 * them to take effect. Create translates the format, allocates array_ and passes it to
 * CreateFromArray, which makes the objects that the usage bits ask for. Upload and Download then
 * copy between array_ and a cv::Mat, either as a plain 2-D image or one layer at a time.
 */
#include "rir/cud/cud_texture.h"

#include "rir/cud/cud_error.h"

namespace rir {
namespace cud {

CudTexture::~CudTexture() {
  // The texture and surface objects refer to the array, so they go before it is freed.
  if (texture_ != 0) cudaDestroyTextureObject(texture_);
  if (surface_ != 0) cudaDestroySurfaceObject(surface_);
  if (array_ != nullptr) cudaFreeArray(array_);
}

void CudTexture::SetDesc(int32_t addressMode, int32_t filterMode, int32_t readMode,
                         int32_t normalized) {
  texDesc_ = cudaTextureDesc{};
  texDesc_.addressMode[0] = static_cast<cudaTextureAddressMode>(addressMode);
  texDesc_.addressMode[1] = static_cast<cudaTextureAddressMode>(addressMode);
  texDesc_.addressMode[2] = cudaAddressModeWrap;
  texDesc_.filterMode = static_cast<cudaTextureFilterMode>(filterMode);
  texDesc_.readMode = static_cast<cudaTextureReadMode>(readMode);
  texDesc_.sRGB = 0;
  texDesc_.normalizedCoords = normalized;
  texDesc_.maxAnisotropy = 0;
  texDesc_.mipmapFilterMode = cudaFilterModePoint;
  texDesc_.mipmapLevelBias = 0.0f;
  texDesc_.minMipmapLevelClamp = 0.0f;
  texDesc_.maxMipmapLevelClamp = 0.0f;
}

Status CudTexture::ChannelFormat(int32_t format, cudaChannelFormatDesc& desc) {
  // Three depth bits and two channel bits give 0 to 31, so a fifth channel is refused here.
  if (format < 0 || format > 31) return Status(kCudaError, "unsupport cuda texture format");
  // For format 29, 29 & 7 is depth 5 and (29 >> 3) + 1 is 4 channels, which gives four 32-bit
  // floats.
  const int32_t depth = format & 7;
  const int32_t channels = (format >> 3) + 1;
  int bits = 0;
  cudaChannelFormatKind kind = cudaChannelFormatKindUnsigned;
  switch (depth) {
    case 0:  // 8U
      bits = 8;
      kind = cudaChannelFormatKindUnsigned;
      break;
    case 1:  // 8S
      bits = 8;
      kind = cudaChannelFormatKindSigned;
      break;
    case 5:  // 32F
      bits = 32;
      kind = cudaChannelFormatKindFloat;
      break;
    case 7:  // 16F
      bits = 16;
      kind = cudaChannelFormatKindFloat;
      break;
    default:
      return Status(kCudaError, "unsupport cuda texture format");
  }
  // desc is first written here, so a refused format leaves the caller's value alone.
  desc = cudaChannelFormatDesc{};
  desc.x = bits;
  desc.y = channels > 1 ? bits : 0;
  desc.z = channels > 2 ? bits : 0;
  desc.w = channels > 3 ? bits : 0;
  desc.f = kind;
  return Status();
}

Status CudTexture::Create(int32_t width, int32_t height, int32_t format, int32_t usage,
                          int32_t depth) {
  cudaChannelFormatDesc desc{};
  Status status = ChannelFormat(format, desc);
  if (!status.ok()) return status;
  const bool surface = (usage & (kUsageSurface | kUsageSurfaceWrite)) != 0;
  // A depth of 0 or 1 means a plain 2-D array; a larger depth becomes the layer count of a layered
  // array.
  if (depth <= 1) {
    CUD_RETURN_IF_ERROR(cudaMallocArray(&array_, &desc, static_cast<size_t>(width),
                                        static_cast<size_t>(height),
                                        surface ? cudaArraySurfaceLoadStore : 0),
                        "cudaMallocArray", ERROR);
  } else {
    CUD_RETURN_IF_ERROR(
        cudaMalloc3DArray(&array_, &desc,
                          make_cudaExtent(static_cast<size_t>(width), static_cast<size_t>(height),
                                          static_cast<size_t>(depth)),
                          cudaArrayLayered),
        "cudaMalloc3DArray", ERROR);
  }
  // Recorded only once the allocation has succeeded, so a failed one leaves the earlier values.
  width_ = width;
  height_ = height;
  format_ = format;
  usage_ = usage;
  depth_ = depth;
  return CreateFromArray(array_, usage);
}

// array is not stored in array_, so a caller that passes its own array still has to free it, and
// must keep it alive while the objects are in use.
Status CudTexture::CreateFromArray(cudaArray_t array, int32_t usage) {
  cudaResourceDesc res{};
  res.resType = cudaResourceTypeArray;
  res.res.array.array = array;
  if ((usage & kUsageTexture) != 0)
    CUD_RETURN_IF_ERROR(cudaCreateTextureObject(&texture_, &res, &texDesc_, nullptr),
                        "cudaCreateTextureObject fail", ERROR);
  if ((usage & (kUsageSurface | kUsageSurfaceWrite)) != 0)
    CUD_RETURN_IF_ERROR(cudaCreateSurfaceObject(&surface_, &res), "create read surface fail", ERROR);
  return Status();
}

namespace {

size_t RowBytes(const cv::Mat& image) {
  // The last step is the element size, so the result leaves out row padding: 100 columns of 3
  // bytes give 300. A Mat with no dimensions has no last step to read, hence the 0.
  return image.dims > 0 ? static_cast<size_t>(image.cols) * image.step[image.dims - 1] : 0;
}

cudaMemcpy3DParms LayerCopy(const cv::Mat& image, cudaArray_t array, int32_t layer, bool upload) {
  cudaMemcpy3DParms parms{};
  const cudaPitchedPtr host = make_cudaPitchedPtr(image.data, image.step[0],
                                                  static_cast<size_t>(image.cols),
                                                  static_cast<size_t>(image.rows));
  if (upload) {
    parms.srcPtr = host;
    parms.dstArray = array;
    parms.dstPos = make_cudaPos(0, 0, static_cast<size_t>(layer));
    parms.kind = cudaMemcpyHostToDevice;
  } else {
    parms.srcArray = array;
    parms.srcPos = make_cudaPos(0, 0, static_cast<size_t>(layer));
    parms.dstPtr = host;
    parms.kind = cudaMemcpyDeviceToHost;
  }
  // With an array involved, CUDA counts the extent's width in elements, not bytes, so cols is used
  // instead of RowBytes. Depth 1 limits the copy to one layer.
  parms.extent =
      make_cudaExtent(static_cast<size_t>(image.cols), static_cast<size_t>(image.rows), 1);
  return parms;
}

}  // namespace

Status CudTexture::Upload(const cv::Mat& image, bool synchronous, cudaStream_t stream) {
  const size_t row = RowBytes(image);
  const size_t rows = static_cast<size_t>(image.rows);
  // After the asynchronous call the image's memory must stay valid until the stream has done the
  // copy.
  if (synchronous)
    CUD_RETURN_IF_ERROR(cudaMemcpy2DToArray(array_, 0, 0, image.data, image.step[0], row, rows,
                                            cudaMemcpyHostToDevice),
                        "cudaMemcpy2DToArray", ERROR);
  else
    CUD_RETURN_IF_ERROR(cudaMemcpy2DToArrayAsync(array_, 0, 0, image.data, image.step[0], row, rows,
                                                 cudaMemcpyHostToDevice, stream),
                        "cudaMemcpy2DToArrayAsync", ERROR);
  return Status();
}

// image must already have its size and type, as they set the amount copied; nothing is allocated
// here.
Status CudTexture::Download(cv::Mat& image, bool synchronous, cudaStream_t stream) {
  const size_t row = RowBytes(image);
  const size_t rows = static_cast<size_t>(image.rows);
  if (synchronous)
    CUD_RETURN_IF_ERROR(cudaMemcpy2DFromArray(image.data, image.step[0], array_, 0, 0, row, rows,
                                              cudaMemcpyDeviceToHost),
                        "cudaMemcpy2DFromArray", ERROR);
  else
    CUD_RETURN_IF_ERROR(cudaMemcpy2DFromArrayAsync(image.data, image.step[0], array_, 0, 0, row,
                                                   rows, cudaMemcpyDeviceToHost, stream),
                        "cudaMemcpy2DFromArrayAsync", ERROR);
  return Status();
}

// The 2-D array copies take no layer argument, so a single layer goes through the 3-D copy.
Status CudTexture::Upload(const cv::Mat& image, int32_t layer, bool synchronous,
                          cudaStream_t stream) {
  const cudaMemcpy3DParms parms = LayerCopy(image, array_, layer, true);
  if (synchronous)
    CUD_RETURN_IF_ERROR(cudaMemcpy3D(&parms), "cudaMemcpy3D", ERROR);
  else
    CUD_RETURN_IF_ERROR(cudaMemcpy3DAsync(&parms, stream), "cudaMemcpy3DAsync", ERROR);
  return Status();
}

Status CudTexture::Download(cv::Mat& image, int32_t layer, bool synchronous, cudaStream_t stream) {
  const cudaMemcpy3DParms parms = LayerCopy(image, array_, layer, false);
  if (synchronous)
    CUD_RETURN_IF_ERROR(cudaMemcpy3D(&parms), "cudaMemcpy3D", ERROR);
  else
    CUD_RETURN_IF_ERROR(cudaMemcpy3DAsync(&parms, stream), "cudaMemcpy3DAsync", ERROR);
  return Status();
}

}  // namespace cud
}  // namespace rir
