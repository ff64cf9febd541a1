// The remembering detector: a picture it lately ran is answered from its
// memory (the inner detector is not called), by bytes, not by buffer; any
// changed pixel, another suppression flag or a picture pushed out of its
// memory runs the inner detector again.
#include <gtest/gtest.h>

#include "bva/detect/remembering_detector.h"

namespace bva {
namespace {

// Counts its calls; one detection whose score is the picture's first byte
// and whose box says whether suppression was asked for.
class CountingDetector : public Detector {
 public:
  int GetStatus() const override { return 0; }
  int Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) override {
    ++calls;
    ObjectDetection d;
    d.label = "person";
    d.score = image.at<cv::Vec3b>(0, 0)[0] / 255.f;
    d.box = cv::Rect2d(applyNms ? 1 : 2, 0, image.cols, image.rows);
    detections = {d};
    return 0;
  }
  int calls = 0;
};

cv::Mat Picture(int first) {
  cv::Mat m(8, 16, CV_8UC3, cv::Scalar(10, 20, 30));
  m.at<cv::Vec3b>(0, 0)[0] = static_cast<uchar>(first);
  return m;
}

TEST(RememberingDetector, AnswersAPictureItLatelyRanFromMemory) {
  auto inner = std::make_shared<CountingDetector>();
  RememberingDetector detector(inner, 2);
  std::vector<ObjectDetection> a, b;
  ASSERT_EQ(detector.Detect(Picture(100), a, true), 0);
  // The same bytes in another buffer, and a view of a larger picture.
  cv::Mat larger(10, 20, CV_8UC3, cv::Scalar::all(0));
  Picture(100).copyTo(larger(cv::Rect(2, 1, 16, 8)));
  ASSERT_EQ(detector.Detect(Picture(100), b, true), 0);
  ASSERT_EQ(detector.Detect(larger(cv::Rect(2, 1, 16, 8)), b, true), 0);
  EXPECT_EQ(inner->calls, 1);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].score, a[0].score);
  EXPECT_EQ(b[0].box, a[0].box);

  struct Case {
    cv::Mat picture;
    bool applyNms;
  };
  cv::Mat onePixel = Picture(100);
  onePixel.at<cv::Vec3b>(7, 15)[2] = 31;
  const Case runAgain[] = {{onePixel, true}, {Picture(100), false}, {Picture(100).reshape(3, 16), true}};
  for (const Case& c : runAgain) {
    const int before = inner->calls;
    detector.Detect(c.picture, b, c.applyNms);
    EXPECT_EQ(inner->calls, before + 1);
  }
  EXPECT_EQ(b[0].box.x, 1);
  // Capacity 2: the last two are remembered, the first picture is not.
  const int before = inner->calls;
  detector.Detect(Picture(100).reshape(3, 16), b, true);
  detector.Detect(Picture(100), b, false);
  EXPECT_EQ(inner->calls, before);
  detector.Detect(Picture(100), b, true);
  EXPECT_EQ(inner->calls, before + 1);
  EXPECT_EQ(detector.InnerRuns(), static_cast<size_t>(inner->calls));
}

}  // namespace
}  // namespace bva
