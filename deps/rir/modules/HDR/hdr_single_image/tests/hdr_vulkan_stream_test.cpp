// Both Vulkan back ends as streams (one frame behind), their answers in the
// failure tables, and what they do when a set-up, an upload, a submission
// or a read-back fails.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <opencv2/imgproc.hpp>

#include "hdr_vulkan_fixtures.h"
#include "hdr_vulkan_shared_images.h"
#include "hdr_vulkan_test_access.h"
#include "llog_testing/log_capture.h"

namespace {

using rir::Status;

// A textured picture shifted by a colour that depends on the seed, so that frames can be told
// apart. Seed 1 adds (9, 5, 13) in BGR and seed 2 adds (18, 10, 26); cv::add saturates at 255
// instead of wrapping. The shift is made in BGR and converted afterwards, so every format shows
// the same picture.
cv::Mat frame(int cols, int rows, int seed, int format) {
  cv::Mat bgr = hdrvktest::texturedPicture(cols, rows);
  cv::Mat shift(bgr.size(), CV_8UC3, cv::Scalar(seed * 9 % 50, seed * 5 % 40, seed * 13 % 60));
  cv::add(bgr, shift, bgr);
  return hdrvktest::inFormat(bgr, format);
}

// Returns the probe types behind the base class, so a test can cast down to reach the members. Any
// version other than 1 gives the second back end.
std::unique_ptr<rir::singleImageHdrBase> make(int version) {
  if (version == 1) return std::make_unique<rir::HdrVulkanProbe>();
  return std::make_unique<rir::HdrVulkanV2Probe>();
}

// hdrImage of one frame on a back end of its own, in the caller's format.
cv::Mat imageResult(int version, int format, const cv::Mat& src, int cols, int rows) {
  auto hdr = make(version);
  // EXPECT rather than ASSERT, since a fatal gtest assertion returns without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(hdr->setPixelFormat(format).ok());
  EXPECT_TRUE(hdr->init(cols, rows).ok());
  cv::Mat out;
  EXPECT_TRUE(hdr->hdrImage(src, out).ok());
  // In this format the first version answers images in BGRA but video in BGR, so the alpha channel
  // is dropped to make the result comparable with a video frame.
  if (version == 1 && format == rir::kPixelBGR24) cv::cvtColor(out, out, cv::COLOR_BGRA2BGR);
  return out;
}

void expectSame(const cv::Mat& a, const cv::Mat& b, const std::string& what) {
  // Size and type are fatal checks because cv::norm throws on arrays that do not match. A failure
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(a.size(), b.size()) << what;
  ASSERT_EQ(a.type(), b.type()) << what;
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0) << what;
}

// The first version's E adds the three fused levels in the order their
// threads finish; its range normalisation can turn the last bit of that
// order into one level of a rare pixel.
void expectAlmostSame(const cv::Mat& a, const cv::Mat& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  ASSERT_EQ(a.type(), b.type()) << what;
  EXPECT_LE(cv::norm(a, b, cv::NORM_INF), 1.0) << what;
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  // Besides the limit of one level, fewer than 1 % of the channel values may differ: for 330 x 250
  // in BGR that is fewer than 330 * 250 * 3 / 100 = 2475. reshape(1) is needed because
  // cv::countNonZero takes a single channel only.
  EXPECT_LT(cv::countNonZero(diff.reshape(1)), static_cast<int>(diff.total() * diff.channels() / 100)) << what;
}

