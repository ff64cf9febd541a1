// Auto framing's hero analysis on the trained detector network the set-up
// installs beside the program: darknet's data/person.jpg (Debian package
// darknet) is pasted into a 2:1 panorama through the vision library's own
// view projection (bva::PanoViewProjection, view 1 of the ring of four
// 180-degree views the multi-view detector cuts), the man's direction taken
// from the centre of his box measured by eye through the same projection;
// synthcam renders that panorama through the small dual-fisheye camera
// turning slowly about the vertical, and the frame parser stitches and
// analyses the clip. The hero track points at the man within a few degrees,
// frame by frame, in the frame parser's run and in the task manager's (the
// window's and cor_footage's road, which also runs the saliency pass on the
// U²-Net-p network the set-up installs); the hero and the multi-target
// sequences of a clip and of the same clip turned by 180 degrees (the man
// then crossing the panorama's seam) agree frame by frame; the saliency
// side file holds a sequence on the man and the clip's duration; a turning
// panorama of darknet's data/dog.jpg (no person) gets the dog's clip and no
// hero clip from cor_footage; a plain panorama clip of the man stored
// turned by a display matrix has the hero of the same clip stored upright;
// the saliency network's best region on that
// panorama holds the man; a network that is no detector in the
// detector's place ends cor_footage's analysis with 1. Under X (Xvfb), from
// the program's own folder.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <knifebase/Process.h>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "atelier_testing/test_support.h"
#include "bva/geometry/pano_view_projection.h"
#include "bva/saliency/saliency_detector.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "farsight/tracker/hero_follow_analyzer.h"
#include "farsight/tracker/multi_target_analyzer.h"
#include "farsight/tracker/saliency_target_analyzer.h"
#include "farsight_fixtures.h"
#include "task_fixtures.h"
#include "parser_runner.h"
#include "real_detector.h"
#include "atelier_testing/test_support.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

using namespace farsight_testing;

constexpr int kFrames = 45;
constexpr double kFps = 15.0;
constexpr double kTurnDegPerSecond = 6.0;  // 18 degrees over the clip
constexpr double kToleranceDegrees = 4.0;
constexpr int kView = 1, kViewSize = 1024;

// The scenes the photograph is pasted into, 2048 x 1024: the dimmed
// synthcam scene, a plain black surround, or a real room (Blender's CC0
// studio light "interior", a hotel room's panorama from the blender-data
// package, brought to 8 bits and to the scene's size by ffmpeg).
enum class Backdrop { kSynthetic, kPlain, kRoom };

constexpr const char* kRoomPanorama = "/usr/share/blender/datafiles/studiolights/world/interior.exr";

cv::Mat BackdropScene(Backdrop backdrop) {
  if (backdrop == Backdrop::kPlain) return cv::Mat(1024, 2048, CV_8UC3, cv::Scalar::all(0));
  if (backdrop == Backdrop::kRoom) {
    const std::string room = fixture("room_panorama_2048.png", [](const std::string& out) {
      return ffmpeg({"-i", kRoomPanorama, "-vf", "scale=2048:1024:flags=bicubic,format=bgr24", "-frames:v", "1", out});
    });
    return room.empty() ? cv::Mat() : cv::imread(room, cv::IMREAD_COLOR);
  }
  std::vector<synthcam::Feature> features;
  return synthcam::MakeScene(2048, 7, features) * 0.35;
}

// The scene (the dimmed synthcam scene unless another backdrop is given)
// with the photograph (or its part `part`, empty for the whole) pasted into
// view kView, rolled right by `roll` columns (the scene turned about the
// vertical), and the world direction of the man's centre (and his scene
// pixel, and the scene pixels his box in the photograph covers).
cv::Mat PastedScene(cv::Vec3d& person, cv::Point2f* pixel = nullptr, int roll = 0, const cv::Rect& part = {},
                    Backdrop backdrop = Backdrop::kSynthetic, int ringView = kView, cv::Mat* personMask = nullptr) {
  cv::Mat scene = BackdropScene(backdrop);
  if (scene.empty()) return {};
  const cv::Mat whole = cv::imread(bva::testing::kPersonPhotoPerson.path, cv::IMREAD_COLOR);
  if (whole.empty()) return {};
  const cv::Rect cut = part.empty() ? cv::Rect(0, 0, whole.cols, whole.rows) : part & cv::Rect(0, 0, whole.cols, whole.rows);
  const cv::Mat photo = whole(cut);
  const bva::PanoViewProjection projection(scene.size(), kViewSize, 4, 0);
  cv::Mat view(kViewSize, kViewSize, CV_8UC3, cv::Scalar::all(0));
  cv::Mat mask(kViewSize, kViewSize, CV_8UC1, cv::Scalar(0));
  const cv::Point at((kViewSize - photo.cols) / 2, (kViewSize - photo.rows) / 2);
  photo.copyTo(view(cv::Rect(at, photo.size())));
  mask(cv::Rect(at, photo.size())).setTo(255);
  cv::Mat pastedView, pastedMask;
  projection.WarpViewToPanorama(view, ringView, pastedView);
  projection.WarpViewToPanorama(mask, ringView, pastedMask);
  pastedView.copyTo(scene, pastedMask > 127);
  const cv::Rect2d eye = bva::testing::kPersonPhotoPerson.box - cv::Point2d(cut.x, cut.y);
  cv::Mat hisMask;
  if (personMask) {
    cv::Mat his(kViewSize, kViewSize, CV_8UC1, cv::Scalar(0));
    his(cv::Rect(cv::Rect2d(eye.x + at.x, eye.y + at.y, eye.width, eye.height)) & cv::Rect(0, 0, kViewSize, kViewSize))
        .setTo(255);
    projection.WarpViewToPanorama(his, ringView, hisMask);
  }
  cv::Point2f centre = projection.MapViewPoint(
      cv::Point2f(static_cast<float>(at.x + eye.x + eye.width / 2), static_cast<float>(at.y + eye.y + eye.height / 2)),
      ringView);
  roll = (roll % scene.cols + scene.cols) % scene.cols;
  if (roll > 0) {
    cv::Mat rolled;
    cv::hconcat(scene.colRange(scene.cols - roll, scene.cols), scene.colRange(0, scene.cols - roll), rolled);
    scene = rolled;
    centre.x = std::fmod(centre.x + static_cast<float>(roll), static_cast<float>(scene.cols));
    if (!hisMask.empty()) {
      cv::hconcat(hisMask.colRange(hisMask.cols - roll, hisMask.cols), hisMask.colRange(0, hisMask.cols - roll), rolled);
      hisMask = rolled;
    }
  }
  if (personMask) *personMask = hisMask > 127;
  person = synthcam::SceneDirection(centre.x, centre.y, scene.cols, scene.rows);
  if (pixel) *pixel = centre;
  return scene;
}

