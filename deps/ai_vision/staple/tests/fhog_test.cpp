// FHOG features: against dlib's extractor (the same 31-channel layout) on
// textured patches, and closed forms of the stages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bva/staple/fhog.h"

#ifdef COR_HAVE_DLIB
#include <dlib/image_transforms/fhog.h>
#include <dlib/opencv/cv_image.h>
#endif

namespace {

constexpr float kPi = 3.14159265f;

// Blurred noise gives soft gradients and the lines and discs add hard edges. The fixed seed
// repeats the same image within a build, so two extractors can be fed equal input.
cv::Mat TexturedPatch(int rows, int cols, unsigned seed) {
  cv::Mat img(rows, cols, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(img, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
  cv::GaussianBlur(img, img, cv::Size(0, 0), 1.5);
  for (int i = 0; i < 6; i++) {
    const cv::Point a(rng.uniform(0, cols), rng.uniform(0, rows));
    const cv::Point b(rng.uniform(0, cols), rng.uniform(0, rows));
    cv::line(img, a, b, cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)), 3);
    cv::circle(img, a, rng.uniform(4, 12), cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), 40), -1);
  }
  return img;
}

// Pearson correlation, which ignores scale and offset: 1, 2, 3 against 2, 4, 6 gives 1. Both
// inputs need the same length, and a constant one gives NaN, which fails the EXPECT_GT that uses
// it.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); i++) {
    ma += a[i];
    mb += b[i];
  }
  ma /= double(a.size());
  mb /= double(b.size());
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); i++) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

// Column-major planes of one image, as the stages take them.
std::vector<float> Planes(const cv::Mat& bgr) {
  const int h = bgr.rows, w = bgr.cols;
  // Starting from size_t keeps the whole product out of int arithmetic.
  std::vector<float> p(size_t(3) * h * w);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const cv::Vec3b v = bgr.at<cv::Vec3b>(y, x);
      // Column-major with the planes one after another: for h = 10 and w = 13, plane 1 at x = 2, y
      // = 3 is entry 130 + 20 + 3 = 153. The index 2 - c turns BGR into RGB.
      for (int c = 0; c < 3; c++) p[size_t(c) * h * w + size_t(x) * h + y] = v[2 - c];
    }
  }
  return p;
}

#ifdef COR_HAVE_DLIB
TEST(Fhog, AgreesWithDlibsExtractorGroupByGroup) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const cv::Mat img = TexturedPatch(96, 128, seed);
    cv::Mat ours;
    bva::ComputeFhog31(ours, img, 4, 9, 0.2f, false);
    // 96 and 128 pixels in cells of 4 make 24 x 32.
    ASSERT_EQ(ours.rows, 24);
    ASSERT_EQ(ours.cols, 32);
    dlib::array2d<dlib::matrix<float, 31, 1>> theirs;
    dlib::cv_image<dlib::bgr_pixel> view(img);
    dlib::extract_fhog_features(view, theirs, 4);
    // dlib drops the outer ring of cells: its cell (r, c) is ours (r + 1, c + 1).
    ASSERT_EQ(theirs.nr(), ours.rows - 2);
    ASSERT_EQ(theirs.nc(), ours.cols - 2);
    struct Group {
      const char* name;
      int first, count;
      double floor;
    };
    // Each group is judged on its own, so that poor agreement in the 4 texture planes cannot hide
    // behind the 18 sensitive ones.
    for (const Group& g : {Group{"sensitive", 0, 18, 0.9}, Group{"insensitive", 18, 9, 0.9},
                           Group{"texture", 27, 4, 0.9}}) {
      std::vector<double> a, b;
      // One more ring is skipped on top of the one dlib drops, so cells near the border, where the
      // two may differ, stay out of the comparison. Of dlib's 22 x 30 cells, 20 x 28 are used.
      for (long r = 1; r + 1 < theirs.nr(); r++) {
        for (long c = 1; c + 1 < theirs.nc(); c++) {
          // Channels are interleaved, so a cell starts 31 floats after the one to its left.
          const float* cell = ours.ptr<float>(int(r) + 1) + size_t(c + 1) * 31;
          for (int k = g.first; k < g.first + g.count; k++) {
            a.push_back(cell[k]);
            b.push_back(theirs[r][c](k));
          }
        }
      }
      const double corr = Correlation(a, b);
      EXPECT_GT(corr, g.floor) << g.name;
      std::printf("%s correlation %.4f\n", g.name, corr);
    }
  }
}
#endif