TEST(HdrVulkanStream, OneFrameBehindInEveryFormat) {
  const int cols = 330, rows = 250;
  for (int version = 1; version <= 2; version++) {
    for (int format : {rir::kPixelBGR24, rir::kPixelBGRA32, rir::kPixelYUV420}) {
      // The first version has no YUV420 support; its init refuses that format with -10.
      if (version == 1 && format == rir::kPixelYUV420) continue;
      const std::string what = "V" + std::to_string(version) + " format " + std::to_string(format);
      SCOPED_TRACE(what);
      const cv::Mat f1 = frame(cols, rows, 1, format), f2 = frame(cols, rows, 2, format);
      // The reference frames come from separate back ends through hdrImage, so the stream under
      // test has no history in common with them.
      const cv::Mat want1 = imageResult(version, format, f1, cols, rows);
      const cv::Mat want2 = imageResult(version, format, f2, cols, rows);
      auto hdr = make(version);
      ASSERT_TRUE(hdr->setPixelFormat(format).ok());
      ASSERT_TRUE(hdr->init(cols, rows).ok());
      cv::Mat dst(rows, cols, CV_8UC4, cv::Scalar(7, 7, 7, 7));
      const cv::Mat sentinel = dst.clone();
      // The pointer shows that the first call did not reallocate dst, and the sentinel below that
      // it did not write into it. Both matter to a caller who shows dst regardless of the -20.
      const uint8_t* before = dst.data;
      Status s = hdr->hdrVideoFrame(f1, dst);
      EXPECT_EQ(s.code, -20);
      EXPECT_EQ(dst.data, before);
      expectSame(dst, sentinel, what + ": the first frame writes nothing");
      const auto same = version == 1 ? &expectAlmostSame : &expectSame;
      ASSERT_TRUE(hdr->hdrVideoFrame(f2, dst).ok());
      same(dst, want1, what + ": the second call gives frame 1");
      // An empty source means flush: no new frame goes in and the one still pending comes out.
      ASSERT_TRUE(hdr->hdrVideoFrame(cv::Mat(), dst).ok());
      same(dst, want2, what + ": the flush gives the last frame");
      EXPECT_EQ(hdr->hdrVideoFrame(cv::Mat(), dst).code, -21);
      if (version == 1) {
        // A finished stream stays finished.
        EXPECT_EQ(hdr->hdrVideoFrame(f1, dst).code, -21);
        cv::Mat image;
        // Only the stream is finished; the same object still takes single images.
        EXPECT_TRUE(hdr->hdrImage(f1, image).ok());
      } else {
        // A flushed stream starts again at package 0.
        auto& v2 = static_cast<rir::HdrVulkanV2Probe&>(*hdr);
        EXPECT_EQ(hdr->hdrVideoFrame(f1, dst).code, -20);
        EXPECT_EQ(v2.pendingPackage_, v2.taskPackages_[0]);
        ASSERT_TRUE(hdr->hdrVideoFrame(f2, dst).ok());
        expectSame(dst, want1, what + ": the new stream gives frame 1");
        // Consecutive frames alternate between the two packages, so frame 2 now waits in package
        // 1.
        EXPECT_EQ(v2.pendingPackage_, v2.taskPackages_[1]);
      }
    }
  }
}

// One expected failure: call runs on a back end of its own and returns the status to check. The
// message has to match exactly, and logged says whether it must also appear in the log. With an
// empty message and logged false the log is not examined.
struct Row {
  const char* what;
  int version;
  std::function<Status(rir::singleImageHdrBase&)> call;
  int code;
  std::string message;
  bool logged;
};

