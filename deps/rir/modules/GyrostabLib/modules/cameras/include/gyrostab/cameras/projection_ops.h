// Operations that both projection models share, written once over each
// model's core forms (fixed-size point, image point and Jacobians):
//   bool projectCore(const Vector3d&, Vector2d& uv, Matrix<double,2,3>* J, bool& written)
//   bool backProjectCore(const Vector2d& uv, Vector3d& p, Matrix<double,3,2>* J, int& written)
//   intrinsicsJacobianAt(const Vector3d&), distortionJacobianAt(const Vector3d&)
// and its parameter access (getParameters, setParameters, setImageSize,
// kFocalIndex).
// A homogeneous point (x, y, z, w) stands for -(x, y, z) when w < 0.
#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "gyrostab/cameras/eigen_args.h"

namespace cor::cameras::detail {

// Model must derive from ProjectionOps<Model>, because self() reaches it by static_cast and no
// virtual call. The methods copy an Eigen argument of whatever shape into a fixed-size vector, let
// the model's core form do the maths, then size and fill the caller's outputs.
template <typename Model>
class ProjectionOps {
 public:
  // Rescales focal lengths and principal point (about the image origin) to a
  // new image size. A zero or negative old or new size changes nothing.
  void scaleToImageSize(int32_t width, int32_t height) {
    Model& model = static_cast<Model&>(*this);
    const int32_t oldWidth = model.width();
    const int32_t oldHeight = model.height();
    // This guard comes before the divisions and before anything is changed, so a rejected size
    // leaves the model as it was.
    if (oldWidth <= 0 || oldHeight <= 0 || width <= 0 || height <= 0) return;
    // The cast keeps the division in floating point. Going from 1280 x 960 to 2560 x 1920 gives sx
    // = sy = 2, so fx 810 becomes 1620 and cx 640.3 becomes 1280.6.
    const double sx = static_cast<double>(width) / oldWidth;
    const double sy = static_cast<double>(height) / oldHeight;
    Eigen::VectorXd params;
    model.getParameters(params);
    // Four consecutive entries from f on are scaled in the order x, y, x, y. Entries outside that
    // run, such as a leading xi or trailing coefficients, are written back unchanged.
    const int f = Model::kFocalIndex;
    params[f] *= sx;
    params[f + 1] *= sy;
    params[f + 2] *= sx;
    params[f + 3] *= sy;
    model.setImageSize(width, height);
    model.setParameters(params);
  }

  template <typename I>
  bool isInsideImage(const Eigen::MatrixBase<I>& uv) const {
    // The ranges are half open: 0 is inside and the width itself is outside. A NaN coordinate
    // fails its comparisons and so counts as outside.
    return uv[0] >= 0.0 && uv[0] < static_cast<double>(self().width()) && uv[1] >= 0.0 &&
           uv[1] < static_cast<double>(self().height());
  }

  template <typename P, typename O>
  bool projectPoint(const Eigen::MatrixBase<P>& p, const Eigen::MatrixBase<O>& out) const {
    // Sizing happens before the projection, so a dynamic output has two entries even when the call
    // fails.
    Resize(out, 2, 1);
    Eigen::Vector2d uv = Eigen::Vector2d::Zero();
    bool written = false;
    const bool visible = self().projectCore(Eigen::Vector3d(p[0], p[1], p[2]), uv, nullptr, written);
    // Visibility and `written` are separate answers: an invisible point can still have a pixel.
    // When nothing was written, the caller's old values stay.
    if (written) Out(out) = uv;
    return visible;
  }
  template <typename P, typename O, typename J>
  bool projectPointWithJacobian(const Eigen::MatrixBase<P>& p, const Eigen::MatrixBase<O>& out,
                                const Eigen::MatrixBase<J>& jacobian) const {
    Resize(out, 2, 1);
    Eigen::Vector2d uv;
    // Starting from zero keeps the Jacobian defined if the core form returns early. Unlike the
    // pixel, it is handed to the caller whatever the outcome.
    Eigen::Matrix<double, 2, 3> j = Eigen::Matrix<double, 2, 3>::Zero();
    bool written = false;
    const bool visible = self().projectCore(Eigen::Vector3d(p[0], p[1], p[2]), uv, &j, written);
    if (written) Out(out) = uv;
    Assign(jacobian, j);
    return visible;
  }
  template <typename H, typename O>
  bool projectHomogeneousPoint(const Eigen::MatrixBase<H>& h, const Eigen::MatrixBase<O>& out) const {
    return projectPoint(StandsFor(h), out);
  }
  template <typename H, typename O, typename J>
  bool projectHomogeneousPointWithJacobian(const Eigen::MatrixBase<H>& h, const Eigen::MatrixBase<O>& out,
                                           const Eigen::MatrixBase<J>& jacobian) const {
    Eigen::Matrix<double, 2, 3> j3;
    const bool visible = projectPointWithJacobian(StandsFor(h), out, j3);
    Eigen::Matrix<double, 2, 4> j = Eigen::Matrix<double, 2, 4>::Zero();
    // For w < 0 the pixel is that of -(x, y, z), so by the chain rule the derivatives by x, y and
    // z change sign. The fourth column stays zero because w acts through its sign alone. The
    // explicit matrix type gives both arms of the conditional one type.
    j.template leftCols<3>() = h[3] < 0 ? Eigen::Matrix<double, 2, 3>(-j3) : j3;
    Assign(jacobian, j);
    return visible;
  }
  template <typename P>
  bool isPointVisible(const Eigen::MatrixBase<P>& p) const {
    Eigen::Vector2d uv = Eigen::Vector2d::Zero();
    return projectPoint(p, uv);
  }
  template <typename H>
  bool isHomogeneousPointVisible(const Eigen::MatrixBase<H>& h) const {
    return isPointVisible(StandsFor(h));
  }