synthcam::Options CameraOptions(const cv::Mat& scene, double turnDegPerSecond = kTurnDegPerSecond) {
  synthcam::Options o;
  o.offset = smallOffset();
  o.frames = kFrames;
  o.fps = kFps;
  o.rotateDegPerSecond = turnDegPerSecond;
  o.scene = scene;
  return o;
}

// The man's longitude and colatitude (the analyzers' angles: longitude
// 2 pi (1 - u) of the rig frame's scene column u) per frame of the camera.
std::vector<std::pair<double, double>> TruthOf(const synthcam::SynthCamera& camera, const cv::Vec3d& person) {
  std::vector<std::pair<double, double>> truth;
  for (int f = 0; f < kFrames; ++f) {
    const cv::Vec3d d = camera.Truth().matrices[static_cast<std::size_t>(f)] * person;
    double lambda = std::atan2(d[1], d[0]);
    if (lambda < 0) lambda += 2 * M_PI;
    truth.emplace_back(2 * M_PI - lambda, std::acos(std::clamp(d[2], -1.0, 1.0)));
  }
  return truth;
}

// The camera file, and the man's longitude and colatitude (the analyzers'
// angles: longitude 2 pi (1 - u) of the rig frame's scene column u) per frame.
// Where the man's box in the photograph was pasted: the scene pixels it
// covers, and the camera's turn (scene to rig) per frame.
struct PastedPlace {
  cv::Mat mask;
  std::vector<cv::Matx33d> matrices;
};

std::string PastedPersonClip(std::vector<std::pair<double, double>>& truth, int roll = 0, const cv::Rect& part = {},
                             Backdrop backdrop = Backdrop::kSynthetic, int ringView = kView,
                             double turnDegPerSecond = kTurnDegPerSecond, PastedPlace* place = nullptr) {
  cv::Vec3d person;
  const cv::Mat scene = PastedScene(person, nullptr, roll, part, backdrop, ringView, place ? &place->mask : nullptr);
  if (scene.empty()) return {};
  std::string error;
  const auto camera = synthcam::SynthCamera::Create(CameraOptions(scene, turnDegPerSecond), error);
  if (!camera) return {};
  truth = TruthOf(*camera, person);
  if (place) place->matrices = camera->Truth().matrices;
  const std::string turned = roll != 0 ? "_roll" + std::to_string(roll) : std::string();
  const std::string cut = part.empty() ? std::string()
                                       : "_part" + std::to_string(part.x) + "_" + std::to_string(part.y) + "_" +
                                             std::to_string(part.width) + "x" + std::to_string(part.height);
  const std::string behind = std::string(backdrop == Backdrop::kPlain  ? "_plain"
                                         : backdrop == Backdrop::kRoom ? "_room"
                                                                       : "") +
                             (ringView != kView ? "_view" + std::to_string(ringView) : std::string()) +
                             (turnDegPerSecond != kTurnDegPerSecond
                                  ? "_turn" + std::to_string(static_cast<int>(turnDegPerSecond))
                                  : std::string());
  return fixture("pasted_person_" + std::to_string(kFrames) + turned + cut + behind + ".corv",
                 [&](const std::string& out) {
    return writeCameraFile(out, kFrames, [&](int) { return camera; });
  });
}

class RealDetectorAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY) for OpenGL";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(bva::testing::RealDetectorModel())))
        << bva::testing::RealDetectorMissing();
    ASSERT_EQ(util::PathResolver::getDetectorModelPath(), bva::testing::RealDetectorModel())
        << "the program's data folder holds another detector";
    clip_ = PastedPersonClip(truth_);
    ASSERT_FALSE(clip_.empty()) << "the pasted-person clip could not be made (is darknet installed?)";
  }
  // The hero's states point at the man, frame by frame; the track turns.
  void ExpectPointsAtTheMan(const std::vector<std::shared_ptr<ObjectState>>& states) const;

  std::string clip_;
  std::vector<std::pair<double, double>> truth_;
};

TEST_F(RealDetectorAnalysis, TheHeroTrackPointsAtThePastedPerson) {
  auto hero = std::make_shared<HeroFollowTracker>();
  FrameParser parser(params({clip_}, smallOffset(), static_cast<int64_t>(kFrames * 1000 / kFps)));
  parser.setHeroFollowAnalyzer(hero);
  ASSERT_TRUE(runParser(parser).succeed);
  const auto result = hero->getResult();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->sequences.size(), 1u);
  ExpectPointsAtTheMan(result->sequences[0]->ss);
}

