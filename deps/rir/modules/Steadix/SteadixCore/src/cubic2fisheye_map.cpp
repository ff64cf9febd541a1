/*
 * Builds and reads a table over the six faces of a cube that turns a viewing direction into a lens
 * image coordinate and a blend weight. Init asks the lens model once per texel; LookupDirection
 * then answers from the table by picking a face and handing the position to Sample. Resample and
 * RenderCubeImage walk the texels of another cube and read this one through LookupDirection, so
 * Init has to run first or they see weight 0. The last two functions flatten lens parameters into
 * plain records.
 */
#include "steadix/cubic2fisheye_map.h"

#include <cmath>

#include "maps/bilinear_core.h"
#include "maps/row_bands.h"
#include "steadix/worker_pool.h"

namespace steadix {

Cubic2FisheyeMap::Cubic2FisheyeMap() { Allocate(size_); }

Cubic2FisheyeMap::Cubic2FisheyeMap(int size, float focal) : focal_(focal), size_(size) {
  Allocate(size_);
}

// faces_ and stacked_ are headers on the memory of cube_data_, so all three must be replaced
// together. Row face * size + i of stacked_ is row i of faces_[face]; the byte offsets need
// CubeTexel to be exactly three floats.
void Cubic2FisheyeMap::Allocate(int size) {
  size_ = size;
  const int dims[3] = {face_count_, size, size};
  cube_data_ = cv::Mat(3, dims, CV_32FC3, cv::Scalar::all(0));
  const size_t faceBytes = static_cast<size_t>(size) * size * sizeof(CubeTexel);
  for (int f = 0; f < face_count_; ++f) {
    faces_[f] = cv::Mat(size, size, CV_32FC3, cube_data_.data + f * faceBytes);
  }
  stacked_ = cv::Mat(face_count_ * size, size, CV_32FC3, cube_data_.data);
}

namespace {

// Runs fn(face, row, column, direction) for every texel of a cube of edge S
// and the given focal, in row bands on the Steadix pool.
template <class Fn>
void ForEachTexel(int S, float focal, Fn&& fn) {
  const float N = static_cast<float>(S);
  // Texel j lies at (2j - S) / (S * focal) on its face. With S = 4 and focal 1, columns 0 to 3
  // give -1, -0.5, 0 and 0.5.
  const float s = static_cast<float>(1.0 / static_cast<double>(N * focal));
  // The bands run concurrently, so fn may write only what belongs to its own texel. A stacked row
  // splits into face and row: for S = 4, row 13 is row 1 of face 3.
  cor::runRowBandsOnPool(SteadixPool(), cor::RowSplit::Ceiling, 4, 6 * S, [&](int first, int end) {
    for (int sr = first; sr < end; ++sr) {
      const int face = sr / S;
      const int i = sr % S;
      for (int j = 0; j < S; ++j) {
        float d[3];
        FaceDirection(face, static_cast<float>(2 * j - S) * s, static_cast<float>(2 * i - S) * s, d);
        fn(face, i, j, d);
      }
    }
  });
}

// r·d for a 3 × 3 matrix stored column after column.
inline void Rotate(const float* r, const float* d, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = r[k] * d[0] + r[3 + k] * d[1] + r[6 + k] * d[2];
}

}  // namespace

void Cubic2FisheyeMap::Init(const FisheyeModel& model, const float* rotation, int size, float focal) {
  if (size != size_) Allocate(size);
  focal_ = focal;
  const int S = size_;
  const double fov = model.GetFieldOfView();
  // The negated test also sends a NaN field of view down this branch.
  if (!(fov > 0.0)) {
    // Nothing of the lens is known: weight 0 everywhere.
    cube_data_.setTo(cv::Scalar::all(0));
    return;
  }
  // The weight falls linearly over the overlap beyond 90 degrees. A 200 degree lens has half 100,
  // excess 10, inner 80 and outer 100 degrees, so a ray at 90 gets 0.5. At exactly 180 degrees
  // ramp is infinite, but inner equals outer and the ramp is not reached.
  const float half = static_cast<float>(fov * 0.5 * 3.1415927410125732 / 180.0);
  const float excess = half - 1.5707964f;
  const float inner = 1.5707964f - excess;
  const float outer = excess + 1.5707964f;
  const float ramp = 1.0f / (2.0f * excess);

  float M[9];
  LensFrameMatrix(model, rotation, M);
  ForEachTexel(S, focal_, [&](int face, int i, int j, const float* d) {
    float dir[3];
    Rotate(M, d, dir);
    float u = 0, v = 0;
    const float theta = model.ProjectToImageWithAngle(dir, u, v);
    float w = theta < inner ? 1.0f : theta < outer ? (outer - theta) * ramp : 0.0f;
    // One non-finite value clears the whole texel, because interpolation would otherwise spread it
    // to lookups beside it.
    if (!std::isfinite(u) || !std::isfinite(v) || !std::isfinite(w)) u = v = w = 0.0f;
    stacked_.ptr<CubeTexel>(face * S + i)[j] = CubeTexel{u, v, w};
  });
}

// Computes L · rotation, both stored column after column, using the upper 3 × 3 part of L. A
// direction is thus turned by rotation first and by the lens second. out must not overlap
// rotation, which is still read while out is written.
void LensFrameMatrix(const FisheyeModel& model, const float* rotation, float* out) {
  const glm::mat4 L = model.RotateMatrix();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out[c * 3 + r] = L[0][r] * rotation[c * 3 + 0] + L[1][r] * rotation[c * 3 + 1] +
                       L[2][r] * rotation[c * 3 + 2];
    }
  }
}

