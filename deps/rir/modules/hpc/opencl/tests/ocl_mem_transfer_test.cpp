// Host transfers of the memory objects on the machine's runtime.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ocl_test_support.h"
#include "rir/ocl_mem.h"

using ocl_test::Count;
using ocl_test::LogCapture;
using rir::oclMem;

namespace {

// Moves pixels and bytes between host memory and oclMem objects and compares what comes back. Data
// goes up with uploadImg or uploadBuffer and returns through downloadImg, in the host's channel
// count, or downloadTexture, in the stored one; the static downloadTexture joins three planes into
// one matrix. SVM images are described by hand over an SVM buffer, so their row handling runs
// without a real image. Refusals are checked by return code and captured log, often with a look at
// the destination as well. The fixture provides the session the objects are initialised with.
class OclTransfer : public testing::Test {
 protected:
  void SetUp() override {
    session_ = ocl_test::MakeMemorySession();
    // A fatal failure in SetUp keeps the test body from running, so the tests use session_ without
    // checking it again.
    ASSERT_TRUE(session_);
  }
  // As a fixture member it outlives the oclMem objects, which are locals of the test bodies.
  std::shared_ptr<rir::oclSession> session_;
};

cv::Mat Random(int rows, int cols, int type) {
  cv::Mat m(rows, cols, type);
  // CV_MAT_DEPTH removes the channel count, so CV_32FC3 counts as float too. The upper bound of
  // randu is exclusive: floats lie in 0 to 1, integers in 0 to 249.
  cv::randu(m, 0, CV_MAT_DEPTH(type) == CV_32F ? 1.0 : 250.0);
  return m;
}

}  // namespace

// Three host channels in an RGBA image: spread on upload, gathered on
// download; the texture read-back shows all four channels.
TEST_F(OclTransfer, ThreeChannelImageRoundTrip) {
  oclMem m;
  // The odd size makes mixed-up strides visible: a host row has 31 x 3 = 93 bytes, a stored row 31
  // x 4 = 124.
  ASSERT_EQ(m.initImg(oclMem::kDeviceImage, 31, 17, 3, CL_MEM_READ_WRITE, CL_UNORM_INT8, session_), 0);
  const cv::Mat src = Random(17, 31, CV_8UC3);
  ASSERT_EQ(m.uploadImg(src), 0);
  cv::Mat back;
  ASSERT_EQ(m.downloadImg(back), 0);
  ASSERT_EQ(back.type(), CV_8UC3);
  // A maximum difference of 0 means that every byte matches. Host transfers copy the raw channel
  // bytes, so the normalised format brings no rounding.
  EXPECT_EQ(cv::norm(back, src, cv::NORM_INF), 0.0);

  cv::Mat texture;
  ASSERT_EQ(m.downloadTexture(texture), 0);
  ASSERT_EQ(texture.type(), CV_8UC4);
  // The texture keeps the image's size; only the channel count differs from the host matrix.
  ASSERT_EQ(texture.size(), src.size());
  cv::Mat firstThree;
  cv::cvtColor(texture, firstThree, cv::COLOR_BGRA2BGR);  // drops the fourth channel
  EXPECT_EQ(cv::norm(firstThree, src, cv::NORM_INF), 0.0);
}