TEST(HdrVulkanFailures, TheTablesCodesAndMessages) {
  auto src = hdrvktest::sharedSource(hdrvktest::uniformBgra(64, 48, 30, 60, 90));
  // Half the width of the others, for the rows where a later image does not match the size already
  // set up.
  auto other = hdrvktest::sharedSource(hdrvktest::uniformBgra(32, 48, 30, 60, 90));
  auto dst = hdrvktest::sharedImage(64, 48);
  ASSERT_TRUE(src && other && dst);
  const rir::GpuMem S(src), O(other), D(dst);
  const cv::Mat pic = frame(64, 48, 1, rir::kPixelBGR24);
  cv::Mat out;
  // Brings a back end into working shared mode and returns the status of init, so that each row
  // can check the preparation separately from the call it is about.
  auto shared = [&](rir::singleImageHdrBase& h) {
    EXPECT_TRUE(h.setPixelFormat(rir::kPixelBGRA32).ok());
    EXPECT_TRUE(h.SetSharedResource({S}, D).ok());
    return h.init(0, 0);
  };
  const Row rows[] = {
      {"V1 yuv420", 1,
       [](rir::singleImageHdrBase& h) {
         // The format is accepted when it is set; the refusal comes from init, whose status is the
         // one returned.
         h.setPixelFormat(rir::kPixelYUV420);
         return h.init(1920, 1080);
       },
       -10, "Not support yuv420", false},
      {"V1 no width", 1, [](rir::singleImageHdrBase& h) { return h.init(0, 1080); }, -10,
       "width or height is invalid or GPU shared resource is not set.", false},
      {"V1 image before init", 1, [&](rir::singleImageHdrBase& h) { return h.hdrImage(pic, out); }, -11,
       "vulkan resources not ready", false},
      {"V1 update before set", 1, [](rir::singleImageHdrBase& h) { return h.UpdateSharedResouce(false); }, -11,
       "shared resources not set.", false},
      {"V1 flush first", 1,
       [&](rir::singleImageHdrBase& h) {
         // Set up correctly but without a single step, so there is no pending frame for the flush
         // to deliver.
         EXPECT_TRUE(shared(h).ok());
         return h.UpdateSharedResouce(true);
       },
       -21, "", false},
      {"V1 null image", 1, [&](rir::singleImageHdrBase& h) { return h.SetSharedResource({rir::GpuMem()}, D); },
       -60, "SharedGPUresource is null", true},
      {"V1 src size", 1,
       [&](rir::singleImageHdrBase& h) {
         EXPECT_TRUE(shared(h).ok());
         // init has fixed the size at 64 x 48, so a source 32 wide can no longer be swapped in.
         return h.SetSharedResource({O}, D);
       },
       -10, "Update src GpuMem err: size not match", false},
      {"V1 dst size", 1,
       [&](rir::singleImageHdrBase& h) {
         EXPECT_TRUE(shared(h).ok());
         return h.SetSharedResource({S}, O);
       },
       -10, "Update dst GpuMem err: size not match", false},
      {"V1 shared image", 1,
       [&](rir::singleImageHdrBase& h) {
         EXPECT_TRUE(shared(h).ok());
         return h.hdrImage(pic, out);
       },
       -3, "Do not call this api in shared mode", false},
      {"V2 no width", 2, [](rir::singleImageHdrBase& h) { return h.init(0, 1080); }, -10,
       "invalid args for widht and height", false},
      {"V2 video before init", 2, [&](rir::singleImageHdrBase& h) { return h.hdrVideoFrame(pic, out); }, -3, "",
       false},
      {"V2 image before init", 2, [&](rir::singleImageHdrBase& h) { return h.hdrImage(pic, out); }, -11, "", false},
      {"V2 update before set", 2, [](rir::singleImageHdrBase& h) { return h.UpdateSharedResouce(false); }, -3,
       "Is not shared mode", false},
      {"V2 three sources", 2,
       [&](rir::singleImageHdrBase& h) {
         // Setting three sources succeeds and only the update refuses them. The next row is not
         // initialised either but has one source and gets another message, so the count is judged
         // before the missing set-up.
         EXPECT_TRUE(h.SetSharedResource({S, S, S}, D).ok());
         return h.UpdateSharedResouce(false);
       },
       -11, "Un init for the shared resource or invalid shared num", false},
      {"V2 update before init", 2,
       [&](rir::singleImageHdrBase& h) {
         EXPECT_TRUE(h.SetSharedResource({S}, D).ok());
         return h.UpdateSharedResouce(false);
       },
       -11, "Un init:src size is invalid", false},
      {"V2 flush first", 2,
       [&](rir::singleImageHdrBase& h) {
         EXPECT_TRUE(shared(h).ok());
         return h.UpdateSharedResouce(true);
       },
       -21, "", false},
      {"V2 shared image", 2,
       [&](rir::singleImageHdrBase& h) {
         EXPECT_TRUE(shared(h).ok());
         return h.hdrImage(pic, out);
       },
       -3, "Do not call this api in shared mode", false},
      {"V2 shared video", 2,
       [&](rir::singleImageHdrBase& h) {
         // The second version refuses video as well as single images once shared images are in
         // use.
         EXPECT_TRUE(shared(h).ok());
         return h.hdrVideoFrame(pic, out);
       },
       -3, "Do not call this api in shared mode", false},
      {"V2 null image", 2, [&](rir::singleImageHdrBase& h) { return h.SetSharedResource({S}, rir::GpuMem()); },
       -60, "SharedGPUresource is null", true},
      {"V2 src size", 2,
       [&](rir::singleImageHdrBase& h) {
         EXPECT_TRUE(shared(h).ok());
         return h.SetSharedResource({O}, D);
       },
       -10, "Update src GpuMem err: size not match", false},
      {"V2 dst size", 2,
       [&](rir::singleImageHdrBase& h) {
         EXPECT_TRUE(shared(h).ok());
         return h.SetSharedResource({S}, O);
       },
       -10, "Update dst GpuMem err: size not match", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new back end for each row, so that no state left by one failure can change the answer of
    // the next.
    auto h = make(r.version);
    llog_testing::LogCapture log;
    const Status s = r.call(*h);
    EXPECT_EQ(s.code, r.code);
    EXPECT_EQ(s.message, r.message);
    EXPECT_EQ(s.domain, "rir");
    if (r.logged) {
      EXPECT_NE(log.text().find(r.message), std::string::npos) << log.text();
    } else if (!r.message.empty()) {
      // The caller gets these messages in the status alone, so finding one in the log counts as a
      // failure.
      EXPECT_EQ(log.text().find(r.message), std::string::npos) << log.text();
    }
  }
}

TEST(HdrVulkanFailures, SizesAndFormatsOfTheAnswers) {
  {
    rir::HdrVulkanProbe v1;
    ASSERT_TRUE(v1.setPixelFormat(rir::kPixelYUV420).ok());
    EXPECT_EQ(v1.init(64, 48).code, -10);
    // The refusal comes before any texture is made, and the same object can then be set up in a
    // supported format.
    EXPECT_EQ(v1.outTexture_, nullptr);
    EXPECT_TRUE(v1.srcTextures_.empty());
    ASSERT_TRUE(v1.setPixelFormat(rir::kPixelBGR24).ok());
    ASSERT_TRUE(v1.init(5760, 2880).ok());
    // The small picture is 480 wide and keeps the aspect ratio: 5760 / 480 = 12 and 2880 / 12 =
    // 240.
    EXPECT_EQ(v1.smallWidth_, 480);
    EXPECT_EQ(v1.smallHeight_, 240);
  }
  {
    // The first version answers images in BGRA and video in the format.
    rir::HdrVulkanProbe v1;
    ASSERT_TRUE(v1.setPixelFormat(rir::kPixelBGR24).ok());
    ASSERT_TRUE(v1.init(64, 48).ok());
    cv::Mat out;
    ASSERT_TRUE(v1.hdrImage(frame(64, 48, 1, rir::kPixelBGR24), out).ok());
    EXPECT_EQ(out.type(), CV_8UC4);
    // The image processed just before does not count as a frame of the stream, so the first video
    // call still answers -20.
    EXPECT_EQ(v1.hdrVideoFrame(frame(64, 48, 1, rir::kPixelBGR24), out).code, -20);
    ASSERT_TRUE(v1.hdrVideoFrame(frame(64, 48, 2, rir::kPixelBGR24), out).ok());
    EXPECT_EQ(out.type(), CV_8UC3);
  }
  for (const cv::Size s : {cv::Size(320, 240), cv::Size(5760, 2880)}) {
    rir::HdrVulkanV2Probe v2;
    ASSERT_TRUE(v2.init(s.width, s.height).ok());
    EXPECT_EQ(v2.smallWidth_, 480);
    // The width is 480 even for a smaller frame: 320 x 240 is enlarged by 1.5 to 480 x 360, while
    // 5760 x 2880 is divided by 12.
    EXPECT_EQ(v2.smallHeight_, s.width == 320 ? 360 : 240);
  }
  {
    rir::HdrVulkanV2Probe v2;
    EXPECT_EQ(v2.init(0, 1080).code, -10);
    EXPECT_TRUE(v2.taskPackages_.empty());
    ASSERT_TRUE(v2.setPixelFormat(rir::kPixelYUV420).ok());
    ASSERT_TRUE(v2.init(1920, 1080).ok());
    cv::Mat out;
    ASSERT_TRUE(v2.hdrImage(frame(1920, 1080, 1, rir::kPixelYUV420), out).ok());
    // YUV420 is one 8-bit channel with the chroma rows below the luma, so 1080 rows become 1080 *
    // 3 / 2 = 1620.
    EXPECT_EQ(out.size(), cv::Size(1920, 1620));
    EXPECT_EQ(out.type(), CV_8UC1);
  }
}

// A set-up that fails half way (a frame wider than the device's images)
// leaves frames refused until a set-up succeeds.
TEST(HdrVulkanMends, AFailedInitRefusesFrames) {
  for (int version = 1; version <= 2; version++) {
    SCOPED_TRACE(version);
    auto h = make(version);
    const cv::Mat pic = frame(64, 48, 1, rir::kPixelBGR24);
    cv::Mat out;
    // A working set-up comes first, so the failed one has something to invalidate; without it the
    // refusals below could be those of a back end never set up.
    ASSERT_TRUE(h->init(64, 48).ok());
    ASSERT_TRUE(h->hdrImage(pic, out).ok());
    const Status failed = h->init(20000, 64);
    EXPECT_EQ(failed.code, -60);
    EXPECT_NE(failed.message.find("vkCreateImage failed!"), std::string::npos) << failed.message;
    // Asked twice, because a refused frame must not change the state so that the next one gets
    // through.
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(h->hdrImage(pic, out).code, -11);
      EXPECT_EQ(h->hdrVideoFrame(pic, out).code, -11);
    }
    // The same size as the set-up that worked before. An init that skipped its work for an
    // unchanged size would leave the frames refused here.
    ASSERT_TRUE(h->init(64, 48).ok());
    EXPECT_TRUE(h->hdrImage(pic, out).ok());
  }
}

