// Still-image clips: loading from files and a loopback HTTP server, the Exif
// turn (fixtures tagged by the exiv2 program), pixels against OpenCV, the
// image clip reader's timing and jobs, and the empty-clip audio reader.
#include <httplib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/frame_util.h"
#include "editor2/preview2/ImageClipReader.h"
#include "editor2/preview2/ImageLoader.h"
#include "editor2/preview2/SourceManager.h"
#include "editor2/utils/AudioEmptyClipReader.h"
#include "jobweaver/Job.h"
#include "jobweaver/JobWeaver.h"
#include "knifebase/FileUtil.h"
#include "llog/llog.h"
#include "media_fixtures.h"
#include "player/Clip.h"
#include "llog_testing/scratch_folder.h"

namespace {

using cor::ImageClip;
using cor::ImageClipReader;
using cor::MediaSample;

// Paths of the fixtures, all under one temporary directory that F() creates. The entries of
// `oriented` follow the order of kOrientations and kRotations, so one index addresses all three.
struct Files {
  std::string dir;
  std::string log;
  std::string jpeg;                    // 64x48 JPEG without Exif
  std::vector<std::string> oriented;   // the same with orientation 1, 3, 6, 8, 2
  std::string png;                     // 37x23 RGBA PNG
  std::string ppm;                     // a format Exiv2 does not know
};

const int kOrientations[] = {1, 3, 6, 8, 2};
// The turn expected for the orientation at the same index. Orientation 2 is a mirror image, which
// no turn can express, so 0 is expected there and the loader logs the type instead.
const double kRotations[] = {0, 180, 90, 270, 0};

// The prefix ends right after "-i ", so a caller must append the lavfi source first, then the
// output options and the path.
std::string Ff() { return "ffmpeg -v error -y -f lavfi -i "; }

// Builds the fixtures once, on the first call, and hands out the same object afterwards. It also
// opens the log file, so LogMark and LogSince reach the log through this function.
const Files& F() {
  static Files f = [] {
    Files m;
    std::string tmpl_ = llog_testing::ScratchTempDir() + "zv_images_XXXXXX";
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer that outlives the
    // call.
    char* tmpl = tmpl_.data();
    m.dir = mkdtemp(tmpl);
    // The atexit handler must be a plain function, so its lambda cannot capture; a static can be
    // named without capture. It is built before the handler is registered and is therefore still
    // alive when the handler runs.
    static std::string cleanup = m.dir;
    std::atexit([] { std::filesystem::remove_all(cleanup); });
    m.log = m.dir + "/test.log";
    LogFile::Open(m.log);
    m.jpeg = m.dir + "/base.jpg";
    zvtest::Run(Ff() + "testsrc2=size=64x48 -frames:v 1 -q:v 2 " + m.jpeg);
    for (int o : kOrientations) {
      const std::string out = m.dir + "/o" + std::to_string(o) + ".jpg";
      // Each variant is a byte copy that then gets only a new tag. The compressed picture stays
      // the same, which lets the rotation test demand identical pixels.
      std::filesystem::copy_file(m.jpeg, out);
      zvtest::Run("exiv2 -M\"set Exif.Image.Orientation Short " + std::to_string(o) + "\" " + out);
      m.oriented.push_back(out);
    }
    m.png = m.dir + "/rgba.png";
    // Every channel is a ramp that stays within 8 bits: at the far corner (36, 22) red is 216,
    // green 220, blue 174 and alpha 75. Alpha varies too, so a lost or premultiplied alpha would
    // show up against OpenCV.
    zvtest::Run(Ff() + "testsrc2=size=37x23 -frames:v 1 -vf format=rgba,geq=r='X*6':g='Y*10':b='(X+Y)*3':a='255-X*5' " +
                m.png);
    m.ppm = m.dir + "/pic.ppm";
    zvtest::Run(Ff() + "testsrc2=size=16x8 -frames:v 1 -pix_fmt rgb24 " + m.ppm);
    return m;
  }();
  return f;
}

// The log written since `mark` (a byte offset of the log file).
size_t LogMark() { return std::filesystem::file_size(F().log); }
// Take the mark before the action under test, so that lines from earlier steps cannot satisfy or
// spoil a search. A mark at or past the end gives an empty string, where substr alone would throw
// for one past it.
std::string LogSince(size_t mark) {
  std::string all;
  knife::ReadFileToString(F().log, &all);
  return mark < all.size() ? all.substr(mark) : std::string();
}

std::string Bytes(const std::string& path) {
  std::string s;
  knife::ReadFileToString(path, &s);
  return s;
}

// The outputs of one load. `rotation` starts at -1 so that a load that never sets it cannot pass
// for an unturned picture.
struct Rgba {
  std::shared_ptr<cor::Error> error;
  std::shared_ptr<uint8_t> pixels;
  int32_t width = 0, height = 0, stride = 0, channels = 0;
  double rotation = -1;
  // Wraps the pixels without copying them, so the matrix is valid only while something still holds
  // `pixels`.
  cv::Mat Mat() const { return cv::Mat(height, width, CV_8UC4, pixels.get(), stride); }
};

// The defaults pass a read limit of 0, with which the fixtures load whole, and the loader's own
// default limits.
Rgba Load(const std::string& url, int64_t readLimit = 0, const cor::ImageLoadLimits& limits = {}) {
  Rgba r;
  r.error = cor::LoadImageA(url, readLimit, &r.pixels, &r.width, &r.height, &r.stride,
                            &r.channels, &r.rotation, limits);
  return r;
}

// A null error becomes an empty string, so comparing with an expected message fails normally when
// a load unexpectedly succeeds.
std::string Desc(const std::shared_ptr<cor::Error>& e) { return e ? e->desc : std::string(); }

// ---------------------------------------------------------------- rotation

TEST(ImageLoad, ExifOrientationGivesTheTurnAndKeepsPixels) {
  // The untagged picture is the reference for both the zero turn and the pixels of all tagged
  // copies.
  const Rgba base = Load(F().jpeg);
  ASSERT_EQ(base.error, nullptr) << Desc(base.error);
  EXPECT_EQ(base.rotation, 0);
  for (size_t i = 0; i < F().oriented.size(); ++i) {
    // exiftool reads back what exiv2 wrote.
    EXPECT_EQ(std::stoi(zvtest::RunCommand("exiftool -s3 -n -Orientation " + F().oriented[i])),
              kOrientations[i]);
    const size_t mark = LogMark();
    const Rgba r = Load(F().oriented[i]);
    ASSERT_EQ(r.error, nullptr) << Desc(r.error);
    EXPECT_EQ(r.rotation, kRotations[i]) << "orientation " << kOrientations[i];
    // A maximum difference of 0 means that every channel of every pixel agrees: the loader reports
    // the turn but does not apply it.
    EXPECT_EQ(cv::norm(r.Mat(), base.Mat(), cv::NORM_INF), 0);
    // GetRotateValue takes the file's contents, not its path, and must agree with what the full
    // load reported.
    EXPECT_EQ(cor::GetRotateValue(Bytes(F().oriented[i])), kRotations[i]);
    if (kOrientations[i] == 2) {
      EXPECT_NE(LogSince(mark).find("Image has orientation type: 2"), std::string::npos);
    }
  }
}

TEST(ImageLoad, PngWithoutExifAndUnknownBytes) {
  size_t mark = LogMark();
  const Rgba png = Load(F().png);
  ASSERT_EQ(png.error, nullptr) << Desc(png.error);
  EXPECT_EQ(png.rotation, 0);
  // A PNG without Exif is an ordinary case, so it must leave no trace in the log, unlike the PPM
  // below.
  std::string lines = LogSince(mark);
  EXPECT_EQ(lines.find("exif"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("orientation"), std::string::npos) << lines;

  // Exiv2 knows no PPM; stb_image still decodes it.
  mark = LogMark();
  const Rgba ppm = Load(F().ppm);
  ASSERT_EQ(ppm.error, nullptr) << Desc(ppm.error);
  EXPECT_EQ(ppm.rotation, 0);
  EXPECT_EQ(ppm.width, 16);
  EXPECT_NE(LogSince(mark).find("failed read exif: "), std::string::npos);
  mark = LogMark();
  // Unrecognised and empty input both count as unturned rather than as an error.
  EXPECT_EQ(cor::GetRotateValue("no picture at all"), 0);
  EXPECT_EQ(cor::GetRotateValue(""), 0);
  EXPECT_NE(LogSince(mark).find("failed read exif: "), std::string::npos);
}

// ---------------------------------------------------------------- pixels and planes

cv::Mat ImreadRgba(const std::string& path) {
  // IMREAD_UNCHANGED keeps the file's own channel count, hence the three conversions below. OpenCV
  // delivers colour in BGR order, while the loader delivers RGBA.
  cv::Mat m = cv::imread(path, cv::IMREAD_UNCHANGED | cv::IMREAD_IGNORE_ORIENTATION);
  cv::Mat rgba;
  if (m.channels() == 1) cv::cvtColor(m, rgba, cv::COLOR_GRAY2RGBA);
  else if (m.channels() == 3) cv::cvtColor(m, rgba, cv::COLOR_BGR2RGBA);
  else cv::cvtColor(m, rgba, cv::COLOR_BGRA2RGBA);
  return rgba;
}

TEST(ImageLoad, PngPixelsEqualOpenCv) {
  // A one-channel source shows that the loader still hands out four channels and rows of exactly
  // width * 4 bytes.
  const std::string gray = F().dir + "/gray.png";
  zvtest::Run(Ff() + "testsrc2=size=21x9 -frames:v 1 -pix_fmt gray " + gray);
  for (const std::string& path : {F().png, gray}) {
    const Rgba r = Load(path);
    ASSERT_EQ(r.error, nullptr) << Desc(r.error);
    EXPECT_EQ(r.channels, 4);
    EXPECT_EQ(r.stride, r.width * 4);
    const cv::Mat ref = ImreadRgba(path);
    ASSERT_EQ(ref.size(), cv::Size(r.width, r.height));
    EXPECT_EQ(cv::norm(r.Mat(), ref, cv::NORM_INF), 0) << path;
  }
}

cv::Mat Plane(const AVFrame* f, int i, int w, int h) {
  // Passing linesize as the step skips the padding at the end of each row. The clone is packed and
  // independent of the frame.
  return cv::Mat(h, w, CV_8UC1, f->data[i], f->linesize[i]).clone();
}

TEST(ImageLoad, I420PlanesMatchOpenCv) {
  struct Case { int w, h; const char* pix; };
  // The sizes mix odd and even sides, down to a single pixel, since chroma planes round up: 37x24
  // needs 19x12 and 1x1 needs 1x1.
  const Case cases[] = {{1, 1, "rgba"}, {3, 3, "rgba"}, {37, 24, "rgba"}, {20, 11, "rgb24"},
                        {17, 9, "gray"}};
  for (const Case& c : cases) {
    // The crop below starts at 8:12. Both offsets are even, so the 2 x 2 colour blocks stay
    // aligned with the chroma grid; an odd offset would mix two colours in one chroma sample.
    const std::string path =
        F().dir + "/p" + std::to_string(c.w) + "x" + std::to_string(c.h) + c.pix + ".png";
    // 2 x 2 blocks of one colour: OpenCV takes the chroma of one pixel per
    // block where the converter averages the block.
    zvtest::Run(Ff() + "testsrc2=size=32x32 -frames:v 1 -vf format=rgba,scale=64:64:flags=neighbor,crop=" +
                std::to_string(c.w) + ":" + std::to_string(c.h) + ":8:12,format=" + c.pix + " " +
                path);
    std::shared_ptr<MediaSample> sample;
    auto error = cor::NewSampleFromImageFile(path, 0, &sample);
    ASSERT_EQ(error, nullptr) << Desc(error);
    const AVFrame* f = sample->GetFrame().get();
    ASSERT_EQ(f->format, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(f->width, c.w);
    ASSERT_EQ(f->height, c.h);
    EXPECT_EQ(sample->GetMeta()->rotation, 0);
    // OpenCV wants even sizes: the edge is repeated, as the converter does
    // for an odd last column or row.
    const cv::Mat rgba = ImreadRgba(path);
    cv::Mat even;
    // Adds one column or row only where the side is odd: 37x24 becomes 38x24, while 20x11 becomes
    // 20x12.
    cv::copyMakeBorder(rgba, even, 0, c.h % 2, 0, c.w % 2, cv::BORDER_REPLICATE);
    cv::Mat yuv;
    cv::cvtColor(even, yuv, cv::COLOR_RGBA2YUV_I420);
    const int ew = even.cols, eh = even.rows, cw = (c.w + 1) / 2, ch = (c.h + 1) / 2;
    // The inner rectangle takes the luma plane of the padded picture; the outer one drops the
    // repeated edge again.
    const cv::Mat Y = yuv(cv::Rect(0, 0, ew, eh))(cv::Rect(0, 0, c.w, c.h));
    // In I420 the chroma follows the luma as packed rows of half width, U before V. For 38x24 that
    // is 12 rows of 38 bytes, which reshape into 24 rows of 19: the first 12 are U, the last 12 V.
    // Changing the row count needs continuous data, which the clone provides.
    const cv::Mat uv = yuv(cv::Rect(0, eh, ew, eh / 2)).clone().reshape(1, eh);
    const cv::Mat U = uv(cv::Rect(0, 0, ew / 2, eh / 2));
    const cv::Mat V = uv(cv::Rect(0, eh / 2, ew / 2, eh / 2));
    // Two levels of tolerance leave room for rounding differences between the two converters.
    EXPECT_LE(cv::norm(Plane(f, 0, c.w, c.h), Y, cv::NORM_INF), 2) << path;
    EXPECT_LE(cv::norm(Plane(f, 1, cw, ch), U, cv::NORM_INF), 2) << path;
    EXPECT_LE(cv::norm(Plane(f, 2, cw, ch), V, cv::NORM_INF), 2) << path;
    // Gray has no colour, so its chroma must be exactly the neutral 128, with no tolerance.
    if (std::string(c.pix) == "gray") {
      EXPECT_EQ(cv::countNonZero(Plane(f, 1, cw, ch) != 128), 0);
      EXPECT_EQ(cv::countNonZero(Plane(f, 2, cw, ch) != 128), 0);
    }
  }
}

// ---------------------------------------------------------------- local paths

TEST(ImageLoad, LocalPathsAndReadLimits) {
  EXPECT_EQ(Load("file://" + F().png).error, nullptr);
  EXPECT_EQ(Desc(Load("File://" + F().png).error), "Failed open image: File://" + F().png);
  EXPECT_EQ(Desc(Load(F().dir + "/missing.png").error),
            "Failed open image: " + F().dir + "/missing.png");
  // A name that merely begins with "http" goes down the HTTP route and is refused as a URL; it is
  // not tried as a local file.
  const auto e = Load("httpimage.png").error;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, -1);
  EXPECT_STREQ(e->domain, "com.corvana.duz.preview2");
  EXPECT_EQ(e->desc, "Invalid image http url: httpimage.png");

  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(F().png));
  // A limit beyond the end of the file is harmless, while half the size leaves a truncated PNG
  // that must fail in the decoder.
  EXPECT_EQ(Load(F().png, size + 1000).error, nullptr);
  const std::string cut = Desc(Load(F().png, size / 2).error);
  // rfind with position 0 tests for a prefix. The decoder's own reason follows it and is
  // deliberately left open.
  EXPECT_EQ(cut.rfind("Failed decoding image: " + F().png + ". ", 0), 0u) << cut;
  // A picture at the head of a larger file.
  const std::string padded = F().dir + "/padded.bin";
  std::string bytes = Bytes(F().png) + std::string(5000, 'x');
  knife::WriteFile(padded, bytes.data(), bytes.size());
  // The limit equals the PNG's length, so the 5000 trailing bytes are outside what is read.
  const Rgba head = Load(padded, size);
  ASSERT_EQ(head.error, nullptr) << Desc(head.error);
  EXPECT_EQ(cv::norm(head.Mat(), Load(F().png).Mat(), cv::NORM_INF), 0);
}

// ---------------------------------------------------------------- HTTP

// Holds requests to "/slow" until opened.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  // Counts arrivals and never goes down, so WaitEntered(n) also returns when the nth request came
  // before the call.
  int entered = 0;
  // Announces the arrival before blocking, so a test can wait until a request is certainly held
  // here. notify_all is needed because threads with different conditions share `cv`.
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex);
    ++entered;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void WaitEntered(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return entered >= n; });
  }
  // Opening is permanent: held requests continue and later ones pass straight through.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    cv.notify_all();
  }
};

