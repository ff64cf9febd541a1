// cor::myMatchTemplate against cv::matchTemplate, its edge rules and its
// failure texts.
#include "mytemplmatch/my_match_template.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>
#include "llog_testing/logged_text.h"

namespace {

// The generator is seeded by the caller, so a failing case gives the same pixels on every run. The
// upper bound 256 is exclusive for integer types, so bytes cover 0 to 255.
cv::Mat randomImage(cv::Size size, int type, uint64_t seed) {
  cv::Mat m(size, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// Normed methods within 1e-4; the others within 1e-4 of the map's magnitude.
void expectScoresNear(const cv::Mat& got, const cv::Mat& want, int method, const std::string& what) {
  // The fatal checks come first because cv::norm throws on maps of different size. ASSERT only
  // leaves this helper, so the calling test goes on with its next map.
  ASSERT_EQ(got.size(), want.size()) << what;
  ASSERT_EQ(got.type(), CV_32FC1) << what;
  const bool normed =
      method == cv::TM_SQDIFF_NORMED || method == cv::TM_CCORR_NORMED || method == cv::TM_CCOEFF_NORMED;
  // The floor of 1.0 keeps a map of tiny values from demanding a nearly zero error. A raw map that
  // peaks at 5,000,000 may be off by 500, while a normed one may be off by 0.0001.
  const double scale = normed ? 1.0 : std::max(1.0, cv::norm(want, cv::NORM_INF));
  const double err = cv::norm(got, want, cv::NORM_INF);
  EXPECT_LE(err, 1e-4 * scale) << what << " method " << method;
}

struct Geometry {
  cv::Size image;
  cv::Size templ;
};

// Search images wider than 256 plus the template, so the score maps span
// several tiles (the second also in height, with short last tiles).
const Geometry kGeometries[] = {{{330, 70}, {8, 35}}, {{300, 290}, {21, 17}}};

// Each method is checked along two roads: one matcher that serves four templates in a single call,
// and a fresh matcher per template. Both are compared with OpenCV on the same rectangle, so a
// failure text ending in "single" or "shared" tells which road differs.
TEST(MyMatchTemplate, EqualsOpenCvForAllMethods) {
  for (int cn : {1, 3}) {
    for (const Geometry& g : kGeometries) {
      const cv::Mat search = randomImage(g.image, CV_8UC(cn), 11 + cn);
      const cv::Mat source = randomImage(g.image, CV_8UC(cn), 23 + cn);
      std::vector<cv::Rect> rects;
      // The corners run from (7, 3) to (118, 30). With the 35-row template the last rectangle ends
      // at row 65 of 70, so a taller template or a fifth rectangle needs new offsets.
      for (int i = 0; i < 4; ++i)
        rects.emplace_back(7 + 37 * i, 3 + 9 * i, g.templ.width, g.templ.height);
      cor::myMatchTemplate shared;
      std::vector<cv::Mat> results(rects.size());
      // The shared run is given maps that already have the final size, image minus template plus
      // one. For the first geometry that is 323 by 36.
      for (auto& r : results) r.create(g.image.height - g.templ.height + 1, g.image.width - g.templ.width + 1, CV_32FC1);
      for (int method = cv::TM_SQDIFF; method <= cv::TM_CCOEFF_NORMED; ++method) {
        // The flag is raised again for each method. SharedRunsReuseThePlanAndFillInPlace raises it
        // only once, but there the method, source and rectangles stay the same.
        shared.setNeedPrepare(true);
        shared.run(search, source, results, rects, method);
        for (size_t i = 0; i < rects.size(); ++i) {
          cv::Mat want, single;
          cv::matchTemplate(search, source(rects[i]), want, method);
          const std::string what = "cn " + std::to_string(cn) + " image " + std::to_string(g.image.width) +
                                   " rect " + std::to_string(i);
          cor::myMatchTemplate().run(search, source(rects[i]), single, method);
          expectScoresNear(single, want, method, what + " single");
          expectScoresNear(results[i], want, method, what + " shared");
        }
      }
    }
  }
}

// Small 8-bit templates are summed directly: the raw correlation is the
// exact integer sum of products, the vector rows give the scalar twin's
// maps bit for bit, and every method's scores agree with the transform road
// and with OpenCV. Score-map widths around the 16-placement step, odd and
// even template widths, fewer score rows than the four done together, the
// belt strip's own size, and saturated bytes (the largest sums).
TEST(MyMatchTemplate, DirectSumsAreExactAndEqualTheTransforms) {
  // The score maps are, in order, 53x18, 16x5, 16x5, 31x40, 33x1, 34x10, 11x31, 1x1, 26x3, 18x2
  // and 16x1. Keep that spread when changing a pair: exactly 16 placements, just over one or two
  // steps of 16, fewer than 16, and one to three score rows.
  const Geometry geometries[] = {{{60, 52}, {8, 35}}, {{23, 9}, {8, 5}},  {{24, 9}, {9, 5}},   {{31, 40}, {1, 1}},
                                 {{47, 6}, {15, 6}},  {{40, 12}, {7, 3}}, {{70, 70}, {60, 40}}, {{16, 3}, {16, 3}},
                                 {{30, 6}, {5, 4}},   {{20, 5}, {3, 4}},  {{18, 33}, {3, 33}}};
  for (const Geometry& g : geometries) {
    for (bool saturated : {false, true}) {
      cv::Mat search = randomImage(g.image, CV_8UC1, 31 + g.image.width);
      // The source is 9 columns wider and 2 rows taller than the template, just enough for one
      // rectangle at (0, 0) and another at (9, 2) that ends in the far corner.
      cv::Mat source = randomImage({g.templ.width + 9, g.templ.height + 2}, CV_8UC1, 41 + g.templ.width);
      if (saturated) {
        search.setTo(255);
        source.setTo(255);
        source.at<uchar>(1, 0) = 0;  // not flat, so the normed scores are defined
      }
      const std::vector<cv::Rect> rects{{0, 0, g.templ.width, g.templ.height},
                                        {9, 2, g.templ.width, g.templ.height}};
      const std::string what = "image " + std::to_string(g.image.width) + "x" + std::to_string(g.image.height) +
                               " templ " + std::to_string(g.templ.width) + "x" + std::to_string(g.templ.height) +
                               (saturated ? " saturated" : "");
      cor::myMatchTemplate vec, scalar, transforms;
      scalar.setVectorRows(false);
      transforms.setDirect(false);
      // These two checks keep the comparison meaningful. If both matchers took the same road, the
      // later comparisons would hold a result against itself.
      ASSERT_TRUE(vec.takesDirect(g.image, g.templ, CV_8UC1)) << what;
      ASSERT_FALSE(transforms.takesDirect(g.image, g.templ, CV_8UC1)) << what;
      for (int method = cv::TM_SQDIFF; method <= cv::TM_CCOEFF_NORMED; ++method) {
        std::vector<cv::Mat> a(rects.size()), b(rects.size()), c(rects.size());
        // The result maps start out empty, and a shared run prints a line when it has to create
        // one. The capture keeps those lines out of the test log.
        testing::internal::CaptureStdout();
        vec.run(search, source, a, rects, method);
        scalar.run(search, source, b, rects, method);
        // Only the transform matcher has its prepare flag raised for each method. The two direct
        // matchers go through all six methods without it.
        transforms.setNeedPrepare(true);
        transforms.run(search, source, c, rects, method);
        testing::internal::GetCapturedStdout();
        for (size_t i = 0; i < rects.size(); ++i) {
          const std::string at = what + " rect " + std::to_string(i) + " method " + std::to_string(method);
          ASSERT_EQ(a[i].size(), b[i].size()) << at;
          EXPECT_EQ(cv::norm(a[i], b[i], cv::NORM_INF), 0.0) << at << ": vector rows against the scalar twin";
          const cv::Mat T = source(rects[i]);
          // TM_CCORR is the one method whose score is the plain sum of products, so only here can
          // the map be held against an integer sum with no tolerance.
          if (method == cv::TM_CCORR) {
            double worst = 0;
            for (int y = 0; y < a[i].rows; ++y)
              for (int x = 0; x < a[i].cols; ++x) {
                int64_t sum = 0;
                for (int r = 0; r < T.rows; ++r)
                  for (int q = 0; q < T.cols; ++q)
                    sum += int64_t{search.at<uchar>(y + r, x + q)} * T.at<uchar>(r, q);
                // The integer sum is rounded to float before comparing, because a float map cannot
                // hold every integer above 16,777,216. The saturated 60x40 template with its one
                // zero byte sums to 2399 * 65025 = 155,994,975, where neighbouring floats are 16
                // apart.
                worst = std::max(worst, std::abs(a[i].at<float>(y, x) - static_cast<double>(static_cast<float>(sum))));
              }
            EXPECT_EQ(worst, 0.0) << at << ": the raw sums are exact";
          }
          cv::Mat want;
          cv::matchTemplate(search, T, want, method);
          if (method == cv::TM_SQDIFF || method == cv::TM_CCOEFF) {
            // Differences of large sums: the transforms' rounding is relative
            // to the raw correlation, not to the (small) difference.
            cv::Mat raw;
            cv::matchTemplate(search, T, raw, cv::TM_CCORR);
            // For that saturated 60x40 template the raw peak is about 1.56e8, so the limit is
            // about 156, even where the difference itself is close to zero.
            const double limit = 1e-6 * std::max(1.0, cv::norm(raw, cv::NORM_INF));
            EXPECT_LE(cv::norm(a[i], want, cv::NORM_INF), limit) << at << " against OpenCV";
            EXPECT_LE(cv::norm(a[i], c[i], cv::NORM_INF), limit) << at << " against the transforms";
            continue;
          }
          expectScoresNear(a[i], want, method, at + " against OpenCV");
          expectScoresNear(a[i], c[i], method, at + " against the transforms");
        }
      }
    }
  }
}

// One matcher runs over three frames with fixed source, rectangles and method; only the search
// image changes. The test covers reuse after a single prepare, writing into the caller's maps, and
// a run after release().
TEST(MyMatchTemplate, SharedRunsReuseThePlanAndFillInPlace) {
  const cv::Mat source = randomImage({300, 60}, CV_8UC1, 5);
  const std::vector<cv::Rect> rects{{0, 0, 8, 35}, {40, 10, 8, 35}, {100, 20, 8, 35}, {250, 25, 8, 35}};
  const cv::Size mapSize(300 - 8 + 1, 60 - 35 + 1);
  std::vector<cv::Mat> own(rects.size());
  std::vector<cv::Mat> results(rects.size());
  for (size_t i = 0; i < 3; ++i) {
    own[i].create(mapSize, CV_32FC1);
    // Assigning a cv::Mat shares its pixels, so own[i] sees the scores only if run writes into the
    // given buffer. A reallocated result would leave own[i] with its old content and fail the
    // comparison below.
    results[i] = own[i];
  }
  cor::myMatchTemplate m;
  m.setNeedPrepare(true);
  for (int frame = 0; frame < 3; ++frame) {
    const cv::Mat search = randomImage({300, 60}, CV_8UC1, 100 + frame);
    testing::internal::CaptureStdout();
    m.run(search, source, results, rects, cv::TM_CCOEFF_NORMED);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Only the empty map of index 3 is created (once); the others are filled in place.
    EXPECT_EQ(llog_testing::LoggedText(printed), frame == 0 ? std::string(27, '-') + " 3\n" : "");
    for (size_t i = 0; i < rects.size(); ++i) {
      cv::Mat want;
      cv::matchTemplate(search, source(rects[i]), want, cv::TM_CCOEFF_NORMED);
      expectScoresNear(i < 3 ? own[i] : results[i], want, cv::TM_CCOEFF_NORMED, "frame " + std::to_string(frame));
    }
    // Frame 2 therefore runs after a release without the flag being raised again. Nothing is
    // printed either, because the map of index 3 was created in frame 0 and is still held by
    // results.
    if (frame == 1) m.release();  // the next run plans again on its own
  }
}

TEST(MyMatchTemplate, EdgeRules) {
  cor::myMatchTemplate m;
  cv::Mat r;
  // A template of the image's size: one score; against itself it scores 1.
  const cv::Mat img = randomImage({12, 10}, CV_8UC1, 3);
  m.run(img, img, r, cv::TM_CCOEFF_NORMED);
  ASSERT_EQ(r.size(), cv::Size(1, 1));
  EXPECT_NEAR(r.at<float>(0, 0), 1.0f, 1e-6);
  // The upper bound is exact on purpose: rounding may leave the score slightly under 1, but must
  // not lift it above.
  EXPECT_LE(r.at<float>(0, 0), 1.0f);
  // TM_CCORR is the raw sum of products.
  double raw = 0;
  for (int y = 0; y < img.rows; ++y)
    for (int x = 0; x < img.cols; ++x) raw += double(img.at<uchar>(y, x)) * img.at<uchar>(y, x);
  m.run(img, img, r, cv::TM_CCORR);
  // Exact equality is fair here: 120 products of at most 65,025 stay below 7,803,000, which a
  // float holds exactly.
  EXPECT_EQ(r.at<float>(0, 0), static_cast<float>(raw));

  // A constant template with TM_CCOEFF_NORMED scores 1 everywhere.
  const cv::Mat search = randomImage({80, 40}, CV_8UC1, 4);
  m.run(search, cv::Mat(9, 7, CV_8UC1, cv::Scalar(77)), r, cv::TM_CCOEFF_NORMED);
  EXPECT_EQ(cv::countNonZero(r != 1.0f), 0);

  // A constant window scores 0 with TM_CCOEFF_NORMED; an all-zero window 1
  // with TM_SQDIFF_NORMED.
  cv::Mat patched = search.clone();
  patched(cv::Rect(30, 10, 20, 20)) = cv::Scalar(0);
  const cv::Mat templ = randomImage({7, 9}, CV_8UC1, 6);
  m.run(patched, templ, r, cv::TM_CCOEFF_NORMED);
  // The score at row 12, column 32 belongs to the window over rows 12 to 20 and columns 32 to 38,
  // which lies wholly inside the zeroed patch of rows 10 to 29 and columns 30 to 49.
  EXPECT_EQ(r.at<float>(12, 32), 0.0f);
  m.run(patched, templ, r, cv::TM_SQDIFF_NORMED);
  EXPECT_EQ(r.at<float>(12, 32), 1.0f);

  // An image smaller than the template in both dimensions swaps roles.
  cv::Mat want;
  // The 7x9 image is passed first and the 80x40 one as the template. The expected map comes from
  // OpenCV with the two in their usual places.
  m.run(templ, search, r, cv::TM_CCOEFF_NORMED);
  cv::matchTemplate(search, templ, want, cv::TM_CCOEFF_NORMED);
  expectScoresNear(r, want, cv::TM_CCOEFF_NORMED, "swapped");

  // Float images: TM_CCORR works and agrees with OpenCV.
  cv::Mat fs, ft;
  search.convertTo(fs, CV_32F);
  templ.convertTo(ft, CV_32F);
  m.run(fs, ft, r, cv::TM_CCORR);
  cv::matchTemplate(fs, ft, want, cv::TM_CCORR);
  expectScoresNear(r, want, cv::TM_CCORR, "float");
}

TEST(MyMatchTemplate, FailureTexts) {
  const cv::Mat a = randomImage({40, 30}, CV_8UC1, 1);
  const cv::Mat a16(30, 40, CV_16UC1, cv::Scalar(1));
  const cv::Mat af(30, 40, CV_32FC1, cv::Scalar(1));
  const cv::Mat wide = randomImage({20, 10}, CV_8UC1, 2);
  // Against the 20x10 image, the 15x15 template is narrower but taller. Neither fits inside the
  // other, so swapping roles cannot help and the call must fail.
  const cv::Mat square = randomImage({15, 15}, CV_8UC1, 2);
  const std::vector<cv::Rect> one{{0, 0, 8, 8}};
  // One row taller than the 30-row search image. Its case uses a 40x40 source, so the rectangle is
  // valid there and only the search image is too low.
  const std::vector<cv::Rect> tall{{0, 0, 8, 31}};
  struct Case {
    const char* name;
    std::function<void()> call;
    int code;
    std::string text;
    std::string func;
  };
  const std::string run = "cor::myMatchTemplate::run";
  const std::string methodText = "TM_SQDIFF <= method && method <= TM_CCOEFF_NORMED";
  // The returned lambda captures by value, which copies the cv::Mat headers behind the reference
  // parameters. That keeps the pixels alive until the case is called, even for an image built as a
  // temporary inside the table.
  auto single = [](const cv::Mat& i, const cv::Mat& t, int method) {
    return [=] {
      cv::Mat r;
      cor::myMatchTemplate().run(i, t, r, method);
    };
  };
  auto shared = [](const cv::Mat& i, const cv::Mat& t, std::vector<cv::Rect> rects, size_t results, int method) {
    return [=] {
      std::vector<cv::Mat> r(results);
      cor::myMatchTemplate m;
      m.setNeedPrepare(true);
      m.run(i, t, r, rects, method);
    };
  };
  // The code -215 is OpenCV's assertion failure, whose err text is the failed expression itself.
  // Rewording a condition in the matcher therefore means changing its text here too.
  const Case cases[] = {
      {"method -1", single(a, a, -1), -215, methodText, run},
      {"method 6", single(a, a, 6), -215, methodText, run},
      {"shared method 6", shared(a, a, one, 1, 6), -215, methodText, run},
      {"16-bit", single(a16, a16, 5), -215,
       "(depth == CV_8U || depth == CV_32F) && type == _templ.type() && _img.dims() <= 2", run},
      {"types differ", single(a, af, 5), -215,
       "(depth == CV_8U || depth == CV_32F) && type == _templ.type() && _img.dims() <= 2", run},
      {"no role swap", single(wide, square, 5), -215,
       "_img.size().height <= _templ.size().height && _img.size().width <= _templ.size().width", run},
      {"shared 16-bit", shared(a16, a16, one, 1, 5), -215,
       "(depth == CV_8U || depth == CV_32F) && type == templ.type() && img.dims <= 2", run},
      {"no rectangles", shared(a, a, {}, 0, 5), -215, "trects.size() != 0 && trects.size() == results.size()", run},
      {"counts differ", shared(a, a, one, 2, 5), -215, "trects.size() != 0 && trects.size() == results.size()",
       run},
      {"search too low", shared(a, randomImage({40, 40}, CV_8UC1, 3), tall, 1, 5), -215,
       "img.rows >= trects[0].height && img.cols >= trects[0].width", run},
      {"float normed", single(af, af(cv::Rect(0, 0, 5, 5)), 5), cv::Error::StsUnsupportedFormat, "", ""},
      {"shared float", shared(af, af, one, 1, 5), cv::Error::StsUnsupportedFormat, "", ""},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const cv::Exception& e) {
      EXPECT_EQ(e.code, c.code) << c.name;
      EXPECT_EQ(e.err, c.text) << c.name;
      // An empty func in the table means that the throwing function's name is not checked, as for
      // the two unsupported float cases.
      if (!c.func.empty()) {
        EXPECT_EQ(e.func, c.func) << c.name;
      }
    }
  }
}

}  // namespace