// A texture of another size in place of one of the back end's: the upload
// into it fails like any refused upload.
std::shared_ptr<rir::VulkanTexture> wrongSize(const std::shared_ptr<rir::VulkanTexture>& t) {
  std::shared_ptr<rir::VulkanTexture> w;
  // Only the width differs, by 2; the format is taken from the original, so the size is what the
  // upload has to object to.
  EXPECT_TRUE(rir::hdrvk::MakeTexture(rir::VulkanDevice::DefaultDevice(), rir::hdrvk::TextureKind::kHostSampled,
                                      t->format, static_cast<int>(t->Width()) + 2, static_cast<int>(t->Height()), w)
                  .ok());
  return w;
}

TEST(HdrVulkanMends, UploadFailuresAreReturnedAndTheStreamGoesOn) {
  const int cols = 96, rows = 64;
  const cv::Mat f1 = frame(cols, rows, 1, rir::kPixelBGRA32), f2 = frame(cols, rows, 2, rir::kPixelBGRA32);
  const cv::Mat want1 = imageResult(2, rir::kPixelBGRA32, f1, cols, rows);
  {
    rir::HdrVulkanV2Probe v2;
    ASSERT_TRUE(v2.setPixelFormat(rir::kPixelBGRA32).ok());
    ASSERT_TRUE(v2.init(cols, rows).ok());
    cv::Mat out;
    EXPECT_EQ(v2.hdrVideoFrame(f1, out).code, -20);
    // A reference into package 1, where frame 2 will go, so assigning to it changes what the back
    // end itself uses. kept holds the original until it is put back.
    auto& slot = v2.taskPackages_[1]->enhanceTexture;
    const auto kept = slot;
    slot = wrongSize(kept);
    const Status s = v2.hdrVideoFrame(f2, out);
    EXPECT_EQ(s.code, -10) << s;
    EXPECT_EQ(v2.waits, 1);  // the unwaited pass of frame 1 was waited for
    EXPECT_EQ(v2.waitsOnFailed, 0);
    // The failure must not advance the stream: frame 1 is still pending in package 0 and package 1
    // is still the one to fill. That is why sending frame 2 again yields frame 1's result as if
    // nothing had happened.
    EXPECT_EQ(v2.pendingPackage_, v2.taskPackages_[0]);
    EXPECT_EQ(v2.currentPackage_, v2.taskPackages_[1]);
    slot = kept;
    ASSERT_TRUE(v2.hdrVideoFrame(f2, out).ok());
    expectSame(out, want1, "V2 after the failed upload");
  }
  {
    const cv::Mat w1 = imageResult(1, rir::kPixelBGRA32, f1, cols, rows);
    rir::HdrVulkanProbe v1;
    ASSERT_TRUE(v1.setPixelFormat(rir::kPixelBGRA32).ok());
    ASSERT_TRUE(v1.init(cols, rows).ok());
    cv::Mat out;
    EXPECT_EQ(v1.hdrVideoFrame(f1, out).code, -20);
    // An unchanged data pointer after the failure shows that frame 2 did not take the place of the
    // pending frame 1.
    const uint8_t* pending = v1.pendingBgra_.data;
    const auto kept = v1.enhanceTexture_;
    v1.enhanceTexture_ = wrongSize(kept);
    EXPECT_EQ(v1.hdrVideoFrame(f2, out).code, -10);
    EXPECT_EQ(v1.pendingBgra_.data, pending);
    v1.enhanceTexture_ = kept;
    ASSERT_TRUE(v1.hdrVideoFrame(f2, out).ok());
    // The failed upload must leave frame 1's result intact, unlike the failed submission in the
    // next test, after which only the size can be compared.
    expectAlmostSame(out, w1, "V1 after the failed upload");
  }
}