TEST_F(OclTransfer, WrongHostTypeIsRefused) {
  oclMem m;
  ASSERT_EQ(m.initImg(oclMem::kDeviceImage, 8, 8, 3, CL_MEM_READ_WRITE, CL_UNORM_INT8, session_), 0);
  // Puts a known value in the image, so that a refused upload which wrote anyway would be noticed.
  ASSERT_EQ(m.uploadImg(cv::Mat(8, 8, CV_8UC3, cv::Scalar(9, 9, 9))), 0);
  LogCapture log;
  // Four channels would match the stored RGBA layout, yet they are refused: the check goes by the
  // three host channels the image was initialised with.
  EXPECT_EQ(m.uploadImg(cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 4))), -1);
  EXPECT_EQ(Count(log.err(), "Inconsistent types error:-1\n"), 1u) << log.err();
  cv::Mat back;
  ASSERT_EQ(m.downloadImg(back), 0);
  EXPECT_EQ(back.at<cv::Vec3b>(3, 3), cv::Vec3b(9, 9, 9));  // nothing was written

  // The depth is compared as well as the channel count: the same one-channel image takes 16-bit
  // data and refuses 8-bit data.
  oclMem u16;
  ASSERT_EQ(u16.initImg(oclMem::kDeviceImage, 8, 8, 1, CL_MEM_READ_WRITE, CL_UNORM_INT16, session_), 0);
  EXPECT_EQ(u16.uploadImg(cv::Mat(8, 8, CV_16UC1, cv::Scalar(40000))), 0);
  EXPECT_EQ(u16.uploadImg(cv::Mat(8, 8, CV_8UC1, cv::Scalar(4))), -1);
}

// Host images are checked for their size before any transfer.
TEST_F(OclTransfer, HostImageOfTheWrongSizeIsRefused) {
  oclMem m;
  ASSERT_EQ(m.initImg(oclMem::kDeviceImage, 16, 12, 1, CL_MEM_READ_WRITE, CL_FLOAT, session_), 0);
  // Parent of the third case. A 16 x 12 cut-out has the right size and type, but its rows are 32 x
  // 4 = 128 bytes apart instead of 64, so reading it as one block would pick up pixels outside the
  // cut-out.
  const cv::Mat big = Random(24, 32, CV_32FC1);
  const struct {
    cv::Mat mat;
    const char* what;
  } cases[] = {{cv::Mat(11, 16, CV_32FC1, cv::Scalar(1)), "too few rows"},
               {cv::Mat(12, 15, CV_32FC1, cv::Scalar(1)), "too few columns"},
               {big(cv::Rect(0, 0, 16, 12)), "not continuous"},
               {cv::Mat(), "empty"}};
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(m.uploadImg(c.mat), -1) << c.what;
    EXPECT_EQ(m.uploadDeviceImg(c.mat), -1) << c.what;
    // Both upload paths have to log their own refusal, hence two lines for each case.
    EXPECT_EQ(Count(log.err(), "Inconsistent"), 2u) << c.what << log.err();
    cv::Mat dst = c.mat;
    // Unlike downloadImg, which reallocates an unsuitable destination, this call must refuse it.
    EXPECT_EQ(m.downloadDeviceImg(dst), -1) << c.what;
  }
}

TEST_F(OclTransfer, DownloadAllocatesTheDestination) {
  // Two-channel images where the runtime has them, else four channels.
  const bool rg = ocl_test::SupportsImageFormat(*session_, CL_RG, CL_FLOAT);
  // Three is no substitute here, since such an image is stored with four channels; with two or
  // four, the host and stored layouts are the same.
  const int channels = rg ? 2 : 4;
  const int type = CV_MAKETYPE(CV_32F, channels);
  oclMem m;
  ASSERT_EQ(m.initImg(oclMem::kDeviceImage, 640, 480, channels, CL_MEM_READ_WRITE, CL_FLOAT, session_), 0);
  const cv::Mat src = Random(480, 640, type);
  ASSERT_EQ(m.uploadImg(src), 0);
  // Starts out empty, so its size and type can only come from the image.
  cv::Mat dst;
  ASSERT_EQ(m.downloadImg(dst), 0);
  EXPECT_EQ(dst.rows, 480);
  EXPECT_EQ(dst.cols, 640);
  EXPECT_EQ(dst.type(), type);
  EXPECT_EQ(cv::norm(dst, src, cv::NORM_INF), 0.0);
  // Wrong in both size and type. A destination like this is replaced, not refused, so callers must
  // not count on keeping their old pixel memory.
  cv::Mat wrong(10, 10, CV_8UC1);
  ASSERT_EQ(m.downloadImg(wrong), 0);  // reallocated
  EXPECT_EQ(wrong.type(), type);
  EXPECT_EQ(wrong.size(), cv::Size(640, 480));
}