// The hero and multi-target analyses of a clip and of the same clip turned
// by 180 degrees about the vertical (its scene rolled by half its width): the
// first clip's scene is turned so that the man stands opposite the
// panorama's seam in the middle of the clip, so that in the turned clip he
// crosses it, cut by the picture's edge. Frame by frame, the hero of the
// turned clip points 180 degrees away from the first's within a few degrees
// (and at the man), and each of the first clip's multi-target sequences has
// one in the turned clip of the same kind that does the same: a person cut
// by the edge is one person.
TEST_F(RealDetectorAnalysis, AClipTurnedBy180DegreesHasTheSameHeroAndTargetsTurned) {
  cv::Vec3d unused;
  const cv::Mat scene = PastedScene(unused);
  ASSERT_FALSE(scene.empty());
  std::string error;
  const auto camera = synthcam::SynthCamera::Create(CameraOptions(scene), error);
  ASSERT_TRUE(camera) << error;
  // The roll putting the man at longitude 180 degrees at the middle frame
  // (a turn about the vertical moves every longitude alike, one way or the
  // other as the roll's sign goes).
  const int mid = kFrames / 2, W = scene.cols;
  const int step = static_cast<int>(std::lround((truth_[static_cast<std::size_t>(mid)].first - M_PI) / (2 * M_PI) * W));
  int first = 0;
  double bestApart = 1e9;
  for (const int roll : {step, -step}) {
    cv::Vec3d person;
    PastedScene(person, nullptr, roll);
    const double apart = degreesApart(TruthOf(*camera, person)[static_cast<std::size_t>(mid)].first, M_PI);
    if (apart < bestApart) {
      bestApart = apart;
      first = roll;
    }
  }
  ASSERT_LT(bestApart, 1.0);
  std::vector<std::pair<double, double>> truthA, truthB;
  const std::string clipA = PastedPersonClip(truthA, first);
  const std::string clipB = PastedPersonClip(truthB, first + W / 2);
  ASSERT_FALSE(clipA.empty());
  ASSERT_FALSE(clipB.empty());
  ASSERT_LT(degreesApart(truthA[static_cast<std::size_t>(mid)].first, M_PI), 1.0);
  ASSERT_LT(degreesApart(truthB[static_cast<std::size_t>(mid)].first, 0.0), 1.0);
  struct Results {
    std::shared_ptr<DetectedObjects> hero, multi;
  };
  const auto analyse = [](const std::string& clip) {
    auto hero = std::make_shared<HeroFollowTracker>();
    auto multi = std::make_shared<MultiTargetAnalyzer>();
    FrameParser parser(params({clip}, smallOffset(), static_cast<int64_t>(kFrames * 1000 / kFps)));
    parser.setHeroFollowAnalyzer(hero);
    parser.setMultiTargetAnalyzer(multi);
    EXPECT_TRUE(runParser(parser).succeed) << clip;
    return Results{hero->getResult(), multi->getResult()};
  };
  const Results a = analyse(clipA), b = analyse(clipB);
  ASSERT_NE(a.hero, nullptr);
  ASSERT_NE(b.hero, nullptr);
  ASSERT_EQ(a.hero->sequences.size(), 1u);
  ASSERT_EQ(b.hero->sequences.size(), 1u);
  // The frames both sequences hold, and how far apart the turned one is
  // from the first turned by 180 degrees (longitude and colatitude).
  struct Agreement {
    int frames = 0, over = 0;
    double worst = 0;
  };
  const auto agreement = [](const DetectedObject& x, const DetectedObject& y) {
    Agreement g;
    for (const auto& s : x.ss) {
      const auto other = std::find_if(y.ss.begin(), y.ss.end(), [&](const auto& o) { return o->t == s->t; });
      if (other == y.ss.end()) continue;
      double colatX = 0, colatY = 0;
      const double lonX = stateLongitude(*s, &colatX), lonY = stateLongitude(**other, &colatY);
      const double apart = std::max(degreesApart(lonX + M_PI, lonY), std::abs(colatX - colatY) * 180.0 / M_PI);
      ++g.frames;
      if (apart >= kToleranceDegrees) ++g.over;
      g.worst = std::max(g.worst, apart);
    }
    return g;
  };
  const Agreement hero = agreement(*a.hero->sequences[0], *b.hero->sequences[0]);
  std::printf("hero: %d common frames, worst %.2f degrees apart, %d over %.0f\n", hero.frames, hero.worst, hero.over,
              kToleranceDegrees);
  EXPECT_GE(hero.frames, kFrames * 2 / 3);
  EXPECT_EQ(hero.over, 0) << "worst " << hero.worst << " degrees";
  {
    const auto saved = truth_;
    truth_ = truthB;
    ExpectPointsAtTheMan(b.hero->sequences[0]->ss);
    truth_ = saved;
  }
  ASSERT_NE(a.multi, nullptr);
  ASSERT_NE(b.multi, nullptr);
  for (const auto* r : {&a, &b})
    for (const auto& x : r->multi->sequences)
      std::printf("%s multi-target %s %lld-%lld ms, %zu states, longitude %.1f to %.1f\n", r == &a ? "first" : "turned",
                  x->tn.c_str(), static_cast<long long>(x->st), static_cast<long long>(x->et), x->ss.size(),
                  stateLongitude(*x->ss.front(), nullptr) * 180 / M_PI, stateLongitude(*x->ss.back(), nullptr) * 180 / M_PI);
  EXPECT_EQ(a.multi->sequences.size(), b.multi->sequences.size());
  // One person in each, the man, whether the edge cuts him or not.
  for (const auto* r : {&a, &b})
    EXPECT_EQ(std::count_if(r->multi->sequences.begin(), r->multi->sequences.end(),
                            [](const auto& x) { return x->tn == "person"; }),
              1);
  for (const auto& x : a.multi->sequences) {
    Agreement best;
    best.worst = 1e9;
    for (const auto& y : b.multi->sequences) {
      if (y->tn != x->tn) continue;
      const Agreement g = agreement(*x, *y);
      if (g.frames > 0 && g.worst < best.worst) best = g;
    }
    std::printf("multi-target %s: %d common frames, worst %.2f degrees apart, %d over %.0f\n", x->tn.c_str(),
                best.frames, best.worst, best.over, kToleranceDegrees);
    EXPECT_GE(best.frames, kFrames * 2 / 3) << x->tn;
    EXPECT_EQ(best.over, 0) << x->tn << ": worst " << best.worst << " degrees";
  }
}

// The scene rolled so that its column `centre` stands in the middle, at the
// size the saliency pass draws its panorama.
cv::Mat SaliencyPanoramaCentredOn(const cv::Mat& scene, int centre) {
  const int shift = ((centre - scene.cols / 2) % scene.cols + scene.cols) % scene.cols;
  cv::Mat rolled, panorama;
  cv::hconcat(scene.colRange(shift, scene.cols), scene.colRange(0, shift), rolled);
  cv::resize(rolled, panorama, cv::Size(SaliencyTargetAnalyzer::kPanoramaWidth, SaliencyTargetAnalyzer::kPanoramaHeight),
             0, 0, cv::INTER_AREA);
  return panorama;
}