// Serves on a background thread from construction to destruction. The constructor registers the
// routes and binds before it starts the thread, so Url() is usable as soon as the object exists.
class HttpServer {
 public:
  HttpServer() {
    // Filled before the thread starts and not changed afterwards, so the handlers can read it
    // without a lock.
    png_ = Bytes(F().png);
    // Enough handlers for every pool worker to block on "/slow" at once.
    server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server_.Get("/img.png", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_content(png_, "image/png");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    // The target is a valid picture, so a client that followed the redirect would succeed; that
    // makes the expected 301 error meaningful.
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 301;
      res.set_header("Location", "/img.png");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(65536, 'b'), "application/octet-stream");
    });
    // Sends as many bytes as "/big" but without announcing a length, so a body limit can only act
    // on the bytes as they arrive.
    server_.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         // `offset` is the number of bytes sent so far: 64 chunks
                                         // of 1024 reach 65536, and the next call ends the body.
                                         if (offset >= 65536) {
                                           sink.done();
                                           return true;
                                         }
                                         const std::string chunk(1024, 'c');
                                         return sink.write(chunk.data(), chunk.size());
                                       });
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      gate.Pass();
      res.set_content(png_, "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HttpServer() {
    // The gate must open first. A handler still held in Pass() would keep a server worker busy,
    // and the join below would wait for it forever.
    gate.Open();
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  Gate gate;

 private:
  httplib::Server server_;
  std::string png_;
  int port_ = 0;
  std::thread thread_;
};

