// The analyzers without a trained network on this machine's data folder:
// their init failures and lines, the results they make of their records
// (hero follow, multi-target), the hero kept only on the multi-target
// analysis's people, the saliency detection's bounds, the lead analyzer's
// lens images and its frames without a stabiliser, and the side files of
// the results.
#include <gtest/gtest.h>

#include <av_toolbox/frame_util.h>
#include <av_toolbox/media_sample.h>
#include <bva/geometry/box_geometry.h>
#include <bva/saliency/saliency_detector.h>
#include <bva/tracking/track_sequence.h>

#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/imgproc.hpp>

#include "atelier_testing/test_support.h"
#include "farsight/model/tracks_model_serializer.h"
#include "farsight/tracker/hero_follow_analyzer.h"
#include "farsight/tracker/lead_direction_analyzer.h"
#include "farsight/tracker/multi_target_analyzer.h"
#include "farsight/tracker/saliency_target_analyzer.h"
#include "utilities/frame_conversion.h"
#include "utilities/path_resolver.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace atelier {
namespace {

using testing::LogCapture;

constexpr char kOffset[] =
    "2_960.000_960.000_960.000_0.000_0.000_0.000_960.000_2880.000_960.000_0.000_0.000_180.000_3840_1920_528";

std::shared_ptr<cor::MediaSample> greySample(int width, int height, uint8_t left, uint8_t right) {
  const auto frame = cor::NewVideoFrame(width, height, AV_PIX_FMT_YUV420P, 32);
  for (int y = 0; y < height; ++y) {
    std::memset(frame->data[0] + y * frame->linesize[0], left, width / 2);
    std::memset(frame->data[0] + y * frame->linesize[0] + width / 2, right, width - width / 2);
  }
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < height / 2; ++y) std::memset(frame->data[p] + y * frame->linesize[p], 128, width / 2);
  return cor::NewMediaSampleWithFrame(frame);
}

std::shared_ptr<cor::VideoSampleGroup> group(std::vector<std::shared_ptr<cor::MediaSample>> samples) {
  return std::make_shared<cor::VideoSampleGroup>(samples, std::vector<std::shared_ptr<cor::MediaSample>>{});
}

TEST(FarsightAnalyzersWithoutModels, InitFailsWithTheirLines) {
  AnalyzerOptions options;
  options.offset = kOffset;
  {
    LogCapture log;
    HeroFollowTracker hero;
    EXPECT_FALSE(hero.init(options));
    EXPECT_EQ(testing::occurrences(log.text(), "create detector with model file: " +
                                                   util::PathResolver::getDetectorModelPath()),
              1u);
    EXPECT_EQ(testing::occurrences(log.text(), "Failed to open detector, please check model data of detector."), 1u);
    EXPECT_EQ(hero.getResult(), nullptr);
  }
  {
    LogCapture log;
    MultiTargetAnalyzer multi;
    EXPECT_FALSE(multi.init(options));
    EXPECT_EQ(testing::occurrences(log.text(), "failed to open detector, error code: 20"), 1u) << log.text();
    EXPECT_EQ(multi.getResult(), nullptr);
  }
  {
    options.lead_direction = std::make_shared<DetectedObjects>();
    SaliencyTargetAnalyzer saliency;
    EXPECT_FALSE(saliency.init(options));
    EXPECT_EQ(saliency.getResult(), nullptr);
  }
}

TEST(FarsightAnalyzersWithoutModels, HeroResultOfItsRecords) {
  EXPECT_EQ(HeroFollowTracker::resultOf({}, 1000), nullptr);
  const double halfPi = 1.5707963267948966;
  const auto result = HeroFollowTracker::resultOf({{0.0, halfPi, 0}, {1.0, 1.0, 66}, {2.0, 2.0, 133}}, 5000);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->video_duration, 5000);
  EXPECT_EQ(result->frame_width, 640);
  ASSERT_EQ(result->sequences.size(), 1u);
  const auto& s = *result->sequences[0];
  EXPECT_EQ(s.ti, 9999);
  EXPECT_TRUE(s.tn.empty());
  EXPECT_EQ(s.st, 0);
  EXPECT_EQ(s.et, 133);
  EXPECT_EQ(s.tsc, 3);
  ASSERT_EQ(s.ss.size(), 3u);
  EXPECT_EQ(s.ss[1]->t, 66);
  // Longitude 0, colatitude π/2: straight ahead along +z.
  const glm::vec3 d = directionFromAngles(0.0f, static_cast<float>(halfPi));
  EXPECT_NEAR(d.x, 0.0f, 1e-6f);
  EXPECT_NEAR(d.y, 0.0f, 1e-6f);
  EXPECT_NEAR(d.z, 1.0f, 1e-6f);
  const glm::quat expected = glm::normalize(glm::quat_cast(glm::inverse(orientationFromDirection(d))));
  EXPECT_NEAR(s.ss[0]->o[0], expected.x, 1e-6f);
  EXPECT_NEAR(s.ss[0]->o[1], expected.y, 1e-6f);
  EXPECT_NEAR(s.ss[0]->o[2], expected.z, 1e-6f);
  EXPECT_NEAR(s.ss[0]->o[3], expected.w, 1e-6f);
}

