// The facade: the back end it picks, and its answers in every state, as one
// table; the automatic list against the device probes; a second open.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <opencv2/imgproc.hpp>

#include "hdr_test_access.h"
#include "llog_testing/log_capture.h"
#include "rir/gpu_availability.h"
#include "singleImageHdrBackends.h"

namespace {

using rir::singleImageHdr;
using rir::singleImageHdrInspector;
using rir::Status;

// Arguments come in cv::Size order, columns first, while cv::Mat takes rows first, hence the swap.
// The bytes are random from 0 to 199, since the upper bound of randu is exclusive, and they come
// from OpenCV's shared generator, so two calls of the same size give different pixels. Compare
// codes, sizes and state on these pictures, not fixed pixel values.
cv::Mat picture(int cols, int rows) {
  cv::Mat m(rows, cols, CV_8UC3);
  cv::randu(m, 0, 200);
  return m;
}

// Naming the CPU type keeps the tests that use this helper independent of the GPU probes. The
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
singleImageHdr openCpu(singleImageHdr::AlgVer version = singleImageHdr::V1) {
  singleImageHdr h;
  EXPECT_TRUE(h.open(rir::kComputeCpu, version).ok());
  return h;
}

// One line of the answer tables: what to call, and the code, message and log text it must give.
// Codes are written as plain numbers, so a renumbered status constant fails here.
struct Row {
  const char* what;
  std::function<Status(singleImageHdr&)> call;  // on the row's facade, after its set-up
  int code;
  // Compared as a whole, not searched for; an empty text therefore demands an empty message,
  // except in the second table for code -4.
  std::string message;
  std::string log;  // a text the call logs ("" none expected)
};

// Two tables run through the same kind of loop: the first on facades that have not been opened,
// the second on facades opened for the CPU. Each row gets a facade of its own, so rows may be
// added or reordered freely. Only the output picture and the inputs are shared between them.
TEST(HdrFacade, AnswersInEveryState) {
  cv::Mat out;
  // No OpenGL context is made in this test: the record only has to be well formed, because the
  // rows that pass it expect a refusal.
  const rir::GpuMem tex(5u, 0x0DE1u, 64, 48);
  const cv::Mat frame = picture(64, 48);
  // Serves both as a row's whole call and as the set-up step of longer rows. Those longer rows
  // drop its status, so a failure here would show up as a wrong answer from the call that follows.
  auto firstFrame = [&](singleImageHdr& h) { return h.hdrVideoFrame(frame, out); };
  const Row rows[] = {
      // open: types without a back end for the version build nothing.
      {"simd", [](singleImageHdr& h) { return h.open(rir::kComputeSimd, singleImageHdr::V1); }, -3, "",
       "single image hdr compute type:simd Alg version:1"},
      {"metal", [](singleImageHdr& h) { return h.open(rir::kComputeMetal, singleImageHdr::V1); }, -3, "", ""},
      {"opengl", [](singleImageHdr& h) { return h.open(rir::kComputeOpenGL, singleImageHdr::V2); }, -3, "", ""},
      {"other type", [](singleImageHdr& h) { return h.open(static_cast<rir::ComputeType>(42), singleImageHdr::V1); },
       -3, "", "compute type:unknown"},
      {"opencl V2", [](singleImageHdr& h) { return h.open(rir::kComputeOpenCL, singleImageHdr::V2); }, -3, "",
       "single image hdr compute type:opencl Alg version:2"},
      {"cuda V2", [](singleImageHdr& h) { return h.open(rir::kComputeCuda, singleImageHdr::V2); }, -3, "", ""},
      {"cpu V2", [](singleImageHdr& h) { return h.open(rir::kComputeCpu, singleImageHdr::V2); }, 0, "",
       "single image hdr compute type:cpu Alg version:2"},
      // Never opened.
      {"frame before open", firstFrame, -11, "not open", "please open first"},
      {"image before open", [&](singleImageHdr& h) { return h.hdrImage(frame, out); }, -11, "not open", ""},
      {"gpu frame before open", [&](singleImageHdr& h) { return h.hdrVideoFrame(tex, tex); }, -11, "not open", ""},
      {"format before open", [](singleImageHdr& h) { return h.setPixelFormat(rir::kPixelBGR24); }, -11, "", ""},
      {"skin before open", [](singleImageHdr& h) { return h.SetEnableSkin(true); }, -11, "", ""},
      {"shared before open", [&](singleImageHdr& h) { return h.SetSharedResource({tex}, tex); }, -10, "", ""},
      {"update before open", [](singleImageHdr& h) { return h.UpdateSharedResource(true); }, -10,
       "computeType is invalid", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    singleImageHdr h;
    // Starts before the call so that the row sees everything the call logs, and ends with the row.
    llog_testing::LogCapture log;
    const Status s = r.call(h);
    EXPECT_EQ(s.code, r.code);
    EXPECT_EQ(s.message, r.message);
    EXPECT_EQ(s.domain, "rir");
    // An empty log text skips this check; it does not prove that the call logged nothing.
    if (!r.log.empty()) {
      EXPECT_NE(log.text().find(r.log), std::string::npos) << log.text();
    }
    // A refused call must leave the facade as it was built: closed, with the automatic type. The
    // CPU row for the second version is the one row here with code 0.
    if (r.code != 0) {
      EXPECT_FALSE(h.isOpen());
      EXPECT_EQ(h.computeType(), rir::kComputeAuto);
    }
  }

  // On an open CPU facade, after its first frame where the row says so.
  const rir::GpuMem none;
  // One column more than the 64 of the first frame, the smallest change of width that has to be
  // refused.
  cv::Mat wider = picture(65, 48);
  const Row open[] = {
      {"empty first frame", [&](singleImageHdr& h) { return h.hdrVideoFrame(cv::Mat(), out); }, -21, "", ""},
      {"first frame", firstFrame, 0, "", ""},
      {"wider frame", [&](singleImageHdr& h) { firstFrame(h); return h.hdrVideoFrame(wider, out); }, -10,
       "input size change", ""},
      {"image after video", [&](singleImageHdr& h) { firstFrame(h); return h.hdrImage(frame, out); }, -10,
       "image media type change", ""},
      {"video after image",
       [&](singleImageHdr& h) { h.hdrImage(frame, out); return h.hdrVideoFrame(frame, out); }, -10,
       "video media type change", ""},
      {"empty frame after set-up", [&](singleImageHdr& h) { firstFrame(h); return h.hdrVideoFrame(cv::Mat(), out); },
       -21, "", ""},
      {"gpu image on cpu", [&](singleImageHdr& h) { return h.hdrImage(tex, tex); }, -10, "computeType is invalid", ""},
      {"gpu video on cpu", [&](singleImageHdr& h) { return h.hdrVideoFrame(tex, tex); }, -3,
       "unsupported by this compute type", ""},
      {"shared on cpu", [&](singleImageHdr& h) { return h.SetSharedResource({tex}, tex); }, -10, "", ""},
      {"shared, three sources", [&](singleImageHdr& h) { return h.SetSharedResource({tex, tex, tex}, tex); }, -10,
       "", ""},
      {"update on cpu", [](singleImageHdr& h) { return h.UpdateSharedResource(false); }, -10,
       "computeType is invalid", ""},
      {"format RGB24", [](singleImageHdr& h) { return h.setPixelFormat(rir::kPixelRGB24); }, -10,
       "unsupport pixel format", "unsupport pixexl format:RGB24"},
      {"format BGRA32", [](singleImageHdr& h) { return h.setPixelFormat(rir::kPixelBGRA32); }, 0, "",
       "set pixformt:BGRA32"},
      {"skin before the first frame", [](singleImageHdr& h) { return h.SetEnableSkin(true); }, 0, "", ""},
      {"skin after the first frame", [&](singleImageHdr& h) { firstFrame(h); return h.SetEnableSkin(true); }, -4,
       "SetEnableSkin(bool) should be called before init", ""},
      {"frame of the wrong type",
       [&](singleImageHdr& h) {
         h.setPixelFormat(rir::kPixelYUV420);
         return h.hdrVideoFrame(cv::Mat(48, 64, CV_32FC3, cv::Scalar(0)), out);
       },
       -4, "", "exception:"},
  };
  for (const Row& r : open) {
    SCOPED_TRACE(r.what);
    // Opened before the capture starts, so the lines logged by open cannot satisfy a row's
    // expected text.
    singleImageHdr h = openCpu();
    llog_testing::LogCapture log;
    const Status s = r.call(h);
    EXPECT_EQ(s.code, r.code) << s.ToString();
    // The wrong-type frame ends in an exception whose wording is not fixed here, so the message
    // only has to be there. The late skin switch also answers -4, but its row names a message and
    // takes the exact comparison below.
    if (r.code == -4 && r.message.empty()) {
      EXPECT_FALSE(s.message.empty());  // the exception's text
    } else {
      EXPECT_EQ(s.message, r.message);
    }
    if (!r.log.empty()) {
      EXPECT_NE(log.text().find(r.log), std::string::npos) << log.text();
    }
  }
  // The spelling is part of what is checked: correcting it in the library alone would fail this
  // line.
  EXPECT_EQ(std::string(rir::StatusCodeName(-3)), "unspport");
}

// Set-up belongs to the first frame with pixels: an empty one answers -21 and fixes neither size
// nor media kind, so the facade can still take its real first frame afterwards. Media kind 1
// stands for video.
TEST(HdrFacade, EmptyFirstFrameLeavesItUninitialised) {
  singleImageHdr h = openCpu();
  cv::Mat out;
  EXPECT_EQ(h.hdrVideoFrame(cv::Mat(), out).code, -21);
  EXPECT_FALSE(singleImageHdrInspector::inited(h));
  EXPECT_TRUE(h.hdrVideoFrame(picture(64, 48), out).ok());
  EXPECT_TRUE(singleImageHdrInspector::inited(h));
  EXPECT_EQ(singleImageHdrInspector::mediaType(h), 1);
  EXPECT_EQ(out.size(), cv::Size(64, 48));
}

// I420 keeps its colour planes below the grey plane, so a 96x64 picture becomes a Mat of 64 * 3 /
// 2 = 96 rows. Set-up has to undo this, 96 * 2 / 3 = 64, while the output keeps the 96 rows of the
// input. The last frame has 64 rows, which would mean a picture of about 42, so it is refused.
TEST(HdrFacade, Yuv420FramesSetUpForTwoThirdsOfTheirRows) {
  singleImageHdr h = openCpu(singleImageHdr::V2);
  ASSERT_TRUE(h.setPixelFormat(rir::kPixelYUV420).ok());
  cv::Mat i420;
  cv::cvtColor(picture(96, 64), i420, cv::COLOR_BGR2YUV_I420);
  ASSERT_EQ(i420.rows, 96);
  cv::Mat out;
  ASSERT_TRUE(h.hdrVideoFrame(i420, out).ok());
  EXPECT_EQ(singleImageHdrInspector::width(h), 96);
  EXPECT_EQ(singleImageHdrInspector::height(h), 64);
  EXPECT_EQ(out.size(), i420.size());
  EXPECT_EQ(out.type(), CV_8UC1);
  // A frame of 64 rows would be the set-up height, but as I420 it is not.
  EXPECT_EQ(h.hdrVideoFrame(cv::Mat(64, 96, CV_8UC1, cv::Scalar(90)), out).message, "input size change");
}

// On a facade that is not open the setters return without effect; on an open one the values must
// arrive in the back end, where the inspector reads them.
TEST(HdrFacade, SettersReachTheBackEnd) {
  singleImageHdr closed;
  {
    llog_testing::LogCapture log;
    closed.setEffectLevel(7);
    closed.setDetailBlend(0.9f);
    closed.setGlContext({});
    EXPECT_EQ(log.text().find("set effect level"), std::string::npos);
  }
  singleImageHdr h = openCpu();
  {
    llog_testing::LogCapture log;
    // A level without a name is stored all the same and logged as unknown; level 1 is logged as
    // soft.
    h.setEffectLevel(7);
    EXPECT_EQ(singleImageHdrInspector::effectLevel(h), 7);
    h.setEffectLevel(1);
    EXPECT_NE(log.text().find("set effect level:unknown"), std::string::npos);
    EXPECT_NE(log.text().find("set effect level:soft"), std::string::npos);
  }
  EXPECT_EQ(singleImageHdrInspector::effectLevel(h), 1);
  // No blend has been set on this facade yet; the 0.9 above went to the closed one.
  EXPECT_FLOAT_EQ(singleImageHdrInspector::detailBlend(h), 0.3f);
  h.setDetailBlend(0.6f);
  EXPECT_FLOAT_EQ(singleImageHdrInspector::detailBlend(h), 0.6f);
  h.setGlContext({});  // not an OpenCL back end: nothing happens
  cv::Mat out;
  EXPECT_TRUE(h.hdrImage(picture(64, 48), out).ok());
}

// Rebuilds the expected list from the probes and the table of back ends, in order of preference:
// vulkan, cuda, opencl, cpu. The order matters, as the automatic open must take the first entry.
// With no GPU back end usable, the list is cpu alone.
TEST(HdrFacade, AutomaticListFollowsTheProbes) {
  // What the probes say, kept to the back ends built into this program;
  // cpu always closes the list.
  for (singleImageHdr::AlgVer version : {singleImageHdr::V1, singleImageHdr::V2}) {
    std::vector<rir::ComputeType> expected;
    auto built = [&](rir::ComputeType t) {
      const rir::hdr::BackendEntry* e = rir::hdr::FindBackend(t);
      // A type counts as built when the table has an entry for it and that entry serves the
      // version asked for.
      return e && (!e->firstVersionOnly || version == singleImageHdr::V1);
    };
    if (rir::IsVulkanAvailable() && built(rir::kComputeVulkan)) expected.push_back(rir::kComputeVulkan);
    // The second version lists neither cuda nor opencl, whatever the probes say, which leaves
    // vulkan and cpu at most.
    if (version == singleImageHdr::V1) {
      if (rir::IsCudaAvailable() && built(rir::kComputeCuda)) expected.push_back(rir::kComputeCuda);
      if (rir::IsOpencl2Available() && built(rir::kComputeOpenCL)) expected.push_back(rir::kComputeOpenCL);
    }
    expected.push_back(rir::kComputeCpu);
    EXPECT_EQ(singleImageHdr::GetComputeTypes(version), expected) << version;
    singleImageHdr h;
    ASSERT_TRUE(h.open(rir::kComputeAuto, version).ok());
    EXPECT_EQ(h.computeType(), expected.front());
    EXPECT_EQ(h.algVersion(), version);
  }
  // Only the back ends that have landed are built: the GPU types refuse.
  for (rir::ComputeType t : {rir::kComputeOpenCL, rir::kComputeCuda, rir::kComputeVulkan}) {
    singleImageHdr h;
    // Only the table decides here, not the probes: a back end that is built must open even on a
    // machine without its device.
    EXPECT_EQ(h.open(t, singleImageHdr::V1).code, rir::hdr::FindBackend(t) ? 0 : -3) << t;
  }
}

TEST(HdrFacade, SecondOpenStartsOverAndAFailedOneChangesNothing) {
  singleImageHdr h = openCpu(singleImageHdr::V1);
  cv::Mat out;
  ASSERT_TRUE(h.hdrVideoFrame(picture(64, 48), out).ok());
  // Kept for comparing addresses only; the second successful open replaces this back end, so it
  // must not be dereferenced later.
  const rir::singleImageHdrBase* first = singleImageHdrInspector::backend(h);
  // A refused open keeps the back end, its set-up, the type and version.
  EXPECT_EQ(h.open(rir::kComputeOpenCL, singleImageHdr::V2).code, -3);
  EXPECT_EQ(h.open(rir::kComputeSimd, singleImageHdr::V1).code, -3);
  EXPECT_EQ(singleImageHdrInspector::backend(h), first);
  EXPECT_TRUE(singleImageHdrInspector::inited(h));
  EXPECT_EQ(h.computeType(), rir::kComputeCpu);
  EXPECT_EQ(h.algVersion(), singleImageHdr::V1);
  // Same size and kind as the first frame, so it passes only if the earlier set-up is still in
  // force.
  EXPECT_TRUE(h.hdrVideoFrame(picture(64, 48), out).ok());
  // A second open builds a new back end that the next frame sets up, for
  // its own size and media kind.
  ASSERT_TRUE(h.open(rir::kComputeCpu, singleImageHdr::V2).ok());
  EXPECT_NE(singleImageHdrInspector::backend(h), first);
  EXPECT_FALSE(singleImageHdrInspector::inited(h));
  EXPECT_EQ(singleImageHdrInspector::mediaType(h), 0);
  EXPECT_EQ(h.algVersion(), singleImageHdr::V2);
  // An 80x40 still image would be refused by the old set-up on both counts, size and media kind.
  // Its success shows that nothing was carried over; kind 2 stands for a still image.
  EXPECT_TRUE(h.hdrImage(picture(80, 40), out).ok());
  EXPECT_EQ(out.size(), cv::Size(80, 40));
  EXPECT_EQ(singleImageHdrInspector::mediaType(h), 2);
}

// The refusal has to come before the media kind is recorded: it must still be 0 afterwards, or the
// facade would be bound by a frame it never processed.
TEST(HdrFacade, GpuVideoFrameOnTheCpuIsRefusedAndSetsNothingUp) {
  singleImageHdr h = openCpu();
  const rir::GpuMem tex(5u, 0x0DE1u, 64, 48);
  const Status s = h.hdrVideoFrame(tex, tex);
  EXPECT_EQ(s.code, -3);
  EXPECT_EQ(s.message, "unsupported by this compute type");
  EXPECT_FALSE(singleImageHdrInspector::inited(h));
  EXPECT_EQ(singleImageHdrInspector::mediaType(h), 0);
  cv::Mat out;
  EXPECT_TRUE(h.hdrVideoFrame(picture(64, 48), out).ok());  // the Mat road still works
}

}  // namespace