// The saliency network the set-up installs (U²-Net-p) on the panorama of
// the pasted photograph, at the size the saliency pass draws it, turned so
// that the man stands in its middle: its map is high on him and low on the
// dimmed scene, and its best region (the pasted photograph, which stands out
// of the dim scene) holds him. Without the network the test fails.
TEST_F(RealDetectorAnalysis, TheSaliencyNetworksBestRegionHoldsThePastedPerson) {
  const std::string model = util::PathResolver::getSaliencyModelPath();
  ASSERT_TRUE(AnalysisTaskManager::hasSaliencyModel()) << model << " is not installed (scripts/fetch-detector.sh)";
  cv::Vec3d person;
  cv::Point2f pixel;
  const cv::Mat scene = PastedScene(person, &pixel);
  ASSERT_FALSE(scene.empty());
  // The panorama rolled to put the man in the middle, at the pass's size.
  const cv::Mat panorama = SaliencyPanoramaCentredOn(scene, static_cast<int>(std::lround(pixel.x)));
  const double scale = static_cast<double>(panorama.cols) / scene.cols;
  bva::saliency::SaliencyConfig config;
  config.minScore = 0.5f;
  config.description = bva::saliency::DescribeSaliencyModel(model);
  ASSERT_EQ(config.description->GetSpec().name, "u2netp");
  bva::saliency::MNNFcnSaliencyDetector detector(model, config);
  ASSERT_EQ(detector.GetStatus(), 0);
  std::vector<bva::saliency::SaliencyRegion> regions;
  ASSERT_EQ(detector.Detect(panorama, regions), 0);
  ASSERT_FALSE(regions.empty());
  const cv::Point2d man(panorama.cols / 2.0, pixel.y * scale);
  for (const auto& r : regions)
    std::printf("saliency region %.0f,%.0f %.0fx%.0f score %.2f (the man at %.0f,%.0f)\n", r.box.x, r.box.y,
                r.box.width, r.box.height, r.score, man.x, man.y);
  EXPECT_TRUE(regions[0].box.contains(man));
  // The map (the logit of U²-Net-p's probability) is high on him and low on
  // the dimmed scene around the photograph.
  const cv::Mat map = detector.GetSaliencyMap();
  ASSERT_FALSE(map.empty());
  const cv::Point onMap(static_cast<int>(man.x * map.cols / panorama.cols), static_cast<int>(man.y * map.rows / panorama.rows));
  EXPECT_GT(map.at<float>(onMap), 0.0f);
  EXPECT_LT(map.at<float>(map.rows / 2, map.cols / 8), 0.0f);
}

// The detector runs U²-Net-p at 160 x 160, below the 320 x 320 its file
// declares: on the pasted photograph's panorama (in the middle) and on the
// rest of the scene (turned half a turn), the salient part of its map (a
// probability above one half) is within IoU 0.9 of the 320 x 320 run's,
// and its best region is the same one within 10 % of the panorama.
TEST_F(RealDetectorAnalysis, TheSaliencyNetworkAt160HoldsTheSalientPartOfTheFilesSize) {
  const std::string model = util::PathResolver::getSaliencyModelPath();
  ASSERT_TRUE(AnalysisTaskManager::hasSaliencyModel()) << model << " is not installed (scripts/fetch-detector.sh)";
  cv::Vec3d person;
  cv::Point2f pixel;
  const cv::Mat scene = PastedScene(person, &pixel);
  ASSERT_FALSE(scene.empty());
  bva::saliency::SaliencyConfig small;
  small.minScore = 0.5f;
  small.description = bva::saliency::DescribeSaliencyModel(model);
  ASSERT_EQ(small.description->GetSpec().inputShapes[0], (std::vector<int>{1, 3, 160, 160}));
  bva::saliency::SaliencyConfig declared = small;
  declared.description = std::make_shared<bva::saliency::U2netpSaliencyModelDescription>();
  declared.description->GetSpec().inputShapes = {{1, 3, 320, 320}};
  bva::saliency::MNNFcnSaliencyDetector atSmall(model, small), atDeclared(model, declared);
  ASSERT_EQ(atSmall.GetStatus(), 0);
  ASSERT_EQ(atDeclared.GetStatus(), 0);
  for (const int turn : {0, 1}) {
    const cv::Mat panorama =
        SaliencyPanoramaCentredOn(scene, static_cast<int>(std::lround(pixel.x)) + turn * scene.cols / 2);
    std::vector<bva::saliency::SaliencyRegion> small160, full320;
    const int smallCode = atSmall.Detect(panorama, small160);
    const int fullCode = atDeclared.Detect(panorama, full320);
    ASSERT_TRUE(smallCode == 0 || smallCode == 60) << smallCode;
    ASSERT_EQ(smallCode, fullCode) << "turn " << turn;
    const cv::Mat mapSmall = atSmall.GetSaliencyMap(), mapFull = atDeclared.GetSaliencyMap();
    ASSERT_EQ(mapSmall.size(), cv::Size(160, 160));
    ASSERT_EQ(mapFull.size(), cv::Size(320, 320));
    cv::Mat up;
    cv::resize(mapSmall, up, mapFull.size(), 0, 0, cv::INTER_LINEAR);
    const cv::Mat a = up > 0.0f, b = mapFull > 0.0f;
    const double both = cv::countNonZero(a & b), either = cv::countNonZero(a | b);
    std::printf("turn %d: salient part %.0f and %.0f pixels of 320 x 320, IoU %.3f\n", turn,
                static_cast<double>(cv::countNonZero(a)), static_cast<double>(cv::countNonZero(b)),
                either > 0 ? both / either : 1.0);
    if (either > 0) {
      EXPECT_GE(both / either, 0.9) << "turn " << turn;
    }
    if (smallCode != 0) continue;
    const cv::Rect2d& s = small160[0].box;
    const cv::Rect2d& f = full320[0].box;
    const double tolerance = 0.1 * panorama.cols;
    EXPECT_LE(std::abs(s.x - f.x), tolerance);
    EXPECT_LE(std::abs(s.y - f.y), tolerance);
    EXPECT_LE(std::abs(s.br().x - f.br().x), tolerance);
    EXPECT_LE(std::abs(s.br().y - f.br().y), tolerance);
  }
}