// A sequence of one state every 67 ms from `from` (ms) for `count` states,
// pointing at (longitude, colatitude) degrees.
std::shared_ptr<DetectedObject> pointing(const std::string& label, int64_t from, int count, double longitude,
                                         double colatitude = 90.0) {
  auto sequence = std::make_shared<DetectedObject>();
  sequence->tn = label;
  sequence->st = from;
  sequence->et = from + 67 * (count - 1);
  sequence->tsc = count;
  for (int i = 0; i < count; ++i) {
    auto state = std::make_shared<ObjectState>();
    state->t = from + 67 * i;
    state->o = orientationFromAngles(static_cast<float>(longitude * M_PI / 180.0),
                                     static_cast<float>(colatitude * M_PI / 180.0));
    sequence->ss.push_back(std::move(state));
  }
  return sequence;
}

// The hero's sequence (ten states at longitude 100 degrees from 0 ms) kept
// only where the multi-target analysis has a person under more than half of
// its states: pointing within 10 degrees, its nearest state within 50 ms.
TEST(FarsightAnalyzersWithoutModels, AHeroIsKeptOnlyWhereTheMultiTargetAnalysisHasAPersonUnderMostOfIt) {
  auto hero = std::make_shared<DetectedObjects>();
  hero->sequences.push_back(pointing("", 0, 10, 100.0));
  hero->sequences[0]->ti = HeroFollowTracker::kSequenceId;
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<DetectedObject>> multi;
    bool kept;
  };
  const Case cases[] = {
      {"a person under all of it", {pointing("person", 0, 10, 100.0)}, true},
      {"a dog under all of it, no person", {pointing("dog", 0, 10, 100.0)}, false},
      {"a person under six of ten", {pointing("person", 4 * 67, 6, 101.0)}, true},
      {"a person under five of ten", {pointing("person", 5 * 67, 5, 101.0)}, false},
      {"persons before and after, a dog between",
       {pointing("person", 0, 2, 100.0), pointing("dog", 0, 10, 100.0), pointing("person", 8 * 67, 2, 100.0)},
       false},
      {"two persons one after the other", {pointing("person", 0, 5, 99.0), pointing("person", 5 * 67, 5, 102.0)}, true},
      {"a person 8 degrees away", {pointing("person", 0, 10, 108.0)}, true},
      {"a person 8 degrees below", {pointing("person", 0, 10, 100.0, 98.0)}, true},
      {"a person 12 degrees away", {pointing("person", 0, 10, 112.0)}, false},
      {"a person from 60 ms after its end", {pointing("person", 9 * 67 + 60, 10, 100.0)}, false},
  };
  for (const Case& c : cases) {
    auto multi = std::make_shared<DetectedObjects>();
    multi->sequences = c.multi;
    const auto held = HeroFollowTracker::heldByPeople(hero, multi);
    EXPECT_EQ(held != nullptr, c.kept) << c.name;
    if (held) {
      EXPECT_EQ(held, hero) << c.name;
    }
  }
  EXPECT_EQ(HeroFollowTracker::heldByPeople(hero, nullptr), nullptr);
  EXPECT_EQ(HeroFollowTracker::heldByPeople(nullptr, nullptr), nullptr);
}