TEST(HdrVulkanMends, AFailedSubmissionIsReturnedAndNeverWaitedFor) {
  const int cols = 96, rows = 64;
  const cv::Mat f1 = frame(cols, rows, 1, rir::kPixelBGR24), f2 = frame(cols, rows, 2, rir::kPixelBGR24);
  const cv::Mat want1 = imageResult(2, rir::kPixelBGR24, f1, cols, rows);
  const cv::Mat want2 = imageResult(2, rir::kPixelBGR24, f2, cols, rows);
  {
    rir::HdrVulkanV2Probe v2;
    // No format is set here, yet the results are compared with BGR24 references, so the test also
    // depends on BGR24 being the default.
    ASSERT_TRUE(v2.init(cols, rows).ok());
    cv::Mat out;
    EXPECT_EQ(v2.hdrVideoFrame(f1, out).code, -20);
    // Counted from the submissions made so far, because set-up and frame 1 may already have used
    // some; adding 1 picks the next one. The count then moves past it, so the retry goes through.
    v2.failSubmitAt = v2.submits + 1;  // the unwaited pass of frame 1
    llog_testing::LogCapture log;
    Status s = v2.hdrVideoFrame(f2, out);
    EXPECT_EQ(s.code, -60);
    EXPECT_NE(log.text().find("vkQueueSubmit failed!"), std::string::npos);
    // A fence whose submission failed is never signalled, so waiting for it would block until the
    // timeout or for good.
    EXPECT_EQ(v2.waitsOnFailed, 0);
    EXPECT_EQ(v2.pendingPackage_, v2.taskPackages_[0]);
    ASSERT_TRUE(v2.hdrVideoFrame(f2, out).ok());
    expectSame(out, want1, "V2 after the failed submission");
    v2.failSubmitAt = v2.submits + 1;  // the flush
    // A failed flush has to keep frame 2 pending, otherwise the second flush would answer -21
    // instead of delivering it.
    EXPECT_EQ(v2.hdrVideoFrame(cv::Mat(), out).code, -60);
    EXPECT_EQ(v2.waitsOnFailed, 0);
    ASSERT_TRUE(v2.hdrVideoFrame(cv::Mat(), out).ok());
    expectSame(out, want2, "V2 flush after the failed submission");
  }
  {
    const cv::Mat w1 = imageResult(1, rir::kPixelBGR24, f1, cols, rows);
    rir::HdrVulkanProbe v1;
    ASSERT_TRUE(v1.init(cols, rows).ok());
    cv::Mat out;
    EXPECT_EQ(v1.hdrVideoFrame(f1, out).code, -20);
    v1.failSubmitAt = v1.submits + 1;
    EXPECT_EQ(v1.hdrVideoFrame(f2, out).code, -60);
    ASSERT_TRUE(v1.hdrVideoFrame(f2, out).ok());
    // The failed step's estimate of frame 2 already replaced frame 1's E:
    // the retried step enhances frame 1 with it.
    EXPECT_EQ(out.size(), w1.size());
    cv::Mat image;
    // A single image has to report a failed submission too, not only the stream.
    v1.failSubmitAt = v1.submits + 1;
    EXPECT_EQ(v1.hdrImage(f1, image).code, -60);
  }
}