int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which asks the system for a free one; getsockname
  // then tells which it chose.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);  // nothing listens there now
  return ntohs(addr.sin_port);
}

TEST(ImageHttp, AnswersAndRefusals) {
  HttpServer server;
  const Rgba local = Load(F().png);
  const Rgba ok = Load(server.Url("/img.png?v=1"));
  ASSERT_EQ(ok.error, nullptr) << Desc(ok.error);
  EXPECT_EQ(cv::norm(ok.Mat(), local.Mat(), cv::NORM_INF), 0);
  // The scheme test ignores case; readLimit does not apply to HTTP.
  std::string upper = server.Url("/img.png");
  // Replaces only the four letters of the scheme. The limit of 10 bytes in the next load would
  // ruin the picture if it were applied.
  upper.replace(0, 4, "HTTP");
  EXPECT_EQ(Load(upper, 10).error, nullptr);

  EXPECT_EQ(Desc(Load(server.Url("/missing")).error), "http status : 404");
  EXPECT_EQ(Desc(Load(server.Url("/moved")).error), "http status : 301");
  EXPECT_EQ(Desc(Load("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x.png").error),
            "Send http request failed");

  cor::ImageLoadLimits small;
  // Half of the 65536 bytes that both large routes send. The small PNG then loads under the same
  // limit, so it is the size that is refused and not the limit's presence.
  small.maxHttpBodyBytes = 32768;
  EXPECT_EQ(Desc(Load(server.Url("/big"), 0, small).error), "Send http request failed");
  EXPECT_EQ(Desc(Load(server.Url("/chunked"), 0, small).error), "Send http request failed");
  EXPECT_EQ(Load(server.Url("/img.png"), 0, small).error, nullptr);
  cor::ImageLoadLimits tiny;
  // One byte less than the decoded picture needs: 37 * 23 * 4 - 1 = 3403. Starting from int64_t
  // keeps the product out of 32-bit arithmetic.
  tiny.maxPixelBytes = int64_t{local.width} * local.height * 4 - 1;
  const std::string url = server.Url("/img.png");
  const std::string refused = Desc(Load(url, 0, tiny).error);
  EXPECT_EQ(refused.rfind("Failed decoding image: " + url + ". picture too large", 0), 0u) << refused;
}