// The saliency detection's choice at the edges of its bounds: a centre at
// x 208 or y 104 is in the central area, one at x 624 or y 312 is not (nor
// below 208 or 104); a score of exactly 0.5 starts no track, 0.51 does; of
// equal scores the first is taken, a later higher one replaces it.
TEST(FarsightAnalyzersWithoutModels, TheSaliencyRegionsCentreAndScoreAtTheEdgesOfTheirBounds) {
  const auto region = [](double cx, double cy, float score) {
    bva::saliency::SaliencyRegion r;
    r.score = score;
    r.box = cv::Rect2d(cx - 20.0, cy - 10.0, 40.0, 20.0);
    return r;
  };
  struct Case {
    const char* name;
    std::vector<bva::saliency::SaliencyRegion> regions;
    int chosen;  // index, -1 none
  };
  const Case cases[] = {
      {"in the middle", {region(416, 208, 0.9f)}, 0},
      {"centre x 624", {region(624, 208, 0.9f)}, -1},
      {"centre x 623.9", {region(623.9, 208, 0.9f)}, 0},
      {"centre x 208", {region(208, 208, 0.9f)}, 0},
      {"centre x 207.9", {region(207.9, 208, 0.9f)}, -1},
      {"centre y 312", {region(416, 312, 0.9f)}, -1},
      {"centre y 311.9", {region(416, 311.9, 0.9f)}, 0},
      {"centre y 104", {region(416, 104, 0.9f)}, 0},
      {"centre y 103.9", {region(416, 103.9, 0.9f)}, -1},
      {"score 0.5", {region(416, 208, 0.5f)}, -1},
      {"score 0.51", {region(416, 208, 0.51f)}, 0},
      {"a better one outside", {region(416, 208, 0.6f), region(700, 208, 0.9f)}, 0},
      {"equal scores", {region(300, 208, 0.7f), region(500, 208, 0.7f)}, 0},
      {"a later higher score", {region(300, 208, 0.7f), region(500, 208, 0.8f)}, 1},
      {"none", {}, -1},
  };
  for (const Case& c : cases) {
    const bva::saliency::SaliencyRegion* chosen = SaliencyTargetAnalyzer::chooseRegion(c.regions);
    if (c.chosen < 0) {
      EXPECT_EQ(chosen, nullptr) << c.name;
    } else {
      EXPECT_EQ(chosen, &c.regions[static_cast<std::size_t>(c.chosen)]) << c.name;
    }
  }
}

std::shared_ptr<bva::TrackSequence> track(int64_t id, const std::string& label, std::vector<int64_t> times,
                                          bool withRuler) {
  std::vector<bva::Box> boxes;
  for (size_t i = 0; i < times.size(); ++i) boxes.emplace_back(100.0 + static_cast<double>(i), 140.0, 30.0, 40.0);
  auto t = std::make_shared<bva::TrackSequence>(id, 0, times, boxes);
  t->label = label;
  if (withRuler) t->ruler = std::make_shared<bva::BoxRuler>(cv::Size(640, 320), true);
  return t;
}

TEST(FarsightAnalyzersWithoutModels, MultiTargetResultKeepsTwoSecondSequences) {
  EXPECT_EQ(MultiTargetAnalyzer::resultOf({}, 1000), nullptr);
  const auto result = MultiTargetAnalyzer::resultOf(
      {track(7, "person", {0, 1000, 1999}, true), track(8, "car", {500, 1500, 2500}, true),
       track(9, "dog", {0, 3000}, false), track(10, "person", {100, 200}, true)},
      9000);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->video_duration, 9000);
  ASSERT_EQ(result->sequences.size(), 2u);
  EXPECT_EQ(result->sequences[0]->ti, 1);  // the 1999 ms one took no id
  EXPECT_EQ(result->sequences[0]->tn, "car");
  EXPECT_EQ(result->sequences[0]->tsc, 3);
  EXPECT_EQ(result->sequences[0]->st, 500);
  EXPECT_EQ(result->sequences[0]->et, 2500);
  EXPECT_EQ(result->sequences[0]->ss.size(), 3u);
  EXPECT_EQ(result->sequences[1]->ti, 2);
  EXPECT_EQ(result->sequences[1]->tn, "dog");
  EXPECT_EQ(result->sequences[1]->tsc, 2);
  EXPECT_LT(result->sequences[1]->ss.size(), 2u);  // no direction: fewer states than tsc

  // All short: a model without sequences, whose side file holds an empty array.
  const auto none = MultiTargetAnalyzer::resultOf({track(1, "person", {0, 500}, true)}, 900);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->sequences.empty());
  const QString source = testing::testHome() + "/footage/short.corv";
  ASSERT_TRUE(DetectedObjectsSerializer::saveTracksModel(source, none, nullptr, nullptr, nullptr));
  const QByteArray text = testing::readFile(util::PathResolver::getAnalysisResultPaths(source)[0]);
  EXPECT_NE(text.indexOf("\"sequences\": []"), -1) << text.toStdString();
}