TEST_F(OclTransfer, SixteenBitRoundTrip) {
  oclMem m;
  ASSERT_EQ(m.initImg(oclMem::kDeviceImage, 20, 10, 4, CL_MEM_READ_WRITE, CL_UNSIGNED_INT16, session_), 0);
  cv::Mat src(10, 20, CV_16UC4);
  // Covers nearly the whole 16-bit range, so losing the high byte of a value would show.
  cv::randu(src, 0, 65535);
  ASSERT_EQ(m.uploadImg(src), 0);
  cv::Mat back;
  ASSERT_EQ(m.downloadImg(back), 0);
  EXPECT_EQ(cv::norm(back, src, cv::NORM_INF), 0.0);
  cv::Mat texture;
  // With four host channels nothing has to be gathered, so the texture equals the source in type
  // and content.
  ASSERT_EQ(m.downloadTexture(texture), 0);
  EXPECT_EQ(texture.type(), CV_16UC4);
  EXPECT_EQ(cv::norm(texture, src, cv::NORM_INF), 0.0);
}

// A download reads only what the destination holds, never the whole buffer.
TEST_F(OclTransfer, DownloadBufferNeverWritesPastTheDestination) {
  // Device and SVM buffers have to keep to the same length rules, so both run through the same
  // checks.
  for (int32_t kind : {oclMem::kDeviceBuffer, oclMem::kSvmBuffer}) {
    oclMem m;
    ASSERT_EQ(m.initBuffer(kind, 832, CL_MEM_READ_WRITE, nullptr, session_), 0);
    std::vector<uint8_t> content(832);
    // The pattern steps by 7 and wraps at 256: index 0 gives 1, index 36 gives 253 and index 37
    // gives 4. Neighbouring bytes differ, so a copy shifted by a few bytes would not match.
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7 + 1);
    ASSERT_EQ(m.uploadBuffer(content.data(), content.size()), 0);

    std::vector<uint8_t> dst(100 + 64, 0xEE);  // 100 bytes and a guard
    ASSERT_EQ(m.downloadBuffer(dst.data(), 100), 0) << kind;
    EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + 100, content.begin())) << kind;
    // The guard bytes keep 0xEE only if the copy stops at the requested 100 bytes and does not run
    // on to the buffer's 832.
    for (size_t i = 100; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xEE) << kind << " at " << i;

    LogCapture log;
    // The host side really has 900 bytes, so the refusal comes from the buffer's size of 832
    // alone.
    std::vector<uint8_t> large(900);
    EXPECT_EQ(m.downloadBuffer(large.data(), 900), -1) << kind;
    EXPECT_EQ(m.uploadBuffer(large.data(), 900), -1) << kind;
    EXPECT_EQ(Count(log.err(), "length is larger than the buffer! length:900 size:832 error:-1\n"),
              2u)
        << log.err();
  }
}

TEST_F(OclTransfer, KindMismatchIsRefused) {
  oclMem img, buf;
  ASSERT_EQ(img.initImg(oclMem::kDeviceImage, 8, 8, 1, CL_MEM_READ_WRITE, CL_FLOAT, session_), 0);
  ASSERT_EQ(buf.initBuffer(oclMem::kDeviceBuffer, 256, CL_MEM_READ_WRITE, nullptr, session_), 0);
  uint8_t bytes[256] = {};
  // 8 x 8 floats take 256 bytes, exactly the size of the buffer, so the sizes agree and only the
  // kind is wrong.
  cv::Mat mat(8, 8, CV_32FC1, cv::Scalar(0));
  LogCapture log;
  EXPECT_EQ(img.uploadBuffer(bytes, 16), -1);
  EXPECT_EQ(img.downloadBuffer(bytes, 16), -1);
  EXPECT_EQ(buf.uploadImg(mat), -1);
  EXPECT_EQ(buf.downloadImg(mat), -1);
  EXPECT_EQ(Count(log.err(), "allocType error! error:-1\n"), 4u) << log.err();
  cv::Mat texture;
  EXPECT_EQ(buf.downloadTexture(texture), -1);
  // Counting line ends covers any message at all, so an unexpected text from the last call would
  // be caught too.
  EXPECT_EQ(Count(log.err(), "\n"), 4u);  // the texture refusal has no message
}