  template <typename I, typename O>
  bool backProjectPoint(const Eigen::MatrixBase<I>& uv, const Eigen::MatrixBase<O>& out) const {
    // BackProject writes by index and does not resize, so the output must have its three entries
    // before the call.
    Resize(out, 3, 1);
    return BackProject(uv, out, static_cast<Eigen::Matrix<double, 3, 2>*>(nullptr));
  }
  template <typename I, typename O, typename J>
  bool backProjectPointWithJacobian(const Eigen::MatrixBase<I>& uv, const Eigen::MatrixBase<O>& out,
                                    const Eigen::MatrixBase<J>& jacobian) const {
    Resize(jacobian, 3, 2);
    Resize(out, 3, 1);
    Eigen::Matrix<double, 3, 2> j = Eigen::Matrix<double, 3, 2>::Zero();
    const bool ok = BackProject(uv, out, &j);
    Out(jacobian) = j;
    return ok;
  }
  template <typename I, typename O>
  bool backProjectToHomogeneous(const Eigen::MatrixBase<I>& uv, const Eigen::MatrixBase<O>& h) const {
    Resize(h, 4, 1);
    // w = 0 marks a direction, a point at infinity. Setting it first keeps it defined when the
    // back-projection fails.
    Out(h)[3] = 0.0;
    // head<3>() is a view into h, so x, y and z land in the caller's vector directly; h must
    // therefore be resized before the view is taken.
    return BackProject(uv, Out(h).template head<3>(), static_cast<Eigen::Matrix<double, 3, 2>*>(nullptr));
  }
  template <typename I, typename O, typename J>
  bool backProjectToHomogeneousWithJacobian(const Eigen::MatrixBase<I>& uv, const Eigen::MatrixBase<O>& h,
                                            const Eigen::MatrixBase<J>& jacobian) const {
    Resize(h, 4, 1);
    Out(h)[3] = 0.0;
    Resize(jacobian, 4, 2);
    // This also clears the fourth row, which nothing fills later: w is constant, so its derivative
    // by the pixel is zero.
    Out(jacobian).setZero();
    Eigen::Matrix<double, 3, 2> j = Eigen::Matrix<double, 3, 2>::Zero();
    const bool ok = BackProject(uv, Out(h).template head<3>(), &j);
    Out(jacobian).template topRows<3>() = j;
    return ok;
  }

  template <typename P, typename J>
  void intrinsicsJacobian(const Eigen::MatrixBase<P>& p, const Eigen::MatrixBase<J>& jacobian) const {
    Assign(jacobian, self().intrinsicsJacobianAt(Eigen::Vector3d(p[0], p[1], p[2])));
  }
  template <typename H, typename J>
  void homogeneousIntrinsicsJacobian(const Eigen::MatrixBase<H>& h, const Eigen::MatrixBase<J>& jacobian) const {
    Assign(jacobian, self().intrinsicsJacobianAt(StandsFor(h)));
  }
  template <typename P, typename J>
  void distortionJacobian(const Eigen::MatrixBase<P>& p, const Eigen::MatrixBase<J>& jacobian) const {
    Assign(jacobian, self().distortionJacobianAt(Eigen::Vector3d(p[0], p[1], p[2])));
  }
  template <typename H, typename J>
  void homogeneousDistortionJacobian(const Eigen::MatrixBase<H>& h, const Eigen::MatrixBase<J>& jacobian) const {
    Assign(jacobian, self().distortionJacobianAt(StandsFor(h)));
  }

 protected:
  template <typename H>
  static Eigen::Vector3d StandsFor(const Eigen::MatrixBase<H>& h) {
    const Eigen::Vector3d p(h[0], h[1], h[2]);
    // The size of w is not divided out, and w = 0 is treated like a positive w. For example (-0.6,
    // 0.4, -3, -2) gives (0.6, -0.4, 3).
    return h[3] < 0 ? Eigen::Vector3d(-p) : p;
  }

 private:
  const Model& self() const { return static_cast<const Model&>(*this); }

  // Writes the entries of the direction that the model produced (all three,
  // or only x and y when an omnidirectional back-projection fails).
  template <typename I, typename O>
  bool BackProject(const Eigen::MatrixBase<I>& uv, const Eigen::MatrixBase<O>& out,
                   Eigen::Matrix<double, 3, 2>* jacobian) const {
    // p has no initial value, so just the first `written` entries may be read.
    Eigen::Vector3d p;
    int written = 0;
    const bool ok = self().backProjectCore(Eigen::Vector2d(uv[0], uv[1]), p, jacobian, written);
    // With written = 2 the caller's z keeps its earlier value, and with written = 0 the output is
    // untouched.
    for (int k = 0; k < written; ++k) Out(out)[k] = p[k];
    return ok;
  }
};

}  // namespace cor::cameras::detail