TEST(Fhog, GridSizesAndTheCrop) {
  struct Case {
    int rows, cols, cell;
    bool crop;
    int cellRows, cellCols;
  };
  // Without the crop the grid is the number of whole cells: 10 / 4 = 2 rows and 13 / 4 = 3
  // columns. With it, 64 pixels give 16 cells and lose one at each end, leaving 14.
  const Case cases[] = {
      {10, 13, 4, false, 2, 3},  // the last two rows and last column do not count
      {12, 14, 4, true, 1, 2},   // crop: first and last row, only the first column
      {64, 64, 4, false, 16, 16},
      {64, 64, 4, true, 14, 14},
  };
  for (const Case& c : cases) {
    cv::Mat out;
    bva::ComputeFhog31(out, TexturedPatch(c.rows, c.cols, 5), c.cell, 9, 0.2f, c.crop);
    EXPECT_EQ(out.rows, c.cellRows) << c.rows << "x" << c.cols;
    EXPECT_EQ(out.cols, c.cellCols) << c.rows << "x" << c.cols;
    EXPECT_EQ(out.channels(), 31);
  }
}

TEST(Fhog, PixelsBeyondTheLastWholeCellDoNotCount) {
  // 10 rows x 13 columns of cell 4: 2 x 3 cells; rows 8-9 and column 12 lie
  // beyond them.
  const int h = 10, w = 13;
  std::vector<float> mag(size_t(h) * w, 1.0f), ori(size_t(h) * w, 1.0f);
  // 18 orientation bins for each of the 2 x 3 cells.
  std::vector<float> a(size_t(18) * 6), b(size_t(18) * 6);
  bva::GradientHistogram(mag.data(), ori.data(), h, w, 4, 18, true, -1, a.data());
  for (int x = 0; x < w; x++) {
    for (int y = 0; y < h; y++) {
      // A weight of 1000 against 1 would change the sums visibly if even one outer pixel were
      // counted, and the vectors are compared exactly.
      if (y >= 8 || x >= 12) mag[size_t(x) * h + y] = 1000.0f;
    }
  }
  bva::GradientHistogram(mag.data(), ori.data(), h, w, 4, 18, true, -1, b.data());
  EXPECT_EQ(a, b);
}