// Three float planes read back interleaved, as cv::merge would.
TEST_F(OclTransfer, ThreePlanesInterleave) {
  std::vector<oclMem> planes(3);
  std::vector<cv::Mat> sources;
  for (int k = 0; k < 3; ++k) {
    // Each plane is a separate one-channel image; size and type must agree across the three.
    ASSERT_EQ(planes[k].initImg(oclMem::kDeviceImage, 45, 23, 1, CL_MEM_READ_WRITE, CL_FLOAT, session_), 0);
    sources.push_back(Random(23, 45, CV_32FC1));
    ASSERT_EQ(planes[k].uploadImg(sources[k]), 0);
  }
  cv::Mat got;
  // The static overload gets a bare pointer without a count, so the caller must supply three
  // consecutive objects.
  ASSERT_EQ(oclMem::downloadTexture(planes.data(), got), 0);
  cv::Mat expected;
  cv::merge(sources, expected);
  ASSERT_EQ(got.type(), CV_32FC3);
  EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);

  std::vector<oclMem> bytes(3);
  std::vector<cv::Mat> byteSources;
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(bytes[k].initImg(oclMem::kDeviceImage, 9, 5, 1, CL_MEM_READ_WRITE, CL_UNSIGNED_INT8, session_), 0);
    byteSources.push_back(Random(5, 9, CV_8UC1));
    ASSERT_EQ(bytes[k].uploadImg(byteSources[k]), 0);
  }
  // The destination still holds the 45 x 23 float result and has to be replaced by a 9 x 5 byte
  // matrix.
  ASSERT_EQ(oclMem::downloadTexture(bytes.data(), got), 0);
  cv::merge(byteSources, expected);
  ASSERT_EQ(got.type(), CV_8UC3);
  EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
}

TEST_F(OclTransfer, MismatchedPlanesAreRefused) {
  std::vector<oclMem> planes(3);
  ASSERT_EQ(planes[0].initImg(oclMem::kDeviceImage, 16, 8, 1, CL_MEM_READ_WRITE, CL_FLOAT, session_), 0);
  ASSERT_EQ(planes[1].initImg(oclMem::kDeviceImage, 16, 8, 1, CL_MEM_READ_WRITE, CL_FLOAT, session_), 0);
  // Only the width differs, 32 against 16, and only in the last plane, so comparing the first two
  // would not be enough.
  ASSERT_EQ(planes[2].initImg(oclMem::kDeviceImage, 32, 8, 1, CL_MEM_READ_WRITE, CL_FLOAT, session_), 0);
  cv::Mat got;
  LogCapture log;
  EXPECT_EQ(oclMem::downloadTexture(planes.data(), got), -1);
  EXPECT_TRUE(got.empty());
  // Default objects have kind 0, so they are refused although all three agree with each other.
  std::vector<oclMem> buffers(3);
  EXPECT_EQ(oclMem::downloadTexture(buffers.data(), got), -1);
}

