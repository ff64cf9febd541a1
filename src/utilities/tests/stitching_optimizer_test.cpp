// Recalibration of a synthcam video whose trailer offset has both circle
// centres moved by 8 px: the optimiser lands near synthcam's own truth.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSignalSpy>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "atelier_testing/test_support.h"
#include "sample_writer.h"
#include "synthcam/synth_camera.h"
#include "utilities/stitching_optimizer.h"

namespace atelier {
namespace {

namespace fs = std::filesystem;

// Parallel vectors with one entry per lens; the tests read indices 0 and 1.
struct Params {
  std::vector<float> cx, cy, r, roll, pitch, yaw;
};

// gtest's ASSERT macros need a void function, so a rejected offset is only recorded as a failure
// here and the caller carries on with whatever the getters returned.
Params ParamsOf(const std::string& text) {
  cor::LensOffset o;
  EXPECT_EQ(o.SetOffset(text), 0) << text;
  Params p;
  o.GetCenterAndRadius(p.cx, p.cy, p.r);
  o.GetEulerAngles(p.roll, p.pitch, p.yaw);
  return p;
}

// Shifts both lens centres by the same amount. The centres are edited in a copy and written back
// into the parsed object with the radii unchanged, so the angles are never set here.
std::string Moved(const std::string& text, float dx, float dy) {
  cor::LensOffset o;
  EXPECT_EQ(o.SetOffset(text), 0);
  Params p = ParamsOf(text);
  for (int i = 0; i < 2; ++i) {
    p.cx[i] += dx;
    p.cy[i] += dy;
  }
  o.SetCenterAndRadius(p.cx, p.cy, p.r);
  std::string out;
  o.GetOffset(out);
  return out;
}

// The process id in the directory name keeps test processes running at the same time apart. Tests
// within one process reuse the name, which works because TearDown removes the whole tree after
// each.
class Recalibration : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("atelier_recal_" + std::to_string(getpid()))).string();
    fs::create_directories(dir_ + "/frames");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(Recalibration, MovedCentresComeBackToTheTruth) {
  synthcam::Options options;
  options.sceneWidth = 4096;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(options, error);
  ASSERT_TRUE(cam) << error;
  ASSERT_TRUE(cam->WriteAll(dir_ + "/truth", error) == 0) << error;
  // The name has to fit the frame_%04d.png pattern given to the sample writer below: index 0
  // becomes frame_0000.png.
  ASSERT_TRUE(cv::imwrite(dir_ + "/frames/frame_0000.png", cam->RenderFrame(0)));
  const std::string truth = cam->Truth().offset;
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.image_sequence = dir_ + "/frames/frame_%04d.png";
  o.frames = 1;
  o.width = cam->Truth().width;
  o.height = cam->Truth().height;
  // The start is 8 px off on each axis while the checks below allow 1, so handing the starting
  // offset back unchanged would fail.
  o.offset = Moved(truth, 8.0f, 8.0f);
  const std::string path = dir_ + "/moved.corv";
  ASSERT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;

  StitchingOptimizer optimizer(path, 0);
  // Both spies must exist before optimize() runs. No event loop is spun afterwards, so the counts
  // hold only if both signals are emitted before the call returns.
  QSignalSpy started(&optimizer, &StitchingOptimizer::optimizationStarted);
  QSignalSpy finished(&optimizer, &StitchingOptimizer::optimizationFinished);
  optimizer.optimize();
  ASSERT_EQ(started.count(), 1);
  ASSERT_EQ(finished.count(), 1);
  const std::string result = finished[0][0].toString().toStdString();
  ASSERT_FALSE(result.empty());
  const Params got = ParamsOf(result), want = ParamsOf(truth);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(got.cx[i], want.cx[i], 1.0) << i;
    EXPECT_NEAR(got.cy[i], want.cy[i], 1.0) << i;
    EXPECT_NEAR(got.r[i], want.r[i], 1.0) << i;
    // The angles were never moved, so these bounds reject a result that makes up for shifted
    // centres by turning the lenses.
    EXPECT_NEAR(got.roll[i], want.roll[i], 0.3) << i;
    EXPECT_NEAR(got.pitch[i], want.pitch[i], 0.3) << i;
    EXPECT_NEAR(got.yaw[i], want.yaw[i], 0.3) << i;
  }
}

// No frame to read. A video that is not there gives its (empty) starting
// offset back; a DNG that LibRaw cannot read gives the starting offset in
// the raw lens type, not converted back.
TEST_F(Recalibration, AnUnreadableFrameKeepsTheStartingOffset) {
  StitchingOptimizer missing(dir_ + "/none.corv", 0);
  QSignalSpy finished(&missing, &StitchingOptimizer::optimizationFinished);
  missing.optimize();
  ASSERT_EQ(finished.count(), 1);
  // QString compares a null and an empty string as equal, so either passes.
  EXPECT_EQ(finished[0][0].toString(), QString());

  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 32;
  const std::string path = dir_ + "/IMG_unreadable.dng";
  std::string error;
  ASSERT_EQ(corv_sample::MakePhoto(path, o, error), 0) << error;
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(path), false);
  const std::string initial = metadata->GetInitialOffset();
  ASSERT_FALSE(initial.empty());
  std::string raw;
  cor::ConvertOffsetToLensType(initial, raw, 13);
  StitchingOptimizer dng(path, 0);
  QSignalSpy dngFinished(&dng, &StitchingOptimizer::optimizationFinished);
  dng.optimize();
  ASSERT_EQ(dngFinished.count(), 1);
  EXPECT_EQ(dngFinished[0][0].toString().toStdString(), raw);
  // Shows that the conversion changes the text; otherwise the check above would also pass for an
  // unconverted offset.
  EXPECT_NE(raw, initial);
}

}  // namespace
}  // namespace atelier