// The window's road: the task manager runs the lead-direction, hero and
// multi-target analyses and the saliency pass on the installed U²-Net-p
// (the set-up's u2netp.onnx), succeeds and writes the four side files,
// ".saliency.json" among them; the hero's sequence points at the man.
// Without the network the test fails: the set-up installs it.
TEST_F(RealDetectorAnalysis, TheTaskManagersRunWithTheSaliencyNetworkPointsAtThePastedPerson) {
  ASSERT_TRUE(AnalysisTaskManager::hasSaliencyModel())
      << util::PathResolver::getSaliencyModelPath() << " is not installed (scripts/fetch-detector.sh)";
  ASSERT_EQ(QFileInfo(QString::fromStdString(util::PathResolver::getSaliencyModelPath())).fileName(), "u2netp.onnx");
  const QString path = footageCopy(clip_, "pasted_person.corv");
  ASSERT_FALSE(path.isEmpty());
  const auto group = videoGroup(path);
  ASSERT_NE(group, nullptr);
  AnalysisSignals seen;
  AnalysisTaskManager::instance().addAnalysisTask(path);
  ASSERT_TRUE(seen.waitFinished(path, 600000));
  ASSERT_EQ(seen.finished.size(), 1u);
  EXPECT_TRUE(seen.finished[0].second);
  const std::vector<QString> sides = existingSideFiles(path);
  EXPECT_EQ(sides.size(), 4u);
  EXPECT_TRUE(std::any_of(sides.begin(), sides.end(), [](const QString& s) { return s.endsWith(".saliency.json"); }));
  const auto hero = AnalysisTaskManager::getSequence(path, 9999);
  ASSERT_NE(hero, nullptr);
  ExpectPointsAtTheMan(hero->ss);
  AnalysisTaskManager::instance().abortAllTasks();
}

// The saliency side file of a run, as Python's json reads it: the first
// line "video_duration N", then one line "sequence ti st et" a sequence,
// each followed by "state t x y z w" lines.
struct SaliencySide {
  long long duration = -1;
  struct Sequence {
    long long ti = 0, st = 0, et = 0;
    std::vector<ObjectState> states;
  };
  std::vector<Sequence> sequences;
};

SaliencySide ReadSaliencySide(const QString& footage) {
  const auto paths = util::PathResolver::getAnalysisResultPaths(footage);
  SaliencySide side;
  if (paths.size() != 4) return side;
  bool ok = false;
  const std::string out = testing::runPython(
      "import sys, json\n"
      "d = json.load(open(sys.argv[1]))\n"
      "print('video_duration', d['video_duration'])\n"
      "for s in d['sequences']:\n"
      "    print('sequence', s['ti'], s['st'], s['et'])\n"
      "    for t in s['ss']:\n"
      "        print('state', t['t'], *t['o'])\n",
      {paths[3].toStdString()}, ok);
  if (!ok) return side;
  std::istringstream in(out);
  for (std::string word; in >> word;) {
    if (word == "video_duration") {
      in >> side.duration;
    } else if (word == "sequence") {
      SaliencySide::Sequence s;
      in >> s.ti >> s.st >> s.et;
      side.sequences.push_back(s);
    } else if (word == "state" && !side.sequences.empty()) {
      ObjectState state;
      in >> state.t >> state.o[0] >> state.o[1] >> state.o[2] >> state.o[3];
      side.sequences.back().states.push_back(state);
    }
  }
  return side;
}

// The window's road on a footage: the task manager's analysis, with the
// saliency pass, finished and succeeded.
void AnalyseOnTheWindowsRoad(const QString& path) {
  ASSERT_FALSE(path.isEmpty());
  ASSERT_NE(videoGroup(path), nullptr);
  AnalysisSignals seen;
  AnalysisTaskManager::instance().addAnalysisTask(path);
  ASSERT_TRUE(seen.waitFinished(path, 600000));
  ASSERT_EQ(seen.finished.size(), 1u);
  EXPECT_TRUE(seen.finished[0].second);
  AnalysisTaskManager::instance().abortAllTasks();
}

// How far a state looks from the man at its frame (the larger of the
// longitude's and the colatitude's differences), in degrees.
double DegreesFromTheMan(const ObjectState& state, const std::vector<std::pair<double, double>>& truth) {
  const int f = std::clamp(static_cast<int>(std::lround(state.t * kFps / 1000.0)), 0, kFrames - 1);
  double colatitude = 0.0;
  const double lon = stateLongitude(state, &colatitude);
  return std::max(degreesApart(lon, truth[static_cast<std::size_t>(f)].first),
                  std::abs(colatitude - truth[static_cast<std::size_t>(f)].second) * 180.0 / M_PI);
}

// Whether a state looks into the man's box as it was pasted: its direction
// (the analyzers' angles) turned from the rig at its frame back to the scene.
bool InsideThePastedMan(const ObjectState& state, const PastedPlace& place) {
  if (place.mask.empty() || place.matrices.empty()) return false;
  const int f = std::clamp(static_cast<int>(std::lround(state.t * kFps / 1000.0)), 0,
                           static_cast<int>(place.matrices.size()) - 1);
  double colatitude = 0.0;
  const double lambda = 2 * M_PI - stateLongitude(state, &colatitude);
  const cv::Vec3d rig(std::sin(colatitude) * std::cos(lambda), std::sin(colatitude) * std::sin(lambda),
                      std::cos(colatitude));
  const cv::Point2d at = synthcam::SceneCoordinates(place.matrices[static_cast<std::size_t>(f)].t() * rig,
                                                    place.mask.cols, place.mask.rows);
  const int x = std::clamp(static_cast<int>(at.x), 0, place.mask.cols - 1);
  const int y = std::clamp(static_cast<int>(at.y), 0, place.mask.rows - 1);
  return place.mask.at<uchar>(y, x) != 0;
}

