/*
 * Computes an equirectangular map of (u, v) pairs on an OpenCL device, two floats per element. The
 * kernel turns each element's ray into a cube-face texel, takes a sweep fraction from that texel,
 * interpolates a rotation for the fraction and reads the cube a second time with it. ComputeMap
 * passes the device attempt to the CPU fallback helper as a lambda. That attempt rebuilds device
 * objects when they are stale, uploads the rotation samples, runs the kernel and downloads the
 * image. InitLens touches no device memory; it sets a flag that the next device run acts on.
 */
#include "steadix/steadix_opencl.h"

#include <cstring>

#include "llog/llog.h"
#include "rir/ocl_exec.h"
#include "steadix/steadix.h"

namespace steadix::opencl2 {
namespace {

// Must equal the name of the __kernel function in the source below, because session creation,
// argument setting and execution all look the kernel up by this string.
constexpr const char* kKernelName = "Steadix_GetEquirectMapH";
// 52 samples of four floats of 4 bytes each: 52 * 16 = 832. The kernel indexes this buffer up to
// element 50, so it must never shrink below 51 samples.
constexpr size_t kQuatBytes = kSweepSamples * 4 * sizeof(float);  // 832

// One work item per map element (x column, y row). The face rule breaks ties
// towards the x faces, then y; zero components count as positive.
constexpr const char* kKernelSource = R"CLC(
__constant sampler_t kNearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

float4 quat_mul(float4 a, float4 b) {
  return (float4)(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                  a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                  a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                  a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

float3 quat_rotate(float4 q, float3 v) {
  const float3 u = q.xyz;
  const float3 c1 = cross(u, v);
  const float3 c2 = cross(u, c1);
  return v + 2.0f * (q.w * c1 + c2);
}

float4 get_quat_at(__global const float4* quats, float f) {
  const float g = 50.0f * f;
  const float k = floor(g);
  if (!(k >= 0.0f)) return quats[0];
  if (k >= 50.0f) return quats[50];
  const int i = (int)k;
  const float alpha = g - k;
  const float4 a = quats[i];
  float4 b = quats[i + 1];
  float d = dot(a, b);
  if (d < 0.0f) {
    d = -d;
    b = -b;
  }
  float wa, wb;
  if (d >= 1.0f - 1.19209290e-07f) {
    wa = 1.0f - alpha;
    wb = alpha;
  } else {
    const float theta = acos(d);
    const float s = sin(theta);
    wa = sin((1.0f - alpha) * theta) / s;
    wb = sin(alpha * theta) / s;
  }
  return wa * a + wb * b;
}

float4 read_face(__read_only image2d_t f0, __read_only image2d_t f1, __read_only image2d_t f2,
                 __read_only image2d_t f3, __read_only image2d_t f4, __read_only image2d_t f5,
                 int face, int2 p) {
  switch (face) {
    case 0: return read_imagef(f0, kNearest, p);
    case 1: return read_imagef(f1, kNearest, p);
    case 2: return read_imagef(f2, kNearest, p);
    case 3: return read_imagef(f3, kNearest, p);
    case 4: return read_imagef(f4, kNearest, p);
    default: return read_imagef(f5, kNearest, p);
  }
}

// Face index (-1 when none) and the bilinear texel of a direction.
int lookup(__read_only image2d_t f0, __read_only image2d_t f1, __read_only image2d_t f2,
           __read_only image2d_t f3, __read_only image2d_t f4, __read_only image2d_t f5,
           uint size, float focal, float3 r, float4* texel) {
  const float ax = fabs(r.x), ay = fabs(r.y), az = fabs(r.z);
  int face;
  float m, a, b;
  if (az > ax && az > ay) {
    const float s = sign(r.z);
    face = 4 + (int)floor(0.51f - 0.5f * s);
    m = az; a = s * r.x; b = r.y;
  } else if (ay > ax) {
    const float s = sign(r.y);
    face = 2 + (int)floor(0.51f - 0.5f * s);
    m = ay; a = r.x; b = -s * r.z;
  } else {
    const float s = sign(r.x);
    face = (int)floor(0.51f - 0.5f * s);
    m = ax; a = -s * r.z; b = r.y;
  }
  if (face < 0 || face > 5) return -1;
  const float S = (float)size;
  const float last = S - 1.0f;
  float px = 0.5f * (focal * S * (a / m) + S);
  float py = 0.5f * (focal * S * (b / m) + S);
  px = clamp(px, 0.0f, last);
  py = clamp(py, 0.0f, last);
  const float x0 = floor(px), y0 = floor(py);
  const float fx = px - x0, fy = py - y0;
  const int ix0 = (int)x0, iy0 = (int)y0;
  const int ix1 = min(ix0 + 1, (int)size - 1), iy1 = min(iy0 + 1, (int)size - 1);
  const float4 t00 = read_face(f0, f1, f2, f3, f4, f5, face, (int2)(ix0, iy0));
  const float4 t10 = read_face(f0, f1, f2, f3, f4, f5, face, (int2)(ix1, iy0));
  const float4 t01 = read_face(f0, f1, f2, f3, f4, f5, face, (int2)(ix0, iy1));
  const float4 t11 = read_face(f0, f1, f2, f3, f4, f5, face, (int2)(ix1, iy1));
  const float4 top = t00 + fx * (t10 - t00);
  const float4 bottom = t01 + fx * (t11 - t01);
  *texel = top + fy * (bottom - top);
  return face;
}

__kernel void Steadix_GetEquirectMapH(
    __read_only image2d_t cube_map_0, __read_only image2d_t cube_map_1,
    __read_only image2d_t cube_map_2, __read_only image2d_t cube_map_3,
    __read_only image2d_t cube_map_4, __read_only image2d_t cube_map_5,
    uint cube_map_size, float cube_map_focal, float4 r_m_f0, float4 r_m_i, float4 r_w_f0,
    __global const float4* quats_buffer, float theta_step, float phi_step,
    __write_only image2d_t dst_map) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  const float theta = y * theta_step;
  const float phi = 2.0f * M_PI_F - x * phi_step;
  const float st = sin(theta);
  const float3 ray = (float3)(st * cos(phi), st * sin(phi), cos(theta));
  float4 t;
  if (lookup(cube_map_0, cube_map_1, cube_map_2, cube_map_3, cube_map_4, cube_map_5,
             cube_map_size, cube_map_focal, quat_rotate(r_m_f0, ray), &t) < 0) return;
  if (t.z < 1.1754944e-38f) {
    write_imagef(dst_map, (int2)(x, y), (float4)(0.0f));
    return;
  }
  const float4 r_m_f1 = quat_mul(quat_mul(r_m_i, get_quat_at(quats_buffer, t.y)), r_w_f0);
  if (lookup(cube_map_0, cube_map_1, cube_map_2, cube_map_3, cube_map_4, cube_map_5,
             cube_map_size, cube_map_focal, quat_rotate(r_m_f1, ray), &t) < 0) return;
  write_imagef(dst_map, (int2)(x, y),
               (float4)(clamp(t.x, 0.0f, 1.0f), clamp(t.y, 0.0f, 1.0f), 0.0f, 0.0f));
}
)CLC";

// Whether the runtime makes RG32F images for kernels to write.
bool HasTwoFloatImages(const rir::oclSession& session) {
  // First call asks only for the number of formats, the second fills a list of that length. The
  // flags match those used for the map image in BuildDeviceObjects, so the answer applies to that
  // image.
  cl_uint n = 0;
  if (rir::clGetSupportedImageFormats(session.context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 0,
                                      nullptr, &n) != CL_SUCCESS)
    return false;
  std::vector<cl_image_format> formats(n);
  if (rir::clGetSupportedImageFormats(session.context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, n,
                                      formats.data(), nullptr) != CL_SUCCESS)
    return false;
  // Both order and type must match, as an RG format of another data type would not hold plain
  // floats. An empty list or a failed query gives false, which leads to the four-channel map.
  for (const cl_image_format& f : formats) {
    if (f.image_channel_order == CL_RG && f.image_channel_data_type == CL_FLOAT) return true;
  }
  return false;
}

}  // namespace

// The kernel text, with two of its rules traced. For a ray mostly along +z, sign is 1 and
// floor(0.51 - 0.5) is 0, giving face 4; along -z, floor(0.51 + 0.5) is 1, giving face 5. A sweep
// fraction of 0.25 gives g = 12.5, so samples 12 and 13 are blended half and half. Fractions below
// 0 or NaN use sample 0, those from 1 up use sample 50.
const char* SteadixKernelSource() { return kKernelSource; }

// The session made here is a placeholder: InitOcl replaces it with a new one before the first
// create call.
SteadixRender::SteadixRender()
    : cube_(std::make_shared<Cubic2FisheyeMap>()), session_(std::make_shared<rir::oclSession>()) {}

void SteadixRender::InitLens(const FisheyeModel& model, const float* rotation, int cubeSize,
                             float cubeFocal) {
  // The new cube is filled completely before it replaces the old one, so if Init throws, the
  // previous lens stays in use and the stale flag is not raised.
  auto cube = std::make_shared<Cubic2FisheyeMap>();
  cube->Init(model, rotation, cubeSize, cubeFocal);
  cube_ = cube;
  faces_stale_ = true;
}

void SteadixRender::ComputeMap(cv::OutputArray map, const float* r_w_f0, const float* r_m_i,
                               double time, double sweep, bool horizontal) {
  // The helper expects a bool, while the device path returns a status in which zero means success,
  // hence the comparison inside the lambda.
  ComputeMapWithCpuFallback(*cube_, gyro_.get(), map, r_w_f0, r_m_i, time, sweep, horizontal,
                            "opencl", [&] {
                              return getSteadixEquirectMap_RowByRowSweep(map, r_w_f0, r_m_i, time,
                                                                         sweep) == 0;
                            });
}

void SteadixRender::getSteadixEquirectMap_VerticalMode(cv::OutputArray map, const float* r_w_f0,
                                                       const float* r_m_i, double time,
                                                       double sweep) {
  ComputeMapOnCpu(*cube_, gyro_.get(), map, r_w_f0, r_m_i, time, sweep, false);
}

int SteadixRender::MakeImage(rir::oclMem& mem, int width, int height, int channels, int flags) {
  // Shared virtual memory is tried first. One refusal clears use_svm_ for this renderer, so later
  // images and the sample buffer go straight to device memory instead of failing again each time.
  if (use_svm_) {
    if (mem.initImg(rir::oclMem::kSvmImage, width, height, channels, flags, CL_FLOAT, session_) == 0)
      return 0;
    use_svm_ = false;
    LLOG(VERBOSE) << "steadix opencl: shared virtual memory images refused, using device memory";
  }
  return mem.initImg(rir::oclMem::kDeviceImage, width, height, channels, flags, CL_FLOAT, session_);
}

// Rebuilds everything that depends on the cube or the map size. The old objects are dropped first,
// and dst_map_ and quats_ are assigned only once all creations have succeeded. After a failure
// dst_map_ is therefore null, which makes the next run rebuild instead of using a partial set.
int SteadixRender::BuildDeviceObjects(int width, int height) {
  cube_faces_.clear();
  dst_map_.reset();
  quats_.reset();
  const int S = cube_->Size();
  for (int i = 0; i < cube_->FaceCount(); ++i) {
    auto face = std::make_shared<rir::oclMem>();
    const int status = MakeImage(*face, S, S, 3, CL_MEM_READ_ONLY);
    if (status != 0) {
      LLOG(VERBOSE) << "tmp_cube_map->initMem failed!";
      cube_faces_.clear();
      return status;
    }
    const cv::Mat& f = cube_->Face(i);
    // A matrix with gaps between its rows is cloned into a packed one, so the upload sees the rows
    // back to back.
    face->uploadImg(f.isContinuous() ? f : f.clone());
    cube_faces_.push_back(face);
  }
  auto dst = std::make_shared<rir::oclMem>();
  // Four floats per element where the runtime has no two-float images; the
  // kernel writes the same (u, v, 0, 0) either way.
  const int channels = HasTwoFloatImages(*session_) ? 2 : 4;
  int status = MakeImage(*dst, width, height, channels, CL_MEM_READ_WRITE);
  if (status != 0) {
    LLOG(VERBOSE) << "dst_map_img_->initMem failed!";
    cube_faces_.clear();
    return status;
  }
  auto quats = std::make_shared<rir::oclMem>();
  // The -1 stands for "not attempted" when shared memory is already ruled out, so both that case
  // and a refused shared buffer fall into the device-buffer branch below.
  status = use_svm_ ? quats->initBuffer(rir::oclMem::kSvmBuffer, kQuatBytes, CL_MEM_READ_ONLY,
                                        nullptr, session_)
                    : -1;
  if (status != 0) {
    status = quats->initBuffer(rir::oclMem::kDeviceBuffer, kQuatBytes, CL_MEM_READ_ONLY, nullptr,
                               session_);
  }
  if (status != 0) {
    LLOG(VERBOSE) << "ocl_quats_buffer_->initMem failed!";
    cube_faces_.clear();
    return status;
  }
  dst_map_ = dst;
  quats_ = quats;
  // Cleared only after all objects exist; an earlier return leaves the flag as it was and the
  // faces are uploaded again next time.
  faces_stale_ = false;
  return 0;
}

// The session is created once and then kept, so a new map size or lens costs only the image and
// buffer rebuild, not another kernel build.
int SteadixRender::InitOcl(int width, int height) {
  if (!session_ready_) {
    static const cl_queue_properties kQueueProperties[] = {
        CL_QUEUE_PROPERTIES, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, 0};
    // A session left by a failed attempt is dropped; each try starts afresh.
    session_ = std::make_shared<rir::oclSession>();
    int status = -1;
    // An exception from the OpenCL layer is turned into status -1, so callers have a single
    // failure path to handle.
    try {
      status = session_->create({{kKernelName, kKernelSource}}, kQueueProperties, nullptr);
    } catch (const rir::CLException& e) {
      LLOG(VERBOSE) << "steadix opencl: " << e.what();
      status = -1;
    }
    if (status != 0) {
      LLOG(VERBOSE) << "oclSess_->create failed!";
      return status;
    }
    session_ready_ = true;
    session_->logDeviceInfo();
  }
  return BuildDeviceObjects(width, height);
}

// Returns 0 only when the map has been fully written from the device result; other values tell
// ComputeMap's lambda that the device attempt failed.
int SteadixRender::getSteadixEquirectMap_RowByRowSweep(cv::OutputArray map, const float* r_w_f0,
                                                       const float* r_m_i, double time,
                                                       double sweep) {
  // Lowered first and raised only at the very end, so each early return leaves it false.
  last_on_device_ = false;
  cv::Mat image;
  if (!PrepareMapImage(map, image)) return -1;
  // New faces after InitLens, a new map image for another size.
  const bool stale = !ready_ || faces_stale_ || !dst_map_ || dst_map_->width != image.cols ||
                     dst_map_->height != image.rows;
  // The angle steps need no check here, because they are passed as kernel arguments on each run
  // rather than stored in a device object.
  if (stale) {
    const int status = InitOcl(image.cols, image.rows);
    if (status != 0) {
      LLOG(VERBOSE) << "InitOcl failed!";
      return status;
    }
    ready_ = true;
  }
  const FramePreparation frame =
      PrepareFrame(*gyro_, image.rows, image.cols, r_w_f0, r_m_i, time, sweep);
  float quats[kSweepSamples * 4];
  // Narrows the double samples to floats in x, y, z, w order, the layout the kernel relies on when
  // it takes q.xyz as the vector part and q.w as the scalar.
  for (int k = 0; k < kSweepSamples; ++k) {
    const Quatd& q = frame.samples[k];
    quats[4 * k + 0] = static_cast<float>(q.x);
    quats[4 * k + 1] = static_cast<float>(q.y);
    quats[4 * k + 2] = static_cast<float>(q.z);
    quats[4 * k + 3] = static_cast<float>(q.w);
  }
  int status = quats_->uploadBuffer(quats, kQuatBytes);
  if (status != 0) {
    LLOG(VERBOSE) << "uploadBuffer" << " error:" << status;
    return status;
  }
  const cl_uint size = static_cast<cl_uint>(cube_->Size());
  const float focal = cube_->Focal();
  const float thetaStep = static_cast<float>(frame.thetaStep);
  const float phiStep = static_cast<float>(frame.phiStep);
  // Arguments are positional and must follow the kernel's signature: six faces, size, focal, three
  // quaternions, samples, two steps, then the map. The entries hold addresses of locals and
  // members, so those must stay alive until the arguments have been set.
  std::vector<rir::oclExec::KernelArg> args;
  for (const auto& face : cube_faces_) args.push_back({sizeof(cl_mem), &face->image});
  args.push_back({sizeof(size), &size});
  args.push_back({sizeof(focal), &focal});
  args.push_back({sizeof(Quatf), &frame.r_m_f0});
  args.push_back({sizeof(Quatf), &frame.r_m_i});
  args.push_back({sizeof(Quatf), &frame.r_w_f0});
  args.push_back({sizeof(cl_mem), &quats_->buffer});
  args.push_back({sizeof(thetaStep), &thetaStep});
  args.push_back({sizeof(phiStep), &phiStep});
  args.push_back({sizeof(cl_mem), &dst_map_->image});
  status = rir::oclExec::AddTaskKernels(session_, kKernelName, args);
  if (status != 0) {
    LLOG(VERBOSE) << "AddTaskKernels" << " error:" << status;
    return status;
  }
  // Columns come first, since the kernel takes global id 0 as x and global id 1 as y.
  const size_t global[2] = {static_cast<size_t>(image.cols), static_cast<size_t>(image.rows)};
  status = rir::oclExec::ExecWithWait(session_, kKernelName, global, nullptr);
  if (status != 0) {
    LLOG(VERBOSE) << "ExecWithWait error" << " error:" << status;
    return status;
  }
  cv::Mat result;
  status = dst_map_->downloadImg(result);
  // Depth and size are checked before copying because copyTo reallocates its target when the
  // shapes differ, and image would then no longer refer to the storage prepared above.
  if (status != 0 || result.depth() != CV_32F || result.size() != image.size()) {
    LLOG(VERBOSE) << "downloadImg" << " error:" << status;
    return status != 0 ? status : -1;
  }
  if (result.channels() == 2) {
    result.copyTo(image);
  } else {
    // Source and destination channel pairs: 0 to 0 and 1 to 1. Channels 2 and 3 of the four-float
    // image are zero padding from the kernel and are dropped.
    const int pairs[] = {0, 0, 1, 1};
    cv::mixChannels(&result, 1, &image, 1, pairs, 2);
  }
  last_on_device_ = true;
  return 0;
}

}  // namespace steadix::opencl2