// A TLS server with a self-signed certificate: the loader refuses it, since
// the certificate is checked against the system's CA store.
TEST(ImageHttp, HttpsVerifiesTheServer) {
  const std::string cert = F().dir + "/cert.pem", key = F().dir + "/key.pem";
  zvtest::Run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
              key + " -out " + cert + " 2>/dev/null");
  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  // The handler captures this by reference, so it must outlive the server thread, which is joined
  // at the end.
  const std::string png = Bytes(F().png);
  server.Get("/img.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(png, "image/png");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/img.png";
  EXPECT_EQ(Desc(Load(url).error), "Send http request failed");
  // The same server answers a client that skips the check.
  httplib::SSLClient trusting("127.0.0.1", port);
  trusting.enable_server_certificate_verification(false);
  // Proves that the refusal above came from the certificate check and not from a server that was
  // down or had no such route.
  auto res = trusting.Get("/img.png");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, png);
  // listen_after_bind returns only after the stop, so joining first would hang.
  server.stop();
  thread.join();
}

// ---------------------------------------------------------------- image clip reader

std::shared_ptr<AVFrame> SmallFrame() {
  auto f = cor::NewVideoFrame(4, 4, AV_PIX_FMT_YUV420P, 32);
  // Fills the planes with 60, 61 and 62, padding included. A 4x4 picture in 4:2:0 has four luma
  // rows and two rows in each chroma plane.
  for (int p = 0; p < 3; ++p) memset(f->data[p], 60 + p, f->linesize[p] * (p ? 2 : 4));
  return f;
}