// The part of the photograph around the man (from the dog's back up, the
// field beside him).
const cv::Rect kTheMan(150, 80, 170, 330);

// The saliency pass of the window's road on camera files of the pasted
// photograph, the subject in view over the whole clip and in the lead's
// own view from the first frame: the man cut from it
// (the salient region is he) and the whole photograph (the region is the
// photograph, which stands out of the dimmed scene; its middle lies some 23
// degrees from him). Each side file holds a sequence that starts on the
// clip's first frame and follows the subject to its last, pointing within
// the case's angle of the man on every state, and the clip's duration
// (ffprobe's, as the multi-target side file gives it). The lead of this
// camera, which turns without travelling, lies near view 0 of the ring but
// not on it (what is left of its first frames' motion sets it), so the man
// is pasted there, ahead, and the photograph, a quarter of the ring wide,
// at view 1 beside it, where the lead's view holds its near half.
TEST_F(RealDetectorAnalysis, TheSaliencySideFileHoldsASequenceOnThePastedPersonAndTheClipsDuration) {
  ASSERT_TRUE(AnalysisTaskManager::hasSaliencyModel())
      << util::PathResolver::getSaliencyModelPath() << " is not installed (scripts/fetch-detector.sh)";
  struct Case {
    const char* name;
    cv::Rect part;
    double toleranceDegrees;
    int ringView;
  };
  const Case cases[] = {{"the man", kTheMan, 8.0, 0}, {"the whole photograph", {}, 26.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<double, double>> truth;
    const std::string clip = PastedPersonClip(truth, 0, c.part, Backdrop::kSynthetic, c.ringView);
    ASSERT_FALSE(clip.empty());
    const QString path = footageCopy(clip, c.part.empty() ? "salient_photo.corv" : "salient_person.corv");
    ASSERT_NO_FATAL_FAILURE(AnalyseOnTheWindowsRoad(path));
    bool ok = false;
    const std::string probed = testing::runTool(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path.toStdString()}, ok);
    ASSERT_TRUE(ok) << probed;
    const long long clipMs = std::llround(std::stod(probed) * 1000.0);
    const std::vector<int64_t> frames = probeFrameTimes(path.toStdString());
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    const std::string multi =
        testing::runPython("import sys, json\nprint(json.load(open(sys.argv[1]))['video_duration'])\n",
                           {util::PathResolver::getAnalysisResultPaths(path)[0].toStdString()}, ok);
    ASSERT_TRUE(ok) << multi;
    const SaliencySide side = ReadSaliencySide(path);
    EXPECT_EQ(side.duration, std::stoll(multi));
    EXPECT_NEAR(static_cast<double>(side.duration), static_cast<double>(clipMs), 1000.0 / kFps);
    ASSERT_FALSE(side.sequences.empty()) << "no saliency sequence";
    const auto& longest = *std::max_element(side.sequences.begin(), side.sequences.end(),
                                            [](const auto& a, const auto& b) { return a.et - a.st < b.et - b.st; });
    EXPECT_EQ(longest.ti, SaliencyTargetAnalyzer::kFirstSequenceId);
    EXPECT_EQ(longest.st, frames.front());
    EXPECT_EQ(longest.et, frames.back());
    EXPECT_EQ(longest.states.size(), frames.size());
    double worst = 0;
    for (const ObjectState& state : longest.states) {
      const double apart = DegreesFromTheMan(state, truth);
      EXPECT_LT(apart, c.toleranceDegrees) << "at " << state.t << " ms";
      worst = std::max(worst, apart);
    }
    std::printf("%s: saliency sequence %lld, %lld-%lld ms, %zu states, at most %.1f degrees from the man\n", c.name,
                longest.ti, longest.st, longest.et, longest.states.size(), worst);
  }
}

