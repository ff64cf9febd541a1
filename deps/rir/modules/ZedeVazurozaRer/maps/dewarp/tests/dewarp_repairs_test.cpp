// Lens lists and lens image sizes that the lens map builder refuses: lists of
// unequal length and sizes of 0 or below leave it without lenses; a face map
// that would divide by a record's size of 0 is not handed out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "maps/dewarp.h"

namespace {

// The nine lists of setLenses for two lenses of type 16 side by side.
struct Lists {
  std::vector<float> cx{480, 1440}, cy{480, 480}, r{480, 480}, a{0, 180}, b{0, 0}, c{0, 0};
  std::vector<int> w{1920, 1920}, h{960, 960}, type{16, 16};
  void applyTo(cor::Dewarp& d) const { d.setLenses(cx, cy, r, a, b, c, w, h, type); }
};

TEST(DewarpLenses, RefusedListsLeaveNoLenses) {
  const struct {
    const char* what;
    void (*change)(Lists&);
  } cases[] = {
      {"centre y short", [](Lists& l) { l.cy.pop_back(); }},
      {"radius short", [](Lists& l) { l.r.pop_back(); }},
      {"first angle short", [](Lists& l) { l.a.pop_back(); }},
      {"second angle short", [](Lists& l) { l.b.pop_back(); }},
      {"third angle short", [](Lists& l) { l.c.pop_back(); }},
      {"widths short", [](Lists& l) { l.w.pop_back(); }},
      {"heights short", [](Lists& l) { l.h.pop_back(); }},
      {"lens types short", [](Lists& l) { l.type.pop_back(); }},
      {"lens types empty", [](Lists& l) { l.type.clear(); }},
      {"radius long", [](Lists& l) { l.r.push_back(480); }},
      {"width 0", [](Lists& l) { l.w[1] = 0; }},
      {"height 0", [](Lists& l) { l.h[0] = 0; }},
      {"width below 0", [](Lists& l) { l.w[0] = -1920; }},
  };
  for (const auto& k : cases) {
    cor::Dewarp d;
    Lists good;
    good.applyTo(d);
    ASSERT_EQ(d.lenses.size(), 2u);
    Lists bad;
    k.change(bad);
    testing::internal::CaptureStderr();
    bad.applyTo(d);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(d.lenses.empty()) << k.what;
    EXPECT_TRUE(d.angles.empty()) << k.what;
    EXPECT_NE(log.find("cor::Dewarp::setLenses"), std::string::npos) << k.what << ": " << log;
    d.configure({1920, 1920}, {960, 960}, 32, 16, 0);
    EXPECT_EQ(d.createLensSphereMap(0, 1, 0), nullptr) << k.what;
    cv::Mat m(2, 2, CV_8U);
    d.getFaceMap(m, 0, 0, 1);
    EXPECT_TRUE(m.empty()) << k.what;
  }
  // The same lists with equal lengths and sizes are taken.
  cor::Dewarp d;
  Lists().applyTo(d);
  EXPECT_EQ(d.lenses.size(), 2u);
}

// A record of width or height 0 (here from the text itself) has no face map
// normalised by its size; without normalising, its face map is handed out.
TEST(DewarpLenses, NormalisedFaceMapNeedsTheRecordsSize) {
  for (const char* sizes : {"0_960", "1920_0", "0_0"}) {
    const std::string offset =
        std::string("2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_"
                    "0.000_180.000_") +
        sizes + "_16";
    cor::Dewarp d;
    d.parseOffset(offset);
    d.configure({}, {}, 16, 16, 0);
    ASSERT_EQ(d.lenses.size(), 2u) << sizes;
    cv::Mat m;
    d.getFaceMap(m, 1, 2, 1);
    EXPECT_TRUE(m.empty()) << sizes;
    d.getFaceMap(m, 1, 2, 0x100);  // only the low byte counts: not normalised
    ASSERT_EQ(m.size(), cv::Size(16, 16)) << sizes;
    for (auto it = m.begin<cv::Vec2f>(); it != m.end<cv::Vec2f>(); ++it)
      ASSERT_TRUE(std::isfinite((*it)[0]) && std::isfinite((*it)[1])) << sizes;
  }
}

}  // namespace