TEST(Fhog, AVerticalEdgePutsItsEnergyInTheHorizontalGradientBins) {
  cv::Mat img(32, 32, CV_8UC3, cv::Scalar::all(20));
  // The step falls on a cell boundary, column 16, and is the only gradient in the image.
  img.colRange(16, 32).setTo(cv::Scalar::all(230));  // dark to bright: gradient along +x
  cv::Mat f;
  bva::ComputeFhog32(f, img, 4, 9, 0.2f, false);
  // Bins are summed over all cells because the edge's energy spreads to the cells around it.
  double sensitive[18] = {}, insensitive[9] = {};
  for (int y = 0; y < f.rows; y++) {
    for (int x = 0; x < f.cols; x++) {
      const float* c = f.ptr<float>(y) + size_t(x) * 32;
      for (int k = 0; k < 18; k++) sensitive[k] += c[k];
      for (int k = 0; k < 9; k++) insensitive[k] += c[18 + k];
    }
  }
  double sumS = 0, sumU = 0;
  for (double v : sensitive) sumS += v;
  for (double v : insensitive) sumU += v;
  // The 18 sensitive bins cover the full circle in steps of 20 degrees, so a gradient along +x is
  // bin 0. The 9 insensitive bins cover half a circle and also start there.
  EXPECT_GT(sensitive[0] / sumS, 0.99);
  EXPECT_GT(insensitive[0] / sumU, 0.99);
  // Bright to dark points the other way round the circle, the same half circle.
  cv::Mat flipped;
  cv::flip(img, flipped, 1);
  bva::ComputeFhog32(f, flipped, 4, 9, 0.2f, false);
  double opposite = 0, total = 0, u0 = 0, utotal = 0;
  for (int y = 0; y < f.rows; y++) {
    for (int x = 0; x < f.cols; x++) {
      const float* c = f.ptr<float>(y) + size_t(x) * 32;
      // The flipped edge points to 180 degrees, which is 180 / 20 = bin 9 of the sensitive set and
      // folds back to bin 0 of the insensitive set.
      opposite += c[9];
      for (int k = 0; k < 18; k++) total += c[k];
      u0 += c[18];
      for (int k = 0; k < 9; k++) utotal += c[18 + k];
    }
  }
  EXPECT_GT(opposite / total, 0.99);
  EXPECT_GT(u0 / utotal, 0.99);
}

TEST(Fhog, AConstantPatchHasNoOrientationAndPlane31IsZero) {
  const cv::Mat flat(40, 40, CV_8UC3, cv::Scalar(90, 120, 200));
  cv::Mat f;
  bva::ComputeFhog32(f, flat, 4, 9, 0.2f, false);
  double orientation = 0;
  for (int y = 0; y < f.rows; y++) {
    for (int x = 0; x < f.cols; x++) {
      const float* c = f.ptr<float>(y) + size_t(x) * 32;
      // Only the 27 orientation planes are tested; the texture planes from 27 on are left out of
      // this claim.
      for (int k = 0; k < 27; k++) orientation = std::max(orientation, double(c[k]));
    }
  }
  EXPECT_LT(orientation, 1e-6);
  // A textured patch is used here, so a zero plane 31 cannot come from the input being flat.
  bva::ComputeFhog32(f, TexturedPatch(40, 40, 4), 4, 9, 0.2f, false);
  for (int y = 0; y < f.rows; y++) {
    for (int x = 0; x < f.cols; x++) EXPECT_EQ(f.ptr<float>(y)[size_t(x) * 32 + 31], 0.0f);
  }
  // The 28-channel form: channel 0 zero, channels 1..27 the first 27 planes.
  cv::Mat f28, f31;
  const cv::Mat tex = TexturedPatch(40, 40, 6);
  bva::ComputeFhog28(f28, tex, 4, 9, 0.2f, false);
  bva::ComputeFhog31(f31, tex, 4, 9, 0.2f, false);
  for (int x = 0; x < f28.cols; x++) {
    EXPECT_EQ(f28.ptr<float>(3)[size_t(x) * 28], 0.0f);
    // The 28-channel form is shifted by one: its channel 10 holds plane 9 of the 31-channel form.
    for (int k = 0; k < 27; k++) EXPECT_EQ(f28.ptr<float>(3)[size_t(x) * 28 + 1 + k], f31.ptr<float>(3)[size_t(x) * 31 + k]);
  }
}