// A clip whose picture is already a frame, so timing can be tested without files or decoding.
// Track "video" and index 3 are what the metadata checks expect back.
std::shared_ptr<ImageClip> MemoryClip(double start, double duration, double fps, double S,
                                      double E) {
  auto clip = std::make_shared<ImageClip>(SmallFrame(), duration, fps, E);
  clip->Build("video", 3, start, S, E);
  return clip;
}

// `path` may also be a URL, as the "/slow" case shows. The rate is 30 frames per second and there
// are no cut scenes.
std::shared_ptr<ImageClip> FileClipOf(const std::string& path, double duration) {
  auto clip = std::make_shared<ImageClip>(path, duration, 30.0, 0.0);
  clip->Build("video", 1, 0, 0, 0);
  return clip;
}

std::shared_ptr<cor::Interrupter> NewInterrupter() { return std::make_shared<cor::Interrupter>(); }

TEST(ImageClipReader, ThirtySamplesThenTheEnd) {
  ImageClipReader reader(MemoryClip(0, 1000, 30, 0, 0), NewInterrupter());
  std::shared_ptr<MediaSample> first, s;
  for (int n = 0; n < 30; ++n) {
    ASSERT_EQ(reader.NextSample(&s), nullptr);
    ASSERT_NE(s, nullptr) << n;
    // Times are computed from the index and truncated to whole milliseconds: sample 29 is at
    // 966.67, hence 966.
    EXPECT_EQ(s->GetMeta()->sampleTime, std::trunc(n * 1000.0 / 30)) << n;
    EXPECT_EQ(s->GetFrame()->pts, 0);
    if (!first) first = s;
  }
  EXPECT_EQ(first->GetMeta()->sampleTime, 0);
  EXPECT_EQ(s->GetMeta()->sampleTime, 966);
  // Each sample owns its pixels.
  EXPECT_NE(first->GetFrame()->data[0], s->GetFrame()->data[0]);
  EXPECT_EQ(s->GetFrame()->data[0][0], 60);
  for (int i = 0; i < 3; ++i) {
    // Starting from a non-null sample shows that the reader itself clears it at the end, and that
    // the end can be asked for repeatedly.
    s = first;
    EXPECT_EQ(reader.NextSample(&s), nullptr);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(reader.NextMediaTime(), 1000);
  }
}