// The saliency pass of the window's road where the subject a user expects
// is a person front and centre, pasted ahead of the camera (view 0 of the
// ring, where the lead of a camera that does not travel points): darknet's
// photograph alone on a plain black surround (the only thing in view), and
// the man cut from it in a real room (Blender's hotel room, its lamps,
// window and television around him), each under a still camera and under
// one turning about the vertical (the room and the man turn with the
// picture). The side file holds a sequence that starts within the clip's
// first quarter, spans at least half of it, and on two thirds of its states
// points within 10 degrees of the man or into his box (judged from where he
// was pasted, frame by frame).
TEST_F(RealDetectorAnalysis, TheSaliencyPassHoldsAPersonFrontAndCentre) {
  ASSERT_TRUE(AnalysisTaskManager::hasSaliencyModel())
      << util::PathResolver::getSaliencyModelPath() << " is not installed (scripts/fetch-detector.sh)";
  struct Case {
    const char* name;
    const char* file;
    cv::Rect part;
    Backdrop backdrop;
    double turn;
  };
  const Case cases[] = {
      {"the photograph on a plain surround", "plain_photo.corv", {}, Backdrop::kPlain, 0.0},
      {"the photograph on a plain surround, turning", "plain_photo_turning.corv", {}, Backdrop::kPlain,
       kTurnDegPerSecond},
      {"the man in a room", "room_man.corv", kTheMan, Backdrop::kRoom, 0.0},
      {"the man in a room, turning", "room_man_turning.corv", kTheMan, Backdrop::kRoom, kTurnDegPerSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<double, double>> truth;
    PastedPlace place;
    const std::string clip = PastedPersonClip(truth, 0, c.part, c.backdrop, 0, c.turn, &place);
    ASSERT_FALSE(clip.empty()) << "(is blender-data installed?)";
    const QString path = footageCopy(clip, c.file);
    ASSERT_NO_FATAL_FAILURE(AnalyseOnTheWindowsRoad(path));
    const std::vector<int64_t> frames = probeFrameTimes(path.toStdString());
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    const double span = static_cast<double>(frames.back() - frames.front());
    const SaliencySide side = ReadSaliencySide(path);
    EXPECT_FALSE(side.sequences.empty()) << "no saliency sequence";
    if (side.sequences.empty()) continue;
    const auto& longest = *std::max_element(side.sequences.begin(), side.sequences.end(),
                                            [](const auto& a, const auto& b) { return a.et - a.st < b.et - b.st; });
    int near = 0;
    double worst = 0;
    for (const ObjectState& state : longest.states) {
      const double apart = DegreesFromTheMan(state, truth);
      near += apart < 10.0 || InsideThePastedMan(state, place);
      worst = std::max(worst, apart);
    }
    std::printf("%s: the longest saliency sequence %lld-%lld ms of %lld-%lld, %d of %zu states within 10 degrees of the "
                "man or on him, at most %.1f degrees from his centre\n",
                c.name, longest.st, longest.et, static_cast<long long>(frames.front()),
                static_cast<long long>(frames.back()), near, longest.states.size(), worst);
    EXPECT_LE(static_cast<double>(longest.st - frames.front()), span / 4);
    EXPECT_GE(static_cast<double>(longest.et - longest.st), span / 2);
    EXPECT_GE(3 * near, 2 * static_cast<int>(longest.states.size()));
  }
}

// A plain panorama clip of the pasted photograph (no offset: the decoded
// frames are analysed as they are), turned about the vertical by ffmpeg's
// scroll filter, and copies of it stored turned by a quarter and a half
// turn with the display matrix that shows them upright (as phones write
// them): the hero of each turned copy points where the upright clip's does,
// frame by frame, within a few degrees.
TEST_F(RealDetectorAnalysis, APanoramaStoredTurnedHasTheHeroOfTheUprightClip) {
  const std::string upright = fixture("pasted_person_plain_pano.mp4", [](const std::string& out) {
    cv::Vec3d unused;
    const cv::Mat scene = PastedScene(unused);
    const std::string still = out + ".png";
    const bool made = !scene.empty() && cv::imwrite(still, scene) &&
                      ffmpeg({"-loop", "1", "-i", still, "-vf", "scroll=horizontal=0.002,format=yuv420p", "-r", "15",
                              "-frames:v", std::to_string(kFrames), "-c:v", "libx264", "-crf", "16", out});
    std::remove(still.c_str());
    return made;
  });
  ASSERT_FALSE(upright.empty());
  const auto heroOf = [](const std::string& clip) -> std::shared_ptr<DetectedObject> {
    auto hero = std::make_shared<HeroFollowTracker>();
    FrameParser parser(params({clip}, "", static_cast<int64_t>(kFrames * 1000 / kFps)));
    parser.setHeroFollowAnalyzer(hero);
    EXPECT_TRUE(runParser(parser).succeed) << clip;
    const auto result = hero->getResult();
    return result && result->sequences.size() == 1 ? result->sequences.front() : nullptr;
  };
  const auto reference = heroOf(upright);
  ASSERT_NE(reference, nullptr) << "no single hero in the upright clip";
  ASSERT_GE(reference->ss.size(), static_cast<std::size_t>(kFrames * 2 / 3));
  // The stored picture of each turn, and the clockwise turn that shows it.
  const struct {
    const char* stored;
    int degrees;
  } turns[] = {{"transpose=clock", 90}, {"hflip,vflip", 180}};
  for (const auto& turn : turns) {
    SCOPED_TRACE("stored turned, shown by " + std::to_string(turn.degrees) + " degrees");
    const std::string clip =
        fixture("pasted_person_plain_pano_turned" + std::to_string(turn.degrees) + ".mp4", [&](const std::string& out) {
          const std::string stored = out + ".stored.mp4";
          const bool made = ffmpeg({"-i", upright, "-vf", turn.stored, "-c:v", "libx264", "-crf", "16", stored}) &&
                            ffmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0",
                                    "rotate=" + std::to_string(turn.degrees), "-f", "mp4", out});
          std::remove(stored.c_str());
          return made;
        });
    ASSERT_FALSE(clip.empty());
    const auto hero = heroOf(clip);
    ASSERT_NE(hero, nullptr) << "no single hero in the turned clip";
    int common = 0;
    double worst = 0;
    for (const auto& s : reference->ss) {
      const auto other = std::find_if(hero->ss.begin(), hero->ss.end(), [&](const auto& o) { return o->t == s->t; });
      if (other == hero->ss.end()) continue;
      double colatA = 0, colatB = 0;
      const double lonA = stateLongitude(*s, &colatA), lonB = stateLongitude(**other, &colatB);
      worst = std::max({worst, degreesApart(lonA, lonB), std::abs(colatA - colatB) * 180.0 / M_PI});
      ++common;
    }
    std::printf("turned %d: %d frames in common with the upright clip's hero, worst %.2f degrees apart\n",
                turn.degrees, common, worst);
    EXPECT_GE(common, kFrames * 2 / 3);
    EXPECT_LT(worst, kToleranceDegrees);
  }
}

#ifdef COR_FOOTAGE
// darknet's data/dog.jpg (a dog beside a bicycle, a van behind: no person)
// placed into a panorama by ffmpeg's v360 and turned about the vertical by
// its scroll filter (10 s at 15 fps, a fifth of a turn): cor_footage
// farsight writes the dog's clip and its multi-target side file, but no
// hero clip and no hero side file, and no person sequence.
TEST_F(RealDetectorAnalysis, ATurningPanoramaWithADogAndNoPersonHasTheDogsClipAndNoHero) {
  const std::string clip = fixture("turning_dog.mp4", [](const std::string& out) {
    const std::string still = out + ".png";
    const bool made = ffmpeg({"-i", "/usr/share/darknet/data/dog.jpg", "-vf",
                              "v360=input=flat:output=e:ih_fov=70:iv_fov=52:w=1920:h=960", "-frames:v", "1", still}) &&
                      ffmpeg({"-loop", "1", "-i", still, "-vf", "scroll=horizontal=0.002,format=yuv420p", "-r", "15",
                              "-t", "10", "-c:v", "libx264", "-crf", "18", out});
    std::remove(still.c_str());
    return made;
  });
  ASSERT_FALSE(clip.empty()) << "the turning dog clip could not be made (is darknet installed?)";
  const QString path = footageCopy(clip, "turning_dog.mp4");
  ASSERT_FALSE(path.isEmpty());
  bool ok = false;
  const std::string out = testing::runTool({COR_FOOTAGE, "farsight", path.toStdString(), "--timeout", "600"}, ok);
  ASSERT_TRUE(ok) << out;
  // The clips the tool reports (hero clips, multi-target clips), and the
  // side files, as Python reads them.
  const std::size_t at = out.rfind("{\"clips\"");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string line = out.substr(at, out.find('\n', at) - at);
  const std::string clips = testing::runPython(
      "import sys, json\nids = [c['id'] for c in json.loads(sys.argv[1])['clips']]\n"
      "print(sum(i == 9999 for i in ids), sum(1 <= i < 2001 for i in ids))\n",
      {line}, ok);
  ASSERT_TRUE(ok) << clips;
  int heroClips = -1, multiClips = -1;
  std::istringstream(clips) >> heroClips >> multiClips;
  EXPECT_EQ(heroClips, 0) << line;
  EXPECT_GE(multiClips, 1) << line;
  const auto paths = util::PathResolver::getAnalysisResultPaths(path);
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_FALSE(QFileInfo::exists(paths[1])) << paths[1].toStdString();
  const std::string kinds = testing::runPython(
      "import sys, json\nprint(' '.join(sorted(s['tn'] for s in json.load(open(sys.argv[1]))['sequences'])))\n",
      {paths[0].toStdString()}, ok);
  ASSERT_TRUE(ok) << kinds;
  EXPECT_NE(kinds.find("dog"), std::string::npos) << kinds;
  EXPECT_EQ(kinds.find("person"), std::string::npos) << kinds;
}
#endif