TEST(Fhog, TheArcCosineTableFollowsItsDefinition) {
  // The pointer is to the middle of the table, so negative indices are valid; entry k holds the
  // arc cosine of k / 10000.
  const float* t = bva::ArcCosineTable();
  EXPECT_FLOAT_EQ(t[0], float(std::acos(0.0)));
  EXPECT_FLOAT_EQ(t[5000], float(std::acos(0.5)));
  EXPECT_FLOAT_EQ(t[-5000], float(std::acos(-0.5)));
  // Entries past 10000 absorb a cosine that rounding has pushed just above 1.
  for (int k = 10000; k < 10010; k++) EXPECT_EQ(t[k], 0.0f) << k;
  // The cap sits just under pi, so an angle read from the table stays below pi even at -1 and
  // beyond.
  const float cap = kPi - 1e-6f;
  for (int k = -10010; k <= -10000; k++) EXPECT_EQ(t[k], cap) << k;
  float largest = 0;
  for (int k = -10010; k < 10010; k++) largest = std::max(largest, t[k]);
  EXPECT_EQ(largest, cap);
  // Two threads using it first at once get one table.
  const float* seen[2] = {nullptr, nullptr};
  std::thread a([&] { seen[0] = bva::ArcCosineTable(); });
  std::thread b([&] { seen[1] = bva::ArcCosineTable(); });
  a.join();
  b.join();
  // Compares addresses, not contents: both threads must be handed the same table.
  EXPECT_EQ(seen[0], t);
  EXPECT_EQ(seen[1], t);
}

TEST(Fhog, FirstUseFromTwoThreadsComputesTheSameFeatures) {
  const cv::Mat img = TexturedPatch(48, 48, 11);
  cv::Mat outs[2];
  std::thread a([&] { bva::ComputeFhog31(outs[0], img, 4, 9, 0.2f, false); });
  std::thread b([&] { bva::ComputeFhog31(outs[1], img, 4, 9, 0.2f, false); });
  a.join();
  b.join();
  // The largest absolute difference must be exactly 0, so the two threads may not differ even by
  // rounding.
  EXPECT_EQ(cv::norm(outs[0], outs[1], cv::NORM_INF), 0.0);
}