TEST(ImageClipReader, CutScenesSeeksAndMetadata) {
  // Half of each cut scene extends the clip: 1000 + 500 + 500 = 2000 ms, which at 25 frames per
  // second makes 50 samples, the last at 49 * 40 = 1960.
  auto clip = MemoryClip(0, 1000, 25, 1000, 1000);
  ImageClipReader reader(clip, NewInterrupter());
  std::vector<double> times;
  std::shared_ptr<MediaSample> s;
  while (reader.NextSample(&s) == nullptr && s) {
    times.push_back(s->GetMeta()->sampleTime);
    const cor::MediaSampleMeta& m = *s->GetMeta();
    EXPECT_EQ(m.trackName, "video");
    EXPECT_EQ(m.clipIndex, 3);
    EXPECT_EQ(m.srcTime, 0);
    // Source time runs 500 ms behind media time, half the cut scene, so it is negative for the
    // first samples.
    EXPECT_EQ(m.srcTimeMs, m.sampleTime - 500);
    EXPECT_EQ(m.urlIndex, 0);
    EXPECT_EQ(m.urlCount, 1);
    EXPECT_EQ(m.clipMediaStartMs, 0);
    EXPECT_EQ(m.clipMediaLengthMs, 2000);
    EXPECT_EQ(m.startCutscenesMs, 1000);
    EXPECT_EQ(m.endCutscenesMs, 1000);
    EXPECT_EQ(m.rotation, 0);
  }
  ASSERT_EQ(times.size(), 50u);
  EXPECT_EQ(times.back(), 1960);
  // Frame 24 is the last one before 1000 ms, at 24 * 40 = 960, and not the last of the 50 samples.
  EXPECT_EQ(reader.SeekToClipEnd(), 24);
  EXPECT_EQ(reader.NextMediaTime(), 960);
  reader.Reset();
  EXPECT_EQ(reader.NextMediaTime(), 0);

  ImageClipReader seeker(MemoryClip(5000, 2000, 30, 0, 0), NewInterrupter());
  // 1234 ms * 30 / 1000 = 37.02, so frame 37 is chosen. Its own time is 1233.33, truncated to
  // 1233, and the clip's start of 5000 is added.
  EXPECT_EQ(seeker.SeekToMediaTime(5000 + 1234), 37);
  EXPECT_EQ(seeker.NextMediaTime(), 5000 + 1233);
  ASSERT_EQ(seeker.NextSample(&s), nullptr);
  EXPECT_EQ(s->GetMeta()->sampleTime, 6233);
  EXPECT_EQ(seeker.SeekToMediaTime(4950), 0);           // just before the clip
  // The clip ends at 7000 and has frames 0 to 59, so index 60 is the position past the last one.
  EXPECT_EQ(seeker.SeekToMediaTime(7050), 60);          // just after: ended
  EXPECT_EQ(seeker.SeekToMediaTime(5100), 3);
  // Far outside the clip the seek returns the index it already had, here 3 from the seek to 5100,
  // instead of clamping.
  EXPECT_EQ(seeker.SeekToMediaTime(9000), 3);           // rejected: unchanged
  EXPECT_EQ(seeker.SeekToMediaTime(1000), 3);

  // Far into a long clip the frame times stay exact.
  ImageClipReader longer(MemoryClip(0, 30.0 * 3600 * 1000, 30, 0, 0), NewInterrupter());
  // 25 hours are 2,700,000 frames. Adding up a rounded frame duration would drift visibly over
  // that many steps.
  const int32_t index = longer.SeekToMediaTime(25.0 * 3600 * 1000);
  EXPECT_EQ(index, 30 * 25 * 3600);
  EXPECT_EQ(longer.NextMediaTime(), 25.0 * 3600 * 1000);
}