CubeTexel Cubic2FisheyeMap::LookupDirection(const float* d) const {
  const CubeFacePoint f = CubeFaceOf(d);
  // Inverts the spacing of ForEachTexel: with size 4 and focal 1, a face coordinate of 0.5 gives
  // (0.5 * 4 + 4) * 0.5 = 3, the column it came from.
  const float scale = static_cast<float>(size_) * focal_;
  const float S = static_cast<float>(size_);
  return Sample(f.face, (f.p / f.m * scale + S) * 0.5f, (f.q / f.m * scale + S) * 0.5f);
}

CubeTexel Cubic2FisheyeMap::Sample(int face, float column, float row) const {
  using namespace cor::bilinear;
  CubeTexel t;
  // Writes three floats from t.u onwards, so u, v and w must stay adjacent. Positions past an edge
  // clamp within this face; no neighbouring face is blended in.
  sample<float, float, Border::Clamp, Border::Clamp, Coords::Pixel, Sum::TopLeftFirst>(
      viewOf<float>(faces_[face], 3), column, row, &t.u, 3);
  return t;
}

void Cubic2FisheyeMap::Resample(Cubic2FisheyeMap& target, const float* rotation) const {
  // The target is overwritten while this cube is being read, so they must differ. The target keeps
  // its own size and focal length.
  CV_Assert(&target != this);
  const int S = target.size_;
  ForEachTexel(S, target.focal_, [&](int face, int i, int j, const float* d) {
    float dir[3];
    Rotate(rotation, d, dir);
    target.stacked_.ptr<CubeTexel>(face * S + i)[j] = LookupDirection(dir);
  });
}

void Cubic2FisheyeMap::RenderCubeImage(const cv::Mat& source, cv::Mat& cube, int size) const {
  CV_Assert(size > 0 && !source.empty() && source.dims == 2 && source.channels() >= 3 &&
            (source.depth() == CV_8U || source.depth() == CV_32F));
  cv::Mat image = source;
  if (source.depth() == CV_8U) {
    source.convertTo(image, CV_32F, 1.0 / 255.0);
  } else if (source.data == cube.data) {
    image = source.clone();  // drawn into its own memory
  }
  const cor::bilinear::ImageView<float> view = cor::bilinear::viewOf<float>(image);
  cube.create(size, 6 * size, CV_32FC4);
  ForEachTexel(size, focal_, [&](int face, int i, int j, const float* d) {
    // The faces lie side by side: for size 4, column 1 of face 2 is image column 9. Bands of
    // different faces share image rows but not pixels.
    float* out = cube.ptr<float>(i) + 4 * (face * size + j);
    const CubeTexel t = LookupDirection(d);
    if (t.w == 0.0f) {
      out[0] = out[1] = out[2] = out[3] = 0.0f;
      return;
    }
    using namespace cor::bilinear;
    sample<float, float, Border::Clamp, Border::Clamp, Coords::UnitBySize, Sum::TopLeftFirst>(
        view, t.u, t.v, out, 3);
    out[3] = t.w;
  });
}

LensRecord PackLensRecord(const FisheyeImageModel& model) {
  const cuda::compatible::LenModel m = model.PackLenModel();
  LensRecord r{};
  for (int i = 0; i < 5; ++i) r.coefficients[i] = m.coefficients[i];
  r.fieldOfView = m.fieldOfView;
  r.cx = m.cx;
  r.cy = m.cy;
  r.radius = m.radius;
  r.lensType = model.lensType;
  return r;
}

cv::Mat PackLensRow(const FisheyeImageModel& model, int& width, int& height, int& mirrored) {
  const LensRecord r = PackLensRecord(model);
  width = model.width;
  height = model.height;
  mirrored = model.mirrored;
  // Reads nine consecutive floats starting at the coefficients, so the row depends on the member
  // order of LensRecord. The clone is needed because the header only borrows the local r.
  return cv::Mat(1, 9, CV_32F, const_cast<float*>(r.coefficients)).clone();
}

}  // namespace steadix