TEST(Fhog, GradientStageCases) {
  // A uniform image: magnitude about 1e-10 and orientation pi/2 everywhere,
  // so every weight lands in sensitive bin 5 of 18.
  {
    const cv::Mat flat(8, 8, CV_8UC3, cv::Scalar::all(77));
    const std::vector<float> p = Planes(flat);
    std::vector<float> mag(64), ori(64);
    bva::GradientMagnitude(p.data(), 8, 8, 3, true, mag.data(), ori.data());
    for (int i = 0; i < 64; i++) {
      EXPECT_NEAR(mag[size_t(i)], 1e-10, 1e-12);
      EXPECT_FLOAT_EQ(ori[size_t(i)], float(std::acos(0.0)));
    }
    std::vector<float> hist(18 * 4);
    bva::GradientHistogram(mag.data(), ori.data(), 8, 8, 4, 18, true, -1, hist.data());
    for (int b = 0; b < 18; b++) {
      for (int c = 0; c < 4; c++) {
        // pi/2 divided by a bin width of 2pi / 18 is 4.5, which rounds up to bin 5.
        if (b == 5) EXPECT_GT(hist[size_t(b) * 4 + c], 0.0f);
        else EXPECT_EQ(hist[size_t(b) * 4 + c], 0.0f);
      }
    }
  }
  // Green and blue with the same squared gradient, larger than red's: green's
  // (along x) wins over blue's (along y).
  {
    cv::Mat img(4, 4, CV_8UC3, cv::Scalar::all(0));
    for (int y = 0; y < 4; y++) {
      // Vec3b is in BGR order, so blue rises by 40 down the rows, green by 40 along the columns
      // and red by only 5.
      for (int x = 0; x < 4; x++) img.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(40 * y), uchar(40 * x), uchar(5 * x));
    }
    const std::vector<float> p = Planes(img);
    std::vector<float> mag(16), ori(16);
    bva::GradientMagnitude(p.data(), 4, 4, 3, true, mag.data(), ori.data());
    // Entry 1 * 4 + 1 is the inner pixel x = 1, y = 1, where the central difference of green is
    // (80 - 0) / 2 = 40. An angle near 0 shows that green was chosen, as blue would give about
    // pi/2.
    EXPECT_NEAR(ori[size_t(1) * 4 + 1], 0.0f, 0.03f);  // along +x
    EXPECT_NEAR(mag[size_t(1) * 4 + 1], 40.0f, 0.05f);
  }
  // An orientation of 2pi * 17.6 / 18 rounds to bin 18, which wraps to 0.
  {
    const std::vector<float> mag(4, 1.0f), ori(4, float(2 * CV_PI * 17.6 / 18));
    std::vector<float> hist(18 * 4);
    bva::GradientHistogram(mag.data(), ori.data(), 2, 2, 1, 18, true, -1, hist.data());
    // With cells of one pixel the 2 x 2 image has 4 cells, so the first 4 entries are bin 0 and
    // the rest are the other 17 bins.
    for (int c = 0; c < 4; c++) EXPECT_GT(hist[size_t(c)], 0.0f);
    for (size_t i = 4; i < hist.size(); i++) EXPECT_EQ(hist[i], 0.0f);
  }
  // Odd binning scales the border cells by 8/7 (corners twice).
  {
    const int n = 5;
    // An angle of 0.1 is 0.29 of a bin width and rounds to bin 0, so the first n * n entries hold
    // all the weight.
    const std::vector<float> mag(n * n, 1.0f), ori(n * n, 0.1f);
    std::vector<float> hist(size_t(18) * n * n);
    bva::GradientHistogram(mag.data(), ori.data(), n, n, 1, 18, true, -1, hist.data());
    const float f = 8.0f / 7.0f;
    // The centre cell, (2, 2), lies away from the borders and keeps its weight of 1. An edge cell
    // becomes 8/7 and a corner 64/49.
    EXPECT_FLOAT_EQ(hist[size_t(2) * n + 2], 1.0f);
    EXPECT_FLOAT_EQ(hist[size_t(0) * n + 2], f);
    EXPECT_FLOAT_EQ(hist[size_t(2) * n + 0], f);
    EXPECT_FLOAT_EQ(hist[size_t(0) * n + 0], f * f);
    EXPECT_FLOAT_EQ(hist[size_t(n - 1) * n + n - 1], f * f);
    // Even binning: no factor.
    bva::GradientHistogram(mag.data(), ori.data(), n, n, 1, 18, true, -2, hist.data());
    EXPECT_FLOAT_EQ(hist[0], 1.0f);
  }
}

TEST(Fhog, OneChannelPatchesAndGridsWithoutABlock) {
  const cv::Mat colour = TexturedPatch(32, 32, 12);
  cv::Mat grey, grey3;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
  cv::Mat a, b;
  bva::ComputeFhog31(a, grey, 4, 9, 0.2f, false);
  bva::ComputeFhog31(b, grey3, 4, 9, 0.2f, false);
  // Three equal planes have equal gradients, so whichever plane wins, the result must match the
  // one-channel path exactly.
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
  // One cell row: no 2 x 2 block, an all-zero map of the grid's size.
  cv::Mat thin;
  // 6 rows hold one whole cell row and 40 columns hold ten. The patch is textured, so the zeros
  // come from the missing block and not from a lack of gradients.
  bva::ComputeFhog31(thin, TexturedPatch(6, 40, 3), 4, 9, 0.2f, false);
  EXPECT_EQ(thin.rows, 1);
  EXPECT_EQ(thin.cols, 10);
  EXPECT_EQ(cv::norm(thin, cv::NORM_INF), 0.0);
}