// The decode pool's workers that left after their idle period are joined
// before the program ends: ThreadSanitizer reports a thread that ended and
// was never joined as a leak when the process exits, and the child's exit
// status says so.
TEST(ImageClipReaderDeathTest, WorkersThatLeftAreJoinedWhenTheProgramEnds) {
  // This style starts the program anew for the child, so it does not inherit a fork of running
  // threads. In the child, the inner scope destroys the reader before the wait for the workers;
  // exit code 2 marks a failed load, and std::exit runs the static destructors, which _Exit would
  // skip.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        {
          ImageClipReader reader(FileClipOf(F().png, 100), NewInterrupter());
          std::shared_ptr<MediaSample> s;
          if (reader.NextSample(&s) != nullptr || s == nullptr) std::_Exit(2);
        }
        cor::GlobalImageClipReaderPool().WaitForActiveThreadsAtMost(0);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ImageClipReader, FilePictureEndAndFailure) {
  // Orientation 6: the turn travels in the metadata of every sample.
  ImageClipReader reader(FileClipOf(F().oriented[2], 100), NewInterrupter());
  std::shared_ptr<MediaSample> s;
  ASSERT_EQ(reader.NextSample(&s), nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetMeta()->rotation, 90);
  // Still the stored width: a picture turned by 90 degrees would be 48 wide.
  EXPECT_EQ(s->GetFrame()->width, 64);

  // Duration 0: the end at once, without the decode.
  ImageClipReader empty(FileClipOf(F().dir + "/missing.png", 0), NewInterrupter());
  // A non-null start value shows that the end clears the sample. The missing file would give an
  // error if the decode's result were consulted.
  s = std::make_shared<MediaSample>(SmallFrame());
  EXPECT_EQ(empty.NextSample(&s), nullptr);
  EXPECT_EQ(s, nullptr);

  ImageClipReader missing(FileClipOf(F().dir + "/missing.png", 100), NewInterrupter());
  for (int i = 0; i < 3; ++i) {
    auto untouched = std::make_shared<MediaSample>(SmallFrame());
    // A failure differs from the end: it leaves the caller's sample alone, does not advance the
    // position, and is reported again on every call.
    s = untouched;
    auto error = missing.NextSample(&s);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->desc, "Failed open image: " + F().dir + "/missing.png");
    EXPECT_EQ(s, untouched);
    EXPECT_EQ(missing.NextMediaTime(), 0);
  }
  // 100 ms is the clip's end, and reaching the end takes precedence over the failed decode.
  missing.SeekToMediaTime(100);
  EXPECT_EQ(missing.NextSample(&s), nullptr);
  EXPECT_EQ(s, nullptr);
}

TEST(ImageClipReader, InterruptionAndQueuedJobs) {
  std::shared_ptr<MediaSample> s;
  // With no idle worker left, the pool runs a new job on a new worker only
  // while queued jobs outnumber the workers: one blocked decode makes the
  // next job wait in the queue.
  cor::GlobalImageClipReaderPool().WaitForActiveThreadsAtMost(0);
  HttpServer server;
  auto interrupter = NewInterrupter();
  ImageClipReader slow(FileClipOf(server.Url("/slow"), 1000), interrupter);
  // Nothing has asked for a sample yet, so this also shows that constructing the reader starts the
  // decode.
  server.gate.WaitEntered(1);  // the decode is blocked on the server
  interrupter->Interrupt();
  auto interrupted = [&] {
    auto error = slow.NextSample(&s);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, -1);
    EXPECT_STREQ(error->domain, "com.corvana.previewer2.ImageClipReader");
    EXPECT_EQ(error->desc, "interrupt");
  };
  s.reset();
  interrupted();
  interrupted();
  EXPECT_EQ(s, nullptr);

  auto queued = std::make_unique<ImageClipReader>(FileClipOf(F().png, 1000), NewInterrupter());
  // Holding the job separately allows its status to be read after the reader is gone.
  auto job = queued->GetDecodeJob();
  EXPECT_EQ(job->GetStatus(), knife::Job::NOT_START);
  size_t mark = LogMark();
  // Destroying a reader whose job is still queued cancels that job and logs it.
  queued.reset();
  EXPECT_NE(LogSince(mark).find("cancel decoding image clip"), std::string::npos);
  // Must come before the waits, since the decode behind `slow` cannot finish while the gate is
  // shut.
  server.gate.Open();
  job->Wait();
  EXPECT_EQ(job->GetStatus(), knife::Job::CANCELED);
  slow.GetDecodeJob()->Wait();
  // Interrupting the reader only ended its waiting; the decode itself ran to completion.
  EXPECT_EQ(slow.GetDecodeJob()->GetStatus(), knife::Job::COMPLETE);
  // The flag stays set: still interrupted, though the decode has ended.
  interrupted();

  // A picture taken before the interruption goes on being served.
  auto taken = NewInterrupter();
  auto ready = std::make_unique<ImageClipReader>(FileClipOf(F().png, 1000), taken);
  ASSERT_EQ(ready->NextSample(&s), nullptr);
  ASSERT_NE(s, nullptr);
  taken->Interrupt();
  // Cleared so that a non-null result can only be a newly delivered sample.
  s.reset();
  EXPECT_EQ(ready->NextSample(&s), nullptr);
  EXPECT_NE(s, nullptr);

  // Destroying a reader whose job completed logs nothing.
  mark = LogMark();
  ready.reset();
  EXPECT_EQ(LogSince(mark).find("cancel decoding image clip"), std::string::npos);
}