// A failing read: every plane is dumped, the OR of the codes is returned and
// the destination is left alone.
TEST_F(OclTransfer, FailedDumpReportsTheOrOfTheResults) {
  std::vector<oclMem> planes(3);
  for (auto& p : planes) {
    // CL_MEM_HOST_WRITE_ONLY still lets the image be created but makes clEnqueueReadImage fail, so
    // the error appears in the read itself.
    ASSERT_EQ(p.initImg(oclMem::kDeviceImage, 8, 8, 1, CL_MEM_WRITE_ONLY | CL_MEM_HOST_WRITE_ONLY,
                        CL_FLOAT, session_),
              0);
  }
  cv::Mat got;
  LogCapture log;
  const int32_t result = oclMem::downloadTexture(planes.data(), got);
  // All three reads fail with -59, and combining equal values with OR gives -59 again. Different
  // codes would mix their bits, so the result names a runtime error reliably only when the
  // failures agree.
  EXPECT_EQ(result, CL_INVALID_OPERATION);  // host may not read these images
  // Three lines show that the loop does not stop at the first failing plane; the summary line
  // below appears just once.
  EXPECT_EQ(Count(log.err(), "clEnqueueReadImage err! error:-59\n"), 3u) << log.err();
  EXPECT_EQ(Count(log.err(), "dumpSingleDeviceImg err! error:-59\n"), 1u);
  EXPECT_TRUE(got.empty());
}

// The same refusal for a single-image upload and download.
TEST_F(OclTransfer, RuntimeRefusalsCarryTheirCodes) {
  oclMem m;
  ASSERT_EQ(m.initImg(oclMem::kDeviceImage, 8, 8, 1,
                      CL_MEM_READ_WRITE | CL_MEM_HOST_NO_ACCESS, CL_FLOAT, session_),
            0);
  // Matches the image in size and type, so the upload passes the host-side checks and reaches the
  // runtime.
  const cv::Mat src(8, 8, CV_32FC1, cv::Scalar(1));
  cv::Mat dst;
  LogCapture log;
  // Host access is forbidden in both directions. The runtime's code is passed on, unlike the -1
  // returned for a mismatched host image.
  EXPECT_EQ(m.uploadImg(src), CL_INVALID_OPERATION);
  EXPECT_EQ(m.downloadImg(dst), CL_INVALID_OPERATION);
  EXPECT_EQ(Count(log.err(), "clEnqueueWriteImage err! error:-59\n"), 1u) << log.err();
  EXPECT_EQ(Count(log.err(), "clEnqueueReadImage err! error:-59\n"), 1u) << log.err();

}

namespace {

// An SVM-image description over the memory of an SVM buffer, with a padded
// row pitch, so the CPU side of the SVM image transfers can run on runtimes
// that cannot lay images over buffers. The view owns nothing.
void DescribeSvmImage(oclMem& view, const oclMem& block, int32_t width, int32_t height,
                      int32_t pitchPixels, int32_t hostChannels, int32_t dataType,
                      int32_t elemSize, std::shared_ptr<rir::oclSession> session) {
  view.session = std::move(session);
  // Keeps the view's destructor away from the block's memory; without it the same SVM pointer
  // would be freed twice.
  view.external = true;
  view.allocType = oclMem::kSvmImage;
  view.svmPtr = block.svmPtr;
  view.width = width;
  view.height = height;
  view.hostChannels = hostChannels;
  // Follows the rule of initImg: three host channels are stored as four, and other counts stay as
  // they are.
  view.channels = hostChannels == 3 ? 4 : hostChannels;
  view.dataType = dataType;
  view.elemSize = elemSize;
  // The pitch arrives in pixels and is stored in bytes: 1024 pixels x 4 bytes x 4 channels gives
  // 16384. The size then includes the padding of every row, 98304 for six rows.
  view.rowPitch = pitchPixels * elemSize * view.channels;
  view.size = view.rowPitch * height;
}

}  // namespace