TEST(Fhog, FeatureMapAndComplexPlanes) {
  const cv::Mat patch = TexturedPatch(40, 60, 13);
  // cv::Size takes the width first: 60 / 4 = 15 columns and 40 / 4 = 10 rows, the same grid that
  // the features have.
  const cv::Size size(15, 10);
  // A constant window of 0.5 makes its effect easy to check, as each expected value is simply
  // halved.
  cv::Mat window(size, CV_32F, cv::Scalar(0.5f));
  cv::Mat map;
  bva::MakeFhogFeatureMap(patch, size, window, 4, map);
  ASSERT_EQ(map.rows, 10);
  ASSERT_EQ(map.cols, 15);
  ASSERT_EQ(map.channels(), 28);
  cv::Mat small, grey, f28;
  cv::resize(patch, small, size, 0, 0, cv::INTER_AREA);
  cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
  bva::ComputeFhog28(f28, patch, 4, 9, 0.2f, false);
  for (int y = 0; y < 10; y++) {
    for (int x = 0; x < 15; x++) {
      const float* c = map.ptr<float>(y) + size_t(x) * 28;
      // Channel 0 is the grey level of the shrunken patch moved to -0.5 through 0.5 and then
      // windowed, so a grey of 255 gives 0.25.
      EXPECT_FLOAT_EQ(c[0], (grey.at<uchar>(y, x) * (1.0f / 255.0f) - 0.5f) * 0.5f);
      EXPECT_FLOAT_EQ(c[7], f28.ptr<float>(y)[size_t(x) * 28 + 7] * 0.5f);
    }
  }
  // The one element already there stays first, so 28 channels make 29 planes and channel 0 of the
  // map is planes[1].
  std::vector<cv::Mat> planes(1);  // appended after what is there
  bva::SplitToComplexPlanes(map, planes);
  ASSERT_EQ(planes.size(), 29u);
  EXPECT_EQ(planes[1].type(), CV_32FC2);
  EXPECT_FLOAT_EQ(planes[1].at<cv::Vec2f>(2, 3)[0], map.ptr<float>(2)[3 * 28]);
  EXPECT_EQ(planes[1].at<cv::Vec2f>(2, 3)[1], 0.0f);
}

TEST(Fhog, PlainHogAndTheOtherStages) {
  const cv::Mat img = TexturedPatch(16, 16, 14);
  const std::vector<float> p = Planes(img);
  std::vector<float> mag(256), ori(256);
  bva::GradientMagnitude(p.data(), 16, 16, 3, false, mag.data(), ori.data());
  // With the full-circle flag off, angles cover only half a circle and must stay below pi.
  for (float o : ori) EXPECT_LT(o, kPi);
  const bva::FhogPlanes hog = bva::ComputeHog(mag.data(), ori.data(), 16, 16, 4, 9, false, 1, 0.2f);
  // 9 orientations times 4 block normalisations.
  EXPECT_EQ(hog.planeCount, 36);
  EXPECT_EQ(hog.rows, 4);
  float largest = 0;
  for (float v : hog.data) largest = std::max(largest, v);
  // Normalised values are clipped at 0.2; the check after it makes sure that the planes are not
  // simply empty.
  EXPECT_LE(largest, 0.2f);
  EXPECT_GT(largest, 0.0f);
  std::vector<float> gx(p.size()), gy(p.size());
  bva::ImageGradients(p.data(), 16, 16, 3, gx.data(), gy.data());
  // Central difference inside, one-sided at the first column.
  EXPECT_FLOAT_EQ(gx[size_t(5) * 16 + 3], (p[size_t(6) * 16 + 3] - p[size_t(4) * 16 + 3]) * 0.5f);
  EXPECT_FLOAT_EQ(gx[3], p[size_t(1) * 16 + 3] - p[3]);
  std::vector<float> m = {2.0f, 4.0f}, s = {1.0f, 3.0f};
  // Each magnitude is divided by its smoothed value plus the constant: 2 / (1 + 1) and 4 / (3 + 1)
  // both give 1.
  bva::NormalizeGradientMagnitude(m.data(), s.data(), 2, 1.0f);
  EXPECT_FLOAT_EQ(m[0], 1.0f);
  EXPECT_FLOAT_EQ(m[1], 1.0f);
}

}  // namespace