// ---------------------------------------------------------------- empty clip

std::shared_ptr<cor::EmptyClip> Empty(double start, double duration, double S = 0, double E = 0) {
  auto clip = std::make_shared<cor::EmptyClip>(duration, E);
  clip->Build("audio", 2, start, S, E);
  return clip;
}

TEST(AudioEmptyClipReader, PiecesOfSilenceThenTheEnd) {
  cor::AudioEmptyClipReader reader(Empty(500, 100), 48000, AV_CH_LAYOUT_STEREO);
  std::vector<int> counts;
  std::shared_ptr<MediaSample> s;
  // Sums the exact durations and is rounded only for comparison: the second piece is due at 521.33
  // and carries 521.
  double expectMs = 500;
  while (reader.NextSample(&s) == nullptr && s) {
    const AVFrame* f = s->GetFrame().get();
    counts.push_back(f->nb_samples);
    EXPECT_EQ(f->format, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(f->sample_rate, 48000);
    EXPECT_EQ(f->ch_layout.nb_channels, 2);
    for (int c = 0; c < 2; ++c) {
      // The format is planar, so each channel has its own array of nb_samples floats.
      const float* p = reinterpret_cast<const float*>(f->extended_data[c]);
      for (int i = 0; i < f->nb_samples; ++i) ASSERT_EQ(p[i], 0.0f);
    }
    EXPECT_EQ(f->pts, std::llround(expectMs));
    EXPECT_EQ(s->GetMeta()->sampleTime, static_cast<double>(f->pts));
    EXPECT_TRUE(s->GetMeta()->GetBool("isMuteAudioData", false));
    EXPECT_EQ(s->GetMeta()->trackName, "audio");
    EXPECT_EQ(s->GetMeta()->clipIndex, 2);
    expectMs += f->nb_samples * 1000.0 / 48000;
  }
  // 100 ms at 48000 Hz are 4800 samples: four pieces of 1024 and a remainder of 704.
  EXPECT_EQ(counts, (std::vector<int>{1024, 1024, 1024, 1024, 704}));
  EXPECT_EQ(reader.NextSample(&s), nullptr);
  EXPECT_EQ(s, nullptr);

  // The clip covers 500 to 600 ms, so 700 lies past its end and yields no sample instead of an
  // error.
  reader.SeekTo(700);
  EXPECT_EQ(reader.NextSample(&s), nullptr);
  EXPECT_EQ(s, nullptr);
  // 0.01 ms is about half a sample at 48000 Hz, too little for a piece, so the reader ends instead
  // of delivering an empty frame.
  reader.SeekTo(600 - 0.01);  // less than one sample period left
  EXPECT_EQ(reader.NextSample(&s), nullptr);
  EXPECT_EQ(s, nullptr);
  reader.Reset();
  ASSERT_EQ(reader.NextSample(&s), nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetFrame()->pts, 500);
  EXPECT_EQ(s->GetFrame()->nb_samples, 1024);

  // Cut scenes move the end: 100 + 40 / 2 - 60 / 2 = 90 ms.
  cor::AudioEmptyClipReader cut(Empty(0, 100, 40, 60), 48000, AV_CH_LAYOUT_STEREO);
  int total = 0;
  while (cut.NextSample(&s) == nullptr && s) total += s->GetFrame()->nb_samples;
  // 90 ms * 48 samples per millisecond.
  EXPECT_EQ(total, 4320);
}

TEST(AudioEmptyClipReader, TimesStayExactOverTenMinutes) {
  // A piece of 1024 samples lasts a fractional number of milliseconds at both rates. At 44100 Hz
  // it is 23.22, so dropping the fraction each time would lose over five seconds across some
  // 25,840 pieces.
  for (int rate : {48000, 44100}) {
    cor::AudioEmptyClipReader reader(Empty(1000, 600000), rate, AV_CH_LAYOUT_MONO);
    std::shared_ptr<MediaSample> s;
    int64_t delivered = 0;
    double worst = 0;
    while (reader.NextSample(&s) == nullptr && s) {
      // `delivered` does not yet include this piece, so it gives the piece's exact start.
      const double exact = 1000 + delivered * 1000.0 / rate;
      worst = std::max(worst, std::fabs(s->GetFrame()->pts - exact));
      delivered += s->GetFrame()->nb_samples;
    }
    EXPECT_LE(worst, 1.0) << rate;
    // The total may miss by one sample at most: 28,800,000 are due at 48000 Hz and 26,460,000 at
    // 44100 Hz.
    EXPECT_NEAR(static_cast<double>(delivered), 600.0 * rate, 1.0) << rate;
  }
}

}  // namespace
