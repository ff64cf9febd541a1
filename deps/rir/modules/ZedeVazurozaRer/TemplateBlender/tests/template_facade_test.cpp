// The template blender facade: which implementation each blender type code
// builds, init's answer, the forwarders of a facade without implementation and
// the two device probes (each answering what an independent look at the
// machine's devices finds).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <cstdlib>
#include <vector>

#include "OpenclTemplateBlender/OpenclTemplateBlenderBGR.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderNV12.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderRaw.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderYUV420P.h"
#include "TemplateBlender/TemplateBlender.h"
#include "TemplateBlender/TemplateBlenderBGR.h"
#include "TemplateBlender/TemplateBlenderNV12.h"
#include "TemplateBlender/TemplateBlenderRaw.h"
#include "TemplateBlender/TemplateBlenderYUV420P.h"
#include "rir/gpu_availability.h"
#include "synthcam/synth_camera.h"
#include "template_log_capture.h"
#include "template_test_util.h"

#if COR_WITH_CUDA
#include "CudaTemplateBlender/CudaTemplateBlenderImpl.h"
#endif

namespace {

using cor::TemplateBlender;
using cor::TemplateBlenderBase;

using cor::testutil::LogCapture;

// True when the text holds the phrase at least once, for checks where the number of repeats does
// not matter.
bool contains(const std::string& text, const std::string& what) {
  return cor::testutil::occurrences(text, what) > 0;
}

// What a type code is expected to build. The three CUDA codes share one class and so one value,
// while the CPU and OpenCL sides have a class per pixel layout. Nothing stands for a null
// implementation pointer.
enum class Built { Bgr, Nv12, Yuv420p, Raw, Cuda, OclBgr, OclNv12, OclYuv420p, OclRaw, Nothing };

// Looks at the dynamic type behind the base pointer. A dynamic_cast of null yields null, so a
// missing implementation matches Nothing and no other kind. The cast also accepts subclasses, so a
// match means this class or one derived from it.
bool isKind(const TemplateBlenderBase* b, Built kind) {
  switch (kind) {
    case Built::Bgr:
      return dynamic_cast<const cor::TemplateBlenderBGR*>(b) != nullptr;
    case Built::Nv12:
      return dynamic_cast<const cor::TemplateBlenderNV12*>(b) != nullptr;
    case Built::Yuv420p:
      return dynamic_cast<const cor::TemplateBlenderYUV420P*>(b) != nullptr;
    case Built::Raw:
      return dynamic_cast<const cor::TemplateBlenderRaw*>(b) != nullptr;
    case Built::OclBgr:
      return dynamic_cast<const cor::OpenclTemplateBlenderBGR*>(b) != nullptr;
    case Built::OclNv12:
      return dynamic_cast<const cor::OpenclTemplateBlenderNV12*>(b) != nullptr;
    case Built::OclYuv420p:
      return dynamic_cast<const cor::OpenclTemplateBlenderYUV420P*>(b) != nullptr;
    case Built::OclRaw:
      return dynamic_cast<const cor::OpenclTemplateBlenderRaw*>(b) != nullptr;
    case Built::Cuda:
#if COR_WITH_CUDA
      return dynamic_cast<const cor::CudaTemplateBlenderImpl*>(b) != nullptr;
#else
      // The CUDA class is not declared in this build, so no object can be of that kind.
      // TypeCodeTable expects Nothing for the CUDA codes here and does not come this way.
      return false;
#endif
    case Built::Nothing:
      return b == nullptr;
  }
  // Reached only by a value outside the enumerators, since each case above returns. A new
  // enumerator without a case would end here and fail its check.
  return false;
}

TEST(TemplateBlenderFacade, TypeCodeTable) {
  // Without CUDA the CUDA codes build nothing.
  const Built cuda = COR_WITH_CUDA ? Built::Cuda : Built::Nothing;
  // Codes 0 to 15 all appear, gaps included (3, 6, 8, 12 and 14), plus values just outside on both
  // sides and one far away. A new type code needs its row changed here.
  const struct {
    int code;
    Built built;
  } cases[] = {{0, Built::Bgr},      {4, Built::Nv12},    {9, Built::Yuv420p},
               {1, cuda},            {5, cuda},           {10, cuda},
               {2, Built::OclBgr},   {7, Built::OclNv12}, {11, Built::OclYuv420p},
               {13, Built::Raw}, {15, Built::OclRaw}, {3, Built::Nothing},
               {6, Built::Nothing},  {8, Built::Nothing}, {12, Built::Nothing},
               {14, Built::Nothing}, {-1, Built::Nothing}, {16, Built::Nothing},
               {1000, Built::Nothing}};
  for (const auto& c : cases) {
    // A second, nonzero mode shows that the mode is stored as given and has no say in which class
    // is built.
    for (int mode : {0, 9}) {
      SCOPED_TRACE("code " + std::to_string(c.code) + " mode " + std::to_string(mode));
      // The capture has to exist before the facade, because the refusal checked below comes from
      // building it. A fresh one per pass keeps an earlier code's message out of this check.
      LogCapture log;
      TemplateBlender facade(c.code, mode);
      const TemplateBlenderBase* impl = facade.implementation().get();
      EXPECT_TRUE(isKind(impl, c.built));
      // Code and mode must read back even when nothing was built, so these two checks stand
      // outside the null test below.
      EXPECT_EQ(facade.type(), c.code);
      EXPECT_EQ(facade.mode(), mode);
      // An equality of two booleans checks both directions: a refused code must log the message,
      // and an accepted one must not.
      EXPECT_EQ(contains(log.text(), "not support blender type"), impl == nullptr);
      if (impl) {
        EXPECT_EQ(impl->blenderType, c.code);
        EXPECT_EQ(impl->blendMode, mode);
      }
    }
  }
}

// Calls the facade's forwarders with code 3, which builds nothing. The view matrix serves both as
// argument of the setters and as target of the getters, so one comparison at the end covers them
// all.
TEST(TemplateBlenderFacade, ForwardersWithoutImplementationAreHarmless) {
  TemplateBlender facade(3, 0);
  ASSERT_EQ(facade.implementation(), nullptr);
  cv::Mat frame(480, 960, CV_8UC3, cv::Scalar(10, 20, 30));
  cv::Mat out(400, 800, CV_8UC3, cv::Scalar(1, 2, 3));
  cv::Mat view(4, 4, CV_32F, cv::Scalar(7));
  // A deep copy is needed: a plain cv::Mat copy shares its pixels and would change along with
  // view.
  const cv::Mat untouched = view.clone();
  cv::Mat rotation = cv::Mat::eye(3, 3, CV_32F);
  float aux = 2.0f;
  // Capture starts after construction, so the message expected below must come from a forwarder
  // and cannot be the one logged while the facade was built.
  LogCapture log;
  EXPECT_FALSE(facade.init(cor::testutil::smallOffset()));
  facade.setRotationMatrix(rotation);
  facade.setAlpha(std::vector<cv::Mat>{view, view});
  facade.setBlendWidth(4.0f);
  facade.setOutputLayout(1);
  facade.setLogoImage(frame);
  facade.setColorAdjust(true);
  facade.setColorAdjustMode(1);
  facade.setAuxFloat(aux);
  facade.setTemplateSize(64, 32);
  facade.setMapsUnfolded(1);
  facade.setRawType(2);
  facade.setDemosaicParam(7);
  facade.setFisheye2SphereMap(view);
  facade.setFisheye2SphereMapForSteadix(view);
  facade.setCudaAsBlenderFlag(0);
  facade.setAlternativeWeights(true);
  facade.requestStop();
  EXPECT_EQ(facade.blendImage(frame, out), -1);
  EXPECT_EQ(facade.blendImage(frame, frame, out), -1);
  facade.getLeftAlpha(view);
  facade.getRightAlpha(view);
  facade.getLeftMap(view);
  facade.getRightMap(view);
  facade.getLeftGainMap(view);
  facade.getRightGainMap(view);
  facade.calcFisheyeLuminaceCompensateAlpha(view, 0, 0);
  EXPECT_TRUE(contains(log.text(), "not support blender type"));
  // A largest difference of 0 means that no element changed. cv::norm also demands equal size and
  // type, so an output that had been reallocated to another shape would fail here too.
  EXPECT_EQ(cv::norm(out, cv::Mat(400, 800, CV_8UC3, cv::Scalar(1, 2, 3)), cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(view, untouched, cv::NORM_INF), 0);
  EXPECT_EQ(aux, 2.0f);
}

TEST(TemplateBlenderFacade, ForwardsToTheImplementation) {
  TemplateBlender facade(4, 0);
  // Borrowed from the facade, which keeps ownership; the pointer is used to read the fields that
  // the forwarders should have set.
  auto* impl = dynamic_cast<cor::TemplateBlenderImpl*>(facade.implementation().get());
  ASSERT_NE(impl, nullptr);
  // Size and blend width are set before init, which builds the template from them; the left map's
  // size shows below that 64 by 32 reached it.
  facade.setTemplateSize(64, 32);
  facade.setBlendWidth(6.0f);
  facade.setAlternativeWeights(true);
  EXPECT_EQ(impl->templateWidth, 64);
  EXPECT_EQ(impl->templateHeight, 32);
  EXPECT_EQ(impl->blendWidth, 6.0f);
  EXPECT_TRUE(impl->alternativeWeights);
  ASSERT_TRUE(facade.init(cor::testutil::smallOffset()));
  cv::Mat left;
  facade.getLeftMap(left);
  EXPECT_EQ(left.size(), cv::Size(64, 32));
  facade.requestStop();
  // The stop request is stored as -1 in the atomic flag, so a forwarder that dropped the call
  // would leave another value.
  EXPECT_EQ(impl->stopFlag.load(), -1);
}

// The raw photo export's road: code 13, a narrower blend, init, a rotation,
// the colour filter code and white level, then a black-level-free 16-bit frame
// with the lenses stacked vertically into a zero output of the transposed
// size. A grey scene is its own Bayer image, so the result is the BGR
// blender's panorama of that scene (in 16-bit levels).
TEST(TemplateBlenderFacade, RawExportRoad) {
  synthcam::Options o;
  o.offset = cor::testutil::smallOffset();
  o.sceneWidth = 1024;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  cv::Mat grey, grey16, bgr;
  cv::cvtColor(cam->RenderFrame(0), grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
  // Scales 8-bit levels by 16, so the brightest value 255 becomes 4080 and stays below the white
  // level 4095 set further down.
  grey.convertTo(grey16, CV_16U, 16);
  cv::Mat stacked;
  // The rendered frame holds the lenses side by side, 960 wide and 480 high. Stacking its halves
  // gives 480 wide and 960 high.
  cv::vconcat(grey16.colRange(0, 480), grey16.colRange(480, 960), stacked);

  TemplateBlender facade(13, 0);
  facade.setBlendWidth(6.0f);
  ASSERT_TRUE(facade.init(cor::testutil::smallOffset()));
  facade.setRotationMatrix(cv::Mat::eye(3, 3, CV_32F));
  facade.setRawType(2);
  facade.setDemosaicParam(4095);
  // Rows and columns are swapped against the input: cv::Mat::zeros takes rows first, so this is
  // 480 rows of 960 columns.
  cv::Mat out = cv::Mat::zeros(stacked.cols, stacked.rows, CV_16UC1);
  ASSERT_EQ(facade.blendImage(stacked, out), 0);

  // The reference needs the same offset and blend width, or the seams would differ. It sets no
  // rotation, which corresponds to the identity given to the raw blender.
  TemplateBlender reference(0, 0);
  reference.setBlendWidth(6.0f);
  ASSERT_TRUE(reference.init(cor::testutil::smallOffset()));
  cv::Mat pano(out.size(), CV_8UC3, cv::Scalar::all(0)), panoGrey, expected;
  ASSERT_EQ(reference.blendImage(bgr, pano), 0);
  cv::cvtColor(pano, panoGrey, cv::COLOR_BGR2GRAY);
  // The same factor of 16 brings the 8-bit panorama to the levels of the raw output, in float like
  // the other side of the subtraction.
  panoGrey.convertTo(expected, CV_32F, 16);
  cv::Mat got, diff;
  out.convertTo(got, CV_32F);
  diff = cv::abs(got - expected);
  // Demosaicing and mosaicing soften the checker's edges by a few levels.
  EXPECT_LT(cv::mean(diff)[0], 32.0);
  // The limits are in scaled levels: 64 is 4 of the 8-bit levels and the mean limit 32 is 2. The
  // comparison gives a mask, whose nonzero share must exceed nine tenths of the pixels.
  EXPECT_GT(cv::countNonZero(diff < 64) / static_cast<double>(diff.total()), 0.9);
}

TEST(TemplateBlenderFacade, InitAnswersWhetherATemplateWasBuilt) {
  const std::string good = cor::testutil::smallOffset();
  // Each failing row departs from the first in one respect, so its answer can be traced to that
  // change. The three-lens text swaps only the first character and keeps the rest.
  const struct {
    const char* name;
    std::string text;
    int width, height;
    bool built;
  } cases[] = {{"two lenses", good, 64, 32, true},
               {"a letter in the text", good + "x", 64, 32, false},
               {"empty text", "", 64, 32, false},
               {"three lenses", "3" + good.substr(1), 64, 32, false},
               {"a template of one row", good, 64, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateBlender facade(0, 0);
    facade.setTemplateSize(c.width, c.height);
    LogCapture log;
    EXPECT_EQ(facade.init(c.text), c.built);
  }
}

// The OpenCL GPUs OpenCV's own platform list offers.
int OpenclGpuCount() {
  std::vector<cv::ocl::PlatformInfo> platforms;
  cv::ocl::getPlatfomsInfo(platforms);
  int gpus = 0;
  for (const cv::ocl::PlatformInfo& platform : platforms) {
    for (int i = 0; i < platform.deviceNumber(); ++i) {
      cv::ocl::Device device;
      platform.getDevice(device, i);
      // The device type is a set of bits, so it is tested with a mask and not for equality.
      if (device.type() & cv::ocl::Device::TYPE_GPU) ++gpus;
    }
  }
  return gpus;
}

TEST(TemplateBlenderFacade, CudaProbeAnswersWhatTheDriverFinds) {
  // The device count of the compute library's driver: where it finds a
  // device, the probe takes one and describes it.
  const bool device = rir::IsCudaAvailable();
  LogCapture log;
  EXPECT_EQ(TemplateBlender::isCudaAvailable(), device);
  // The description must be logged exactly when a device was found, so a probe that answers true
  // without describing one fails as well.
  EXPECT_EQ(contains(log.text(), "CUDA Device Info:"), device);
}

TEST(TemplateBlenderFacade, OpenclProbeAnswersWhatOpenCVFinds) {
  // The platform list is read only when an OpenCL runtime is present; without one the expected
  // count is 0.
  const bool opencl = cv::ocl::haveOpenCL();
  const int gpus = opencl ? OpenclGpuCount() : 0;
  // OPENCV_OPENCL_DEVICE narrows the devices OpenCV's contexts take: where it
  // is set beside a GPU, the probe's context may rightly leave the GPU out.
  if (gpus > 0 && std::getenv("OPENCV_OPENCL_DEVICE") != nullptr)
    GTEST_SKIP() << gpus << " OpenCL GPU(s) here, but OPENCV_OPENCL_DEVICE narrows the devices the probe may take";
  LogCapture log;
  EXPECT_EQ(TemplateBlender::isOpenclAvailable(), gpus > 0) << gpus << " OpenCL GPU(s) in OpenCV's platform list";
  EXPECT_TRUE(contains(log.text(), std::string(" have OpenCL ? :") + (opencl ? "1" : "0")));
  // The count itself is not compared with the log, only the wording. With OpenCL but no GPU,
  // either a failed context or a count of 0 is accepted, and without OpenCL nothing more is
  // expected.
  if (gpus > 0) {
    EXPECT_TRUE(contains(log.text(), " GPU devices are detected."));
  } else if (opencl) {
    // Only CPU devices (PoCL's): no GPU context.
    EXPECT_TRUE(contains(log.text(), "Failed creating the context...") ||
                contains(log.text(), "0 GPU devices are detected."));
  }
}

TEST(TemplateBlenderFacade, FirstUsableCudaDevice) {
  // Compute capability major numbers by device; -1 stands for properties
  // that cannot be read.
  const struct {
    // The answer is a device index, or -1 when none fits. In {-1, 0, 3, 8} device 0 cannot be read
    // and device 1 has major 0, so device 2 is chosen: the first usable one wins, not the highest,
    // as {5, 8} giving 0 also shows.
    std::vector<int> majors;
    int chosen;
  } cases[] = {{{}, -1}, {{0}, -1}, {{0, 7}, 1}, {{-1, 0, 3, 8}, 2}, {{5, 8}, 0}};
  for (const auto& c : cases) {
    // The callback stands in for the driver query: it fills in the major number and returns false
    // for unreadable properties, so the choice is tested without any GPU.
    const int got = TemplateBlender::firstUsableCudaDevice(
        static_cast<int>(c.majors.size()), [&](int i, int& major) {
          major = c.majors[static_cast<size_t>(i)];
          return major >= 0;
        });
    EXPECT_EQ(got, c.chosen);
  }
}

}  // namespace