TEST(FarsightAnalyzersWithoutModels, LeadLensImages) {
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<cor::MediaSample>> samples;
    std::vector<int> means;  // per image: the luma of its samples
  };
  const Case cases[] = {
      {"side by side 2880 x 1440", {greySample(2880, 1440, 40, 200)}, {40, 200}},
      {"two files", {greySample(1440, 1440, 90, 90), greySample(1440, 1440, 160, 160)}, {90, 160}},
      {"one square lens", {greySample(1440, 1440, 70, 70)}, {70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto images = LeadDirectionAnalyzer::lensImages(group(c.samples));
    ASSERT_EQ(images.size(), c.means.size());
    for (size_t i = 0; i < images.size(); ++i) {
      EXPECT_EQ(images[i].size(), cv::Size(540, 540));
      EXPECT_EQ(images[i].type(), CV_8UC1);
      // Video-range luma in, full-range grey out.
      EXPECT_NEAR(cv::mean(images[i])[0], (c.means[i] - 16) * 255.0 / 219.0, 2.0);
    }
  }
}

// A frame of noise in every plane (seeded), so that each grey pixel hangs on
// its own source pixels.
std::shared_ptr<cor::MediaSample> noiseSample(int width, int height, AVPixelFormat format, int seed) {
  const auto frame = cor::NewVideoFrame(width, height, format, 32);
  cv::RNG rng(static_cast<uint64_t>(seed));
  for (int p = 0; p < 3; ++p) {
    const int w = p == 0 ? width : width / 2, h = p == 0 ? height : height / 2;
    cv::Mat plane(h, w, CV_8UC1, frame->data[p], static_cast<size_t>(frame->linesize[p]));
    rng.fill(plane, cv::RNG::UNIFORM, 0, 256);
  }
  return cor::NewMediaSampleWithFrame(frame);
}

// The lens images as the whole frame converted to BGR, turned grey and
// resized bilinearly give them.
std::vector<cv::Mat> wholeFrameLensImages(const std::shared_ptr<cor::MediaSample>& sample) {
  const auto bgr = util::FrameConversion::frameToMat(sample->GetFrame());
  cv::Mat g;
  cv::cvtColor(*bgr, g, cv::COLOR_BGR2GRAY);
  const int side = LeadDirectionAnalyzer::kLensSide;
  if (g.cols == g.rows) {
    cv::resize(g, g, cv::Size(side, side), 0, 0, cv::INTER_LINEAR);
    return {g};
  }
  cv::resize(g, g, cv::Size(2 * side, side), 0, 0, cv::INTER_LINEAR);
  return {g(cv::Rect(0, 0, side, side)).clone(), g(cv::Rect(side, 0, side, side)).clone()};
}

// The lens images convert only the rows their resize reads: byte for byte
// those of the whole frame converted, on every lens size the cameras record,
// on full-range frames, on a frame the size of the images and with the rows
// kept from a larger frame before.
TEST(FarsightAnalyzersWithoutModels, LeadLensImagesAreThoseOfTheWholeFrame) {
  struct Case {
    const char* name;
    int width, height;
    AVPixelFormat format;
  };
  const Case cases[] = {
      {"5760 x 2880", 5760, 2880, AV_PIX_FMT_YUV420P},  {"3840 x 1920", 3840, 1920, AV_PIX_FMT_YUV420P},
      {"2880 x 1440", 2880, 1440, AV_PIX_FMT_YUV420P},  {"1920 x 960", 1920, 960, AV_PIX_FMT_YUV420P},
      {"1440 x 1440 lens", 1440, 1440, AV_PIX_FMT_YUV420P}, {"full range 3840 x 1920", 3840, 1920, AV_PIX_FMT_YUVJ420P},
      {"1080 x 540", 1080, 540, AV_PIX_FMT_YUV420P},    {"2000 x 1000", 2000, 1000, AV_PIX_FMT_YUV420P},
  };
  cv::Mat rows;
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sample = noiseSample(c.width, c.height, c.format, seed++);
    const std::vector<cv::Mat> expected = wholeFrameLensImages(sample);
    for (const auto& images : {LeadDirectionAnalyzer::lensImages(group({sample})),
                               LeadDirectionAnalyzer::lensImages(group({sample}), rows)}) {
      ASSERT_EQ(images.size(), expected.size());
      for (size_t i = 0; i < images.size(); ++i) {
        ASSERT_EQ(images[i].size(), expected[i].size());
        EXPECT_EQ(cv::norm(images[i], expected[i], cv::NORM_INF), 0.0) << "image " << i;
      }
    }
  }
}

TEST(FarsightAnalyzersWithoutModels, LeadWithoutStabiliserOrOffset) {
  LeadDirectionAnalyzer lead;
  AnalyzerOptions options;
  {
    LogCapture log;
    EXPECT_FALSE(lead.init(options));
    EXPECT_EQ(testing::occurrences(log.text(), "Failed to init LeadDirectionAnalyzer instance, offset is empty!!!"), 1u);
  }
  options.offset = kOffset;
  ASSERT_TRUE(lead.init(options));
  LogCapture log;
  for (int i = 0; i < 3; ++i) lead.analyzeFrame(group({greySample(3840, 1920, 80, 120)}), i * 66);
  EXPECT_EQ(testing::occurrences(
                log.text(), "sequence stabilizer or sample group is empty!!! Direction tracker return immediately!!!"),
            3u);
  EXPECT_EQ(lead.getResult(), nullptr);
  const QString source = testing::testHome() + "/footage/no_lead.corv";
  EXPECT_TRUE(DetectedObjectsSerializer::saveTracksModel(source, nullptr, nullptr, lead.getResult(), nullptr));
  EXPECT_FALSE(QFileInfo::exists(util::PathResolver::getAnalysisResultPaths(source)[2]));
}

}  // namespace
}  // namespace atelier