TEST_F(OclTransfer, SvmImageRowsFollowTheRowPitch) {
  if (!session_->device->fineGrainSvm) GTEST_SKIP() << "needs fine-grain SVM";
  // Each row has 24 unused pixels, 384 bytes, which the transfers must step over.
  const int32_t width = 1000, height = 6, pitch = 1024;
  oclMem block;
  ASSERT_EQ(block.initBuffer(oclMem::kSvmBuffer, pitch * 16 * height, CL_MEM_READ_WRITE, nullptr,
                             session_),
            0);
  // Marks the whole block, padding included, so a write beyond a row's pixels can be detected.
  std::memset(block.svmPtr, 0x7F, size_t(pitch) * 16 * height);
  oclMem view;
  DescribeSvmImage(view, block, width, height, pitch, 3, CL_FLOAT, 4, session_);

  const cv::Mat src = Random(height, width, CV_32FC3);
  ASSERT_EQ(view.uploadImg(src), 0);
  // Row 1 starts one padded row in; the tail of row 0 is untouched.
  const auto* bytes = static_cast<const uint8_t*>(block.svmPtr);
  // 12 bytes are the three floats of the first pixel in row 1; the fourth stored channel has no
  // counterpart in the source.
  EXPECT_EQ(std::memcmp(bytes + view.rowPitch, src.ptr(1), 12), 0);
  // Byte 16000 is the first one after the 1000 pixels of row 0.
  EXPECT_EQ(bytes[width * 16], 0x7F);

  cv::Mat back;
  ASSERT_EQ(view.downloadImg(back), 0);
  EXPECT_EQ(back.type(), CV_32FC3);
  EXPECT_EQ(cv::norm(back, src, cv::NORM_INF), 0.0);

  cv::Mat texture;
  ASSERT_EQ(view.downloadTexture(texture), 0);
  ASSERT_EQ(texture.type(), CV_32FC4);
  ASSERT_EQ(texture.size(), cv::Size(width, height));
  std::vector<cv::Mat> channels;
  cv::split(texture, channels);
  // Drops the fourth stored channel, which the host never supplied, before comparing with the
  // source.
  channels.pop_back();
  cv::Mat firstThree;
  cv::merge(channels, firstThree);
  EXPECT_EQ(cv::norm(firstThree, src, cv::NORM_INF), 0.0);

  // The same through a map and unmap, as on coarse-grain devices.
  rir::oclDevice& device = *session_->device;
  device.fineGrainSvm = false;
  // New content, so the comparison cannot succeed on data left over from the first pass.
  const cv::Mat other = Random(height, width, CV_32FC3);
  // The results are stored and checked only after the flag is back: a failing ASSERT returns at
  // once and would leave the device marked as coarse-grain.
  const int32_t up = view.uploadImg(other);
  const int32_t down = view.downloadImg(back);
  device.fineGrainSvm = true;
  ASSERT_EQ(up, 0);
  ASSERT_EQ(down, 0);
  // Waits for the queue to drain, so no map or unmap is pending when the data is compared and the
  // block is later freed.
  ASSERT_EQ(rir::oclSession::finish(session_), 0);
  EXPECT_EQ(cv::norm(back, other, cv::NORM_INF), 0.0);
}

TEST_F(OclTransfer, SvmPlanesInterleave) {
  if (!session_->device->fineGrainSvm) GTEST_SKIP() << "needs fine-grain SVM";
  const int32_t width = 50, height = 7, pitch = 64;
  // The blocks own the memory the planes point into. They are declared first and so destroyed
  // last.
  std::vector<oclMem> blocks(3), planes(3);
  std::vector<cv::Mat> sources;
  for (int k = 0; k < 3; ++k) {
    // One byte per pixel: 64 x 7 = 448 bytes, of which each row uses 50 and pads 14.
    ASSERT_EQ(blocks[k].initBuffer(oclMem::kSvmBuffer, pitch * height, CL_MEM_READ_WRITE, nullptr,
                                   session_),
              0);
    DescribeSvmImage(planes[k], blocks[k], width, height, pitch, 1, CL_UNORM_INT8, 1, session_);
    sources.push_back(Random(height, width, CV_8UC1));
    ASSERT_EQ(planes[k].uploadImg(sources[k]), 0);
  }
  cv::Mat got, expected;
  // Interleaving has to advance by the row pitch; treating the rows as tightly packed would bring
  // padding into the picture from row 1 on.
  ASSERT_EQ(oclMem::downloadTexture(planes.data(), got), 0);
  cv::merge(sources, expected);
  ASSERT_EQ(got.type(), CV_8UC3);
  EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
}
