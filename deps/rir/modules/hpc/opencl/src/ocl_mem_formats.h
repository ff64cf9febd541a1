// Channel data types and orders of the OpenCL memory objects.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "rir/opencl_core.h"

namespace rir::ocl_formats {

struct CreationType {
  int32_t dataType;
  int32_t elemSize;
  int depth;  // OpenCV depth of the host images
};

// The data types an image may be created with; null for any other.
inline const CreationType* FindCreationType(int32_t dataType) {
  static constexpr CreationType kTypes[] = {{CL_UNORM_INT8, 1, CV_8U},
                                            {CL_UNORM_INT16, 2, CV_16U},
                                            {CL_UNSIGNED_INT8, 1, CV_8U},
                                            {CL_UNSIGNED_INT16, 2, CV_16U},
                                            {CL_FLOAT, 4, CV_32F}};
  for (const CreationType& t : kTypes) {
    if (t.dataType == dataType) return &t;
  }
  return nullptr;
}

// Image channel order for a requested channel count (3 is stored as RGBA);
// 0 when the count is not 1 to 4.
inline cl_channel_order OrderForChannels(uint32_t channels) {
  switch (channels) {
    case 1: return CL_R;
    case 2: return CL_RG;
    case 3:
    case 4: return CL_RGBA;
    default: return 0;
  }
}

// Channels stored per pixel for an order made by OrderForChannels.
inline int32_t StoredChannels(uint32_t channels) { return channels == 3 ? 4 : int32_t(channels); }

// Element size of an existing image's data type; 0 when not defined.
inline int32_t DescribedElemSize(cl_channel_type type) {
  switch (type) {
    case CL_SNORM_INT8: case CL_UNORM_INT8: case CL_SIGNED_INT8: case CL_UNSIGNED_INT8:
      return 1;
    case CL_SNORM_INT16: case CL_UNORM_INT16: case CL_SIGNED_INT16: case CL_UNSIGNED_INT16:
      return 2;
    case CL_SIGNED_INT32: case CL_UNSIGNED_INT32: case CL_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// Channel count of an existing image's order; 0 when not defined.
inline int32_t DescribedChannels(cl_channel_order order) {
  switch (order) {
    case CL_R: case CL_A: return 1;
    case CL_RG: case CL_RA: return 2;
    case CL_RGB: return 3;
    case CL_RGBA: case CL_BGRA: case CL_ARGB: return 4;
    default: return 0;
  }
}

// OpenCV depth that holds one element of the data type as stored; -1 when
// none does.
inline int StoredDepth(int32_t dataType) {
  switch (dataType) {
    case CL_UNORM_INT8: case CL_UNSIGNED_INT8: return CV_8U;
    case CL_SNORM_INT8: case CL_SIGNED_INT8: return CV_8S;
    case CL_UNORM_INT16: case CL_UNSIGNED_INT16: return CV_16U;
    case CL_SNORM_INT16: case CL_SIGNED_INT16: return CV_16S;
    case CL_SIGNED_INT32: case CL_UNSIGNED_INT32: return CV_32S;
    case CL_FLOAT: return CV_32F;
    default: return -1;
  }
}

}  // namespace rir::ocl_formats