TEST(HdrVulkanMends, AFailedReadBackIsReturned) {
  const int cols = 96, rows = 64;
  const cv::Mat f1 = frame(cols, rows, 1, rir::kPixelBGRA32), f2 = frame(cols, rows, 2, rir::kPixelBGRA32);
  // A read-back buffer of 16 bytes, room for four BGRA pixels, where a 96 x 64 frame needs 96 * 64
  // * 4 = 24576. Copying out of it therefore has to fail, although the GPU work itself succeeds.
  auto smallStage = [](const std::shared_ptr<rir::VulkanTexture>& t) {
    auto b = std::make_shared<rir::VulkanBuffer>(t->device);
    EXPECT_TRUE(b->Create(16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                          VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
                    .ok());
    return b;
  };
  {
    rir::HdrVulkanProbe v1;
    ASSERT_TRUE(v1.setPixelFormat(rir::kPixelBGRA32).ok());
    ASSERT_TRUE(v1.init(cols, rows).ok());
    const auto kept = v1.outTexture_->out_stage_buffer;  // the recorded copy still writes here
    v1.outTexture_->out_stage_buffer = smallStage(v1.outTexture_);
    cv::Mat out;
    EXPECT_EQ(v1.hdrImage(f1, out).code, -10);
    // Putting the buffer back is enough: the next image works without another init.
    v1.outTexture_->out_stage_buffer = kept;
    EXPECT_TRUE(v1.hdrImage(f1, out).ok());
  }
  {
    rir::HdrVulkanV2Probe v2;
    ASSERT_TRUE(v2.setPixelFormat(rir::kPixelBGRA32).ok());
    ASSERT_TRUE(v2.init(cols, rows).ok());
    cv::Mat out;
    EXPECT_EQ(v2.hdrVideoFrame(f1, out).code, -20);
    // Frame 1 went into package 0 and its result is read back during the second call, so this is
    // the texture whose buffer has to be too small.
    auto& tex = v2.taskPackages_[0]->hdrTexture;
    const auto kept = tex->out_stage_buffer;
    tex->out_stage_buffer = smallStage(tex);
    // Frame 1's result is lost; frame 2 still becomes pending.
    EXPECT_EQ(v2.hdrVideoFrame(f2, out).code, -10);
    EXPECT_EQ(v2.pendingPackage_, v2.taskPackages_[1]);
    tex->out_stage_buffer = kept;
    // The flush delivers frame 2 from package 1, which shows that losing one result does not cost
    // the following frame.
    EXPECT_TRUE(v2.hdrVideoFrame(cv::Mat(), out).ok());
  }
}

}  // namespace
