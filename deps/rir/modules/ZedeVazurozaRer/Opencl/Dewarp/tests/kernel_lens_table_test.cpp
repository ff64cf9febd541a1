// The GPU kernels' lens table: its rows, the rows borrowed from the render
// engine, and the OpenCL text generated from it.
#include <gtest/gtest.h>

#include <opencv2/core/ocl.hpp>

#include "OpenclDewarp/kernel_lens_table.h"
#include "rir/opencl_kernel_cache.h"
#include "Source/LensTables.h"

namespace {

using cor::kernel_lens::coefficients;
using cor::kernel_lens::Row;
using cor::kernel_lens::Table;

Row renderEngineRow(int type) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, type);
  Row r{};
  for (int k = 0; k < 5; ++k) r[k] = static_cast<float>(c[k]);
  return r;
}

TEST(KernelLensTable, RowsAndFallbacks) {
  const Row four{0.0007f, 0.0183f, 8.474e-6f, -5.955e-7f, 1.014e-9f};
  // Telling rows of the table.
  EXPECT_EQ(coefficients(4, Table::Opencl), four);
  EXPECT_EQ(coefficients(22, Table::Opencl), (Row{0.f, 1.f, 0.000268828f, 1.82414e-5f, -1.54088e-7f}));
  EXPECT_EQ(coefficients(32, Table::Opencl), (Row{0.f, 1.f, -1.6630e-3f, 4.0685e-5f, -3.4541e-7f}));
  EXPECT_EQ(coefficients(31, Table::Cuda), (Row{0.f, 0.10392f, 1.8477e-5f, 3.6264e-8f, -2.2362e-8f}));
  // Only the low byte counts; types without a row take the type-4 row.
  EXPECT_EQ(coefficients(0x100 + 22, Table::Opencl), coefficients(22, Table::Opencl));
  for (int t : {0, 5, 7, 20, 36, 200}) EXPECT_EQ(coefficients(t, Table::Opencl), four) << t;
  // The CUDA kernel knows fewer rows; where it knows one, the two agree.
  for (int t : {3, 14, 17, 22, 40}) EXPECT_EQ(coefficients(t, Table::Cuda), four) << t;
  for (int t : {1, 2, 6, 8, 9, 10, 11, 12, 13, 25, 31})
    EXPECT_EQ(coefficients(t, Table::Cuda), coefficients(t, Table::Opencl)) << t;
  // Rows of the kernels' own that differ from the render engine's.
  for (int t : {12, 17, 25}) EXPECT_NE(coefficients(t, Table::Opencl), renderEngineRow(t)) << t;
}

TEST(KernelLensTable, MissingTypesTakeTheRenderEngineRows) {
  for (int t : {21, 41, 42, 45, 50}) {
    EXPECT_EQ(coefficients(t, Table::Opencl), renderEngineRow(t)) << t;
    EXPECT_EQ(coefficients(t, Table::Cuda), renderEngineRow(t)) << t;
    EXPECT_NE(coefficients(t, Table::Opencl), coefficients(4, Table::Opencl)) << t;
  }
}

TEST(KernelLensTable, GeneratedOpenclTextGivesEveryRow) {
  ASSERT_TRUE(cv::ocl::useOpenCL()) << "OpenCL is not in use (OPENCV_OPENCL_DEVICE=:CPU:?)";
  ASSERT_NE(cv::ocl::Device::getDefault().ptr(), nullptr);
  static cor::ocl_kernels::ProgramCache& program = cor::ocl_kernels::ProgramCache::forProcess([] {
    return cor::kernel_lens::openclSource() +
           "__kernel void rows(__global float* out) {\n"
           "  const int t = get_global_id(0);\n"
           "  if (t >= 256) return;\n"
           "  float c[5];\n"
           "  cl_getCoeff(t, c);\n"
           "  for (int k = 0; k < 5; ++k) out[5 * t + k] = c[k];\n"
           "  out[5 * 256 + t] = cl_fov2Radius(95.0f, t);\n"
           "}\n";
  });
  cv::UMat out(1, 6 * 256, CV_32FC1, cv::Scalar(0));
  ASSERT_EQ(cor::ocl_kernels::launch(program, "rows", 256, 1, cv::ocl::KernelArg::PtrWriteOnly(out)), 0);
  cv::Mat got;
  out.copyTo(got);
  const auto table = cor::kernel_lens::dense(Table::Opencl);
  for (int t = 0; t < 256; ++t) {
    for (int k = 0; k < 5; ++k) ASSERT_EQ(got.at<float>(0, 5 * t + k), table[t][k]) << t << " c" << k;
    EXPECT_NEAR(got.at<float>(0, 5 * 256 + t), cor::kernel_lens::evaluate(table[t], 95.f),
                1e-5 * std::abs(cor::kernel_lens::evaluate(table[t], 95.f)) + 1e-7)
        << t;
  }
}

}  // namespace