#if defined(COR_FOOTAGE) && defined(MAKE_MODELS)
// A network that opens but is no detector, put in the detector's place
// (under the NanoDet name, beside a copy of the tool): refused when it is
// opened, with a message naming the file, and the auto-framing analysis
// ends with 1 and writes no side file, for a network the YOLOv3 decoding
// would take and for one with NanoDet's names and other shapes.
TEST_F(RealDetectorAnalysis, ANetworkThatIsNoDetectorIsRefusedAndTheAnalysisEnds1) {
  const std::string scratch = testing::testHome().toStdString() + "/not_a_detector";
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch + "/networks");
  const knife::ProcessResult made =
      knife::RunProcess({"/usr/bin/python3", MAKE_MODELS, scratch + "/networks", "not_a_detector"});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  const QString clip = footageCopy(clip_, "not_a_detector.corv");
  ASSERT_FALSE(clip.isEmpty());
  for (const char* network : {"not_a_yolov3.onnx", "not_a_nanodet.onnx"}) {
    SCOPED_TRACE(network);
    // The tool reads the detector from its own folder: a link of it beside
    // the wrong network under the NanoDet name.
    const std::string models = scratch + "/" + network + ".models";
    std::filesystem::create_directories(models);
    std::filesystem::copy_file(scratch + "/networks/" + network, models + "/nanodet_coco_416.onnx");
    const std::string tool = toolWithModels(QString::fromStdString(models), COR_FOOTAGE).toStdString();
    ASSERT_FALSE(tool.empty());
    const std::string model =
        std::filesystem::path(tool).parent_path().string() + "/data/farsight_model/nanodet_coco_416.onnx";
    const knife::ProcessResult r = knife::RunProcess(
        {"/bin/sh", "-c", "exec \"$0\" farsight \"$1\" --timeout 300 2>&1", tool, clip.toStdString()});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("the network " + model + " is not a"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("cor_footage: the analysis failed"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\"clips\""), std::string::npos) << r.output;
    EXPECT_TRUE(existingSideFiles(clip).empty()) << r.output;
  }
  std::filesystem::remove_all(scratch);
}
#endif

#ifdef COR_FOOTAGE
// cor_footage farsight as the build tree leaves it: the tool reads the
// network the set-up installed beside the window from its own data folder
// (the build links it there) and analyses the clip.
TEST_F(RealDetectorAnalysis, CorFootageFindsTheInstalledNetwork) {
  const QString path = footageCopy(clip_, "tool_person.corv");
  ASSERT_FALSE(path.isEmpty());
  const std::string own = QFileInfo(COR_FOOTAGE).path().toStdString() + "/data/farsight_model/";
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(own + "nanodet_coco_416.onnx")))
      << "the build did not link the installed network into " << own;
  bool ok = false;
  const std::string out =
      testing::runTool({COR_FOOTAGE, "farsight", path.toStdString(), "--timeout", "600"}, ok);
  EXPECT_TRUE(ok) << out;
  EXPECT_EQ(out.find("failed to open detector"), std::string::npos) << out;
  EXPECT_NE(out.find("tool_person.corv.hero.json"), std::string::npos) << out;
}
#endif

void RealDetectorAnalysis::ExpectPointsAtTheMan(const std::vector<std::shared_ptr<ObjectState>>& states) const {
  const auto& truth = truth_;
  ASSERT_GE(states.size(), static_cast<std::size_t>(kFrames * 2 / 3));
  double worstLongitude = 0, worstColatitude = 0;
  for (const auto& state : states) {
    const int f = std::clamp(static_cast<int>(std::lround(state->t * kFps / 1000.0)), 0, kFrames - 1);
    double colatitude = 0.0;
    const double lon = stateLongitude(*state, &colatitude);
    const double lonError = degreesApart(lon, truth[static_cast<std::size_t>(f)].first);
    const double colatError = std::abs(colatitude - truth[static_cast<std::size_t>(f)].second) * 180.0 / M_PI;
    EXPECT_LT(lonError, kToleranceDegrees) << "at " << state->t << " ms";
    EXPECT_LT(colatError, kToleranceDegrees) << "at " << state->t << " ms";
    worstLongitude = std::max(worstLongitude, lonError);
    worstColatitude = std::max(worstColatitude, colatError);
  }
  std::printf("hero track over %zu states: worst %.2f degrees in longitude, %.2f in colatitude\n", states.size(),
              worstLongitude, worstColatitude);
  // The turn shows in the track (18 degrees over the clip).
  EXPECT_GT(degreesApart(stateLongitude(*states.front(), nullptr), stateLongitude(*states.back(), nullptr)), 10.0);
}

}  // namespace
}  // namespace atelier
